/*
 * Drives one run of the executable as a child process against a fresh test database and gathers
 * what it left behind. SetUp loads the schema, opens the second connection and makes the working
 * folder; start forks the program with its input already piped, and finish reaps it and returns
 * its status, output and resource use. The map from process id to output file ties start, finish
 * and TearDown together, so each id that start returns should go to finish once. A trace has to be
 * asked for before start, and is read back after finish.
 */
#include "tests/e2e/e2e_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quelvo::testing {
namespace fs = std::filesystem;

std::string repairListText(const std::vector<Listed>& lines) {
  std::string t = "cdocutip\tcdocunro\tproveedor\tlinea\r\n";
  // A line of FC, 5000, 101, 1 becomes those four values with tabs between them. The type goes in
  // byte for byte, so a test can list Windows-encoded text; an empty list leaves the header row
  // alone.
  for (const auto& l : lines)
    t += l.tip + "\t" + std::to_string(l.nro) + "\t" + std::to_string(l.proveedor) + "\t" + std::to_string(l.linea) +
         "\r\n";
  return t;
}

void EndToEnd::SetUp() {
  QUELVO_SKIP_UNLESS_AVAILABLE(GetParam());
  db_ = std::make_unique<TestDatabase>(GetParam());
  if (rollbackJournal_) db_->useRollbackJournal();
  const char* src = std::getenv("QUELVO_SOURCE_DIR");
  db_->runScriptFile(fs::path(src ? src : ".") / "db" / (GetParam() == Engine::SQLite ? "sqlite" : "postgres") /
                     "schema.sql");
  peer_ = std::make_unique<RawConnection>(*db_);
  workdir_ = db_->folder() / "work";
  fs::create_directories(workdir_ / "c" / "qox");
}

void EndToEnd::TearDown() {
  // A run that a failed test left behind would hold its locks for ever.
  for (const auto& [pid, out] : outputs_) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // Ids that finish has reaped are already gone from the map, so the loop above cannot signal a
  // process that has since taken over such an id.
  outputs_.clear();
  if (trace_) fs::remove(traceFile_);
  // The second connection was built on the database object, so it goes first. After a skipped
  // SetUp both pointers may be null, and reset accepts that.
  peer_.reset();
  db_.reset();
}

void EndToEnd::writeList(const std::vector<Listed>& lines, const fs::path& folder) {
  const fs::path dir = (folder.empty() ? workdir_ : folder) / "c" / "qox";
  fs::create_directories(dir);
  std::ofstream out(dir / "malosdef.xls", std::ios::binary);
  out << repairListText(lines);
}

int EndToEnd::start(const std::string& keys, const fs::path& folder) {
  const fs::path where = folder.empty() ? workdir_ : folder;
  db_->activate();
  if (trace_) {
    // Removing the old trace makes what is read back belong to this run alone.
    fs::remove(traceFile_);
    std::ofstream(db_->folder() / "odbcinst.ini") << "[ODBC]\nTrace=Yes\nTraceFile=" << traceFile_.string() << "\n";
  }
  static int runs = 0;
  const fs::path outFile = where / ("quelvo" + std::to_string(++runs) + ".out");
  // Nothing reads while the keys are written, so they must fit in the pipe's buffer. The write end
  // is closed before the fork; otherwise the child would inherit it and never see the end of its
  // input.
  int in[2];
  if (::pipe(in) != 0) throw std::runtime_error("no pipe");
  // The keys wait in the pipe before the program starts, as typed-ahead keys.
  if (::write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("keys not written");
  ::close(in[1]);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("no fork");
  if (pid == 0) {
    // Opened before the chdir, so a relative path still means what it meant to the parent. Both
    // output streams share this one descriptor, hence one file offset, and neither overwrites the
    // other.
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in[0], 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (::chdir(where.c_str()) != 0) ::_exit(126);
    ::setenv("QUELVO_UI", "terminal", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    if (loginInEnvironment_ && !db_->user().empty()) ::setenv("QUELVO_DB_USER", db_->user().c_str(), 1);
    if (loginInEnvironment_ && !db_->password().empty()) ::setenv("QUELVO_DB_PASSWORD", db_->password().c_str(), 1);
    for (const auto& [name, value] : environment_) ::setenv(name.c_str(), value.c_str(), 1);
    ::execl(QUELVO_EXE, QUELVO_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  outputs_[pid] = outFile;
  return pid;
}

QuelvoRun EndToEnd::finish(int pid, std::chrono::seconds limit) {
  QuelvoRun r;
  int st = 0;
  struct rusage use {};
  const auto until = std::chrono::steady_clock::now() + limit;
  // wait4 reports the usage of this child alone, where getrusage would add up all the children
  // reaped so far.
  while (::wait4(pid, &st, WNOHANG, &use) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      // The second wait blocks, so the killed child is reaped and its status and usage are filled
      // in.
      r.timedOut = true;
      ::kill(pid, SIGKILL);
      ::wait4(pid, &st, 0, &use);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.cpuSeconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                 static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  // Linux gives ru_maxrss in KiB: 51200 becomes 50 MiB.
  r.peakMiB = static_cast<double>(use.ru_maxrss) / 1024.0;
  const fs::path outFile = outputs_[pid];
  outputs_.erase(pid);
  std::ifstream f(outFile, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  r.output = ss.str();
  return r;
}

void EndToEnd::failAtMovementLine(int line) {
  const std::string n = std::to_string(line);
  if (engine() == Engine::SQLite) {
    peer_->exec("CREATE TRIGGER quelvo_stop BEFORE INSERT ON STKMOV WHEN NEW.StkMLin = " + n +
                " BEGIN SELECT RAISE(ABORT, 'parada de prueba'); END");
  } else {
    // clearFailure drops only the trigger, so the function may remain from an earlier call; OR
    // REPLACE lets the new line number take its place.
    peer_->exec("CREATE OR REPLACE FUNCTION quelvo_stop() RETURNS trigger AS $$ BEGIN IF NEW.stkmlin = " + n +
                " THEN RAISE EXCEPTION 'parada de prueba'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    peer_->exec("CREATE TRIGGER quelvo_stop BEFORE INSERT ON stkmov FOR EACH ROW EXECUTE FUNCTION quelvo_stop()");
  }
}

void EndToEnd::clearFailure() {
  peer_->tryExec(engine() == Engine::SQLite ? "DROP TRIGGER IF EXISTS quelvo_stop"
                                            : "DROP TRIGGER IF EXISTS quelvo_stop ON stkmov");
}

void EndToEnd::traceOdbc() {
  // The driver manager cuts its trace file's name at about 60 characters.
  static int n = 0;
  traceFile_ = fs::temp_directory_path() / ("qtr" + std::to_string(::getpid()) + "_" + std::to_string(++n) + ".log");
  trace_ = true;
}

std::string EndToEnd::lookupsAndCommits() {
  std::ifstream in(traceFile_);
  std::string line, call, lookup, prepared, events;
  bool entry = false;
  auto field = [&](const char* name) -> std::string {
    auto p = line.find(name);
    return p == std::string::npos ? std::string() : line.substr(p + std::strlen(name));
  };
  while (std::getline(in, line)) {
    if (line.rfind("[ODBC]", 0) == 0) {
      auto e = line.rfind("][");
      auto f = line.rfind('[', e);
      call = line.substr(f + 1, e - f - 1);  // e.g. "SQLExecute.c"
      // Every call header closes the previous block, so the lines of an exit record are skipped
      // until the next "Entry:" and no call counts twice.
      entry = false;
      continue;
    }
    if (line.find("Entry:") != std::string::npos) {
      entry = true;
      continue;
    }
    if (!entry) continue;
    // The look-up of the listed line, by the start of its text (the trace
    // cuts long texts).
    if (call == "SQLPrepare.c") {
      // The handle's line precedes the SQL text within a block, so it is kept until the text shows
      // whether this is the look-up.
      if (auto h = field("Statement = "); !h.empty()) prepared = h;
      if (auto sql = field("SQL = ");
          !sql.empty() && sql.rfind("[SELECT CDOCUL.CDocuNroLi, CDOCUL.Nro_acreed, ", 0) == 0)
        lookup = prepared;
    } else if (call == "SQLExecute.c") {
      if (auto h = field("Statement = "); !h.empty() && h == lookup) events += 'L';
    } else if (call == "SQLEndTran.c") {
      // Completion type 0 is SQL_COMMIT; a rollback carries 1 and adds nothing.
      if (auto t = field("Completion Type = "); !t.empty() && std::stoi(t) == 0) events += 'C';
    }
  }
  return events;
}

// stod throws on empty text, so that case is answered with 0 first.
double num(const std::string& s) { return s.empty() ? 0 : std::stod(s); }

}  // namespace quelvo::testing
