#include "settings/run_settings.h"

#include <climits>
#include <cmath>

#include "support/number_text.h"

namespace vantrel {

std::string number_text(const SettingNumber& number)
{
    return number.whole ? std::string("0") : number_text(number.value);
}

SettingNumber real_field_value(std::string_view text, SettingNumber previous)
{
    if (text.empty()) return SettingNumber::whole_zero();
    if (auto value = parse_real(text)) return SettingNumber::real(*value);
    return previous;
}

int whole_field_value(std::string_view text, int previous)
{
    if (text.empty()) return 0;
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
