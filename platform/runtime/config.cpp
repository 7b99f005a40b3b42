#include "platform/runtime/config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/base/text.h"
#include "platform/runtime/settings_file.h"

namespace quelvo {

// White space as a settings file may hold it.
constexpr std::string_view kSpace = " \t\n\v\f\r";

std::string Config::envName(std::string_view name) {
  std::string r = "QUELVO_";
  for (char c : name) r += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

namespace {
constexpr std::string_view kSecrets[] = {"db.password", "fiscal.tdes_key", "fiscal.tdes_iv"};
}  // namespace

bool Config::isSecret(std::string_view name) {
  const std::string n = text::lower(name);
  for (std::string_view s : kSecrets)
    if (n == s) return true;
  // Every mail account's password, whatever the profile is called.
  return n.starts_with("mail.") && n.ends_with(".password") && n.size() > std::string_view("mail..password").size();
}

bool Config::isSecretVariable(std::string_view variable) {
  for (std::string_view s : kSecrets)
    if (variable == envName(s)) return true;
  return variable.starts_with("QUELVO_MAIL_") && variable.ends_with("_PASSWORD") &&
         variable.size() > std::string_view("QUELVO_MAIL__PASSWORD").size();
}

bool Config::loadFile(const std::string& path, std::string* error) {
  std::vector<std::string> lines;
  if (!readSettingsFile(path, "settings file", true, lines, error)) return false;
  for (const std::string& line : lines) {
    std::string t = text::trim(line, kSpace);
    if (t.empty() || t[0] == '#') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    values_[text::lower(text::trim(t.substr(0, eq), kSpace))] = text::trim(t.substr(eq + 1), kSpace);
  }
  return true;
}

std::optional<std::string> Config::get(std::string_view name) const {
  if (auto o = overrides_.find(text::lower(name)); o != overrides_.end()) return o->second;
  if (const char* v = std::getenv(envName(name).c_str())) return std::string(v);
  auto it = values_.find(text::lower(name));
  if (it != values_.end()) return it->second;
  return std::nullopt;
}

std::string Config::get(std::string_view name, std::string_view fallback) const {
  auto v = get(name);
  return v ? *v : std::string(fallback);
}

void Config::set(std::string_view name, std::string_view value) { overrides_[text::lower(name)] = std::string(value); }

}  // namespace quelvo
