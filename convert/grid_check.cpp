/*
 * Checks how HEC-RAS cells map to WASP polygons without reading time series, and turns what it
 * finds into console messages and features of a shapefile layer. check_grid assigns cells to
 * polygons by centroid and builds the segment polygons. It then looks in turn for polygons without
 * cells, polygons split into several segments, segments with interior rings and cells outside
 * every polygon. When boundary geometry is given, it also looks for boundary-line cells that lie
 * in no segment or in several. Each finding records whether it stops a run, and run_can_go_ahead
 * reads those flags. check_snapshot_grid gathers the inputs, and write_grid_check prints the
 * messages, writes the layer under the output-folder lock and reports the verdict.
 */
#include "convert/grid_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

#include "convert/segment_polygons.h"
#include "convert/cell_layer_check.h"
#include "geometry/reproject.h"
#include "geometry/shapefile.h"
#include "geometry/spatial_ops.h"
#include "support/console.h"
#include "support/error.h"
#include "support/output_lock.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// A DBF text field holds at most 254 bytes.
constexpr std::size_t kDetailWidth = 254;

// WASP numbers here are 1-based row positions, so number 1 is shown as FID 0.
std::string fid_text(std::int64_t wasp_number) { return "WASP polygon FID " + std::to_string(wasp_number - 1); }

template <typename Numbers>
std::string number_list(const Numbers& values, std::size_t at_most = 20)
{
    std::string out;
    std::size_t i = 0;
    for (const auto v : values) {
        if (i == at_most) return out + " and " + std::to_string(values.size() - at_most) + " more";
        if (i > 0) out += i + 1 == values.size() ? " and " : ", ";
        out += std::to_string(v);
        ++i;
    }
    return out;
}

std::string plural(std::size_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// The 1-based WASP number is stored as its 0-based FID; when no number is given, the FID stays
// empty.
GridFinding finding(const char* problem, std::optional<std::int64_t> wasp_number, std::optional<std::int64_t> segment,
                    std::string detail, Geometry geometry, bool stops_run)
{
    GridFinding f;
    f.problem = problem;
    if (wasp_number) f.wasp_fid = *wasp_number - 1;
    f.segment = segment;
    f.detail = std::move(detail);
    f.geometry = std::move(geometry);
    f.stops_run = stops_run;
    return f;
}

// The union of the given cells' polygons.
Geometry union_of(const GeometryTable& cells, const std::vector<std::size_t>& rows)
{
    // Puts the chosen rows' shapes in a table with one shared group value, so dissolving yields a
    // single merged feature. Any other row count gives an empty geometry, which grid_check_layer
    // then leaves out.
    GeometryTable some(rows.size());
    std::vector<Geometry> shapes;
    for (std::size_t r : rows) shapes.push_back(cells.geometry()[r]);
    some.add_column(Column::geometries(std::move(shapes)));
    some.add_column(Column::integers("group", std::vector<std::int64_t>(rows.size(), 1)));
    const GeometryTable merged = dissolve(some, "group");
    return merged.row_count() == 1 ? merged.geometry()[0] : Geometry();
}

// What an interior ring of a segment encloses.
std::string enclosed_text(const std::set<long long>& segments, std::size_t cells_outside)
{
    // Names the enclosed segments, the cells in no polygon, or both joined by "and". When neither
    // was found, the ring is called a hole in the mesh.
    std::vector<std::string> parts;
    if (!segments.empty())
        parts.push_back(std::string(plural(segments.size(), "segment ", "segments ")) + number_list(segments));
    if (cells_outside > 0)
        parts.push_back(std::to_string(cells_outside) + plural(cells_outside, " cell", " cells") +
                        " in no WASP polygon");
    if (parts.empty()) return "a hole in the mesh";
    return parts.size() == 1 ? parts[0] : parts[0] + " and " + parts[1];
}

// Marks the boundary as checked. It then looks up each boundary face's first cell through the
// face-cell table and sorts it by line into unmapped, doubled or unknown faces. Every finding made
// here stops the run.
void check_boundary(const BoundaryGeometry& boundary, const GeometryTable& cells,
                    const std::unordered_map<long long, std::size_t>& cell_row,
                    const std::unordered_map<long long, std::vector<long long>>& segments_of_cell, GridCheck& out)
{
    out.boundary_checked = true;
    std::unordered_map<long long, std::size_t> face_row;
    // Maps a face index to its row in the face-cell table; for a repeated face index, emplace
    // keeps the first row.
    for (std::size_t r = 0; r < boundary.faces_cells.size(); ++r) face_row.emplace(boundary.faces_cells.face[r], r);

    // Per line, in line order: cells in no segment or in several, faces not in the mesh.
    std::map<std::int64_t, std::set<long long>> unmapped, doubled;
    std::map<std::int64_t, std::set<long long>> unknown_faces;
    for (const BoundaryFace& face : boundary.faces) {
        // Faces whose line ID has no name are skipped, because every message names the line.
        if (face.line_id < 0 || static_cast<std::size_t>(face.line_id) >= boundary.line_names.size()) continue;
        const auto row = face_row.find(face.face_index);
        if (row == face_row.end()) {
            unknown_faces[face.line_id].insert(face.face_index);
            continue;
        }
        // Only the first cell of the face's row is judged.
        const long long cell = boundary.faces_cells.first_cell[row->second];
        const auto segments = segments_of_cell.find(cell);
        if (segments == segments_of_cell.end())
            unmapped[face.line_id].insert(cell);
        else if (segments->second.size() > 1)
            doubled[face.line_id].insert(cell);
    }
    // Cells without a row in the layer get an empty geometry, so their finding is printed but not
    // drawn.
    const auto cell_shape = [&](long long cell) {
        const auto r = cell_row.find(cell);
        return r == cell_row.end() ? Geometry() : cells.geometry()[r->second];
    };
    const auto line_text = [&](std::int64_t id) {
        return "Boundary line \"" + boundary.line_names[static_cast<std::size_t>(id)] + "\"";
    };
    // Cells beside a line's faces that lie in no segment, or in more than one.
    const auto report_cells = [&](const auto& cells_by_line, const std::string& where) {
        for (const auto& [line, set] : cells_by_line) {
            out.messages.push_back(line_text(line) + ": " + plural(set.size(), "HEC-RAS cell ", "HEC-RAS cells ") +
                                   number_list(set) + " beside its faces " + plural(set.size(), "lies", "lie") +
                                   " " + where + ": the run would fail");
            for (long long cell : set)
                out.findings.push_back(finding(kProblemBoundaryCell, std::nullopt, std::nullopt,
                                               line_text(line) + ": HEC-RAS cell " + std::to_string(cell) +
                                                   " beside its faces lies " + where,
                                               cell_shape(cell), true));
        }
    };
    report_cells(unmapped, "in no segment");
    report_cells(doubled, "in more than one segment");
    // Faces missing from the face-cell table have no cell to test, so they are reported as a group
    // for each line.
    for (const auto& [line, set] : unknown_faces) {
        out.messages.push_back(line_text(line) + ": " + plural(set.size(), "face ", "faces ") + number_list(set) +
                               plural(set.size(), " is", " are") + " not in \"" + kFacesCellIndexes +
                               "\": the run would fail");
        // No cell to draw: the console says it.
        out.findings.push_back(finding(kProblemBoundaryCell, std::nullopt, std::nullopt,
                                       line_text(line) + ": faces not in the mesh", Geometry(), true));
    }
}

}  // namespace

// A run needs at least one segment and no finding that stops it; findings that only warn do not
// count.
bool GridCheck::run_can_go_ahead() const
{
    if (segments == 0) return false;
    return std::none_of(findings.begin(), findings.end(), [](const GridFinding& f) { return f.stops_run; });
}

GridCheck check_grid(const GeometryTable& cells_as_read, const GeometryTable& wasp_in_cell_crs, const BoundaryGeometry* boundary)
{
    // Both column checks throw before any spatial work is done, instead of being returned as
    // findings.
    if (!cells_as_read.has_column("CellIndex")) throw Error("The HEC-RAS cell layer has no CellIndex column");
    if (cells_as_read.has_column("Segment"))
        throw Error("The HEC-RAS cell layer already has a Segment column; remove it from the shapefile");
    // In the order a run maps them, so that the pieces are numbered alike.
    const std::optional<GeometryTable> sorted = cells_in_index_order(cells_as_read);
    // When no reordered copy is returned, the layer is used as read.
    const GeometryTable& cells = sorted ? *sorted : cells_as_read;

    GridCheck out;
    out.cells = cells.row_count();
    out.wasp_polygons = wasp_in_cell_crs.row_count();
    const GeometryTable wasp = number_wasp_polygons(wasp_in_cell_crs);
    const GeometryTable centroids = cell_centroids(cells);
    const SpatialIndex centroid_index(centroids);

    std::unordered_map<long long, std::size_t> cell_row;
    const Column& cell_index = cells.column("CellIndex");
    // Maps CellIndex to row, skipping rows without a whole index; a repeated index keeps its first
    // row.
    for (std::size_t r = 0; r < cells.row_count(); ++r)
        if (const auto c = whole_value(cell_index, r)) cell_row.emplace(*c, r);
    double mesh_area = 0.0;
    for (const Geometry& g : cells.geometry()) mesh_area += area(g);

    const auto assignment = assign_cells(wasp, centroids, centroid_index);
    const std::vector<Geometry>& wasp_shapes = wasp.geometry();
    // The header is inserted at the front of the messages and is built last, because the segment
    // count is known only after the segment polygons exist.
    const auto header = [&] {
        out.messages.insert(out.messages.begin(),
                            "Grid check: " + std::to_string(out.cells) + " HEC-RAS cells, " +
                                std::to_string(out.wasp_polygons) + " WASP polygons, " +
                                std::to_string(out.segments) + " segments");
    };
    // With no assignment, every cell counts as outside and each WASP polygon gets a finding that
    // stops the run.
    if (!assignment) {
        out.cells_outside = out.cells;
        // An empty mesh gets a share of 0 rather than 1.
        out.area_share_outside = out.cells > 0 ? 1.0 : 0.0;
        out.messages.push_back(
            "No HEC-RAS cell centroid lies in any WASP polygon: the grids do not overlap (check the coordinate "
            "reference systems of both shapefiles); the run would stop");
        for (std::size_t r = 0; r < wasp.row_count(); ++r)
            out.findings.push_back(finding(kProblemNoCells, static_cast<std::int64_t>(r) + 1, std::nullopt,
                                           "no HEC-RAS cell centroid lies in it", wasp_shapes[r], true));
        header();
        return out;
    }

    // WASP polygons without cells.
    std::set<std::int64_t> used;
    std::set<long long> assigned_cells;
    {
        // Collects the WASP numbers the assignment uses and the cells it placed; the placed cells
        // later decide which cells lie outside.
        const Column& number = assignment->column("Segment");
        const Column& cell = assignment->column("CellIndex");
        for (std::size_t r = 0; r < assignment->row_count(); ++r) {
            used.insert(number.integer(r));
            if (const auto c = whole_value(cell, r)) assigned_cells.insert(*c);
        }
    }
    // A WASP polygon whose number r + 1 the assignment never uses only warns, since it simply
    // becomes no segment.
    for (std::size_t r = 0; r < wasp.row_count(); ++r) {
        const auto number = static_cast<std::int64_t>(r) + 1;
        if (used.count(number)) continue;
        out.messages.push_back(fid_text(number) + " holds no HEC-RAS cell centroid: it becomes no segment");
        out.findings.push_back(finding(kProblemNoCells, number, std::nullopt, "no HEC-RAS cell centroid lies in it",
                                       wasp_shapes[r], false));
    }

    // Polygons whose cells fall apart.
    const SegmentPolygons polygons = build_segment_polygons(cells, *assignment);
    const GeometryTable& segments = polygons.segments;
    out.segments = segments.row_count();
    std::map<std::int64_t, std::vector<std::int64_t>> pieces;  // WASP number -> segments
    // Segment r + 1 comes from WASP number wasp_number[r]; a WASP number listed two or more times
    // has split.
    for (std::size_t r = 0; r < segments.row_count(); ++r)
        pieces[polygons.wasp_number[r]].push_back(static_cast<std::int64_t>(r) + 1);
    for (const auto& [number, list] : pieces) {
        if (list.size() < 2) continue;
        out.messages.push_back(fid_text(number) + ": its cells fall apart into " + std::to_string(list.size()) +
                               " pieces, which become segments " + number_list(list));
        // Each piece gets its own finding, drawn with the shape of its segment looked up at
        // segment number minus one. Splits do not stop the run.
        for (std::size_t k = 0; k < list.size(); ++k)
            out.findings.push_back(finding(kProblemSplit, number, list[k],
                                           "piece " + std::to_string(k + 1) + " of " + std::to_string(list.size()) +
                                               ", segment " + std::to_string(list[k]),
                                           segments.geometry()[static_cast<std::size_t>(list[k] - 1)], false));
    }

    // The segments of each cell, by centroid, as a run finds them.
    std::unordered_map<long long, std::vector<long long>> segments_of_cell;
    {
        // Pairs each segment polygon with the cell centroids it intersects, so a cell can end up
        // with several segments; the boundary check flags that case.
        const GeometryTable pairs =
            spatial_join(segments, centroids, centroid_index, JoinKind::Inner, Predicate::Intersects);
        const Column& seg = pairs.column("Segment");
        // The centroids' CellIndex is read under its suffixed name when the join gives one.
        const Column& cell = pairs.column(pairs.has_column("CellIndex_right") ? "CellIndex_right" : "CellIndex");
        for (std::size_t r = 0; r < pairs.row_count(); ++r)
            if (const auto c = whole_value(cell, r)) segments_of_cell[*c].push_back(seg.integer(r));
    }

    // Segments with a hole: the run cannot trace their boundary.
    const Column& centroid_cell = centroids.column("CellIndex");
    for (std::size_t r = 0; r < segments.row_count(); ++r) {
        const Geometry& shape = segments.geometry()[r];
        // Ring 0 is the exterior, and any further ring is a hole.
        if (shape.ring_count() < 2) continue;
        const auto segment = static_cast<std::int64_t>(r) + 1;
        std::set<long long> enclosed;
        std::size_t outside = 0;
        for (std::size_t ring = 1; ring < shape.ring_count(); ++ring) {
            const auto& coords = shape.coords();
            // Copies the hole's coordinates so that it can be queried as a polygon of its own.
            const std::vector<Coord> hole(coords.begin() + static_cast<std::ptrdiff_t>(shape.ring_begin(ring)),
                                          coords.begin() + static_cast<std::ptrdiff_t>(shape.ring_ends()[ring]));
            // Each centroid inside the hole adds its cell's segments, or counts as outside when no
            // segment holds that cell.
            for (std::size_t c : centroid_index.matches(make_polygon({hole}), Predicate::Contains)) {
                const auto cell = whole_value(centroid_cell, c);
                const auto found = cell ? segments_of_cell.find(*cell) : segments_of_cell.end();
                if (found == segments_of_cell.end())
                    ++outside;
                else
                    enclosed.insert(found->second.begin(), found->second.end());
            }
        }
        // There is one message and one stopping finding per segment, however many holes it has.
        const std::string what = enclosed_text(enclosed, outside);
        out.messages.push_back("Segment " + std::to_string(segment) + " (" + fid_text(polygons.wasp_number[r]) +
                               ") has an interior ring around " + what + ": the run would stop");
        out.findings.push_back(finding(kProblemInteriorRing, polygons.wasp_number[r], segment,
                                       "interior ring around " + what, shape, true));
    }

    // Cells that take no part in the model.
    std::vector<std::size_t> outside_rows;
    double outside_area = 0.0;
    // A cell is outside when its index is not whole or the assignment never placed it, and its
    // area is added to the outside total.
    for (std::size_t r = 0; r < cells.row_count(); ++r) {
        const auto c = whole_value(cell_index, r);
        if (c && assigned_cells.count(*c)) continue;
        outside_rows.push_back(r);
        outside_area += area(cells.geometry()[r]);
    }
    out.cells_outside = outside_rows.size();
    // For example, 5 of 200 area units outside gives 0.025, printed as 2.50 %; a mesh of zero area
    // gives 0.
    out.area_share_outside = mesh_area > 0.0 ? outside_area / mesh_area : 0.0;
    if (!outside_rows.empty()) {
        const std::string share = fixed_text(100.0 * out.area_share_outside, 2) + " % of the mesh area";
        out.messages.push_back(std::to_string(outside_rows.size()) +
                               plural(outside_rows.size(), " HEC-RAS cell lies", " HEC-RAS cells lie") +
                               " in no WASP polygon (" + share + "): they take no part in the model");
        // All outside cells make a single finding drawn as their union, and it only warns.
        out.findings.push_back(finding(kProblemCellsOutside, std::nullopt, std::nullopt,
                                       std::to_string(outside_rows.size()) + " cells, " + share,
                                       union_of(cells, outside_rows), false));
    }

    // Boundary lines are judged against the same centroid-based segments a run finds.
    if (boundary) check_boundary(*boundary, cells, cell_row, segments_of_cell, out);
    header();
    return out;
}

// Internal faces are appended only when their field names match those of the external faces;
// otherwise only the external faces are kept.
BoundaryGeometry read_boundary_geometry(const PlanResults& plan)
{
    BoundaryGeometry out;
    out.line_names = read_boundary_line_names(plan);
    out.faces = read_external_faces(plan).records;
    if (const auto internal = read_internal_faces(plan)) {
        const auto external_fields = read_external_faces(plan).field_names;
        if (internal->field_names == external_fields)
            out.faces.insert(out.faces.end(), internal->records.begin(), internal->records.end());
    }
    out.faces_cells = face_table_of(read_faces_cell_indexes(plan));
    return out;
}

// Builds one feature per finding that has a geometry; WASP_FID and Segment stay empty when the
// finding has none.
GeometryTable grid_check_layer(const GridCheck& check, const std::optional<std::string>& crs)
{
    Column fid("WASP_FID", ColumnType::Integer);
    Column segment("Segment", ColumnType::Integer);
    std::vector<std::string> problems, details;
    std::vector<Geometry> shapes;
    for (const GridFinding& f : check.findings) {
        if (f.geometry.empty()) continue;  // nothing to draw; the console names it
        fid.push_back(f.wasp_fid ? Value{*f.wasp_fid} : Value{});
        segment.push_back(f.segment ? Value{*f.segment} : Value{});
        problems.push_back(f.problem);
        // For example, a 300-byte detail keeps 251 bytes plus "..." for a total of 254.
        details.push_back(f.detail.size() > kDetailWidth ? f.detail.substr(0, kDetailWidth - 3) + "..." : f.detail);
        shapes.push_back(f.geometry);
    }
    GeometryTable layer(shapes.size());
    layer.add_column(std::move(fid));
    layer.add_column(std::move(segment));
    layer.add_column(Column::texts("Problem", std::move(problems)));
    layer.add_column(Column::texts("Detail", std::move(details)));
    layer.add_column(Column::geometries(std::move(shapes)));
    layer.set_crs(crs);
    return layer;
}

GridCheck check_snapshot_grid(const RunSnapshot& s)
{
    // The inputs and the output folder are checked before any reprojection or plan reading.
    if (!s.inputs.cell_layer) throw Error("No HEC-RAS cell shapefile has been read");
    if (!s.inputs.wasp_grid) throw Error("No WASP grid shapefile has been read");
    if (!s.settings.output_folder || s.settings.output_folder->empty()) throw Error("No output folder has been chosen");
    // Features the spatial operations cannot take, told as the run tells them.
    refuse_unusable_layers(s.inputs);
    const GeometryTable wasp = wasp_grid_in_cell_crs(s.inputs);
    std::optional<BoundaryGeometry> boundary;
    // Without an open plan, null is passed and the boundary stays unchecked.
    if (s.inputs.plan) boundary = read_boundary_geometry(*s.inputs.plan);
    return check_grid(*s.inputs.cell_layer, wasp, boundary ? &*boundary : nullptr);
}

bool write_grid_check(const GridCheck& check, const RunSnapshot& s)
{
    // Messages are printed before the layer is written, so they appear even if the write throws.
    for (const std::string& line : check.messages) console_print(line);
    if (!check.boundary_checked) console_print("No HEC-RAS plan results file is open: the boundary lines are not checked");
    const fs::path layer = fs::path(*s.settings.output_folder) / "Grid Check.shp";
    const GeometryTable features = grid_check_layer(check, s.inputs.cell_layer->crs());
    {
        // The output folder is locked only for the write itself.
        const OutputFolderLock lock(*s.settings.output_folder);
        write_shapefile(features, layer.string());
    }
    console_print("Wrote " + layer.string() + " (" + std::to_string(features.row_count()) + " features)");
    // The verdict comes from run_can_go_ahead alone, whatever the layer holds.
    const bool ok = check.run_can_go_ahead();
    // The plan's series are not read: only the grid against the cells is judged.
    console_print(ok ? "Grid check: the WASP grid is usable with these cells"
                     : "Grid check: the WASP grid is not usable with these cells");
    return ok;
}

}  // namespace vantrel
