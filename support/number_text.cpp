/*
 * Writes reals by taking the shortest round-trip digits from std::to_chars in scientific form and
 * laying them out again. layout() strips the sign, point and exponent into a bare digit string. It
 * then places the point for exponents -4..15, or rebuilds scientific text with at least two
 * exponent digits. append_real handles NaN and the infinities before that. The other functions
 * wrap it, format a fixed number of decimals, or build percentages for messages.
 */
#include "support/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace vantrel {

namespace {

// Lay out the shortest round-trip digits (from to_chars in scientific form)
// under the fixed/scientific rule.
void layout(std::string& out, const char* first, const char* last)
{
    if (first != last && *first == '-') {
        out += '-';
        ++first;
    }
    std::string digits;
    const char* p = first;
    for (; p != last && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    int exponent = 0;
    // Exponent text such as "+05" or "-07" parses with atoi to 5 or -7.
    if (p != last) exponent = std::atoi(std::string(p + 1, last).c_str());

    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            // For example, 1.5e-03 gives digits "15" and exponent -3, so two zeros after "0." make
            // 0.0015.
            out += "0.";
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const size_t integral = static_cast<size_t>(exponent) + 1;
            // For example, 1.2e+03 gives digits "12" with four integral places, written as 1200.0,
            // while 1.2345e+02 splits into 123.45.
            if (digits.size() <= integral) {
                out += digits;
                out.append(integral - digits.size(), '0');
                out += ".0";
            } else {
                out.append(digits, 0, integral);
                out += '.';
                out.append(digits, integral, std::string::npos);
            }
        }
        return;
    }
    // For example, 1.5e+20 stays 1.5e+20 and 1e-05 stays 1e-05. Single-digit exponent magnitudes
    // get a leading zero below.
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1, std::string::npos);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
}

template <typename T>
void append_real(std::string& out, T value)
{
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    layout(out, buffer, result.ptr);
}

}  // namespace

void append_number_text(std::string& out, double value) { append_real(out, value); }
void append_number_text(std::string& out, float value) { append_real(out, value); }

std::string number_text(double value)
{
    std::string out;
    append_real(out, value);
    return out;
}

std::string number_text(float value)
{
    std::string out;
    append_real(out, value);
    return out;
}

std::string number_text(long long value) { return std::to_string(value); }

std::string fixed_text(double value, int decimals)
{
    char buffer[400];
    // Fixed notation of a large double can run to hundreds of digits. When the buffer is too
    // small, the shortest number text is used instead.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return number_text(value);
    return std::string(buffer, result.ptr);
}

std::string percent_text(double share)
{
    const double percent = share * 100.0;
    // The negated comparison also sends NaN and infinities to fixed_text. Values of 0.1 % and up,
    // and exactly zero, get one decimal, so 0.25 becomes 25.0. Smaller ones get two significant
    // digits, so 0.0004 becomes 0.04.
    if (!(std::fabs(percent) < 0.1) || percent == 0.0) return fixed_text(percent, 1);
    char text[32];
    std::snprintf(text, sizeof text, "%.2g", percent);
    return text;
}

}  // namespace vantrel
