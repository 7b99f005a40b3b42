#pragma once
// A purchase database for timing the repair run: `lines` listed lines over
// documents of 100 lines each, most of them on products that carry stock, one
// in ten on a product that converts to its stock-carrying product, one in ten
// on a container ("CJ") product at no price (account transfers) and one in ten on a
// lot-keeping product with a pending lot on a pallet; every tenth document is
// a credit note ("NC"), every third has header discounts.

#include <filesystem>
#include <string>

#include "tests/support/test_db.h"

namespace quelvo::bench {

// Loads the tables into a database made from db/<engine>/schema.sql.
void loadRepairData(const testing::TestDatabase& db, int lines);
// Makes the tables of the schema anew and loads them again: the database as
// it stood before a run.
void reloadRepairData(const testing::TestDatabase& db, const std::filesystem::path& schema, int lines);
// The repair list of those lines, as the spreadsheet import reads it.
void writeRepairList(const std::filesystem::path& file, int lines);

}  // namespace quelvo::bench
