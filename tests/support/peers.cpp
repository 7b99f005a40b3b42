#include "tests/support/peers.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quelvo::testing {

namespace fs = std::filesystem;

ProgramRun runProgram(const std::vector<std::string>& argv, bool withStderr) {
  ProgramRun r;
  int out[2];
  if (argv.empty() || ::pipe(out) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    if (withStderr)
      ::dup2(out[1], 2);
    else {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
    }
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  char buf[65536];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

bool haveLibreOffice() { return runProgram({"sh", "-c", "command -v soffice"}).status == 0; }

bool havePythonModule(const std::string& module) {
  return runProgram({"/usr/bin/python3", "-c", "import " + module}).status == 0;
}

Csv parseCsv(const std::string& t) {
  Csv rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, any = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < t.size() && t[i + 1] == '"') {
          cell += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        cell += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(cell);
      cell.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
      row.push_back(cell);
      rows.push_back(row);
      row.clear();
      cell.clear();
      any = false;
    } else {
      cell += c;
      any = true;
    }
  }
  if (any || !row.empty()) {
    row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

namespace {

// soffice with a profile of its own, so that runs at the same time do not meet.
ProgramRun soffice(const fs::path& profile, std::vector<std::string> args) {
  std::vector<std::string> argv = {"soffice", "-env:UserInstallation=file://" + profile.string(), "--headless",
                                   "--norestore"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProgram(argv, true);
}

}  // namespace

std::map<std::string, Csv> libreOfficeSheets(const fs::path& workbook, const fs::path& work) {
  const fs::path out = work / ("lo-csv-" + workbook.stem().string());
  fs::remove_all(out);
  fs::create_directories(out);
  const ProgramRun r =
      soffice(work / "lo-profile",
              {"--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,false,false,false,-1",
               "--outdir", out.string(), workbook.string()});
  std::map<std::string, Csv> sheets;
  // "Writing sheet <name> -> <file>" tells each sheet's file.
  std::istringstream log(r.output);
  std::string line;
  while (std::getline(log, line)) {
    const auto w = line.find("Writing sheet ");
    const auto arrow = line.find(" -> ");
    if (w == std::string::npos || arrow == std::string::npos) continue;
    const std::string name = line.substr(w + 14, arrow - w - 14);
    std::string file = line.substr(arrow + 4);
    while (!file.empty() && (file.back() == '\r' || file.back() == ' ')) file.pop_back();
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    sheets[name] = parseCsv(ss.str());
  }
  if (sheets.empty()) {
    // A workbook of one sheet is written to one file without the message.
    for (const auto& e : fs::directory_iterator(out)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      sheets[""] = parseCsv(ss.str());
    }
  }
  return sheets;
}

fs::path libreOfficeConvert(const fs::path& input, const std::string& to, const fs::path& outDir,
                            const std::string& infilter) {
  fs::create_directories(outDir);
  std::vector<std::string> args;
  if (!infilter.empty()) args.push_back("--infilter=" + infilter);
  args.insert(args.end(), {"--convert-to", to, "--outdir", outDir.string(), input.string()});
  soffice(outDir / "lo-profile", args);
  const std::string ext = to.substr(0, to.find(':'));
  const fs::path made = outDir / (input.stem().string() + "." + ext);
  return fs::exists(made) ? made : fs::path();
}

bool haveGnumeric() { return runProgram({"sh", "-c", "command -v ssconvert"}).status == 0; }

Csv gnumericSheet(const fs::path& workbook, const fs::path& work) {
  fs::create_directories(work);
  const fs::path csv = work / (workbook.filename().string() + ".gnumeric.csv");
  fs::remove(csv);
  runProgram({"ssconvert", "--export-type=Gnumeric_stf:stf_csv", workbook.string(), csv.string()});
  std::ifstream in(csv, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return parseCsv(ss.str());
}

bool havePdfToText() { return runProgram({"sh", "-c", "command -v pdftotext"}).status == 0; }

std::string pdfText(const fs::path& pdf) { return runProgram({"pdftotext", "-layout", pdf.string(), "-"}).output; }

std::map<std::string, std::string> pythonFacts(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProgramRun r = runProgram(argv, true);
  std::map<std::string, std::string> facts;
  std::istringstream in(r.output);
  std::string line, rest;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) {
      rest += line + "\n";
      continue;
    }
    facts[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (r.status != 0) facts["error"] = "status " + std::to_string(r.status) + ": " + rest;
  return facts;
}

std::map<std::string, std::string> workbookFacts(const fs::path& xlsx) {
  const char* src = std::getenv("QUELVO_SOURCE_DIR");
  std::ifstream in(fs::path(src ? src : ".") / "tests" / "support" / "workbook_facts.py");
  std::stringstream script;
  script << in.rdbuf();
  return pythonFacts(script.str(), {xlsx.string()});
}

}  // namespace quelvo::testing
