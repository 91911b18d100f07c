/*
 * Turns the text of settings fields and of the project file's window lines into values. Each
 * converter keeps a previous or fallback value when the text cannot be used, so a bad entry leaves
 * the last good one, while empty text means zero for the number fields.
 */
#include "settings/run_settings.h"

#include <climits>
#include <cmath>

#include "support/number_text.h"

namespace vantrel {

std::optional<StartDateTime> parse_window_time(std::string_view text)
{
    // Digits at fixed places: 2021-03-04 06:30 or 2021-03-04 06:30:15.
    const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // Only the 16- or 19-character layouts pass: "2021-03-04 06:30" gives second 0, and
    // "2021-02-29 06:30" is refused below, as 2021 is not a leap year.
    if (text.size() != 16 && text.size() != 19) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return std::nullopt;
    if (text.size() == 19 && text[16] != ':') return std::nullopt;
    const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
               minute = digits(14, 2);
    const auto second = text.size() == 19 ? digits(17, 2) : std::optional<int>(0);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*month < 1 || *month > 12 || *hour > 23 || *minute > 59 || *second > 59 || *day < 1) return std::nullopt;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    if (*day > kDays[*month - 1] + (*month == 2 && leap ? 1 : 0)) return std::nullopt;
    return StartDateTime{*year, *month, *day, *hour, *minute, *second};
}

std::string number_text(const SettingNumber& number)
{
    return number.whole ? std::string("0") : number_text(number.value);
}

SettingNumber real_field_value(std::string_view text, SettingNumber previous)
{
    // Empty text is a whole zero, written back as "0" by number_text rather than as a real.
    if (text.empty()) return SettingNumber::whole_zero();
    if (auto value = parse_real(text)) return SettingNumber::real(*value);
    return previous;
}

int whole_field_value(std::string_view text, int previous)
{
    if (text.empty()) return 0;
    // A whole number is tried first, then a real cut toward zero: "7.9" gives 7, and a value
    // beyond int keeps previous.
    if (auto whole = parse_whole(text)) {
        if (*whole < INT_MIN || *whole > INT_MAX) return previous;
        return static_cast<int>(*whole);
    }
    if (auto real = parse_real(text)) {
        double cut = std::trunc(*real);
        if (!(cut >= INT_MIN && cut <= INT_MAX)) return previous;
        return static_cast<int>(cut);
    }
    return previous;
}

int aggregation_multiplier_value(std::string_view text, int fallback)
{
    text = trimmed(text);
    // Never below 1: "0" gives 1, and text that parse_whole cannot read takes the fallback, raised
    // to 1.
    if (text.empty()) return fallback < 1 ? 1 : fallback;
    auto whole = parse_whole(text);
    long long value = whole ? *whole : fallback;
    if (value < 1) return 1;
    return value > INT_MAX ? fallback : static_cast<int>(value);
}

int layer_count(std::string_view text, int previous)
{
    if (text == "1") return 1;
    if (text == "2") return 2;
    return previous;
}

}  // namespace vantrel
