// The rules of the base class, on small classes of our own (testclasses.sdt).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "sdt_fixture.h"
#include "testclasses.h"
#include "tests/support/raises.h"

namespace quelvo {
namespace {

using testing::raises;
using testing::SdtRun;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
const std::string kNs = "http://example.test/sdt";

// Each test gets its own run on the small test table, so the expected names and orders below
// depend on that table and on testclasses.h together.
class Rules : public ::testing::Test {
 protected:
  SdtRun run{XSDT_TEST_DATA};
  RunContext& ctx() { return run.ctx(); }
};

// Everything of tKinds that is written when the object is otherwise empty:
// dates always, the zero-flagged number in both forms.
const std::string kKindsEmptyInside = "<NumZ>0</NumZ><Fecha></Fecha><Hora></Hora>";

TEST_F(Rules, MemberRuleByKindAndFlag) {
  // Each case fills a new object and gives the expected inside of both written forms, since
  // toString and toXml do not treat empty members alike.
  struct Case {
    const char* what;
    std::function<void(tKinds&)> fill;
    std::string element;   // what toString writes inside <Kinds version="">
    std::string document;  // inside the root of toXml
  };
  const std::string e = kKindsEmptyInside;
  // The one difference for an empty object: toXml writes the flagged text as an empty element,
  // toString leaves it out.
  const std::string eDoc = "<TxtZ></TxtZ>" + e;
  std::vector<Case> cases = {
      {"all empty", [](tKinds&) {}, e, eDoc},
      {"text escaped as canonical XML", [](tKinds& k) { k.txt = "a<b&c>\"d'\r"; },
       "<Txt>a&lt;b&amp;c&gt;\"d'&#xD;</Txt>" + e, "<Txt>a&lt;b&amp;c&gt;\"d'&#xD;</Txt>" + eDoc},
      {"blank text is not written", [](tKinds& k) { k.txt = "   "; }, e, eDoc},
      {"flagged text written", [](tKinds& k) { k.txtz = "z"; }, "<TxtZ>z</TxtZ>" + e, "<TxtZ>z</TxtZ>" + e},
      {"number", [](tKinds& k) { k.num = 1234567.891; }, "<Num>1234567.891</Num>" + e,
       "<TxtZ></TxtZ><Num>1234567.891</Num>" + e},
      {"negative whole number", [](tKinds& k) { k.num = -3; }, "<Num>-3</Num>" + e, "<TxtZ></TxtZ><Num>-3</Num>" + e},
      {"flagged number not zero", [](tKinds& k) { k.numz = 0.5; }, "<NumZ>0.5</NumZ><Fecha></Fecha><Hora></Hora>",
       "<TxtZ></TxtZ><NumZ>0.5</NumZ><Fecha></Fecha><Hora></Hora>"},
      {"date and date-time through their masks",
       [](tKinds& k) {
         k.fecha = *Date::fromYmd(2024, 3, 5);
         // The time is in seconds after midnight: 14:07:09 is 50829. The mask has no seconds, so
         // the 9 is lost in the expected text.
         k.hora = DateTime{*Date::fromYmd(2024, 12, 31), 14 * 3600 + 7 * 60 + 9};
       },
       "<NumZ>0</NumZ><Fecha>2024/03/05</Fecha><Hora>2024/12/31 14:07</Hora>",
       "<TxtZ></TxtZ><NumZ>0</NumZ><Fecha>2024/03/05</Fecha><Hora>2024/12/31 14:07</Hora>"},
      {"logical never written", [](tKinds& k) { k.flag = true; }, e, eDoc},
      {"blank element name never written", [](tKinds& k) { k.hidden = "x"; }, e, eDoc},
      {"child under the container's name", [](tKinds& k) { k.child.a = "x"; }, e + "<Child><A>x</A></Child>",
       eDoc + "<Child><A>x</A></Child>"},
      {"empty child skipped", [](tKinds& k) { k.child.b = 0; }, e, eDoc},
      {"signature and version names never written",
       [](tKinds& k) {
         // All three are filled together, and the output must equal that of an empty object.
         k.sigvalue = "s";
         k.sig = "s";
         k.verinfo = "v";
       },
       e, eDoc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tKinds k(ctx());
    c.fill(k);
    EXPECT_EQ(k.toString(), "<Kinds version=\"\">" + c.element + "</Kinds>");
    EXPECT_EQ(k.toXml(), kDecl + "<Kinds version=\"\" xmlns=\"" + kNs + "\">" + c.document + "</Kinds>");
  }
}

TEST_F(Rules, VersionIsAnAttribute) {
  tKinds k(ctx());
  k.version = "1.0";
  // The version is in neither inner text: it stands in the root tag, before the namespace.
  EXPECT_EQ(k.toXml(),
            kDecl + "<Kinds version=\"1.0\" xmlns=\"" + kNs + "\"><TxtZ></TxtZ>" + kKindsEmptyInside + "</Kinds>");
  EXPECT_EQ(k.toString(), "<Kinds version=\"1.0\">" + kKindsEmptyInside + "</Kinds>");
}

TEST_F(Rules, EmptyObjectWritesOnlyItsRoot) {
  // This class has no dates and no flagged members, so unlike tKinds it has nothing to write when
  // empty.
  tMatch m(ctx());
  EXPECT_TRUE(m.esNulo());
  EXPECT_EQ(m.toXml(), kDecl + "<Match xmlns=\"" + kNs + "\"></Match>");
  EXPECT_EQ(m.toString(), "<Match></Match>");
}

// Being empty and being written are separate rules. A signature text makes the object count as
// filled though it is never written, while a logical or a member without element name does not
// count at all.
TEST_F(Rules, Emptiness) {
  struct Case {
    const char* what;
    std::function<void(tKinds&)> fill;
    bool empty;
  };
  std::vector<Case> cases = {
      {"nothing", [](tKinds&) {}, true},
      {"blank text", [](tKinds& k) { k.txt = " \t"; }, true},
      {"number", [](tKinds& k) { k.num = 1; }, false},
      {"date", [](tKinds& k) { k.fecha = *Date::fromYmd(2020, 1, 1); }, false},
      {"logical", [](tKinds& k) { k.flag = true; }, true},
      {"member without element name", [](tKinds& k) { k.hidden = "x"; }, true},
      {"signature counts here", [](tKinds& k) { k.sig = "x"; }, false},
      {"child with content", [](tKinds& k) { k.child.b = 2; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tKinds k(ctx());
    c.fill(k);
    EXPECT_EQ(k.esNulo(), c.empty);
  }
}

// A member is filled when its element name begins the tag, with letter case respected. Code
// therefore also takes Codex and CodeExt, but CodeExt does not take Code.
TEST_F(Rules, MatchingByBeginningOfTag) {
  struct Case {
    const char* what;
    std::string body;
    std::string code, codeext;
    double amount;
  };
  // Every case starts from code "old", codeext "" and amount 7.
  std::vector<Case> cases = {
      {"exact", "<Code>A</Code>", "A", "", 7},
      {"namespace prefix stripped", "<p:Code xmlns:p=\"urn:x\">A</p:Code>", "A", "", 7},
      {"longer tag matches", "<Codex>A</Codex>", "A", "", 7},
      {"a longer element name fills both", "<CodeExt>B</CodeExt>", "B", "B", 7},
      {"letter case counts", "<code>A</code><CODE>B</CODE>", "old", "", 7},
      {"blank text leaves the member", "<Code>  </Code><Amount> </Amount>", "old", "", 7},
      {"number at the start of the text", "<Amount>12.5kg</Amount>", "old", "", 12.5},
      {"text that is no number gives 0", "<Amount>kg</Amount>", "old", "", 0},
      {"negative number", "<Amount>-0.75</Amount>", "old", "", -0.75},
      {"entity references are not expanded",
       "<!DOCTYPE Match [<!ENTITY e \"EXPANDED\">]><Match><Code>&e;</Code></Match>", "old", "", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tMatch m(ctx());
    // The starting values tell a member that was left alone from one that was set: "old" or 7
    // surviving means that reading never touched it. A plain "kg" in Amount does touch it and
    // gives 0.
    m.code = "old";
    m.amount = 7;
    // The DOCTYPE case is already a whole document, as the declaration has to stand before the
    // root; the others are only the inside of one.
    std::string text = c.body.rfind("<!DOCTYPE", 0) == 0 ? c.body : "<Match>" + c.body + "</Match>";
    auto path = run.file("m.xml", text);
    EXPECT_EQ(m.FromXml(path), FromXmlResult::Read);
    EXPECT_EQ(m.code, c.code);
    EXPECT_EQ(m.codeext, c.codeext);
    EXPECT_EQ(m.amount, c.amount);
  }
}

TEST_F(Rules, ReadingKindsAndVersion) {
  tKinds k(ctx());
  k.version = "keep";
  auto path = run.file("k.xml",
                       "<Kinds version=\"2.1\"><Fecha>2024-03-05</Fecha><Hora>2024/03/05 09:30</Hora>"
                       "<Child><A>a</A><B>4</B></Child><signature>sig</signature><Flag>true</Flag></Kinds>");
  ASSERT_EQ(k.FromXml(path), FromXmlResult::Read);
  EXPECT_EQ(k.version, "2.1");
  EXPECT_EQ(k.fecha, *Date::fromYmd(2024, 3, 5));
  // 9:30 is 34200 seconds after midnight. The two dates in the file use different separators, and
  // both are accepted.
  EXPECT_EQ(k.hora, (DateTime{*Date::fromYmd(2024, 3, 5), 9 * 3600 + 30 * 60}));
  EXPECT_EQ(k.child.a, "a");
  EXPECT_EQ(k.child.b, 4);
  EXPECT_EQ(k.sig, "sig");  // read, though never written
  // Logicals are left out in both directions: the element is present with "true" and the member
  // stays false.
  EXPECT_FALSE(k.flag);

  // A date not written year first is the empty date.
  auto other = run.file("k2.xml", "<Kinds><Fecha>05/03/2024</Fecha></Kinds>");
  // The same object is read a second time without clearing, so what the new file does not mention
  // keeps its earlier value.
  ASSERT_EQ(k.FromXml(other), FromXmlResult::Read);
  EXPECT_TRUE(k.fecha.empty());
  EXPECT_EQ(k.version, "2.1");  // no version attribute: left as it was

  // A root with a version but no child elements leaves version as it was.
  tKinds j(ctx());
  j.version = "keep";
  ASSERT_EQ(j.FromXml(run.file("k3.xml", "<Kinds version=\"9\"/>")), FromXmlResult::Read);
  EXPECT_EQ(j.version, "keep");
}

TEST_F(Rules, FromXmlOnMissingAndBrokenFiles) {
  tTree t(ctx());
  t.title = "before";
  EXPECT_EQ(t.FromXml((run.dir() / "absent.xml").string()), FromXmlResult::NoFile);
  // The root is never closed, so parsing fails as a whole. The title inside was complete, yet it
  // must not reach the object.
  EXPECT_EQ(t.FromXml(run.file("broken.xml", "<Tree><Title>after</Title>")), FromXmlResult::NotXml);
  EXPECT_EQ(t.title, "before");
  // An external entity is never fetched.
  auto secret = run.file("secret.txt", "SECRET");
  // The entity points to a file that does exist, so a parser that fetched it would put SECRET into
  // the title.
  auto path = run.file("xxe.xml",
                       "<!DOCTYPE Tree [<!ENTITY x SYSTEM \"file://" + secret + "\">]><Tree><Title>&x;</Title></Tree>");
  t.FromXml(path);
  EXPECT_EQ(t.title, "before");
}

TEST(Collection, AddRemoveAndGrowth) {
  sdtCollection c;
  EXPECT_TRUE(c.esNulo());
  // Room for 1000 items is there from the start; _tope is the number of slots, count the number in
  // use.
  EXPECT_EQ(c._tope, 1000);
  c.remove();  // empty: nothing happens
  EXPECT_EQ(c.count, 0);
  for (int i = 1; i <= 3; ++i) c.add(SdtItem(std::string("t") + std::to_string(i)));
  // Removing by number empties the slot but moves nothing, so the later items keep their numbers
  // and count stays at 3.
  c.remove(2);
  EXPECT_EQ(c.count, 3);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(c.Item(2)));
  EXPECT_FALSE(c.esNulo());
  // Without a number the last slot goes: first t3, which leaves 2, then the hole, which leaves 1.
  c.remove();
  EXPECT_EQ(c.count, 2);
  c.remove();  // slot 2 is a hole: it empties it and count goes to 1
  EXPECT_EQ(c.count, 1);
  c.remove(5000);  // beyond the slots: nothing
  EXPECT_EQ(c.count, 1);
  // A number outside the slots, negative ones included, gives an empty item instead of an error.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(c.Item(5000)));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(c.Item(-1)));

  sdtCollection big;
  for (int i = 1; i <= 1001; ++i) big.add(SdtItem(static_cast<double>(i)));
  // The 1001st item finds all 1000 slots full and takes the room to 2000. The checks below look on
  // both sides of that boundary.
  EXPECT_EQ(big._tope, 2000);
  EXPECT_EQ(big.count, 1001);
  for (int i : {1, 500, 1000, 1001}) EXPECT_EQ(std::get<double>(big.Item(i)), i);
  big.clear();
  EXPECT_EQ(big.count, 0);
  // Clearing empties the items but keeps the slots already obtained.
  EXPECT_EQ(big._tope, 2000);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(big.Item(1)));
}

// Builds one list item. A quantity of 0 counts as empty, so such an item is written without its
// Qty element.
std::unique_ptr<tItem> item(RunContext& ctx, const std::string& name, double qty) {
  auto i = std::make_unique<tItem>(ctx);
  i->name = name;
  i->qty = qty;
  return i;
}

// Covers the list forms one by one: items under their own name, under another name, inside an
// enclosing element, and as plain texts.
TEST_F(Rules, CollectionsWrittenUnderTheirItemNames) {
  tLists l(ctx());
  l.same.add(item(ctx(), "a", 1));
  // With quantity 0 this item is written as its name alone, as the expected text shows.
  l.same.add(item(ctx(), "b", 0));
  l.longer.add(item(ctx(), "c", 2));
  l.wrapped.add(item(ctx(), "d", 3));
  l.wrapped.add(item(ctx(), "e", 4));
  l.tags.add(SdtItem(std::string("x&y")));
  l.tags.add(SdtItem(std::string("z")));
  const std::string inside =
      "<Item><Name>a</Name><Qty>1</Qty></Item><Item><Name>b</Name></Item>"
      "<Line><Name>c</Name><Qty>2</Qty></Line>"
      "<Wrap><Entry><Name>d</Name><Qty>3</Qty></Entry><Entry><Name>e</Name><Qty>4</Qty></Entry></Wrap>"
      "<Tag>x&amp;y</Tag><Tag>z</Tag>";
  EXPECT_EQ(l.toString(), "<Lists>" + inside + "</Lists>");

  // Every form reads back, one item per element.
  tLists r(ctx());
  ASSERT_EQ(r.FromXml(run.file("l.xml", l.toXml())), FromXmlResult::Read);
  EXPECT_EQ(r.toString(), l.toString());
  ASSERT_EQ(r.same.count, 2);
  // An item that was read carries the element name of its list, so it can be written again by
  // itself.
  EXPECT_EQ(std::get<std::shared_ptr<xsdt>>(r.same.Item(2))->_xmlname, "Item");
  EXPECT_EQ(static_cast<tItem&>(*std::get<std::shared_ptr<xsdt>>(r.wrapped.Item(2))).name, "e");
  EXPECT_EQ(std::get<std::string>(r.tags.Item(1)), "x&y");

  // A hole is skipped when writing.
  l.same.add(item(ctx(), "f", 5));
  // The new item took slot 3. Emptying slot 2 leaves a hole that the writer passes over while
  // count stays at 3.
  l.same.remove(2);
  EXPECT_EQ(l.same.toString(), "<Item><Name>a</Name><Qty>1</Qty></Item><Item><Name>f</Name><Qty>5</Qty></Item>");
  EXPECT_EQ(l.same.count, 3);
}

TEST_F(Rules, ThreeSiblingsAddThreeItems) {
  tLists l(ctx());
  // The three tags are plain, prefixed, and merely beginning with Item. All of them match, and
  // document order decides the item numbers.
  ASSERT_EQ(l.FromXml(run.file("three.xml",
                               "<Lists><Item><Name>1</Name></Item><x:Item xmlns:x=\"urn:x\"><Name>2</Name></x:Item>"
                               "<Itemized><Name>3</Name></Itemized></Lists>")),
            FromXmlResult::Read);
  ASSERT_EQ(l.same.count, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(static_cast<tItem&>(*std::get<std::shared_ptr<xsdt>>(l.same.Item(i))).name, std::to_string(i));
  }
}

TEST_F(Rules, ClassWithoutRowsFallsBackOnItsFirstCollection) {
  // With no rows, esNulo and toString look at the first collection instead. toXml does not, so the
  // same object gives a text with its entry and a document without it.
  tBare b(ctx());
  EXPECT_EQ(b._lastrec(), 0);
  EXPECT_TRUE(b.esNulo());
  EXPECT_EQ(b.toString(), "<Bare></Bare>");
  b.entries.add(item(ctx(), "a", 1));
  EXPECT_FALSE(b.esNulo());
  EXPECT_EQ(b.toString(), "<Bare><Entry><Name>a</Name><Qty>1</Qty></Entry></Bare>");
  // As a document it is only its root: the fallback belongs to toString.
  EXPECT_EQ(b.toXml(), kDecl + "<Bare xmlns=\"" + kNs + "\"></Bare>");
}

void fillTree(tTree& t, RunContext& ctx) {
  // Fills one member of each sort the class has. The tests for clearing, cloning and copying share
  // these values, so a change here alters what they expect.
  t.version = "1.1";
  t.title = "T";
  t.total = 9.5;
  t.child.a = "ca";
  t.child.b = 3;
  t.items.add(item(ctx, "i1", 1));
  t.items.add(item(ctx, "i2", 2));
  t.items.add(item(ctx, "i3", 3));
  t.notes.add(SdtItem(std::string("n1")));
}

TEST_F(Rules, ClearResetsEveryMemberInPlace) {
  tTree t(ctx());
  fillTree(t, ctx());
  // Kept to show that Clear empties the child where it is: pointers and references to it stay
  // valid.
  const xsdt* child = &t.child;
  t.Clear();
  EXPECT_EQ(t.version, "");
  EXPECT_EQ(t.title, "");
  EXPECT_EQ(t.total, 0);
  EXPECT_EQ(&t.child, child);
  EXPECT_TRUE(t.child.esNulo());
  EXPECT_EQ(t.items.count, 0);
  // These lists never grew, so this shows only that clearing leaves the first 1000 slots.
  EXPECT_EQ(t.items._tope, 1000);
  EXPECT_EQ(t.notes.count, 0);
  EXPECT_TRUE(t.esNulo());
}

TEST_F(Rules, CloneMakesNewItemsWithTheSameContent) {
  tTree t(ctx());
  fillTree(t, ctx());
  // A name given to one object is not part of its content: the clone below starts again with the
  // name of its class, Tree.
  t._xmlname = "Given";
  auto c = t.clone();
  auto& tc = static_cast<tTree&>(*c);
  EXPECT_EQ(tc._xmlname, "Tree");
  ASSERT_EQ(tc.items.count, 3);
  for (int i = 1; i <= 3; ++i) {
    auto a = std::get<std::shared_ptr<xsdt>>(t.items.Item(i));
    auto b = std::get<std::shared_ptr<xsdt>>(tc.items.Item(i));
    // Different pointers with equal text: the items were copied too, so changing one in the clone
    // leaves the source alone.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->toString(), b->toString());
  }
  EXPECT_EQ(tc.child.a, "ca");
  EXPECT_EQ(std::get<std::string>(tc.notes.Item(1)), "n1");
  // The names have to agree again before the two documents can be compared as a whole.
  tc._xmlname = "Given";
  EXPECT_EQ(tc.toXml(), t.toXml());
  // New makes an empty object of the same class and takes none of the content.
  EXPECT_EQ(t.New()->toString(), "<Tree version=\"\"></Tree>");
}

TEST_F(Rules, CopyToAppendsAfterTheTargetsItems) {
  tTree src(ctx());
  fillTree(src, ctx());
  tTree dst(ctx());
  // The target is filled beforehand to show the different treatment: single values are
  // overwritten, while items are added behind those already there, 2 + 3 = 5.
  dst.items.add(item(ctx(), "d1", 10));
  dst.items.add(item(ctx(), "d2", 20));
  dst.child.a = "old";
  const xsdt* child = &dst.child;
  src.CopyTo(dst);
  // The child's values are copied into the existing child, which is not replaced.
  EXPECT_EQ(&dst.child, child);
  EXPECT_EQ(dst.child.a, "ca");
  ASSERT_EQ(dst.items.count, 5);
  const char* names[] = {"d1", "d2", "i1", "i2", "i3"};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(static_cast<tItem&>(*std::get<std::shared_ptr<xsdt>>(dst.items.Item(i))).name, names[i - 1]);
  }
  EXPECT_EQ(dst.title, "T");
  EXPECT_EQ(dst.version, "1.1");
}

TEST_F(Rules, ObjectsFindTheirRows) {
  tKinds k(ctx());
  EXPECT_EQ(k._lastrec(), 13);
  // Rows are counted from 0 but columns from 1, so this is the second row and its thirteenth
  // column, the element name.
  EXPECT_EQ(k._tbl()[1].col(13), "Txt");
  EXPECT_EQ(k._tbl()[2].col(17), "1");
  // Blanks around the name and its letter case do not matter in a lookup.
  EXPECT_TRUE(k.member(" TXT ").has_value());
  EXPECT_FALSE(k.member("nothing").has_value());
}

// Metadata tables of our own, made from the test table.
class Metadata : public ::testing::Test {
 protected:
  std::filesystem::path dir = testing::testDir();
  ~Metadata() override { std::filesystem::remove_all(dir); }

  // Writes an edited copy of the test table into the test's folder and returns its path. The file
  // name is fixed, so a second call in one test would replace the first table.
  std::string table(const std::function<std::string(const std::string&)>& edit) {
    auto p = dir / "_sdtdata.tsv";
    testing::writeAll(p, edit(testing::readAll(XSDT_TEST_DATA)));
    return p.string();
  }
  // Making the object reads the run's table, so the run passed in needs one that loads.
  static std::string idOf(const char* cls, RunContext& ctx) {
    auto o = testClassSet().make(cls, ctx);
    return std::string(o->_sdtid());
  }
};

TEST_F(Metadata, MissingOrShortTableIsAnError) {
  testing::SdtRun missing((dir / "nowhere.tsv").string());
  // Creating a run with a wrong path does not fail by itself. The table is loaded when the first
  // object is made, which is why the constructor stands inside the lambda.
  EXPECT_THAT([&] { tMatch m(missing.ctx()); }, raises(kErrFileMissing));
  // The added row has three columns, too few, and that one row is enough to reject the whole
  // table.
  testing::SdtRun shortRows(table([](const std::string& t) { return t + "x\ty\tz\n"; }));
  EXPECT_THAT([&] { tMatch m(shortRows.ctx()); }, raises(kErrNotATable));
}

TEST_F(Metadata, RowForAMissingMemberIsSkipped) {
  std::string id;
  {
    testing::SdtRun r(XSDT_TEST_DATA);
    // The identifier comes from a run on the unchanged table, because the edited one cannot be
    // made without it.
    id = idOf("tMatch", r.ctx());
  }
  // The third field is the member name and the thirteenth the element name. tMatch has no such
  // member, so the row leads nowhere.
  std::string ghost = id + "\t9\tghost\tt\tghost\t" + id + "\t\t\t\t\t0\t\tGhost\t\t\t\t1\n";
  testing::SdtRun r(table([&](const std::string& t) { return t + ghost; }));
  tMatch m(r.ctx());
  // The row is counted, 3 of the class and 1 added, though no member stands behind it. Writing,
  // clearing, copying and reading must all step over it.
  EXPECT_EQ(m._lastrec(), 4);
  m.code = "c";
  EXPECT_EQ(m.toXml(), kDecl + "<Match xmlns=\"" + kNs + "\"><Code>c</Code></Match>");
  m.Clear();
  tMatch n(r.ctx());
  m.CopyTo(n);
  EXPECT_TRUE(m.esNulo());
  EXPECT_EQ(m.FromXml(r.file("g.xml", "<Match><Ghost>x</Ghost><Code>d</Code></Match>")), FromXmlResult::Read);
  EXPECT_EQ(m.code, "d");
}

TEST_F(Metadata, UnknownItemClassIsPassedOverByFromXmlOnly) {
  std::string id;
  {
    testing::SdtRun r(XSDT_TEST_DATA);
    id = idOf("tLists", r.ctx());
  }
  testing::SdtRun r(table([&](std::string t) {
    // Replaces the first mention only, with a name of the same nine characters. If the text were
    // not found, replace would throw std::out_of_range and the test would fail.
    size_t at = t.find("sdt.tItem");
    t.replace(at, 9, "sdt.tNone");
    return t;
  }));
  tLists l(r.ctx());
  std::string doc = "<Lists><Item><Name>a</Name></Item><Tag>t</Tag></Lists>";
  EXPECT_EQ(l.FromXml(r.file("u.xml", doc)), FromXmlResult::Read);
  // The item is left out but reading goes on, so the Tag after it still arrives.
  EXPECT_EQ(l.same.count, 0);
  EXPECT_EQ(l.tags.count, 1);
  auto parsed = xml::Document::loadText(doc);
  // The same content read from a node raises the error instead, so callers of FromNode have to be
  // ready for it.
  EXPECT_THAT([&] { l.FromNode(parsed->root()); }, raises(kErrClassMissing));
}

TEST_F(Metadata, TableFoundBySettingElseInTheWorkingFolder) {
  testing::SdtRun bySetting(XSDT_TEST_DATA);
  EXPECT_EQ(xObjIndex::locate(bySetting.ctx()), std::filesystem::path(XSDT_TEST_DATA));
  testing::SdtRun plain("");
  // The path is given before the file exists: locate only works out where the table should be.
  EXPECT_EQ(xObjIndex::locate(plain.ctx()), plain.dir() / "_sdtdata.tsv");
  std::filesystem::copy_file(XSDT_TEST_DATA, plain.dir() / "_sdtdata.tsv");
  tMatch m(plain.ctx());
  EXPECT_EQ(m._lastrec(), 3);
  // Loaded once per run: a later change of the file is not seen.
  testing::writeAll(plain.dir() / "_sdtdata.tsv", "");
  tMatch again(plain.ctx());
  // The file is empty by now, so these 3 rows can only come from the table that the run already
  // holds.
  EXPECT_EQ(again._lastrec(), 3);
}

}  // namespace
}  // namespace quelvo
