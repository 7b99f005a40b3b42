#pragma once
// Named settings that the maker's programs keep for a run: filled one by one
// or from a file of name=value lines, read back by name. They live in the
// run context, under "qoxini" and the name (without regard to case). The
// database login never goes through here: it is read from the program's
// own settings (Config), which never upper-case or echo it.

#include <string>
#include <string_view>
#include <unordered_map>

#include "core/value.h"

namespace quelvo {

class RunContext;

// The run-wide store; made on first use in the run context.
struct LocalSettings {
  std::unordered_map<std::string, Value> values;  // "qoxini<name>" in lower case
};

// Stores the value; a text is stored with every letter upper-cased
// (text::upperLetters: "año" is "AÑO"). A name that cannot be part of a
// variable name (blanks, punctuation) raises the runtime's error.
void setLocals(RunContext& ctx, std::string_view name, const Value& value);

// Reads "name = value" lines of a file in the Windows code page (1252), as
// the maker's other programs write it (up to 254 characters a line; the rest
// of a longer line is read as a line of its own), later lines winning. A
// missing file and lines that name nothing are passed over in silence.
void loadLocals(RunContext& ctx, std::string_view path);

// The stored value, or "" when never set.
Value getLocals(RunContext& ctx, std::string_view name);

}  // namespace quelvo
