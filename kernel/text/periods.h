#pragma once
// Date periods for payroll and time keeping: the overlap of two periods, the
// weeks of a period cut at month ends, and how many days of a base period a
// series of periods covers. A period is a first and a last day, both
// included; the empty date stands for an open start or end.

#include <memory>
#include <optional>
#include <string>

#include "core/value.h"
#include "data003/array.h"

namespace quelvo {

// The overlap of two periods into rd and rh; both empty when there is none.
// An empty last day counts as no end; two empty last days give no overlap
// (unless both first days are empty too).
void periodoEnPeriodo(const Date& d1, const Date& h1, const Date& d2, const Date& h2, Date& rd, Date& rh);

// The weeks of the period, each cut at its month's end, weeks beginning on
// firstWeekday (1 Sunday .. 7 Saturday): weeks becomes a new array of 10
// rows (growing by 10) and 2 columns, count the number of weeks. An empty
// first or last day gives no weeks.
void semanasPeriodo(RunContext& ctx, const Date& first, const Date& last, int firstWeekday,
                    std::shared_ptr<array>& weeks, int& count);

class DiasEnPeriodo : public Object {
 public:
  explicit DiasEnPeriodo(RunContext& ctx) : ctx_(ctx) {}
  std::string className() const override { return "diasenperiodo"; }

  Date dfch, hfch;
  int dias = 0;
  std::shared_ptr<array> periodos;
  int topep = 0;
  bool sumar = false;

  // Sets the base period (left as it was when first is empty) and, when sum
  // is given, whether every period's days add up rather than counting once.
  void init(const Date& first, const Date& last, std::optional<bool> sum = std::nullopt);
  // Counts the days of the period inside the base period. Unless summing,
  // days already covered by any kept period count once only, however the
  // kept periods overlap one another.
  void addPeriodo(const Date& first, const Date& last);
  int getDias() const { return dias; }

 private:
  RunContext& ctx_;
};

// The counter made and set up with init(); agregarPeriodo and diasPeriodo
// are its addPeriodo and getDias for callers that hold it by reference.
std::shared_ptr<DiasEnPeriodo> diasEnPeriodo(RunContext& ctx, const Date& first, const Date& last,
                                             std::optional<bool> sum = std::nullopt);
void agregarPeriodo(DiasEnPeriodo& o, const Date& first, const Date& last);
int diasPeriodo(const DiasEnPeriodo& o);

}  // namespace quelvo
