/*
 * Measures two independent costs in turn: a prepared query through ODBC, then a page write with
 * its sync in the given folder. A failed connection or preparation is noted in the result and
 * leaves the round trip at zero, but the sync is still measured.
 */
#include "bench/repair/engine_floor.h"

#include <fcntl.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/odbc/connection_string.h"

namespace quelvo::bench {
namespace {

using Clock = std::chrono::steady_clock;

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Takes a copy because it sorts, and needs at least one element. An even count gives the upper
// middle value: 2800 times give the one at index 1400.
std::chrono::nanoseconds median(std::vector<std::chrono::nanoseconds> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

EngineFloor measureFloor(const std::string& user, const std::string& password, const std::filesystem::path& folder) {
  EngineFloor f;
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string cs = "DSN=qox";
  if (!user.empty()) cs += ";UID=" + odbc::connectionValue(user);
  if (!password.empty()) cs += ";PWD=" + odbc::connectionValue(password);
  if (!ok(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT))) {
    f.failure = "connect failed";
  } else {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    SQLCHAR sql[] = "SELECT 1";
    SQLINTEGER one = 0;
    SQLLEN ind = 0;
    if (!ok(SQLPrepare(st, sql, SQL_NTS)) || !ok(SQLBindCol(st, 1, SQL_C_SLONG, &one, 0, &ind))) {
      f.failure = "SELECT 1 could not be prepared";
    } else {
      std::vector<std::chrono::nanoseconds> times;
      for (int i = 0; i < 3000; ++i) {
        const auto t0 = Clock::now();
        SQLExecute(st);
        SQLFetch(st);
        // The cursor must be closed before the statement can be executed again, so closing belongs
        // to the timed cost.
        SQLCloseCursor(st);
        if (i >= 200) times.push_back(Clock::now() - t0);  // the first warm the caches
      }
      f.roundTrip = median(times);
      // Each fetch overwrites the bound variable, so this checks the value left after the last
      // run.
      if (one != 1) f.failure = "SELECT 1 did not answer 1";
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);

  const auto file = folder / "sync_probe";
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  if (fd >= 0) {
    std::vector<char> page(4096, 'x');
    std::vector<std::chrono::nanoseconds> times;
    for (int i = 0; i < 200; ++i) {
      const auto t0 = Clock::now();
      // The offsets cycle through 16 pages, so write 17 (i = 16) returns to offset 0. From then on
      // the file no longer grows and pages are overwritten in place.
      if (::pwrite(fd, page.data(), page.size(), (i % 16) * 4096) < 0) break;
      ::fdatasync(fd);
      times.push_back(Clock::now() - t0);
    }
    ::close(fd);
    std::filesystem::remove(file);
    // Without a completed write the sync cost stays zero.
    if (!times.empty()) f.sync = median(times);
  }
  return f;
}

}  // namespace quelvo::bench
