// The readers of numbers in text: the plain readers, the CSV field reader,
// the settings fields and the plan's output interval. What a reader accepts
// must agree with the others and read back from the text the system writes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "hecras/plan_information.h"
#include "settings/run_settings.h"
#include "support/csv_reader.h"
#include "support/error.h"
#include "support/number_text.h"
#include "support/text_numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string_view inner = trimmed(text);
    fuzz::require(inner.size() <= text.size(), "trimming never grows");

    const auto real = parse_real(text);
    if (real && !std::isnan(*real)) {
        const auto back = parse_real(number_text(*real));
        fuzz::require(back && *back == *real, "a real reads back from its number text");
    }
    const auto whole = parse_whole(text);
    if (whole) {
        fuzz::require(real.has_value(), "a whole number is also a real");
        fuzz::require(*real == static_cast<double>(*whole), "a whole number reads as the same real");
        const auto back = parse_whole(number_text(*whole));
        fuzz::require(back && *back == *whole, "a whole number reads back from its number text");
    }
    const auto field = csv_number(text);
    if (field && real && std::isfinite(*field) && std::isfinite(*real))
        fuzz::require(*field == *real, "the CSV reader and the plain reader agree");

    real_field_value(text, SettingNumber::real(0.5));
    whole_field_value(text, 10);
    fuzz::require(aggregation_multiplier_value(text, 1) >= 1, "an aggregation multiplier is at least 1");
    const int layers = layer_count(text, 1);
    fuzz::require(layers == 1 || layers == 2, "one or two layers");

    try {
        parse_output_interval(text, "the plan");
    } catch (const Error&) {
    }
    return 0;
}
