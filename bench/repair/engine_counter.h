#pragma once
// What a run asks of its engine, counted where the drivers meet the system
// and SQLite: round trips to a server (a send on a socket after a receive:
// one request and its answer, however many messages it holds), syncs to
// disk (fsync and fdatasync), and SQLite statement compilations
// (sqlite3_prepare, _v2, _v3). The bench executable defines these functions
// and exports them, so that the drivers, loaded later, call them first; each
// passes straight on to the real one. Counting costs an increment, so the
// timed runs keep it. This is the one place the bench counts round trips.

namespace quelvo::bench {

struct EngineCounts {
  long roundTrips = 0;
  long syncs = 0;
  long compiles = 0;        // by anyone: the driver, SQLite itself, the program
  long driverCompiles = 0;  // called from the SQLite ODBC driver
};

// The counts since the process started.
EngineCounts engineCounts();
inline EngineCounts operator-(const EngineCounts& a, const EngineCounts& b) {
  return {a.roundTrips - b.roundTrips, a.syncs - b.syncs, a.compiles - b.compiles, a.driverCompiles - b.driverCompiles};
}

}  // namespace quelvo::bench
