#pragma once
// The dates of the boundary time-series template: whole days from the start
// (its seconds ignored) up to the last one not later than start + span.
#include <string>
#include <vector>

#include "hecras/start_date_time.h"

namespace vantrel {

// One `Date_Time` text per day: "2021-03-04" when the start's hour and minute
// are both 0, "2021-03-04 06:30:00" otherwise. Nothing when span_seconds is
// negative. Throws Error for a start that is not a valid date and time or a
// span that is not finite.
std::vector<std::string> boundary_template_times(const StartDateTime& start, double span_seconds);

// Throws Error when the start is not a calendar date with a time of day.
void check_start_date_time(const StartDateTime& start);

}  // namespace vantrel
