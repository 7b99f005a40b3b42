#pragma once
// A recorded statement sequence replayed with plain ODBC calls through the
// data source "qox": the same statements in the same order with the same
// values, each statement prepared once and its parameters and columns bound
// once, nothing else but, on PostgreSQL, a savepoint around each call that
// failed in the run (a duplicate), which would otherwise spoil the
// transaction. What the run takes beyond this is the program's own.

#include <chrono>
#include <string>

#include "bench/repair/recording_layer.h"

namespace quelvo::bench {

struct ReplayResult {
  std::chrono::nanoseconds time{0};  // connect to the last call
  long calls = 0;
  long mismatches = 0;  // calls whose outcome (row, no row, failure) differs from the run's
  std::string firstMismatch;
  std::string failure;  // set when the replay could not run
};

// Replays rec on the database behind "qox" as it stood before the run.
ReplayResult replayBare(const Recording& rec, const std::string& user, const std::string& password);

}  // namespace quelvo::bench
