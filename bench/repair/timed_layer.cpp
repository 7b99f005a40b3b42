#include "bench/repair/timed_layer.h"

#include <map>

namespace quelvo::bench {

using Base = odbc::StatementLayerWrapper;

namespace {
const char* const kGroupNames[] = {"find by name", "declare",      "set values",    "fetch", "fetch next",
                                   "execute",      "read columns", "close-marking", "commit"};
}

std::vector<std::pair<std::string, TimedLayer::Tally>> TimedLayer::tallies() const {
  std::map<std::string, Tally> sorted;
  for (int g = 0; g < kGroups; ++g)
    if (tallies_[g].calls) sorted[kGroupNames[g]] = tallies_[g];
  return {sorted.begin(), sorted.end()};
}

std::vector<std::pair<std::string, TimedLayer::Tally>> TimedLayer::byStatement() const {
  std::map<std::string, Tally> sorted;
  for (size_t h = 0; h < byHandle_.size(); ++h) {
    if (!byHandle_[h].calls) continue;
    Tally& t = sorted[names_[h]];
    t.calls += byHandle_[h].calls;
    t.time += byHandle_[h].time;
  }
  return {sorted.begin(), sorted.end()};
}

std::chrono::nanoseconds TimedLayer::total() const {
  std::chrono::nanoseconds t{0};
  for (const Tally& v : tallies_) t += v.time;
  return t;
}

TimedLayer::Tally* TimedLayer::statement(int stmt) {
  if (stmt < 0) return nullptr;
  if (stmt >= static_cast<int>(byHandle_.size())) {
    byHandle_.resize(stmt + 1);
    names_.resize(stmt + 1);
  }
  return &byHandle_[stmt];
}

bool TimedLayer::findStatement(int16_t h, std::string_view n, int& s) {
  return timed(Find, [&] { return Base::findStatement(h, n, s); });
}
int TimedLayer::declareStatement(int16_t h, std::string_view o, std::string_view n, std::string_view t, int f, int& s) {
  ++declarations_;
  int rc = timed(Declare, [&] { return Base::declareStatement(h, o, n, t, f, s); });
  if (statement(s)) names_[s] = std::string(n);
  return rc;
}
int TimedLayer::setSql(int s, std::string_view q) {
  return timed(Declare, [&] { return Base::setSql(s, q); });
}
int TimedLayer::setFetchSize(int s, int r) {
  return timed(Declare, [&] { return Base::setFetchSize(s, r); });
}
int TimedLayer::bindColumn(int s, int p, const odbc::ColumnBinding& b) {
  return timed(Declare, [&] { return Base::bindColumn(s, p, b); });
}
int TimedLayer::bindParameter(int s, int p, const odbc::ParamBinding& b) {
  return timed(Declare, [&] { return Base::bindParameter(s, p, b); });
}
int TimedLayer::setParameter(int s, int p, const odbc::DbValue& v, int n) {
  return timed(SetValues, [&] { return Base::setParameter(s, p, v, n); });
}
int TimedLayer::fetchFirst(int s) {
  return timed(
      Fetch, [&] { return Base::fetchFirst(s); }, statement(s));
}
int TimedLayer::fetchNext(int s) {
  return timed(
      FetchNext, [&] { return Base::fetchNext(s); }, statement(s));
}
int TimedLayer::execute(int s) {
  return timed(
      Execute, [&] { return Base::execute(s); }, statement(s));
}
int TimedLayer::readColumn(int s, int p, odbc::DbValue& o, int& n) {
  return timed(Read, [&] { return Base::readColumn(s, p, o, n); });
}
int TimedLayer::markClosable(int s) {
  return timed(Close, [&] { return Base::markClosable(s); });
}
int TimedLayer::closeCursor(int s) {
  return timed(Close, [&] { return Base::closeCursor(s); });
}
int TimedLayer::commit(int16_t h) {
  return timed(Commit, [&] { return Base::commit(h); });
}

}  // namespace quelvo::bench
