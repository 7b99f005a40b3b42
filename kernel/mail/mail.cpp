#include "kernel/mail/mail.h"

#include "platform/base/text.h"
#include "platform/mail/mail_slot.h"
#include "platform/runtime/runtime_error.h"

namespace quelvo {

qoxMail::qoxMail(RunContext& ctx, const std::string& profile) : ctx_(ctx) { init(profile); }

qoxMail::~qoxMail() { destroy(); }

void qoxMail::init(const std::string& profile) {
  getMailApplication();
  if (oapp) getMailSession(profile);
}

void qoxMail::getMailApplication() {
  auto& clients = ctx_.slot<mail::MailSlot>();
  oapp = clients.running();
  if (oapp) return;
  failed("getMailApplication", __LINE__, "no mail client is running");
  oapp = clients.start();
  if (oapp)
    newapp = true;
  else
    failed("getMailApplication", __LINE__, "the mail client could not be started");
}

void qoxMail::getMailSession(const std::string& profile) {
  logon = true;
  if (!oapp->logon(profile)) failed("getMailSession", __LINE__, oapp->lastError());
  if (!logon) {
    logon = true;
    if (!oapp->logonWithDialog()) failed("getMailSession", __LINE__, oapp->lastError());
  }
}

void qoxMail::exitMailApplication() {
  if (oapp && newapp) {
    if (logon) oapp->logoff();
    oapp->quit();
  }
  oapp.reset();
}

bool qoxMail::isActive() const { return oapp && logon; }

void qoxMail::newMessage(const std::string& to, const std::string& cc, const std::string& bcc,
                         const std::string& subject, const std::string& text, const std::string& /*attachment*/) {
  if (!isActive()) return;
  if (!oapp->send({to, cc, bcc, subject, text})) failed("newMessage", __LINE__, oapp->lastError());
}

void qoxMail::destroy() { exitMailApplication(); }

void qoxMail::error(int nError, const std::string& cMethod, int /*nLine*/) {
  const std::string m = text::lower(cMethod);
  if (m == "getmailapplication" || m == "exitmailapplication") return;
  if (m == "getmailsession") {
    logon = false;
    return;
  }
  throw RuntimeError(nError, "qoxMail." + cMethod + ": " + reason_);
}

void qoxMail::failed(const char* method, int line, const std::string& reason) {
  reason_ = reason;
  error(kErrOle, method, line);
}

std::shared_ptr<qoxMail> getMailApplication(RunContext& ctx, const std::string& profile) {
  auto o = std::make_shared<qoxMail>(ctx, profile);
  return o->isActive() ? o : nullptr;
}

void newMessage(const std::shared_ptr<qoxMail>& oMail, const std::string& to, const std::string& cc,
                const std::string& bcc, const std::string& subject, const std::string& text,
                const std::string& attachment) {
  if (!oMail) throw RuntimeError(kErrNotAnObject, "newMessage: the mail object is null (getMailApplication failed)");
  oMail->newMessage(to, cc, bcc, subject, text, attachment);
}

void xmhandler(int& result) { result = 1; }

int xmLogin(RunContext& ctx, const std::string& profile) {
  int result = 0;
  auto& x = ctx.slot<XMailerSlot>();
  auto& clients = ctx.slot<mail::MailSlot>();
  x.xmailer = clients.running();
  if (!x.xmailer) x.xmailer = clients.start();
  if (!x.xmailer) {
    xmhandler(result);
    return result;
  }
  if (!x.xmailer->logon(profile)) {
    xmhandler(result);
    result = 0;
    if (!x.xmailer->logonWithDialog()) xmhandler(result);
  }
  return result;
}

void xmSend(RunContext& ctx, const std::string& to, const std::string& /*cc*/, const std::string& /*bcc*/,
            const std::string& subject, const std::string& text, const std::string& /*attachment*/) {
  auto& x = ctx.slot<XMailerSlot>();
  if (!x.xmailer)
    throw RuntimeError(kErrVariableMissing, "xmSend: there is no mail client (xmailer): call xmLogin first");
  if (!x.xmailer->loggedOn())
    throw RuntimeError(kErrOle, "xmSend: the mail client is not logged on: xmLogin did not succeed");
  if (!x.xmailer->send({to, "", "", subject, text})) throw RuntimeError(kErrOle, "xmSend: " + x.xmailer->lastError());
}

void xmLogout(RunContext& ctx) {
  auto client = std::move(ctx.slot<XMailerSlot>().xmailer);
  ctx.slot<XMailerSlot>().xmailer.reset();
  if (!client)
    throw RuntimeError(kErrVariableMissing, "xmLogout: there is no mail client (xmailer): call xmLogin first");
  const bool wasLoggedOn = client->loggedOn();
  client->logoff();
  client->quit();
  if (!wasLoggedOn) throw RuntimeError(kErrOle, "xmLogout: the mail client was not logged on: xmLogin did not succeed");
}

}  // namespace quelvo
