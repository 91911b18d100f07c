/*
 * Builds the mapping from HEC-RAS cells to WASP segments and places probes on the edges between
 * segments. map_segments puts the cells in CellIndex order, numbers the WASP polygons and takes
 * one centroid per cell. It builds one spatial index over those centroids and reuses it for every
 * later query, so centroid row p is always cell row p. Each cell goes to one polygon, the cells
 * are unioned into segment polygons, and the segments then get areas, (segment, cell) pairs and
 * edge probes joined to interior cells. edge_cells reads the probe columns back as optional whole
 * numbers.
 */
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

// Only printed when assign_cells finds no centroid in any WASP polygon; both CRS strings are shown
// so a mismatch is visible, with "None" for a layer without one.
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
    // seen_pairs holds directed coordinate pairs, and seen_bounds holds their bounding boxes.
    std::set<std::array<double, 4>> seen_pairs;
    std::set<std::array<double, 4>> seen_bounds;
    std::vector<std::pair<std::int64_t, Geometry>> edges;
    std::int64_t name = 0;
    for (const auto& polygon : segments.geometry()) {
        const auto ring = boundary_coordinates(polygon);
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
            const Coord a = ring[i], b = ring[i + 1];
            // A pair repeated exactly (same start, same end) is dropped without taking a number.
            if (!seen_pairs.insert({a.x, a.y, b.x, b.y}).second) continue;
            // The number counts every new directed pair, kept or not, so names have gaps. For
            // example, if edge A→B of one segment is named 3, the neighbour's B→A takes a later
            // number but is then dropped by its equal box.
            ++name;
            const std::array<double, 4> box = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                               std::max(a.y, b.y)};
            // The reversed copy of a shared edge has the same box, so each shared edge is kept
            // once, under the name of its first traversal.
            if (!seen_bounds.insert(box).second) continue;
            edges.emplace_back(name, make_line({a, b}));
        }
    }
    return edges;
}

// kIndexRight is the column name the spatial join adds; a table already carrying it rules out the
// direct path.
bool has_index_right(const GeometryTable& a, const GeometryTable& b)
{
    return a.has_column(kIndexRight) || b.has_column(kIndexRight);
}

// Each cell with the segment its centroid meets, segments in order.
SegmentCells segment_cells_of(const GeometryTable& segments, const GeometryTable& centroids,
                              const SpatialIndex& centroid_index)
{
    SegmentCells out;
    // Records one (segment, cell) pair; a matched cell whose CellIndex is not a whole value stops
    // the run instead of being skipped.
    const auto add = [&](const Column& seg, std::size_t seg_row, const Column& cell, std::size_t cell_row) {
        const auto c = whole_value(cell, cell_row);
        if (!c) throw Error("A HEC-RAS cell inside segment " + std::to_string(seg.integer(seg_row)) + " has no CellIndex value");
        out.Segment.push_back(seg.integer(seg_row));
        out.CellIndex.push_back(*c);
    };
    // Both sides carry CellIndex, the segments' from their first cell: the
    // cells' own is the join's CellIndex_right.
    const bool plain = !has_index_right(segments, centroids) && centroid_index.row_count() == centroids.row_count() &&
                       segments.has_column("Segment") && !centroids.has_column("Segment") &&
                       segments.has_column("CellIndex") && centroids.has_column("CellIndex") &&
                       segments.column("CellIndex").type() != ColumnType::Geometry &&
                       centroids.column("CellIndex").type() != ColumnType::Geometry &&
                       segments.column("Segment").type() != ColumnType::Geometry;
    // Direct path: the index is queried per segment polygon in row order, so pairs come segment by
    // segment and needn't go through a join table. Because the test is Intersects, a centroid
    // lying on a shared boundary can give a pair for each segment.
    if (plain) {
        const Column& seg = segments.column("Segment");
        const Column& cell = centroids.column("CellIndex");
        const std::vector<Geometry>& shapes = segments.geometry();
        for (std::size_t s = 0; s < shapes.size(); ++s)
            for (std::size_t r : centroid_index.matches(shapes[s], Predicate::Intersects)) add(seg, s, cell, r);
        return out;
    }
    // Join path: with CellIndex on both sides, the centroid's value arrives as CellIndex_right and
    // the segment's own CellIndex is ignored.
    const GeometryTable pairs = spatial_join(segments, centroids, centroid_index, JoinKind::Inner, Predicate::Intersects);
    const Column& seg = pairs.column("Segment");
    const Column& cell = pairs.column("CellIndex_right");
    for (std::size_t r = 0; r < pairs.row_count(); ++r) add(seg, r, cell, r);
    return out;
}

// The polygons of the cells whose centroid lies strictly inside a segment,
// in the layer's order: geometry, `CellIndex`, `Segment`. Centroid p is
// that of layer row p: a cell is known by its own CellIndex, never by its
// position, which in a layer saved by a GIS need not match it.
GeometryTable interior_cells_of(const GeometryTable& cell_layer, const GeometryTable& segments,
                                const GeometryTable& centroids, const SpatialIndex& centroid_index)
{
    // The direct path needs the cell layer and the centroids to have equal row counts, so centroid
    // p and layer row p are the same cell.
    const std::size_t n = centroids.row_count();
    const bool plain = !has_index_right(segments, centroids) && centroid_index.row_count() == n &&
                       cell_layer.row_count() == n && n < 0xFFFFFFFFu && segments.has_column("Segment") &&
                       !centroids.has_column("Segment") && segments.column("Segment").type() != ColumnType::Geometry &&
                       cell_layer.column("CellIndex").type() != ColumnType::Geometry;
    if (plain) {
        // The segments holding each centroid, in segment order.
        constexpr std::uint32_t kNone = 0xFFFFFFFFu;
        // Per-centroid linked lists of pair numbers. first and last are the head and tail for each
        // centroid, next links pairs, and kNone ends a list. Appending at the tail keeps each
        // centroid's segments in segment order.
        std::vector<std::size_t> pair_segment;
        std::vector<std::uint32_t> first(n, kNone), last(n, kNone), next;
        const std::vector<Geometry>& shapes = segments.geometry();
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            for (std::size_t p : centroid_index.matches(shapes[s], Predicate::Contains)) {
                const auto pair = static_cast<std::uint32_t>(pair_segment.size());
                pair_segment.push_back(s);
                next.push_back(kNone);
                // The first pair for centroid p starts its list; a later one is linked after the
                // current tail.
                if (first[p] == kNone) first[p] = pair; else next[last[p]] = pair;
                last[p] = pair;
            }
        }
        // Each cell with the segments holding its centroid; a cell without a
        // number joins nothing.
        const Column& index = cell_layer.column("CellIndex");
        std::vector<std::size_t> cell_rows;
        std::vector<std::size_t> segment_rows;
        cell_rows.reserve(pair_segment.size());
        segment_rows.reserve(pair_segment.size());
        // Walking layer rows, not segments, puts the output in cell order, with each cell's
        // segments in turn after it.
        for (std::size_t l = 0; l < n; ++l) {
            // A cell with a missing CellIndex gives no row even if its centroid lies inside a
            // segment.
            if (index.is_missing(l)) continue;
            for (std::uint32_t q = first[l]; q != kNone; q = next[q]) {
                cell_rows.push_back(l);
                segment_rows.push_back(pair_segment[q]);
            }
        }
        GeometryTable out(cell_rows.size());
        out.add_column(cell_layer.column(kGeometryColumn).take(cell_rows));
        out.add_column(index.take(cell_rows));
        out.add_column(segments.column("Segment").take(segment_rows));
        out.set_crs(cell_layer.crs());
        return out;
    }
    // The segments carry their first cell's CellIndex: the centroid's own
    // arrives as CellIndex_right.
    const GeometryTable inside = spatial_join(segments, centroids, centroid_index, JoinKind::Inner, Predicate::Contains);
    // The join renames the centroid's CellIndex only when the segments also carry one; either way
    // it becomes plain CellIndex before the key join.
    const std::string centroid_cell = inside.has_column("CellIndex_right") ? "CellIndex_right" : "CellIndex";
    GeometryTable pairs = select_columns(inside, {"Segment", centroid_cell});
    if (centroid_cell != "CellIndex") pairs.rename_column(centroid_cell, "CellIndex");
    const GeometryTable cells = select_columns(cell_layer, {"CellIndex", kGeometryColumn});
    // The cell polygons are matched back by CellIndex value, not by position. Duplicate CellIndex
    // values in the layer therefore multiply rows.
    GeometryTable out = select_columns(key_join(cells, pairs, {"CellIndex"}), {kGeometryColumn, "CellIndex", "Segment"});
    out.set_crs(cell_layer.crs());
    return out;
}

}  // namespace

// Lists every non-geometry column in layer order, separated by commas.
std::string missing_cell_index_text(const GeometryTable& cell_layer)
{
    std::string fields;
    for (const std::string& name : cell_layer.column_names())
        if (name != kGeometryColumn) fields += (fields.empty() ? "" : ", ") + name;
    return "has no CellIndex field; " + (fields.empty() ? std::string("it has no fields") : "its fields are: " + fields);
}

std::optional<SegmentMapping> map_segments(const GeometryTable& cells_as_read, const GeometryTable& wasp_grid)
{
    // Both checks run before any geometry work. A Segment column in the cells would clash with the
    // one the mapping adds.
    if (!cells_as_read.has_column("CellIndex"))
        throw Error("The HEC-RAS cell layer " + missing_cell_index_text(cells_as_read));
    if (cells_as_read.has_column("Segment"))
        throw Error("The HEC-RAS cell layer already has a Segment column; remove it from the shapefile");
    // From here on the cells come in ascending CellIndex: the probes' cells
    // lowest first, and the unions and first-cell attributes as for a layer
    // written from the plan.
    const std::optional<GeometryTable> sorted = cells_in_index_order(cells_as_read);
    // nullopt means the layer is already in order, so the layer as read is used without a copy.
    const GeometryTable& cell_layer = sorted ? *sorted : cells_as_read;

    const GeometryTable wasp = number_wasp_polygons(wasp_grid);
    // The centroids are taken from the sorted layer; this is what lets the helpers treat centroid
    // row p as layer row p.
    const GeometryTable centroids = cell_centroids(cell_layer);
    const SpatialIndex centroid_index(centroids);
    throw_if_cancelled();

    // Each cell goes to the lowest-numbered polygon its centroid meets.
    PolygonOverlaps overlaps;
    // overlaps is filled by the same matching pass, even when that pass returns nothing.
    const auto assignment = assign_cells(wasp, centroids, centroid_index, &overlaps);
    if (!assignment) {
        print_no_intersection(wasp, centroids);
        return std::nullopt;
    }
    throw_if_cancelled();
    // Segment rows may outnumber WASP polygons, because a polygon whose cells fall apart gives one
    // segment per piece.
    SegmentPolygons polygons = build_segment_polygons(cell_layer, *assignment);
    GeometryTable& segments = polygons.segments;

    // `segment_cells`: each cell with the segment holding its centroid.
    SegmentMapping out;
    // Pairs are found against the dissolved segment polygons, not from the assignment table.
    out.segment_cells = segment_cells_of(segments, centroids, centroid_index);

    // Areas come from the dissolved segment geometry, one per segment row, and replace any Area
    // the cells brought.
    std::vector<double> areas;
    areas.reserve(segments.row_count());
    for (const auto& g : segments.geometry()) areas.push_back(area(g));
    // A cell layer may carry its own `Area`.
    if (segments.has_column("Area"))
        segments.replace_column(Column::reals("Area", areas));
    else
        segments.add_column(Column::reals("Area", areas));

    // Printed before the empty check, so a run that stops still reports both counts.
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
        // One probe per distinct edge: a disk of radius 0.1 in CRS units around the edge's
        // midpoint, named by its edge number.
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
    const GeometryTable interior_cell_polygons = interior_cells_of(cell_layer, segments, centroids, centroid_index);

    throw_if_cancelled();
    // `edge_probes`: the cells each probe touches.
    {
        // The index is built over the interior cell polygons, not the centroids, because probes
        // are matched against cell shapes.
        const SpatialIndex boundary_cell_index(interior_cell_polygons);
        // A left join keeps probes that touch no interior cell, with CellIndex and Segment
        // missing. A probe on a shared edge gives one row per cell it touches, normally one on
        // each side.
        GeometryTable joined = spatial_join(probes, interior_cell_polygons, boundary_cell_index, JoinKind::Left, Predicate::Intersects);
        // The join's label column is dropped, and the edge number becomes OBJECTID.
        joined.drop_column(kIndexRight);
        joined.rename_column("name", "OBJECTID");
        out.edge_probes = select_columns(joined, {kGeometryColumn, "OBJECTID", "CellIndex", "Segment"});
    }

    out.segment_layer = std::move(segments);
    out.wasp_number = std::move(polygons.wasp_number);
    out.polygon_overlaps = std::move(overlaps);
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
        // whole_value yields nothing for the missing values of probes that touched no cell, so
        // each entry may be empty.
        out.CellIndex.push_back(whole_value(cell, r));
        out.Segment.push_back(whole_value(segment, r));
    }
    return out;
}

}  // namespace vantrel
