// The workbook export against libxlsxwriter, and the import of large
// workbooks.
//
//  1. xexport "MSE" of a work cursor of 65,536 records of 10 fields (three
//     texts, five numbers with their formats, a date, a whole number) into
//     an .xlsx: the whole export (reading the work cursor, filling the
//     workbook cell by cell, saving it), and the saving alone;
//  2. the same cells written with libxlsxwriter (the header row, the texts,
//     the numbers in their formats, the dates) by a small C program
//     (xlsxwriter_cells.c), in its default and in its constant-memory
//     mode; the export's process and the constant-memory one are
//     paired whole (start-up, the work cursor built, the workbook written,
//     exit), and the ratio of the best of each printed;
//  3. fromexcel of a 65,536-row .xlsx and .xls (written by LibreOffice from
//     that .xlsx when soffice is there).
//  4. the largest export a sheet holds, 1,048,575 records under the header
//     row (the sheet's 1,048,576 rows), in a process of its own: its time
//     and peak memory.
// Each runs in a fresh process of its own (this program started again),
// whose maximum resident set is its peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kernel/cursor/fromexcel.h"
#include "kernel/cursor/micursor.h"
#include "kernel/export/xexport.h"
#include "platform/ui/scripted_screen.h"
#include "platform/workbook/in_process.h"
#include "tests/support/peak_memory.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {

using testing::peakMiB;

constexpr int kRows = 65536;
constexpr int kFields = 10;

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

const char* kNames[kFields] = {"CODIGO", "NOMBRE", "ZONA",  "IMPORTE", "PRECIO",
                               "COSTO",  "IVA",    "TOTAL", "FECHA",   "CANT"};

std::string text(int field, int r) {
  switch (field) {
    case 0:
      return "P" + std::to_string(100000 + r);
    case 1:
      return "Producto número " + std::to_string(r % 5000);
    default:
      return "Zona " + std::to_string(r % 17);
  }
}
double number(int field, int r) { return (r % 1000) * 1.25 + field * 0.5 + (r % 7) * 0.01; }
Date date(int r) { return Date::fromYmd(2024, 1, 1)->plusDays(r % 700); }

// The export through the kernel, timed; the saving timed inside it.
class TimedSave : public workbook::ForwardingApplication {
 public:
  using ForwardingApplication::ForwardingApplication;
  double saveMs = 0;
  void setVisible(bool on) override {
    const auto t0 = std::chrono::steady_clock::now();
    ForwardingApplication::setVisible(on);
    saveMs += msSince(t0);
  }
};

int exportRun(const fs::path& dir, int rows) {
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  applyRunSettings(ctx.settings);
  std::shared_ptr<TimedSave> app;
  ctx.slot<workbook::Applications>().setStarter([&](const workbook::Options& given) {
    workbook::Options o = given;
    o.folder = dir;
    o.openShown = false;
    app = std::make_shared<TimedSave>(workbook::startInProcess(o));
    return std::shared_ptr<workbook::Application>(app);
  });
  xbegin(ctx);
  for (int f = 0; f < kFields; ++f) {
    if (f < 3)
      xnewatt(ctx, kNames[f], "C", f == 1 ? 30 : 12);
    else if (f == 8)
      xnewatt(ctx, kNames[f], "D", 8);
    else
      xnewatt(ctx, kNames[f], "N", 12, Value(f == 9 ? 0 : 2));
  }
  xend(ctx);
  {
    tables::Engine::Batch batch(tableEngine(ctx));
    for (int r = 0; r < rows; ++r) {
      xappe(ctx);
      for (int f = 0; f < kFields; ++f) {
        if (f < 3)
          xreplace(ctx, kNames[f], Value(text(f, r)));
        else if (f == 8)
          xreplace(ctx, kNames[f], Value(date(r)));
        else
          xreplace(ctx, kNames[f], Value(f == 9 ? static_cast<double>(r % 50) : number(f, r)));
      }
    }
  }
  const double before = peakMiB();
  const auto t0 = std::chrono::steady_clock::now();
  xexport(ctx, "Bench", "MSE");
  const double ms = msSince(t0);
  const auto files = app->shownFiles();
  std::printf("xexport MSE        %8.1f ms (saving %.1f ms)  peak RSS %7.1f MiB (%.1f before)  %s %.1f MB\n", ms,
              app->saveMs, peakMiB(), before, files.empty() ? "no file" : files[0].filename().c_str(),
              files.empty() ? 0.0 : fs::file_size(files[0]) / 1e6);
  return files.empty() ? 1 : 0;
}

int importRun(const fs::path& list) {
  const fs::path dir = list.parent_path().parent_path().parent_path();
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), dir);
  applyRunSettings(ctx.settings);
  const double before = peakMiB();
  const auto t0 = std::chrono::steady_clock::now();
  fromexcel(ctx, "c:\\qox\\malosdef.xls");
  const double ms = msSince(t0);
  const int a = workCursorArea(ctx);
  std::printf("import %-11s %8.1f ms  records %5lld    peak RSS %7.1f MiB (%.1f before)\n", list.filename().c_str(), ms,
              a ? static_cast<long long>(tableEngine(ctx).recordCount(a)) : 0LL, peakMiB(), before);
  return a ? 0 : 1;
}

// A process run to its end: its wall time and maximum resident set.
struct Process {
  int status = -1;
  double ms = 0;
  double peakMiB = 0;
};

Process run(const char* program, const std::vector<std::string>& args) {
  std::fflush(stdout);  // the child's lines after the parent's
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv = {const_cast<char*>(program)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program, argv.data());
    ::_exit(127);
  }
  int st = 0;
  rusage use{};
  ::wait4(pid, &st, 0, &use);
  Process p;
  p.ms = msSince(t0);
  p.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  p.peakMiB = use.ru_maxrss / 1024.0;
  return p;
}

// This program again, to run one part in a process of its own.
Process child(const std::vector<std::string>& args) { return run("/proc/self/exe", args); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "export") == 0) return exportRun(argv[2], std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "import") == 0) return importRun(argv[2]);

  const fs::path dir = fs::temp_directory_path() / ("quelvo-bench-workbook-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "c" / "qox");
  std::printf("%d rows of %d fields\n", kRows, kFields);
  const std::string rows = std::to_string(kRows);
  double bestExport = 1e18, bestC = 1e18;
  for (int i = 0; i < 3; ++i) {
    const Process e = child({"export", dir.string(), rows});
    const Process d = run(XLSXWRITER_CELLS, {(dir / "libxlsxwriter.xlsx").string(), rows, "default"});
    std::printf("libxlsxwriter default mode %8.1f ms  peak RSS %7.1f MiB%s\n", d.ms, d.peakMiB, d.status ? "  FAILED" : "");
    const Process c = run(XLSXWRITER_CELLS, {(dir / "constant_memory.xlsx").string(), rows});
    std::printf("whole processes: the export %.1f ms (peak %.1f MiB), libxlsxwriter constant-memory %.1f ms (peak %.1f "
                "MiB)%s\n",
                e.ms, e.peakMiB, c.ms, c.peakMiB, e.status || c.status ? "  FAILED" : "");
    if (e.status == 0) bestExport = std::min(bestExport, e.ms);
    if (c.status == 0) bestC = std::min(bestC, c.ms);
    fs::remove(dir / "Bench.xlsx");
  }
  std::printf("ratio_to_libxlsxwriter_constant_memory (whole processes, best of 3 each): %.2f\n\n", bestExport / bestC);
  // The import reads the list that libxlsxwriter wrote, as .xlsx and, made
  // from it by LibreOffice, as .xls (at most 65,536 rows: the header and
  // 65,535 records).
  const fs::path list = dir / "c" / "qox" / "malosdef.xls";
  fs::copy_file(dir / "libxlsxwriter.xlsx", list, fs::copy_options::overwrite_existing);
  child({"import", list.string()});
  const std::string cmd = "cd '" + dir.string() + "' && soffice -env:UserInstallation=file://" + dir.string() +
                          "/profile --headless --convert-to 'xls:MS Excel 97' libxlsxwriter.xlsx >/dev/null 2>&1";
  if (std::system(cmd.c_str()) == 0 && fs::exists(dir / "libxlsxwriter.xls")) {
    fs::copy_file(dir / "libxlsxwriter.xls", list, fs::copy_options::overwrite_existing);
    child({"import", list.string()});
  } else {
    std::printf("import .xls: soffice could not make the workbook\n");
  }
  // The largest export a sheet holds: one more record is refused.
  constexpr int kSheetRows = 1048575;
  const Process big = child({"export", dir.string(), std::to_string(kSheetRows)});
  const Process bigC = run(XLSXWRITER_CELLS, {(dir / "constant_memory.xlsx").string(), std::to_string(kSheetRows)});
  std::printf("\n%d records: the export's process %.1f ms, peak %.1f MiB%s%s; libxlsxwriter constant-memory %.1f ms, "
              "peak %.1f MiB\n",
              kSheetRows, big.ms, big.peakMiB, big.status ? " (FAILED)" : "",
              big.status ? "" : big.peakMiB * 1024 * 1024 > 1e9 ? ": over 1 GB" : ": under 1 GB", bigC.ms,
              bigC.peakMiB);
  fs::remove_all(dir);
}
