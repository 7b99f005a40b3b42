#include "kernel/forms/screenforms.h"

#include "kernel/forms/form.h"

namespace quelvo {

Form* activeForm(RunContext& ctx) {
  auto& s = ctx.slot<ScreenForms>();
  for (auto it = s.activations.rbegin(); it != s.activations.rend(); ++it)
    if ((*it)->window().isOpen() && !(*it)->released()) return *it;
  return nullptr;
}

Form* findFormByTag(RunContext& ctx, std::string_view tag) {
  for (Form* f : ctx.slot<ScreenForms>().forms)
    if (f->Tag.compare(0, tag.size(), tag) == 0 && f->Tag.size() >= tag.size()) return f;
  return nullptr;
}

void releaseAllForms(RunContext& ctx) {
  // Each release leaves the collection, so take the last one until none is
  // left (a released form that is still being destroyed has left already).
  auto& forms = ctx.slot<ScreenForms>().forms;
  while (!forms.empty()) {
    Form* f = forms.back();
    f->Release();
    if (!forms.empty() && forms.back() == f) forms.pop_back();
  }
}

void quitProgram(RunContext& ctx) {
  if (auto q = ctx.slot<ScreenForms>().quit) q();
}

}  // namespace quelvo
