#include "repair/connection.h"

#include "platform/base/text.h"
#include "platform/odbc/statement_layer.h"
#include "repair/frame/frame.h"

namespace quelvo {
namespace {

constexpr const char* kDatastore = "Default";
constexpr const char* kLockMode = "SET LOCK MODE TO NOT WAIT";

// Repeats a connect-time call while it reports a lock, as statements do,
// with the same pause between tries.
template <class Call>
int retried(RunContext& ctx, Call call) {
  LockBackoff backoff;
  ctx.dbs.dbretry = 1;
  while (true) {
    const int result = mapDbResult(ctx, call());
    if (ctx.dbs.dbretry == 0) return result;
    backoff.pause();
  }
}

}  // namespace

void connectOnce(RunContext& ctx) {
  if (ctx.dbs.dbconnected) return;
  ctx.dbs.dbconnected = true;
  declareDatastore(ctx);
  connectDatastore(ctx);
}

void declareDatastore(RunContext& ctx) {
  auto& db = ctx.db();
  db.initialise(0);
  checkDbCall(ctx, db.declareConnection(kDatastore, 1), "");
  checkDbCall(ctx, db.setDataSource(kDatastore, "qox"), "");
  checkDbCall(ctx, db.setPromptMode(kDatastore, 3), "");
  checkDbCall(ctx, db.setIsolation(kDatastore, 1), "");
  checkDbCall(ctx, db.setConnectText(kDatastore, ";CB=1"), "");
}

void connectDatastore(RunContext& ctx) {
  auto& db = ctx.db();
  ctx.dbs.hconn_default = -1;
  checkDbCall(ctx, db.setTransactionIntegrity(kDatastore, 1), "");
  checkDbCall(ctx, db.setUser(kDatastore, ctx.config().get("db.user", "")), "");
  checkDbCall(ctx, db.setPassword(kDatastore, ctx.config().get("db.password", "")), "");
  retried(ctx, [&] {
    int16_t h = -1;
    int code = db.connect(kDatastore, h);
    ctx.dbs.hconn_default = h;
    return code;
  });
  retried(ctx, [&] { return db.execAtConnect(ctx.dbs.hconn_default, kLockMode); });
  retried(ctx, [&] { return db.open(ctx.dbs.hconn_default); });
}

void presetDatastore(RunContext& ctx) { checkDbCall(ctx, ctx.db().setTransactionIntegrity(kDatastore, 1), ""); }

void initDatastoreSession(RunContext& ctx, std::string_view name) {
  if (!text::iequals(name, kDatastore) || ctx.dbs.hconn_default == -1) return;
  retried(ctx, [&] { return ctx.db().execAtConnect(ctx.dbs.hconn_default, kLockMode); });
}

}  // namespace quelvo
