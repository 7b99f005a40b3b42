#pragma once
// The statement layer on unixODBC. A connection is described by name and
// reached through a data source of the odbc.ini that ODBCINI/ODBCSYSINI name;
// the kind of server it reaches (SQL_DBMS_NAME) chooses the SQL dialect
// rewrite and the error numbering (platform/odbc/dialect.h).
//
// Every call keeps the contract its declaration in statement_layer.h
// states. What this backend adds:
//
// PostgreSQL rolls back a whole transaction at a failed statement. Through a
// data source whose driver leaves the failure to the caller (psqlODBC with
// Protocol=7.4-0) the layer sets a savepoint of its own before each
// statement that may fail in a way its caller goes on after, and rolls back
// to it when the statement fails: a statement on its first run (a table or
// column not there), every insert (a duplicate key, a broken reference), an
// update that sets a column of a unique index or a foreign key and a delete
// from a table another one refers to (as the catalog tells, once a
// statement), anything it cannot tell, and every statement while lock waits
// may be reported rather than waited for in the server. A read after its
// first run needs none: it meets no duplicate or reference, and the locks
// it takes are waited for (a deadlock ends the run). Nor does an insert of
// one row of values into a plain table (no trigger, rule, foreign key,
// exclusion constraint, deferrable, partial or expression key, as the
// catalog tells once a statement) under read committed, once a change of
// the same transaction has locked that table against being dropped or
// altered: it runs with ON CONFLICT DO NOTHING, and a row left out is
// reported as the duplicate the insert alone would have met. Each savepoint
// costs one round trip, releasing the one before. A failure outside a savepoint
// leaves a transaction that can only be rolled back: commit() then rolls it
// back and fails. With the driver's own savepoints (Protocol=7.4-2, around
// every statement) the layer adds none.
//
// SQLite keeps a transaction that has only read at the database as it stood
// at its first read, and its read lock can hold up another connection's
// commit; so when a statement of a SQLite connection that has changed
// nothing since its last commit meets a lock, that transaction is ended (it
// holds nothing to lose) and the caller's next try sees the database as it
// now stands.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/odbc/dialect.h"
#include "platform/odbc/statement_layer.h"

namespace quelvo::odbc {

struct StatementShape;

class UnixOdbcLayer : public StatementLayer {
 public:
  UnixOdbcLayer();
  ~UnixOdbcLayer() override;

  int initialise(int mode) override;
  int declareConnection(std::string_view name, int kind) override;
  int setDataSource(std::string_view name, std::string_view dsn) override;
  int setPromptMode(std::string_view name, int mode) override;
  int setIsolation(std::string_view name, int level) override;
  int setConnectText(std::string_view name, std::string_view text) override;
  int setTransactionIntegrity(std::string_view name, int on) override;
  int setUser(std::string_view name, std::string_view user) override;
  int setPassword(std::string_view name, std::string_view password) override;
  int connect(std::string_view name, int16_t& handle) override;
  DbError connectError() override;
  int execAtConnect(int16_t handle, std::string_view sql) override;
  int open(int16_t handle) override;

  bool findStatement(int16_t handle, std::string_view name, int& stmt) override;
  int declareStatement(int16_t handle, std::string_view owner, std::string_view name, std::string_view text, int flag,
                       int& stmt) override;
  int setSql(int stmt, std::string_view sql) override;
  int setFetchSize(int stmt, int rows) override;
  int bindColumn(int stmt, int pos, const ColumnBinding& b) override;
  int bindParameter(int stmt, int pos, const ParamBinding& b) override;
  int setParameter(int stmt, int pos, const DbValue& v, int nullIndicator) override;
  int fetchFirst(int stmt) override;
  int fetchNext(int stmt) override;
  int execute(int stmt) override;
  int readColumn(int stmt, int pos, DbValue& out, int& nullIndicator) override;
  int markClosable(int stmt) override;
  int closeCursor(int stmt) override;
  int commit(int16_t handle) override;

  DbError firstError(int16_t handle) override;
  int serverKind(int16_t handle, ServerKind& kind) override;
  void shutdown() override;

  // Statement preparations (SQLPrepare calls that succeeded) since the layer
  // was made; each declared statement should cost one for the whole run.
  long preparations() const { return preparations_; }
  // Connections made (connect calls that gave a handle).
  int connectionsMade() const { return connectionsMade_; }
  // The layer's own savepoints set, and rolled back to after a failure.
  long savepoints() const { return savepoints_; }
  long rollbacksToSavepoint() const { return rollbacksToSavepoint_; }
  // The dialect of a connected handle (Informix when unknown).
  Dialect dialect(int16_t handle) const;

  struct Env;
  struct Conn;
  struct Stmt;

 private:
  Conn* conn(int16_t handle);
  Stmt* stmt(int handle);
  Conn* connByName(std::string_view name);
  int ensureEnv();
  int prepare(Stmt& s);
  int run(Stmt& s, bool fetch);
  int fetchRow(Stmt& s);
  void readRow(Stmt& s);
  void record(Conn& c, short handleType, void* h);
  // The first diagnostic of an ODBC handle, the connection's password
  // blanked out; empty when there is none.
  DbError diagnostic(const Conn& c, short handleType, void* h);
  void noRow(Conn& c);
  void releaseSnapshot(Conn& c);
  void endTransaction(Conn& c);
  bool direct(Conn& c, const char* sql);
  bool setSavepoint(Conn& c);
  void afterFailure(Conn& c, bool guarded);
  bool needsSavepoint(Stmt& s);
  bool touchesKeys(Conn& c, const StatementShape& shape);
  void leaveOutDuplicates(Stmt& s);
  void changed(Conn& c, const StatementShape& shape);

  std::unique_ptr<Env> env_;
  std::map<std::string, std::unique_ptr<Conn>, std::less<>> byName_;
  std::map<int16_t, Conn*> conns_;
  std::vector<std::unique_ptr<Conn>> earlier_;  // connections an earlier connect of the same name made
  std::map<int, std::unique_ptr<Stmt>> stmts_;
  int16_t nextConn_ = 1;
  int nextStmt_ = 1;
  long preparations_ = 0;
  int connectionsMade_ = 0;
  long savepoints_ = 0;
  long rollbacksToSavepoint_ = 0;
  DbError connectError_;  // why the last connect gave no handle
};

}  // namespace quelvo::odbc
