#pragma once
// The run settings the main window holds besides its inputs, and the rules
// that turn a field's text into a setting. Plain C++: the run and the project
// file read these without Qt.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hecras/start_date_time.h"
#include "support/text_numbers.h"

namespace vantrel {

// A real setting that an emptied field sets to the whole number 0, which a
// project file writes as "0" rather than "0.0".
struct SettingNumber {
    double value = 0.0;
    bool whole = false;

    static SettingNumber real(double v) { return {v, false}; }
    static SettingNumber whole_zero() { return {0.0, true}; }
    bool operator==(const SettingNumber& o) const { return value == o.value && whole == o.whole; }
};

// "0" for a whole zero, number_text of the real otherwise.
std::string number_text(const SettingNumber& number);

// The face-flow filter option, by the values the project file stores: "2" is
// on; "1" (as the window starts) and "0" (the box unticked) are both off.
enum class FilterOption : int { Off = 0, OffAtStart = 1, On = 2 };

struct RunSettings {
    std::string unit = "Standard";
    SettingNumber minimum_depth = SettingNumber::real(0.05);  // the minimum depth
    SettingNumber minimum_volume = SettingNumber::real(0.0);   // the minimum volume
    int wasp_layers = 1;
    SettingNumber sediment_initial_depth = SettingNumber::real(0.1);
    std::optional<std::string> time_step_text;
    std::optional<double> output_interval_seconds;
    std::optional<StartDateTime> start;
    std::string hydrodynamic_name = "Hydrodynamic";
    FilterOption filter_option = FilterOption::OffAtStart;
    int sampling_rate = 10;
    SettingNumber cutoff = SettingNumber::real(0.8);
    int aggregation_multiplier = 1;
    std::vector<std::string> outlet;
    std::optional<std::string> output_folder;
    std::string minimum_csv_file_name = "specific_volume_depth.csv";
    // The conversion window: the plan's output steps from the first at or
    // after `from` to the last at or before `to`; unset, the plan's first or last.
    std::optional<StartDateTime> from;
    std::optional<StartDateTime> to;
};

// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS", a valid date and time of day;
// nothing for any other text.
std::optional<StartDateTime> parse_window_time(std::string_view text);

// A real field (minimum depth, minimum volume, sediment depth, cutoff): empty gives the whole
// zero; text that is not yet a complete number keeps the previous value.
SettingNumber real_field_value(std::string_view text, SettingNumber previous);

// The sampling rate field: empty gives 0; a whole number gives itself; a real is cut
// towards zero; anything else, or a value beyond int, keeps the previous.
int whole_field_value(std::string_view text, int previous);

// The aggregation multiplier: trimmed empty text or text that is not a whole
// number gives fallback; a value below 1 gives 1.
int aggregation_multiplier_value(std::string_view text, int fallback);

// The layer count box's text: "1" or "2"; any other keeps the previous count.
int layer_count(std::string_view text, int previous);

// The filter box's state: 2 (checked) is on, every other state off.
inline FilterOption filter_option_from_checkbox(int state) { return state == 2 ? FilterOption::On : FilterOption::Off; }

}  // namespace vantrel
