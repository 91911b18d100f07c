#pragma once
// Numbers in text as a person, a project file or a plan attribute writes
// them, read the same whatever the C locale is (Qt sets it from the user).
#include <optional>
#include <string_view>

namespace vantrel {

// Without blanks (space, tab, line breaks) at either end.
std::string_view trimmed(std::string_view text);

// A complete real: optional blanks around, optional sign, digits with an
// optional point, optional exponent, or inf/nan. Nothing for a lone sign or
// point, a value beyond double, or any other text.
std::optional<double> parse_real(std::string_view text);

// A whole number in decimal: optional blanks around and optional sign.
// Nothing for other text or a value beyond the range of long long.
std::optional<long long> parse_whole(std::string_view text);

}  // namespace vantrel
