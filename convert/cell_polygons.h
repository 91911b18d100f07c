#pragma once
// The HEC-RAS cells of a plan's 2D flow area as polygons, so that a plan file
// alone is enough to convert: each real cell's ring runs through its face
// points, with the points of curved perimeter faces in between.
#include <cstddef>
#include <optional>
#include <string>

#include "geometry/geometry_table.h"
#include "hecras/plan_results.h"

namespace vantrel {

// One row per real cell in cell order: `CellIndex` (the cell's position in
// the plan) and its polygon, with the plan's "Projection" as CRS (none when
// the plan records none). Throws Error naming the dataset that is missing or
// does not fit, and the cell whose ring is no polygon.
GeometryTable build_cell_polygons(const PlanResults& plan);

// Builds the polygons and writes them as a shapefile with a .prj of crs
// when given (the CRS of a plan without "Projection"), else of the plan's
// CRS, printing what it did; without either, a shapefile without .prj and
// a console line saying that a run will need one. Returns the table.
GeometryTable make_cell_shapefile(const PlanResults& plan, const std::string& path,
                                  const std::optional<std::string>& crs = std::nullopt);

// The CRS in a .prj file, for cells of a plan without "Projection". Throws
// Error naming the file when it cannot be read, is empty or larger than 1 MiB.
std::string read_crs_file(const std::string& path);

}  // namespace vantrel
