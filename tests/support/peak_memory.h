#pragma once
// The peak memory of this process, for the benchmarks that report it.

#include <sys/resource.h>

namespace quelvo::testing {

// The process's maximum resident set so far, in MiB (0 when it cannot be read).
inline double peakMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

}  // namespace quelvo::testing
