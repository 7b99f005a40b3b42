#include "kernel/imports/imports.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/value.h"
#include "kernel/cursor/micursor.h"
#include "kernel/tools/passthru.h"
#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/runtime/run_context.h"
#include "platform/shell/shell.h"
#include "platform/tables/table_engine.h"
#include "platform/ui/screen.h"

namespace fs = std::filesystem;

namespace quelvo {

namespace {

constexpr int kPunchArea = 41;
constexpr int kClockArea = 42;
constexpr size_t kPunchWidth = 24;

std::string textOf(const tables::Cell& c) {
  if (const auto* s = std::get_if<std::string>(&c)) return *s;
  return "";
}

double numberOf(const tables::Cell& c) {
  if (const auto* d = std::get_if<double>(&c)) return *d;
  return 0;
}

Date dateOf(const tables::Cell& c) {
  if (const auto* d = std::get_if<Date>(&c)) return *d;
  if (const auto* t = std::get_if<DateTime>(&c)) return t->date;
  return Date();
}

// The file's lines, without their line ends; a last line without one
// counts, an end-of-file mark (Ctrl-Z) ends the text.
std::optional<std::vector<std::string>> fileLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (const size_t z = all.find('\x1a'); z != std::string::npos) all.resize(z);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Positions from 1, as the runtime's substring takes them: "" past the end.
std::string part(const std::string& line, size_t from, size_t length) {
  if (from - 1 >= line.size()) return "";
  return line.substr(from - 1, length);
}

// The rebuild program named in `kwname`: a plain file name in the working
// folder. A name is never taken as a path or a command line, so a row of
// the table cannot make another program run.
fs::path rebuildProgram(RunContext& ctx, const std::string& name) {
  bool plain = !name.empty() && name.front() != '.' && name.front() != '-';
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '_' || c == '-' || c == '.')) plain = false;
  }
  if (!plain) throw RuntimeError(kErrInvalidArgument, "Not a program name: '" + name + "'.");
  const fs::path file = ctx.paths().resolve(name);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw RuntimeError(kErrFileMissing, "File '" + name + "' does not exist.");
  return file;
}

void runRebuild(RunContext& ctx, const std::string& name) {
  const fs::path program = rebuildProgram(ctx, name);
  // What the program writes shows on the main window's text surface, as
  // the runtime's output does (nothing while screen output is off).
  std::string output;
  const int code = shell::Shell::standard().runAndCapture({program.string(), "false"}, output);
  ctx.screen().writeOutput(output);
  if (code < 0) throw RuntimeError(kErrFileMissing, "Program '" + name + "' could not be started.");
  if (code != 0)
    throw RuntimeError(kErrProgramFailed, "Program '" + name + "' ended with code " + std::to_string(code) + ".");
}

// The first row of `xtabind` whose `zorname` begins with the table name
// (the runtime's comparison over the sought text's length): its `kwname`.
std::optional<std::string> rebuildProgramFor(tables::Engine& eng, int area, std::string_view table) {
  for (eng.goTop(area); !eng.eof(area); eng.skip(area)) {
    const std::string zorname = textOf(eng.value(area, "zorname"));
    if (zorname.compare(0, table.size(), table) == 0 && zorname.size() >= table.size())
      return text::rtrim(textOf(eng.value(area, "kwname")), " \t");
  }
  return std::nullopt;
}

// Opens a table file under its alias. A table already open under that alias
// is the caller's, which the engine would close to make room: it counts as
// in use instead.
void openOwn(tables::Engine& eng, int area, std::string_view alias, const fs::path& file, bool exclusive) {
  if (eng.areaOf(alias) != 0) throw RuntimeError(kErrFileInUse, "File is in use: " + file.string() + ".");
  eng.openFile(area, alias, file, exclusive);
}

struct WaitWindow {
  ui::Screen& screen;
  WaitWindow(ui::Screen& s, std::string_view text) : screen(s) { screen.waitWindow(text); }
  ~WaitWindow() { screen.waitWindow(""); }
};

// The table file named, emptied: its fields in a work table that takes its
// place in the area, written back to the file when complete. The file is
// opened exclusively first, so that one in use or missing raises the
// engine's error before anything changes.
void openEmptied(tables::Engine& eng, int area, std::string_view alias, const fs::path& file) {
  openOwn(eng, area, alias, file, true);
  const std::vector<tables::Field> fields = eng.fields(area);
  eng.create(area, alias, fields);
}

void writeAndClose(tables::Engine& eng, int area, const fs::path& file) {
  try {
    eng.writeFile(area, file);
  } catch (...) {
    eng.close(area);
    throw;
  }
  eng.close(area);
}

}  // namespace

// Both rebuilds work on the table files, so in pass-through mode, where the
// tables are the server's, they do nothing at all.
void xIndex(RunContext& ctx, std::string_view table) {
  if (!isdbf(ctx)) return;
  // Screen output is on again however the rebuild ends.
  struct OutputBack {
    ui::Screen& s;
    ~OutputBack() { s.setScreenOutput(true); }
  } back{ctx.screen()};
  tables::Engine& eng = tableEngine(ctx);
  ctx.settings.confirmOverwrite = false;
  ctx.screen().setScreenOutput(false);
  if (eng.areaOf(table) != 0) return;
  const int area = eng.freeArea();
  std::optional<std::string> program;
  {
    openOwn(eng, area, "xtabind", ctx.paths().resolve("xtabind.dbf"), false);
    AreaCloser closer{ctx, area};
    program = rebuildProgramFor(eng, area, table);
    closer.close();
  }
  if (!program) return;
  WaitWindow wait(ctx.screen(), table);
  runRebuild(ctx, *program);
}

void xPaIndex(RunContext& ctx, std::string_view table) {
  if (!isdbf(ctx)) return;
  tables::Engine& eng = tableEngine(ctx);
  const int area = eng.freeArea();
  openOwn(eng, area, "xtabind", ctx.paths().resolve("xtabind.dbf"), false);
  AreaCloser closer{ctx, area};
  eng.select(area);
  const std::optional<std::string> program = rebuildProgramFor(eng, area, table);
  if (program) {
    const int open = eng.areaOf(table);
    if (open != 0) {
      eng.select(open);
      // The program reads the file, not this run's copy of it.
      eng.flush(open);
    }
    runRebuild(ctx, *program);
    if (open != 0) eng.select(area);
  }
  // xtabind is the current table again.
  closer.close();
  ctx.screen().clearOutput();
}

void xRImport(RunContext& ctx, const Date& first, const Date& last, char drive) {
  const std::string trn = std::string(1, drive) + ":\\synel\\comm\\sintdata.trn";
  const fs::path source = ctx.paths().resolve(trn);
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) return;
  ctx.settings.dateForm = DateForm::Dmy;
  ctx.settings.confirmOverwrite = false;

  tables::Engine& eng = tableEngine(ctx);
  const fs::path punchFile = ctx.paths().resolve("xstr24.dbf");
  const fs::path clockFile = ctx.paths().resolve("reloj.dbf");
  eng.close(kPunchArea);
  eng.close(kClockArea);
  AreaCloser punchCloser{ctx, kPunchArea};
  AreaCloser clockCloser{ctx, kClockArea};
  openEmptied(eng, kPunchArea, "xstr24", punchFile);
  openEmptied(eng, kClockArea, "reloj", clockFile);

  const std::optional<std::vector<std::string>> lines = fileLines(source);
  if (!lines) throw RuntimeError(kErrFileInUse, "File '" + trn + "' cannot be opened.");
  {
    tables::Engine::Batch batch(eng);
    for (std::string line : *lines) {
      line.resize(kPunchWidth, ' ');
      eng.append(kPunchArea);
      eng.replace(kPunchArea, "string24", text::decodeCp1252(line));

      const std::string dateText = part(line, 6, 2) + "/" + part(line, 8, 2) + "/" + part(line, 10, 2);
      const std::optional<Date> day = readDate(dateText, ctx.settings);
      if (!day || day->empty() || *day < first || *day > last) continue;
      const double hour = leadingNumber(part(line, 13, 2), ctx.settings);
      const double minutes = leadingNumber(part(line, 15, 2), ctx.settings);
      eng.append(kClockArea);
      eng.replace(kClockArea, "xreldia", *day);
      eng.replace(kClockArea, "xreltecla", text::decodeCp1252(part(line, 12, 1)));
      eng.replace(kClockArea, "xrelhora", hour + minutes / 100.0);
      eng.replace(kClockArea, "xrelpers", leadingNumber(part(line, 17, 4), ctx.settings));
      eng.replace(kClockArea, "xrelauto", leadingNumber(part(line, 21, 4), ctx.settings));
    }
  }
  writeAndClose(eng, kPunchArea, punchFile);
  writeAndClose(eng, kClockArea, clockFile);
}

void xintrlj(RunContext& ctx, const Date& date, int first, int last, char drive, std::shared_ptr<array>& rows,
             int& count, int& error) {
  error = 0;
  const std::string name = std::string(1, drive) + ":\\hliq.txt";
  const fs::path file = ctx.paths().resolve(name);
  std::error_code ec;
  std::optional<std::vector<std::string>> lines;
  if (fs::is_regular_file(file, ec)) lines = fileLines(file);
  if (!lines) {
    ctx.screen().messageBox("No existe el archivo " + name, "QOX", ui::Icon::Information);
    error = 1;
    return;
  }
  rows = xarray(ctx, 500, 4);
  count = 0;
  // The file writes its hours with a decimal point whatever the run's is.
  RunSettings pointed = ctx.settings;
  pointed.point = '.';
  for (const std::string& line : *lines) {
    const int employee = static_cast<int>(leadingNumber(part(line, 1, 6), pointed));
    if (employee < first || employee > last) continue;
    const int conceptNo = static_cast<int>(leadingNumber(part(line, 7, 3), pointed));
    const double hours = leadingNumber(part(line, 10, 9), pointed);
    ++count;
    xassign(*rows, count, {date, employee, conceptNo, hours});
  }
}

void xIntHRl(RunContext& ctx, const Date& firstDate, const Date& lastDate, int firstEmployee, int lastEmployee,
             char drive, std::shared_ptr<array>& rows, int& count, int& error) {
  error = 0;
  const std::string name = ctx.config().get(kHoursTableSetting, kHoursTableDefault);
  const fs::path file = ctx.paths().resolve(std::string(1, drive) + ":" + name);
  std::error_code ec;
  if (name.empty() || !fs::is_regular_file(file, ec)) {
    error = 1;
    return;
  }
  rows = xarray(ctx, 500, 4);
  count = 0;
  ctx.settings.dateForm = DateForm::Dmy;
  ctx.settings.confirmOverwrite = false;

  tables::Engine& eng = tableEngine(ctx);
  const int area = eng.freeArea();
  openOwn(eng, area, fs::path(name).stem().string(), file, true);
  AreaCloser closer{ctx, area};
  for (eng.goTop(area); !eng.eof(area); eng.skip(area)) {
    const Date day = dateOf(eng.value(area, "fchdesde"));
    if (day < firstDate || day > lastDate) continue;
    const int employee = static_cast<int>(leadingNumber(textOf(eng.value(area, "numero")), ctx.settings));
    if (employee < firstEmployee || employee > lastEmployee) continue;
    const double h4 = numberOf(eng.value(area, "h_4"));
    const double h5 = numberOf(eng.value(area, "h_5"));
    if (h4 > 0) xassign(*rows, ++count, {day, employee, 4, h4});
    if (h5 > 0) xassign(*rows, ++count, {day, employee, 5, h5});
  }
  closer.close();
}

}  // namespace quelvo
