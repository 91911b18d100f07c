/*
 * Turns the text of settings fields into numbers. Both parsers trim blanks, allow one leading '+',
 * and accept the text only when std::from_chars consumes all of it. Each field function then
 * decides what empty or unreadable text becomes: zero, the previous value or a fallback.
 */
#include "app/run_settings.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "run/number_text.h"

namespace vantrel {

namespace {

// The same six characters std::isspace accepts in the C locale, checked without any locale.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// from_chars takes no leading '+'; a second sign after it must still fail.
bool strip_plus(std::string_view& text)
{
    // With no '+' the text is untouched; "+" alone passes with empty text, which callers reject,
    // and "++1" or "+-1" fail here.
    if (text.empty() || text.front() != '+') return true;
    text.remove_prefix(1);
    return text.empty() || (text.front() != '+' && text.front() != '-');
}

}  // namespace

std::string number_text(const SettingNumber& number)
{
    // When whole is set the text is "0", whatever value holds; otherwise the real value is
    // formatted.
    return number.whole ? std::string("0") : number_text(number.value);
}

std::optional<double> parse_real(std::string_view text)
{
    text = trimmed(text);
    // " +2.5 " becomes "2.5" and parses to 2.5; "+" is empty after stripping and gives nullopt.
    if (!strip_plus(text) || text.empty()) return std::nullopt;
    double value = 0.0;
    const char* end = text.data() + text.size();
    // general takes fixed and scientific forms, and from_chars also reads "inf" and "nan"; an
    // out-of-range value such as "1e400" sets ec and gives nullopt.
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // ptr short of end rejects trailing text such as "3x".
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<long long> parse_whole(std::string_view text)
{
    text = trimmed(text);
    if (!strip_plus(text) || text.empty()) return std::nullopt;
    long long value = 0;
    const char* end = text.data() + text.size();
    // Base 10 only: "2.5" stops at the '.', so ptr != end and the text falls to the real parse in
    // whole_field_value.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

SettingNumber real_field_value(std::string_view text, SettingNumber previous)
{
    // Only truly empty text gives whole zero; "  " is not empty here, fails to parse and keeps
    // previous.
    if (text.empty()) return SettingNumber::whole_zero();
    if (auto value = parse_real(text)) return SettingNumber::real(*value);
    return previous;
}

int whole_field_value(std::string_view text, int previous)
{
    if (text.empty()) return 0;
    if (auto whole = parse_whole(text)) {
        // A long long that does not fit in int keeps previous rather than wrapping.
        if (*whole < INT_MIN || *whole > INT_MAX) return previous;
        return static_cast<int>(*whole);
    }
    // Real text is truncated toward zero: "7.9" gives 7, "-7.9" gives -7, "1e3" gives 1000.
    if (auto real = parse_real(text)) {
        double cut = std::trunc(*real);
        // The negated test also rejects NaN, for which both comparisons are false; infinities fail
        // the range.
        if (!(cut >= INT_MIN && cut <= INT_MAX)) return previous;
        return static_cast<int>(cut);
    }
    return previous;
}

int aggregation_multiplier_value(std::string_view text, int fallback)
{
    text = trimmed(text);
    // Empty text gives the fallback, raised to at least 1.
    if (text.empty()) return fallback < 1 ? 1 : fallback;
    auto whole = parse_whole(text);
    // Text that is not a whole number, such as "2.5" or "x", uses the fallback; zero or negative
    // values then become 1.
    long long value = whole ? *whole : fallback;
    if (value < 1) return 1;
    // A parsed value above INT_MAX, such as "3000000000", gives the fallback.
    return value > INT_MAX ? fallback : static_cast<int>(value);
}

int layer_count(std::string_view text, int previous)
{
    // Exact text only: " 1", "3" or "01" keep previous.
    if (text == "1") return 1;
    if (text == "2") return 2;
    return previous;
}

}  // namespace vantrel
