#pragma once
// What the face-flow filter leaves for a run: the filtered face flows, steps
// x faces, owned by the window (or the command line) and kept between runs.
// They are held in memory when small, in a nameless scratch file otherwise
// (filter/face_block_store.h), face by face: a run reads the faces between
// its segments one by one (RowSource::read_column), not every row.
// A run with the filter option on takes them only when the filter filled them
// from the plan being run, with the cutoff and sampling rate of that run, and
// reads the plan's face velocities as it does with the option off. A run with
// the option off reads the plan's face series block by block and empties the
// holders (a filtered run after it needs Filter first, as it would anyway).
#include <optional>
#include <string>

#include "hecras/plan_opening.h"
#include "hecras/plan_results.h"
#include "hecras/time_blocks.h"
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
    // Copies share the filtered flows, which go when the last copy does.
    std::optional<RowSource> Flow;
    // Set by the filter; cleared, with the flows, by a run with the filter option off.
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
