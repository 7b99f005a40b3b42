#include "kernel/tools/tabletools.h"

#include <chrono>

#include "kernel/forms/browsewindow.h"
#include "kernel/cursor/micursor.h"
#include "kernel/tools/passthru.h"
#include "platform/base/text.h"
#include "platform/ui/key_bindings.h"
#include "platform/ui/screen.h"

namespace quelvo {

namespace {

constexpr std::string_view kPickQuestion = "Siempre o sólo papel Blanco (S|B) -> ";

std::string checkedName(RunContext& ctx, std::string_view table) {
  const std::string name = text::trim(table);
  const bool passThrough = !isdbf(ctx);
  bool ok = !name.empty() && name.front() != '.' && name.back() != '.';
  int dots = 0;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '.')
      ++dots;
    else if (!(std::isalnum(u) || c == '_'))
      ok = false;
  }
  if (dots > (passThrough ? 1 : 0)) ok = false;
  if (!ok) throw RuntimeError(kErrInvalidArgument, "Not a table name: '" + name + "'.");
  return name;
}

// The local name of a table (the part after an owner).
std::string aliasOf(const std::string& name) {
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

void openShared(RunContext& ctx, int area, const std::string& name) {
  auto path = ctx.paths().resolve(name);
  if (!path.has_extension()) path = ctx.paths().resolve(name + ".dbf");
  tableEngine(ctx).openFile(area, name, path, false);
}

}  // namespace

void xbrowse(RunContext& ctx, std::string_view table) {
  const std::string name = checkedName(ctx, table);
  const std::string alias = aliasOf(name);
  auto& eng = tableEngine(ctx);
  const int area = eng.freeArea();
  eng.select(area);
  if (isdbf(ctx)) {
    openShared(ctx, area, name);
  } else if (execSQLInto(ctx, "select * from " + name, alias, area) <= 0 || eng.aliasOf(area).empty()) {
    throw RuntimeError(kErrAliasMissing, "Alias '" + text::upper(alias) + "' is not found.");
  }
  try {
    BrowseWindow browse(ctx, alias, true);
    browse.Show();
  } catch (...) {
    closeOnTheWayOut(ctx, area);
    eng.select(area);
    throw;
  }
  try {
    eng.close(area);
  } catch (...) {
    eng.select(area);
    throw;
  }
  eng.select(area);
}

void xEditFmt(RunContext& ctx, std::string_view format, std::string_view table) {
  auto& keys = ctx.slot<ui::KeyBindings>();
  keys.push();
  const std::string file = text::trim(format) + ".fmt";
  keys.bind("F4", [&ctx] { selitem(ctx); });
  auto& eng = tableEngine(ctx);
  std::string name;
  try {
    name = checkedName(ctx, table);
  } catch (...) {
    keys.pop();
    throw;
  }
  const std::string alias = aliasOf(name);
  int area = eng.areaOf(alias);
  const bool wasOpen = area != 0;
  try {
    if (wasOpen) {
      eng.select(area);
    } else {
      area = eng.freeArea();
      eng.select(area);
      if (isdbf(ctx)) {
        openShared(ctx, area, name);
      } else if (execSQLInto(ctx, "select * from " + name + " order by codigo", alias, area) <= 0 ||
                 eng.aliasOf(area).empty()) {
        ctx.screen().messageBox("No se pudo traer la información", "xEditFmt", ui::Icon::Stop);
        keys.pop();
        return;
      }
    }
    TextEditorWindow editor(ctx, file);
    editor.Show();
  } catch (...) {
    keys.clear("F4");
    keys.pop();
    if (!wasOpen) closeOnTheWayOut(ctx, area);
    throw;
  }
  keys.clear("F4");
  keys.pop();
  if (!wasOpen) eng.close(area);
}

void selitem(RunContext& ctx) {
  auto& keys = ctx.slot<ui::KeyBindings>();
  auto& eng = tableEngine(ctx);
  const int area = eng.current();
  const std::string alias = eng.aliasOf(area);
  keys.clear("F4");
  auto again = [&ctx, &keys] { keys.bind("F4", [&ctx] { selitem(ctx); }); };
  if (alias.empty()) {
    again();
    throw RuntimeError(kErrNoTable, "No table is open in the current work area.");
  }
  bool esc = false;
  try {
    BrowseWindow browse(ctx, alias, false);
    keys.bind("ENTER", [&browse] { browse.accept(); });
    browse.Show();
    esc = browse.leftByEsc();
  } catch (...) {
    keys.clear("ENTER");
    again();
    throw;
  }
  keys.clear("ENTER");
  if (esc) {
    again();
    return;
  }
  auto& screen = ctx.screen();
  screen.waitWindow(kPickQuestion);
  const std::optional<int> answer = screen.waitKey(std::chrono::hours(1));
  screen.waitWindow("");
  if (answer) {
    Value code, width;
    try {
      const auto& fields = eng.fields(area);
      if (fields.size() < 4) throw RuntimeError(kErrVariableMissing, "The item catalogue has fewer than four fields.");
      auto asValue = [](const tables::Cell& c) -> Value {
        if (auto t = std::get_if<std::string>(&c)) return Value(text::rtrim(*t));
        if (auto d = std::get_if<double>(&c)) return Value(*d);
        return Value();
      };
      code = asValue(eng.value(area, fields[0].name));
      width = asValue(eng.value(area, fields[3].name));
    } catch (...) {
      again();
      throw;
    }
    const std::string placeholder = selitemPlaceholder(ctx, code, width, *answer);
    screen.pushKeys(ui::keyCodesOf(placeholder));
  }
  again();
}

}  // namespace quelvo
