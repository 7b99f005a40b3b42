#pragma once
// A statement layer that hands every call to another one: a timing, tracing
// or fault-injecting layer derives from it, overrides only the calls it
// cares about and keeps the target's behaviour for the rest.

#include "platform/odbc/statement_layer.h"

namespace quelvo::odbc {

class StatementLayerWrapper : public StatementLayer {
 public:
  // target must outlive the wrapper.
  explicit StatementLayerWrapper(StatementLayer& target) : target_(target) {}
  StatementLayer& target() { return target_; }

  int initialise(int mode) override { return target_.initialise(mode); }
  int declareConnection(std::string_view name, int kind) override { return target_.declareConnection(name, kind); }
  int setDataSource(std::string_view name, std::string_view dsn) override { return target_.setDataSource(name, dsn); }
  int setPromptMode(std::string_view name, int mode) override { return target_.setPromptMode(name, mode); }
  int setIsolation(std::string_view name, int level) override { return target_.setIsolation(name, level); }
  int setConnectText(std::string_view name, std::string_view text) override {
    return target_.setConnectText(name, text);
  }
  int setTransactionIntegrity(std::string_view name, int on) override {
    return target_.setTransactionIntegrity(name, on);
  }
  int setUser(std::string_view name, std::string_view user) override { return target_.setUser(name, user); }
  int setPassword(std::string_view name, std::string_view password) override {
    return target_.setPassword(name, password);
  }
  int connect(std::string_view name, int16_t& handle) override { return target_.connect(name, handle); }
  DbError connectError() override { return target_.connectError(); }
  int execAtConnect(int16_t handle, std::string_view sql) override { return target_.execAtConnect(handle, sql); }
  int open(int16_t handle) override { return target_.open(handle); }

  bool findStatement(int16_t handle, std::string_view name, int& stmt) override {
    return target_.findStatement(handle, name, stmt);
  }
  int declareStatement(int16_t handle, std::string_view owner, std::string_view name, std::string_view text, int flag,
                       int& stmt) override {
    return target_.declareStatement(handle, owner, name, text, flag, stmt);
  }
  int setSql(int stmt, std::string_view sql) override { return target_.setSql(stmt, sql); }
  int setFetchSize(int stmt, int rows) override { return target_.setFetchSize(stmt, rows); }
  int bindColumn(int stmt, int pos, const ColumnBinding& b) override { return target_.bindColumn(stmt, pos, b); }
  int bindParameter(int stmt, int pos, const ParamBinding& b) override { return target_.bindParameter(stmt, pos, b); }
  int setParameter(int stmt, int pos, const DbValue& v, int nullIndicator) override {
    return target_.setParameter(stmt, pos, v, nullIndicator);
  }
  int fetchFirst(int stmt) override { return target_.fetchFirst(stmt); }
  int fetchNext(int stmt) override { return target_.fetchNext(stmt); }
  int execute(int stmt) override { return target_.execute(stmt); }
  int readColumn(int stmt, int pos, DbValue& out, int& nullIndicator) override {
    return target_.readColumn(stmt, pos, out, nullIndicator);
  }
  int markClosable(int stmt) override { return target_.markClosable(stmt); }
  int closeCursor(int stmt) override { return target_.closeCursor(stmt); }
  int commit(int16_t handle) override { return target_.commit(handle); }

  DbError firstError(int16_t handle) override { return target_.firstError(handle); }
  int serverKind(int16_t handle, ServerKind& kind) override { return target_.serverKind(handle, kind); }
  void shutdown() override { target_.shutdown(); }

 private:
  StatementLayer& target_;
};

}  // namespace quelvo::odbc
