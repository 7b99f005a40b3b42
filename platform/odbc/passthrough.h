#pragma once
// The local table engine's own ODBC pass-through, apart from the statement
// layer: one connection to a data source with a user and a password, a
// statement run at once or prepared and run later, every row of its result
// handed back with the columns' descriptions, and a switch that lets the
// driver's messages reach the user.
//
// Results follow the runtime's pass-through: connect gives a handle above 0
// or -1; a statement gives 1 when done and -1 when it failed. The password
// is used for the connect only and never appears in a message.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/odbc/dialect.h"

namespace quelvo::odbc {

struct ResultColumn {
  std::string name;
  int sqlType = 0;  // the ODBC SQL type (SQL_CHAR, SQL_INTEGER, ...)
  long size = 0;    // column size: characters or digits
  int decimals = 0;
};

struct ResultSet {
  std::vector<ResultColumn> columns;
  // Each value as the driver writes it as text; nullopt for NULL.
  std::vector<std::vector<std::optional<std::string>>> rows;
  // False when the statement returned no result set (an update, a delete).
  bool hasRows = false;
};

class PassThrough {
 public:
  PassThrough();
  ~PassThrough();  // disconnects; an open transaction is not committed
  PassThrough(const PassThrough&) = delete;
  PassThrough& operator=(const PassThrough&) = delete;

  // While on, every driver message of a failed call goes to the sink.
  void setShowWarnings(bool on) { showWarnings_ = on; }
  void setWarningSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

  // Connects (a connection made earlier is closed first). The handle (above
  // 0) or -1.
  int connect(std::string_view dsn, std::string_view user, std::string_view password);
  // 1 when a connection was closed, -1 when there was none.
  int disconnect();
  bool connected() const { return dbc_ != nullptr; }

  // Runs the statement; its rows, if any, come back in out. 1 or -1.
  int exec(std::string_view sql, ResultSet& out);
  // Prepares the statement for a later execPrepared, replacing one prepared
  // before. 1 or -1.
  int prepare(std::string_view sql);
  // Runs the statement prepared last. 1 or -1 (also when none is prepared).
  int execPrepared(ResultSet& out);

  // The driver's first message of the last failed call, "" after success.
  const std::string& lastError() const { return lastError_; }
  Dialect dialect() const { return dialect_; }

 private:
  int fail(short handleType, void* handle);
  int collect(void* stmt, ResultSet& out);
  std::string forEngine(std::string_view sql) const;

  void* env_ = nullptr;
  void* dbc_ = nullptr;
  void* prepared_ = nullptr;
  int handle_ = 0;
  Dialect dialect_ = Dialect::Informix;
  bool showWarnings_ = false;
  std::function<void(const std::string&)> sink_;
  std::string lastError_;
  std::string password_;  // only to blank it out of messages
};

}  // namespace quelvo::odbc
