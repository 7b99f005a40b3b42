#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/tables/table_engine.h"
#include "tests/support/disk_full.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quelvo;
using namespace quelvo::tables;

namespace {

fs::path freshDir(const std::string& name) { return quelvo::testing::freshDir("tables", name); }

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

const std::vector<Field> kFields = {
    {"CODIGO", 'C', 10}, {"Importe", 'N', 8, 2}, {"FECHA", 'D'}, {"HORA", 'T'}, {"OK", 'L'},
};

}  // namespace

TEST(TableEngine, FieldsStoreConvertedValues) {
  Engine e;
  e.create(3, "t", kFields);
  EXPECT_EQ(e.areaOf("T"), 3);
  EXPECT_EQ(e.aliasOf(3), "T");
  EXPECT_EQ(e.freeArea(), 1);
  e.append(3);
  struct Case {
    const char* field;
    Cell in;
    Cell out;
  } cases[] = {
      {"codigo", std::string("FC"), std::string("FC        ")},
      {"CODIGO", std::string("ñandú 12345678"), std::string("ñandú 1234")},  // cut to 10 characters
      {"importe", 12.345, 12.35},
      {"importe", -2.675, -2.68},
      {"importe", 99999.994, 99999.99},
      {"fecha", ymd(2025, 7, 1), ymd(2025, 7, 1)},
      {"fecha", DateTime{ymd(2025, 7, 2), 3600}, ymd(2025, 7, 2)},
      {"hora", DateTime{ymd(2025, 7, 1), 13 * 3600 + 5}, DateTime{ymd(2025, 7, 1), 13 * 3600 + 5}},
      {"hora", ymd(2025, 7, 3), DateTime{ymd(2025, 7, 3), 0}},
      {"ok", true, true},
  };
  for (const auto& c : cases) {
    e.replace(3, c.field, c.in);
    EXPECT_EQ(e.value(3, c.field), c.out) << c.field;
  }
  struct Bad {
    const char* field;
    Cell in;
    int error;
  } bad[] = {
      {"importe", std::string("1"), 9},
      {"codigo", 1.0, 9},
      {"fecha", std::string("x"), 9},
      {"ok", 1.0, 9},
      {"importe", 100000.0, 39},
      {"importe", -10000.0, 39},
      {"nada", 1.0, 12},
      {"codigo", std::monostate{}, 1581},
  };
  for (const auto& b : bad) EXPECT_EQ(errorOf([&] { e.replace(3, b.field, b.in); }), b.error) << b.field;
  EXPECT_EQ(e.value(3, "importe"), Cell(99999.99));  // a failed replace changes nothing

  EXPECT_EQ(errorOf([&] { e.create(1, "u", {{"A", 'C', 1}, {"a", 'N', 3}}); }), 1712);
  EXPECT_EQ(errorOf([&] { e.create(1, "u", {{"A", 'C', 255}}); }), 11);
  EXPECT_EQ(errorOf([&] { e.value(9, "x"); }), 52);
}

TEST(TableEngine, RecordPointerAndAppends) {
  Engine e;
  e.create(1, "t", kFields);
  e.goTop(1);
  EXPECT_TRUE(e.eof(1));
  EXPECT_EQ(e.value(1, "codigo"), Cell(std::string(10, ' ')));  // fields read empty at end of file
  EXPECT_EQ(errorOf([&] { e.skip(1); }), 4);
  EXPECT_EQ(errorOf([&] { e.replace(1, "ok", true); }), 4);
  for (int i = 1; i <= 3; ++i) {
    e.append(1);
    EXPECT_EQ(e.recno(1), i);
    e.replace(1, "importe", double(i));
  }
  EXPECT_EQ(e.recordCount(1), 3);
  e.goTop(1);
  double sum = 0;
  int n = 0;
  while (!e.eof(1)) {
    sum += std::get<double>(e.value(1, "importe"));
    ++n;
    e.skip(1);
  }
  EXPECT_EQ(n, 3);
  EXPECT_EQ(sum, 6);
  EXPECT_EQ(e.recno(1), 4);
  e.addField(1, {"EXTRA", 'N', 5, 0});
  e.goTop(1);
  EXPECT_EQ(e.value(1, "extra"), Cell(0.0));
  EXPECT_EQ(e.value(1, "importe"), Cell(1.0));
}

// Records appended whole, one at a time or many to a step, hold what an
// append and a replace of each value would leave, a refused value included.
TEST(TableEngine, RecordsAppendedWholeHoldWhatAppendAndReplaceLeave) {
  auto valuesOf = [](int r) {
    std::vector<Cell> v(kFields.size());
    if (r % 7) v[0] = std::string(r % 5 ? "ñandú 12345678" : "FC") + std::to_string(r);
    v[1] = r % 11 ? Cell(r * 1.005) : Cell();
    if (r % 3) v[2] = ymd(2024, 1 + r % 12, 1 + r % 28);
    v[3] = DateTime{ymd(2025, 7, 1), r};
    if (r % 2) v[4] = r % 4 == 1;
    if (r == 170) v[1] = 123456.0;  // does not fit N(8,2)
    return v;
  };
  Engine whole, byField;
  whole.create(1, "t", kFields);
  byField.create(1, "t", kFields);
  // The reference: a blank record, then each given value in field order
  // until one is refused.
  auto appendByField = [&](const std::vector<Cell>& v) {
    byField.append(1);
    for (size_t i = 0; i < v.size(); ++i)
      if (!std::holds_alternative<std::monostate>(v[i])) byField.replace(1, kFields[i].name, v[i]);
  };
  std::vector<std::vector<Cell>> rows;
  for (int r = 0; r < 150; ++r) rows.push_back(valuesOf(r));
  whole.appendRecords(1, rows, 140);  // two steps of many rows, then one by one
  whole.appendRecord(1, rows[140]);
  for (int r = 0; r <= 140; ++r) appendByField(rows[r]);
  EXPECT_EQ(whole.recno(1), 141);  // the last record appended is the current one
  whole.addField(1, {"EXTRA", 'N', 5, 0});
  byField.addField(1, {"EXTRA", 'N', 5, 0});
  rows.clear();
  for (int r = 141; r < 300; ++r) rows.push_back(valuesOf(r));
  size_t failedRow = 0;
  int failedField = 0;
  EXPECT_EQ(errorOf([&] { whole.appendRecords(1, rows, rows.size(), &failedRow, &failedField); }), 39);
  EXPECT_EQ(failedRow, 170u - 141u);
  EXPECT_EQ(failedField, 1);
  for (int r = 141; r < 170; ++r) appendByField(valuesOf(r));
  EXPECT_EQ(errorOf([&] { appendByField(valuesOf(170)); }), 39);
  ASSERT_EQ(whole.recordCount(1), 171);
  ASSERT_EQ(byField.recordCount(1), 171);
  whole.goTop(1);
  byField.goTop(1);
  for (int r = 0; r < 171; ++r) {
    for (const Field& f : whole.fields(1)) EXPECT_EQ(whole.value(1, f.name), byField.value(1, f.name)) << r << f.name;
    whole.skip(1);
    byField.skip(1);
  }
  EXPECT_TRUE(whole.eof(1));
}

TEST(TableEngine, IndexOrderAndSeek) {
  Engine e;
  e.create(1, "t", kFields);
  const char* codes[] = {"B2", "A1", "C3", "A0"};
  for (int i = 0; i < 4; ++i) {
    e.append(1);
    e.replace(1, "codigo", std::string(codes[i]));
    e.replace(1, "importe", double(10 * (i + 1)));
  }
  EXPECT_EQ(errorOf([&] { e.seek(1, std::string("A")); }), 26);
  EXPECT_NE(errorOf([&] { e.indexOn(1, "miindice", "nosuchfield", false); }), 0);
  e.indexOn(1, "miindice", "codigo", false);
  EXPECT_EQ(e.tag(1), "miindice");
  auto walk = [&] {
    std::string s;
    for (e.goTop(1); !e.eof(1); e.skip(1)) s += std::get<std::string>(e.value(1, "codigo")).substr(0, 2) + " ";
    return s;
  };
  EXPECT_EQ(walk(), "A0 A1 B2 C3 ");
  EXPECT_TRUE(e.seek(1, std::string("A")));  // a text key that begins with the value
  EXPECT_EQ(e.recno(1), 4);
  EXPECT_TRUE(e.seek(1, std::string("C3        ")));
  EXPECT_EQ(e.value(1, "importe"), Cell(30.0));
  EXPECT_FALSE(e.seek(1, std::string("D")));
  EXPECT_TRUE(e.eof(1));

  // The order follows changes and appends at once.
  e.seek(1, std::string("A0"));
  e.replace(1, "codigo", std::string("Z9"));
  EXPECT_EQ(std::get<std::string>(e.value(1, "codigo")).substr(0, 2), "Z9");
  e.append(1);
  e.replace(1, "codigo", std::string("A5"));
  EXPECT_EQ(walk(), "A1 A5 B2 C3 Z9 ");

  e.indexOn(1, "miindice", "importe * -1", true);  // descending on a computed key
  EXPECT_EQ(walk(), "A5 B2 A1 C3 Z9 ");            // A5 has 0
  EXPECT_TRUE(e.seek(1, -20.0));
  EXPECT_EQ(std::get<std::string>(e.value(1, "codigo")).substr(0, 2), "A1");
  e.deleteTag(1);
  EXPECT_EQ(walk(), "B2 A1 C3 Z9 A5 ");
}

TEST(TableEngine, CopiesAndSelects) {
  Engine e;
  e.create(1, "src", kFields);
  for (int i = 1; i <= 5; ++i) {
    e.append(1);
    e.replace(1, "codigo", "C" + std::to_string(i));
    e.replace(1, "importe", i * 1.5);
  }
  e.copy(1, 2, "micursor", "importe > 3", false);
  EXPECT_EQ(e.fields(2), e.fields(1));
  EXPECT_EQ(e.recordCount(2), 3);
  EXPECT_EQ(e.value(2, "codigo"), Cell(std::string("C3        ")));  // on its first record
  e.copy(1, 2, "micursor", "", true);
  EXPECT_EQ(e.recordCount(2), 0);
  EXPECT_EQ(e.fields(2), e.fields(1));
  EXPECT_NE(errorOf([&] { e.copy(1, 2, "micursor", "importe >", false); }), 0);

  e.createFromSelect(
      2, "micursor",
      "select src.codigo as CODE, importe * 2 as DOBLE, 'x' || codigo as TXT from src where importe < 5");
  const auto& f = e.fields(2);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0], (Field{"CODE", 'C', 10, 0}));
  EXPECT_EQ(f[1].type, 'N');
  EXPECT_EQ(f[2], (Field{"TXT", 'C', 3, 0}));
  EXPECT_EQ(e.recordCount(2), 3);
  e.skip(2, 2);
  EXPECT_EQ(e.value(2, "doble"), Cell(9.0));
  EXPECT_NE(errorOf([&] { e.createFromSelect(2, "micursor", "select nada from src"); }), 0);
  EXPECT_EQ(e.recordCount(2), 3);  // a failed select leaves the table as it was
  // A select over the table it replaces.
  e.createFromSelect(2, "micursor", "select * from micursor where doble > 4");
  EXPECT_EQ(e.recordCount(2), 2);

  // The runtime's form, as the grid export builds it.
  e.create(5, "clientes", {{"CODIGO", 'N', 6}, {"NOMBRE", 'C', 20}});
  e.append(5);
  e.replace(5, "codigo", 7.0);
  e.replace(5, "nombre", std::string("Ana"));
  const int a =
      e.selectInto("select clientes.codigo as CODIGO ,clientes.nombre as NOMBRE from clientes into cursor micursor");
  EXPECT_EQ(a, 2);
  EXPECT_EQ(e.current(), 2);
  EXPECT_EQ(e.fields(2), (std::vector<Field>{{"CODIGO", 'N', 6}, {"NOMBRE", 'C', 20}}));
  EXPECT_EQ(e.value(2, "nombre"), Cell(std::string("Ana") + std::string(17, ' ')));
  EXPECT_EQ(errorOf([&] { e.selectInto("select * from clientes"); }), 10);
  EXPECT_EQ(errorOf([&] { e.selectInto("select * from clientes into micursor"); }), 10);
  EXPECT_EQ(e.selectInto("SELECT * FROM clientes INTO CURSOR otro;"), 3);  // areas 1, 2 and 5 are taken
}

TEST(TableEngine, TableFilesRoundTripInCodePage1252) {
  const fs::path dir = freshDir("roundtrip");
  const fs::path file = dir / "datos.dbf";
  {
    Engine e;
    e.create(1, "t", kFields);
    e.append(1);
    e.replace(1, "codigo", std::string("Año ó"));
    e.replace(1, "importe", -12.5);
    e.replace(1, "fecha", ymd(2025, 7, 1));
    e.replace(1, "hora", DateTime{ymd(2025, 7, 1), 13 * 3600 + 5 * 60 + 9});
    e.replace(1, "ok", true);
    e.append(1);
    e.writeFile(1, file);
  }
  const std::string raw = readAll(file);
  EXPECT_EQ(raw[29], '\x57');  // language driver: Windows ANSI
  EXPECT_NE(raw.find("A\xF1o \xF3"), std::string::npos);
  EXPECT_NE(raw.find("  -12.5020250701"), std::string::npos);
  for (const auto& p : fs::directory_iterator(dir)) EXPECT_EQ(p.path().filename(), "datos.dbf");

  Engine e;
  e.openFile(4, "datos", file, false);
  EXPECT_EQ(e.fields(4),
            (std::vector<Field>{
                {"CODIGO", 'C', 10}, {"IMPORTE", 'N', 8, 2}, {"FECHA", 'D', 8}, {"HORA", 'T', 8}, {"OK", 'L', 1}}));
  EXPECT_EQ(e.value(4, "codigo"), Cell(std::string("Año ó     ")));
  EXPECT_EQ(e.value(4, "importe"), Cell(-12.5));
  EXPECT_EQ(e.value(4, "fecha"), Cell(ymd(2025, 7, 1)));
  EXPECT_EQ(e.value(4, "hora"), Cell(DateTime{ymd(2025, 7, 1), 13 * 3600 + 5 * 60 + 9}));
  EXPECT_EQ(e.value(4, "ok"), Cell(true));
  e.skip(4);
  EXPECT_EQ(e.value(4, "fecha"), Cell(Date()));
  EXPECT_EQ(e.value(4, "ok"), Cell(false));

  EXPECT_EQ(errorOf([&] { e.openFile(5, "x", dir / "nada.dbf", false); }), 1);
  // Names that a table file cuts to the same ten characters.
  e.create(6, "long", {{"PROVEEDOR_A", 'C', 1}, {"PROVEEDOR_B", 'C', 1}});
  EXPECT_EQ(errorOf([&] { e.writeFile(6, dir / "long.dbf"); }), 1712);
  EXPECT_FALSE(fs::exists(dir / "long.dbf"));
  std::ofstream(dir / "texto.dbf") << "not a table";
  EXPECT_EQ(errorOf([&] { e.openFile(5, "x", dir / "texto.dbf", false); }), 15);
  EXPECT_EQ(e.areaOf("x"), 0);
}

TEST(TableEngine, ExclusiveFileKeepsItsChangesAndIsLocked) {
  const fs::path dir = freshDir("exclusive");
  const fs::path file = dir / "lista.dbf";
  {
    Engine e;
    e.create(1, "t", {{"N", 'N', 5}});
    e.append(1);
    e.replace(1, "n", 1.0);
    e.writeFile(1, file);
  }
  Engine a, b;
  a.openFile(1, "micursor", file, true);
  EXPECT_EQ(errorOf([&] { b.openFile(1, "other", file, false); }), 108);
  EXPECT_EQ(errorOf([&] { b.openFile(1, "other", file, true); }), 108);
  a.append(1);
  a.replace(1, "n", 2.0);
  a.flush(1);
  EXPECT_EQ(errorOf([&] { b.openFile(1, "other", file, false); }), 108);  // still locked after the rewrite
  a.append(1);
  a.replace(1, "n", 3.0);
  a.close(1);

  b.openFile(1, "other", file, false);
  EXPECT_EQ(b.recordCount(1), 3);
  b.skip(1, 2);
  EXPECT_EQ(b.value(1, "n"), Cell(3.0));
  Engine c;
  c.openFile(1, "third", file, false);  // shared beside shared
  EXPECT_EQ(errorOf([&] { c.openFile(2, "fourth", file, true); }), 108);
}

TEST(TableEngine, FailedWriteBackLeavesTheOldFileWhole) {
  const fs::path dir = freshDir("writeback");
  const fs::path file = dir / "lista.dbf";
  {
    Engine e;
    e.create(1, "t", {{"N", 'N', 5}});
    e.append(1);
    e.writeFile(1, file);
  }
  const std::string before = readAll(file);
  Engine e;
  e.openFile(1, "micursor", file, true);
  e.append(1);
  // The temporary file cannot be made: a folder stands in its place.
  fs::create_directory(dir / (".lista.quelvo-" + std::to_string(::getpid()) + ".dbf"));
  EXPECT_EQ(errorOf([&] { e.close(1); }), 1105);
  EXPECT_EQ(e.areaOf("micursor"), 0);
  EXPECT_EQ(readAll(file), before);
}

// A table file of one 200-character record; its size.
std::uintmax_t smallFile(const fs::path& file) {
  Engine e;
  e.create(1, "t", {{"C", 'C', 200}});
  e.append(1);
  e.replace(1, "c", std::string("old"));
  e.writeFile(1, file);
  return fs::file_size(file);
}

// Opens the file and appends records until it would take more than bytes.
void growPast(Engine& e, int area, const fs::path& file, std::uintmax_t bytes) {
  e.openFile(area, file.stem().string(), file, true);
  for (std::uintmax_t size = fs::file_size(file); size <= bytes; size += 201) {
    e.append(area);
    e.replace(area, "c", std::string("new"));
  }
}

TEST(TableEngine, WriteBackOnAFullDiskIsAnErrorAndKeepsTheOldFile) {
  const fs::path dir = freshDir("full");
  // The size a file of n records takes, whole.
  const auto whole = [&](int n) {
    Engine e;
    e.create(1, "t", {{"C", 'C', 200}});
    for (int i = 0; i < n; ++i) e.append(1);
    e.writeFile(1, dir / "whole.dbf");
    return fs::file_size(dir / "whole.dbf");
  };
  const std::uintmax_t complete = whole(11);
  struct Case {
    std::uintmax_t room;
    bool written;
    const char* fault;
  } cases[] = {
      {complete, true, "a file that just fits refused"},
      {complete - 1, false, "a file without its end mark taken as written"},
      {complete - 150, false, "a file cut in its last record taken as written"},
      {complete - 201 * 5, false, "a file cut records before its end taken as written"},
      {600, false, "a file cut after its first records taken as written"},
  };
  for (const Case& c : cases) {
    const fs::path file = dir / "lista.dbf";
    fs::remove(file);
    smallFile(file);
    const std::string before = readAll(file);
    Engine e;
    e.openFile(1, "lista", file, true);
    for (int i = 0; i < 10; ++i) e.append(1);
    int error;
    {
      quelvo::testing::DiskFullAt full(c.room);
      error = errorOf([&] { e.close(1); });
    }
    EXPECT_EQ(error, c.written ? 0 : kErrWrite) << c.fault;
    EXPECT_EQ(fs::file_size(file), c.written ? complete : before.size()) << c.fault;
    if (!c.written) {
      EXPECT_EQ(readAll(file), before) << c.fault;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "a temporary file left";
  }
}

TEST(TableEngine, ChangesThatCannotBeWrittenBackReachTheUser) {
  const fs::path dir = freshDir("lost");
  const fs::path small = dir / "small.dbf", big = dir / "big.dbf";
  const std::uintmax_t room = 4000;

  // closeAll writes back what fits and raises for the rest, all closed.
  smallFile(small);
  smallFile(big);
  {
    Engine e;
    growPast(e, 1, big, room);
    e.openFile(2, "small", small, true);
    e.append(2);
    std::string text;
    {
      quelvo::testing::DiskFullAt full(room);
      try {
        e.closeAll();
      } catch (const RuntimeError& err) {
        EXPECT_EQ(err.number(), kErrWrite);
        text = err.what();
      }
    }
    EXPECT_NE(text.find(big.string()), std::string::npos) << text;
    EXPECT_NE(text.find("not saved"), std::string::npos) << text;
    EXPECT_EQ(text.find(small.string()), std::string::npos) << text;
    EXPECT_EQ(e.areaOf("big") + e.areaOf("small"), 0);
  }
  Engine check;
  check.openFile(1, "small", small, false);
  EXPECT_EQ(check.recordCount(1), 2) << "the file that fitted lost its change";
  check.openFile(2, "big", big, false);
  EXPECT_EQ(check.recordCount(2), 1) << "the file that did not fit changed";
  check.closeAll();

  // The destructor, which cannot raise, tells the report, else the
  // standard error.
  std::vector<std::string> reported;
  {
    std::optional<quelvo::testing::DiskFullAt> full;
    Engine e;
    e.onLostChanges(
        [&](const RuntimeError& err) { reported.push_back(std::to_string(err.number()) + " " + err.what()); });
    growPast(e, 1, big, room);
    full.emplace(room);
  }
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].rfind("1105 Cannot write " + big.string(), 0), 0u) << reported[0];
  ::testing::internal::CaptureStderr();
  {
    std::optional<quelvo::testing::DiskFullAt> full;
    Engine e;
    growPast(e, 1, big, room);
    full.emplace(room);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Cannot write " + big.string()), std::string::npos) << err;
  EXPECT_EQ(fs::file_size(big), fs::file_size(small) - 201) << "the file that did not fit changed";
}

// Tables larger than the store's cache go to its file in the temporary
// folder; when that file cannot grow, the call that met it raises 1105
// naming the folder, the engine's count follows what the store kept, and
// the engine goes on working once there is room again.
TEST(TableEngine, AStoreThatCannotGrowRaisesNamingItsFolder) {
  Engine e;
  e.create(1, "t", {{"T", 'C', 254}});
  e.append(1);
  const std::vector<std::vector<Cell>> rows(64, std::vector<Cell>{std::string(254, 'x')});
  int error = 0;
  std::string text;
  {
    quelvo::testing::DiskFullAt full(1 << 20);
    try {
      Engine::Batch batch(e);
      // 64 MiB of text, twice the cache.
      for (int i = 0; i < 4096; ++i) e.appendRecords(1, rows, rows.size());
      batch.end();
    } catch (const RuntimeError& err) {
      error = err.number();
      text = err.what();
    }
  }
  EXPECT_EQ(error, kErrWrite);
  EXPECT_EQ(text.rfind("Cannot keep the work tables in the temporary folder ", 0), 0u) << text;
  const int64_t kept = e.recordCount(1);
  e.createFromSelect(2, "c", "select count(*) as n from t");
  EXPECT_EQ(std::get<double>(e.value(2, "n")), static_cast<double>(kept));
  e.close(2);
  e.close(1);
  e.create(1, "u", {{"N", 'N', 5}});
  for (int i = 0; i < 3; ++i) e.append(1);
  EXPECT_EQ(e.recordCount(1), 3);
}

TEST(TableEngine, RecordsMarkedDeletedAreSkippedAndKept) {
  const fs::path dir = freshDir("deleted");
  const fs::path file = dir / "d.dbf";
  {
    Engine e;
    e.create(1, "t", {{"N", 'N', 5}});
    for (int i = 1; i <= 3; ++i) {
      e.append(1);
      e.replace(1, "n", double(i));
    }
    e.writeFile(1, file);
  }
  std::string raw = readAll(file);
  const size_t header = static_cast<unsigned char>(raw[8]) | static_cast<unsigned char>(raw[9]) << 8;
  raw[header + 6] = '*';  // the second record (1 flag byte + 5 per record)
  std::ofstream(file, std::ios::binary) << raw;

  Engine e;
  e.setSkipDeleted(true);
  e.openFile(1, "d", file, true);
  std::string seen;
  for (e.goTop(1); !e.eof(1); e.skip(1)) seen += std::to_string(int(std::get<double>(e.value(1, "n"))));
  EXPECT_EQ(seen, "13");
  e.copy(1, 2, "micursor", "", false);
  EXPECT_EQ(e.recordCount(2), 2);
  e.goTop(1);
  e.replace(1, "n", 7.0);
  e.close(1);
  EXPECT_EQ(readAll(file)[header + 6], '*');  // the mark survives the write-back
  e.setSkipDeleted(false);
  e.openFile(1, "d", file, false);
  EXPECT_EQ(e.recordCount(1), 3);
  EXPECT_EQ(e.value(1, "n"), Cell(7.0));
}

TEST(TableEngine, TablesCloseWhileOthersAreBeingRead) {
  Engine e;
  e.create(1, "a", {{"X", 'C', 2}});
  e.create(2, "b", {{"Y", 'C', 2}});
  e.append(1);
  e.append(2);
  e.replace(1, "x", std::string("1"));
  EXPECT_EQ(e.value(1, "x"), Cell(std::string("1 ")));
  EXPECT_EQ(e.value(2, "y"), Cell(std::string("  ")));
  e.close(2);
  e.create(2, "b", {{"Z", 'N', 2}});
  e.copy(1, 3, "a2", "", false);
  e.close(1);
  EXPECT_EQ(e.value(3, "x"), Cell(std::string("1 ")));
  EXPECT_EQ(e.aliasOf(1), "");
}

// The grid's needs: a record by its number, the records in an order of its
// own, and a column's expression over one record.
TEST(TableEngine, GoRecordsAndEvaluate) {
  Engine e;
  e.create(1, "clientes", {{"codigo", 'N', 5, 0}, {"nombre", 'C', 10}, {"alta", 'D', 8}});
  const char* names[] = {"Carla", "ana", "Beto"};
  for (int i = 0; i < 3; ++i) {
    e.append(1);
    e.replace(1, "codigo", double(30 - i * 10));
    e.replace(1, "nombre", std::string(names[i]));
    e.replace(1, "alta", ymd(2025, 7, i + 1));
  }
  EXPECT_EQ(e.records(1), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(e.records(1, "nombre"), (std::vector<int64_t>{3, 1, 2}));  // SQLite's own text order
  EXPECT_EQ(e.records(1, "codigo", true), (std::vector<int64_t>{1, 2, 3}));
  e.go(1, 2);
  EXPECT_EQ(e.recno(1), 2);
  struct Case {
    const char* expression;
    Cell value;
  } cases[] = {
      {"codigo", Cell(20.0)},
      {"CLIENTES.Nombre", Cell(std::string("ana       "))},  // a field keeps its own value
      {"alta", Cell(ymd(2025, 7, 2))},
      {"codigo * 2", Cell(40.0)},
      {"upper(nombre)", Cell(std::string("ANA"))},
      {"null", Cell(std::monostate{})},
  };
  for (const auto& c : cases) EXPECT_EQ(e.evaluate(1, c.expression), c.value) << c.expression;
  EXPECT_EQ(errorOf([&] { e.evaluate(1, "nada +"); }), 10);
  EXPECT_EQ(errorOf([&] { e.go(1, 9); }), 5);
  e.go(1, 0);
  EXPECT_TRUE(e.eof(1));
  EXPECT_EQ(errorOf([&] { e.evaluate(1, "codigo * 2"); }), 4);
  EXPECT_EQ(errorOf([&] { e.records(1, "nada"); }), 10);
}
