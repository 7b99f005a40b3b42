#pragma once
// The screen's collection of forms and the main window's active form: every
// form that exists is in the collection, in the order the forms were made;
// the active form is the one whose window was activated last among those
// still open. Kept in ctx.slot<ScreenForms>() by the forms themselves.

#include <functional>
#include <string_view>
#include <vector>

#include "platform/runtime/run_context.h"

namespace quelvo {

class Form;

struct ScreenForms {
  std::vector<Form*> forms;        // the collection
  std::vector<Form*> activations;  // open forms, activated last at the back
  // The program's end (QUIT), which the program sets at start-up; the exit
  // command of a form runs it. Without it the exit only closes the form.
  std::function<void()> quit;
};

// The main window's active form, nullptr when none.
Form* activeForm(RunContext& ctx);
// The first form of the collection whose tag begins with the text
// (compared over the text's length, case kept), nullptr when none; an empty
// text finds the first form.
Form* findFormByTag(RunContext& ctx, std::string_view tag);
// Releases every form, the last made first (the shutdown hook).
void releaseAllForms(RunContext& ctx);
// Ends the program through the quit hook, when one is set.
void quitProgram(RunContext& ctx);

}  // namespace quelvo
