#pragma once
// A check of the WASP grid before a run: the segment mapping alone, without
// the plan's time series, and what in it would surprise the modeller or stop
// the run. WASP polygons are named by their FID, the 0-based feature number
// that GIS programs show; segments by the working numbers of a run.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/cell_velocity.h"
#include "geometry/geometry_table.h"
#include "hecras/boundary_lines.h"
#include "hecras/plan_datasets.h"
#include "settings/run_snapshot.h"

namespace vantrel {

// The "Problem" texts of the layer.
inline constexpr const char* kProblemNoCells = "no cells";
inline constexpr const char* kProblemSplit = "split";
inline constexpr const char* kProblemInteriorRing = "interior ring";
inline constexpr const char* kProblemCellsOutside = "cells in no polygon";
inline constexpr const char* kProblemBoundaryCell = "boundary cell";

// One feature of "Grid Check.shp".
struct GridFinding {
    std::string problem;                   // one of the texts above
    std::optional<std::int64_t> wasp_fid;  // the WASP polygon concerned
    std::optional<std::int64_t> segment;   // the working segment concerned
    std::string detail;
    Geometry geometry;
    bool stops_run = false;
};

// The plan's boundary lines and the cells beside their faces.
struct BoundaryGeometry {
    std::vector<std::string> line_names;  // a name's position is its line ID
    std::vector<BoundaryFace> faces;
    FaceTable faces_cells;
};

struct GridCheck {
    std::size_t cells = 0;
    std::size_t wasp_polygons = 0;
    std::size_t segments = 0;
    std::size_t cells_outside = 0;       // cells whose centroid is in no WASP polygon
    double area_share_outside = 0.0;     // their share of the mesh area, 0..1
    bool boundary_checked = false;
    std::vector<GridFinding> findings;
    std::vector<std::string> messages;   // for the console, in order

    bool run_can_go_ahead() const;
};

// cells: the HEC-RAS cell layer (`CellIndex`); wasp: the grid already in the
// cells' CRS. boundary may be null, leaving the boundary lines unchecked.
// Throws Error as segment mapping does for a cell layer without `CellIndex`
// or with `Segment`.
GridCheck check_grid(const GeometryTable& cells, const GeometryTable& wasp, const BoundaryGeometry* boundary);

// The boundary lines, their faces and the face-cell table of a plan; reads
// no time series. Throws Error naming what is missing.
BoundaryGeometry read_boundary_geometry(const PlanResults& plan);

// The findings as a layer: `WASP_FID`, `Segment`, `Problem`, `Detail`, geometry.
GeometryTable grid_check_layer(const GridCheck& check, const std::optional<std::string>& crs);

// The check of a snapshot's inputs: reprojects the grid and reads the
// boundary lines when a plan is open; writes nothing. Throws Error when an
// input or the output folder is missing or a file cannot be read.
GridCheck check_snapshot_grid(const RunSnapshot& snapshot);

// Prints the check's messages and writes "Grid Check.shp" in the output
// folder. Returns whether the WASP grid is usable with these cells (the
// plan's series are not read); throws Error when the layer cannot be written.
bool write_grid_check(const GridCheck& check, const RunSnapshot& snapshot);

// Both: what the window's Check Grid and `vantrel-cli check-grid` do.
inline bool run_grid_check(const RunSnapshot& snapshot)
{
    return write_grid_check(check_snapshot_grid(snapshot), snapshot);
}

}  // namespace vantrel
