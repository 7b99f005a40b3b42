#pragma once
// The maker's form base: a form with its tag, caption, icon and modality on
// a window of the run's forms face, its own controls in object order
// (kernel/forms/formcontrol.h), its level, changed mark, last key and
// next-to-validate mark, and the events a form class handles. While it
// exists it is in the screen's collection of forms (kernel/forms/screenforms.h);
// the form whose window was activated last is the main window's active
// form.
//
// Life: made (its window closed) -> Show: Load the first time, then the
// window opens, modal or not; each activation of its window raises Activate
// then GotFocus, each deactivation LostFocus then Deactivate -> Release:
// Destroy, Unload, the window closes and the form leaves the screen's forms.
// The window's close box raises QueryUnload, which releases the form unless
// a form class says otherwise. A form class releases its form before it is
// destroyed.
//
// The focus-arrival rule: when the focus arrives at a control, the controls
// of its container after the next-to-validate mark and before it in
// validation order that are active are validated in that order (ValidObj);
// the first that fails takes the focus, the mark set before it, and the
// arrival is refused. Otherwise the mark is set before the control.

#include <memory>
#include <optional>
#include <string>

#include "kernel/forms/formcontrol.h"
#include "platform/ui/forms.h"

namespace quelvo {

class Form : public ControlContainer {
 public:
  explicit Form(RunContext& ctx);
  ~Form() override;

  std::string Tag;
  int WindowType = 0;  // 0 modeless, 1 modal
  // The form sees keys before its controls (KeyPress).
  bool KeyPreview = false;
  // The form's help topic (a topic number as text, or a name).
  std::string HelpTopic;

  void setCaption(std::string_view text);
  std::string caption() const;
  void setIcon(std::string_view path);
  std::string icon() const { return icon_; }

  int level = 0;
  bool changed = false;    // the form's changed mark
  int lastKey = 0;         // the key code last read by a control
  int nextToValidate = 0;  // validation order of the last control valid
  bool programSetFocus = false;
  int tabPosition = 0;  // the control that last got the focus (its object order)
  // How the focus last moved between the form's controls.
  ui::FocusReason lastFocusReason = ui::FocusReason::Other;

  ui::FormWindow& window() { return *window_; }
  ui::Container& area() override { return *window_; }

  // Loads the form the first time, then shows it; a modal form (WindowType
  // 1) returns once it is released. Nothing for a released form.
  void Show();
  void Hide();
  // Destroy, Unload, closes the window, leaves the screen's forms; once.
  void Release();
  bool released() const { return released_; }
  bool loaded() const { return loaded_; }

  // The level of the form and of every control of it.
  void setLevel(int newLevel);
  // Whether a control of this form may take the focus now: the form is open
  // and not released, and the control can take it.
  bool allowsFocus(FormControl& c) const;
  // The focus-arrival rule (above); false when the focus was sent elsewhere.
  bool focusArrives(FormControl& c);

  // Events for a form class.
  virtual void Load() {}
  virtual void Activate() {}
  virtual void Deactivate() {}
  virtual void GotFocus() {}
  virtual void LostFocus() {}
  // With KeyPreview, every key before the controls; true uses it up.
  virtual bool KeyPress(ui::Key key) { return false; }
  virtual void QueryUnload() { Release(); }
  virtual void Unload() {}
  virtual void Destroy() {}
  // What Enter in a control does to the form, and the release of all the
  // form's windows (Esc in a control); by default nothing and Release.
  virtual void EnterAction() {}
  virtual void ReleaseAll() { Release(); }

 private:
  std::unique_ptr<ui::FormWindow> window_;
  std::string icon_;
  bool loaded_ = false, released_ = false;
};

}  // namespace quelvo
