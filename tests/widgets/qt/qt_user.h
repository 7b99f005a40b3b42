#pragma once
// A user of the Qt face in a test: steps of real key and mouse events, run
// from the event loop as a user's actions are.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <deque>
#include <functional>

namespace quelvo::testing {

// Steps of a user, each tried on a timer until it says it is done (so a
// step can wait for a window, a menu or a box to come up). The steps run
// inside whatever modal loop is running, as a user's actions do.
class User {
 public:
  using Step = std::function<bool()>;
  User() {
    // Qt raises no timer again while its own handler runs, and a step may
    // open a modal loop in which the next steps must run: so each step runs
    // from a one-shot of its own, and leaves the queue before it runs.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (steps_.empty() || scheduled_) return;
      scheduled_ = true;
      QTimer::singleShot(0, [this] {
        scheduled_ = false;
        if (steps_.empty()) return;
        Step s = steps_.front();
        steps_.pop_front();
        if (!s()) steps_.push_front(s);
      });
    });
  }
  void add(Step s) { steps_.push_back(std::move(s)); }
  void act(std::function<void()> f) {
    add([f] {
      f();
      return true;
    });
  }
  void start() {
    clock_.start();
    timer_.start(15);
  }
  bool finished() const { return steps_.empty(); }
  // Runs the event loop until every step is done; false on a hang.
  bool waitDone() {
    while (!steps_.empty()) {
      if (clock_.elapsed() > 30000) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }
  bool timedOut() const { return clock_.elapsed() > 30000; }

 private:
  std::deque<Step> steps_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool scheduled_ = false;
};

}  // namespace quelvo::testing
