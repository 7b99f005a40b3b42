#pragma once
// The repair loop, the main procedure's one job: for each line of the repair
// list c:\qox\malosdef.xls it reads the purchase line again with its header,
// works out the net unit cost and the signed quantity and posts the line's
// purchase movement once more through PStock2015; it commits whenever the
// count of found lines stands at a multiple of 100, and at the end, and shows
// the count.

#include <string>

#include "repair/frame.h"

namespace quelvo {

inline constexpr const char* kRepairList = "c:\\qox\\malosdef.xls";

// Runs in the main procedure's frame (its usercancel is the loop's); the
// main procedure's exit routine follows it. A repair list that is missing,
// or that the import cannot read (no work cursor), ends the run after its
// message with nothing posted or committed. A fatal database result leaves
// it by FatalDbError, with nothing committed since the last commit.
void repairLoop(Frame& main);

// The figures of one found line.
struct RepairLine {
  double precio = 0, canti = 0, descL = 0, boniL = 0, dto1 = 0, dto2 = 0;
  std::string tip;
};

// Two percentages compounded: 1 - (a + b) / 100 + a * b / 10000.
double compoundedFactor(double a, double b);
// Price times quantity with the line's discount and bonus compounded.
double netAmount(const RepairLine& l);
// Net amount per unit times the header's factor. A line of quantity 0 has no
// amount to divide: it gets the unit price with the same discounts, which is
// what the quotient gives for every other quantity.
double netUnitCost(const RepairLine& l);
// The quantity, negated when the document type begins with "N".
double signedQuantity(const RepairLine& l);
// "Malos: " and the count right-aligned in 8.
std::string countText(double count);

}  // namespace quelvo
