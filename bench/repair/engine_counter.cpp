/*
 * Steps in front of the C library's socket and sync calls and SQLite's prepare functions, adding
 * to process-wide counters before handing each call on to the next definition the dynamic linker
 * finds. Sends and receives share a per-thread flag that groups them into round trips, while syncs
 * and compilations are counted call by call. The totals only grow, so a caller measures a stretch
 * of work by subtracting two readings.
 */
#include "bench/repair/engine_counter.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<long> roundTrips{0}, syncs{0}, compiles{0}, driverCompiles{0};
// Set by a receive, cleared by the send that opens the next round trip.
thread_local bool answered = true;

template <class F>
F real(const char* name) {
  // RTLD_NEXT searches the objects after this one; an ordinary lookup could find the wrapper
  // itself and recurse without end.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// SQLite's own, also where only the driver loaded it (out of the global
// scope, so not next to the executable).
template <class F>
F realSqlite(const char* name) {
  if (void* f = dlsym(RTLD_NEXT, name)) return reinterpret_cast<F>(f);
  // RTLD_NOLOAD yields a handle only if the library is already in the process, so no further copy
  // is loaded. The handle stays open because the returned function is kept for later calls.
  void* lib = dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_NOLOAD);
  return reinterpret_cast<F>(lib ? dlsym(lib, name) : nullptr);
}

// A compilation asked for by the SQLite ODBC driver, told by the object the
// call came from.
void compiled(void* caller) {
  compiles.fetch_add(1, std::memory_order_relaxed);
  Dl_info info{};
  if (dladdr(caller, &info) && info.dli_fname && std::strstr(info.dli_fname, "sqlite3odbc"))
    driverCompiles.fetch_add(1, std::memory_order_relaxed);
}

// Only the first send after a receive counts: send, send, recv, send makes two round trips.
void sent() {
  if (answered) {
    answered = false;
    roundTrips.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace

quelvo::bench::EngineCounts quelvo::bench::engineCounts() {
  return {roundTrips.load(), syncs.load(), compiles.load(), driverCompiles.load()};
}

extern "C" {

ssize_t send(int fd, const void* buf, size_t n, int flags) {
  static auto f = real<ssize_t (*)(int, const void*, size_t, int)>("send");
  sent();
  return f(fd, buf, n, flags);
}

ssize_t sendto(int fd, const void* buf, size_t n, int flags, const sockaddr* to, socklen_t len) {
  static auto f = real<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
  sent();
  return f(fd, buf, n, flags, to, len);
}

ssize_t recv(int fd, void* buf, size_t n, int flags) {
  static auto f = real<ssize_t (*)(int, void*, size_t, int)>("recv");
  // Set whatever the receive returns, so the next send on this thread opens a new trip.
  answered = true;
  return f(fd, buf, n, flags);
}

ssize_t recvfrom(int fd, void* buf, size_t n, int flags, sockaddr* from, socklen_t* len) {
  static auto f = real<ssize_t (*)(int, void*, size_t, int, sockaddr*, socklen_t*)>("recvfrom");
  answered = true;
  return f(fd, buf, n, flags, from, len);
}

int fsync(int fd) {
  static auto f = real<int (*)(int)>("fsync");
  syncs.fetch_add(1, std::memory_order_relaxed);
  return f(fd);
}

int fdatasync(int fd) {
  static auto f = real<int (*)(int)>("fdatasync");
  syncs.fetch_add(1, std::memory_order_relaxed);
  return f(fd);
}

struct sqlite3;
struct sqlite3_stmt;
using Prepare = int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);

int sqlite3_prepare(sqlite3* db, const char* sql, int n, sqlite3_stmt** s, const char** tail) {
  static auto f = realSqlite<Prepare>("sqlite3_prepare");
  // The return address is taken here, in the exported function, because it must point into the
  // object that called SQLite.
  compiled(__builtin_return_address(0));
  return f(db, sql, n, s, tail);
}

int sqlite3_prepare_v2(sqlite3* db, const char* sql, int n, sqlite3_stmt** s, const char** tail) {
  static auto f = realSqlite<Prepare>("sqlite3_prepare_v2");
  compiled(__builtin_return_address(0));
  return f(db, sql, n, s, tail);
}

int sqlite3_prepare_v3(sqlite3* db, const char* sql, int n, unsigned flags, sqlite3_stmt** s, const char** tail) {
  static auto f = realSqlite<int (*)(sqlite3*, const char*, int, unsigned, sqlite3_stmt**, const char**)>(
      "sqlite3_prepare_v3");
  compiled(__builtin_return_address(0));
  return f(db, sql, n, flags, s, tail);
}

}  // extern "C"
