#pragma once
// Small builders shared by the geometry tests.
#include <proj.h>

#include <string>
#include <vector>

#include "geometry/geometry_table.h"

namespace vantrel::fixtures {

inline Geometry box(double x0, double y0, double x1, double y1)
{
    return make_polygon({{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}});
}

inline Geometry point(double x, double y) { return make_point({x, y}); }

// A table with the given geometries, labels 0..n-1 and no attributes.
inline GeometryTable table_of(std::vector<Geometry> geometries)
{
    GeometryTable t(geometries.size());
    t.add_column(Column::geometries(std::move(geometries)));
    return t;
}

inline std::vector<std::int64_t> label_keys(const GeometryTable& t)
{
    std::vector<std::int64_t> keys;
    for (const RowLabel& l : t.labels()) keys.push_back(std::get<std::int64_t>(l.key));
    return keys;
}

// WKT of a CRS known to PROJ by its authority code, e.g. "EPSG:32617".
inline std::string wkt_of(const char* code)
{
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* crs = proj_create(ctx, code);
    std::string wkt = crs != nullptr ? proj_as_wkt(ctx, crs, PJ_WKT2_2019, nullptr) : "";
    proj_destroy(crs);
    proj_context_destroy(ctx);
    return wkt;
}

// True when PROJ takes both texts for the same CRS.
inline bool same_crs(const std::string& a, const std::string& b)
{
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pa = proj_create(ctx, a.c_str());
    PJ* pb = proj_create(ctx, b.c_str());
    const bool same = pa != nullptr && pb != nullptr && proj_is_equivalent_to(pa, pb, PJ_COMP_EQUIVALENT) != 0;
    proj_destroy(pa);
    proj_destroy(pb);
    proj_context_destroy(ctx);
    return same;
}

}  // namespace vantrel::fixtures
