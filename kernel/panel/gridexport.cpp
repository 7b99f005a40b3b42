#include "kernel/panel/gridexport.h"

#include <set>

#include "kernel/forms/form.h"
#include "kernel/forms/grid.h"
#include "kernel/cursor/micursor.h"
#include "kernel/forms/screenforms.h"
#include "kernel/panel/wexpxls.h"
#include "kernel/export/xexport.h"
#include "platform/base/text.h"

namespace quelvo {

namespace {

// A name not taken yet: the name, else the name with "_2", "_3", ...
std::string distinct(const std::string& name, std::set<std::string>& taken) {
  std::string n = name;
  for (int k = 2; taken.count(text::upper(n)); ++k) n = name + "_" + std::to_string(k);
  taken.insert(text::upper(n));
  return n;
}

Grid* firstGrid(Form& f) {
  for (FormControl* c : f.controls())
    if (text::iequals(c->BaseClass(), "grid")) return static_cast<Grid*>(c);
  return nullptr;
}

}  // namespace

std::string gridSelect(const Grid& grid, std::string_view table) {
  std::string s = "select ";
  std::set<std::string> taken;
  bool first = true;
  for (const auto& col : grid.columns()) {
    if (!first) s += ",";
    first = false;
    s += col.controlSource + " as " + distinct(xvalatt(col.header), taken) + " ";
  }
  return s + "from " + std::string(table) + " into cursor micursor";
}

void xSubfile(RunContext& ctx, std::string_view format) {
  Form* f = activeForm(ctx);
  if (!f) return;
  Grid* grid = firstGrid(*f);
  if (!grid) return;
  auto& eng = tableEngine(ctx);
  const std::string table = eng.aliasOf(eng.current());
  const std::string select = gridSelect(*grid, text::lower(table));

  std::string file, fmt;
  if (format.empty())
    wexpxls(ctx, file, fmt);
  else
    fmt = std::string(format);
  if (text::trim(fmt).empty()) return;

  auto again = [&] { eng.select(table.empty() ? 0 : eng.areaOf(table)); };
  try {
    eng.selectInto(select);
    xbegin(ctx);
    for (const auto& fld : eng.fields(workCursorArea(ctx)))
      xnewatt(ctx, fld.name, std::string(1, fld.type), fld.width, Value(fld.decimals));
    xexport(ctx, text::trim(file), text::trim(fmt));
  } catch (...) {
    xuse(ctx);
    again();
    throw;
  }
  xuse(ctx);
  again();
}

std::vector<ui::FileType> fileTypes(std::string_view list) {
  std::vector<ui::FileType> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view pair = list.substr(start, end - start);
    if (!text::trim(pair).empty()) {
      const size_t colon = pair.rfind(':');
      if (colon == std::string_view::npos)
        out.push_back({text::trim(pair), text::trim(pair)});
      else
        out.push_back({text::trim(pair.substr(0, colon)), text::trim(pair.substr(colon + 1))});
    }
    start = end + 1;
  }
  return out;
}

std::string xgetFile(RunContext& ctx, std::string_view types) {
  const std::string list = text::trim(types);
  return ctx.slot<ui::FormsSlot>().get().chooseFile(fileTypes(list.empty() ? kDefaultFileTypes : list), "Archivo",
                                                    "Seleccionar", "Seleccionar archivo");
}

std::string xgetFullName(std::string_view name, std::string_view extension) {
  const std::string n = text::trim(name);
  const std::string e = text::upper(text::trim(extension));
  if (e.empty()) return n;
  const std::string tail = "." + e;
  if (n.size() >= tail.size() && text::iequals(std::string_view(n).substr(n.size() - tail.size()), tail)) return n;
  return n + tail;
}

}  // namespace quelvo
