#pragma once
// The files for WASP's Hydrolink step: the hydrodynamic input text
// "<Hydro_name>.txt", "Segment-name.txt" and "hydrolink.ctl", then the run
// log "Vantrel Log.txt" and the two closing messages.
#include <chrono>
#include <cstddef>
#include <string>

#include "settings/run_settings.h"
#include "convert/run_products.h"

namespace vantrel {

// cell_count: rows of the HEC-RAS cell layer; run_start: when the run began.
// Everything is checked before the first file is opened: a hydrodynamic_name that is
// not a plain file name, a layer count other than 1 or 2, a missing start
// date-time, arrays of inconsistent sizes, and flows with fewer time columns
// than the segment series (while there is a flow row) throw Error. A file
// that cannot be written throws Error naming it.
// shown_folder: the folder the closing message names, when the files are
// written elsewhere first (the run's staging folder).
void write_hydrodynamic_input(const RunProducts& products, const RunSettings& settings, double output_interval,
                 std::size_t cell_count, const std::string& folder, std::chrono::steady_clock::time_point run_start,
                 const std::string& shown_folder = {});

// A name that, with a suffix, makes a file in the output folder and nothing
// else: no folder parts, nothing Windows refuses in a file name.
bool plain_file_name(const std::string& name);

// "2021-03-04 14:05:09", with ".123456" when the microseconds are not 0.
std::string log_time_text(std::chrono::system_clock::time_point time);

}  // namespace vantrel
