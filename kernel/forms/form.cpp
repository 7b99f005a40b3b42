/*
 * Ties a window's events to the form's virtual handlers and carries the form through showing,
 * release and destruction. Two lists of the run hold plain pointers to the form, one of forms and
 * one ordered by activation, so both Release and the destructor take it out of them.
 */
#include "kernel/forms/form.h"

#include <algorithm>

#include "kernel/forms/screenforms.h"

namespace quelvo {

Form::Form(RunContext& ctx) : ControlContainer(ctx, this), window_(ctx.slot<ui::FormsSlot>().get().form()) {
  ctx.slot<ScreenForms>().forms.push_back(this);
  window_->onActivate = [this] {
    auto& a = this->ctx().slot<ScreenForms>().activations;
    // Removing the form before adding it keeps one entry per form, the latest last: with A, B
    // listed, activating A leaves B, A.
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
    a.push_back(this);
    Activate();
    // Activate may release the form, and a released form gets no GotFocus.
    if (!released_) GotFocus();
  };
  window_->onDeactivate = [this] {
    LostFocus();
    if (!released_) Deactivate();
  };
  window_->onCloseRequest = [this] { QueryUnload(); };
  window_->onKey = [this](ui::Key k) { return KeyPreview && KeyPress(k); };
}

Form::~Form() {
  auto& s = ctx().slot<ScreenForms>();
  s.forms.erase(std::remove(s.forms.begin(), s.forms.end(), this), s.forms.end());
  s.activations.erase(std::remove(s.activations.begin(), s.activations.end(), this), s.activations.end());
  // The handlers capture this form, so they go first, lest taking down the controls or window call
  // into a form half destroyed. The controls go before the window that their widgets were placed
  // on.
  window_->onActivate = window_->onDeactivate = window_->onCloseRequest = nullptr;
  window_->onKey = nullptr;
  clearControls();
  window_.reset();
}

void Form::setCaption(std::string_view text) { window_->setCaption(text); }
std::string Form::caption() const { return window_->caption(); }

void Form::setIcon(std::string_view path) {
  icon_ = std::string(path);
  window_->setIcon(ctx().paths().resolve(path).string());
}

void Form::Show() {
  if (released_) return;
  if (!loaded_) {
    // Set before Load, so a Show called from within Load does not load again.
    loaded_ = true;
    for (FormControl* c : controls()) c->SetTabOrder();
    Load();
    if (released_) return;
  }
  if (WindowType == 1)
    window_->runModal();
  else
    window_->show();
}

void Form::Hide() { window_->close(); }

void Form::Release() {
  if (released_) return;
  // Set first, so a Release called again from Destroy, Unload or a window event returns at once.
  released_ = true;
  Destroy();
  Unload();
  window_->close();
  auto& s = ctx().slot<ScreenForms>();
  s.forms.erase(std::remove(s.forms.begin(), s.forms.end(), this), s.forms.end());
  s.activations.erase(std::remove(s.activations.begin(), s.activations.end(), this), s.activations.end());
}

void Form::setLevel(int newLevel) {
  level = newLevel;
  for (FormControl* c : controls()) c->level = newLevel;
}

bool Form::allowsFocus(FormControl& c) const { return !released_ && window_->isOpen() && c.CanActivate(); }

bool Form::focusArrives(FormControl& c) {
  ControlContainer* box = c.parent();
  if (!box) return true;
  // Copied: a validation may change the controls' state, not the list.
  const std::vector<FormControl*> all = box->controls();
  std::vector<FormControl*> before;
  // Both bounds are strict: with the mark at 2 and the focus arriving at 5, controls 3 and 4 are
  // checked. Moving back to 2 with the mark at 4 checks none.
  for (FormControl* d : all)
    if (d != &c && d->tabCounted && d->validOrder > nextToValidate && d->validOrder < c.validOrder) before.push_back(d);
  std::stable_sort(before.begin(), before.end(),
                   [](FormControl* a, FormControl* b) { return a->validOrder < b->validOrder; });
  for (FormControl* d : before) {
    if (!d->IsActive()) continue;
    if (!d->ValidObj()) {
      // Moved before the focus is: if 4 fails the mark becomes 3, so the arrival at 4 finds
      // nothing between 3 and 4 to validate.
      nextToValidate = d->validOrder - 1;
      if (ui::Widget* w = d->widget()) w->setFocus();
      return false;
    }
  }
  nextToValidate = c.validOrder - 1;
  return true;
}

}  // namespace quelvo
