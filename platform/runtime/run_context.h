#pragma once
// The run-wide state of one run of the program, passed down explicitly
// instead of living in globals: the runtime's settings, the program's
// settings and paths, the windows, the database connection state, and a slot
// per subsystem for the state that subsystem keeps for the whole run (the
// work cursor, the signing context, ...).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

#include "platform/runtime/config.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/run_settings.h"

namespace quelvo {

namespace ui {
class Screen;
}
namespace odbc {
class StatementLayer;
}

// Where output goes; the error handler and Esc check switch only for the printer.
enum class OutputDevice { Screen, Printer };

struct DbState {
  bool dbconnected = false;
  int16_t hconn_default = -1;
  int dbretry = 0;
  // The runtime's last database error and hook; start-up resets them.
  int lastErrorNumber = 0;
  std::string lastErrorText;
  std::string errorHook;
};

class RunContext {
 public:
  RunContext(ui::Screen& screen, Config config, std::filesystem::path workdir);
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;
  ~RunContext();

  ui::Screen& screen() { return *screen_; }
  const Config& config() const { return config_; }
  Config& config() { return config_; }
  const PathMap& paths() const { return paths_; }

  // The statement layer of the run; set by the program before start-up.
  odbc::StatementLayer& db();
  void setDb(odbc::StatementLayer& db) { db_ = &db; }
  bool hasDb() const { return db_ != nullptr; }

  RunSettings settings;
  DbState dbs;

  // The procedure frame's entry marker: absent until the entry procedure
  // makes its own.
  bool entrymarkerExists = false;
  bool entrymarker = false;

  std::string msglanguage;
  std::string windowTitle;
  std::string dateFormName;
  std::string programName;
  std::string helpFile;
  OutputDevice output = OutputDevice::Screen;

  // Run-wide variables restored at start-up (name in lower case, value text).
  std::map<std::string, std::string> variables;

  // The state a subsystem keeps for the whole run, made on first use. T is
  // made with the context when it takes one, else default-made.
  template <class T>
  T& slot() {
    auto& p = slots_[std::type_index(typeid(T))];
    if (!p) {
      if constexpr (std::is_constructible_v<T, RunContext&>)
        p = std::make_shared<T>(*this);
      else
        p = std::make_shared<T>();
    }
    return *static_cast<T*>(p.get());
  }
  // Drops a subsystem's state (it is made anew on next use).
  template <class T>
  void dropSlot() {
    slots_.erase(std::type_index(typeid(T)));
  }

 private:
  ui::Screen* screen_;
  Config config_;
  PathMap paths_;
  odbc::StatementLayer* db_ = nullptr;
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace quelvo
