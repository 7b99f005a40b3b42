#pragma once
// The program's settings: name=value pairs from a settings file and the
// environment. Names are case-insensitive ("db.user"); the environment form
// of a name is QUELVO_ and the name in capitals with '.' as '_'
// (QUELVO_DB_USER), and it wins over the file.
//
// Secrets (the database password, the fiscal-data key and IV, key-file
// passwords, the mail accounts' mail.<profile>.password) are read through
// here and never written back, logged, shown or passed on.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

class Config {
 public:
  Config() = default;

  // Reads "name=value" lines; '#' starts a comment line; a UTF-8
  // byte-order mark at the start is dropped. The file must be a regular
  // file that group and others cannot read, since it may hold the database
  // password. Returns false and sets *error, loading nothing, when it cannot
  // be used (readSettingsFile, settings_file.h).
  bool loadFile(const std::string& path, std::string* error);

  // The value of a name: environment first, then the file, then nullopt.
  std::optional<std::string> get(std::string_view name) const;
  std::string get(std::string_view name, std::string_view fallback) const;

  // Sets a value for this run only; it wins over the environment and the file.
  void set(std::string_view name, std::string_view value);

  // The environment variable that carries a setting.
  static std::string envName(std::string_view name);

  // True for the settings that are secrets: the database password, the
  // fiscal-data key and IV, and every mail account's password.
  static bool isSecret(std::string_view name);
  // True for an environment variable that carries a secret setting
  // ("QUELVO_DB_PASSWORD"); such a variable is never handed to a program
  // that the run starts.
  static bool isSecretVariable(std::string_view variable);

 private:
  std::map<std::string, std::string> values_;     // from the file, lower-case names
  std::map<std::string, std::string> overrides_;  // set() for this run
};

}  // namespace quelvo
