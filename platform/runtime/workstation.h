#pragma once
// The runtime's workstation name: the name of the machine the program runs
// on, cut to the length asked for.

#include <cstddef>
#include <optional>
#include <string>

namespace quelvo {

// The machine's host name cut to at most maxLength characters; empty when the
// system gives none.
std::string machineName(std::size_t maxLength);

// The workstation of a run, kept in ctx.slot<Workstation>(). A test names
// another workstation by setting `name`; otherwise it is the machine's.
struct Workstation {
  std::optional<std::string> name;

  // The workstation name cut to at most maxLength characters.
  std::string get(std::size_t maxLength) const;
};

}  // namespace quelvo
