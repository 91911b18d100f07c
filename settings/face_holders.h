#pragma once
// The face arrays a run and the face-flow filter share: steps x faces, owned
// by the window (or the command line) and kept between runs. The filter fills
// them: the filtered flows and the plan's velocities. A run with the filter
// option on takes them only when the filter filled them from the plan being
// run, with the cutoff and sampling rate of that run. A run with the option
// off reads the plan's face arrays block by block and empties the holders, so
// no whole face array outlives it (a filtered run after it needs Filter first,
// as it would anyway).
#include <optional>
#include <string>

#include "hecras/plan_file.h"
#include "hecras/plan_results.h"
#include "hecras/typed_array.h"
#include "settings/run_settings.h"

namespace vantrel {

// What the filter filled the holders from.
struct FilterOrigin {
    PlanFileOpening plan;   // that opening of the plan file, not merely its path
    std::string plan_path;
    SettingNumber cutoff;
    int sampling_rate = 0;
};

struct FaceHolders {
    std::optional<AnyArray> Flow;
    std::optional<AnyArray> FVelocity;
    // Set by the filter; cleared, with both arrays, by a run with the filter option off.
    std::optional<FilterOrigin> filtered;
};

// Why a run with the filter option on cannot take the holders, as the end of
// a sentence; empty when the filter filled them from this opening of plan
// with the cutoff and sampling rate of settings.
std::string unfiltered_reason(const FaceHolders& holders, const PlanResults& plan, const RunSettings& settings);

inline bool filtered_for(const FaceHolders& holders, const PlanResults& plan, const RunSettings& settings)
{
    return unfiltered_reason(holders, plan, settings).empty();
}

}  // namespace vantrel
