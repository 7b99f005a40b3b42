// A connection that the real executable cannot make, told with the reason
// the driver gave.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/e2e/e2e_run.h"

namespace quelvo::testing {
namespace {

constexpr char kBox[] = "Invalid connection handle. (        -1) Aborting.";
constexpr char kSecret[] = "Pw_no_se_ve_42";

class FailedConnection : public EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sql(kStockBase);
    sql(kOnePurchaseLine);
    std::ifstream in(db().odbcIni());
    ini_.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The data source as made, with what follows the first "from" put in
  // place of it up to the line's end ("" keeps it as made).
  void dataSource(const std::string& from = "", const std::string& to = "") {
    std::string ini = ini_;
    if (!from.empty()) {
      const auto at = ini.find(from);
      ASSERT_NE(at, std::string::npos) << ini;
      ini.replace(at, ini.find('\n', at) - at, to);
    }
    std::ofstream(db().odbcIni(), std::ios::trunc) << ini;
  }
  std::string ini_;
};

// A port on the loopback where nothing listens.
int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
    ADD_FAILURE() << "no free port";
  ::close(s);
  return ntohs(a.sin_port);
}

// Each way a connection fails ends with the same box, and its next line
// says what the driver said, so that they can be told apart; a password is
// never shown, also where the driver's message repeats it. SQLite has no
// login and no server: there the database file stands in for the server,
// one that is not there (the layer's own reason) and one that the driver
// cannot open (the driver's).
TEST_P(FailedConnection, AConnectionThatCannotBeMadeSaysWhyOnTheBoxsNextLine) {
  writeList({{"FC", 5000, 101, 1}});
  loginInEnvironment_ = false;
  struct Case {
    const char* what;
    std::string from, to;  // the line of the data source changed, from its start
    std::string user, password;
    std::string said;  // in the driver's message
    std::string sqlstate;
  };
  std::vector<Case> cases;
  if (engine() == Engine::PostgreSQL) {
    cases = {
        {"a wrong password", "", "", db().user(), kSecret, "password authentication failed", "08001"},
        {"a password the message repeats", "", "", kSecret, kSecret, "for user \"****\"", "08001"},
        {"no server on the port", "Port=", "Port=" + std::to_string(freePort()), db().user(), db().password(),
         "Connection refused", "08001"},
        {"no data source qox", "[qox]", "[otra]", db().user(), db().password(), "Data source name not found", "IM002"},
    };
  } else {
    cases = {
        {"a database that is not there", "Database=", "Database=" + (db().folder() / "otra.db").string(), "", kSecret,
         "otra.db of the data source qox does not exist", "08001"},
        {"a database that is a folder", "Database=", "Database=" + db().folder().string(), "", kSecret,
         "[SQLite]connect failed", "HY000"},
        {"no data source qox", "[qox]", "[otra]", "", kSecret, "Data source name not found", "IM002"},
    };
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dataSource(c.from, c.to);
    environment_ = {{"QUELVO_DB_USER", c.user}, {"QUELVO_DB_PASSWORD", c.password}};
    QuelvoRun r = run();
    EXPECT_EQ(r.status, 1) << r.output;
    const auto at = r.output.find(std::string(kBox) + "\n");
    ASSERT_NE(at, std::string::npos) << r.output;
    const auto from = at + std::string(kBox).size() + 1;
    const std::string reason = r.output.substr(from, r.output.find('\n', from) - from);
    EXPECT_NE(reason.find(c.said), std::string::npos) << reason;
    EXPECT_TRUE(reason.ends_with(" SQLState:" + c.sqlstate)) << reason;
    EXPECT_EQ(r.output.find(kSecret), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Malos:"), std::string::npos) << r.output;
    EXPECT_EQ(count("SELECT COUNT(*) FROM STKMOV"), 0);
  }
  dataSource();
}

QUELVO_E2E_SUITE(FailedConnection);

}  // namespace
}  // namespace quelvo::testing
