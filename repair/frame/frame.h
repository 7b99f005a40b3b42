#pragma once
// The frame every database procedure runs in: the entry test and run
// settings, the procedure's own state, statements declared once per run and
// found again by name, the lock-retry loop, close-marking, the guarded commit
// and the exit routine.
//
//   const StatementDef kP36482{"P36482", "PQUELVO", 0, 0, "SELECT ...",
//                              {col::Short(3), ...}, {par::Text(7), ...}};
//   Frame f(ctx);
//   Statement s(f, kP36482);
//   s.set(1, tipo); ...
//   if (s.fetchFirst() == 0) { double x = s.num(5); ... }
//   s.markClosable();
//
// A fatal database result shows its box, shuts the statement layer down and
// throws FatalDbError, a RunEnded with exit status 1, which the top of the
// program turns into its end without a commit.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/date.h"
#include "platform/odbc/statement_layer.h"
#include "platform/runtime/run_context.h"
#include "platform/runtime/run_ended.h"

namespace quelvo {

// Result codes of the frame.
inline constexpr int kDbOk = 0;
inline constexpr int kDbDuplicate = 1;
inline constexpr int kDbNoRow = 101;
inline constexpr int kDbLocked = 103;
inline constexpr int kDbMissing = 105;
inline constexpr int kDbBrokenRef = 500;
inline constexpr int kDbFatal = 999;

// The exit status of a run ended by a fatal database result.
inline constexpr int kExitFatalDbError = 1;

// The program's end on a fatal database result; what() is the box text
// including " Aborting.".
class FatalDbError : public RunEnded {
 public:
  explicit FatalDbError(const std::string& boxText) : RunEnded(boxText, kExitFatalDbError) {}
};

enum class ValueKind { Short, Long, Double, Text, Date };

// One column or parameter: its kind and the digits, decimals or width of the
// database column it belongs to.
struct Bind {
  ValueKind kind = ValueKind::Text;
  int digits = 0;
  int decimals = 0;
  int width = 0;
};
namespace col {
inline Bind Short(int digits = 5) { return {ValueKind::Short, digits, 0, 0}; }
inline Bind Long(int digits = 10) { return {ValueKind::Long, digits, 0, 0}; }
inline Bind Double(int digits = 15, int decimals = 0) { return {ValueKind::Double, digits, decimals, 0}; }
inline Bind Text(int width) { return {ValueKind::Text, 0, 0, width}; }
inline Bind Date() { return {ValueKind::Date, 0, 0, 0}; }
}  // namespace col
namespace par = col;

struct StatementDef {
  std::string name;   // "P36482": unique in the program
  std::string owner;  // "PQUELVO"
  int flag = 0;       // 1: changes or locks rows (and every lot-posting statement)
  int fetchSize = 0;  // 0: the layer's default
  std::string sql;    // Informix dialect, positional "?"
  std::vector<Bind> columns;
  std::vector<Bind> params;
};

// Maps a library return code to a result code and sets dbs.dbretry: success
// gives kDbOk; the connection's first error, by its Informix number
// (platform/odbc/informix_errors.h), gives kDbNoRow for no row, kDbDuplicate
// for a duplicate key, kDbLocked with dbs.dbretry 1 for a lock, kDbMissing
// for a missing table, index or constraint and kDbBrokenRef for a missing
// referenced key, both after the OK/Cancel error box. Every other error, an
// invalid handle or an error without information ends the run through
// FatalDbError, its box ending " Aborting.". The box of an invalid handle
// (a connect that gave none) says on its next line why the connect failed
// (the layer's connectError(): message and SQLSTATE, the password blanked
// out), when anything said.
int mapDbResult(RunContext& ctx, int code);

// The pause between two tries of a call that met a lock: 1 ms after the
// first, doubling to a ceiling of 32 ms, so that a lock held for long keeps
// the run waiting without keeping a processor busy.
class LockBackoff {
 public:
  void pause();

 private:
  int nextMs_ = 1;
};
inline constexpr int kLockPauseCeilingMs = 32;

// True when a number can be bound to b as it stands: a short or long
// parameter takes it rounded to a whole, which must lie in the range of its
// type; a double or text parameter takes any finite number.
bool fitsBinding(const Bind& b, double v);

// The program's end on a fatal result: box with text + " Aborting." (and,
// when a reason is given, the reason on the box's next line), the
// statement layer shut down, then FatalDbError.
[[noreturn]] void abortRun(RunContext& ctx, const std::string& text, std::string_view reason = {});

// The check of a set-up call: a non-zero code shuts the statement layer down
// at once, without a message; dbconnected stays as it is.
void checkDbCall(RunContext& ctx, int code, std::string_view source);

// The state of one call of a procedure.
class Frame {
 public:
  explicit Frame(RunContext& ctx);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  RunContext& ctx() { return ctx_; }
  bool isEntry() const { return entry_; }

  int dberror = 0;
  std::string dberrmsg = std::string(70, ' ');
  bool usercancel = false;

  // Commit on the run's connection when it is connected; result into
  // dberror. A commit that meets a lock is issued again, after a pause, until
  // it goes through; any other failure ends the run like a fatal result, so
  // work that was not committed is never taken as committed.
  int commit();
  // The exit routine; commits first when commits is true.
  void exitRoutine(bool commits = false);

 private:
  RunContext& ctx_;
  bool entry_ = false;
  bool ownMarker_ = false;
};

// One statement as used by one call of a procedure.
class Statement {
 public:
  Statement(Frame& frame, const StatementDef& def);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameter values, converted to the parameter's kind (texts padded or cut
  // to their width in characters, dates as "YYYY-MM-DD" with "0001-01-01"
  // for the empty one). A number that does not fit a short or long
  // parameter (fitsBinding) is never wrapped into its range: it goes to the
  // statement layer as it is, which refuses the call as out of range.
  void set(int pos, double v);
  void set(int pos, const std::string& v);
  void set(int pos, const char* v) { set(pos, std::string(v)); }
  void set(int pos, const Date& v);

  // Declares on first use in the run, else finds it by name; then sets the
  // values given and runs the call in the retry loop, which pauses between
  // tries (LockBackoff). Results into dberror.
  int fetchFirst();
  int fetchNext();
  int execute();
  // execute() followed by the duplicate-key handling of an insert: dberror
  // 1 and dberrmsg "Ya existe el registro" for a duplicate key, else 0 and
  // empty. A markClosable() that follows keeps that outcome.
  int insert();
  // 0 without a call to the layer when the statement has no handle yet.
  int markClosable();
  // Closes the cursor; a failure shuts the statement layer down.
  void closeCursor();

  // Column values of the last fetch that brought a row (1-based); the
  // empty value of the column's kind before one has.
  double num(int pos) const;
  std::string text(int pos) const;  // padded to the column's width
  Date date(int pos) const;
  // True when that column of the last fetch that brought a row was NULL
  // (num() and text() then give the kind's empty value); false before one
  // has.
  bool isNull(int pos) const;

  int handle() const { return handle_; }

 private:
  void prepare();
  void pushParams();
  void readColumns();
  int retry(int (odbc::StatementLayer::*call)(int));
  void afterInsert();

  Frame& frame_;
  const StatementDef& def_;
  int handle_ = -1;
  std::vector<odbc::DbValue> params_;
  std::vector<odbc::DbValue> cols_;
  std::vector<bool> nulls_;
  bool insertPending_ = false;
  bool insertDuplicate_ = false;
};

}  // namespace quelvo
