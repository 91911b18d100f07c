#pragma once
// Reprojection of a geometry table with PROJ.
#include <string>

#include "geometry/geometry_table.h"

namespace vantrel {

// Every coordinate from the table's CRS to target_wkt, in the traditional GIS
// axis order (x = easting or longitude, y = northing or latitude) on both
// sides. Attributes, row order and labels are kept; the result carries
// target_wkt. Throws Error when either CRS is missing or unusable, or when a
// coordinate cannot be transformed.
GeometryTable reproject(const GeometryTable& table, const std::string& target_wkt);

}  // namespace vantrel
