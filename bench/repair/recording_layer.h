#pragma once
// The statement layer with a recorder: every call that reaches the server
// is passed on to the real layer and written down with its parameter values
// as the layer sends them, so that the run's statement sequence can be
// replayed bare through the same driver (bare_replay.h) and the run set
// beside that floor.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/odbc/statement_layer_wrapper.h"

namespace quelvo::bench {

struct Recording {
  struct Statement {
    std::string sql;  // in Informix's dialect, as the program gave it
    int rows = 1;     // fetched at a time
    std::vector<odbc::ColumnBinding> columns;
    std::vector<odbc::ParamBinding> params;
  };
  enum class Op : uint8_t { AtConnect, FetchFirst, FetchNext, Execute, Close, Commit };
  struct Call {
    Op op;
    int statement;    // index into statements (AtConnect: into atConnect)
    uint32_t values;  // the first of its parameter values, in values
    int result;       // the layer's return code
  };
  // A parameter value as it goes to the driver: a whole number, a double or
  // a text (dates as "YYYY-MM-DD", texts at their width).
  struct Value {
    int64_t whole = 0;
    double number = 0;
    std::string text;
    bool null = false;
  };

  bool autocommitOff = false;
  int isolation = 0;
  std::string connectText;
  std::vector<std::string> atConnect;
  std::vector<Statement> statements;
  std::vector<Call> calls;
  std::vector<Value> values;
};

class RecordingLayer : public odbc::StatementLayerWrapper {
 public:
  explicit RecordingLayer(odbc::StatementLayer& real) : StatementLayerWrapper(real) {}
  const Recording& recording() const { return rec_; }

  int setIsolation(std::string_view name, int level) override;
  int setConnectText(std::string_view name, std::string_view text) override;
  int setTransactionIntegrity(std::string_view name, int on) override;
  int execAtConnect(int16_t handle, std::string_view sql) override;
  int declareStatement(int16_t handle, std::string_view owner, std::string_view name, std::string_view text, int flag,
                       int& stmt) override;
  int setSql(int stmt, std::string_view sql) override;
  int setFetchSize(int stmt, int rows) override;
  int bindColumn(int stmt, int pos, const odbc::ColumnBinding& b) override;
  int bindParameter(int stmt, int pos, const odbc::ParamBinding& b) override;
  int setParameter(int stmt, int pos, const odbc::DbValue& v, int nullIndicator) override;
  int fetchFirst(int stmt) override;
  int fetchNext(int stmt) override;
  int execute(int stmt) override;
  int markClosable(int stmt) override;
  int closeCursor(int stmt) override;
  int commit(int16_t handle) override;

 private:
  Recording::Statement* statement(int stmt);
  int call(Recording::Op op, int stmt, int result, bool withValues);

  Recording rec_;
  std::vector<int> index_;                              // statement handle -> index into rec_.statements
  std::vector<std::vector<Recording::Value>> current_;  // each statement's parameter values
};

}  // namespace quelvo::bench
