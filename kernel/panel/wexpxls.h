#pragma once
// The export-to-file panel `wexpxls`: a small modal panel, 640 by 349,
// asking for the full name of a file and an export format, which it hands
// back to its caller (the grid export, kernel/panel/gridexport.h). Its values and
// logic are the presenter's (kernel/panel/wexpxls_presenter.h); the panel is the
// form of class CW549 on the form framework (kernel/forms/form.h).
//
//   std::string file, format;
//   wexpxls(ctx, file, format);  // Confirm: "c:\\x\\VENTAS.XLS", "XL5"
//                                 // Close: 40 blanks, format as it came
//
// While it is active the main window's menu bar holds its pads "Acciones"
// (Alt+A), "Ver" (Alt+V) and "Ayuda" (Alt+Y), drawn 50 ms after each
// activation; its keys are bound while it has the focus: F1 the help of the
// current topic, F2 the Id toggle, F4 Select, F5 Refresh, F7 and F8 no
// effect, F3, F6 and F9 to F12 swallowed, Alt+C the Confirm button; the
// form itself takes Esc (Close) and Ctrl+Home, Ctrl+PgUp, Ctrl+PgDn and
// Ctrl+End (no effect). Tab or Enter out of the format list confirms.
// Pictures the program ships in its working folder (confgra.bmp,
// elegir.bmp, Confirma.bmp, Cerrar.bmp, Ayuda.bmp, ulk.ico) are shown; the
// face's own icons stand in for those it does not.

#include <memory>
#include <string>

#include "kernel/forms/form.h"
#include "kernel/forms/formcontrols.h"
#include "kernel/panel/wexpxls_presenter.h"
#include "platform/controls/controls.h"

namespace quelvo {

class CW549;

// The panel while it exists (`ocw549`) and the cancel flag `usercancel`.
struct WExpXlsSlot {
  CW549* ocw549 = nullptr;
  bool usercancel = false;
};

// Runs the panel: the file name and the format, passed by reference, get
// the panel's answer when it closes. A non-empty format locks the format
// list to it. A call while the panel exists brings that panel to the front
// and returns.
void wexpxls(RunContext& ctx, std::string& file, std::string& format);

class CW549 : public Form, private WExpXlsPresenter::View {
 public:
  CW549(RunContext& ctx, std::string& file, std::string& format);
  ~CW549() override;

  WExpXlsPresenter& presenter() { return presenter_; }
  TextField& fileName() { return *fileName_; }
  ListField& formatList() { return *format_; }
  CommandButton& selectButton() { return *select_; }
  CommandButton& confirmButton() { return *confirm_; }
  CommandButton& closeButton() { return *close_; }
  CommandButton& helpButton() { return *help_; }
  TextField& idField() { return *id_; }
  PictureControl& banner() { return *banner_; }
  controls::Timer& menuTimer() { return *timer_; }
  bool menuFirstTime() const { return firstTime_; }

  // The panel's closing: key bindings undone, ocw549 dropped, released.
  void closePanel() override;
  // Binding and undoing the panel's keys.
  void bindKeys();
  void unbindKeys();

  void Load() override;
  void Activate() override;
  void GotFocus() override { bindKeys(); }
  void LostFocus() override { unbindKeys(); }
  bool KeyPress(ui::Key key) override;
  void QueryUnload() override { closePanel(); }
  void Unload() override;
  void Destroy() override { unbindKeys(); }

 private:
  void redisplay() override;
  void showId(bool shown) override;
  void addFormat(const ListField::Entry& entry) override;
  void lockFormat() override;
  void focusFileName() override;
  void clipboard(std::string_view what) override;
  void loadMenu();
  // A bound key's routine: its own key undone, the format list's value
  // taken, the action, the keys bound again.
  std::function<void()> keyHandler(const char* label, std::function<void()> action);

  std::string& file_;
  std::string& format_arg_;
  WExpXlsPresenter presenter_;
  PictureControl* banner_;
  TextField* fileName_;
  ListField* format_;
  CommandButton *select_, *confirm_, *close_, *help_;
  TextField* id_;
  std::unique_ptr<controls::Timer> timer_;
  bool firstActivation_ = true;
  bool firstTime_ = false;
  bool menuSaved_ = false;
  bool closing_ = false;
};

}  // namespace quelvo
