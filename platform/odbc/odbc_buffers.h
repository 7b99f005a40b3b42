#pragma once
// How a value of each library type is held in an ODBC buffer: the backend's
// binding, and whatever else drives ODBC directly under the same conditions.

#include <sql.h>
#include <sqlext.h>

#include "platform/odbc/statement_layer.h"

namespace quelvo::odbc {

// The C type a buffer of the library type is bound as: shorts, longs and
// doubles as themselves, texts and dates as characters.
inline SQLSMALLINT cTypeOf(LibType libType) {
  switch (libType) {
    case LibType::Short:
      return SQL_C_SSHORT;
    case LibType::Long:
      return SQL_C_SLONG;
    case LibType::Double:
      return SQL_C_DOUBLE;
    default:
      return SQL_C_CHAR;
  }
}

// The bytes one value of the column takes in a column buffer, room for the
// terminating NUL included.
inline int bufferBytes(const ColumnBinding& b) {
  switch (b.libType) {
    case LibType::Short:
      return sizeof(SQLSMALLINT);
    case LibType::Long:
      return sizeof(SQLINTEGER);
    case LibType::Double:
      return sizeof(SQLDOUBLE);
    case LibType::Date:
      return 25;  // dates are read as text of up to 24 characters
    default:
      return b.width > 0 ? b.width * 4 + 1 : 1024;  // room for multi-byte characters
  }
}

}  // namespace quelvo::odbc
