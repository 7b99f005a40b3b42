// xexport's destinations by format code: delimited and fixed-width text,
// the table file, the RTF table, the older spreadsheet formats, the screen
// window and the printer; the order in which codes match, field lists, and
// the caller's current table.

#include "kernel/export/xexport.h"

#include <unistd.h>

#include "platform/base/codepage.h"
#include "platform/workbook/sheet_stream.h"
#include "tests/kernel/export/export_fixture.h"
#include "tests/support/private_cups.h"

namespace quelvo::testing {
namespace {

namespace fs = std::filesystem;

// Each test fills a work cursor, calls xexport with a format code and compares what comes out:
// bytes on disk, facts read back through Python or LibreOffice, the recorded screen, or the data a
// private CUPS printer received. Checks that need an outside program run where it is present.
// Several refusals are tested over a file already holding "earlier", which shows that the failed
// export left it alone. The cursor and its record position live in ctx, so they carry from one
// step of a test to the next. ymd dereferences what fromYmd returns, so it must be given real
// dates.
Date ymd(int y, int m, int d) { return *Date::fromYmd(y, m, d); }

class XexportTest : public ExportRun {
 protected:
  // Four fields of each kind and two records.
  void list() {
    // The values are picked for their edge cases. "Peña<tab>tab" is exactly 8 characters and fills
    // CODIGO, and it holds a non-ASCII letter and a tab. The second record has quotes and a blank
    // in its text, a negative number, an empty date and a false logical.
    cursor({{"CODIGO", "C", 8}, {"IMPORTE", "N", 10, Value(2)}, {"FECHA", "D", 8}, {"OK", "L", 1}},
           {{Value("Peña\ttab"), Value(1234.5), Value(ymd(2025, 7, 1)), Value(true)},
            {Value("B \"x\""), Value(-2), Value(Date()), Value(false)}});
  }
  std::string file(const char* name) { return (dir / name).string(); }
  std::string bytes(const char* name) { return slurp(dir / name); }
};

TEST_F(XexportTest, TextDestinations) {
  list();
  struct Case {
    const char* format;
    const char* file;
    const char* fields;
    // The literals break after \xF1 because a hex escape takes every hex digit that follows, and
    // the next letter, "a", is one.
    std::string want;  // in the Windows code page
  } cases[] = {
      {"TXT", "a.txt", "",
       "\"Pe\xF1"
       "a\ttab\"\t1234.50\t01/07/2025\tT\r\n"
       "\"B \"\"x\"\"\"\t-2.00\t\tF\r\n"},
      {"txt", "b.txt", "ok, codigo",
       "T\t\"Pe\xF1"
       "a\ttab\"\r\nF\t\"B \"\"x\"\"\"\r\n"},
      {"TXB", "c.txt", "",
       "Pe\xF1"
       "a\ttab 1234.50 01/07/2025 T\r\n"
       "\"B \"\"x\"\"\" -2.00  F\r\n"},
      {"DAT", "d.txt", "",
       "Pe\xF1"
       "a\ttab   1234.5020250701T\r\n"
       "B \"x\"        -2.00        F\r\n"},
      {"DAT", "e", "importe", "   1234.50\r\n     -2.00\r\n"},
  };
  // What the cases tell apart: TXT quotes texts and doubles inner quotes; TXB parts fields with a
  // blank and quotes the text that holds blanks and quotes, but not the one with just a tab; DAT
  // pads to the field widths 8, 10, 8 and 1 and writes the date as yyyymmdd. The empty date leaves
  // two separators side by side in TXT and TXB, and 8 blanks in DAT.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.file);
    xexport(ctx, file(c.file), c.format, c.fields);
    // The case "e" has no extension and must land in e.txt; the other names are kept as given.
    const std::string name = fs::path(c.file).has_extension() ? c.file : std::string(c.file) + ".txt";
    EXPECT_EQ(slurp(dir / name), c.want);
  }
}

TEST_F(XexportTest, TableFileRtfAndTheOlderFormats) {
  list();
  // The list reverses the cursor's order and omits two fields, so the reopened table shows that
  // the list decides both the choice and the order of columns.
  xexport(ctx, file("tabla"), "DBF", "importe,codigo");
  {
    auto& e = tableEngine(ctx);
    // The file is read back through the engine in an area of its own, so the work cursor stays
    // open for the exports that follow.
    const int a = e.freeArea();
    e.openFile(a, "leida", dir / "tabla.dbf", false);
    // An ASSERT, because the next check indexes the first field.
    ASSERT_EQ(e.fields(a).size(), 2u);
    EXPECT_EQ(e.fields(a)[0].name, "IMPORTE");
    // std::get also checks the type: it throws if the column came back as anything but a number.
    EXPECT_EQ(std::get<double>(e.value(a, "importe")), 1234.5);
    e.close(a);
  }
  xexport(ctx, file("t.rtf"), "RTF");
  const std::string rtf = bytes("t.rtf");
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u);
  EXPECT_NE(rtf.find("\\b CODIGO\\b0\\cell"), std::string::npos);
  // ñ is U+00F1, decimal 241. The "?" after it is what a reader without Unicode support shows
  // instead. The tab in the data becomes the control word \tab.
  EXPECT_NE(rtf.find("Pe\\u241?a\\tab tab\\cell"), std::string::npos);
  EXPECT_NE(rtf.find("\\qr 1234.50\\cell"), std::string::npos);
  // Paper sizes are in twips, 1440 to the inch: 12240 by 15840 is 8.5 by 11 inches.
  EXPECT_NE(rtf.find("\\paperw12240\\paperh15840"), std::string::npos);  // four fields fit upright
  // \fs counts half points, so 18 is 9 points.
  EXPECT_NE(rtf.find("\\fs18"), std::string::npos);
  // \pard resets the paragraph, so the logical's cell does not carry over the right alignment of
  // the number before it.
  EXPECT_NE(rtf.find(" 01/07/2025\\cell\n\\pard\\intbl T\\cell"), std::string::npos);
  if (haveLibreOffice()) {
    const fs::path txt = libreOfficeConvert(dir / "t.rtf", "txt:Text", dir / "rtf");
    ASSERT_FALSE(txt.empty());
    EXPECT_NE(slurp(txt).find("1234.50"), std::string::npos);
  }
  struct Case {
    const char* format;
    const char* name;
    // The file expected on disk. A name without an extension gets the one that belongs to its
    // format, so "y" as WK1 becomes y.wk1, and an empty format gives the same kind of file as XL5.
    const char* made;
    workbook::FileKind kind;
  } cases[] = {{"", "v", "v.xls", workbook::FileKind::CompoundFile},
               {"XL5", "w.xls", "w.xls", workbook::FileKind::CompoundFile},
               {"XLS", "x", "x.xls", workbook::FileKind::BiffStream},
               {"WK1", "y", "y.wk1", workbook::FileKind::Other},
               {"WKS", "z", "z.wks", workbook::FileKind::Other}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    xexport(ctx, file(c.name), c.format, "codigo,importe");
    // Stops here if the file is missing, since its kind could not be judged.
    ASSERT_TRUE(fs::exists(dir / c.made));
    EXPECT_EQ(workbook::fileKind(dir / c.made), c.kind);
  }
  // A plain return, not a skip: the checks above have already run and their result should stand.
  if (!havePythonModule("xlrd")) return;
  const auto f = pythonFacts(R"(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print("shape=%dx%d" % (s.nrows, s.ncols))
print("a2=%s" % s.cell_value(1, 0))
print("b3=%s" % s.cell_value(2, 1))
)",
                             {(dir / "v.xls").string()});
  // Three rows are the headings and two records. xlrd counts from 0, so cell_value(1, 0) is A2,
  // the first record.
  EXPECT_EQ(f.at("shape"), "3x2");
  EXPECT_EQ(f.at("a2"), "Peña\ttab");
  EXPECT_EQ(f.at("b3"), "-2.0");
}

// The table file as dbfread reads it: its records, and the day it was
// written as the header's last-update date (it was the library's own
// 1995-07-26 whatever the day).
TEST_F(XexportTest, ATableFileCarriesTheDayItWasWritten) {
  if (!havePythonModule("dbfread")) GTEST_SKIP() << "no dbfread";
  auto today = [] {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &t);
    return std::string(buf);
  };
  list();
  // The day is taken on both sides of the export. If midnight passes during the call, the file may
  // rightly carry either date, and the check below accepts both.
  const std::string before = today();
  xexport(ctx, file("tabla"), "DBF");
  const std::string after = today();
  const auto f = pythonFacts(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding="cp1252")
print("date=%s" % t.date.isoformat())
rows = list(t)
print("count=%d" % len(rows))
print("first=%s|%s|%s|%s" % (rows[0]["CODIGO"], rows[0]["IMPORTE"], rows[0]["FECHA"], rows[0]["OK"]))
)",
                             {(dir / "tabla.dbf").string()});
  // The text after << is evaluated only when the check fails, so at("error") is reached only when
  // that key exists.
  ASSERT_EQ(f.count("error"), 0u) << f.at("error");
  EXPECT_TRUE(f.at("date") == before || f.at("date") == after) << f.at("date") << ", written on " << before;
  EXPECT_EQ(f.at("count"), "2");
  // The four values come back typed: a float, a date that prints as ISO and a Python bool. The tab
  // inside the text survives too.
  EXPECT_EQ(f.at("first"), "Peña\ttab|1234.5|2025-07-01|True");
}

// The RTF table of a 13-field sales list as LibreOffice prints it: every
// heading and every column on the page (the table was 20,760 twips wide
// on an upright Letter page, and 7 columns fell off it), its dates and
// logicals as delimited text writes them; and what no page can hold is
// refused.
TEST_F(XexportTest, AnRtfTableFitsItsPage) {
  // Kept apart from the field definitions so that the printed page can be searched for each
  // heading; it must name the same 13 fields as the cursor below.
  const std::vector<const char*> headings = {"FECHA",       "NUMERO",   "CLIENTE", "VENDEDOR",  "PRODUCTO",
                                             "DESCRIPCION", "CANTIDAD", "PRECIO",  "DESCUENTO", "IMPORTE",
                                             "MONEDA",      "PAGADO",   "ALTA"};
  cursor({{"FECHA", "D", 8},
          {"NUMERO", "N", 8},
          {"CLIENTE", "C", 30},
          {"VENDEDOR", "C", 20},
          {"PRODUCTO", "C", 20},
          {"DESCRIPCION", "C", 40},
          {"CANTIDAD", "N", 10, Value(3)},
          {"PRECIO", "N", 12, Value(4)},
          {"DESCUENTO", "N", 6, Value(2)},
          {"IMPORTE", "N", 14, Value(2)},
          {"MONEDA", "N", 2},
          {"PAGADO", "L", 1},
          {"ALTA", "T", 8}},
         {{Value(ymd(2025, 4, 2)), Value(1017), Value("Ángela Núñez Rodríguez y Cía. SA"),
           Value("Vendedora de Montevideo"), Value("Producto número 12345"),
           Value("Descripción larga del artículo vendido hoy"), Value(12.5), Value(1234.5678), Value(-5),
           Value(-123456789.12), Value(2), Value(true), Value(DateTime{ymd(2025, 4, 2), 37800})}});
  xexport(ctx, file("ventas.rtf"), "RTF");
  const std::string rtf = bytes("ventas.rtf");
  // Four fields stood upright in the test above; these 13 turn the page on its side.
  EXPECT_NE(rtf.find("\\landscape"), std::string::npos);
  EXPECT_NE(rtf.find(" 02/04/2025\\cell"), std::string::npos);
  EXPECT_NE(rtf.find(" T\\cell"), std::string::npos);
  // The 37800 in the record is seconds after midnight: 10 hours are 36000, and the other 1800 make
  // 10:30.
  EXPECT_NE(rtf.find(" 02/04/2025 10:30:00\\cell"), std::string::npos);
  // Needs both programs, one to lay the page out and one to read its text. Only this step can show
  // that columns are really on the page, as the RTF source holds them either way.
  if (haveLibreOffice() && havePdfToText()) {
    const fs::path pdf = libreOfficeConvert(dir / "ventas.rtf", "pdf", dir / "pdf");
    ASSERT_FALSE(pdf.empty());
    const std::string shown = pdfText(pdf);
    for (const char* h : headings) EXPECT_NE(shown.find(h), std::string::npos) << h << " in\n" << shown;
    for (const char* v : {"02/04/2025", "1017", "-123456789.12", "1234.5678", "10:30:00"})
      EXPECT_NE(shown.find(v), std::string::npos) << v << " in\n" << shown;
    // Guards against the ".T." spelling of logicals; the cell must read T.
    EXPECT_EQ(shown.find(".T."), std::string::npos) << shown;
  }
  // 37 columns of 3 characters fill a row on the page's side in 6 points;
  // 38 fields cannot be laid out at all.
  xuse(ctx);
  std::vector<Field> many;
  // One field more than the 37 that fit, the smallest table that must be refused.
  for (int i = 0; i < 38; ++i) many.push_back({"F" + std::to_string(i), "C", 10});
  cursor(many, {std::vector<Value>(38, Value("diez letra"))});
  // Put in place before the call, so the last check of the test can tell an untouched file from
  // one that was emptied or partly written.
  put(dir / "ancha.rtf", "earlier");
  try {
    xexport(ctx, file("ancha.rtf"), "RTF");
    // Reached only when xexport returns normally. An error of another type is not caught below and
    // fails the test by itself.
    ADD_FAILURE() << "not refused";
  } catch (const RuntimeError& x) {
    EXPECT_NE(std::string(x.what()).find("La tabla de 38 campos no cabe en una página; en RTF caben 37"), std::string::npos)
        << x.what();
  }
  EXPECT_EQ(bytes("ancha.rtf"), "earlier");
}

TEST_F(XexportTest, AReadOnlyWindowTitledReporte) {
  list();
  xexport(ctx, "ignored", "SCR", "codigo,fecha");
  // Exactly one window, and a guard for the index and back() used next.
  ASSERT_EQ(screen.texts("browse").size(), 1u);
  EXPECT_EQ(screen.shown.back().title, "Reporte");
  // The window writes dates with a two-digit year and an empty date as blanks between slashes,
  // unlike the text formats. The tab inside "Peña<tab>tab" is data, so a row cannot be split at
  // tabs to count its columns.
  EXPECT_EQ(screen.texts("browse")[0], "CODIGO\tFECHA\nPeña\ttab\t01/07/25\nB \"x\"\t  /  /  ");
  EXPECT_EQ(screen.lastTableWindow.fontName, "Courier New");
  EXPECT_EQ(screen.lastTableWindow.fontPoints, 9);
  EXPECT_EQ(screen.lastTableWindow.top, 5);
  EXPECT_EQ(screen.lastTableWindow.right, 60);
}

TEST_F(XexportTest, APrinterListingAfterThePrinterChoice) {
  // Root is required as well as the programs, so an ordinary test run skips this.
  if (!haveCups() || geteuid() != 0) GTEST_SKIP() << "needs cupsd and lpadmin, run as root";
  PrivateCups cups;
  std::string why;
  ASSERT_TRUE(cups.start({"caja", "oficina"}, &why)) << why;
  list();
  // One answer for each export below: the first menu is dismissed, the second picks entry 2, which
  // is "oficina" because entries count from 1.
  screen.menuChoices = {std::nullopt, 2};
  xexport(ctx, "", "PRN", "codigo,importe");  // dismissed: nothing printed
  xexport(ctx, "", "PRN", "codigo,importe");
  // The menu must come up both times; the dismissed choice is not remembered.
  EXPECT_EQ(screen.texts("popup"), (std::vector<std::string>{"caja\noficina", "caja\noficina"}));
  // The port holds one listing, so the dismissed call sent nothing. Columns are as wide as the
  // fields with a blank between: CODIGO takes 8 and the blank makes 9, so IMPORTE starts at column
  // 10. Numbers stand to the right in their 10 places, and a form feed ends the job.
  EXPECT_EQ(cups.ports["oficina"].received(), text::encodeCp1252("CODIGO   IMPORTE\r\n"
                                                                 "Peña\ttab    1234.50\r\n"
                                                                 "B \"x\"         -2.00\r\n\f"));
}

TEST_F(XexportTest, CodesFieldListsAndTheCurrentTable) {
  list();
  auto& e = tableEngine(ctx);
  const int other = e.freeArea();
  e.create(other, "otra", {{"X", 'C', 1, 0}});
  // Another table is made current, so xexport has to find the work cursor by itself and afterwards
  // put the caller's table back.
  e.select(other);
  xexport(ctx, file("m.txt"), "TXTX");  // a code that begins with TXT is TXT
  EXPECT_FALSE(bytes("m.txt").empty());
  EXPECT_EQ(e.current(), other);  // the caller's table is current again
  struct Case {
    const char* what;
    const char* format;
    const char* name;
    const char* fields;
    int error;
  } cases[] = {{"an unknown code", "XYZ", "q", "", kErrInvalidArgument},
               {"a field the work cursor lacks", "TXT", "q.txt", "codigo,nada", kErrVariableMissing},
               {"no file name", "TXT", "", "", kErrInvalidArgument},
               {"a folder that does not exist", "TXT", "no/such/folder/q.txt", "", kErrWrite}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // An empty name is passed as it is; through file() it would become the path of the folder
      // and test something else.
      xexport(ctx, c.name[0] ? file(c.name) : "", c.format, c.fields);
      ADD_FAILURE() << "not refused";
    } catch (const RuntimeError& x) {
      EXPECT_EQ(x.number(), c.error) << x.what();
    }
    // The caller's table must come back after a refusal too, not just after success.
    EXPECT_EQ(e.current(), other);
  }
  // A text longer than a format holds: nothing written, the error says why.
  xaddatt(ctx, "LARGO", "C", 250);
  // The message below names record 1, so the long text has to go into the first record.
  xgoTop(ctx);
  xreplace(ctx, "largo", Value(std::string(245, 'x')));
  put(dir / "l.wk1", "earlier");
  try {
    xexport(ctx, file("l.wk1"), "WK1", "largo");
    ADD_FAILURE() << "not refused";
  } catch (const RuntimeError& x) {
    // The message must lead the user to the cell: record, field and the length found.
    EXPECT_NE(std::string(x.what()).find("registro 1, campo LARGO"), std::string::npos) << x.what();
    EXPECT_NE(std::string(x.what()).find("245"), std::string::npos) << x.what();
  }
  EXPECT_EQ(bytes("l.wk1"), "earlier");
  xexport(ctx, file("l.xls"), "XL5", "largo");  // 245 characters fit Excel 5.0
  // A letter that 1-2-3 does not carry: refused, never written as "?".
  xgoTop(ctx);
  // From the first record to the second, the one the next message must name.
  xskip(ctx);
  xreplace(ctx, "codigo", Value("Ángela"));
  try {
    xexport(ctx, file("l.wk1"), "WK1", "codigo");
    ADD_FAILURE() << "not refused";
  } catch (const RuntimeError& x) {
    // Naming record 2 also shows that the ñ of record 1 is accepted; the letter refused is "Á".
    EXPECT_NE(std::string(x.what()).find("registro 2, campo CODIGO, tiene el carácter \"Á\""), std::string::npos)
        << x.what();
  }
  // Still the bytes put there before the first refusal, so neither failed export touched them.
  EXPECT_EQ(bytes("l.wk1"), "earlier");
  xuse(ctx);
  EXPECT_THROW(xexport(ctx, file("n.txt"), "TXT"), RuntimeError);  // no work cursor
}

}  // namespace
}  // namespace quelvo::testing
