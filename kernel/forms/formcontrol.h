#pragma once
// The control protocol of the maker's form framework: what every control of
// a form keeps (its level, the key at load, the modified and saved flags,
// its place in the validation order) and the operations through which the
// framework drives it (loading, initialising, updating and validating, the
// interactive change that marks the form changed, the arrival and leaving
// of the focus, key presses, the clipboard hooks). Each operation has the
// framework's own meaning here; a control class overrides what it does
// otherwise.
//
// Controls live in a ControlContainer: a form (kernel/forms/form.h) or a page of a
// page frame, which owns them and keeps them in object order (the order in
// which they were added, from 1). A page's controls are not the form's own.
// A control can also stand alone, without a container (no form: the
// operations that touch the form then touch nothing).

#include <memory>
#include <string>
#include <vector>

#include "core/value.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/forms.h"

namespace quelvo {

class Form;
class FormControl;

// A form or a page: the controls placed on it, in object order, and where
// their widgets go.
class ControlContainer {
 public:
  ControlContainer(RunContext& ctx, Form* form) : ctx_(ctx), form_(form) {}
  ControlContainer(const ControlContainer&) = delete;
  ControlContainer& operator=(const ControlContainer&) = delete;
  virtual ~ControlContainer();

  RunContext& ctx() const { return ctx_; }
  // The form this container belongs to (itself for a form).
  Form* form() const { return form_; }
  // Where the widgets of this container's controls are placed.
  virtual ui::Container& area() = 0;

  // Makes a control of class C on this container: C(container, args...).
  template <class C, class... A>
  C& add(A&&... args) {
    auto c = std::make_unique<C>(*this, std::forward<A>(args)...);
    C& r = *c;
    owned_.push_back(std::move(c));
    return r;
  }
  // The controls in object order.
  const std::vector<FormControl*>& controls() const { return controls_; }

 protected:
  // Destroys the controls (a form does so before its window goes).
  void clearControls();

 private:
  friend class FormControl;
  RunContext& ctx_;
  Form* form_;
  std::vector<FormControl*> controls_;
  std::vector<std::unique_ptr<FormControl>> owned_;
};

class FormControl {
 public:
  // A control of the container, last in its object order; the base class
  // is the runtime's ("textbox", "grid", "olecontrol", ...).
  FormControl(ControlContainer& parent, std::string baseClass, std::string name);
  // A control standing alone.
  FormControl(RunContext& ctx, std::string baseClass, std::string name);
  FormControl(const FormControl&) = delete;
  FormControl& operator=(const FormControl&) = delete;
  virtual ~FormControl();

  const std::string& BaseClass() const { return baseClass_; }
  const std::string& Name() const { return name_; }
  RunContext& ctx() const { return ctx_; }
  // The form, nullptr for a control standing alone.
  Form* form() const { return parent_ ? parent_->form() : nullptr; }
  ControlContainer* parent() const { return parent_; }
  // The widget that shows the control; nullptr for none.
  virtual ui::Widget* widget() const = 0;

  // The state the framework keeps in every control.
  int level = 0;
  Value lastKey = Value(std::string());  // the key last read as selected
  Value loadKey = Value(std::string());  // the key remembered at load
  bool modified = false;
  bool saved = true;
  int validOrder = 0;   // place in the form's validation order
  int objectOrder = 0;  // place in its container, from 1
  bool tabCounted = true;
  bool noAccess = false;
  bool isContainer = false;
  bool valAndDescFlag = false;
  std::vector<Value> valueList;
  int valueCount = 0;
  // The help topic this control sets when it gets the focus ("" none).
  std::string helpTopic;

  // Whether the control may take the focus: enabled and visible.
  virtual bool CanActivate();
  virtual bool IsActive() { return CanActivate(); }
  // Its place in the validation order becomes its object order.
  virtual void SetTabOrder() { validOrder = objectOrder; }
  // Setting up for a level of the form; false refuses it.
  virtual bool InitLevel(int newLevel) { return true; }
  virtual void ClearLevel() {}
  virtual bool CheckTables() { return true; }
  virtual void LoadOld() {}
  virtual void LoadObj(const Value& loadType = Value()) { LoadOld(); }
  virtual void InitControl() {}
  // Clears the modified flag and marks the form unchanged.
  virtual void UpdObj(const Value& mode = Value());
  // Writes the control's value (WriteObj with an empty mode) and passes.
  virtual bool ValidObj();
  virtual void WriteObj(const Value& mode) {}
  // The user changed the control: LoadLocalVar; when the key last read and
  // the key at load are of one kind and differ, the control is modified and
  // not saved and the form is marked changed; then Refresh and SelChange.
  virtual void InteractiveChange();
  // The focus arrived: ColorForSelected(1), the help topic, then the form's
  // focus-arrival rule; false when that rule sent the focus elsewhere (the
  // control's own handling of the arrival is then skipped); otherwise
  // AfterGotFocus.
  virtual bool GotFocus();
  // The focus left: ColorForSelected(2), LoadLocalVar, LostFocusHook.
  virtual void LostFocus();
  // A key pressed in the control: recorded as the form's last key. True
  // uses the key up.
  virtual bool KeyPress(ui::Key key);
  // The program asks for the focus: taken when the form allows it, with the
  // form's next-to-validate mark set before this control. False when not
  // taken.
  virtual bool SetFocus();
  virtual void AfterGotFocus() {}
  virtual void ColorForSelected(int how) {}
  virtual void LoadLocalVar() {}
  virtual void SelChange() {}
  virtual void LostFocusHook() {}
  // Shows the control's value again.
  virtual void Refresh() {}
  // The clipboard: copy, cut, paste, select all and delete the selection.
  virtual void GetSelected() {}
  virtual void CutSelected() {}
  virtual void PutSelected() {}
  virtual void SelectAll() {}
  virtual void DelSelected() {}

  // The framework's value-to-text: dates and date-times as their text,
  // numbers rounded to whole numbers without blanks, texts unchanged.
  std::string AnyToString(const Value& v) const;
  // With the value-and-description flag on, code and description joined by
  // "-", else the description.
  std::string ValAndDesc(const Value& code, const Value& description) const;
  // With the flag on, the text less the key's text and "-" at its head.
  std::string ValAndDescToText(const Value& key, const std::string& text) const;
  // The empty value of a field type letter: 0 for numbers, the empty date
  // for dates, else "".
  Value EmptyValue(char typeLetter) const;

 protected:
  // Connects the widget's focus and key events to the protocol; a control
  // calls it once it has made its widget.
  void wire(ui::Widget& w);

 private:
  RunContext& ctx_;
  ControlContainer* parent_ = nullptr;
  std::string baseClass_, name_;
};

}  // namespace quelvo
