/*
 * Parses two plan settings from text: an output interval such as "15MIN" into seconds, and a start
 * date and time into the fields of StartDateTime. The read_* functions report failure as an empty
 * or unreadable result, and the parse_* variants turn it into an Error that quotes the text and,
 * when given, its source. Dates are tried against a fixed list of formats in the C locale. A start
 * time is tried as a date with a colon time, then as a date alone, then as a date with a
 * four-digit time.
 */
#include "hecras/plan_information.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QString>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "support/error.h"
#include "support/text_numbers.h"

namespace vantrel {

namespace {

std::string of(std::string_view source)
{
    // Empty source adds nothing, so messages read naturally without one.
    return source.empty() ? std::string() : " of " + std::string(source);
}

std::string remove_all(std::string text, std::string_view unit)
{
    // The search restarts at the same position because the erase pulls the following text into it:
    // "1HOUR" less "HOUR" leaves "1".
    for (auto pos = text.find(unit); pos != std::string::npos; pos = text.find(unit, pos)) text.erase(pos, unit.size());
    return text;
}

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
};

std::optional<QDate> read_date(const QString& text)
{
    // Month first where day and month are both numbers, as HEC-RAS (a US
    // program) writes them.
    static const std::array<const char*, 16> formats = {
        "dMMMyyyy", "d MMM yyyy", "d-MMM-yyyy", "dMMMMyyyy", "d MMMM yyyy", "MMM d yyyy", "MMM d, yyyy",
        "MMMM d yyyy", "MMMM d, yyyy", "yyyy-M-d", "yyyy/M/d", "M/d/yyyy", "M-d-yyyy", "d.M.yyyy",
        "yyyyMMdd", "MMM-d-yyyy",
    };
    // The C locale fixes English month names whatever the user's locale is. The first format that
    // yields a valid date wins.
    const QLocale c = QLocale::c();
    for (const char* format : formats) {
        const QDate date = c.toDate(text, QString::fromLatin1(format));
        if (date.isValid()) return date;
    }
    return std::nullopt;
}

std::optional<TimeOfDay> make_time(int hour, int minute, int second, const QString& meridiem)
{
    if (!meridiem.isEmpty()) {
        // With AM or PM, hours run from 1 to 12: 12 AM becomes 0, 12 PM stays 12, 1 PM becomes 13.
        if (hour < 1 || hour > 12) return std::nullopt;
        const bool pm = meridiem.startsWith(QLatin1Char('P'), Qt::CaseInsensitive);
        hour = hour % 12 + (pm ? 12 : 0);
    }
    if (minute > 59 || second > 59) return std::nullopt;
    // Without AM or PM, 24 is accepted only as 24:00:00 exactly.
    if (hour > 24 || (hour == 24 && (minute != 0 || second != 0))) return std::nullopt;
    return TimeOfDay{hour, minute, second};
}

std::optional<StartDateTime> combine(const QDate& date, TimeOfDay time)
{
    QDate day = date;
    // Rolling to the next day keeps hour 24 out of the result.
    if (time.hour == 24) {  // HEC-RAS ends a day at 2400
        day = day.addDays(1);
        time.hour = 0;
    }
    if (!day.isValid()) return std::nullopt;
    return StartDateTime{day.year(), day.month(), day.day(), time.hour, time.minute, time.second};
}

std::optional<StartDateTime> start_time_of(const QString& text)
{
    // Date, then a time of day with colons; seconds and their fraction optional.
    static const QRegularExpression with_colons(
        QStringLiteral("^(.*?)[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,]\\d*)?)?(?: ?([AaPp][Mm]))?$"));
    // Date, then the HEC-RAS form without colons: "1200", "2400".
    static const QRegularExpression four_digits(QStringLiteral("^(.*\\S) (\\d{2})(\\d{2})(?: ?([AaPp][Mm]))?$"));

    // Any fraction of a second is matched but dropped.
    if (const auto m = with_colons.match(text); m.hasMatch()) {
        const auto date = read_date(m.captured(1));
        const auto time = make_time(m.captured(2).toInt(), m.captured(3).toInt(),
                                    m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(), m.captured(5));
        // If the colon form matches but its date or time is unreadable, the other forms are still
        // tried.
        if (date && time) return combine(*date, *time);
    }
    // A date alone starts at midnight.
    if (const auto date = read_date(text)) return combine(*date, TimeOfDay{});
    if (const auto m = four_digits.match(text); m.hasMatch()) {
        const auto date = read_date(m.captured(1));
        // "2400" gives hour 24, which combine rolls over to 0 on the next day.
        const auto time = make_time(m.captured(2).toInt(), m.captured(3).toInt(), 0, m.captured(4));
        if (date && time) return combine(*date, *time);
    }
    return std::nullopt;
}

}  // namespace

IntervalReading read_output_interval(std::string_view text)
{
    // Tested in this order, so "HR" wins over "HOUR" only where both occur.
    static const std::array<const char*, 5> units = {"SEC", "MIN", "HR", "HOUR", "DAY"};
    const std::string value(text);
    for (const std::string_view unit : units) {
        if (value.find(unit) == std::string::npos) continue;
        // Units are matched case-sensitively. A number left unreadable once the unit is removed
        // makes the text unreadable instead of moving on to the next unit.
        const auto number = parse_real(remove_all(value, unit));
        if (!number) return IntervalReading{false, std::nullopt};
        // Multiplied step by step in this order, which fixes the last digit
        // of fractional values: 2.2HOUR is exactly 7920.0 seconds.
        double seconds = *number;
        if (unit != "SEC") {
            // "15MIN" gives 15 × 60 = 900 seconds, and "2HR" gives 2 × 60 × 60 = 7200.
            seconds *= 60.0;
            if (unit != "MIN") seconds *= 60.0;
            if (unit == "DAY") seconds *= 24.0;
        }
        return IntervalReading{true, seconds};
    }
    return IntervalReading{};
}

// Zero, negative, NaN and infinite intervals are all unusable.
bool is_usable_interval(double seconds) { return std::isfinite(seconds) && seconds > 0.0; }

std::optional<double> parse_output_interval(std::string_view text, std::string_view source)
{
    const IntervalReading reading = read_output_interval(text);
    // Only text that cannot be read throws; otherwise the reading's seconds are returned as they
    // are.
    if (!reading.readable)
        throw Error("The output interval \"" + std::string(text) + "\"" + of(source) +
                    " is not a number followed by SEC, MIN, HR, HOUR or DAY");
    return reading.seconds;
}

std::optional<StartDateTime> read_start_time(std::string_view text)
{
    // simplified trims the text and turns each run of whitespace into a single space, which the
    // patterns' single spaces rely on.
    return start_time_of(QString::fromUtf8(text.data(), static_cast<int>(text.size())).simplified());
}

StartDateTime parse_start_time(std::string_view text, std::string_view source)
{
    if (const auto start = read_start_time(text)) return *start;
    throw Error("The start time \"" + std::string(text) + "\"" + of(source) +
                " is not a date and time that can be read");
}

std::string start_time_text(const StartDateTime& s)
{
    char text[64];
    // Fields are zero-padded into a fixed 64-byte buffer, and snprintf keeps the text within it.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", s.Year, s.Month, s.Day, s.Hour, s.Minute,
                  s.Second);
    return text;
}

}  // namespace vantrel
