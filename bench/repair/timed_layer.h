#pragma once
// The statement layer with a stopwatch: each call of a repair run's lines
// goes to the real layer and its time is added to the call's group, so a
// run can say where its time went (finding statements, declaring them,
// setting values, fetching, executing, reading, close-marking, committing).
// The connection's set-up and error reports pass untimed; what they take
// shows in the run's rest. The tallies are kept in arrays, so that timing
// a call costs little beside the call.

#include <array>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/odbc/statement_layer_wrapper.h"

namespace quelvo::bench {

class TimedLayer : public odbc::StatementLayerWrapper {
 public:
  struct Tally {
    long calls = 0;
    std::chrono::nanoseconds time{0};
  };
  enum Group { Find, Declare, SetValues, Fetch, FetchNext, Execute, Read, Close, Commit, kGroups };

  explicit TimedLayer(odbc::StatementLayer& real) : StatementLayerWrapper(real) {}
  // Each group by its name, in name order.
  std::vector<std::pair<std::string, Tally>> tallies() const;
  // Fetches and executes by statement name ("P36482"), in name order.
  std::vector<std::pair<std::string, Tally>> byStatement() const;
  const Tally& group(Group g) const { return tallies_[g]; }
  std::chrono::nanoseconds total() const;
  long declarations() const { return declarations_; }

  bool findStatement(int16_t handle, std::string_view name, int& stmt) override;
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
  int readColumn(int stmt, int pos, odbc::DbValue& out, int& nullIndicator) override;
  int markClosable(int stmt) override;
  int closeCursor(int stmt) override;
  int commit(int16_t handle) override;

 private:
  template <class F>
  auto timed(Group group, F&& f, Tally* also = nullptr) {
    struct Add {
      Tally& t;
      Tally* also;
      std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
      ~Add() {
        const auto d = std::chrono::steady_clock::now() - t0;
        t.time += d;
        ++t.calls;
        if (also) {
          also->time += d;
          ++also->calls;
        }
      }
    } add{tallies_[group], also};
    return f();
  }
  Tally* statement(int stmt);

  std::array<Tally, kGroups> tallies_{};
  std::vector<Tally> byHandle_;
  std::vector<std::string> names_;
  long declarations_ = 0;
};

}  // namespace quelvo::bench
