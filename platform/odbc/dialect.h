#pragma once
// The program's SQL is Informix SQL. On an Informix server it passes
// untouched; for the other engines the layer serves, the few Informix forms
// the program uses are rewritten, and their errors are reported under the
// Informix error numbers the result mapper knows.
//
// Rewritten forms (SQLite / PostgreSQL):
//   SELECT FIRST n ...              -> SELECT ... LIMIT n
//   FROM a, OUTER b WHERE a.k=b.k   -> FROM a LEFT JOIN b ON (a.k=b.k)
//   ... FOR UPDATE OF c1, c2        -> (nothing) / FOR UPDATE
//   DATETIME( 0001-01-01) YEAR TO DAY -> '0001-01-01' / DATE '0001-01-01'
//   SET LOCK MODE TO NOT WAIT       -> PRAGMA busy_timeout = 0 / SET lock_timeout = 0
// On PostgreSQL a statement that meets a row lock thus waits in the server's
// lock manager, costing nothing while it waits, and the server's deadlock
// detector ends a wait that can never end (SQLSTATE 40P01, reported as
// Informix's -143 with a text saying so). Where two runs each hold what the
// other wants, trying again at once could never pass.
// Text inside quotes is never touched. A form that cannot be rewritten
// (a nested OUTER group) is left as it stands, so the engine reports it.

#include <string>
#include <string_view>

#include "platform/odbc/informix_errors.h"

namespace quelvo::odbc {

enum class Dialect { Informix, SQLite, PostgreSQL };

// The dialect of a server by its SQL_DBMS_NAME; an unknown server is taken
// as Informix, so its SQL and error numbers pass unchanged.
Dialect dialectOfDbms(std::string_view dbmsName);

// The statement as the engine of that dialect needs it.
std::string rewriteSql(Dialect d, std::string_view sql);

// The Informix error number of an engine's error, 0 when there is none to
// give (the result mapper then reports the text and SQLSTATE). On Informix
// the server's own number is returned.
int informixNumber(Dialect d, std::string_view sqlstate, int native, std::string_view message);

// What the lock mode's statement becomes on PostgreSQL: a row lock is then
// waited for in the server, and no statement ever reports one.
inline constexpr std::string_view kPostgresLockWait = "SET lock_timeout = 0";

// The error text to report for an Informix error number and the engine's own
// message: the message, except for a deadlock, which is first said plainly.
std::string informixText(int number, std::string_view message);

}  // namespace quelvo::odbc
