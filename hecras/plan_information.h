#pragma once
// The two texts the reader takes from the plan's information attributes:
// "Base Output Interval" and "Simulation Start Time".
#include <optional>
#include <string>
#include <string_view>

#include "hecras/start_date_time.h"

namespace vantrel {

// Seconds of an interval text such as "30MIN" or "2.2HOUR". The unit is the
// first of SEC, MIN, HR, HOUR, DAY that the text contains; every occurrence
// of it is removed and the rest, blanks allowed around it, read as a real.
// nullopt when the text names no unit; throws Error when the rest is no
// number. `source`, when given, names where the text came from in the
// failure text ("the plan results file /x/y.hdf").
std::optional<double> parse_output_interval(std::string_view text, std::string_view source = {});

// Whether seconds can be a plan's output interval: positive and finite.
bool is_usable_interval(double seconds);

// The date and time of a free-form text: day, month by name (English, any
// case) or number, year and time of day in the usual orders, e.g.
// "01Jan1999 12:00:00", "1999-01-01 12:00:00", "01/01/1999 12:00" (month
// first), "Jan 1 1999 12:00:00". A fraction of a second is dropped; the
// HEC-RAS end-of-day time 24:00 (or 2400) is 00:00 of the next day; a text
// without a time of day is midnight. Throws Error when it cannot be read.
StartDateTime parse_start_time(std::string_view text, std::string_view source = {});

// Non-throwing forms for checks that report rather than fail.
struct IntervalReading {
    bool readable = true;          // false where parse_output_interval throws
    std::optional<double> seconds;
};
IntervalReading read_output_interval(std::string_view text);
std::optional<StartDateTime> read_start_time(std::string_view text);

// "YYYY-MM-DD HH:MM:SS".
std::string start_time_text(const StartDateTime& start);

}  // namespace vantrel
