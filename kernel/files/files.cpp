#include "kernel/files/files.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/base/text.h"
#include "platform/runtime/run_context.h"
#include "platform/shell/shell.h"

namespace quelvo {
namespace fs = std::filesystem;

namespace {

fs::path programFile() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

struct FileRow {
  std::string name;
  double size = 0;
  Date date;
  std::string time;
  std::string attributes;
};

bool rowOf(const fs::path& p, FileRow& row) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  row.name = text::upper(p.filename().string());
  row.size = static_cast<double>(st.st_size);
  row.date = Date::fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).value_or(Date());
  char t[16];
  std::snprintf(t, sizeof t, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  row.time = t;
  // R H S A D, a point where a letter does not apply.
  row.attributes = ".....";
  if (access(p.c_str(), W_OK) != 0) row.attributes[0] = 'R';
  if (p.filename().string().starts_with(".")) row.attributes[1] = 'H';
  if (S_ISREG(st.st_mode)) row.attributes[3] = 'A';
  if (S_ISDIR(st.st_mode)) row.attributes[4] = 'D';
  return true;
}

// "*" and "?" against a name, without regard to case.
bool wildMatch(std::string_view pat, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || std::tolower(static_cast<unsigned char>(pat[p])) ==
                                                std::tolower(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

std::string systemLocaleName() {
  std::ifstream f("/etc/default/locale");
  for (std::string line; std::getline(f, line);) {
    if (line.rfind("LANG=", 0) == 0) {
      std::string v = line.substr(5);
      v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
      return v;
    }
  }
  return "";
}
}  // namespace

int xrename(RunContext& ctx, std::string_view path) {
  const fs::path from = ctx.paths().resolve(path);
  std::error_code ec;
  if (!fs::exists(from, ec)) return 0;
  const std::string name = from.filename().string();
  const size_t dot = name.rfind('.');
  const fs::path to = from.parent_path() / ((dot == std::string::npos ? name : name.substr(0, dot)) + ".bak");
  if (to == from) return 1;
  // The old backup may be the only good copy left: keep it.
  if (fs::exists(to, ec)) return 0;
  fs::rename(from, to, ec);
  return !ec && fs::exists(to, ec) ? 1 : 0;
}

int copyfile(RunContext& ctx, std::string_view source, std::string_view target) {
  std::error_code ec;
  fs::copy_file(ctx.paths().resolve(source), ctx.paths().resolve(target), fs::copy_options::overwrite_existing, ec);
  return ec ? 1 : 0;
}

int xShellOpen(RunContext& ctx, std::string_view file) {
  const fs::path p = ctx.paths().resolve(file);
  std::error_code ec;
  if (file.empty() || !fs::exists(p, ec)) return 0;
  shell::Shell::standard().openWithDesktop(p);
  return 1;
}

int xrun(RunContext& ctx, std::string_view commandLine) {
  std::vector<std::string> argv = shell::splitCommandLine(commandLine);
  if (argv.empty()) return -1;
  if (argv[0].find('\\') != std::string::npos || (argv[0].size() > 1 && argv[0][1] == ':'))
    argv[0] = ctx.paths().resolve(argv[0]).string();
  return shell::Shell::standard().runAndWait(argv);
}

std::string programNameOf(std::string_view path) {
  // The folders come off first: a point in a folder's name ("/opt/rel.2024/",
  // "~/.local/bin/") is no extension of the program's.
  const size_t sep = path.find_last_of("\\/");
  std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return text::lower(name);
}

std::string getprogramname() { return programNameOf(programFile().string()); }

std::string xGetVersion() { return ""; }

std::string xGetExeDate(RunContext& ctx) {
  FileRow row;
  if (!rowOf(programFile(), row)) return "";
  return dateText(row.date, ctx.settings) + " " + row.time;
}

std::shared_ptr<array> xdir(RunContext& ctx) {
  auto a = xarray(ctx, 1, 5);
  FileRow row;
  if (rowOf(programFile(), row)) xassign(*a, 1, {row.name, row.size, row.date, row.time, row.attributes});
  return a;
}

int xadir(RunContext& ctx, std::string_view pattern, array& rows) {
  const size_t sep = pattern.find_last_of("\\/");
  const std::string_view folder = sep == std::string_view::npos ? std::string_view(".") : pattern.substr(0, sep + 1);
  const std::string_view pat = sep == std::string_view::npos ? pattern : pattern.substr(sep + 1);
  const fs::path dir = ctx.paths().resolve(folder);
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && wildMatch(pat, it->path().filename().string())) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return text::upper(a.filename().string()) < text::upper(b.filename().string());
  });
  int n = 0;
  for (const auto& p : found) {
    FileRow row;
    if (!rowOf(p, row)) continue;
    ++n;
    rows.assign(n, {row.name, row.size, row.date, row.time});
  }
  return n;
}

void regionalSettings(std::string& decimal, std::string& thousands) {
  regionalSettings(systemLocaleName(), decimal, thousands);
}

void regionalSettings(const std::string& locale, std::string& decimal, std::string& thousands) {
  locale_t loc = newlocale(LC_MONETARY_MASK, locale.c_str(), static_cast<locale_t>(0));
  std::string dec, th;
  if (loc) {
    dec = text::trim(nl_langinfo_l(MON_DECIMAL_POINT, loc), " ");
    th = text::trim(nl_langinfo_l(MON_THOUSANDS_SEP, loc), " ");
    freelocale(loc);
  }
  decimal = dec.empty() ? "," : dec;
  thousands = th.empty() ? "." : th;
}

void outputfile(RunContext& ctx, std::string_view name, std::string_view format) {
  auto& out = ctx.slot<ReportOutput>();
  out.document = name.empty() ? "dummy" : std::string(name);
  const std::string f = text::upper(std::string(format.empty() ? std::string_view("KWR") : format));
  out.format = f == "RTF" ? 1 : 0;
}

}  // namespace quelvo
