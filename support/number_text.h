#pragma once
// How every number is written to a text file: integers as plain decimals;
// reals as the shortest text that reads back to the same value at the
// precision they are held in, fixed notation for decimal exponents -4..15
// (integral values keep ".0"), scientific with a signed two-digit-minimum
// exponent otherwise; nan, inf, -inf.
#include <cstdint>
#include <string>

namespace vantrel {

std::string number_text(double value);
std::string number_text(float value);
std::string number_text(long long value);
inline std::string number_text(int value) { return number_text(static_cast<long long>(value)); }
inline std::string number_text(long value) { return number_text(static_cast<long long>(value)); }

// value with `decimals` digits after the point, independent of the C locale
// (messages such as "0.45 GB"; not for numbers written to files).
std::string fixed_text(double value, int decimals);

// A share (0.25) as a percentage for messages ("25.0"): one decimal, or two
// significant digits below 0.1 %.
std::string percent_text(double share);

// Appends to out without a temporary string; for writers of large tables.
void append_number_text(std::string& out, double value);
void append_number_text(std::string& out, float value);

}  // namespace vantrel
