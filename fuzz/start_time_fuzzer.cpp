// The simulation start text of a plan: whatever the reader accepts must be a
// calendar date and time that the boundary template takes, and must read
// back from the text the system writes for it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/boundary_template.h"
#include "fuzz_support.h"
#include "hecras/plan_information.h"
#include "support/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto start = read_start_time(text);
    try {
        const StartDateTime parsed = parse_start_time(text, "the plan");
        fuzz::require(start && *start == parsed, "both readers agree");
    } catch (const Error&) {
        fuzz::require(!start, "the throwing reader fails only where the other does");
    }
    if (!start) return 0;
    try {
        check_start_date_time(*start);
    } catch (const Error&) {
        fuzz::require(false, "an accepted start is a valid date and time");
    }
    if (start->Year >= 1 && start->Year <= 9999) {
        const auto back = read_start_time(start_time_text(*start));
        fuzz::require(back && *back == *start, "a start reads back from its text");
        try {
            fuzz::require(!boundary_template_times(*start, 3 * 86400.0).empty(), "a template has a first day");
        } catch (const Error&) {
            fuzz::require(start->Year == 9999, "only the last days of 9999 are refused");
        }
    }
    return 0;
}
