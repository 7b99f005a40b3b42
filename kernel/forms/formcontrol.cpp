/*
 * Gives controls their default behaviour, enters them in their container and turns widget events
 * into protocol calls. Focus arrivals pass through GotFocus to the form's validation rule, while a
 * control class reports the user's changes by calling InteractiveChange. A control may stand
 * alone, so each use of the form tests for null first.
 */
#include "kernel/forms/formcontrol.h"

#include <algorithm>

#include "kernel/forms/form.h"
#include "platform/ui/help.h"

namespace quelvo {

// Members are destroyed in reverse order of declaration, so owned_ goes while controls_ still
// exists. Each control's destructor needs that, as it removes itself from controls_; swapping the
// two declarations would break it.
ControlContainer::~ControlContainer() = default;

void ControlContainer::clearControls() {
  // The last made first, as a window takes its widgets down.
  while (!owned_.empty()) owned_.pop_back();
  controls_.clear();
}

FormControl::FormControl(ControlContainer& parent, std::string baseClass, std::string name)
    : ctx_(parent.ctx()), parent_(&parent), baseClass_(std::move(baseClass)), name_(std::move(name)) {
  // The order is the list's size after the insertion, so the first control gets 1.
  parent.controls_.push_back(this);
  objectOrder = static_cast<int>(parent.controls_.size());
}

FormControl::FormControl(RunContext& ctx, std::string baseClass, std::string name)
    : ctx_(ctx), baseClass_(std::move(baseClass)), name_(std::move(name)) {}

FormControl::~FormControl() {
  if (!parent_) return;
  auto& v = parent_->controls_;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

bool FormControl::CanActivate() {
  ui::Widget* w = widget();
  return w && w->enabled() && w->visible();
}

void FormControl::UpdObj(const Value&) {
  modified = false;
  if (Form* f = form()) f->changed = false;
}

bool FormControl::ValidObj() {
  WriteObj(Value(std::string()));
  return true;
}

void FormControl::InteractiveChange() {
  LoadLocalVar();
  // LoadLocalVar does nothing by default, so a class has to bring lastKey up to date for a change
  // to be seen. Going from "A" to "B" sets the marks; going back to "A" does not clear them.
  if (lastKey.kind() == loadKey.kind() && !(lastKey == loadKey)) {
    saved = false;
    modified = true;
    if (Form* f = form()) f->changed = true;
  }
  Refresh();
  SelChange();
}

bool FormControl::GotFocus() {
  ColorForSelected(1);
  if (!helpTopic.empty()) ctx_.slot<ui::Help>().topic = helpTopic;
  if (Form* f = form(); f && !f->focusArrives(*this)) return false;
  AfterGotFocus();
  return true;
}

void FormControl::LostFocus() {
  ColorForSelected(2);
  LoadLocalVar();
  LostFocusHook();
}

bool FormControl::KeyPress(ui::Key key) {
  if (Form* f = form()) f->lastKey = key.code;
  return false;
}

bool FormControl::SetFocus() {
  Form* f = form();
  if (f && !f->allowsFocus(*this)) return false;
  // With validOrder equal to objectOrder, as SetTabOrder makes it, control 5 sets the mark to 4
  // and its arrival validates no earlier control. A focus moved by the program thus skips their
  // checks.
  if (f) f->nextToValidate = objectOrder - 1;
  ui::Widget* w = widget();
  return w && w->setFocus();
}

std::string FormControl::AnyToString(const Value& v) const {
  if (v.isNumber()) return fixedText(v.number(), 0, ctx_.settings);
  return plainText(v, ctx_.settings);
}

std::string FormControl::ValAndDesc(const Value& code, const Value& description) const {
  return valAndDescFlag ? AnyToString(code) + "-" + AnyToString(description) : AnyToString(description);
}

std::string FormControl::ValAndDescToText(const Value& key, const std::string& text) const {
  if (!valAndDescFlag) return text;
  // Only a match at the very start is cut: with key 7, "7-Paint" gives "Paint", while "17-Paint"
  // stays whole.
  const std::string head = AnyToString(key) + "-";
  return text.compare(0, head.size(), head) == 0 ? text.substr(head.size()) : text;
}

// Letters are matched in upper case only; a lower-case "n" falls to the empty text.
Value FormControl::EmptyValue(char typeLetter) const {
  switch (typeLetter) {
    case 'N':
    case 'F':
    case 'I':
    case 'B':
    case 'Y':
      return Value(0);
    case 'D':
      return Value(Date());
    case 'T':
      return Value(DateTime());
    default:
      return Value(std::string());
  }
}

void FormControl::wire(ui::Widget& w) {
  w.onFocusIn = [this](ui::FocusReason why) {
    // Recorded before GotFocus, so the handlers it calls can read how the focus came.
    if (Form* f = form()) f->lastFocusReason = why;
    return GotFocus();
  };
  w.onFocusOut = [this](ui::FocusReason why) {
    if (Form* f = form()) f->lastFocusReason = why;
    LostFocus();
  };
  w.onKey = [this](ui::Key k) { return KeyPress(k); };
}

}  // namespace quelvo
