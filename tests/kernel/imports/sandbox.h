#pragma once
// A working folder of its own per test, with a run context on a scripted
// screen and helpers that write the files the routines read.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/run_context.h"
#include "platform/runtime/run_settings.h"
#include "platform/tables/table_engine.h"
#include "platform/ui/scripted_screen.h"
#include "tests/support/temp_dir.h"

namespace quelvo::testing {

namespace fs = std::filesystem;

struct Sandbox {
  fs::path dir;
  ui::ScriptedScreen screen;
  std::unique_ptr<RunContext> ctx;

  explicit Sandbox(const std::string& name, Config config = Config()) {
    dir = freshDir("imports", name);
    ctx = std::make_unique<RunContext>(screen, std::move(config), dir);
    applyRunSettings(ctx->settings);
  }
  ~Sandbox() {
    ctx.reset();
    fs::remove_all(dir);
  }
};

// A .dbf file with the fields and rows given, written through an engine of
// its own.
inline void writeTable(const fs::path& file, const std::vector<tables::Field>& fields,
                       const std::vector<std::vector<tables::Cell>>& rows) {
  fs::create_directories(file.parent_path());
  tables::Engine eng;
  eng.create(1, "t", fields);
  for (const auto& row : rows) {
    eng.append(1);
    for (size_t k = 0; k < row.size(); ++k) eng.replace(1, fields[k].name, row[k]);
  }
  eng.writeFile(1, file);
}

// The rows of a .dbf file, in stored order.
inline std::vector<std::vector<tables::Cell>> readTable(const fs::path& file) {
  tables::Engine eng;
  eng.openFile(1, "t", file, false);
  std::vector<std::vector<tables::Cell>> rows;
  for (eng.goTop(1); !eng.eof(1); eng.skip(1)) {
    std::vector<tables::Cell> row;
    for (const auto& f : eng.fields(1)) row.push_back(eng.value(1, f.name));
    rows.push_back(std::move(row));
  }
  return rows;
}

inline Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

}  // namespace quelvo::testing
