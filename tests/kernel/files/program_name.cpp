// Prints what the kernel makes of the running program's file: its name and
// the first temporary file's name, with the working folder given. The files
// test runs copies of it placed in folders of its choosing.
#include <cstdio>

#include "kernel/files/files.h"
#include "kernel/files/tempfiles.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/scripted_screen.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  quelvo::ui::ScriptedScreen screen;
  quelvo::RunContext ctx(screen, quelvo::Config(), argv[1]);
  std::printf("%s\n%s\n", quelvo::getprogramname().c_str(), quelvo::getTempFile(ctx, "txt").c_str());
  return 0;
}
