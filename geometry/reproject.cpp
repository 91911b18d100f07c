/*
 * Transforms every coordinate of a table's geometry from the table's CRS to a target CRS given as
 * text. PROJ objects are built in a fixed order: a fresh context, the source and target CRS, a
 * CRS-to-CRS operation, then its visualization-normalised form. The coordinates of each geometry
 * are transformed in a copied GeometryData. Any non-finite result aborts the whole call and names
 * the coordinate as it was before transforming. The result is a copy of the table with only its
 * geometry and CRS replaced.
 */
#include "geometry/reproject.h"

#include <proj.h>

#include <cmath>
#include <memory>

#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using ContextPtr = std::unique_ptr<PJ_CONTEXT, ContextDeleter>;
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

std::string last_error(PJ_CONTEXT* context)
{
    const char* text = proj_context_errno_string(context, proj_context_errno(context));
    return text != nullptr ? text : "unknown PROJ error";
}

}  // namespace

GeometryTable reproject(const GeometryTable& table, const std::string& target_wkt)
{
    if (!table.crs() || table.crs()->empty())
        throw Error("Cannot reproject a table that has no coordinate reference system");
    if (target_wkt.empty()) throw Error("Cannot reproject: the target coordinate reference system is missing");

    // A context per call: PROJ contexts must not be shared between threads.
    const ContextPtr context(proj_context_create());
    PJ_CONTEXT* ctx = context.get();
    // Logging is silenced so PROJ prints nothing; failures are reported instead through
    // last_error's errno text.
    proj_log_level(ctx, PJ_LOG_NONE);
    const PjPtr source(proj_create(ctx, table.crs()->c_str()));
    if (!source) throw Error("Cannot reproject: the table's coordinate reference system is not usable: " + last_error(ctx));
    const PjPtr target(proj_create(ctx, target_wkt.c_str()));
    if (!target) throw Error("Cannot reproject: the target coordinate reference system is not usable: " + last_error(ctx));
    const PjPtr operation(proj_create_crs_to_crs_from_pj(ctx, source.get(), target.get(), nullptr, nullptr));
    if (!operation) throw Error("Cannot reproject between these coordinate reference systems: " + last_error(ctx));
    // Without this step a CRS defined latitude-first would put latitude in x.
    const PjPtr transform(proj_normalize_for_visualization(ctx, operation.get()));
    if (!transform) throw Error("Cannot reproject between these coordinate reference systems: " + last_error(ctx));

    const std::vector<Geometry>& originals = table.geometry();
    std::vector<Geometry> geometries;
    geometries.reserve(originals.size());
    for (const Geometry& g : originals) {
        GeometryData data = g.data();
        const std::size_t n = data.coords.size();
        // The x and y members are strided through in place at sizeof(Coord), with no z or t. The n
        // > 0 guard avoids taking &coords[0] of an empty vector.
        if (n > 0)
            proj_trans_generic(transform.get(), PJ_FWD, &data.coords[0].x, sizeof(Coord), n, &data.coords[0].y,
                               sizeof(Coord), n, nullptr, 0, 0, nullptr, 0, 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (std::isfinite(data.coords[i].x) && std::isfinite(data.coords[i].y)) continue;
            // g.coords() is untouched because data is a separate copy, so the message shows the
            // input coordinate.
            throw Error("Cannot reproject the coordinate (" + number_text(g.coords()[i].x) + ", " +
                        number_text(g.coords()[i].y) + ")");
        }
        geometries.emplace_back(std::move(data));
    }
    // Attributes and labels come along in this copy.
    GeometryTable out = table;
    out.set_geometry(std::move(geometries));
    out.set_crs(target_wkt);
    return out;
}

}  // namespace vantrel
