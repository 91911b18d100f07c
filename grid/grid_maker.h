#pragma once
// The WASP grid made from the plan's own cells: interior segments of whole
// cells grouped by partitioning the mesh (or laid as regular tiles), and a
// strip of the cells beside each boundary line, so that a run's boundary rule
// takes the strip and keeps every interior segment. Plain values in and out;
// read_grid_mesh() reads what it needs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/grid_check.h"
#include "geometry/geometry_table.h"
#include "grid/grid_mesh.h"
#include "support/progress.h"

namespace vantrel {

// The "Kind" texts.
inline constexpr const char* kKindSegment = "segment";
inline constexpr const char* kKindChannel = "channel";
inline constexpr const char* kKindFloodplain = "floodplain";
inline constexpr const char* kKindBoundaryPrefix = "boundary: ";

enum class TileShape { Square, Hexagon };

struct GridOptions {
    // Interior segments asked for (the strips not counted); with tile_size unused.
    std::size_t segments = 0;
    // Cells whose largest depth reaches this go apart from the others
    // (mesh.largest_depth must be read).
    std::optional<double> channel_depth;
    std::optional<std::size_t> channel_segments;
    // Regular tiles of this size (a square's side, a hexagon's width across
    // its flat sides) instead of partitioned segments.
    std::optional<double> tile_size;
    TileShape shape = TileShape::Square;
};

// N for `--cell-count K`: the real cells divided by K, rounded up.
std::size_t segments_for_cell_count(std::size_t cells, std::size_t cells_per_segment);

struct MadeGrid {
    // `GridID` 1..n, `Kind`, `Cells`, `CellArea`, one polygon each: the
    // interior polygons first in the order a run numbers its segments, then
    // the strips in line order. The cells' CRS.
    GeometryTable layer;
    std::size_t asked = 0;     // interior segments asked for (0 for tiles)
    std::size_t interior = 0;  // interior polygons made
    // The members of every polygon, by row of layer: positions of mesh cells.
    std::vector<std::vector<std::uint32_t>> members;
};

// Throws Error for options that do not fit the mesh (no interior cell, a
// channel depth without depths, channel segments as many as all) and when a
// group's polygon cannot be made whole; Cancelled between steps.
MadeGrid make_grid(const GridMesh& mesh, const GridOptions& options, const ProgressRange& progress);

// The grid check of a run on the cells built from the plan, in memory.
GridCheck check_made_grid(const GridMesh& mesh, const MadeGrid& grid);

// The console lines of what was made: the count of each kind, the smallest
// and largest interior segment by cell area, and the check's verdict.
std::vector<std::string> grid_report(const MadeGrid& grid, const GridCheck& check);

// What the command and the window ask for.
struct GridRequest {
    std::string plan;
    std::string area;                   // empty: the plan's first
    std::string output;                 // the shapefile to write
    std::optional<std::string> crs;     // for a plan that records none
    GridOptions options;
    std::optional<std::size_t> cells_per_segment;  // sets options.segments from the cells
};

struct GridOutcome {
    std::size_t interior = 0, strips = 0;
    bool usable = false;  // the grid check's verdict
};

// Reads the plan, makes the grid, checks it, writes the shapefile and prints
// the report through the console. Throws Error when the plan cannot be read
// or the file written; Cancelled when asked.
GridOutcome make_grid_file(const GridRequest& request);

}  // namespace vantrel
