// Every schema class, every member filled, written and read back.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "einvoice/xsdtclasses/sdtclasses.h"
#include "platform/base/text.h"
#include "sdt_fixture.h"

namespace quelvo {
namespace {

// Reads the comma-separated names in the class entry. An unknown class or an empty list gives an
// empty set, so nothing is skipped then.
std::set<std::string> shadowedOf(const xsdt& o) {
  std::set<std::string> out;
  const SdtClassEntry* e = o.classSet().find(o.className());
  std::stringstream ss{std::string(e ? e->shadowed : "")};
  std::string name;
  while (std::getline(ss, name, ',')) out.insert(name);
  return out;
}

// The row of a member, or nullptr.
const SdtRow* rowOf(const xsdt& o, std::string_view member) {
  // Column 3 holds the member name. Letter case is ignored because metadata and C++ names may
  // differ in it, and the first matching row wins.
  for (const SdtRow& r : o._tbl()) {
    if (text::lower(r.col(3)) == text::lower(member)) return &r;
  }
  return nullptr;
}

// Fills every member that the writer writes. Members that a longer-named
// sibling's element also fills on reading are left empty; they are reset
// after reading (see below).
void fill(xsdt& o, int& seq, int depth) {
  // Stops a class that contains itself from recursing without end. A failed assertion leaves only
  // the current call, so the callers carry on.
  ASSERT_LT(depth, 16) << o.className();
  auto shadowed = shadowedOf(o);
  for (const SdtMemberDef& d : o.memberDefs()) {
    if (shadowed.count(std::string(d.name))) continue;
    const SdtRow* r = rowOf(o, d.name);
    std::string el = r ? text::lower(r->col(13)) : "";
    if (el.rfind("signature", 0) == 0) continue;  // never written
    // The pointer is untyped; d.kind alone says what it points to, so each cast below has to agree
    // with its case label.
    void* p = d.get(o);
    // The counter runs on through children and items, so generated values differ and two swapped
    // members show up as a mismatch.
    ++seq;
    switch (d.kind) {
      // The text contains "&", "<" and ">" so that escaping is tested as well: with seq at 3, a
      // member called code gets "v3 & <code>".
      case SdtKind::Text:
        *static_cast<std::string*>(p) =
            d.name == "version" ? "1.0" : "v" + std::to_string(seq) + " & <" + std::string(d.name) + ">";
        break;
      // A quarter is exact in binary, so the number can be compared for equality after its trip
      // through text.
      case SdtKind::Number:
        *static_cast<double*>(p) = seq + 0.25;
        break;
      case SdtKind::Child:
        fill(*static_cast<xsdt*>(p), seq, depth + 1);
        break;
      case SdtKind::Collection: {
        auto& c = *static_cast<sdtCollection*>(p);
        // Column 7 names the item class: "sdt.tItem" gives tItem once the four leading characters
        // are cut. Without that prefix the items are plain texts.
        std::string cls = r ? r->col(7) : "";
        // Two items, because a reader that kept only the last one would pass with a single item.
        for (int i = 0; i < 2; ++i) {
          if (cls.rfind("sdt.", 0) == 0) {
            auto item = o.classSet().make(cls.substr(4), o.context());
            ASSERT_TRUE(item) << cls;
            fill(*item, seq, depth + 1);
            c.add(std::move(item));
          } else {
            c.add(SdtItem("item " + std::to_string(++seq)));
          }
        }
        break;
      }
      default:
        break;
    }
  }
}

// Reading fills a shadowed member from its longer-named sibling although the source object left it
// empty. This has to run on the object read, before it is compared or written again.
void resetShadowed(xsdt& o) {
  auto shadowed = shadowedOf(o);
  for (const SdtMemberDef& d : o.memberDefs()) {
    void* p = d.get(o);
    if (shadowed.count(std::string(d.name))) {
      switch (d.kind) {
        case SdtKind::Text:
          static_cast<std::string*>(p)->clear();
          break;
        case SdtKind::Number:
          *static_cast<double*>(p) = 0;
          break;
        case SdtKind::Child:
          static_cast<xsdt*>(p)->Clear();
          break;
        case SdtKind::Collection:
          static_cast<sdtCollection*>(p)->clear();
          break;
        default:
          break;
      }
      // A shadowed member is already empty with all it contains, so there is no need to go down
      // into it.
      continue;
    }
    if (d.kind == SdtKind::Child) resetShadowed(*static_cast<xsdt*>(p));
    if (d.kind == SdtKind::Collection) {
      auto& c = *static_cast<sdtCollection*>(p);
      for (int k = 1; k <= c.count; ++k) {
        // Text items and holes give a null pointer here and are passed over; only objects have
        // members to reset.
        if (auto* it = std::get_if<std::shared_ptr<xsdt>>(&c.Item(k))) resetShadowed(**it);
      }
    }
  }
}

// Member by member, items included.
void expectSame(xsdt& a, xsdt& b, const std::string& path) {
  // Both objects are walked with the definitions of a, so the classes must agree before d.get is
  // applied to b.
  ASSERT_EQ(a.className(), b.className()) << path;
  for (const SdtMemberDef& d : a.memberDefs()) {
    std::string where = path + "." + std::string(d.name);
    void* pa = d.get(a);
    void* pb = d.get(b);
    switch (d.kind) {
      case SdtKind::Text:
        EXPECT_EQ(*static_cast<std::string*>(pa), *static_cast<std::string*>(pb)) << where;
        break;
      case SdtKind::Number:
        EXPECT_EQ(*static_cast<double*>(pa), *static_cast<double*>(pb)) << where;
        break;
      case SdtKind::Child:
        expectSame(*static_cast<xsdt*>(pa), *static_cast<xsdt*>(pb), where);
        break;
      case SdtKind::Collection: {
        auto& ca = *static_cast<sdtCollection*>(pa);
        auto& cb = *static_cast<sdtCollection*>(pb);
        // Fatal, because the loop below takes its limit from the first collection.
        ASSERT_EQ(ca.count, cb.count) << where;
        for (int k = 1; k <= ca.count; ++k) {
          const SdtItem& ia = ca.Item(k);
          const SdtItem& ib = cb.Item(k);
          // Once both items are known to hold the same kind, the std::get on the second one cannot
          // throw.
          ASSERT_EQ(ia.index(), ib.index()) << where << "[" << k << "]";
          if (auto* oa = std::get_if<std::shared_ptr<xsdt>>(&ia)) {
            expectSame(**oa, *std::get<std::shared_ptr<xsdt>>(ib), where + "[" + std::to_string(k) + "]");
          } else if (auto* sa = std::get_if<std::string>(&ia)) {
            EXPECT_EQ(*sa, std::get<std::string>(ib)) << where;
          }
        }
        break;
      }
      default:
        break;
    }
  }
}

TEST(RoundTrip, EveryClass) {
  testing::SdtRun run(XSDT_CFE_DATA);
  const SdtClassSet& set = cfeClassSet();
  // Guards against a set that is empty or badly cut down, with which the loop would pass without
  // testing much.
  ASSERT_GT(set.entries().size(), 190u);
  for (const SdtClassEntry& e : set.entries()) {
    SCOPED_TRACE(std::string(e.name));
    auto a = e.make(run.ctx());
    ASSERT_GT(a->_lastrec(), 0);
    // Classes without an element name of their own get one as a document.
    if (a->_xmlname.empty()) a->_xmlname = "Root";
    int seq = 0;
    fill(*a, seq, 0);
    // Shows that fill reached at least one member that counts; two empty objects would compare
    // equal and prove nothing.
    ASSERT_FALSE(a->esNulo());
    std::string first = a->toXml();
    auto path = run.file(std::string(e.name) + ".xml", first);
    auto b = e.make(run.ctx());
    // The name given above belongs to the object, not to the class, so the second object needs it
    // too before the texts can match.
    b->_xmlname = a->_xmlname;
    ASSERT_EQ(b->FromXml(path), FromXmlResult::Read);
    resetShadowed(*b);
    expectSame(*a, *b, std::string(e.name));
    EXPECT_EQ(b->toXml(), first);
    // And a copy is the same again.
    auto c = a->clone();
    // A clone goes back to the element name of its class, so the given name is set again.
    c->_xmlname = a->_xmlname;
    EXPECT_EQ(c->toXml(), first);
  }
}

// Names of the metadata that C++ does not allow keep the metadata's spelling.
TEST(RoundTrip, ReservedNamesKeepTheMetadataName) {
  testing::SdtRun run(XSDT_CFE_DATA);
  dgi_AgreementMethodType a(run.ctx());
  a.ka_nonce = "bm9uY2U=";
  // The lookup uses the metadata's name with three underscores, while the C++ member has one.
  auto m = a.member("ka___nonce");
  ASSERT_TRUE(m.has_value());
  // Comparing addresses proves that the lookup refers to the member itself and not to a copy of
  // its value.
  EXPECT_EQ(&m->as<std::string>(), &a.ka_nonce);
  EXPECT_EQ(a.toString(), "<AgreementMethodType><KA-Nonce>bm9uY2U=</KA-Nonce></AgreementMethodType>");
}

}  // namespace
}  // namespace quelvo
