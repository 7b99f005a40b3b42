#pragma once
// The runtime's ODBC statement library, as the program uses it: named
// connections described property by property, statements declared once per
// run under an owner and a name and found again by that name, positional
// bindings, fetch/execute, close-marking, commit, and the first error of a
// connection.
//
// Return codes. Every call that returns an int returns one of these, and
// nothing else:
//   kOk        0    done (success with information included);
//   kNoRow     100  a fetch or execute found no row, or no further row;
//   kFailed    -1   the call failed;
//   kNoHandle  -2   no such connection or statement (or a position < 1).
// The calls that reach the server (execAtConnect, open, declareStatement,
// setSql, the fetches, execute, markClosable, closeCursor, commit) clear the
// first error of their connection as they begin, and one that gives kFailed
// or kNoRow records its first diagnostic there (firstError), numbered as
// Informix numbers its errors. The other calls record nothing. Nothing here
// shows a message, retries or ends the run: the caller turns codes into
// results (the procedure frame's result mapper). One thread uses a layer at
// a time.
//
// The numbers a call takes for the connection's kind, prompt mode,
// isolation and transaction integrity are those the runtime uses; see each
// call for what they mean here.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quelvo::odbc {

inline constexpr int kOk = 0;
inline constexpr int kNoRow = 100;
inline constexpr int kFailed = -1;
inline constexpr int kNoHandle = -2;

// How a column or parameter value crosses the layer, numbered as the
// runtime numbers its library types.
enum class LibType : int { Long = 1, Short = 2, Text = 3, Double = 4, Date = 5 };
// The server's type of a parameter, numbered as the runtime numbers them.
enum class SqlType : int { Char = 1, Numeric = 2, Date = 9 };

// The kind of server a connection reaches: the runtime's number for
// Informix, numbers of our own for the engines it does not know.
enum class ServerKind : int { Informix = 5, Other = 100, SQLite = 101, PostgreSQL = 102 };

// A value crossing the layer: a short (LibType::Short), long, double or
// text; std::monostate is NULL. Dates cross as text ("YYYY-MM-DD" in, up to
// 24 characters out); the frame converts them.
using DbValue = std::variant<std::monostate, int16_t, int32_t, double, std::string>;

struct ColumnBinding {
  LibType libType = LibType::Text;
  int width = 0;  // text columns: the column's width in characters
};

struct ParamBinding {
  LibType libType = LibType::Text;
  SqlType sqlType = SqlType::Char;
  int digits = 0;    // numbers: the column's digits (0: the type's own)
  int decimals = 0;  // doubles: the column's decimals
  int width = 0;     // text: the column's width in characters
};

// What the server reported for the first error of a connection.
struct DbError {
  std::string message;
  std::string sqlstate;
  int native = 0;  // the server's error number, in Informix's numbering
};

class StatementLayer {
 public:
  StatementLayer() = default;
  StatementLayer(const StatementLayer&) = delete;
  StatementLayer& operator=(const StatementLayer&) = delete;
  virtual ~StatementLayer() = default;

  // Connections.

  // Readies the layer; mode is the runtime's and changes nothing here.
  // kOk, also when it is ready already; kFailed when the driver manager
  // cannot be reached.
  virtual int initialise(int mode) = 0;
  // Describes a connection by name for a later connect(); a name declared
  // again keeps the properties it had. kind is kept and changes nothing
  // here. kOk; kFailed when the layer cannot be readied.
  virtual int declareConnection(std::string_view name, int kind) = 0;
  // The properties of a declared connection, taken by its next connect().
  // Each gives kOk, or kNoHandle when no connection of that name is
  // declared; none reaches the server.
  //   data source: the odbc.ini data source to connect through;
  //   prompt mode: taken as "no prompt" whatever it is (no driver dialog);
  //   isolation: ODBC's SQL_TXN_* value, 0 leaving the driver's own; a
  //     driver that refuses it keeps its own;
  //   connect text: appended to the connection string as it stands;
  //   transaction integrity: non-zero turns autocommit off, so nothing is
  //     committed until commit();
  //   user and password: the login; the password is used for the connect
  //     only, never logged, and blanked out of every diagnostic text.
  virtual int setDataSource(std::string_view name, std::string_view dsn) = 0;
  virtual int setPromptMode(std::string_view name, int mode) = 0;
  virtual int setIsolation(std::string_view name, int level) = 0;
  virtual int setConnectText(std::string_view name, std::string_view text) = 0;
  virtual int setTransactionIntegrity(std::string_view name, int on) = 0;
  virtual int setUser(std::string_view name, std::string_view user) = 0;
  virtual int setPassword(std::string_view name, std::string_view password) = 0;
  // Connects a declared connection: kOk with its handle in handle. A
  // second connect of a name makes a new connection; the earlier one stays
  // usable by its own handle. On failure handle is -1 and no connection
  // holds an error; why it failed is kept for connectError(): kNoHandle
  // when the name is not declared or the layer not initialised, kFailed
  // when the driver refuses, or when the data source is on the SQLite
  // driver and its database file does not exist (the driver would make an
  // empty one).
  virtual int connect(std::string_view name, int16_t& handle) = 0;
  // Why the last connect() gave no handle: the first diagnostic of the
  // driver or the driver manager (its message and SQLSTATE), or the
  // layer's own reason when it refused before the driver was reached; the
  // password given for that connection is blanked out of the message.
  // native is 0: no server's numbering applies before a connection. All
  // empty before any connect, after one that gave a handle, and when
  // nothing said why.
  virtual DbError connectError() = 0;
  // Runs one statement on the connection at once, rewritten for its
  // server's dialect; nothing is kept of it. kOk; kFailed with the first
  // error; kNoHandle.
  virtual int execAtConnect(int16_t handle, std::string_view sql) = 0;
  // Checks that the connection is alive: kOk; kFailed with the error "The
  // connection is closed." (SQLSTATE 08003) when the driver says it is
  // dead; kNoHandle.
  virtual int open(int16_t handle) = 0;

  // Statements.

  // True, with its handle in stmt, when a statement of that name was
  // declared on the connection in this run; false (stmt untouched) for an
  // unknown name or connection. Records nothing.
  virtual bool findStatement(int16_t handle, std::string_view name, int& stmt) = 0;
  // A new statement on the connection, found by name from now on (a name
  // declared again is then found as the new one): kOk with its handle in
  // stmt; else stmt is -1, with kFailed (first error recorded) or
  // kNoHandle. The owner and flag are kept; text changes nothing here.
  virtual int declareStatement(int16_t handle, std::string_view owner, std::string_view name, std::string_view text,
                               int flag, int& stmt) = 0;
  // The statement's SQL, in Informix's dialect with positional "?",
  // rewritten for the server's dialect and prepared. kOk; kFailed when the
  // server refuses to prepare it (recorded, and reported again by the
  // fetch or execute that follows, which prepares it anew); kNoHandle.
  virtual int setSql(int stmt, std::string_view sql) = 0;
  // Rows fetched from the server at a time (1 when below 1). kOk;
  // kNoHandle.
  virtual int setFetchSize(int stmt, int rows) = 0;
  // How result column pos (from 1) is read: kOk; kNoHandle for an unknown
  // statement or pos below 1. Until a row is fetched the column reads as
  // the empty value of its type.
  virtual int bindColumn(int stmt, int pos, const ColumnBinding& b) = 0;
  // How parameter pos (from 1) is sent: kOk; kNoHandle.
  virtual int bindParameter(int stmt, int pos, const ParamBinding& b) = 0;
  // The value of parameter pos for the next fetch or execute, converted to
  // its binding: a short or long is rounded to a whole, a date is its
  // first 10 characters ("0001-01-01" when blank), a text is padded or cut
  // to its width in characters (a cut never splits a UTF-8 character).
  // NULL when nullIndicator < 0 or v is std::monostate. A number that a
  // short or long cannot hold is never wrapped into range: the fetch or
  // execute that uses it fails with SQLSTATE 22003 under Informix's -1215
  // before anything reaches the server. kOk; kNoHandle.
  virtual int setParameter(int stmt, int pos, const DbValue& v, int nullIndicator) = 0;
  // Runs the statement with its parameter values (closing a cursor still
  // open) and fetches the first row: kOk with a row to read; kNoRow
  // (recorded as "No row found.", SQLSTATE 02000, number 100); kFailed,
  // recorded, with the cursor closed; kNoHandle. A lock the server reports
  // is Informix's -244 (a deadlock -143); on SQLite a transaction that has
  // only read is then ended, so that the next try sees the database as it
  // now stands. A failure that a caller goes on after (a duplicate key, a
  // broken reference, a missing table or object, a lock) undoes the call
  // alone and leaves the rest of the transaction as it was; after any other
  // the transaction may be left fit only to roll back.
  virtual int fetchFirst(int stmt) = 0;
  // The next row of the open cursor: kOk; kNoRow at the end; kFailed
  // ("Fetch attempted on unopen cursor.", -400, when none is open);
  // kNoHandle.
  virtual int fetchNext(int stmt) = 0;
  // Runs the statement with its parameter values, as fetchFirst() does but
  // without fetching: kOk; kNoRow when the driver says it touched no row;
  // kFailed; kNoHandle. A statement with result columns is left with its
  // cursor open.
  virtual int execute(int stmt) = 0;
  // Column pos of the current row into out: std::monostate and
  // nullIndicator -1 for NULL, else nullIndicator 0. kOk; kFailed for a pos
  // outside the bound columns; kNoHandle. Records nothing.
  virtual int readColumn(int stmt, int pos, DbValue& out, int& nullIndicator) = 0;
  // Closes the statement's cursor; it stays declared and prepared. A
  // cursor the driver has closed already (at a commit) is no error. kOk;
  // kFailed; kNoHandle.
  virtual int markClosable(int stmt) = 0;
  // The same as markClosable().
  virtual int closeCursor(int stmt) = 0;
  // Commits the connection's transaction and closes its cursors (a driver
  // that drops prepared statements at a commit has them prepared again on
  // their next use). kOk; kFailed, recorded; kNoHandle. A transaction left
  // fit only to roll back is rolled back, and the commit fails.
  virtual int commit(int16_t handle) = 0;

  // The connection.

  // The error a call of the connection recorded, until a later call clears
  // it; all empty and 0 when there is none or the handle is unknown.
  virtual DbError firstError(int16_t handle) = 0;
  // The kind of server the connection reaches: kOk with it in kind;
  // kFailed when the driver did not say; kNoHandle. kind is untouched on
  // failure. Records nothing.
  virtual int serverKind(int16_t handle, ServerKind& kind) = 0;
  // Disconnects every connection, rolling back what they have not
  // committed, and forgets every connection and statement: their handles
  // name nothing afterwards.
  virtual void shutdown() = 0;
};

}  // namespace quelvo::odbc
