/*
 * Tells why filtered face flows cannot serve a filtered run, checking in order: nothing filtered,
 * another opening or plan, then other filter settings.
 */
#include "settings/face_holders.h"

namespace vantrel {

std::string unfiltered_reason(const FaceHolders& holders, const PlanResults& plan, const RunSettings& settings)
{
    if (!holders.filtered || !holders.Flow) return "the face flows have not been filtered";
    const FilterOrigin& origin = *holders.filtered;
    if (!is_opening_of(plan, origin.plan)) {
        // The same path with another opening means the file was opened again, so the flows may no
        // longer match it.
        if (origin.plan_path == plan.path) return "the face flows were filtered before the plan was opened again";
        return "the face flows were filtered from another plan, " + origin.plan_path;
    }
    if (!(origin.cutoff.value == settings.cutoff.value) || origin.sampling_rate != settings.sampling_rate)
        return "the face flows were filtered with cutoff " + number_text(origin.cutoff) + " and sampling rate " +
               std::to_string(origin.sampling_rate) + ", not with cutoff " + number_text(settings.cutoff) +
               " and sampling rate " + std::to_string(settings.sampling_rate);
    return {};
}

}  // namespace vantrel
