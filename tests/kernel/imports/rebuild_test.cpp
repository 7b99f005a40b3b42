#include <gtest/gtest.h>
#include <sys/stat.h>

#include "kernel/cursor/micursor.h"
#include "kernel/imports/imports.h"
#include "kernel/tools/passthru.h"
#include "sandbox.h"
#include "tests/support/test_db.h"

using namespace quelvo;
using namespace quelvo::testing;

namespace {

const std::vector<tables::Field> kIndexTable = {{"zorname", 'C', 20}, {"kwname", 'C', 40}};

// A rebuild program that notes its arguments, and a copy of the table file
// as it found it, next to itself; it ends with the code given.
void writeProgram(const fs::path& dir, const std::string& name, int code) {
  const fs::path p = dir / name;
  put(p,
      "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$@\" >> \"$d/ran.txt\"\n"
      "[ -f \"$d/emp.dbf\" ] && cp \"$d/emp.dbf\" \"$d/seen.dbf\"\nexit " +
          std::to_string(code) + "\n");
  ::chmod(p.c_str(), 0755);
}

}  // namespace

TEST(Rebuild, IndexRunsTheProgramNamedForTheTable) {
  struct Case {
    const char* table;
    const char* openAlias;  // a table the caller has open, or null
    std::vector<std::vector<tables::Cell>> rows;
    const char* ran;  // what the program noted, "" when it must not run
    const char* fault;
  } cases[] = {
      {"emplea",
       nullptr,
       {{std::string("otra"), std::string("ind_otra")}, {std::string("empleados"), std::string("ind_emp")}},
       "false\n",
       "first row whose name begins with the table's not used"},
      {"empleados",
       nullptr,
       {{std::string("emplea"), std::string("ind_emp")}},
       "",
       "a shorter name in the table taken as a match"},
      {"empleados", "empleados", {{std::string("empleados"), std::string("ind_emp")}}, "", "an open table rebuilt"},
      {"sueldos", nullptr, {{std::string("empleados"), std::string("ind_emp")}}, "", "a table without a row rebuilt"},
  };
  for (const auto& c : cases) {
    Sandbox s("index");
    writeTable(s.dir / "xtabind.dbf", kIndexTable, c.rows);
    writeProgram(s.dir, "ind_emp", 0);
    writeProgram(s.dir, "ind_otra", 0);
    tables::Engine& eng = tableEngine(*s.ctx);
    if (c.openAlias) eng.create(5, c.openAlias, {{"x", 'C', 1}});
    xIndex(*s.ctx, c.table);
    EXPECT_EQ(slurp(s.dir / "ran.txt"), c.ran) << c.fault;
    EXPECT_EQ(eng.areaOf("xtabind"), 0) << c.fault;
    EXPECT_FALSE(s.ctx->settings.confirmOverwrite) << c.fault;
    if (c.openAlias) {
      EXPECT_EQ(eng.areaOf(c.openAlias), 5) << c.fault;
    }
    const std::vector<std::string> waits = s.screen.texts("wait");
    if (*c.ran) {
      EXPECT_EQ(waits, (std::vector<std::string>{c.table, ""})) << c.fault;
    } else {
      EXPECT_TRUE(waits.empty()) << c.fault;
    }
  }
}

TEST(Rebuild, ProgramNamesAreNeverPathsOrCommands) {
  struct Case {
    const char* kwname;
    int exitCode;
    int error;
    const char* fault;
  } cases[] = {
      {"../ind_emp", 0, kErrInvalidArgument, "a path outside the working folder run"},
      {"/bin/sh", 0, kErrInvalidArgument, "an absolute path run"},
      {"ind_emp; touch hacked", 0, kErrInvalidArgument, "a command line run"},
      {"-ind", 0, kErrInvalidArgument, "a name taken as an option"},
      {"falta", 0, kErrFileMissing, "a missing program reported as done"},
      {"ind_emp", 3, 1098, "a failed rebuild reported as done"},
  };
  for (const auto& c : cases) {
    Sandbox s("names");
    writeTable(s.dir / "xtabind.dbf", kIndexTable, {{std::string("emp"), std::string(c.kwname)}});
    writeProgram(s.dir, "ind_emp", c.exitCode);
    try {
      xIndex(*s.ctx, "emp");
      ADD_FAILURE() << c.fault;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), c.error) << c.fault;
    }
    EXPECT_FALSE(fs::exists(s.dir / "hacked")) << c.fault;
    if (c.exitCode == 0) {
      EXPECT_FALSE(fs::exists(s.dir / "ran.txt")) << c.fault;
    }
    EXPECT_EQ(tableEngine(*s.ctx).areaOf("xtabind"), 0) << c.fault;
    const auto waits = s.screen.texts("wait");
    if (!waits.empty()) {
      EXPECT_EQ(waits.back(), "") << c.fault << ": wait window left open";
    }
  }
}

TEST(Rebuild, IndexTableMissingOrInUse) {
  {
    Sandbox s("noxtabind");
    try {
      xIndex(*s.ctx, "emp");
      ADD_FAILURE() << "missing xtabind passed silently";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kErrFileMissing);
    }
  }
  {
    Sandbox s("callerxtabind");
    writeTable(s.dir / "xtabind.dbf", kIndexTable, {{std::string("emp"), std::string("ind_emp")}});
    writeProgram(s.dir, "ind_emp", 0);
    tables::Engine& eng = tableEngine(*s.ctx);
    eng.openFile(7, "xtabind", s.dir / "xtabind.dbf", false);
    for (auto rebuild : {&xIndex, &xPaIndex}) {
      try {
        rebuild(*s.ctx, "emp");
        ADD_FAILURE() << "xtabind open under the caller's alias passed silently";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), kErrFileInUse);
      }
      EXPECT_EQ(eng.areaOf("xtabind"), 7) << "the caller's xtabind closed";
    }
    EXPECT_FALSE(fs::exists(s.dir / "ran.txt"));
  }
}

TEST(Rebuild, PaIndexRebuildsAnOpenTableFromItsCurrentRecords) {
  Sandbox s("paindex");
  writeTable(s.dir / "xtabind.dbf", kIndexTable, {{std::string("emp"), std::string("ind_emp")}});
  writeTable(s.dir / "emp.dbf", {{"nombre", 'C', 10}}, {{std::string("Ana")}});
  writeProgram(s.dir, "ind_emp", 0);
  tables::Engine& eng = tableEngine(*s.ctx);
  eng.openFile(3, "emp", s.dir / "emp.dbf", false);
  eng.append(3);
  eng.replace(3, "nombre", std::string("Beto"));

  xPaIndex(*s.ctx, "emp");
  EXPECT_EQ(slurp(s.dir / "ran.txt"), "false\n") << "open table not rebuilt";
  EXPECT_EQ(readTable(s.dir / "seen.dbf").size(), 2u) << "program given the file without the run's changes";
  EXPECT_EQ(eng.areaOf("emp"), 3) << "the caller's table closed";
  EXPECT_EQ(eng.areaOf("xtabind"), 0) << "xtabind left open";
  EXPECT_TRUE(s.screen.texts("wait").empty()) << "wait window shown";

  // A table that is not open is rebuilt too, and xtabind closed all the same.
  fs::remove(s.dir / "ran.txt");
  eng.close(3);
  xPaIndex(*s.ctx, "emp");
  EXPECT_EQ(slurp(s.dir / "ran.txt"), "false\n");
  EXPECT_EQ(eng.areaOf("xtabind"), 0);

  fs::remove(s.dir / "ran.txt");
  xPaIndex(*s.ctx, "otra");
  EXPECT_FALSE(fs::exists(s.dir / "ran.txt")) << "a table without a row rebuilt";
  EXPECT_EQ(eng.areaOf("xtabind"), 0) << "xtabind left open when no row was found";
}

// What a rebuild program writes goes to the main window's text surface:
// never while xIndex has screen output off, always with xPaIndex, which then
// clears the surface.
TEST(Rebuild, TheProgramsOutputAndTheTextSurface) {
  struct Case {
    const char* routine;
    const char* openAlias;
    std::vector<std::string> shown;  // "output" and "clear" entries in order
    const char* fault;
  } cases[] = {
      {"xIndex", nullptr, {}, "output shown with screen output off"},
      {"xIndex", "emp", {}, "an open table changed screen output"},
      {"xPaIndex", nullptr, {"output:indexando emp\n", "clear"}, "the program's output or the clearing lost"},
      {"xPaIndex", "emp", {"output:indexando emp\n", "clear"}, "an open table's rebuild not shown"},
  };
  for (const auto& c : cases) {
    Sandbox s("output");
    writeTable(s.dir / "xtabind.dbf", kIndexTable, {{std::string("emp"), std::string("ind_emp")}});
    const fs::path p = s.dir / "ind_emp";
    put(p, "#!/bin/sh\necho indexando emp\n");
    ::chmod(p.c_str(), 0755);
    if (c.openAlias) tableEngine(*s.ctx).create(5, c.openAlias, {{"x", 'C', 1}});
    if (std::string(c.routine) == "xIndex")
      xIndex(*s.ctx, "emp");
    else
      xPaIndex(*s.ctx, "emp");
    std::vector<std::string> shown;
    for (const auto& e : s.screen.shown)
      if (e.kind == "output" || e.kind == "clear") shown.push_back(e.kind == "clear" ? "clear" : "output:" + e.text);
    EXPECT_EQ(shown, c.shown) << c.routine << ": " << c.fault;
    EXPECT_TRUE(s.screen.screenOutput()) << c.routine << ": screen output left off";
  }
  // A rebuild that fails puts screen output back as well.
  Sandbox s("output-fails");
  writeTable(s.dir / "xtabind.dbf", kIndexTable, {{std::string("emp"), std::string("falta")}});
  EXPECT_THROW(xIndex(*s.ctx, "emp"), RuntimeError);
  EXPECT_TRUE(s.screen.screenOutput());
}

// Once the kernel's pass-through connection exists the tables are the
// server's: neither rebuild runs a program, opens xtabind or touches the
// run's settings and screen output, whatever xtabind names.
TEST(Rebuild, NothingInPassThroughMode) {
  quelvo::testing::TestDatabase db(quelvo::testing::Engine::SQLite);
  quelvo::testing::TestRun run(db);
  const fs::path dir = db.folder();
  writeTable(dir / "xtabind.dbf", kIndexTable, {{std::string("emp"), std::string("ind_emp")}});
  writeProgram(dir, "ind_emp", 0);
  ASSERT_GT(xconnect(run.ctx), 0);
  ASSERT_FALSE(isdbf(run.ctx));
  run.ctx.settings.confirmOverwrite = true;
  for (auto rebuild : {&xIndex, &xPaIndex}) {
    rebuild(run.ctx, "emp");
    EXPECT_FALSE(fs::exists(dir / "ran.txt")) << "a rebuild run in pass-through mode";
    EXPECT_EQ(tableEngine(run.ctx).areaOf("xtabind"), 0);
    EXPECT_TRUE(run.ctx.settings.confirmOverwrite) << "settings changed in pass-through mode";
    EXPECT_TRUE(run.screen.shown.empty()) << "something shown in pass-through mode";
    EXPECT_TRUE(run.screen.screenOutput());
  }
  xdisconn(run.ctx);
  // The mode stays pass-through after a disconnect.
  xIndex(run.ctx, "emp");
  EXPECT_FALSE(fs::exists(dir / "ran.txt"));
}
