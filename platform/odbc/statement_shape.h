#pragma once
// What a statement does, as far as the layer must know which failures it can
// meet: a read that calls no function can meet neither a duplicate key nor a
// broken reference, an insert can meet both, an update only on the columns
// it sets, a delete only through the rows that refer to the ones it removes.

#include <string>
#include <string_view>
#include <vector>

namespace quelvo::odbc {

struct StatementShape {
  enum class Kind {
    Read,  // a SELECT that calls no function and makes no table (row locks included)
    Insert,
    Update,  // UPDATE table SET column = ..., ... with plain column names
    Delete,  // DELETE FROM table
    Other,   // anything else, or a form not recognised
  };
  Kind kind = Kind::Other;
  std::string table;                 // Insert, Update, Delete: the table's name as written
  std::vector<std::string> columns;  // Update: the columns it sets, as written
  // Insert: INSERT INTO table [(columns)] VALUES (...), one row and nothing
  // after it, so that one more clause may end it.
  bool oneRowOfValues = false;
};

// The shape of one statement in the server's own dialect (after the
// rewrite). A form it does not recognise is Other, never a read.
StatementShape statementShape(std::string_view sql);

}  // namespace quelvo::odbc
