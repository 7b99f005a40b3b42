#include "bench/repair/timed_layer.h"

namespace quelvo::bench {

std::chrono::nanoseconds TimedLayer::total() const {
  std::chrono::nanoseconds t{0};
  for (const auto& [k, v] : tallies_) t += v.time;
  return t;
}

int TimedLayer::initialise(int mode) { return timed("connect", [&] { return real_.initialise(mode); }); }
int TimedLayer::declareConnection(std::string_view n, int k) {
  return timed("connect", [&] { return real_.declareConnection(n, k); });
}
int TimedLayer::setDataSource(std::string_view n, std::string_view d) {
  return timed("connect", [&] { return real_.setDataSource(n, d); });
}
int TimedLayer::setPromptMode(std::string_view n, int m) {
  return timed("connect", [&] { return real_.setPromptMode(n, m); });
}
int TimedLayer::setIsolation(std::string_view n, int l) {
  return timed("connect", [&] { return real_.setIsolation(n, l); });
}
int TimedLayer::setConnectText(std::string_view n, std::string_view t) {
  return timed("connect", [&] { return real_.setConnectText(n, t); });
}
int TimedLayer::setTransactionIntegrity(std::string_view n, int on) {
  return timed("connect", [&] { return real_.setTransactionIntegrity(n, on); });
}
int TimedLayer::setUser(std::string_view n, std::string_view u) {
  return timed("connect", [&] { return real_.setUser(n, u); });
}
int TimedLayer::setPassword(std::string_view n, std::string_view p) {
  return timed("connect", [&] { return real_.setPassword(n, p); });
}
int TimedLayer::connect(std::string_view n, int16_t& h) { return timed("connect", [&] { return real_.connect(n, h); }); }
int TimedLayer::execAtConnect(int16_t h, std::string_view s) {
  return timed("connect", [&] { return real_.execAtConnect(h, s); });
}
int TimedLayer::open(int16_t h) { return timed("connect", [&] { return real_.open(h); }); }
bool TimedLayer::findStatement(int16_t h, std::string_view n, int& s) {
  return timed("find by name", [&] { return real_.findStatement(h, n, s); });
}
int TimedLayer::declareStatement(int16_t h, std::string_view o, std::string_view n, std::string_view t, int f,
                                 int& s) {
  ++declarations_;
  int rc = timed("declare", [&] { return real_.declareStatement(h, o, n, t, f, s); });
  names_[s] = std::string(n);
  return rc;
}
int TimedLayer::setSql(int s, std::string_view q) { return timed("declare", [&] { return real_.setSql(s, q); }); }
int TimedLayer::setFetchSize(int s, int r) { return timed("declare", [&] { return real_.setFetchSize(s, r); }); }
int TimedLayer::bindColumn(int s, int p, const odbc::ColumnBinding& b) {
  return timed("declare", [&] { return real_.bindColumn(s, p, b); });
}
int TimedLayer::bindParameter(int s, int p, const odbc::ParamBinding& b) {
  return timed("declare", [&] { return real_.bindParameter(s, p, b); });
}
int TimedLayer::setParameter(int s, int p, const odbc::DbValue& v, int n) {
  return timed("set values", [&] { return real_.setParameter(s, p, v, n); });
}
int TimedLayer::fetchFirst(int s) { return timed("fetch", [&] { return real_.fetchFirst(s); }, statement(s)); }
int TimedLayer::fetchNext(int s) { return timed("fetch", [&] { return real_.fetchNext(s); }, statement(s)); }
int TimedLayer::execute(int s) { return timed("execute", [&] { return real_.execute(s); }, statement(s)); }
int TimedLayer::readColumn(int s, int p, odbc::DbValue& o, int& n) {
  return timed("read columns", [&] { return real_.readColumn(s, p, o, n); });
}
int TimedLayer::markClosable(int s) { return timed("close-marking", [&] { return real_.markClosable(s); }); }
int TimedLayer::closeCursor(int s) { return timed("close-marking", [&] { return real_.closeCursor(s); }); }
int TimedLayer::commit(int16_t h) { return timed("commit", [&] { return real_.commit(h); }); }
odbc::DbError TimedLayer::firstError(int16_t h) { return timed("errors", [&] { return real_.firstError(h); }); }
int TimedLayer::serverKind(int16_t h, int& k) { return timed("errors", [&] { return real_.serverKind(h, k); }); }
void TimedLayer::shutdown() { real_.shutdown(); }

}  // namespace quelvo::bench
