/*
 * Checks the file routines through the paths a program would pass them, and then looks at the real
 * files on the host. Sandbox gives a test a fresh folder, a scripted screen and a RunContext
 * rooted there, so that "c:\a.txt" resolves to c/a.txt under it whatever the case of the letters.
 * Tests on the running program rely on the test binary being called kernel_files_test and on a
 * helper program beside it. Temporary file numbers are held per context, so those tests depend on
 * the order of asking, writing and ending.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "kernel/cursor/micursor.h"
#include "kernel/cursor/workarea.h"
#include "kernel/files/files.h"
#include "kernel/files/filetext.h"
#include "kernel/files/tempfiles.h"
#include "platform/runtime/run_context.h"
#include "platform/shell/shell.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {
fs::path freshDir(const std::string& name) { return quelvo::testing::freshDir("files", name); }

using quelvo::testing::put;
using quelvo::testing::slurp;

struct Sandbox {
  fs::path dir;
  ui::ScriptedScreen screen;
  // Declared last, so it is built when the folder and the screen are ready and destroyed before
  // them.
  std::unique_ptr<RunContext> ctx;
  explicit Sandbox(const std::string& name) : dir(freshDir(name)) {
    ctx = std::make_unique<RunContext>(screen, Config(), dir);
  }
  ~Sandbox() { fs::remove_all(dir); }
};
}  // namespace

TEST(Files, RenameToBackupNeverOverwritesOne) {
  Sandbox r("rename");
  // want is xrename's result, 1 when renamed. stays names a file that must still hold "new", bak
  // the backup to look at, and fault what a failure would mean; the value "missing file" also
  // tells the loop not to create the file.
  struct Case {
    const char* file;
    const char* existingBak;
    int want;
    const char* stays;
    const char* bak;
    const char* fault;
  } cases[] = {
      {"a\\datos.dbf", nullptr, 1, nullptr, "a/datos.bak", "plain rename"},
      {"a\\viejo.dbf", "a/viejo.bak", 0, "a/viejo.dbf", "a/viejo.bak", "existing backup overwritten"},
      {"a\\sinpunto", nullptr, 1, nullptr, "a/sinpunto.bak", "path without a point"},
      {"a.dir\\libro.x.txt", nullptr, 1, nullptr, "a.dir/libro.x.bak", "point of a folder or an earlier one taken"},
      {"a\\nada.dbf", nullptr, 0, nullptr, nullptr, "missing file"},
  };
  for (const auto& c : cases) {
    std::string host = c.file;
    for (char& ch : host)
      if (ch == '\\') ch = '/';
    if (std::string(c.fault) != "missing file") put(r.dir / host, "new");
    if (c.existingBak) put(r.dir / c.existingBak, "old backup");
    EXPECT_EQ(xrename(*r.ctx, c.file), c.want) << c.fault;
    if (c.stays) {
      EXPECT_EQ(slurp(r.dir / c.stays), "new") << c.fault;
    }
    if (c.existingBak) {
      EXPECT_EQ(slurp(r.dir / c.existingBak), "old backup") << c.fault;
    } else if (c.bak) {
      EXPECT_EQ(slurp(r.dir / c.bak), "new") << c.fault;
    }
  }
}

TEST(Files, CopyRunAndOpen) {
  Sandbox r("copy");
  put(r.dir / "c" / "a.txt", "uno");
  put(r.dir / "c" / "b.txt", "viejo");
  // copyfile gives 0 for success and 1 for failure. A.TXT finds a.txt, and an existing target is
  // overwritten; a missing source or target folder fails.
  EXPECT_EQ(copyfile(*r.ctx, "c:\\A.TXT", "c:\\b.txt"), 0);
  EXPECT_EQ(slurp(r.dir / "c" / "b.txt"), "uno");
  EXPECT_EQ(copyfile(*r.ctx, "c:\\nada.txt", "c:\\b.txt"), 1);
  EXPECT_EQ(copyfile(*r.ctx, "c:\\a.txt", "c:\\no\\b.txt"), 1);

  // Arguments reach the program as they are: no shell reads them.
  const fs::path out = r.dir / "out.txt";
  // After splitting, sh gets its script and one last argument, which it sees as $0. The whole text
  // coming out of $0 proves that neither the blanks nor the semicolon split it on the way.
  EXPECT_EQ(xrun(*r.ctx, "sh -c \"printf '%s|' \\\"$0\\\" > " + out.string() + "\" \"a b;rm -rf x\""), 0);
  EXPECT_EQ(slurp(out), "a b;rm -rf x|");
  // The program's own exit code comes back; -1 means that nothing could be started, which includes
  // an empty line.
  EXPECT_EQ(xrun(*r.ctx, "false"), 1);
  EXPECT_EQ(xrun(*r.ctx, "no-such-program-here"), -1);
  EXPECT_EQ(xrun(*r.ctx, ""), -1);

  EXPECT_EQ(xShellOpen(*r.ctx, "c:\\nada.txt"), 0);
  EXPECT_EQ(xShellOpen(*r.ctx, ""), 0);
}

TEST(Files, ShellOpenReachesTheDesktopOpener) {
  if (std::system("command -v xdg-open >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdg-open not installed";
  Sandbox r("open");
  put(r.dir / "c" / "doc.txt", "x");
  // With no desktop, xdg-open hands the file to $BROWSER.
  const fs::path marker = r.dir / "opened";
  // Stands in for a browser and writes its first argument to the marker, so that the test can see
  // what was opened.
  put(r.dir / "browser.sh", "#!/bin/sh\nprintf '%s' \"$1\" > " + marker.string() + "\n");
  fs::permissions(r.dir / "browser.sh", fs::perms::owner_all);
  setenv("BROWSER", (r.dir / "browser.sh").c_str(), 1);
  setenv("XDG_CURRENT_DESKTOP", "", 1);
  unsetenv("DISPLAY");
  EXPECT_EQ(xShellOpen(*r.ctx, "c:\\DOC.TXT"), 1);
  // xShellOpen may return before the opener has run, so the marker is awaited for up to 300 * 100
  // ms, 30 seconds.
  for (int i = 0; i < 300 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Comes before the assertion, which on failure would leave the test with the variable still set.
  unsetenv("BROWSER");
  ASSERT_TRUE(fs::exists(marker)) << "the opener never ran";
  EXPECT_NE(slurp(marker).find("doc.txt"), std::string::npos);
}

TEST(Files, SplitCommandLine) {
  // Blanks separate arguments, in runs too; quotes keep blanks and can give an empty argument. A
  // backslash is dropped only before a quote, so "c:\tools\x.exe" keeps its own, and ";" and "|"
  // are ordinary characters.
  struct Case {
    const char* line;
    std::vector<std::string> want;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog   \"a b\"  c ", {"prog", "a b", "c"}},
      {"c:\\tools\\x.exe \"c:\\my docs\\f.txt\"", {"c:\\tools\\x.exe", "c:\\my docs\\f.txt"}},
      {"p \"\"", {"p", ""}},
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a;b|c", {"p", "a;b|c"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::splitCommandLine(c.line), c.want) << c.line;
}

TEST(Files, ProgramFacts) {
  Sandbox r("facts");
  EXPECT_EQ(getprogramname(), "kernel_files_test");
  EXPECT_EQ(xGetVersion(), "");
  // These two settings fix the form the pattern expects: three two-digit date parts with slashes,
  // then the time.
  r.ctx->settings.dateForm = DateForm::British;
  r.ctx->settings.hours24 = true;
  EXPECT_TRUE(std::regex_match(xGetExeDate(*r.ctx), std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)")))
      << xGetExeDate(*r.ctx);
  auto d = xdir(*r.ctx);
  EXPECT_EQ(d->rows(), 1);
  EXPECT_EQ(d->columns(), 5);
  EXPECT_EQ(d->get(1, 1), Value("KERNEL_FILES_TEST"));
  EXPECT_GT(d->get(1, 2).number(), 1000);
  EXPECT_TRUE(d->get(1, 3).isDate());
  EXPECT_EQ(d->get(1, 5).text().size(), 5u);
}

TEST(Files, DirectoryRows) {
  Sandbox r("adir");
  put(r.dir / "c" / "data" / "b.TXT", "12345");
  put(r.dir / "c" / "data" / "a.txt", "1");
  put(r.dir / "c" / "data" / "c.dbf", "1");
  // A folder whose name fits the pattern must not be listed: the count stays 2.
  fs::create_directories(r.dir / "c" / "data" / "sub.txt");
  auto a = xarray(*r.ctx, 3, 6);
  // Only as many rows as there are matching files are written, so this third one keeps its text;
  // with no match the array is left alone.
  a->set(3, 1, "kept");
  EXPECT_EQ(xadir(*r.ctx, "c:\\DATA\\*.txt", *a), 2);
  EXPECT_EQ(a->get(1, 1), Value("A.TXT"));
  EXPECT_EQ(a->get(2, 1), Value("B.TXT"));
  EXPECT_EQ(a->get(2, 2), Value(5));
  EXPECT_TRUE(a->get(2, 3).isDate());
  EXPECT_TRUE(std::regex_match(a->get(2, 4).text(), std::regex(R"(\d\d:\d\d:\d\d)")));
  EXPECT_EQ(a->get(2, 5), Value(false));
  EXPECT_EQ(a->get(3, 1), Value("kept"));
  EXPECT_EQ(xadir(*r.ctx, "c:\\data\\?.dbf", *a), 1);
  auto b = xarray(*r.ctx, 2, 4);
  b->set(1, 1, "same");
  EXPECT_EQ(xadir(*r.ctx, "c:\\data\\*.xyz", *b), 0);
  EXPECT_EQ(b->get(1, 1), Value("same"));
}

TEST(Files, MonetarySeparators) {
  // Starting from "?" shows that the fallback is really written and the variables not just left as
  // they were.
  std::string dec = "?", th = "?";
  regionalSettings("C", dec, th);  // the C locale names none
  EXPECT_EQ(dec, ",");
  EXPECT_EQ(th, ".");
  regionalSettings("no_SUCH.locale", dec, th);
  EXPECT_EQ(dec, ",");
  EXPECT_EQ(th, ".");
  // Uruguay's locale, compiled for this test.
  Sandbox r("locale");
  if (std::system(("localedef -i es_UY -f UTF-8 " + (r.dir / "es_UY.UTF-8").string() + " >/dev/null 2>&1").c_str()) !=
      0)
    GTEST_SKIP() << "cannot compile the es_UY locale";
  // LOCPATH makes the C library look for locales in the sandbox; it is removed right after, so
  // that the later call for the machine's own locale does not use it.
  setenv("LOCPATH", r.dir.c_str(), 1);
  regionalSettings("es_UY.UTF-8", dec, th);
  unsetenv("LOCPATH");
  EXPECT_EQ(dec, ",");
  EXPECT_EQ(th, ".");
  regionalSettings(dec, th);  // the machine's own: never empty
  EXPECT_FALSE(dec.empty());
  EXPECT_FALSE(th.empty());
}

TEST(Files, ReportOutput) {
  Sandbox r("report");
  // An empty name becomes "dummy", and of these formats only "rtf" gives 1. The result is kept in
  // the context's ReportOutput slot, which each call overwrites.
  struct Case {
    const char* name;
    const char* format;
    const char* doc;
    int code;
  } cases[] = {
      {"", "", "dummy", 0},
      {"lista", "rtf", "lista", 1},
      {"lista", "KWR", "lista", 0},
      {"x", "pdf", "x", 0},
  };
  for (const auto& c : cases) {
    outputfile(*r.ctx, c.name, c.format);
    EXPECT_EQ(r.ctx->slot<ReportOutput>().document, c.doc);
    EXPECT_EQ(r.ctx->slot<ReportOutput>().format, c.code) << c.format;
  }
}

TEST(Files, ProgramNameIsTheFileNameLessItsOwnExtension) {
  // The name starts after the last slash or backslash, loses its last extension and goes to lower
  // case: "/usr/bin/quelvo.v2.bin" gives "quelvo.v2".
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/opt/rel.2024/quelvo", "quelvo"},         // a folder's point taken for the extension
      {"/home/ana/.local/bin/quelvo", "quelvo"},  // a hidden folder's point: no name at all
      {"C:\\QOX\\AQUELVO.EXE", "aquelvo"},        // the program's own extension kept
      {"c:\\rel.2024\\Aquelvo", "aquelvo"},       // the same with Windows folders
      {"/usr/bin/quelvo.v2.bin", "quelvo.v2"},    // more than the last extension cut
      {"quelvo", "quelvo"},                       // a bare name
  };
  for (const auto& c : cases) EXPECT_EQ(programNameOf(c.path), c.name) << c.path;
}

// The running program placed where a point stands in a folder's name: its
// name, and so its temporary files, are its file's, and another program's
// temporary files are never taken for its own.
TEST(Files, RunningProgramInAFolderWithAPoint) {
  // Built beside this test.
  const fs::path helper = fs::read_symlink("/proc/self/exe").parent_path() / "kernel_files_program_name";
  ASSERT_TRUE(fs::exists(helper)) << helper;
  struct Case {
    const char* folder;
    const char* file;
    const char* name;
  } cases[] = {
      {"opt/rel.2024", "quelvo", "quelvo"},
      {"home/.local/bin", "quelvo", "quelvo"},
      {"bin", "AQUELVO.EXE", "aquelvo"},
  };
  for (const auto& c : cases) {
    Sandbox r("progname");
    const fs::path temp = r.dir / "c" / "windows" / "temp";
    fs::create_directories(temp);
    // Files of programs named after the folder, or named nothing.
    for (const char* other : {"rel-temp-001.txt", "bin-temp-001.txt", "-temp-001.txt", "local-temp-001.txt"})
      put(temp / other, "x");
    // The helper is copied to the case's path and run from there, since the name must come from
    // the running file.
    const fs::path program = r.dir / c.folder / c.file;
    fs::create_directories(program.parent_path());
    fs::copy_file(helper, program);
    const std::string cmd = "'" + program.string() + "' '" + r.dir.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ASSERT_EQ(pclose(p), 0) << c.folder;
    // The helper prints its name and then the temporary file it was given, one per line.
    EXPECT_EQ(out, std::string(c.name) + "\nc:\\windows\\temp\\" + c.name + "-temp-001.txt\n") << c.folder;
    for (const char* other : {"rel-temp-001.txt", "bin-temp-001.txt", "-temp-001.txt", "local-temp-001.txt"})
      EXPECT_TRUE(fs::exists(temp / other)) << c.folder << ": " << other << " cleaned away";
  }
}

TEST(TempFiles, FolderAndNames) {
  Sandbox r("tmpnames");
  // The answer follows the folders that exist at each call: ".\" with no c folder, then "c:\",
  // then the Windows temporary folder once it is there.
  EXPECT_EQ(getTempDir(*r.ctx), ".\\");
  fs::create_directories(r.dir / "c");
  EXPECT_EQ(getTempDir(*r.ctx), "c:\\");
  fs::create_directories(r.dir / "c" / "Windows" / "TEMP");
  EXPECT_EQ(getTempDir(*r.ctx), "c:\\windows\\temp\\");
  const std::string first = getTempFile(*r.ctx, "txt");
  EXPECT_EQ(first, "c:\\windows\\temp\\kernel_files_test-temp-001.txt");
  EXPECT_FALSE(fs::exists(r.ctx->paths().resolve(first)));
  WriteFileFromString(*r.ctx, first, "x");
  // Cleaning first: our own earlier file goes, and 001 is free again.
  EXPECT_EQ(getTempFile(*r.ctx, "txt"), first);
  EXPECT_FALSE(fs::exists(r.ctx->paths().resolve(first)));
  // Files of other programs are never touched.
  put(r.dir / "c" / "Windows" / "TEMP" / "otro-temp-001.txt", "x");
  // The program's name and "-temp-" are enough for a file to be cleaned: "zz" is no number and the
  // extension differs.
  put(r.dir / "c" / "Windows" / "TEMP" / "kernel_files_test-temp-zz.log", "x");
  cleanTempFiles(*r.ctx);
  EXPECT_TRUE(fs::exists(r.dir / "c" / "Windows" / "TEMP" / "otro-temp-001.txt"));
  EXPECT_FALSE(fs::exists(r.dir / "c" / "Windows" / "TEMP" / "kernel_files_test-temp-zz.log"));
}

// Another instance holds 001 and 002: this one must neither delete them nor
// hand them out, and gets 003; once that instance has ended they are free.
TEST(TempFiles, NeverTakesAnotherInstancesFiles) {
  Sandbox r("tmpshare");
  fs::create_directories(r.dir / "c" / "windows" / "temp");
  // ready tells the parent that the child has its files; done keeps the child alive until the
  // parent has looked.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Two contexts of the other program, each holding the number it got.
    ui::ScriptedScreen screen;
    RunContext one(screen, Config(), r.dir), two(screen, Config(), r.dir);
    const std::string h1 = getTempFile(one, "txt");
    WriteFileFromString(one, h1, "held");
    const std::string h2 = getTempFile(two, "txt");
    WriteFileFromString(two, h2, "held");
    const char go = h1.ends_with("-001.txt") && h2.ends_with("-002.txt") ? '1' : '0';
    (void)!write(ready[1], &go, 1);
    char x;
    (void)!read(done[0], &x, 1);
    // Leaves without running destructors, so the child does not remove the folder that the parent
    // is still using.
    _exit(0);
  }
  char go = '0';
  ASSERT_EQ(read(ready[0], &go, 1), 1);
  ASSERT_EQ(go, '1') << "the other instance did not get 001 and 002";
  const fs::path tmp = r.dir / "c" / "windows" / "temp";
  EXPECT_EQ(getTempFile(*r.ctx, "txt"), "c:\\windows\\temp\\kernel_files_test-temp-003.txt");
  EXPECT_EQ(slurp(tmp / "kernel_files_test-temp-001.txt"), "held");
  EXPECT_EQ(slurp(tmp / "kernel_files_test-temp-002.txt"), "held");
  (void)!write(done[1], "x", 1);
  int status = 0;
  // The numbers are free only when the child has ended, so this wait must come before the next
  // request.
  waitpid(child, &status, 0);
  // Asking again cleans first: the ended instance's two files go, and 001 is handed out again.
  EXPECT_EQ(getTempFile(*r.ctx, "txt"), "c:\\windows\\temp\\kernel_files_test-temp-001.txt");
  EXPECT_FALSE(fs::exists(tmp / "kernel_files_test-temp-002.txt"));
}

TEST(Files, WorkCursorArea) {
  Sandbox r("area");
  EXPECT_EQ(xSelect(*r.ctx), 0);
  xbegin(*r.ctx);
  xnewatt(*r.ctx, "codigo", "C", 10);
  xend(*r.ctx);
  const int area = workCursorArea(*r.ctx);
  ASSERT_NE(area, 0);
  tableEngine(*r.ctx).select(0);
  // Whatever was selected in between, xSelect gives the work cursor's area and makes it current;
  // with no work cursor it gives 0.
  EXPECT_EQ(xSelect(*r.ctx), area);
  EXPECT_EQ(tableEngine(*r.ctx).current(), area);
  xuse(*r.ctx);
  EXPECT_EQ(xSelect(*r.ctx), 0);
}
