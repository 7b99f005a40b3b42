// Start-up and the connection set-up, on the real drivers.
#include "repair/aquelvo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/runtime/settings_file.h"
#include "repair/connection.h"
#include "platform/ui/event_errors.h"
#include "repair/error_handler.h"
#include "tests/support/test_db.h"

namespace quelvo {
namespace {
using testing::Engine;
using testing::TestDatabase;
using testing::TestRun;

// Replaces a file that already exists. The stream closes on return, so the text is on disk before
// start-up reads it.
void write(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p);
  out << text;
}

// Reduces what the screen recorded to its kinds, in order, so a test can compare the whole
// sequence at once.
std::vector<std::string> kinds(const ui::ScriptedScreen& s) {
  std::vector<std::string> r;
  for (const auto& x : s.shown) r.push_back(x.kind);
  return r;
}

// Counts just the kinds that speak to the user. Setting the font, title, size or background is
// recorded too but is no message.
bool showsMessages(const ui::ScriptedScreen& s) {
  for (const auto& x : s.shown)
    if (x.kind == "box" || x.kind == "line" || x.kind == "wait" || x.kind == "yesno" || x.kind == "okcancel")
      return true;
  return false;
}

TEST(Startup, SetsUpTheRunAndConnectsBeforeTheWindowGetsItsFontAndTitle) {
  TestDatabase db(Engine::SQLite);
  TestRun run(db);
  bool looped = false;
  // The function passed last stands for the event loop. It gets the entry frame once set-up is
  // done, so the checks inside it see the state in which the program starts work.
  aquelvo(run.ctx, {}, [&](Frame& f) {
    looped = true;
    EXPECT_TRUE(f.isEntry());
    EXPECT_FALSE(f.usercancel);
    EXPECT_EQ(kinds(run.screen).back(), "background");
  });
  EXPECT_TRUE(looped);
  EXPECT_TRUE(run.ctx.dbs.dbconnected);
  EXPECT_GE(run.ctx.dbs.hconn_default, 0);
  EXPECT_EQ(run.screen.title, "Torvik");
  EXPECT_EQ(run.screen.fontName, "MS Sans serif");
  EXPECT_TRUE(run.screen.maximised);
  EXPECT_EQ(std::filesystem::path(run.screen.background).filename(), "qoxlogo8.gif");
  // The whole list is compared, so an extra box or a changed order fails, not just a missing step.
  EXPECT_EQ(kinds(run.screen), (std::vector<std::string>{"font", "title", "maximise", "background"}));
  EXPECT_FALSE(showsMessages(run.screen));
  EXPECT_EQ(run.ctx.msglanguage, "spa");
  EXPECT_EQ(run.ctx.dateFormName, "BRITISH");
  EXPECT_EQ(run.ctx.programName, "AQUELVO");
  EXPECT_EQ(run.ctx.settings.dateForm, DateForm::British);
  EXPECT_TRUE(run.ctx.settings.hours24);
  EXPECT_EQ(run.ctx.settings.century, 19);
  EXPECT_EQ(run.ctx.settings.rollover, 40);
  EXPECT_EQ(run.ctx.settings.lockRetries, 1);
  EXPECT_FALSE(run.ctx.settings.fieldBorders);
  EXPECT_TRUE(errorHandlerInstalled(run.ctx));
  EXPECT_TRUE(run.ctx.helpFile.empty());
  EXPECT_TRUE(run.ctx.variables.empty());
  EXPECT_FALSE(run.ctx.entrymarkerExists);  // the main procedure's marker went with it
}

TEST(Startup, FontPointsGoByTheScreenWidth) {
  TestDatabase db(Engine::SQLite);
  // The widths stand on both sides of each limit: more than 1000 gives 13 points, more than 700
  // gives 11, and anything narrower 8.
  const std::pair<int, int> cases[] = {{1001, 13}, {1000, 11}, {701, 11}, {700, 8}};
  for (auto [width, points] : cases) {
    TestRun run(db);
    run.screen.width = width;
    // The loop function may be empty; start-up then sets up and returns.
    aquelvo(run.ctx, {}, {});
    EXPECT_EQ(run.screen.fontPoints, points) << width;
  }
}

TEST(Startup, SeparatorsChangeOnlyWhenThePointIsNotAPoint) {
  TestDatabase db(Engine::SQLite);
  {
    TestRun run(db);
    run.ctx.settings.point = '.';
    // A blank is an unusual separator, chosen so that a start-up that always set the comma would
    // be noticed.
    run.ctx.settings.separator = ' ';
    aquelvo(run.ctx, {}, {});
    EXPECT_EQ(run.ctx.settings.point, '.');
    EXPECT_EQ(run.ctx.settings.separator, ' ');
  }
  {
    TestRun run(db);
    run.ctx.settings.point = ',';
    run.ctx.settings.separator = '.';
    aquelvo(run.ctx, {}, {});
    EXPECT_EQ(run.ctx.settings.point, '.');
    EXPECT_EQ(run.ctx.settings.separator, ',');
  }
}

TEST(Startup, RestoresSavedVariablesAndTheHelpFileWhenPresent) {
  TestDatabase db(Engine::SQLite);
  // Covers the rules of the file. Lines starting with # or ;, blank lines and lines without an
  // equals sign are skipped. Names become lower case and the blanks around the sign go, so the
  // first entry is stored as empresa. A name with nothing after the sign is kept with an empty
  // value.
  write(db.folder() / "kw_vorad.dat", "# saved\nEmpresa = Torvik SA\n\nsucursal=2\nno line\n;x=1\nvacio=\n");
  write(db.folder() / "APPHLP.CHM", "help");
  TestRun run(db);
  // The file wins over a variable that is already set, so sucursal goes from 1 to 2, while otra,
  // which the file does not name, stays.
  run.ctx.variables["sucursal"] = "1";
  run.ctx.variables["otra"] = "sigue";
  aquelvo(run.ctx, {}, {});
  EXPECT_EQ(run.ctx.variables, (std::map<std::string, std::string>{
                                   {"empresa", "Torvik SA"}, {"sucursal", "2"}, {"otra", "sigue"}, {"vacio", ""}}));
  EXPECT_EQ(std::filesystem::path(run.ctx.helpFile).filename(), "APPHLP.CHM");
  EXPECT_FALSE(showsMessages(run.screen));
}

// An editor that saves the file in UTF-8 puts a byte-order mark before its
// first line; the first line still names the first variable.
TEST(Startup, ASavedVariablesFileWithAByteOrderMarkKeepsItsFirstVariable) {
  TestDatabase db(Engine::SQLite);
  write(db.folder() / "KW_vorad.DAT",
        "\xEF\xBB\xBF"
        "empresa=Torvik SA\r\nsucursal=2\r\n");
  TestRun run(db);
  aquelvo(run.ctx, {}, {});
  EXPECT_EQ(run.ctx.variables, (std::map<std::string, std::string>{{"empresa", "Torvik SA"}, {"sucursal", "2"}}));
  EXPECT_FALSE(showsMessages(run.screen));
}

// A saved-variables file that cannot be used is told in a box and ends the
// run as a settings file that cannot be used does; nothing of it is
// restored and the repair loop never runs.
TEST(Startup, ASavedVariablesFileThatCannotBeReadEndsTheRun) {
  TestDatabase db(Engine::SQLite);
  const auto saved = db.folder() / "KW_vorad.DAT";
  std::filesystem::create_directory(saved);
  TestRun run(db);
  bool looped = false;
  try {
    aquelvo(run.ctx, {}, [&](Frame&) { looped = true; });
    FAIL() << "start-up went on";
  } catch (const RunEnded& e) {
    EXPECT_EQ(e.status(), kExitSettingsUnusable);
  }
  EXPECT_FALSE(looped);
  ASSERT_EQ(run.screen.texts("box").size(), 1u);
  EXPECT_NE(run.screen.texts("box")[0].find(saved.string() + " is not a regular file: it is a folder"),
            std::string::npos)
      << run.screen.texts("box")[0];
  EXPECT_TRUE(run.ctx.variables.empty());
}

TEST(Startup, OpensTheLibrariesInTheirOrder) {
  TestDatabase db(Engine::SQLite);
  TestRun run(db);
  std::vector<std::string> opened;
  // Makes an opener that notes its name, with +db added if the database was connected at that
  // moment. One list thus shows both the order and the place of the connection in it.
  auto lib = [&](const char* name) {
    return
        [&opened, name](RunContext& ctx) { opened.push_back(std::string(name) + (ctx.dbs.dbconnected ? "+db" : "")); };
  };
  StartupLibraries libs{lib("shell"), lib("xcrypto5"),     lib("xsdtclasses"), lib("decpki"), lib("xqr"),
                        lib("qox"),   lib("imagegallery"), lib("xkernel"),     lib("xqox"),   lib("xqoxmod")};
  aquelvo(run.ctx, libs, {});
  // The first five open without a connection and the other five with one, so the connection is
  // made between xqr and qox.
  EXPECT_EQ(opened, (std::vector<std::string>{"shell", "xcrypto5", "xsdtclasses", "decpki", "xqr", "qox+db",
                                              "imagegallery+db", "xkernel+db", "xqox+db", "xqoxmod+db"}));
}

constexpr char kNoHandleBox[] = "Invalid connection handle. (        -1) Aborting.\r";

TEST(Startup, AConnectWithoutAHandleEndsTheRunBeforeTheWindowHasItsTitle) {
  TestDatabase db(Engine::SQLite);
  write(db.odbcIni(), "[otra]\nDriver=nada\n");
  TestRun run(db);
  bool looped = false;
  try {
    aquelvo(run.ctx, {}, [&](Frame&) { looped = true; });
    FAIL() << "start-up went on";
  } catch (const FatalDbError& e) {
    EXPECT_EQ(std::string(e.what()).rfind(kNoHandleBox, 0), 0u) << e.what();
  }
  EXPECT_FALSE(looped);
  EXPECT_EQ(kinds(run.screen), std::vector<std::string>{"box"});
  // The box's next line says what the driver manager said: no data source.
  const std::string box = run.screen.texts("box")[0];
  EXPECT_EQ(box.rfind(kNoHandleBox, 0), 0u) << box;
  EXPECT_TRUE(box.ends_with(" SQLState:IM002")) << box;
  EXPECT_TRUE(run.screen.title.empty());
  EXPECT_FALSE(run.ctx.dbs.dbconnected);
}

TEST(Startup, ASecondEntryWhileAFalseMarkerExistsSkipsTheEntrySteps) {
  TestDatabase db(Engine::SQLite);
  TestRun run(db);
  // An existing marker that is false makes the next frame a called one, as if start-up ran inside
  // a program already at work.
  run.ctx.entrymarkerExists = true;
  run.ctx.entrymarker = false;
  aquelvo(run.ctx, {}, {});
  EXPECT_FALSE(run.ctx.dbs.dbconnected);
  EXPECT_TRUE(run.screen.title.empty());
  // Maximising and the background do not depend on being the entry; the connection, font and title
  // do.
  EXPECT_EQ(kinds(run.screen), (std::vector<std::string>{"maximise", "background"}));
  EXPECT_TRUE(run.ctx.settings.hours24);  // the frame applied the run settings
}

// Holds no state of its own, so each test builds its database and run and makes the availability
// check itself.
class Connection : public ::testing::TestWithParam<Engine> {};

TEST_P(Connection, ConnectOnceConnectsOnce) {
  QUELVO_SKIP_UNLESS_AVAILABLE(GetParam());
  TestDatabase db(GetParam());
  TestRun run(db);
  connectOnce(run.ctx);
  int16_t h = run.ctx.dbs.hconn_default;
  ASSERT_GE(h, 0);
  connectOnce(run.ctx);
  EXPECT_EQ(run.ctx.dbs.hconn_default, h);
  // The same handle alone would not prove it, as a second connection could have been given the
  // same number. The layer's own count does.
  EXPECT_EQ(run.layer.connectionsMade(), 1);
  EXPECT_TRUE(run.screen.shown.empty());
}

TEST_P(Connection, InitDatastoreSessionSetsTheLockModeForDefaultOnly) {
  QUELVO_SKIP_UNLESS_AVAILABLE(GetParam());
  TestDatabase db(GetParam());
  TestRun run(db);
  connectOnce(run.ctx);
  const bool pg = GetParam() == Engine::PostgreSQL;
  // Asks the engine for its current lock wait, over the same connection that the set-up changes.
  const StatementDef show{
      "P99001",        "PTEST", 0, 0, pg ? "SELECT current_setting('lock_timeout')" : "PRAGMA busy_timeout",
      {col::Text(20)}, {}};
  auto lockWait = [&] {
    Frame f(run.ctx);
    Statement s(f, show);
    EXPECT_EQ(s.fetchFirst(), kDbOk);
    std::string v = s.text(1);
    s.markClosable();
    // The column is padded to 20 characters, so the value is cut at the first blank: 5s followed
    // by 18 blanks becomes 5s.
    return v.substr(0, v.find(' '));
  };
  // SQLite's busy wait is off; PostgreSQL waits in its lock manager.
  const std::string notWait = "0";
  EXPECT_EQ(lockWait(), notWait);
  // Puts in a wait that the set-up would not choose. Without it, a call that did nothing would
  // look the same as one that set the mode again.
  auto waitLong = [&] {
    run.layer.execAtConnect(run.ctx.dbs.hconn_default, pg ? "SET lock_timeout = '5s'" : "PRAGMA busy_timeout = 5000");
  };
  waitLong();
  initDatastoreSession(run.ctx, "Otra");
  EXPECT_EQ(lockWait(), pg ? "5s" : "5000");
  initDatastoreSession(run.ctx, "default");
  EXPECT_EQ(lockWait(), notWait);
  waitLong();
  // The name is compared without regard to case. The long wait was put back above, so this call
  // has something to undo.
  initDatastoreSession(run.ctx, "DEFAULT");
  EXPECT_EQ(lockWait(), notWait);
  EXPECT_TRUE(run.screen.shown.empty());
}

TEST_P(Connection, ThePasswordAppearsInNoOutputBoxOrError) {
  QUELVO_SKIP_UNLESS_AVAILABLE(GetParam());
  TestDatabase db(GetParam());
  db.runScript("CREATE TABLE mov (nro INTEGER)");
  TestRun run(db);
  // SQLite takes any password; PostgreSQL needs the real one.
  const std::string password = GetParam() == Engine::SQLite ? "Zq7_secreto_91" : db.password();
  run.ctx.config().set("db.password", password);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  std::string fatal;
  try {
    aquelvo(run.ctx, {}, [&](Frame& f) {
      // An error text that would carry the password: a column named by it.
      const StatementDef bad{"P99002", "PQUELVO", 0, 0, "SELECT " + password + " FROM mov", {col::Long()}, {}};
      Statement s(f, bad);
      s.fetchFirst();
    });
  } catch (const FatalDbError& e) {
    fatal = e.what();
  }
  // Both captures end before the first check, since a failure reported during a capture would be
  // swallowed with the rest.
  std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  // Without a fatal text the searches below would pass on empty strings and prove nothing.
  ASSERT_FALSE(fatal.empty());
  EXPECT_NE(fatal.find("****"), std::string::npos) << fatal;
  EXPECT_EQ(fatal.find(password), std::string::npos) << fatal;
  EXPECT_EQ(out.find(password), std::string::npos);
  for (const auto& s : run.screen.shown) {
    EXPECT_EQ(s.text.find(password), std::string::npos) << s.text;
    EXPECT_EQ(s.title.find(password), std::string::npos) << s.title;
  }
  // Nor in anything written to the working folder. (The test server's
  // password is also its user and database name, so there only the login
  // keys are looked for.)
  for (const auto& e : std::filesystem::recursive_directory_iterator(db.folder())) {
    if (!e.is_regular_file() || e.path().extension() == ".db") continue;
    std::ifstream in(e.path());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    if (GetParam() == Engine::SQLite) {
      EXPECT_EQ(text.find(password), std::string::npos) << e.path();
    }
    for (const char* key : {"PWD", "Password", "pwd", "password"})
      EXPECT_EQ(text.find(std::string(key) + "="), std::string::npos) << e.path();
  }
}

TEST_P(Connection, AFailedSetUpCallShutsTheLayerDownWithoutAMessage) {
  QUELVO_SKIP_UNLESS_AVAILABLE(GetParam());
  TestDatabase db(GetParam());
  TestRun run(db);
  connectOnce(run.ctx);
  const int16_t h = run.ctx.dbs.hconn_default;
  // A commit on the handle serves as the probe in this test: it gives 0 while the layer is open
  // and something else once it has been shut down.
  ASSERT_EQ(run.layer.commit(h), 0);
  checkDbCall(run.ctx, 0, "");
  EXPECT_EQ(run.layer.commit(h), 0);
  // A property of a connection that was never declared fails.
  checkDbCall(run.ctx, run.layer.setUser("Otra", "x"), "");
  EXPECT_NE(run.layer.commit(h), 0);
  // Just the layer is shut down. The context still says connected, so that flag cannot be used to
  // detect this state.
  EXPECT_TRUE(run.ctx.dbs.dbconnected);
  EXPECT_TRUE(run.screen.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, Connection, QUELVO_ENGINES, testing::engineParamName);

TEST(ErrorHandler, FileInUseWaitsForAKeyAndEscEndsTheProgram) {
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config{}, std::filesystem::temp_directory_path());
  installErrorHandler(ctx);
  int tries = 0;
  // The action fails twice and succeeds at the third try, and its value 7 comes back through the
  // handler. Each failure shows its text and then clears it with an empty one, which makes four
  // entries.
  int r = underErrorHandler(ctx, [&] {
    if (++tries < 3) throw RuntimeError(kErrFileInUse, "File is in use");
    return 7;
  });
  EXPECT_EQ(r, 7);
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(screen.texts("wait"), (std::vector<std::string>{"File is in use", "", "File is in use", ""}));
  // Any key but Esc means trying again: x leads to the second try, and Esc after that one ends the
  // program.
  screen.keys = {'x', ui::kKeyEsc};
  tries = 0;
  EXPECT_THROW(underErrorHandler(ctx,
                                 [&] {
                                   ++tries;
                                   throw RuntimeError(kErrRecordInUse, "Record is in use");
                                 }),
               RunEnded);
  EXPECT_EQ(tries, 2);
}

TEST(ErrorHandler, PrinterNotReadyEndsOnTheKeyAInEitherCase) {
  for (int endKey : {'A', 'a'}) {
    ui::ScriptedScreen screen;
    RunContext ctx(screen, Config{}, std::filesystem::temp_directory_path());
    installErrorHandler(ctx);
    // The output is set to the printer, so that the last check can show the handler leaves it
    // there when the program ends.
    ctx.output = OutputDevice::Printer;
    screen.keys = {ui::kKeyEsc, endKey};
    int tries = 0;
    EXPECT_THROW(underErrorHandler(ctx,
                                   [&] {
                                     ++tries;
                                     throw RuntimeError(kErrPrinterNotReady, "Printer not ready");
                                   }),
                 RunEnded);
    EXPECT_EQ(tries, 2);  // Esc is not an end at the printer
    EXPECT_EQ(ctx.output, OutputDevice::Printer);
  }
}

TEST(ErrorHandler, AnEventsErrorIsShownOnceAndTheEventNotRunAgain) {
  struct Case {
    const char* name;
    int number;
    std::vector<int> keys;
    bool ends;
    std::vector<std::string> waits, boxes;
    bool installedAfter;
  } cases[] = {
      {"file in use, a key", kErrFileInUse, {'x'}, false, {"File is in use", ""}, {}, true},
      {"file in use, Esc", kErrFileInUse, {ui::kKeyEsc}, true, {"File is in use", ""}, {}, true},
      {"any other", kErrWrite, {}, false, {}, {"File is in use"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ScriptedScreen screen;
    RunContext ctx(screen, Config{}, std::filesystem::temp_directory_path());
    installErrorHandler(ctx);
    screen.keys.assign(c.keys.begin(), c.keys.end());
    int runs = 0;
    auto event = [&] {
      ++runs;
      throw RuntimeError(c.number, "File is in use");
    };
    if (c.ends)
      EXPECT_THROW(ui::runEvent(screen, event), RunEnded);
    else
      EXPECT_FALSE(ui::runEvent(screen, event));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(screen.texts("wait"), c.waits);
    EXPECT_EQ(screen.texts("box"), c.boxes);
    EXPECT_EQ(errorHandlerInstalled(ctx), c.installedAfter);
  }
}

TEST(ErrorHandler, AnyOtherErrorRemovesTheHandlerForTheRestOfTheRun) {
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config{}, std::filesystem::temp_directory_path());
  installErrorHandler(ctx);
  int tries = 0;
  EXPECT_THROW(underErrorHandler(ctx,
                                 [&] {
                                   ++tries;
                                   throw RuntimeError(kErrTypeMismatch, "Data type mismatch");
                                 }),
               RuntimeError);
  // The first failure removes the handler and the action runs once more. The second failure then
  // meets no handler and reaches the caller.
  EXPECT_EQ(tries, 2);
  EXPECT_FALSE(errorHandlerInstalled(ctx));
  tries = 0;
  EXPECT_THROW(underErrorHandler(ctx,
                                 [&] {
                                   ++tries;
                                   // File in use is an error that the handler would wait on. With
                                   // the handler gone it passes straight out after one try and
                                   // shows nothing.
                                   throw RuntimeError(kErrFileInUse, "File is in use");
                                 }),
               RuntimeError);
  EXPECT_EQ(tries, 1);
  EXPECT_TRUE(screen.shown.empty());
}

}  // namespace
}  // namespace quelvo
