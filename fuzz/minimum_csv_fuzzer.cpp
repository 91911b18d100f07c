// The minimum depth/volume CSV as a run applies it: read from the output
// folder with the shared CSV reader, its segment keys normalised and its
// minima applied to small volume and depth tables.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/minimum_volume_depth.h"
#include "fuzz_support.h"
#include "support/error.h"
#include "support/series_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    fuzz::silence_console();
    const std::string path = fuzz::scratch_folder() + "/specific_volume_depth.csv";
    fuzz::write_bytes(path, data, size);

    SeriesTable volumes = make_segment_series({1, 2, 3, 7, 40}, 3);
    SeriesTable depths = make_segment_series({1, 2, 3, 7, 40}, 3);
    for (std::size_t i = 0; i < volumes.values.size(); ++i) {
        volumes.values[i] = static_cast<double>(i % 4);
        depths.values[i] = i % 5 == 0 ? std::nan("") : 0.25 * static_cast<double>(i);
    }
    const SeriesTable volumes_before = volumes;
    const SeriesTable depths_before = depths;
    try {
        specific_volume_depth_adjustment(volumes, depths, path);
    } catch (const Error&) {
        return 0;
    }
    // Values are only ever raised, and a missing value stays missing.
    for (std::size_t i = 0; i < volumes.values.size(); ++i) {
        fuzz::require(!(volumes.values[i] < volumes_before.values[i]), "a volume is never lowered");
        fuzz::require(!(depths.values[i] < depths_before.values[i]), "a depth is never lowered");
        fuzz::require(std::isnan(depths.values[i]) == std::isnan(depths_before.values[i]), "a missing depth stays missing");
    }
    fuzz::require(volumes.ids == volumes_before.ids && depths.ids == depths_before.ids, "the segments are kept");
    return 0;
}
