// A table file the engine writes must open in another program that reads
// dBASE files: LibreOffice converts it to CSV here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/tables/table_engine.h"

namespace fs = std::filesystem;
using namespace quelvo;
using namespace quelvo::tables;

TEST(DbfInterop, LibreOfficeReadsTheSameFieldsAndValues) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
  const fs::path dir = fs::temp_directory_path() / ("quelvo-dbf-lo-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  const fs::path file = dir / "lista.dbf";
  {
    Engine e;
    e.create(1, "t", {{"CDOCUTIP", 'C', 30}, {"CDOCUNRO", 'N', 14, 4}, {"FECHA", 'D'}, {"OK", 'L'}});
    const struct {
      const char* tip;
      double nro;
      int day;
      bool ok;
    } rows[] = {{"FC", 123, 1, true}, {"Año ó ñ", -12.5, 0, false}, {"NC", 0.1234, 31, true}};
    for (const auto& r : rows) {
      e.append(1);
      e.replace(1, "cdocutip", std::string(r.tip));
      e.replace(1, "cdocunro", r.nro);
      if (r.day) e.replace(1, "fecha", *Date::fromYmd(2025, 7, r.day));
      e.replace(1, "ok", r.ok);
    }
    e.writeFile(1, file);
  }
  // Calc takes the text encoding from its import option, as its dialog asks
  // the user; the file itself is marked Windows ANSI.
  const std::string cmd = "cd '" + dir.string() + "' && LC_ALL=C soffice -env:UserInstallation=file://" +
                          (dir / "profile").string() +
                          " --headless --infilter=dBase:ANSI --convert-to"
                          " 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir out lista.dbf >soffice.log 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir / "out" / "lista.csv");
  ASSERT_TRUE(in) << "no CSV; see " << (dir / "soffice.log");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  const std::vector<std::string> want = {
      "\"CDOCUTIP,C,30\",\"CDOCUNRO,N,14,4\",\"FECHA,D\",\"OK,L\"",
      "FC,123.0000,07/01/25,TRUE",
      "Año ó ñ,-12.5000,,FALSE",
      "NC,0.1234,07/31/25,TRUE",
  };
  EXPECT_EQ(lines, want);
  fs::remove_all(dir);
}
