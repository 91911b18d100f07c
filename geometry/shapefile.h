#pragma once
// ESRI shapefiles through GDAL/OGR. Errors name the file.
#include <cstdint>
#include <string>

#include "geometry/geometry_table.h"

namespace vantrel {

// A .prj or .cpg larger than this is refused unread.
inline constexpr std::uintmax_t kMaxSidecarBytes = std::uintmax_t(1) << 20;

// Every feature in file order (labels 0..n-1), every attribute field under
// its stored name in field order, then `geometry`; the CRS from the .prj
// sidecar, none without one. Z and M values are dropped. Text that is not
// UTF-8 (a .cpg or .dbf that misnames the encoding) is mended, each
// ill-formed part becoming U+FFFD, with one console warning per field.
GeometryTable read_shapefile(const std::string& path);

// One field per attribute column in column order, typed from the column; the
// geometry of each row; the CRS as a .prj sidecar. Labels are not written.
// Replaces an existing shapefile of that name. Text is written as UTF-8.
void write_shapefile(const GeometryTable& table, const std::string& path);

}  // namespace vantrel
