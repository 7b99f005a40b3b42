#include "platform/runtime/workstation.h"

#include <unistd.h>

#include <climits>
#include <vector>

namespace quelvo {

std::string machineName(std::size_t maxLength) {
  std::vector<char> buf(256 + 1, '\0');
  if (gethostname(buf.data(), buf.size() - 1) != 0) return {};
  std::string n(buf.data());
  if (n.size() > maxLength) n.resize(maxLength);
  return n;
}

std::string Workstation::get(std::size_t maxLength) const {
  if (!name) return machineName(maxLength);
  return name->size() > maxLength ? name->substr(0, maxLength) : *name;
}

}  // namespace quelvo
