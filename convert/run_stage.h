#pragma once
// A stage of a run: its console line, which also names it on the progress
// channel; a cancel asked for stops the run here, between stages.
#include <string_view>

#include "support/console.h"
#include "support/progress.h"

namespace vantrel {

inline void begin_stage(std::string_view line)
{
    throw_if_cancelled();
    report_progress(line, 0, 0);
    console_print(line);
}

}  // namespace vantrel
