#pragma once
// Text between the program's strings, UTF-8 throughout, and Qt's QString:
// the one conversion that every Qt face uses.

#include <QString>

#include <string>
#include <string_view>

namespace quelvo::qt {

// A UTF-8 text as a QString; a byte that is not UTF-8 becomes U+FFFD.
inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A QString as UTF-8.
inline std::string ss(const QString& s) { return s.toStdString(); }

}  // namespace quelvo::qt
