#pragma once
// The runtime's ODBC statement library, as the program uses it: named
// connections described property by property, statements declared once per
// run under an owner and a name and found again by that name, positional
// bindings, fetch/execute, close-marking, commit, and the first error of a
// connection. Every call returns a library return code, 0 on success,
// unless its comment says otherwise. The caller turns codes into results
// (the result mapper of the procedure frame); nothing here shows a message.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace quelvo::odbc {

// Library types of a binding, as the runtime numbers them.
enum LibType : int { kLong = 1, kShort = 2, kText = 3, kDouble = 4, kDate = 5 };
// ODBC types of a parameter binding.
enum SqlType : int { kSqlChar = 1, kSqlNumeric = 2, kSqlDate = 9 };

// A value crossing the layer. Dates cross as text ("YYYY-MM-DD" in, up to 24
// characters out); the frame converts them.
using DbValue = std::variant<std::monostate, int16_t, int32_t, double, std::string>;

struct ColumnBinding {
  int libType = kText;
  int width = 0;  // text columns
};

struct ParamBinding {
  int libType = kText;
  int sqlType = kSqlChar;
  int digits = 0;
  int decimals = 0;
  int width = 0;  // text parameters
};

// What the server reports for the first error of a connection.
struct DbError {
  std::string message;
  std::string sqlstate;
  int native = 0;  // the server's error number, in Informix's numbering
};

// Server kinds as the runtime numbers them; the engines it does not know
// get numbers of their own.
inline constexpr int kServerInformix = 5;
inline constexpr int kServerSQLite = 101;
inline constexpr int kServerPostgreSQL = 102;
inline constexpr int kServerOther = 100;

class StatementLayer {
 public:
  StatementLayer() = default;
  StatementLayer(const StatementLayer&) = delete;
  StatementLayer& operator=(const StatementLayer&) = delete;
  virtual ~StatementLayer() = default;

  virtual int initialise(int mode) = 0;
  virtual int declareConnection(std::string_view name, int kind) = 0;
  virtual int setDataSource(std::string_view name, std::string_view dsn) = 0;
  virtual int setPromptMode(std::string_view name, int mode) = 0;
  virtual int setIsolation(std::string_view name, int level) = 0;
  virtual int setConnectText(std::string_view name, std::string_view text) = 0;
  virtual int setTransactionIntegrity(std::string_view name, int on) = 0;
  virtual int setUser(std::string_view name, std::string_view user) = 0;
  // The password is kept only to connect; it is never logged or reported.
  virtual int setPassword(std::string_view name, std::string_view password) = 0;
  // Connects; the handle comes back in handle (-1 when there is none).
  virtual int connect(std::string_view name, int16_t& handle) = 0;
  virtual int execAtConnect(int16_t handle, std::string_view sql) = 0;
  virtual int open(int16_t handle) = 0;

  // True, with the handle, when a statement of that name was declared on the
  // connection in this run.
  virtual bool findStatement(int16_t handle, std::string_view name, int& stmt) = 0;
  virtual int declareStatement(int16_t handle, std::string_view owner, std::string_view name,
                               std::string_view text, int flag, int& stmt) = 0;
  virtual int setSql(int stmt, std::string_view sql) = 0;
  virtual int setFetchSize(int stmt, int rows) = 0;
  virtual int bindColumn(int stmt, int pos, const ColumnBinding& b) = 0;
  virtual int bindParameter(int stmt, int pos, const ParamBinding& b) = 0;
  virtual int setParameter(int stmt, int pos, const DbValue& v, int nullIndicator) = 0;
  virtual int fetchFirst(int stmt) = 0;
  virtual int fetchNext(int stmt) = 0;
  virtual int execute(int stmt) = 0;
  virtual int readColumn(int stmt, int pos, DbValue& out, int& nullIndicator) = 0;
  virtual int markClosable(int stmt) = 0;
  virtual int closeCursor(int stmt) = 0;
  virtual int commit(int16_t handle) = 0;

  // The first error of the connection; all empty and 0 when there is none.
  virtual DbError firstError(int16_t handle) = 0;
  // Non-zero when the kind could be read; the kind comes back in kind.
  virtual int serverKind(int16_t handle, int& kind) = 0;
  virtual void shutdown() = 0;
};

}  // namespace quelvo::odbc
