#include "kernel/controls/listbox.h"

#include <cmath>

#include "kernel/forms/form.h"
#include "kernel/cursor/micursor.h"
#include "platform/base/text.h"
#include "platform/ui/screen.h"

namespace quelvo {

namespace {

Value tagOf(const controls::ListControl& l, int p) {
  const std::any a = l.tag(p);
  const Value* v = std::any_cast<Value>(&a);
  return v ? *v : Value(std::string());
}

// A text key matches a text tag that it begins with; other kinds match when
// equal, a kind never matches another.
bool keyMatches(const Value& key, const Value& tag) {
  if (key.kind() != tag.kind()) return false;
  if (key.isText()) return key.text().compare(0, tag.text().size(), tag.text()) == 0;
  return key == tag;
}

}  // namespace

CKwListBox::CKwListBox(RunContext& ctx)
    : FormControl(ctx, "olecontrol", "CKwListBox"), list_(ctx.slot<controls::ControlsSlot>().get().list()) {
  setUp();
}

CKwListBox::CKwListBox(ControlContainer& parent, std::string name, ui::Rect at)
    : FormControl(parent, "olecontrol", std::move(name)),
      list_(parent.ctx().slot<controls::ControlsSlot>().get().list()) {
  host_ = &parent.area().addList(*list_);
  host_->setGeometry(at);
  wire(*host_);
  setUp();
}

void CKwListBox::setUp() {
  list_->onColumnClick = [this](int c) { columnclick(c); };
  list_->onDragStart = [this] { return startDrag(); };
  list_->onDragOver = [this](int x, int y) { dragOver(x, y); };
  list_->onDrop = [this](int x, int y, const std::string& t) { dropped(x, y, t); };
  list_->onSelectionChange = [this] { InteractiveChange(); };
  Init();
}

void CKwListBox::Init() {
  list_->setLook({fontname, fontsize, false, false});
  list_->setHeadersHidden(false);
}

int CKwListBox::AddData(const Value& key, const std::string& text, const std::string& icon,
                        std::optional<int> position) {
  int n = list_->count();
  int p = !position || *position <= 0 || *position > n ? n + 1 : *position;
  p = list_->insert(p, text, icon);
  list_->setTag(p, key);
  listcount = list_->count();
  return p;
}

int CKwListBox::Add(const Value& key, const std::string& text, const std::string& icon, std::optional<int> position) {
  return AddData(key, text, icon, position);
}

int CKwListBox::find(const Value& key) const {
  for (int p = 1; p <= list_->count(); ++p)
    if (keyMatches(key, tagOf(*list_, p))) return p;
  return 0;
}

void CKwListBox::RemoveData(const Value& key) {
  if (int p = find(key)) list_->remove(p);
  listcount = list_->count();
}

void CKwListBox::Clear() {
  list_->clear();
  listcount = 0;
}

bool CKwListBox::SetValue(const Value& key, const Value&) { return find(key) > 0; }

Value CKwListBox::SetValidValue(const Value& key, const std::string& message) {
  if (SetValue(key) || list_->count() == 0) return key;
  if (!message.empty()) ctx().screen().messageBox(message, ctx().screen().activeTitle(), ui::Icon::Stop);
  return GetValue();
}

Value CKwListBox::GetValue() {
  int p = list_->current();
  if (!p) return Value(std::string());
  lastKey = tagOf(*list_, p);
  return lastKey;
}

std::string CKwListBox::GetText(int position) const {
  return position >= 1 && position <= listcount && position <= list_->count() ? list_->text(position) : "";
}

std::string CKwListBox::GetSelText() const {
  int p = list_->current();
  return p ? list_->text(p) : "";
}

Value CKwListBox::GetNValue(int position, int column) const {
  if (position < 1 || position > list_->count()) return Value(0);
  if (column != 0) return Value(list_->subItem(position, column));
  return tagOf(*list_, position);
}

void CKwListBox::subItem(int position, int column, const std::string& text) {
  list_->setSubItem(position, column, text);
}

void CKwListBox::addColumn(int position, const std::string& text, int width, int alignment) {
  list_->addColumn(position, text, width, position == 1 ? 0 : alignment);
}

void CKwListBox::select(int position) {
  if (position >= 1 && position <= list_->count()) list_->setCurrent(position);
}

bool CKwListBox::selected(int position) const {
  return position >= 1 && position <= list_->count() && list_->selected(position);
}

void CKwListBox::newValue(const Value& key, const Value& newKey) {
  if (int p = find(key)) list_->setTag(p, newKey);
}

void CKwListBox::sort(int column) { list_->sortBy(column - 1); }

int CKwListBox::hideheaders() const { return list_->headersHidden() ? 1 : 0; }
void CKwListBox::hideheaders(int v) { list_->setHeadersHidden(v == 1); }

void CKwListBox::showicons(int v) {
  showicons_ = v;
  if (v != 1) return;
  if (auto* icons = ctx().slot<controls::SharedIcons>().smallicons) list_->setImageList(icons);
}

void CKwListBox::setDragDrop(const Value& source, const Value& target) {
  dndsource = !source.isEmpty();
  dnddest = !target.isEmpty();
  list_->setDragDrop(dndsource, dnddest);
}

void CKwListBox::LoadOld() {
  int p = list_->current();
  if (!p && list_->count() > 0) p = 1;
  loadKey = p ? tagOf(*list_, p) : Value(std::string());
}

void CKwListBox::InitControl() {
  if (list_->count() > 0) list_->setCurrent(1);
}

void CKwListBox::LoadObj(const Value&) {
  if (!list_->current()) return;
  LoadOld();
  if (Form* f = form()) f->changed = false;
}

bool CKwListBox::CanActivate() {
  return host_ && host_->enabled() && host_->visible() && !ReadOnly && host_->geometry().width > 0;
}

bool CKwListBox::KeyPress(ui::Key key) {
  Form* f = form();
  if (f) f->lastKey = key.code;
  if (!f || key.shift) return false;
  if (key.code == ui::kKeyEnter) {
    f->EnterAction();
    return true;
  }
  if (key.code == ui::kKeyEsc) {
    f->ReleaseAll();
    return true;
  }
  return false;
}

bool CKwListBox::SetFocus() {
  Form* f = form();
  if (f && !f->allowsFocus(*this)) return false;
  if (f) {
    f->nextToValidate = objectOrder - 1;
    f->programSetFocus = true;
  }
  return host_ && host_->setFocus();
}

void CKwListBox::AfterGotFocus() {
  if (Form* f = form()) f->tabPosition = objectOrder;
}

void CKwListBox::AddDynData(std::string_view codeField, std::string_view descField, std::string_view table,
                            std::string_view sort, const Value& nullsAllowed) {
  auto& eng = tableEngine(ctx());
  const std::string name = text::trim(table);
  int area = eng.areaOf(name);
  const bool own = area == 0;
  if (own) {
    area = eng.freeArea();
    auto path = ctx().paths().resolve(name);
    if (!path.has_extension()) path = ctx().paths().resolve(name + ".dbf");
    eng.openFile(area, name, path, false);
  }
  std::optional<AreaCloser> closer;
  if (own) closer.emplace(ctx(), area);
  const int ci = eng.fieldIndex(area, codeField);
  const int di = eng.fieldIndex(area, descField);
  if (ci < 0 || di < 0)
    throw RuntimeError(kErrVariableMissing,
                       "Variable '" + text::upper(ci < 0 ? codeField : descField) + "' is not found.");
  const tables::Field code = eng.fields(area)[static_cast<size_t>(ci)];
  const tables::Field desc = eng.fields(area)[static_cast<size_t>(di)];
  auto asValue = [](const tables::Cell& c) -> Value {
    if (auto t = std::get_if<std::string>(&c)) return Value(text::rtrim(*t));
    if (auto d = std::get_if<double>(&c)) return Value(*d);
    if (auto d = std::get_if<Date>(&c)) return Value(*d);
    if (auto t = std::get_if<DateTime>(&c)) return Value(*t);
    if (auto b = std::get_if<bool>(&c)) return Value(*b);
    return Value::null();
  };
  if (!nullsAllowed.isEmpty()) AddData(EmptyValue(code.type), plainText(EmptyValue(desc.type), ctx().settings));
  const bool sorted = text::iequals(text::trim(sort), "sort");
  const int64_t was = eng.eof(area) ? 0 : eng.recno(area);
  for (int64_t rec : eng.records(area, sorted ? desc.name : std::string(), false)) {
    eng.go(area, rec);
    AddData(asValue(eng.value(area, code.name)), plainText(asValue(eng.value(area, desc.name)), ctx().settings));
  }
  if (own)
    closer->close();
  else
    eng.go(area, was);
}

void CKwListBox::Reload() {
  Clear();
  Init();
}

void CKwListBox::itemPicture(int position, const std::string& file) {
  if (position >= 1 && position <= listcount) list_->setPicture(position, file);
}

std::string CKwListBox::startDrag() const {
  std::string out;
  for (int p = 1; p <= list_->count(); ++p)
    if (list_->selected(p)) out += plainText(tagOf(*list_, p), ctx().settings) + "\n";
  return out;
}

int CKwListBox::hit(int x, int y) const {
  int dx = list_->logicalDpiX(), dy = list_->logicalDpiY();
  return list_->hitTest(convertPixelsToTwips(x, 0, dx, dy), convertPixelsToTwips(y, 1, dx, dy));
}

void CKwListBox::dragOver(int x, int y) {
  if (!dnddest) return;
  if (int p = hit(x, y)) list_->setDropHighlight(p);
}

void CKwListBox::dropped(int x, int y, const std::string& text) {
  if (!dnddest) return;
  if (int p = hit(x, y)) {
    list_->setDropHighlight(0);
    dropitem = p;
  } else {
    dropitem = 0;
  }
  dropdata = text;
  drop();
}

}  // namespace quelvo
