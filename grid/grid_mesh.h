#pragma once
// What the grid maker needs of a plan, read once: the real cells as
// polygons, their areas, the faces between them, the boundary lines with the
// cells beside their external faces and, when asked, each cell's largest
// depth over the run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "convert/grid_check.h"
#include "geometry/geometry_table.h"
#include "hecras/plan_results.h"
#include "support/progress.h"

namespace vantrel {

// A boundary line of the area and the first cell of each of its external
// faces, in the order "External Faces" lists them.
struct GridLine {
    std::string name;
    std::vector<std::uint32_t> cells;
};

struct GridMesh {
    std::string area;
    GeometryTable cells;                 // `CellIndex`, polygon; the plan's CRS
    std::vector<double> cell_area;       // per real cell
    // The faces between two real cells, and each face's length.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> faces;
    std::vector<double> face_length;
    std::vector<GridLine> lines;         // the area's lines, in line order, then its connections to other areas
    std::vector<double> largest_depth;   // per real cell; empty unless read
    BoundaryGeometry boundary;           // the lines as the grid check takes them
};

// The mesh of the plan's chosen area; reads no time series. Throws Error
// naming what is missing.
GridMesh read_grid_mesh(const PlanResults& plan);

// Per real cell, the largest water surface over the run less the cell's
// minimum elevation (0 for a cell never wet), read a block of steps at a
// time. Throws Cancelled between blocks.
std::vector<double> read_largest_depths(const PlanResults& plan, std::size_t cells, const ProgressRange& progress);

}  // namespace vantrel
