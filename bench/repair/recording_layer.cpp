#include "bench/repair/recording_layer.h"

#include <cmath>

#include "platform/odbc/text_width.h"
#include "platform/odbc/value_number.h"

namespace quelvo::bench {

using Base = odbc::StatementLayerWrapper;
using odbc::LibType;

int RecordingLayer::setIsolation(std::string_view name, int level) {
  rec_.isolation = level;
  return Base::setIsolation(name, level);
}

int RecordingLayer::setConnectText(std::string_view name, std::string_view text) {
  rec_.connectText = std::string(text);
  return Base::setConnectText(name, text);
}

int RecordingLayer::setTransactionIntegrity(std::string_view name, int on) {
  rec_.autocommitOff = on != 0;
  return Base::setTransactionIntegrity(name, on);
}

int RecordingLayer::execAtConnect(int16_t handle, std::string_view sql) {
  const int rc = Base::execAtConnect(handle, sql);
  rec_.atConnect.emplace_back(sql);
  rec_.calls.push_back({Recording::Op::AtConnect, static_cast<int>(rec_.atConnect.size() - 1), 0, rc});
  return rc;
}

Recording::Statement* RecordingLayer::statement(int stmt) {
  if (stmt < 0 || stmt >= static_cast<int>(index_.size()) || index_[stmt] < 0) return nullptr;
  return &rec_.statements[index_[stmt]];
}

int RecordingLayer::declareStatement(int16_t handle, std::string_view owner, std::string_view name,
                                     std::string_view text, int flag, int& stmt) {
  const int rc = Base::declareStatement(handle, owner, name, text, flag, stmt);
  if (stmt >= 0) {
    if (stmt >= static_cast<int>(index_.size())) {
      index_.resize(stmt + 1, -1);
      current_.resize(stmt + 1);
    }
    index_[stmt] = static_cast<int>(rec_.statements.size());
    rec_.statements.emplace_back();
  }
  return rc;
}

int RecordingLayer::setSql(int stmt, std::string_view sql) {
  if (auto* s = statement(stmt)) s->sql = std::string(sql);
  return Base::setSql(stmt, sql);
}

int RecordingLayer::setFetchSize(int stmt, int rows) {
  if (auto* s = statement(stmt)) s->rows = std::max(1, rows);
  return Base::setFetchSize(stmt, rows);
}

int RecordingLayer::bindColumn(int stmt, int pos, const odbc::ColumnBinding& b) {
  if (auto* s = statement(stmt); s && pos >= 1) {
    if (static_cast<int>(s->columns.size()) < pos) s->columns.resize(pos);
    s->columns[pos - 1] = b;
  }
  return Base::bindColumn(stmt, pos, b);
}

int RecordingLayer::bindParameter(int stmt, int pos, const odbc::ParamBinding& b) {
  if (auto* s = statement(stmt); s && pos >= 1) {
    if (static_cast<int>(s->params.size()) < pos) s->params.resize(pos);
    s->params[pos - 1] = b;
    current_[stmt].resize(s->params.size());
  }
  return Base::bindParameter(stmt, pos, b);
}

int RecordingLayer::setParameter(int stmt, int pos, const odbc::DbValue& v, int nullIndicator) {
  auto* s = statement(stmt);
  if (s && pos >= 1 && pos <= static_cast<int>(s->params.size())) {
    // The value as the layer converts it for its binding.
    Recording::Value& out = current_[stmt][pos - 1];
    const odbc::ParamBinding& b = s->params[pos - 1];
    out = {};
    out.null = nullIndicator < 0 || std::holds_alternative<std::monostate>(v);
    switch (b.libType) {
      case LibType::Short:
      case LibType::Long:
        out.whole = std::llround(odbc::valueNumber(v));
        break;
      case LibType::Double:
        out.number = odbc::valueNumber(v);
        break;
      case LibType::Date: {
        const auto* t = std::get_if<std::string>(&v);
        out.text = t ? t->substr(0, 10) : std::string();
        if (out.text.find_first_not_of(' ') == std::string::npos) out.text = "0001-01-01";
        break;
      }
      default: {
        const auto* t = std::get_if<std::string>(&v);
        out.text = odbc::fitToWidth(t ? *t : std::string(), b.width);
      }
    }
  }
  return Base::setParameter(stmt, pos, v, nullIndicator);
}

int RecordingLayer::call(Recording::Op op, int stmt, int result, bool withValues) {
  const auto first = static_cast<uint32_t>(rec_.values.size());
  if (withValues && stmt < static_cast<int>(current_.size()))
    rec_.values.insert(rec_.values.end(), current_[stmt].begin(), current_[stmt].end());
  const int index = stmt >= 0 && stmt < static_cast<int>(index_.size()) ? index_[stmt] : -1;
  rec_.calls.push_back({op, index, first, result});
  return result;
}

int RecordingLayer::fetchFirst(int stmt) { return call(Recording::Op::FetchFirst, stmt, Base::fetchFirst(stmt), true); }
int RecordingLayer::fetchNext(int stmt) { return call(Recording::Op::FetchNext, stmt, Base::fetchNext(stmt), false); }
int RecordingLayer::execute(int stmt) { return call(Recording::Op::Execute, stmt, Base::execute(stmt), true); }
int RecordingLayer::markClosable(int stmt) { return call(Recording::Op::Close, stmt, Base::markClosable(stmt), false); }
int RecordingLayer::closeCursor(int stmt) { return call(Recording::Op::Close, stmt, Base::closeCursor(stmt), false); }
int RecordingLayer::commit(int16_t handle) {
  const int rc = Base::commit(handle);
  rec_.calls.push_back({Recording::Op::Commit, -1, 0, rc});
  return rc;
}

}  // namespace quelvo::bench
