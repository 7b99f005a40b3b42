#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "kernel/cursor/fromexcel.h"
#include "kernel/cursor/micursor.h"
#include "kernel/cursor/sheet_reader.h"
#include "platform/base/text.h"
#include "platform/ui/scripted_screen.h"

namespace fs = std::filesystem;
using namespace quelvo;

namespace {

constexpr const char* kList = "c:\\qox\\malosdef.xls";

Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

struct ImportTest : ::testing::Test {
  fs::path dir = [] {
    fs::path d = fs::temp_directory_path() /
                 ("quelvo-import-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d / "c" / "qox");
    return d;
  }();
  ui::ScriptedScreen screen;
  RunContext ctx{screen, Config(), dir};
  ImportTest() { applyRunSettings(ctx.settings); }
  ~ImportTest() override { fs::remove_all(dir); }

  // Writes the repair list as the bytes given (the Windows code page).
  void list(const std::string& bytes) { std::ofstream(dir / "c" / "qox" / "malosdef.xls", std::ios::binary) << bytes; }

  std::vector<tables::Field> fields() { return tableEngine(ctx).fields(workCursorArea(ctx)); }
  int64_t records() { return tableEngine(ctx).recordCount(workCursorArea(ctx)); }
  // The values of one field over every record, in order.
  std::vector<Value> column(const char* name) {
    std::vector<Value> out;
    for (xgoTop(ctx); !xeof(ctx); xskip(ctx)) out.push_back(xvalue(ctx, name));
    return out;
  }
  std::string trimmed(const Value& v) { return text::rtrim(v.text(), " "); }
};

}  // namespace

TEST_F(ImportTest, TheRepairListGivesItsFourFields) {
  list("cdocutip\tcdocunro\tproveedor\tlinea\r\nFC\t123\t456\t3\r\nNC\t124\t457\t1\r\n");
  ASSERT_TRUE(fromexcel(ctx, kList));
  EXPECT_EQ(fields(),
            (std::vector<tables::Field>{
                {"CDOCUTIP", 'C', 30, 0}, {"CDOCUNRO", 'N', 14, 4}, {"PROVEEDOR", 'N', 14, 4}, {"LINEA", 'N', 14, 4}}));
  const ExportLayout* l = exportLayout(ctx);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->_miarrayx.at(2, 3), Value("#,##0.0000"));
  EXPECT_EQ(l->_miarrayx.at(1, 3), Value(false));
  EXPECT_EQ(l->_miarrayx.at(1, 1), Value(false));  // no total, no freeze
  EXPECT_EQ(records(), 3);                         // two rows and the blank record of the end
  xgoTop(ctx);                                     // fromexcel leaves the work cursor on its first record; walk it
  EXPECT_EQ(trimmed(xvalue(ctx, "cdocutip")), "FC");
  EXPECT_EQ(xvalue(ctx, "proveedor"), Value(456));
  EXPECT_TRUE(screen.shown.empty());
}

TEST_F(ImportTest, ReadingEndsAfterTheFirstRowThatHoldsNothing) {
  struct Case {
    const char* what;
    std::string body;
    int records;
  } cases[] = {
      {"three rows and an empty row", "FC\t1\nFC\t2\nFC\t3\n\nFC\t5\n", 4},
      {"blank cells count as empty", "FC\t1\n \t\nFC\t3\n", 2},
      {"only the header row", "", 1},
      {"zeros in numeric columns end it", "FC\t1\n\t0\nFC\t3\n", 2},
      {"zero as text in the text column is content", "FC\t1\n0\t0\nFC\t3\n\n", 4},
      {"no empty row before the end of file", "FC\t1\nFC\t2", 3},
  };
  for (const auto& c : cases) {
    list("tip\tnro\n" + c.body);
    ASSERT_TRUE(fromexcel(ctx, kList)) << c.what;
    EXPECT_EQ(records(), c.records) << c.what;
    // The last record is blank.
    tableEngine(ctx).goTop(workCursorArea(ctx));
    tableEngine(ctx).skip(workCursorArea(ctx), c.records - 1);
    EXPECT_EQ(trimmed(xvalue(ctx, "tip")), "") << c.what;
    EXPECT_TRUE(xvalue(ctx, "nro").isEmpty()) << c.what;
  }
}

TEST_F(ImportTest, CellsAreCastToTheKindOfRowTwo) {
  const std::string text45(45, 'x');
  list(
      "Nro. Proveedor\tcorto\tlargo\tnum\ttexto\tfecha\tmomento\n"
      "1\tabc\t" +
      text45 +
      "\t1\tuno\t01/07/25\t01/07/25 13:05:09\n"
      "2\tabc\t" +
      text45 +
      "y\t12.50abc\t12.5\t01/07/40\tnada\n"
      "3\tabc\tz\tabc\t01/07/25 13:05:09\t2025-07-31\t02/07/25\n");
  ASSERT_TRUE(fromexcel(ctx, kList));
  const auto f = fields();
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[0].name, "NRO__PROVE");
  EXPECT_EQ(f[1], (tables::Field{"CORTO", 'C', 30, 0}));
  EXPECT_EQ(f[2], (tables::Field{"LARGO", 'C', 45, 0}));
  EXPECT_EQ(f[5], (tables::Field{"FECHA", 'D', 8, 0}));
  EXPECT_EQ(f[6], (tables::Field{"MOMENTO", 'D', 8, 0}));  // a date and time gives a date field
  EXPECT_EQ(column("num"), (std::vector<Value>{1, 12.5, 0, 0}));
  const auto texts = column("texto");
  EXPECT_EQ(trimmed(texts[1]), "13");
  EXPECT_EQ(trimmed(texts[2]), "01/07/25 13:05:09");
  EXPECT_EQ(column("fecha"), (std::vector<Value>{ymd(2025, 7, 1), ymd(1940, 7, 1), Date(), Date()}));
  EXPECT_EQ(column("momento"), (std::vector<Value>{ymd(2025, 7, 1), Date(), ymd(2025, 7, 2), Date()}));
  EXPECT_EQ(trimmed(column("largo")[1]), text45);  // cut to the width
}

TEST_F(ImportTest, WindowsCodePageQualifiersAndTabs) {
  list(
      "nombre\tnota\tnro\r\n"
      "Pe\xF1"
      "a\t\"con\ttab \"\"y\"\" comillas\"\t1\r\n"
      "\t\t2\r\n"
      "Camar\xF3n\t\"12\"\t3\r\n");
  ASSERT_TRUE(fromexcel(ctx, kList));
  const auto names = column("nombre");
  EXPECT_EQ(trimmed(names[0]), "Peña");
  EXPECT_EQ(trimmed(names[1]), "");  // consecutive tabs are not merged
  EXPECT_EQ(trimmed(names[2]), "Camarón");
  const auto notes = column("nota");
  EXPECT_EQ(trimmed(notes[0]), "con\ttab \"y\" comillas");
  EXPECT_EQ(trimmed(notes[2]), "12");  // a qualified number is still a number, stored as text here
  EXPECT_EQ(column("nro"), (std::vector<Value>{1, 2, 3, 0}));
}

// A list an editor saved in UTF-8 with its byte-order mark reads as UTF-8,
// the mark no part of the first heading; without the mark the same bytes
// are the code page's, as before.
TEST_F(ImportTest, AByteOrderMarkSaysTheListIsUtf8) {
  const std::string rows =
      "cdocutip\tnombre\r\nFC\tPe\xC3\xB1"
      "a \xE2\x82\xAC\r\nNC\t\xC3\r\n";
  list("\xEF\xBB\xBF" + rows);
  ASSERT_TRUE(fromexcel(ctx, kList));
  EXPECT_EQ(fields()[0].name, "CDOCUTIP");
  auto names = column("nombre");
  EXPECT_EQ(trimmed(names[0]), "Peña €");
  EXPECT_EQ(trimmed(names[1]), "Ã");  // a byte that is no UTF-8 reads in the code page
  EXPECT_EQ(trimmed(column("cdocutip")[1]), "NC");
  list(rows);
  ASSERT_TRUE(fromexcel(ctx, kList));
  EXPECT_EQ(trimmed(column("nombre")[0]), "PeÃ±a â‚¬");
}

TEST_F(ImportTest, CasesTheListLeavesOpen) {
  // A gap between headers: every field reads its own sheet column.
  list("a\t\tb\n1\t99\t2\n\n");
  ASSERT_TRUE(fromexcel(ctx, kList));
  EXPECT_EQ(fields().size(), 2u);
  EXPECT_EQ(column("b"), (std::vector<Value>{2, 0}));

  // Headers that cut to the same name stay apart.
  list("Nro. Proveedor A\tNro. Proveedor B\tNro. Proveedor C\n1\t2\t3\n");
  ASSERT_TRUE(fromexcel(ctx, kList));
  const auto f = fields();
  EXPECT_EQ(f[0].name, "NRO__PROVE");
  EXPECT_EQ(f[1].name, "NRO__PRO_2");
  EXPECT_EQ(f[2].name, "NRO__PRO_3");
  EXPECT_EQ(column("nro__pro_3"), (std::vector<Value>{3, 0}));

  // An empty row-2 cell takes its kind from the first filled cell below it.
  list("tip\tnro\tsin\nFC\t\t\nFC\t7.5\t\n\n9\t9\t9\n");
  ASSERT_TRUE(fromexcel(ctx, kList));
  EXPECT_EQ(fields()[1], (tables::Field{"NRO", 'N', 14, 4}));
  EXPECT_EQ(fields()[2], (tables::Field{"SIN", 'C', 30, 0}));  // nothing in the data: text
  EXPECT_EQ(column("nro"), (std::vector<Value>{0, 7.5, 0}));

  // A header that is a number or a date names the field by its text.
  list("2024\t01/07/25\nx\ty\n");
  ASSERT_TRUE(fromexcel(ctx, kList));
  EXPECT_EQ(fields()[0].name, "X2024");
  EXPECT_EQ(fields()[1].name, "X01_07_25");

  // A row-2 text wider than the engine's widest field is cut to it.
  list("t\n" + std::string(300, 'w') + "\n");
  ASSERT_TRUE(fromexcel(ctx, kList));
  EXPECT_EQ(fields()[0].width, 254);

  // No header at all: no work cursor, and the earlier one is not left behind.
  list("\t\t\n1\t2\n");
  ASSERT_TRUE(fromexcel(ctx, kList));
  EXPECT_EQ(workCursorArea(ctx), 0);

  // A number that does not fit N(14,4) reaches the error handler.
  list("n\n1\n12345678901\n");
  try {
    fromexcel(ctx, kList);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 39);
    EXPECT_NE(std::string(e.what()).find("fila 3"), std::string::npos);
  }
}

// A value the table refuses far down a long list ends the import there: the
// rows before it are records, its own row keeps the cells before the one
// refused, as a record appended and filled cell by cell would.
TEST_F(ImportTest, AValueRefusedInALongListLeavesTheRowsBeforeIt) {
  std::string rows = "tip\tn\tk\n";
  for (int r = 2; r <= 300; ++r)
    rows += "T" + std::to_string(r) + "\t" + (r == 150 ? "12345678901" : std::to_string(r) + ".125") + "\t7\n";
  list(rows);
  try {
    fromexcel(ctx, kList);
    FAIL() << "the import went on";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 39);
    EXPECT_NE(std::string(e.what()).find("(fila 150, N)"), std::string::npos) << e.what();
  }
  ASSERT_EQ(records(), 149);
  const std::vector<Value> n = column("n"), k = column("k"), tip = column("tip");
  EXPECT_EQ(n[0], Value(2.125));
  EXPECT_EQ(n[147], Value(149.125));
  EXPECT_EQ(trimmed(tip[148]), "T150");
  EXPECT_EQ(n[148], Value(0));
  EXPECT_EQ(k[147], Value(7));
  EXPECT_EQ(k[148], Value(0));
}

TEST_F(ImportTest, MissingAndUnreadableFiles) {
  EXPECT_TRUE(fromexcel(ctx, kList));  // no file: nothing done, nothing shown
  EXPECT_EQ(workCursorArea(ctx), 0);
  EXPECT_EQ(exportLayout(ctx), nullptr);
  EXPECT_TRUE(screen.shown.empty());

  list("tip\nFC\n");
  ASSERT_TRUE(fromexcel(ctx, kList));
  list(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "binary workbook");
  EXPECT_FALSE(fromexcel(ctx, kList));
  EXPECT_EQ(screen.texts("box"), std::vector<std::string>{"No se pudo abrir Excel"});
  EXPECT_EQ(records(), 2);  // the earlier work cursor stays as it was
}

TEST_F(ImportTest, ReadsNoFurtherThanRow65536) {
  std::string body = "n\n";
  for (int r = 2; r <= 65540; ++r) body += std::to_string(r) + "\n";
  list(body);
  ASSERT_TRUE(fromexcel(ctx, kList));
  EXPECT_EQ(records(), 65535);
  tableEngine(ctx).goTop(workCursorArea(ctx));
  tableEngine(ctx).skip(workCursorArea(ctx), 65534);
  EXPECT_EQ(xvalue(ctx, "n"), Value(65536));
}

TEST(SheetCell, TheGeneralFormatReadsTexts) {
  RunSettings s;
  applyRunSettings(s);
  struct Case {
    const char* text;
    Value want;
  } cases[] = {
      {"123", 123},
      {" -4.5 ", -4.5},
      {"1,234.5", 1234.5},
      {"12,34", "12,34"},
      {"(7)", -7},
      {"50%", 0.5},
      {"1e3", 1000},
      {"12.50abc", "12.50abc"},
      {"", Value::null()},
      {"  ", "  "},
      {"01/07/25", ymd(2025, 7, 1)},
      {"1-7-2025", ymd(2025, 7, 1)},
      {"31/02/25", "31/02/25"},
      {"01/07/1850", "01/07/1850"},
      {"01/07/25 13:05", DateTime{ymd(2025, 7, 1), 13 * 3600 + 5 * 60}},
      {"01/07/25 00:00", ymd(2025, 7, 1)},
      {"01.07.25", "01.07.25"},
      {"FC", "FC"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sheet::readCell(c.text, s), c.want) << c.text;
}

// Every number of a cell reads as the nearest double to its decimal text,
// whichever way it is read: short ones, long ones, with and without a point.
TEST(SheetCell, NumbersReadAsTheNearestDouble) {
  RunSettings s;
  applyRunSettings(s);
  std::mt19937_64 rng(17);
  for (int i = 0; i < 200000; ++i) {
    std::string digits = std::to_string(rng() % 1000000000000000000ull);
    digits = digits.substr(0, 1 + rng() % digits.size());
    const size_t point = rng() % (digits.size() + 2);
    if (point <= digits.size() && rng() % 4) digits.insert(point, ".");
    if (digits == ".") continue;
    const Value v = Sheet::readCell(digits, s);
    ASSERT_TRUE(v.isNumber()) << digits;
    ASSERT_EQ(v.number(), std::strtod(digits.c_str(), nullptr)) << digits;
  }
}

TEST(Xcast, ConvertsByKindAndLetter) {
  ui::ScriptedScreen screen;
  RunContext ctx(screen, Config(), fs::temp_directory_path());
  applyRunSettings(ctx.settings);
  const DateTime t{ymd(2025, 7, 1), 13 * 3600 + 5 * 60 + 9};
  struct Case {
    Value in;
    const char* letter;
    Value want;
  } cases[] = {
      {"FC", "C", "FC"},
      {12.5, "N", 12.5},
      {ymd(2025, 7, 1), "C", "01/07/25"},
      {"01/07/25", "D", ymd(2025, 7, 1)},
      {"no date", "D", Date()},
      {12.5, "C", "13"},
      {-12.5, "C", "-13"},
      {123456789012.4, "C", "123456789012"},
      {"12.50abc", "N", 12.5},
      {"abc", "N", 0},
      {ymd(2025, 7, 1), "T", DateTime{ymd(2025, 7, 1), 0}},
      {t, "D", ymd(2025, 7, 1)},
      {"01/07/25 13:05:09", "T", t},
      {"x", "T", DateTime()},
      {t, "C", "01/07/25 13:05:09"},
      {true, "C", ""},
      {Value::null(), "N", 0},
      {1, "D", Date()},
      {1, "T", DateTime()},
      {"x", "L", false},
      {1, "Q", Value::null()},
      {Value::null(), "C", ""},
      {1, "n", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xcast(ctx, c.in, c.letter), c.want) << plainText(c.in, ctx.settings) << " to " << c.letter;
}
