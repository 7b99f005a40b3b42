#pragma once
// The base of the XML-bound classes (`xsdt`), their collection class
// (`sdtCollection`) and the loader of their metadata (`xObjIndex`).
//
// A class declares members only; what its members are called in XML, their
// order, which are collections of which item class and which are written even
// when zero come from the metadata table `_sdtdata`: one row per member, the
// rows of a class being those whose `padre` begins with the class's `_sdtid`.
// Columns are read by position (1-based): 3 member name, 6 owner, 7 item class
// ("sdt.<Class>", or "txt" for a collection of texts), 11 collection flag,
// 12 item element name, 13 element name, 17 write-when-zero flag.
//
// The table is a tab-separated text file, `_sdtdata.tsv`, read once per run
// (into the run context's slot) when the first object is made. It is found by
// the setting `sdt.data`, else next to the program, else in the working folder.

#include <array>
#include <concepts>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/date.h"
#include "platform/runtime/run_context.h"
#include "platform/runtime/runtime_error.h"
#include "platform/xml/xml.h"

namespace quelvo {

class xsdt;

enum class SdtKind { Text, Number, Date, DateTime, Logical, Child, Collection };

// One declared member of a class: its name as the metadata spells it, its
// kind, and how to reach it in an object.
struct SdtMemberDef {
  std::string_view name;
  SdtKind kind;
  void* (*get)(xsdt&);
};

struct SdtClassEntry {
  std::string_view name;
  std::unique_ptr<xsdt> (*make)(RunContext&);
  // Members whose element name begins a sibling's element name (comma list):
  // reading that sibling fills them as well.
  std::string_view shadowed;
};

// The classes of one generated table, found by name without regard to case.
class SdtClassSet {
 public:
  explicit SdtClassSet(std::span<const SdtClassEntry> entries) : entries_(entries) {}
  const SdtClassEntry* find(std::string_view name) const;
  // nullptr when no class has that name.
  std::unique_ptr<xsdt> make(std::string_view name, RunContext& ctx) const;
  std::span<const SdtClassEntry> entries() const { return entries_; }

 private:
  std::span<const SdtClassEntry> entries_;
};

// One row of `_sdtdata`.
struct SdtRow {
  std::array<std::string, 17> cols;
  const std::string& col(int i) const { return cols[static_cast<size_t>(i - 1)]; }
  // A numeric column; 0 when blank or not a number.
  double num(int i) const;
};

class xObjIndex {
 public:
  // Loads the metadata (`Init`); throws RuntimeError when the table is
  // missing (kErrFileMissing) or a row has fewer than 17 columns
  // (kErrNotATable).
  explicit xObjIndex(RunContext& ctx);
  explicit xObjIndex(const std::filesystem::path& file);

  // Where the table of this run is looked for.
  static std::filesystem::path locate(RunContext& ctx);

  // The rows whose `padre` begins with sdtid, in stored order.
  std::shared_ptr<const std::vector<SdtRow>> rowsFor(std::string_view sdtid);
  const std::vector<SdtRow>& _sdtcursor() const { return rows_; }
  const std::filesystem::path& source() const { return source_; }

 private:
  void load(const std::filesystem::path& file);
  std::vector<SdtRow> rows_;
  std::map<std::string, std::shared_ptr<const std::vector<SdtRow>>, std::less<>> byId_;
  std::filesystem::path source_;
};

// A slot of a collection: false (empty), an object, a text or a number.
using SdtItem = std::variant<std::monostate, std::shared_ptr<xsdt>, std::string, double>;

class sdtCollection {
 public:
  sdtCollection();
  sdtCollection(const sdtCollection&) = delete;
  sdtCollection& operator=(const sdtCollection&) = delete;

  // Element name given to every object item that is added.
  std::string _xmlname;
  // Highest slot in use (holes left by remove stay counted).
  int count = 0;
  // Number of slots; grows by 1000.
  int _tope = 1000;

  void add(SdtItem item);
  template <class T>
  requires std::derived_from<T, xsdt>
  void add(std::unique_ptr<T> item) { add(SdtItem(std::shared_ptr<xsdt>(std::move(item)))); }
  // Empties every slot; keeps the slots.
  void clear();
  // Empties slot index (0: the slot `count`); `count` drops only when the
  // last slot is emptied. An index outside the slots does nothing.
  void remove(int index = 0);
  // The items' elements one after another; text and number items are written
  // as elements named `_xmlname`.
  std::string toString() const;
  bool esNulo() const { return count == 0; }
  // The slot's content; false (monostate) for an empty slot or an index
  // outside the slots.
  const SdtItem& Item(int index) const;
  // Puts an item into slot index, growing the slots as add does; count is not
  // changed.
  void setSlot(int index, SdtItem item);

 private:
  std::vector<SdtItem> _arr;
};

// What `FromXml` found.
enum class FromXmlResult {
  NoFile,  // no file at the path: nothing changed
  Read,    // the document was read into the object
  NotXml,  // the file is not well-formed XML: nothing changed
};

class xsdt {
 public:
  explicit xsdt(RunContext& ctx) : ctx_(&ctx) {}
  xsdt(const xsdt&) = delete;
  xsdt& operator=(const xsdt&) = delete;
  virtual ~xsdt() = default;

  std::string _xmlname;
  std::string _xmlnspace;

  virtual std::string_view _sdtid() const = 0;
  virtual std::string_view className() const = 0;
  // A new, empty object of this class.
  virtual std::unique_ptr<xsdt> New() const = 0;
  virtual std::span<const SdtMemberDef> memberDefs() const = 0;
  virtual const SdtClassSet& classSet() const = 0;

  const std::vector<SdtRow>& _tbl() const;
  int _lastrec() const { return static_cast<int>(_tbl().size()); }

  // Resets every member that has a metadata row.
  void Clear();
  // The object as a whole document: declaration, CR LF, root element.
  std::string toXml();
  // The object as one element, for nesting.
  std::string toString();
  // Fills the object from the document in the file at path (a program path).
  FromXmlResult FromXml(std::string_view path);
  // Fills the object from an element; always true. An item class that the
  // metadata names but no class is raises kErrClassMissing.
  bool FromNode(const xml::Node& element);
  std::unique_ptr<xsdt> clone() const;
  void CopyTo(xsdt& target) const;
  bool esNulo() const;

  struct MemberRef {
    SdtKind kind;
    void* p;
    template <class T>
    T& as() const {
      return *static_cast<T*>(p);
    }
  };
  // The member of that name (letter case and surrounding blanks ignored).
  std::optional<MemberRef> member(std::string_view name);
  std::optional<MemberRef> member(std::string_view name) const;

  RunContext& context() const { return *ctx_; }

 protected:
  // Loads the member table; the generated constructors call it once their
  // children are made.
  void Init();

 private:
  void writeMembers(xml::Writer& w, bool document);
  void fromNode(const xml::Node& element, bool passOver);
  void matchChild(const xml::Node& c, const std::optional<std::string>& v, bool passOver);
  const sdtCollection* firstChildCollection() const;

  RunContext* ctx_;
  std::shared_ptr<const std::vector<SdtRow>> tbl_;
};

namespace sdt {
// Texts of numbers and dates as the classes write and read them.
std::string numberText(double v);
double numberValue(std::string_view text);
std::string dateText(const Date& d);
std::string dateTimeText(const DateTime& dt);
Date dateValue(std::string_view text);
DateTime dateTimeValue(std::string_view text);
bool isBlank(std::string_view s);
}  // namespace sdt

}  // namespace quelvo
