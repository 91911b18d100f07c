/*
 * Parses reals and whole numbers with std::from_chars, which ignores the C locale, after trimming
 * blanks and removing one leading plus. Each parser accepts the text only when from_chars consumes
 * all of it.
 */
#include "support/text_numbers.h"

#include <charconv>

namespace vantrel {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// from_chars takes no leading '+'; a second sign after it must still fail.
bool strip_plus(std::string_view& text)
{
    if (text.empty() || text.front() != '+') return true;
    text.remove_prefix(1);
    // After the strip, "+-5" would parse as -5, so a sign right after the plus fails. A lone "+"
    // passes here and is rejected by the callers' empty check.
    return text.empty() || (text.front() != '+' && text.front() != '-');
}

}  // namespace

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<double> parse_real(std::string_view text)
{
    text = trimmed(text);
    if (!strip_plus(text) || text.empty()) return std::nullopt;
    double value = 0.0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // ptr short of end rejects trailing text such as "1.5x"; a value beyond double gives
    // result_out_of_range.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<long long> parse_whole(std::string_view text)
{
    text = trimmed(text);
    if (!strip_plus(text) || text.empty()) return std::nullopt;
    long long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace vantrel
