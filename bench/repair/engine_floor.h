#pragma once
// The engine's own costs, measured on the data source "qox" as it stands:
// one round trip (a prepared `SELECT 1` run and its row fetched, through
// the same driver, as `pgbench -M prepared` would time it) and one sync to
// disk (a 4 KiB page written and fdatasync'd in the given folder). Each is
// the median of many, so a passing load on the machine moves it little.

#include <chrono>
#include <filesystem>
#include <string>

namespace quelvo::bench {

struct EngineFloor {
  std::chrono::nanoseconds roundTrip{0};
  std::chrono::nanoseconds sync{0};
  std::string failure;  // set when the data source could not be reached
};

EngineFloor measureFloor(const std::string& user, const std::string& password, const std::filesystem::path& folder);

}  // namespace quelvo::bench
