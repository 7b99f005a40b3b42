#include "einvoice/xsdtclasses/xsdt.h"
#include "platform/base/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

namespace quelvo {

namespace {

// A row takes part in writing, reading and the emptiness test only when its
// owner is this class and it names an element.
bool takesPart(const SdtRow& r, std::string_view sdtid) {
  const std::string owner = text::trim(r.col(6));
  return !owner.empty() && owner.starts_with(sdtid) && !text::trim(r.col(13)).empty();
}

std::string_view stripPrefix(std::string_view tag) {
  size_t colon = tag.find(':');
  return colon == std::string_view::npos ? tag : tag.substr(colon + 1);
}

void writeItems(xml::Writer& w, const sdtCollection& c, std::string_view itemName) {
  std::string name(itemName.empty() ? std::string_view(c._xmlname) : itemName);
  for (int k = 1; k <= c.count; ++k) {
    const SdtItem& it = c.Item(k);
    if (auto* o = std::get_if<std::shared_ptr<xsdt>>(&it)) {
      if (*o) w.raw((*o)->toString());
    } else if (auto* s = std::get_if<std::string>(&it)) {
      if (!name.empty()) w.element(name, *s);
    } else if (auto* d = std::get_if<double>(&it)) {
      if (!name.empty()) w.element(name, sdt::numberText(*d));
    }
  }
}

int two(std::string_view s, size_t& i) {
  int v = 0, n = 0;
  while (i < s.size() && n < 2 && std::isdigit(static_cast<unsigned char>(s[i]))) {
    v = v * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  return n == 0 ? -1 : v;
}

// Year first: YYYY, a separator or none, MM, DD, then optionally hours,
// minutes and seconds. Anything else gives nullopt.
std::optional<std::pair<Date, int>> parseYearFirst(std::string_view text, bool withTime) {
  const std::string s = text::trim(text);
  size_t i = 0;
  int y = 0;
  for (; i < 4; ++i) {
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
    y = y * 10 + (s[i] - '0');
  }
  auto sep = [&] {
    if (i < s.size() && (s[i] == '/' || s[i] == '-' || s[i] == '.')) ++i;
  };
  sep();
  int m = two(s, i);
  sep();
  int d = two(s, i);
  if (m < 0 || d < 0) return std::nullopt;
  auto date = Date::fromYmd(y, m, d);
  if (!date) return std::nullopt;
  int secs = 0;
  if (withTime && i < s.size() && (s[i] == ' ' || s[i] == 'T')) {
    ++i;
    int hh = two(s, i), mm = 0, ss = 0;
    if (i < s.size() && s[i] == ':') {
      ++i;
      mm = two(s, i);
    }
    if (i < s.size() && s[i] == ':') {
      ++i;
      ss = two(s, i);
    }
    if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59) return std::nullopt;
    secs = hh * 3600 + mm * 60 + ss;
  }
  return std::make_pair(*date, secs);
}

}  // namespace

namespace sdt {

bool isBlank(std::string_view s) { return text::trim(s).empty(); }

std::string numberText(double v) {
  if (v == 0 || !std::isfinite(v)) return "0";
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

double numberValue(std::string_view text) {
  std::string_view s = text;
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return 0;
  s = s.substr(b);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s = s.substr(1);
  }
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (r.ec != std::errc()) return 0;
  return neg ? -v : v;
}

std::string dateText(const Date& d) {
  if (d.empty()) return "";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year(), d.month(), d.day());
  return buf;
}

std::string dateTimeText(const DateTime& dt) {
  if (dt.empty()) return "";
  char buf[24];
  std::snprintf(buf, sizeof buf, " %02d:%02d", dt.seconds / 3600, dt.seconds / 60 % 60);
  return dateText(dt.date) + buf;
}

Date dateValue(std::string_view text) {
  auto p = parseYearFirst(text, false);
  return p ? p->first : Date();
}

DateTime dateTimeValue(std::string_view text) {
  auto p = parseYearFirst(text, true);
  return p ? DateTime{p->first, p->second} : DateTime{};
}

}  // namespace sdt

// ---- class sets and the metadata

const SdtClassEntry* SdtClassSet::find(std::string_view name) const {
  for (const SdtClassEntry& e : entries_) {
    if (text::iequals(e.name, name)) return &e;
  }
  return nullptr;
}

std::unique_ptr<xsdt> SdtClassSet::make(std::string_view name, RunContext& ctx) const {
  const SdtClassEntry* e = find(name);
  return e ? e->make(ctx) : nullptr;
}

double SdtRow::num(int i) const { return sdt::numberValue(col(i)); }

xObjIndex::xObjIndex(RunContext& ctx) { load(locate(ctx)); }
xObjIndex::xObjIndex(const std::filesystem::path& file) { load(file); }

std::filesystem::path xObjIndex::locate(RunContext& ctx) {
  if (auto s = ctx.config().get("sdt.data"); s && !s->empty()) return ctx.paths().resolve(*s);
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto p = exe.parent_path() / "_sdtdata.tsv";
    if (std::filesystem::exists(p, ec)) return p;
  }
  return ctx.paths().workdir() / "_sdtdata.tsv";
}

void xObjIndex::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw RuntimeError(kErrFileMissing, "The metadata table " + file.string() + " cannot be read.");
  source_ = file;
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    ++no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || (no == 1 && line.starts_with("padre\t"))) continue;
    SdtRow r;
    size_t col = 0, start = 0;
    for (;;) {
      size_t tab = line.find('\t', start);
      std::string_view v =
          std::string_view(line).substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      if (col < r.cols.size()) r.cols[col] = std::string(v);
      ++col;
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (col < 17) {
      throw RuntimeError(kErrNotATable, "The metadata table " + file.string() + " has fewer than 17 columns on line " +
                                            std::to_string(no) + ".");
    }
    rows_.push_back(std::move(r));
  }
}

std::shared_ptr<const std::vector<SdtRow>> xObjIndex::rowsFor(std::string_view sdtid) {
  auto it = byId_.find(sdtid);
  if (it != byId_.end()) return it->second;
  auto rows = std::make_shared<std::vector<SdtRow>>();
  for (const SdtRow& r : rows_) {
    if (r.col(1).starts_with(sdtid)) rows->push_back(r);
  }
  std::shared_ptr<const std::vector<SdtRow>> out = rows;
  byId_.emplace(std::string(sdtid), out);
  return out;
}

// ---- sdtCollection

namespace {
const SdtItem kEmptySlot{};
}

sdtCollection::sdtCollection() : _arr(static_cast<size_t>(_tope)) {}

void sdtCollection::add(SdtItem item) {
  ++count;
  if (count > _tope) {
    _tope += 1000;
    _arr.resize(static_cast<size_t>(_tope));
  }
  if (auto* o = std::get_if<std::shared_ptr<xsdt>>(&item); o && *o) (*o)->_xmlname = _xmlname;
  _arr[static_cast<size_t>(count - 1)] = std::move(item);
}

void sdtCollection::setSlot(int index, SdtItem item) {
  if (index < 1) return;
  while (index > _tope) {
    _tope += 1000;
    _arr.resize(static_cast<size_t>(_tope));
  }
  _arr[static_cast<size_t>(index - 1)] = std::move(item);
}

void sdtCollection::clear() {
  for (SdtItem& s : _arr) s = std::monostate{};
  count = 0;
}

void sdtCollection::remove(int index) {
  if (index == 0) index = count;
  if (index < 1 || index > _tope) return;
  _arr[static_cast<size_t>(index - 1)] = std::monostate{};
  if (index == count) --count;
}

const SdtItem& sdtCollection::Item(int index) const {
  if (index < 1 || index > _tope) return kEmptySlot;
  return _arr[static_cast<size_t>(index - 1)];
}

std::string sdtCollection::toString() const {
  xml::Writer w;
  writeItems(w, *this, {});
  std::string out = w.result();
  w.close();
  return out;
}

// ---- xsdt

const std::vector<SdtRow>& xsdt::_tbl() const {
  static const std::vector<SdtRow> none;
  return tbl_ ? *tbl_ : none;
}

void xsdt::Init() { tbl_ = ctx_->slot<xObjIndex>().rowsFor(_sdtid()); }

std::optional<xsdt::MemberRef> xsdt::member(std::string_view name) {
  const std::string n = text::trim(name);
  for (const SdtMemberDef& d : memberDefs()) {
    if (text::iequals(d.name, n)) return MemberRef{d.kind, d.get(*this)};
  }
  return std::nullopt;
}

std::optional<xsdt::MemberRef> xsdt::member(std::string_view name) const {
  return const_cast<xsdt*>(this)->member(name);
}

const sdtCollection* xsdt::firstChildCollection() const {
  for (const SdtMemberDef& d : memberDefs()) {
    if (d.kind == SdtKind::Child) return nullptr;
    if (d.kind == SdtKind::Collection) return static_cast<sdtCollection*>(d.get(const_cast<xsdt&>(*this)));
  }
  return nullptr;
}

void xsdt::Clear() {
  for (const SdtRow& r : _tbl()) {
    auto m = member(r.col(3));
    if (!m) continue;
    switch (m->kind) {
      case SdtKind::Text:
        m->as<std::string>().clear();
        break;
      case SdtKind::Number:
        m->as<double>() = 0;
        break;
      case SdtKind::Date:
        m->as<Date>() = Date();
        break;
      case SdtKind::DateTime:
        m->as<DateTime>() = DateTime{};
        break;
      case SdtKind::Logical:
        m->as<bool>() = false;
        break;
      case SdtKind::Child:
        m->as<xsdt>().Clear();
        break;
      case SdtKind::Collection:
        m->as<sdtCollection>().clear();
        break;
    }
  }
}

void xsdt::writeMembers(xml::Writer& w, bool document) {
  for (const SdtRow& r : _tbl()) {
    if (!takesPart(r, _sdtid())) continue;
    const std::string el = text::trim(r.col(13));
    std::string low = text::lower(el);
    // Versions are attributes and signatures are made on the written text.
    if (low.starts_with("version") || low.starts_with("signature")) continue;
    auto m = member(r.col(3));
    if (!m) continue;
    if (r.num(11) == 1) {
      if (m->kind != SdtKind::Collection) continue;
      auto& c = m->as<sdtCollection>();
      if (c.esNulo()) continue;
      const std::string item = text::trim(r.col(12));
      bool enclose = !el.starts_with(item);
      if (enclose) w.startElement(el);
      writeItems(w, c, item);
      if (enclose) w.endElement();
      continue;
    }
    bool zero = r.num(17) == 1;
    switch (m->kind) {
      case SdtKind::Text: {
        const auto& s = m->as<std::string>();
        if (!sdt::isBlank(s) || (document && zero)) w.element(el, s);
        break;
      }
      case SdtKind::Number: {
        double v = m->as<double>();
        if (v != 0 || zero) w.element(el, sdt::numberText(v));
        break;
      }
      case SdtKind::Date:
        w.element(el, sdt::dateText(m->as<Date>()));
        break;
      case SdtKind::DateTime:
        w.element(el, sdt::dateTimeText(m->as<DateTime>()));
        break;
      case SdtKind::Child: {
        auto& child = m->as<xsdt>();
        if (!child.esNulo()) w.raw(child.toString());
        break;
      }
      default:
        break;
    }
  }
}

std::string xsdt::toXml() {
  xml::Writer w;
  w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  w.startElement(_xmlname);
  if (auto v = member("version"); v && v->kind == SdtKind::Text) w.attribute("version", v->as<std::string>());
  w.attribute("xmlns", _xmlnspace);
  writeMembers(w, true);
  w.endElement();
  std::string out = w.result();
  w.close();
  if (!out.empty() && out.back() == '\n') out.pop_back();
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

std::string xsdt::toString() {
  xml::Writer w;
  w.startElement(_xmlname);
  // The attribute goes before any content, so ahead of the list fallback.
  if (auto v = member("version"); v && v->kind == SdtKind::Text) w.attribute("version", v->as<std::string>());
  if (_lastrec() == 0) {
    if (const sdtCollection* c = firstChildCollection(); c && c->count > 0) w.raw(c->toString());
  }
  writeMembers(w, false);
  w.endElement();
  std::string out = w.result();
  w.close();
  return out;
}

FromXmlResult xsdt::FromXml(std::string_view path) {
  std::filesystem::path host = ctx_->paths().resolve(path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(host, ec)) return FromXmlResult::NoFile;
  std::unique_ptr<xml::Document> doc;
  try {
    doc = xml::Document::loadFile(host);
  } catch (const std::exception&) {
    doc = nullptr;
  }
  if (!doc) return FromXmlResult::NotXml;
  fromNode(doc->root(), true);
  return FromXmlResult::Read;
}

bool xsdt::FromNode(const xml::Node& element) {
  fromNode(element, false);
  return true;
}

void xsdt::fromNode(const xml::Node& element, bool passOver) {
  std::optional<std::string> v = element.attribute("version");
  for (const xml::Node& c : element.childElements()) matchChild(c, v, passOver);
}

void xsdt::matchChild(const xml::Node& c, const std::optional<std::string>& v, bool passOver) {
  std::string tagName = c.tagName();
  std::string_view tag = stripPrefix(tagName);
  for (const SdtRow& r : _tbl()) {
    try {
      if (!takesPart(r, _sdtid())) continue;
      const std::string el = text::trim(r.col(13));
      // Items of a collection without an enclosing element are written under
      // the item name, so that is the name they are read back by.
      std::string match = el;
      if (r.num(11) == 1) {
        const std::string item = text::trim(r.col(12));
        if (!item.empty() && el.starts_with(item)) match = item;
      }
      if (!tag.starts_with(match)) {
        if (el.starts_with("version") && v) {
          if (auto ver = member("version"); ver && ver->kind == SdtKind::Text) ver->as<std::string>() = *v;
        }
        continue;
      }
      auto m = member(r.col(3));
      if (!m) continue;
      if (r.num(11) == 1) {
        if (m->kind != SdtKind::Collection) continue;
        auto& coll = m->as<sdtCollection>();
        const std::string cls = text::trim(r.col(7));
        const std::string item = text::trim(r.col(12));
        // Items written inside an enclosing element are read from its children.
        std::vector<xml::Node> nodes;
        if (!el.starts_with(item)) {
          for (const xml::Node& n : c.childElements()) {
            std::string t = n.tagName();
            if (stripPrefix(t).starts_with(item)) nodes.push_back(n);
          }
        } else {
          nodes.push_back(c);
        }
        for (const xml::Node& n : nodes) {
          if (cls.starts_with("sdt")) {
            const std::string name = cls.size() > 4 ? text::trim(cls.substr(4)) : std::string();
            auto obj = classSet().make(name, *ctx_);
            if (!obj) throw RuntimeError(kErrClassMissing, "No XML-bound class is named " + std::string(name) + ".");
            obj->fromNode(n, passOver);
            coll.add(std::move(obj));
          } else if (cls.starts_with("txt")) {
            coll.add(SdtItem(n.text()));
          }
        }
        continue;
      }
      switch (m->kind) {
        case SdtKind::Text: {
          std::string t = c.text();
          if (!sdt::isBlank(t)) m->as<std::string>() = std::move(t);
          break;
        }
        case SdtKind::Number: {
          std::string t = c.text();
          if (!sdt::isBlank(t)) m->as<double>() = sdt::numberValue(t);
          break;
        }
        case SdtKind::Date:
          m->as<Date>() = sdt::dateValue(c.text());
          break;
        case SdtKind::DateTime:
          m->as<DateTime>() = sdt::dateTimeValue(c.text());
          break;
        case SdtKind::Child:
          m->as<xsdt>().fromNode(c, passOver);
          break;
        default:
          break;
      }
    } catch (const std::exception&) {
      if (!passOver) throw;
    }
  }
}

std::unique_ptr<xsdt> xsdt::clone() const {
  std::unique_ptr<xsdt> copy = New();
  CopyTo(*copy);
  return copy;
}

void xsdt::CopyTo(xsdt& target) const {
  for (const SdtRow& r : _tbl()) {
    auto src = member(r.col(3));
    if (!src) continue;
    auto dst = target.member(r.col(3));
    if (!dst || dst->kind != src->kind) continue;
    switch (src->kind) {
      case SdtKind::Text:
        dst->as<std::string>() = src->as<std::string>();
        break;
      case SdtKind::Number:
        dst->as<double>() = src->as<double>();
        break;
      case SdtKind::Date:
        dst->as<Date>() = src->as<Date>();
        break;
      case SdtKind::DateTime:
        dst->as<DateTime>() = src->as<DateTime>();
        break;
      case SdtKind::Logical:
        dst->as<bool>() = src->as<bool>();
        break;
      case SdtKind::Child:
        src->as<xsdt>().CopyTo(dst->as<xsdt>());
        break;
      case SdtKind::Collection: {
        const auto& from = src->as<sdtCollection>();
        auto& to = dst->as<sdtCollection>();
        for (int k = 1; k <= from.count; ++k) {
          const SdtItem& it = from.Item(k);
          if (std::holds_alternative<std::monostate>(it)) continue;
          if (auto* o = std::get_if<std::shared_ptr<xsdt>>(&it)) {
            if (!*o) continue;
            std::unique_ptr<xsdt> copy = (*o)->New();
            (*o)->CopyTo(*copy);
            to.add(std::move(copy));
          } else {
            to.setSlot(k, it);
          }
        }
        if (to.count < from.count) to.count = from.count;
        break;
      }
    }
  }
}

bool xsdt::esNulo() const {
  if (_lastrec() == 0) {
    const sdtCollection* c = firstChildCollection();
    return c ? c->count == 0 : true;
  }
  bool result = true;
  for (const SdtRow& r : _tbl()) {
    if (!result) break;
    if (!takesPart(r, _sdtid())) continue;
    auto m = member(r.col(3));
    if (!m) continue;
    switch (m->kind) {
      case SdtKind::Collection:
        result = m->as<sdtCollection>().count == 0;
        break;
      case SdtKind::Text:
        result = sdt::isBlank(m->as<std::string>());
        break;
      case SdtKind::Number:
        result = m->as<double>() == 0;
        break;
      case SdtKind::Date:
        result = m->as<Date>().empty();
        break;
      case SdtKind::DateTime:
        result = m->as<DateTime>().empty();
        break;
      case SdtKind::Child:
        result = m->as<xsdt>().esNulo();
        break;
      case SdtKind::Logical:
        break;
    }
  }
  return result;
}

}  // namespace quelvo
