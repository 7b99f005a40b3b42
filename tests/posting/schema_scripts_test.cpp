// The three schema scripts describe the same tables: same columns in the
// same order and the same keys, whatever the engine's type spelling.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Tables = std::map<std::string, std::vector<std::string>>;  // table -> columns, then "KEY ..."

Tables readScript(const std::string& engine) {
  std::filesystem::path p = std::filesystem::path(std::getenv("QUELVO_SOURCE_DIR")) / "db" / engine / "schema.sql";
  std::ifstream f(p);
  EXPECT_TRUE(f) << p;
  Tables t;
  std::string line, current;
  static const std::regex create(R"(^CREATE TABLE (\w+) \()"), key(R"(^\s+PRIMARY KEY \(([^)]*)\))"),
      column(R"(^\s+(\w+) )");
  std::smatch m;
  while (std::getline(f, line)) {
    if (std::regex_search(line, m, create))
      current = m[1];
    else if (std::regex_search(line, m, key))
      t[current].push_back("KEY " + m[1].str());
    else if (!current.empty() && std::regex_search(line, m, column))
      t[current].push_back(m[1]);
  }
  return t;
}

TEST(SchemaScripts, EnginesAgreeOnTablesColumnsAndKeys) {
  const Tables sqlite = readScript("sqlite");
  EXPECT_EQ(sqlite.size(), 18u);
  EXPECT_EQ(readScript("postgres"), sqlite);
  EXPECT_EQ(readScript("informix"), sqlite);
  EXPECT_EQ(sqlite.at("STKMOV").size(), 27u);  // 26 columns and the key
  EXPECT_EQ(sqlite.at("STKLOT").back(),
            "KEY SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_deposi, LoteCod, PallNro");
}

}  // namespace
