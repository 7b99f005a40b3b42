#include "kernel/files/localsettings.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/base/codepage.h"
#include "platform/base/text.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

namespace {
constexpr size_t kMaxLine = 254;

std::string keyOf(std::string_view name) { return "qoxini" + text::lower(name); }

bool nameable(std::string_view name) {
  if (name.empty() || name.size() + 6 > 254) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}
}  // namespace

void setLocals(RunContext& ctx, std::string_view name, const Value& value) {
  if (!nameable(name)) throw RuntimeError(kErrInvalidArgument, "Invalid name: " + std::string(name));
  ctx.slot<LocalSettings>().values[keyOf(name)] = value.isText() ? Value(text::upperLetters(value.text())) : value;
}

void loadLocals(RunContext& ctx, std::string_view path) {
  std::ifstream in(ctx.paths().resolve(path), std::ios::binary);
  if (!in) return;
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t i = 0;
  while (i < all.size()) {
    // A line ends at CR, LF or CR LF, or after 254 characters (bytes, in
    // the file's code page).
    size_t j = i;
    while (j < all.size() && j - i < kMaxLine && all[j] != '\r' && all[j] != '\n') ++j;
    const std::string line = text::decodeCp1252(std::string_view(all.data() + i, j - i));
    if (j < all.size() && all[j] == '\r') ++j;
    if (j < all.size() && all[j] == '\n') ++j;
    i = j;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string name = text::trim(line.substr(0, eq), " ");
    if (name.empty()) continue;
    try {
      setLocals(ctx, name, Value(text::trim(line.substr(eq + 1), " ")));
    } catch (const RuntimeError&) {
      // A line whose name cannot name a setting has no effect.
    }
  }
}

Value getLocals(RunContext& ctx, std::string_view name) {
  auto& v = ctx.slot<LocalSettings>().values;
  auto it = v.find(keyOf(name));
  return it == v.end() ? Value("") : it->second;
}

}  // namespace quelvo
