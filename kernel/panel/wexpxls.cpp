#include "kernel/panel/wexpxls.h"

#include "kernel/forms/screenforms.h"
#include "platform/base/text.h"
#include "platform/ui/help.h"
#include "platform/ui/key_bindings.h"
#include "platform/ui/screen.h"

namespace quelvo {

namespace {

const ui::Font kLabelFont{"Tahoma", 8, true};

std::string shipped(RunContext& ctx, std::string_view picture) {
  const auto p = ctx.paths().resolve(picture);
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) ? p.string() : "";
}

}  // namespace

void wexpxls(RunContext& ctx, std::string& file, std::string& format) {
  auto& slot = ctx.slot<WExpXlsSlot>();
  slot.usercancel = false;
  ctx.screen().setIcon(ctx.paths().resolve("ulk.ico").string());
  ctx.screen().showMessageStrip(true);
  if (slot.ocw549) {
    slot.ocw549->window().activate();
    return;
  }
  auto panel = std::make_unique<CW549>(ctx, file, format);
  slot.ocw549 = panel.get();
  struct Drop {
    WExpXlsSlot& s;
    CW549* p;
    ~Drop() {
      if (s.ocw549 == p) s.ocw549 = nullptr;
    }
  } drop{slot, panel.get()};
  panel->window().move(-10000, -10000);
  panel->Show();
  // A handler that failed left the panel open: it goes, and what failed
  // goes on to the caller.
  if (!panel->released()) panel->closePanel();
}

CW549::CW549(RunContext& ctx, std::string& file, std::string& format)
    : Form(ctx),
      file_(file),
      format_arg_(format),
      presenter_(ctx, *this),
      timer_(ctx.slot<controls::ControlsSlot>().get().timer()) {
  WindowType = 1;
  KeyPreview = true;
  HelpTopic = "262693";
  setCaption("Exportación a un archivo");
  setIcon("ulk.ico");
  window().setFrame(true, false, true);
  window().setClientSize(640, 349);

  banner_ = &add<PictureControl>("Image1", shipped(ctx, "confgra.bmp"), ui::Rect{0, 0, 640, 56});
  // Where the banner picture is not installed the band is drawn, so the
  // top of the panel is not left blank.
  if (!banner_->picture().loaded()) banner_->picture().setBanner("Exportación a un archivo");
  auto& l1 = add<LabelControl>("Label1", "Ingrese el nombre completo del archivo", ui::Rect{24, 74, 420, 16});
  l1.label().setFont(kLabelFont);
  fileName_ = &add<TextField>("CW549V23", ui::Rect{24, 92, 480, 26});
  fileName_->box().setFont({"Tahoma", 10, false});
  fileName_->box().setSelectOnEntry(true);
  fileName_->helpTopic = "Archivo";
  fileName_->get = [this] { return presenter_.av23archiv; };
  fileName_->set = [this](const std::string& t) { presenter_.av23archiv = t; };
  auto& l2 = add<LabelControl>("Label2", "Formato de exportación", ui::Rect{24, 140, 420, 16});
  l2.label().setFont(kLabelFont);
  format_ = &add<ListField>("CW549V26", ui::Rect{24, 158, 320, 26});
  format_->combo().setFont({"Tahoma", 9, false});
  format_->helpTopic = "Fmt";
  format_->setEntries(WExpXlsPresenter::formats());
  format_->get = [this] { return presenter_.av26fmt; };
  format_->set = [this](const std::string& c) { presenter_.av26fmt = c; };

  auto button = [&](const char* name, const char* picture, ui::StandardIcon icon, const char* tip, int y) {
    auto& b = add<CommandButton>(name, ui::Rect{560, y, 56, 50});
    b.button().setPicture(shipped(ctx, picture), icon);
    b.button().setToolTip(tip);
    return &b;
  };
  select_ = button("CmdSelect", "elegir.bmp", ui::StandardIcon::Open, "Seleccionar", 70);
  confirm_ = button("CmdConfirm", "Confirma.bmp", ui::StandardIcon::Apply, "Confirmar", 130);
  confirm_->button().setAccessKey('C');
  close_ = button("CmdClose", "Cerrar.bmp", ui::StandardIcon::Close, "Cerrar", 190);
  help_ = button("CmdHelp", "Ayuda.bmp", ui::StandardIcon::Help, "Ayuda", 250);
  select_->Click = [this] { presenter_.U13xpXLS(); };
  confirm_->Click = [this] { presenter_.U14xpXLS(); };
  close_->Click = [this] { presenter_.close(); };
  help_->Click = [this] { presenter_.help(); };

  id_ = &add<TextField>("CW549V32", ui::Rect{520, 328, 112, 18});
  id_->box().setFont({"Tahoma", 7, false});
  id_->box().setReadOnly(true);
  id_->box().setFocusable(false);
  id_->get = [this] { return presenter_.av32pgmnam; };
  id_->box().setVisible(false);

  // The buttons do not change the current field; the fields do.
  fileName_->box().onFocusIn = [this](ui::FocusReason why) {
    lastFocusReason = why;
    presenter_.current = WExpXlsPresenter::Field::FileName;
    return fileName_->GotFocus();
  };
  format_->combo().onFocusIn = [this](ui::FocusReason why) {
    lastFocusReason = why;
    presenter_.current = WExpXlsPresenter::Field::Format;
    return format_->GotFocus();
  };
  // Leaving the format list by Tab or Enter confirms; Shift+Tab or the
  // mouse does not.
  format_->combo().onFocusOut = [this](ui::FocusReason why) {
    lastFocusReason = why;
    format_->LostFocus();
    if (why == ui::FocusReason::Tab && !released()) presenter_.U14xpXLS();
  };

  timer_->onTimer = [this] {
    if (!firstTime_) return;
    firstTime_ = false;
    timer_->setInterval(1000000);
    loadMenu();
  };
}

CW549::~CW549() {
  timer_->setInterval(0);
  timer_->onTimer = nullptr;
  if (!released()) {
    unbindKeys();
    Release();
  }
}

void CW549::Load() {
  applyRunSettings(ctx().settings);
  presenter_.load(file_, format_arg_);
}

void CW549::Activate() {
  if (firstActivation_) {
    firstActivation_ = false;
    for (FormControl* c : controls())
      if (!c->InitLevel(2)) {
        closePanel();
        return;
      }
    // The Id field's set-up: the program's name, and never the focus.
    presenter_.av32pgmnam = "WExpXLS";
    id_->box().setEnabled(false);
    loadMenu();
    setLevel(2);
    select_->button().setEnabled(true);
    presenter_.U11xpXLS();
    window().centre();
  }
  auto& bar = ctx().slot<ui::FormsSlot>().get().menuBar();
  bar.setPads({});
  firstTime_ = true;
  timer_->setInterval(50);
  bar.setVisible(true);
  bindKeys();
}

void CW549::loadMenu() {
  auto& bar = ctx().slot<ui::FormsSlot>().get().menuBar();
  if (!menuSaved_) {
    bar.save();
    menuSaved_ = true;
  }
  auto nothing = [] {};
  bar.setPads({
      {"Acciones",
       'A',
       {{"Confirmar", [this] { presenter_.U14xpXLS(); }},
        {"Cerrar", [this] { presenter_.close(); }},
        {"Renovar", [this] { presenter_.refresh(); }},
        {"Panel Id On/Off", [this] { presenter_.U12xpXLS(); }},
        {"Seleccionar", [this] { presenter_.U13xpXLS(); }}}},
      {"Ver", 'V', {{"Primero", nothing}, {"Anterior", nothing}, {"Siguiente", nothing}, {"Ultimo", nothing}}},
      {"Ayuda", 'Y', {{"Contenido", [this] { presenter_.help(); }}}},
  });
}

std::function<void()> CW549::keyHandler(const char* label, std::function<void()> action) {
  return [this, label, action] {
    auto& keys = ctx().slot<ui::KeyBindings>();
    keys.clear(label);
    presenter_.av26fmt = format_->value().empty() ? presenter_.av26fmt : format_->value();
    if (action) action();
    if (!released() && !closing_) bindKeys();
  };
}

void CW549::bindKeys() {
  if (released() || closing_) return;
  auto& keys = ctx().slot<ui::KeyBindings>();
  keys.bind("F1", [this] {
    auto& h = ctx().slot<ui::Help>();
    h.show(h.topic.empty() ? HelpTopic : h.topic);
  });
  keys.bind("F2", keyHandler("F2", [this] { presenter_.U12xpXLS(); }));
  keys.bind("F4", keyHandler("F4", [this] { presenter_.U13xpXLS(); }));
  keys.bind("F5", keyHandler("F5", [this] { presenter_.refresh(); }));
  keys.bind("F7", keyHandler("F7", nullptr));
  keys.bind("F8", keyHandler("F8", nullptr));
  for (const char* k : {"F3", "F6", "F9", "F10", "F11", "F12"}) keys.swallow(k);
  keys.bind("ALT+C", [this] { confirm_->button().click(); });
}

void CW549::unbindKeys() {
  auto& keys = ctx().slot<ui::KeyBindings>();
  for (const char* k : {"F2", "F4", "F5", "F7", "F8"}) keys.swallow(k);
  keys.clear("F1");
  keys.clear("ALT+C");
  keys.clear("ENTER");
}

bool CW549::KeyPress(ui::Key key) {
  if (key.shift & ui::kCtrlKey) {
    switch (key.code) {
      case ui::kKeyHome:
      case ui::kKeyPageUp:
      case ui::kKeyPageDown:
      case ui::kKeyEnd:
        return true;  // first, previous, next, last: nothing to move through
      default:
        break;
    }
  }
  if (key.code == ui::kKeyEsc && !(key.shift & (ui::kCtrlKey | ui::kAltKey))) {
    ctx().slot<WExpXlsSlot>().usercancel = true;
    closePanel();
    return true;
  }
  return false;
}

void CW549::closePanel() {
  if (released() || closing_) return;
  closing_ = true;
  unbindKeys();
  timer_->setInterval(0);
  auto& slot = ctx().slot<WExpXlsSlot>();
  if (slot.ocw549 == this) slot.ocw549 = nullptr;
  // The main window gets back the menu the panel found.
  if (menuSaved_) ctx().slot<ui::FormsSlot>().get().menuBar().restore();
  menuSaved_ = false;
  Release();
}

void CW549::Unload() {
  file_ = presenter_.av22arc;
  format_arg_ = presenter_.av27format;
}

void CW549::redisplay() {
  for (FormControl* c : controls()) c->Refresh();
}

void CW549::showId(bool shown) { id_->box().setVisible(shown); }

void CW549::addFormat(const ListField::Entry& entry) { format_->addEntry(entry); }

void CW549::lockFormat() {
  format_->Refresh();
  format_->lock(true);
}

void CW549::focusFileName() { fileName_->SetFocus(); }

void CW549::clipboard(std::string_view what) {
  for (FormControl* c : controls()) {
    ui::Widget* w = c->widget();
    if (!w || !w->hasFocus()) continue;
    if (what == "copy")
      c->GetSelected();
    else if (what == "cut")
      c->CutSelected();
    else if (what == "paste")
      c->PutSelected();
    else if (what == "delete")
      c->DelSelected();
    else if (what == "selectall")
      c->SelectAll();
    return;
  }
}

}  // namespace quelvo
