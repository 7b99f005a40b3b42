#include "platform/mail/qt/qt_profile_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "platform/qt/qt_text.h"

namespace quelvo::mail {
namespace {

using qt::qs;
using qt::ss;

int argc = 1;
char arg0[] = "quelvo";
char* argv[] = {arg0, nullptr};

}  // namespace

QtProfileDialog::QtProfileDialog(QWidget* parent) : parent_(parent) {
  if (!QApplication::instance()) app_ = std::make_unique<QApplication>(argc, argv);
}

QtProfileDialog::~QtProfileDialog() = default;

std::optional<ProfileEntry> QtProfileDialog::ask(const ProfileEntry& start) {
  QDialog dialog(parent_);
  dialog.setObjectName("mailProfileDialog");
  dialog.setWindowTitle(qs("Perfil de correo"));
  dialog.setModal(true);
  auto* server = new QLineEdit(qs(start.server));
  server->setObjectName("server");
  server->setPlaceholderText("smtps://servidor:465");
  auto* user = new QLineEdit(qs(start.user));
  user->setObjectName("user");
  auto* password = new QLineEdit;
  password->setObjectName("password");
  password->setEchoMode(QLineEdit::Password);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(qs("Aceptar"));
  buttons->button(QDialogButtonBox::Cancel)->setText(qs("Cancelar"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* form = new QFormLayout(&dialog);
  form->addRow(qs("Servidor"), server);
  form->addRow(qs("Usuario"), user);
  form->addRow(qs("Contraseña"), password);
  form->addRow(buttons);
  (start.server.empty() ? server : start.user.empty() ? user : password)->setFocus();

  const bool accepted = dialog.exec() == QDialog::Accepted;
  std::optional<ProfileEntry> entry;
  if (accepted) {
    entry = ProfileEntry{ss(server->text().trimmed()), ss(user->text().trimmed()), ss(password->text())};
  }
  password->clear();
  return entry;
}

}  // namespace quelvo::mail
