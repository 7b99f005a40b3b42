#include "kernel/print/printers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kernel/print/rtf2pdf.h"
#include "platform/print/printers.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/private_cups.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {
using quelvo::testing::haveCups;
using quelvo::testing::PrivateCups;

#define NEEDS_CUPS() \
  if (!haveCups() || geteuid() != 0) GTEST_SKIP() << "needs cupsd and lpadmin, run as root"
}  // namespace

// A port name gives the file named after it (LPT1: spools into myLPT1.txt,
// read back as LPT1); a device URI is kept whole, so that it reads back
// exactly and never takes a port name's file.
TEST(SpoolFile, NamesThePortSoThatItCanBeReadBack) {
  struct Case {
    std::string port, file, readBack;
  } cases[] = {
      {"LPT1:", "c:\\windows\\temp\\myLPT1.txt", "LPT1"},
      {"COM2:", "c:\\windows\\temp\\myCOM2.txt", "COM2"},
      {"Ne01:", "c:\\windows\\temp\\myNe01.txt", "Ne01"},
      {"socket://127.0.0.1:9100", "c:\\windows\\temp\\mysocket%3A%2F%2F127.0.0.1%3A9100.txt",
       "socket://127.0.0.1:9100"},
      {"usb://EPSON/TM-T20?serial=X%201", "c:\\windows\\temp\\myusb%3A%2F%2FEPSON%2FTM-T20%3Fserial%3DX%25201.txt",
       "usb://EPSON/TM-T20?serial=X%201"},
      {"lpt1:x", "c:\\windows\\temp\\mylpt1%3Ax.txt", "lpt1:x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spoolFileOf(c.port), c.file);
    EXPECT_EQ(portOfSpoolFile(c.file), c.readBack);
  }
}

TEST(Printers, ListsTheInstalledPrintersWithTheirPorts) {
  NEEDS_CUPS();
  PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start({"Caja", "Deposito"}, &why)) << why;
  std::map<std::string, std::string> got;
  for (const auto& p : print::Printers::standard().installed()) got[p.name] = p.port;
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"Caja", cups.ports["Caja"].uri()},
                                                     {"Deposito", cups.ports["Deposito"].uri()}}));
}

TEST(XPrint, PortPrinterSpoolsUntilFinishedThenGoesToItsPort) {
  NEEDS_CUPS();
  PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start({"Caja", "Deposito"}, &why)) << why;
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), cups.work());
  // Another letter case and blanks around the name still find the printer;
  // the second printer, not the default, takes the spool.
  xPrint(ctx, "  dePOSito ");
  const std::string spool = spoolFileOf(cups.ports["Deposito"].uri());
  EXPECT_EQ(printerDestination(ctx), spool);
  lpr(ctx, "REMITO 1\r\n");
  lpr(ctx, std::string("\x1b@un mill\xa2n\f", 11));
  const fs::path file = ctx.paths().resolve(spool);
  {
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("REMITO 1\r\n\x1b@un mill\xa2n\f", 21));
  }
  ctx.settings.confirmOverwrite = true;
  xPrint(ctx, "");
  EXPECT_EQ(printerDestination(ctx), "");
  EXPECT_EQ(cups.ports["Deposito"].received(), std::string("REMITO 1\r\n\x1b@un mill\xa2n\f", 21));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(ctx.settings.confirmOverwrite);
  // Routed again, the spool starts empty.
  xPrint(ctx, "Caja");
  lpr(ctx, "B");
  xPrint(ctx, "");
  EXPECT_EQ(cups.ports["Caja"].received(), "B");
}

TEST(XPrint, UnknownNameAndFinishingOnTheDefaultPrintOnTheDefault) {
  NEEDS_CUPS();
  PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start({"Caja", "Deposito"}, &why)) << why;
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), cups.work());
  xPrint(ctx, "Deposito");
  xPrint(ctx, "No existe");  // back to the default printer, and the spool is dropped from the routing
  EXPECT_EQ(printerDestination(ctx), "");
  lpr(ctx, "al defecto");
  EXPECT_EQ(cups.ports["Caja"].received(), "al defecto");
  xPrint(ctx, "");  // nothing to send
  EXPECT_EQ(printerDestination(ctx), "");
  lpr(ctx, "otra vez");
  EXPECT_EQ(cups.ports["Caja"].received(), "otra vez");
}

TEST(XXPrint, PrintsALineEndAndTheTextOnThePrinterPicked) {
  NEEDS_CUPS();
  PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start({"Caja", "Deposito"}, &why)) << why;
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), cups.work());
  std::vector<std::string> names;
  for (const auto& p : print::Printers::standard().installed()) names.push_back(p.name);
  const int deposito = static_cast<int>(std::find(names.begin(), names.end(), "Deposito") - names.begin()) + 1;
  screen.menuChoices = {deposito, std::nullopt};
  xxprint(ctx, "Recibo 12");
  EXPECT_EQ(cups.ports["Deposito"].received(), "\r\nRecibo 12");
  EXPECT_EQ(printerDestination(ctx), "");
  EXPECT_EQ(ctx.output, OutputDevice::Screen);
  // No printer picked: nothing is printed anywhere, so the default printer's
  // next job is the next text sent to it.
  xxprint(ctx, "no va");
  lpr(ctx, "sigue");
  EXPECT_EQ(cups.ports["Caja"].received(), "sigue");
}
