#include "convert/segment_mapping.h"

#include <array>
#include <map>
#include <set>
#include <unordered_set>

#include "convert/segment_polygons.h"
#include "support/console.h"
#include "support/error.h"
#include "support/progress.h"
#include "geometry/spatial_ops.h"

namespace vantrel {

namespace {

void print_no_intersection(const GeometryTable& wasp, const GeometryTable& centroids)
{
    console_print("Warning: No spatial intersection found between WASP segments and HEC-RAS cells.");
    console_print("This may indicate:");
    console_print("1. Coordinate reference system (CRS) mismatch");
    console_print("2. Non-overlapping geometries");
    console_print("3. Invalid geometries");
    console_print("WASP CRS: " + wasp.crs().value_or("None"));
    console_print("HEC-RAS CRS: " + centroids.crs().value_or("None"));
}

void print_no_segment()
{
    console_print("Error: No valid WASP segments were created after processing.");
    console_print("This may be due to:");
    console_print("1. No spatial overlap between WASP and HEC-RAS grids");
    console_print("2. Invalid geometries in input files");
    console_print("3. CRS transformation issues");
}

// Distinct segment boundary edges, numbered by first occurrence,
// one per set of equal bounds.
std::vector<std::pair<std::int64_t, Geometry>> segment_edges(const GeometryTable& segments)
{
    std::set<std::array<double, 4>> seen_pairs;
    std::set<std::array<double, 4>> seen_bounds;
    std::vector<std::pair<std::int64_t, Geometry>> edges;
    std::int64_t name = 0;
    for (const auto& polygon : segments.geometry()) {
        const auto ring = boundary_coordinates(polygon);
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            const Coord a = ring[i], b = ring[i + 1];
            if (!seen_pairs.insert({a.x, a.y, b.x, b.y}).second) continue;
            ++name;
            const std::array<double, 4> box = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                               std::max(a.y, b.y)};
            if (!seen_bounds.insert(box).second) continue;
            edges.emplace_back(name, make_line({a, b}));
        }
    }
    return edges;
}

}  // namespace

std::string missing_cell_index_text(const GeometryTable& cell_layer)
{
    std::string fields;
    for (const std::string& name : cell_layer.column_names())
        if (name != kGeometryColumn) fields += (fields.empty() ? "" : ", ") + name;
    return "has no CellIndex field; " + (fields.empty() ? std::string("it has no fields") : "its fields are: " + fields);
}

std::optional<SegmentMapping> map_segments(const GeometryTable& cell_layer, const GeometryTable& wasp_grid)
{
    if (!cell_layer.has_column("CellIndex"))
        throw Error("The HEC-RAS cell layer " + missing_cell_index_text(cell_layer));
    if (cell_layer.has_column("Segment"))
        throw Error("The HEC-RAS cell layer already has a Segment column; remove it from the shapefile");

    const GeometryTable wasp = number_wasp_polygons(wasp_grid);
    const GeometryTable centroids = cell_centroids(cell_layer);
    const SpatialIndex centroid_index(centroids);
    throw_if_cancelled();

    // Each cell goes to the lowest-numbered polygon its centroid meets.
    const auto assignment = assign_cells(wasp, centroids, centroid_index);
    if (!assignment) {
        print_no_intersection(wasp, centroids);
        return std::nullopt;
    }
    throw_if_cancelled();
    SegmentPolygons polygons = build_segment_polygons(cell_layer, *assignment);
    GeometryTable& segments = polygons.segments;

    // `segment_cells`: each cell with the segment holding its centroid.
    SegmentMapping out;
    {
        const GeometryTable pairs =
            spatial_join(segments, centroids, centroid_index, JoinKind::Inner, Predicate::Intersects);
        const Column& seg = pairs.column("Segment");
        const Column& cell = pairs.column("CellIndex_right");
        for (std::size_t r = 0; r < pairs.row_count(); ++r) {
            const auto c = whole_value(cell, r);
            if (!c) throw Error("A HEC-RAS cell inside segment " + std::to_string(seg.integer(r)) + " has no CellIndex value");
            out.segment_cells.Segment.push_back(seg.integer(r));
            out.segment_cells.CellIndex.push_back(*c);
        }
    }

    std::vector<double> areas;
    areas.reserve(segments.row_count());
    for (const auto& g : segments.geometry()) areas.push_back(area(g));
    // A cell layer may carry its own `Area`.
    if (segments.has_column("Area"))
        segments.replace_column(Column::reals("Area", areas));
    else
        segments.add_column(Column::reals("Area", areas));

    console_print("HECRAS Cells: " + std::to_string(cell_layer.row_count()) +
                  " WASP Cells: " + std::to_string(segments.row_count()));
    if (segments.row_count() == 0) {
        print_no_segment();
        return std::nullopt;
    }

    throw_if_cancelled();
    // One probe disk at the middle of every kept edge.
    GeometryTable probes;
    {
        const auto edges = segment_edges(segments);
        std::vector<std::int64_t> names;
        std::vector<Geometry> disks;
        for (const auto& [name, line] : edges) {
            names.push_back(name);
            disks.push_back(buffer(centroid(line), 0.1));
        }
        probes = GeometryTable(edges.size());
        probes.add_column(Column::geometries(std::move(disks)));
        probes.add_column(Column::integers("name", std::move(names)));
        probes.set_crs(cell_layer.crs());
    }

    // `interior_cell_polygons`: the polygons of the cells strictly inside a segment, in cell order.
    GeometryTable interior_cell_polygons;
    {
        const GeometryTable inside =
            spatial_join(segments, centroids, centroid_index, JoinKind::Inner, Predicate::Contains);
        GeometryTable pairs = select_columns(inside, {"Segment", kIndexRight});
        std::vector<std::int64_t> positions;
        positions.reserve(pairs.row_count());
        const Column& right = pairs.column(kIndexRight);
        for (std::size_t r = 0; r < pairs.row_count(); ++r) positions.push_back(right.integer(r));
        pairs.drop_column(kIndexRight);
        pairs.add_column(Column::integers("CellIndex", std::move(positions)));
        const GeometryTable cells = select_columns(cell_layer, {"CellIndex", kGeometryColumn});
        interior_cell_polygons = select_columns(key_join(cells, pairs, {"CellIndex"}), {kGeometryColumn, "CellIndex", "Segment"});
        interior_cell_polygons.set_crs(cell_layer.crs());
    }

    throw_if_cancelled();
    // `edge_probes`: the cells each probe touches.
    {
        const SpatialIndex hecb_index(interior_cell_polygons);
        GeometryTable joined = spatial_join(probes, interior_cell_polygons, hecb_index, JoinKind::Left, Predicate::Intersects);
        joined.drop_column(kIndexRight);
        joined.rename_column("name", "OBJECTID");
        out.edge_probes = select_columns(joined, {kGeometryColumn, "OBJECTID", "CellIndex", "Segment"});
    }

    out.segment_layer = std::move(segments);
    out.wasp_number = std::move(polygons.wasp_number);
    return out;
}

EdgeCells edge_cells(const GeometryTable& edge_probes)
{
    EdgeCells out;
    const Column& cell = edge_probes.column("CellIndex");
    const Column& segment = edge_probes.column("Segment");
    out.CellIndex.reserve(edge_probes.row_count());
    out.Segment.reserve(edge_probes.row_count());
    for (std::size_t r = 0; r < edge_probes.row_count(); ++r) {
        out.CellIndex.push_back(whole_value(cell, r));
        out.Segment.push_back(whole_value(segment, r));
    }
    return out;
}

}  // namespace vantrel
