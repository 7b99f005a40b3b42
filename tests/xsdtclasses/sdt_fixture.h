/*
 * Gives a test a fresh folder under the system temp directory and a run context bound to it.
 * SdtRun gets the folder from testDir, stores the table's name in a config, and builds the context
 * over the screen, config and folder it holds.
 */
#pragma once
// A run context for the schema-class tests: its own working folder and the
// metadata table the test names.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "einvoice/xsdtclasses/xsdt.h"
#include "platform/runtime/config.h"
#include "platform/runtime/run_context.h"
#include "platform/ui/scripted_screen.h"

namespace quelvo::testing {

// Call it only while a test is running, since current_test_info is null otherwise. A second call
// with the same suffix in one test wipes the first folder.
inline std::filesystem::path testDir(const std::string& suffix = "") {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  // Parameterised tests have '/' in their names, which would otherwise split into nested folders.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  auto dir = std::filesystem::temp_directory_path() / ("quelvo-xsdt-" + std::to_string(getpid()) + "-" + name + suffix);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeAll(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

class SdtRun {
  static int& runs() {
    static int n = 0;
    return n;
  }

 public:
  // The counter gives each run in a process its own suffix, "-run1", then "-run2", so one test can
  // hold several runs.
  explicit SdtRun(const std::string& data) : dir_(testDir("-run" + std::to_string(++runs()))) {
    Config c;
    c.set("sdt.data", data);
    ctx_ = std::make_unique<RunContext>(screen_, c, dir_);
  }
  ~SdtRun() {
    // The context goes first, while its folder and screen still exist.
    ctx_.reset();
    std::filesystem::remove_all(dir_);
  }
  RunContext& ctx() { return *ctx_; }
  const std::filesystem::path& dir() const { return dir_; }
  // Writes a file in the working folder and gives its path.
  std::string file(const std::string& name, const std::string& text) {
    writeAll(dir_ / name, text);
    return (dir_ / name).string();
  }

 private:
  ui::ScriptedScreen screen_;
  std::filesystem::path dir_;
  std::unique_ptr<RunContext> ctx_;
};

}  // namespace quelvo::testing
