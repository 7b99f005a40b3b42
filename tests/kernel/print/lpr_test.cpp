/*
 * Sends text through lpr to a private CUPS server, where it has to arrive byte for byte, and then
 * with no server to reach, where lpr has to throw.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/value.h"
#include "kernel/print/rtf2pdf.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/private_cups.h"

namespace fs = std::filesystem;
using namespace quelvo;

using quelvo::testing::haveCups;
using quelvo::testing::PrivateCups;

TEST(Lpr, SendsTheTextRawToTheCurrentPrinter) {
  if (!haveCups() || geteuid() != 0) GTEST_SKIP() << "needs cupsd and lpadmin, run as root";
  PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start({"quelvo"}, &why)) << why;
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), cups.dir);
  // Printer control codes and bytes of the DOS code page pass untouched.
  const std::string text = std::string("\x1b@RECIBO N\xa7 12\r\nun mill\xa2n\x0c", 27);
  lpr(ctx, text);
  EXPECT_EQ(cups.ports["quelvo"].received(), text);
}

TEST(Lpr, NoPrinterIsThePrinterNotReadyError) {
  // The last argument replaces a value already set, so a CUPS server running on the host is not
  // used instead.
  setenv("CUPS_SERVER", "/tmp/quelvo-no-such-cups.sock", 1);
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), fs::temp_directory_path());
  try {
    lpr(ctx, "x");
    // Reached only if lpr returns; an exception of another type is not caught below and fails the
    // test too.
    FAIL() << "printed without a printer";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 125);
  }
}
