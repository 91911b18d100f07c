#pragma once
// ESRI shapefiles through GDAL/OGR. Errors name the file.
#include <string>

#include "geometry/geometry_table.h"

namespace vantrel {

// Every feature in file order (labels 0..n-1), every attribute field under
// its stored name in field order, then `geometry`; the CRS from the .prj
// sidecar, none without one. Z and M values are dropped.
GeometryTable read_shapefile(const std::string& path);

// One field per attribute column in column order, typed from the column; the
// geometry of each row; the CRS as a .prj sidecar. Labels are not written.
// Replaces an existing shapefile of that name. Text is written as UTF-8.
void write_shapefile(const GeometryTable& table, const std::string& path);

}  // namespace vantrel
