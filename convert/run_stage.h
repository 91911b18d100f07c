#pragma once
// A stage of a run: its console line, which also names it on the progress
// channel; a cancel asked for stops the run here, between stages.
#include <string_view>

#include "support/console.h"
#include "support/progress.h"

namespace vantrel {

// Each stage's text, its console line and its name on the progress channel;
// the words (and the spelling of the first) are the system's own.
inline constexpr std::string_view kReadingStage = "Reading HEC-RAS 2D Ouput";
inline constexpr std::string_view kAligningStage = "Aligning WASP Segments to HEC-RAS Cells";
inline constexpr std::string_view kInitialVolumeStage = "Calculating initial volume and depth for WASP segments";
inline constexpr std::string_view kVelocityStage = "Calculating segment velocity";
inline constexpr std::string_view kFlowStage = "Calculating flow for WASP segments";
inline constexpr std::string_view kVolumeStage = "Calculating volume for WASP segments";
// "Adjusting Flow" is adjust::kAdjustingStage, which the adjustment reports under.
// On the progress channel only: the products' own lines follow.
inline constexpr std::string_view kWritingStage = "Writing run products";

inline void begin_stage(std::string_view line)
{
    throw_if_cancelled();
    report_progress(line, 0, 0);
    console_print(line);
}

}  // namespace vantrel
