#include "kernel/panel/wexpxls_presenter.h"

#include <filesystem>

#include "kernel/panel/gridexport.h"
#include "kernel/forms/screenforms.h"
#include "platform/base/text.h"
#include "platform/ui/help.h"
#include "platform/ui/screen.h"

namespace quelvo {

namespace {
constexpr std::string_view kHelpTopic = "262693";
}

std::vector<ListField::Entry> WExpXlsPresenter::formats() {
  return {{"XLS", "Microsoft Excel worksheet"},
          {"XL5", "Microsoft Excel version 5.0 worksheet "},
          {"WK1", "Lotus 1-2-3 revision 2.x spreadsheet "},
          {"WKS", "Lotus 1-2-3 spreadsheet"},
          {"TXT", "Texto delimitado por tabulaciones"},
          {"DBF", "DBF (dBASE)"},
          {"DAT", "Texto (DAT) sin delimitadores"}};
}

const ListField::Entry& WExpXlsPresenter::rtfEntry() {
  static const ListField::Entry e{"RTF", "Riched Text Format (RTF)"};
  return e;
}

std::string WExpXlsPresenter::extensionOf(std::string_view format) {
  return format == "XL5" ? "XLS" : std::string(format);
}

const std::string& WExpXlsPresenter::noFile() {
  static const std::string blanks(40, ' ');
  return blanks;
}

void WExpXlsPresenter::load(const std::string& file, const std::string& format) {
  av22arc = file;
  av27format = format;
}

void WExpXlsPresenter::U11xpXLS() {
  idShown = false;
  view_.showId(false);
  av22arc = noFile();
  if (!text::trim(av27format).empty()) {
    if (av27format == "RTF") {
      view_.addFormat(rtfEntry());
      av29lista = "Riched Text Format:RTF";
    } else {
      av29lista = "";
    }
    av26fmt = av27format;
    view_.lockFormat();
  }
  view_.redisplay();
}

void WExpXlsPresenter::U14xpXLS() {
  if (text::trim(av23archiv).empty()) {
    ctx_.screen().messageBox("Ingrese el nombre del archivo", "QOX", ui::Icon::Exclamation);
    view_.focusFileName();
    return;
  }
  av28ext = extensionOf(av26fmt);
  av23archiv = xgetFullName(av23archiv, av28ext);
  std::error_code ec;
  const bool exists = std::filesystem::exists(ctx_.paths().resolve(av23archiv), ec);
  bool go = true;
  if (exists) {
    go = ctx_.screen().askYesNo("El archivo " + av23archiv + " ya existe, ¿ desea sobreescribirlo ?", "QOX", true);
    av24res = go ? 6 : 7;
  }
  if (!go) {
    view_.redisplay();
    return;
  }
  av27format = av26fmt;
  av22arc = av23archiv;
  view_.closePanel();
}

void WExpXlsPresenter::U13xpXLS() {
  if (current != Field::FileName) return;
  av23archiv = xgetFile(ctx_, av29lista);
  view_.redisplay();
}

void WExpXlsPresenter::U12xpXLS() {
  idShown = !idShown;
  view_.showId(idShown);
}

void WExpXlsPresenter::help() {
  auto& h = ctx_.slot<ui::Help>();
  h.show(kHelpTopic);
  h.topic.clear();
}

bool WExpXlsPresenter::command(std::string_view name) {
  const std::string n = text::lower(text::trim(name));
  if (n == "panel id on/off")
    U12xpXLS();
  else if (n == "seleccionar")
    U13xpXLS();
  else if (n == "help")
    help();
  else if (n == "close")
    close();
  else if (n == "confirm")
    U14xpXLS();
  else if (n == "exit") {
    close();
    quitProgram(ctx_);
  } else if (n == "helpindex")
    ctx_.slot<ui::Help>().contents();
  else if (n == "first" || n == "previous" || n == "next" || n == "last" || n == "deleterecord" || n == "select" ||
           n == "toolbar") {
    // The form base's record commands have nothing to act on here.
  } else if (n == "refresh")
    refresh();
  else if (n == "copy" || n == "cut" || n == "paste" || n == "delete" || n == "selectall")
    view_.clipboard(n);
  else if (n == "statusbar")
    ctx_.screen().showMessageStrip(!ctx_.screen().messageStripShown());
  else
    return false;
  return true;
}

}  // namespace quelvo
