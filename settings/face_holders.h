#pragma once
// The face arrays a run and the face-flow filter share: steps x faces, owned
// by the window (or the command line) and kept between runs. A run with the
// filter option on takes them only when the filter filled them from the plan
// being run, with the cutoff and sampling rate of that run.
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
    // Set by the filter; cleared when a run reloads both from the plan.
    std::optional<FilterOrigin> filtered;
};

// True when the holders hold the filter's results for this opening of plan
// and the cutoff and sampling rate of settings.
inline bool filtered_for(const FaceHolders& holders, const PlanResults& plan, const RunSettings& settings)
{
    return holders.filtered && holders.Flow && holders.FVelocity && plan.hdf5_file.is_opening(holders.filtered->plan) &&
           holders.filtered->cutoff.value == settings.cutoff.value &&
           holders.filtered->sampling_rate == settings.sampling_rate;
}

}  // namespace vantrel
