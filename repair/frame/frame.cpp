#include "repair/frame/frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "platform/base/text.h"
#include "platform/odbc/informix_errors.h"
#include "platform/odbc/text_width.h"
#include "platform/odbc/value_number.h"
#include "platform/ui/screen.h"

namespace quelvo {
namespace {

std::string rjust(long long n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*lld", width, n);
  return buf;
}

std::string fit(const std::string& s, int width) { return odbc::fitToWidth(s, width); }

std::string errorBoxText(int number, const std::string& text) {
  return "Error:" + rjust(number, 5) + ". The text for the message is: \"" + text + "\"";
}

// The empty value of a column's kind.
odbc::DbValue emptyOf(const Bind& b) {
  switch (b.kind) {
    case ValueKind::Short:
      return int16_t{0};
    case ValueKind::Long:
      return int32_t{0};
    case ValueKind::Double:
      return 0.0;
    case ValueKind::Text:
      return fit("", b.width);
    case ValueKind::Date:
      return std::string();
  }
  return std::monostate{};
}

odbc::LibType libType(ValueKind k) {
  switch (k) {
    case ValueKind::Short:
      return odbc::LibType::Short;
    case ValueKind::Long:
      return odbc::LibType::Long;
    case ValueKind::Double:
      return odbc::LibType::Double;
    case ValueKind::Date:
      return odbc::LibType::Date;
    case ValueKind::Text:
      break;
  }
  return odbc::LibType::Text;
}

odbc::SqlType sqlType(ValueKind k) {
  switch (k) {
    case ValueKind::Text:
      return odbc::SqlType::Char;
    case ValueKind::Date:
      return odbc::SqlType::Date;
    default:
      return odbc::SqlType::Numeric;
  }
}

// Why a connect gave no handle, as one line under the box's own: the
// driver's message, its line breaks and runs of blanks as one blank, and
// its SQLSTATE, as the runtime shows a message without a server's number.
std::string connectReason(const odbc::DbError& e) {
  std::string line;
  for (char c : e.message) {
    if (text::isBlank(c)) {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  line = text::rtrim(line);
  if (line.empty() && e.sqlstate.empty()) return {};
  return line + " SQLState:" + e.sqlstate;
}

// The result of a call that has no retry loop: a lock is simply returned.
int mapOnce(RunContext& ctx, int code);

}  // namespace

[[noreturn]] void abortRun(RunContext& ctx, const std::string& text, std::string_view reason) {
  std::string shown = text + " Aborting.";
  if (!reason.empty()) shown += "\r" + std::string(reason);
  auto& screen = ctx.screen();
  screen.messageBox(shown, screen.activeTitle(), ui::Icon::Exclamation);
  if (ctx.dbs.dbconnected) {
    if (ctx.hasDb()) ctx.db().shutdown();
    ctx.dbs.dbconnected = false;
  }
  ctx.output = OutputDevice::Screen;
  throw FatalDbError(shown);
}

namespace {

// The Informix numbers the mapper knows, with the result each gives and what
// comes with it; any other number ends the run.
enum class Then { Return, Retry, Box };
struct ResultMapping {
  int number;
  int result;
  Then then;
};
constexpr ResultMapping kResultMappings[] = {
    {odbc::informix::kNoRow, kDbNoRow, Then::Return},
    {odbc::informix::kDuplicateInIndex, kDbDuplicate, Then::Return},
    {odbc::informix::kUniqueConstraint, kDbDuplicate, Then::Return},
    {odbc::informix::kDuplicateOnUpdate, kDbDuplicate, Then::Return},
    {odbc::informix::kCannotPosition, kDbLocked, Then::Retry},
    {odbc::informix::kLocked, kDbLocked, Then::Retry},
    {odbc::informix::kCannotPositionByIndex, kDbLocked, Then::Retry},
    {odbc::informix::kCannotReadByIndex, kDbLocked, Then::Retry},
    {odbc::informix::kNoSuchTable, kDbMissing, Then::Box},
    {odbc::informix::kNoSuchIndex, kDbMissing, Then::Box},
    {odbc::informix::kNoSuchConstraint, kDbMissing, Then::Box},
    {odbc::informix::kMissingReferencedKey, kDbBrokenRef, Then::Box},
};

const ResultMapping* mappingOf(int number) {
  for (const auto& m : kResultMappings)
    if (m.number == number) return &m;
  return nullptr;
}

// The result mapper. For a commit every failure but a lock ends the run: a
// commit that did not happen must never pass for one that did.
int mapResult(RunContext& ctx, int code, bool commit) {
  auto& dbs = ctx.dbs;
  const int16_t h = dbs.hconn_default;
  if (h < 0) {
    dbs.dbretry = 0;
    abortRun(ctx, "Invalid connection handle. (" + rjust(h, 10) + ")",
             ctx.hasDb() ? connectReason(ctx.db().connectError()) : std::string());
  }
  if (code == odbc::kOk) {
    dbs.dbretry = 0;
    return kDbOk;
  }
  auto& db = ctx.db();
  odbc::DbError e = db.firstError(h);
  if (e.native == 0 && e.message.empty() && e.sqlstate.empty()) {
    dbs.dbretry = 0;
    abortRun(ctx, "An error has ocurred. There is no information to display.(" + e.message + e.sqlstate +
                      rjust(e.native, 10) + rjust(code, 10) + ")");
  }
  int number = e.native;
  std::string text = e.message;
  if (number == 0) {
    number = -10000;
    text = e.message + " SQLState:" + e.sqlstate;
  }
  odbc::ServerKind kind = odbc::ServerKind::Other;
  if (db.serverKind(h, kind) != odbc::kOk) {
    odbc::DbError again = db.firstError(h);
    dbs.dbretry = 0;
    abortRun(ctx, "Could not get DBMS information.(" + again.message + again.sqlstate + rjust(again.native, 10) +
                      rjust(code, 10) + ")");
  }
  dbs.dbretry = 0;
  auto box = [&]() {
    std::string t = text;
    if (t.empty()) {
      odbc::DbError again = db.firstError(h);
      t = again.message + " SQLState:" + again.sqlstate;
    }
    ctx.screen().askOkCancel(errorBoxText(number, t), ctx.screen().activeTitle(), ui::Icon::Exclamation);
  };
  auto fatal = [&]() {
    std::string t = text::rtrim(text);
    if (t.empty()) {
      odbc::DbError again = db.firstError(h);
      t = again.message + " SQLState:" + again.sqlstate;
    }
    abortRun(ctx, errorBoxText(number, t));
  };
  const ResultMapping* m = mappingOf(number);
  const bool locked = m && m->then == Then::Retry;
  if (commit && !locked) fatal();
  if (!m) fatal();
  if (m->then == Then::Retry) dbs.dbretry = 1;
  if (m->then == Then::Box) box();
  return m->result;
}

}  // namespace

int mapDbResult(RunContext& ctx, int code) { return mapResult(ctx, code, false); }

void LockBackoff::pause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(nextMs_));
  nextMs_ = std::min(nextMs_ * 2, kLockPauseCeilingMs);
}

bool fitsBinding(const Bind& b, double v) {
  if (!std::isfinite(v)) return false;
  const double whole = std::round(v);
  switch (b.kind) {
    case ValueKind::Short:
      return whole >= INT16_MIN && whole <= INT16_MAX;
    case ValueKind::Long:
      return whole >= INT32_MIN && whole <= INT32_MAX;
    default:
      return true;
  }
}

Frame::Frame(RunContext& ctx) : ctx_(ctx) {
  if (!ctx.entrymarkerExists) {
    ctx.entrymarkerExists = true;
    ownMarker_ = true;
    entry_ = true;
  } else {
    entry_ = ctx.entrymarker;
  }
  ctx.entrymarker = false;
  // The runtime keeps no key traps, so there is no Enter trap to remove.
  if (!entry_) applyRunSettings(ctx.settings);
}

Frame::~Frame() {
  if (ownMarker_) {
    ctx_.entrymarkerExists = false;
    ctx_.entrymarker = false;
  }
}

int Frame::commit() {
  if (!ctx_.dbs.dbconnected) return dberror;
  auto& dbs = ctx_.dbs;
  LockBackoff backoff;
  dbs.dbretry = 1;
  while (true) {
    dberror = mapResult(ctx_, ctx_.db().commit(dbs.hconn_default), true);
    if (dbs.dbretry == 0) break;
    backoff.pause();
  }
  return dberror;
}

void Frame::exitRoutine(bool commits) {
  if (commits) commit();
}

Statement::Statement(Frame& frame, const StatementDef& def)
    : frame_(frame),
      def_(def),
      params_(def.params.size()),
      cols_(def.columns.size()),
      nulls_(def.columns.size(), false) {
  for (size_t i = 0; i < def.columns.size(); ++i) cols_[i] = emptyOf(def.columns[i]);
}

void Statement::prepare() {
  RunContext& ctx = frame_.ctx();
  auto& db = ctx.db();
  const int16_t h = ctx.dbs.hconn_default;
  int found = -1;
  if (db.findStatement(h, def_.name, found)) {
    handle_ = found;
    return;
  }
  int stmt = -1;
  int code = db.declareStatement(h, def_.owner, def_.name, "", def_.flag, stmt);
  handle_ = stmt;
  frame_.dberror = mapOnce(ctx, code);
  if (handle_ < 0) return;
  db.setSql(handle_, def_.sql);
  if (def_.fetchSize > 0) db.setFetchSize(handle_, def_.fetchSize);
  for (size_t i = 0; i < def_.columns.size(); ++i) {
    const Bind& b = def_.columns[i];
    db.bindColumn(handle_, static_cast<int>(i + 1), {libType(b.kind), b.kind == ValueKind::Text ? b.width : 0});
  }
  for (size_t i = 0; i < def_.params.size(); ++i) {
    const Bind& b = def_.params[i];
    odbc::ParamBinding p;
    p.libType = libType(b.kind);
    p.sqlType = sqlType(b.kind);
    p.digits = b.digits;
    p.decimals = b.decimals;
    p.width = b.width;
    db.bindParameter(handle_, static_cast<int>(i + 1), p);
  }
}

void Statement::pushParams() {
  auto& db = frame_.ctx().db();
  for (size_t i = 0; i < params_.size(); ++i) db.setParameter(handle_, static_cast<int>(i + 1), params_[i], 0);
}

void Statement::readColumns() {
  // The values are this call's own: a fetch that brought no row leaves them
  // as they were (empty in a new call, the last row at the end of a scan).
  if (frame_.dberror != kDbOk) return;
  auto& db = frame_.ctx().db();
  for (size_t i = 0; i < cols_.size(); ++i) {
    odbc::DbValue v;
    int ind = 0;
    db.readColumn(handle_, static_cast<int>(i + 1), v, ind);
    nulls_[i] = std::holds_alternative<std::monostate>(v);
    cols_[i] = nulls_[i] ? emptyOf(def_.columns[i]) : v;
  }
}

int Statement::retry(int (odbc::StatementLayer::*call)(int)) {
  RunContext& ctx = frame_.ctx();
  auto& db = ctx.db();
  LockBackoff backoff;
  ctx.dbs.dbretry = 1;
  while (true) {
    frame_.dberror = mapDbResult(ctx, (db.*call)(handle_));
    if (ctx.dbs.dbretry == 0) break;
    backoff.pause();
  }
  return frame_.dberror;
}

int Statement::fetchFirst() {
  insertPending_ = false;
  prepare();
  if (handle_ < 0) return frame_.dberror;
  pushParams();
  retry(&odbc::StatementLayer::fetchFirst);
  readColumns();
  return frame_.dberror;
}

int Statement::fetchNext() {
  if (handle_ < 0) return fetchFirst();
  retry(&odbc::StatementLayer::fetchNext);
  readColumns();
  return frame_.dberror;
}

int Statement::execute() {
  insertPending_ = false;
  prepare();
  if (handle_ < 0) return frame_.dberror;
  pushParams();
  return retry(&odbc::StatementLayer::execute);
}

int Statement::insert() {
  insertDuplicate_ = execute() == kDbDuplicate;
  insertPending_ = true;
  afterInsert();
  return frame_.dberror;
}

void Statement::afterInsert() {
  if (insertDuplicate_) {
    frame_.dberror = kDbDuplicate;
    frame_.dberrmsg = "Ya existe el registro";
  } else {
    frame_.dberror = kDbOk;
    frame_.dberrmsg.clear();
  }
}

int Statement::markClosable() {
  if (handle_ < 0) {
    frame_.dberror = kDbOk;
  } else {
    frame_.dberror = mapOnce(frame_.ctx(), frame_.ctx().db().markClosable(handle_));
  }
  // The insert's outcome is settled after its close-marking, so it is what
  // the procedure sees next.
  if (insertPending_ && frame_.dberror == kDbOk) afterInsert();
  insertPending_ = false;
  return frame_.dberror;
}

void Statement::closeCursor() {
  if (handle_ < 0) return;
  RunContext& ctx = frame_.ctx();
  checkDbCall(ctx, ctx.db().closeCursor(handle_), "");
}

void Statement::set(int pos, double v) {
  const Bind& b = def_.params.at(pos - 1);
  if ((b.kind == ValueKind::Short || b.kind == ValueKind::Long) && !fitsBinding(b, v)) {
    params_[pos - 1] = v;
    return;
  }
  switch (b.kind) {
    case ValueKind::Short:
      params_[pos - 1] = static_cast<int16_t>(std::llround(v));
      break;
    case ValueKind::Long:
      params_[pos - 1] = static_cast<int32_t>(std::llround(v));
      break;
    case ValueKind::Double:
      params_[pos - 1] = v;
      break;
    case ValueKind::Text: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", b.decimals, v);
      params_[pos - 1] = fit(buf, b.width);
      break;
    }
    case ValueKind::Date:
      throw std::invalid_argument(def_.name + ": a number set to date parameter " + std::to_string(pos));
  }
}

void Statement::set(int pos, const std::string& v) {
  const Bind& b = def_.params.at(pos - 1);
  switch (b.kind) {
    case ValueKind::Text:
      params_[pos - 1] = fit(v, b.width);
      break;
    case ValueKind::Date:
      params_[pos - 1] = v.empty() ? std::string("0001-01-01") : v.substr(0, 10);
      break;
    default: {
      double d = 0;
      try {
        d = std::stod(v);
      } catch (const std::exception&) {
        d = 0;
      }
      set(pos, d);
    }
  }
}

void Statement::set(int pos, const Date& v) {
  const Bind& b = def_.params.at(pos - 1);
  if (b.kind != ValueKind::Date && b.kind != ValueKind::Text)
    throw std::invalid_argument(def_.name + ": a date set to number parameter " + std::to_string(pos));
  params_[pos - 1] = b.kind == ValueKind::Text ? fit(v.isoText(), b.width) : v.isoText();
}

bool Statement::isNull(int pos) const { return nulls_.at(pos - 1); }

double Statement::num(int pos) const { return odbc::valueNumber(cols_.at(pos - 1)); }

std::string Statement::text(int pos) const {
  const auto& v = cols_.at(pos - 1);
  const Bind& b = def_.columns.at(pos - 1);
  std::string s;
  if (auto p = std::get_if<std::string>(&v)) s = *p;
  return fit(s, b.width);
}

Date Statement::date(int pos) const {
  const auto& v = cols_.at(pos - 1);
  auto p = std::get_if<std::string>(&v);
  if (!p || p->size() < 10 || p->find_first_not_of(' ') == std::string::npos) return {};
  int y = 0, m = 0, d = 0;
  try {
    y = std::stoi(p->substr(0, 4));
    m = std::stoi(p->substr(5, 2));
    d = std::stoi(p->substr(8, 2));
  } catch (const std::exception&) {
    return {};
  }
  if (y < 100) return {};
  auto r = Date::fromYmd(y, m, d);
  return r ? *r : Date{};
}

namespace {
int mapOnce(RunContext& ctx, int code) {
  int r = mapDbResult(ctx, code);
  ctx.dbs.dbretry = 0;
  return r;
}
}  // namespace

void checkDbCall(RunContext& ctx, int code, std::string_view) {
  if (code != 0 && ctx.hasDb()) ctx.db().shutdown();
}

}  // namespace quelvo
