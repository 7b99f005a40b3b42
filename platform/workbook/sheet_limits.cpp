#include "platform/workbook/sheet_limits.h"

#include <string>

namespace quelvo::workbook {

RuntimeError tooManyRecords(std::string_view format, long fit, long records) {
  return RuntimeError(kErrInvalidArgument, "El formato " + std::string(format) + " admite " + std::to_string(fit) +
                                               " registros por hoja; la lista tiene " +
                                               (records > 0 ? std::to_string(records) : std::string("más")) +
                                               ". No se exportó.");
}

}  // namespace quelvo::workbook
