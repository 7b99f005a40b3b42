#include "data003/qoxclasses.h"

namespace quelvo {

namespace {
[[noreturn]] void outOfRange() { throw RuntimeError(kErrSubscript, "Subscript is outside defined range."); }

barra_de_progreso& theBar(RunContext& ctx) {
  auto& b = ctx.slot<ProgressSlot>().barra;
  if (!b) throw RuntimeError(kErrVariableMissing, "Variable 'BARRA' is not found.");
  return *b;
}
}  // namespace

barra_de_progreso::barra_de_progreso(RunContext& ctx)
    : form_(ctx.slot<controls::ControlsSlot>().get().progressForm()) {}

void barra_de_progreso::set_progress(int value) { form_->setValue(value == 0 ? 1 : value); }
void barra_de_progreso::set_max(int max) { form_->setMaximum(max); }
void barra_de_progreso::set_title(const std::string& text) { form_->setCaption(text); }

void newBar(RunContext& ctx) { ctx.slot<ProgressSlot>().barra = std::make_shared<barra_de_progreso>(ctx); }
void setTitle(RunContext& ctx, const std::string& text) { theBar(ctx).set_title(text); }
void setMax(RunContext& ctx, int max) { theBar(ctx).set_max(max == 0 ? 1 : max); }
void setVal(RunContext& ctx, int value) {
  auto& b = theBar(ctx);
  b.set_progress(value);
  if (value == 0) b.form().show();
}
void hideBar(RunContext& ctx) { theBar(ctx).form().hide(); }

void stack::Init() {
  tope = 0;
  paso = 10;
  capacidad = 10;
  vector.assign(capacidad, Value());
}

void stack::empty() {
  tope = 0;
  capacidad = paso;
  vector.assign(capacidad, Value());
}

void stack::push(const Value& v) {
  if (tope >= capacidad) {
    capacidad += paso;
    vector.resize(capacidad);
  }
  vector[tope++] = v;
}

Value stack::pop() {
  if (tope < 1) outOfRange();
  Value v = vector[--tope];
  vector[tope] = Value();
  if (capacidad > paso && capacidad - tope >= paso) {
    capacidad -= paso;
    vector.resize(capacidad);
  }
  return v;
}

void xpush(stack& s, const Value& v) { s.push(v); }
Value xpop(stack& s) { return s.pop(); }
bool xIsEmpty(stack& s) { return s.isempty(); }

void collection::Init() {
  tope = 0;
  paso = 10;
  capacidad = 10;
  vector.assign(capacidad, {});
}

void collection::empty() {
  tope = 0;
  capacidad = paso;
  vector.assign(capacidad, {});
}

void collection::add(const Value& key, const Value& value) {
  if (tope >= capacidad) {
    capacidad += paso;
    vector.resize(capacidad);
  }
  vector[tope++] = {key, value};
}

int collection::find(const Value& key) const {
  for (int i = 0; i < tope; ++i) {
    const Value& k = vector[i].first;
    if (k.kind() != key.kind()) continue;  // a text never equals a number
    if (k.isText() ? k.text().compare(0, key.text().size(), key.text()) == 0 : k == key) return i + 1;
  }
  return 0;
}

Value collection::item(int position) const {
  if (position < 1 || position > tope) outOfRange();
  return vector[position - 1].second;
}

}  // namespace quelvo
