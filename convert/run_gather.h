#pragma once
// The first step of a run: everything it reads. The segment mapping runs
// beside one pass over the plan's time series, which sums per segment as the
// blocks stream past; the plan's boundary lines and the minimum CSV are read
// after it. Nothing is written.
#include <cstddef>
#include <future>
#include <optional>

#include "convert/depth_volume.h"
#include "convert/segment_flow.h"
#include "convert/segment_mapping.h"
#include "convert/step_window.h"
#include "geometry/geometry_table.h"
#include "hecras/face_table.h"
#include "hecras/time_blocks.h"
#include "settings/face_holders.h"
#include "settings/run_snapshot.h"
#include "support/csv_reader.h"
#include "support/held_read.h"
#include "support/series_table.h"

namespace vantrel {

// The WASP grid in the cells' CRS and the segments mapped onto it; empty
// mapping when no segment could be built.
struct MappedGrid {
    GeometryTable wasp_grid;
    std::optional<SegmentMapping> mapping;
};

// Mapping needs only the two shapefiles, so it runs on its own thread while
// the plan is read; its lines and failure show where it stands in the run.
std::future<HeldRead<MappedGrid>> start_mapping(const RunSnapshot& snapshot);

struct GatheredRun {
    MappedGrid grid;  // mapping holds a value
    FaceTable face_table;
    DepthVolume depth_volume;
    std::optional<SeriesTable> segment_velocities;  // nothing: the face velocities hold no reals
    GatheredFlowTotals flow;
    HeldRead<BoundarySegments> boundaries;           // shown at the flow stage
    HeldRead<std::optional<CsvTable>> minimum_csv;   // shown at the volume stage
};

// water_surface: the plan's "Water Surface" rows. With the filter option off
// the holders are emptied and the face flows are read from the plan; with it
// on they come from the holders. Returns nothing, after printing why, when
// the mapping built no segment. block_rows: time steps per block of the pass
// (by default about 64 MiB of them, on whole stored chunks).
std::optional<GatheredRun> gather_run(const RunSnapshot& snapshot, FaceHolders& holders,
                                      const RowSource& water_surface, std::future<HeldRead<MappedGrid>>& mapping,
                                      std::optional<std::size_t> block_rows, const StepWindow* window = nullptr);

}  // namespace vantrel
