// A product row held by another connection: the posting waits for it in
// the server's lock manager and posts once the lock is released.

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "platform/odbc/statement_layer_wrapper.h"
#include "posting/posting.h"
#include "tests/posting/posting_db.h"

namespace quelvo::testing {
namespace {

// The real statement layer, counting the fetches of the product row lock
// that met a lock.
class CountingLayer : public odbc::StatementLayerWrapper {
 public:
  using StatementLayerWrapper::StatementLayerWrapper;
  std::atomic<int> lockedFetches{0};
  std::atomic<bool> inFetch{false};
  int watched = -1;

  int declareStatement(int16_t h, std::string_view o, std::string_view n, std::string_view t, int f, int& s) override {
    int rc = StatementLayerWrapper::declareStatement(h, o, n, t, f, s);
    if (n == "P27008") watched = s;
    return rc;
  }
  int fetchFirst(int s) override {
    if (s == watched) inFetch = true;
    int rc = StatementLayerWrapper::fetchFirst(s);
    if (s == watched && rc != 0) ++lockedFetches;
    if (s == watched) inFetch = false;
    return rc;
  }
};

using Locking = PostingDb;

TEST_P(Locking, PostingWaitsForTheProductRowAndPostsOnceReleased) {
  sql("INSERT INTO MONEDA VALUES (1); INSERT INTO MONEDA VALUES (2);"
      "INSERT INTO COTIZA VALUES (2, '2024-03-01', 40, 0, 0);"
      "INSERT INTO SUBFAM VALUES (1, 1, 'S', 'S', 'S', 'N', 'N', 'N', '  ');"
      "INSERT INTO PRODUC VALUES (1001, 1, 1, 0, 0, '2024-01-15', 95, 2.4, 10, 1);");
  CountingLayer counting(ctx().db());
  ctx().setDb(counting);

  RawConnection holder(db(), /*autocommit=*/false);
  holder.exec("SELECT Cod_prod FROM PRODUC WHERE Cod_prod = 1001 FOR UPDATE");
  const std::string xid = holder.scalar("SELECT backend_xid FROM pg_stat_activity WHERE pid = pg_backend_pid()");
  RawConnection watch(db());
  const std::string queued =
      "SELECT COUNT(*) FROM pg_locks WHERE locktype = 'transactionid' AND NOT granted AND "
      "transactionid::text = '" +
      xid + "'";

  std::atomic<bool> done{false};
  std::thread poster([&] {
    double lin = 2, prod = 1001, costo = 400, documo = 1, depo = 1, cant = 10, bultos = 0;
    double nro = 45, cuenta = 101, cmn = 0, cmo = 0, cus = 0;
    std::string sist = "COM", crit = "UCOM", tip = "FC";
    Date fecha = ymd(2024, 3, 5);
    PStock2015(ctx(), lin, sist, crit, prod, costo, documo, fecha, depo, cant, bultos, tip, nro, cuenta, cmn, cmo, cus);
    done = true;
  });
  // Wait until the locking read of the product waits in the server for the
  // holder's transaction (a safety stop keeps a broken wait from hanging the
  // suite); it is not refused and tried again meanwhile.
  for (int i = 0; i < 2000 && !(counting.inFetch && watch.scalar(queued) == "1") && !done; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(counting.inFetch);
  EXPECT_EQ(watch.scalar(queued), "1");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done);
  EXPECT_TRUE(counting.inFetch);
  EXPECT_EQ(counting.lockedFetches.load(), 0);
  holder.commit();
  poster.join();
  EXPECT_TRUE(done);

  programCommit();
  EXPECT_EQ(value("SELECT COUNT(*) FROM STKMOV"), "1");
  EXPECT_EQ(value("SELECT ProdUCOMFe FROM PRODUC"), "2024-03-05");
  EXPECT_TRUE(screen().shown.empty());
  ctx().setDb(run().layer);
}

INSTANTIATE_TEST_SUITE_P(Postgres, Locking, ::testing::Values(Engine::PostgreSQL), engineParamName);

}  // namespace
}  // namespace quelvo::testing
