/*
 * Builds the mesh the grid maker works on from a plan's chosen area, and separately reads each
 * cell's largest depth. read_grid_mesh goes in a fixed order: cell polygons and their areas; then
 * the faces between real cells, with lengths from face point coordinates; then the boundary faces
 * and one strip of cells per boundary line; then one strip per connection that touches the area.
 * read_largest_depths streams the water surface in blocks and keeps, per cell, the largest surface
 * less the cell's bed. It checks that both datasets cover at least `cells` columns.
 */
#include "grid/grid_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "convert/cell_polygons.h"
#include "hecras/area_connections.h"
#include "hecras/boundary_lines.h"
#include "hecras/face_table.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_tables.h"
#include "hecras/time_blocks.h"
#include "support/error.h"

namespace vantrel {

namespace {

// Copies whichever element type the variant holds into doubles, so callers need not know the
// dataset's stored type.
std::vector<double> reals_of(const AnyArray& array)
{
    return std::visit([](const auto& a) { return std::vector<double>(a.data.begin(), a.data.end()); }, array);
}

}  // namespace

GridMesh read_grid_mesh(const PlanResults& plan)
{
    GridMesh mesh;
    mesh.area = plan.area;
    mesh.cells = build_cell_polygons(plan);
    const std::size_t cells = mesh.cells.row_count();

    // The plan's areas where they are whole; a cell's polygon where not.
    std::vector<double> surface;
    // Without the dataset, surface stays empty and every cell falls back to its polygon's area.
    if (has_geometry_dataset(plan, kCellsSurfaceArea)) surface = reals_of(read_cells_surface_area(plan));
    mesh.cell_area.resize(cells);
    for (std::size_t c = 0; c < cells; ++c) {
        // Cells past the dataset's length get NaN, so they fall back too; a given area of 0, a
        // negative area or NaN also falls back.
        const double given = c < surface.size() ? surface[c] : std::numeric_limits<double>::quiet_NaN();
        mesh.cell_area[c] = std::isfinite(given) && given > 0.0 ? given : area(mesh.cells.geometry()[c]);
    }

    // Without face point indexes, both tables keep zero rows, so every face length below comes out
    // 0.
    const FaceTable faces = read_face_table(plan);
    PlanTable face_points, coordinates;
    if (has_geometry_dataset(plan, kFacesFacePointIndexes)) {
        face_points = read_geometry_table(plan, kFacesFacePointIndexes, 2, true);
        coordinates = read_geometry_table(plan, kFacePointsCoordinate, 2, false);
    }
    // Takes the plan's face number and finds its two face points. It returns their planar
    // distance, for example (0,0) and (3,4) give 5. It returns 0 when the face or either point is
    // out of range, and a negative face cast to size_t also fails the first check.
    const auto length = [&](std::size_t f) {
        if (f >= face_points.rows) return 0.0;
        const std::int64_t a = face_points.integers[2 * f], b = face_points.integers[2 * f + 1];
        if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= coordinates.rows ||
            static_cast<std::size_t>(b) >= coordinates.rows)
            return 0.0;
        return std::hypot(coordinates.reals[2 * a] - coordinates.reals[2 * b],
                          coordinates.reals[2 * a + 1] - coordinates.reals[2 * b + 1]);
    };
    // Keeps only faces whose two cells are real cells, which drops faces to ghost cells and to -1.
    // faces and face_length stay index-aligned.
    for (std::size_t r = 0; r < faces.size(); ++r) {
        const long long a = faces.first_cell[r], b = faces.second_cell[r];
        if (a < 0 || b < 0 || static_cast<std::size_t>(a) >= cells || static_cast<std::size_t>(b) >= cells) continue;
        mesh.faces.emplace_back(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b));
        mesh.face_length.push_back(length(static_cast<std::size_t>(faces.face[r])));
    }

    // The lines, as a run finds the cells beside them; a mesh without lines
    // gets no strips.
    const std::vector<BoundaryLineRecord> records =
        find_boundary_line_records(plan).value_or(std::vector<BoundaryLineRecord>{});
    // External faces are read only when the plan has boundary lines; otherwise there are no
    // boundary faces and no strips.
    BoundaryFaces external;
    if (!records.empty()) external = read_external_faces(plan);
    // A face belongs here only when its line_id indexes a record whose line is in this area.
    const auto of_area = [&](const BoundaryFace& face) {
        return face.line_id >= 0 && static_cast<std::size_t>(face.line_id) < records.size() &&
               is_line_of_area(records[static_cast<std::size_t>(face.line_id)], plan.area);
    };
    // The check sees the faces of this area's lines only, as a run does.
    for (const BoundaryFace& face : external.records)
        if (of_area(face)) mesh.boundary.faces.push_back(face);
    // Internal faces are added only when their fields match the external ones, so both sets of
    // records share one layout.
    if (!records.empty())
        if (const auto internal = read_internal_faces(plan))
            if (internal->field_names == external.field_names)
                for (const BoundaryFace& face : internal->records)
                    if (of_area(face)) mesh.boundary.faces.push_back(face);
    // Every record's name is kept, including lines of other areas, so line_names stays
    // position-aligned with records and with the faces' line_id.
    for (const BoundaryLineRecord& r : records) mesh.boundary.line_names.push_back(r.name);
    mesh.boundary.faces_cells = faces;

    // Maps a face number to its first cell, -1 for numbers not listed. Face numbers at or past the
    // table's row count are dropped.
    std::vector<long long> first_cell(faces.size(), -1);
    for (std::size_t r = 0; r < faces.size(); ++r)
        if (faces.face[r] >= 0 && static_cast<std::size_t>(faces.face[r]) < first_cell.size())
            first_cell[static_cast<std::size_t>(faces.face[r])] = faces.first_cell[r];
    // One line per record, in record order, so line_id indexes it directly. Cells are added in
    // external-face order, and repeats are kept.
    std::vector<GridLine> lines(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) lines[i].name = records[i].name;
    for (const BoundaryFace& face : external.records) {
        if (!of_area(face)) continue;
        if (face.face_index < 0 || static_cast<std::size_t>(face.face_index) >= first_cell.size()) continue;
        const long long cell = first_cell[static_cast<std::size_t>(face.face_index)];
        if (cell < 0 || static_cast<std::size_t>(cell) >= cells) continue;
        lines[static_cast<std::size_t>(face.line_id)].cells.push_back(static_cast<std::uint32_t>(cell));
    }
    // Lines of other areas are dropped here, and the order of the rest is kept.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (is_line_of_area(records[i], plan.area)) mesh.lines.push_back(std::move(lines[i]));

    // A connection to another area is a boundary of this one when it is
    // converted alone: a strip along it too, of the cells a run takes as its
    // boundary segments.
    for (const AreaConnection& connection : read_area_connections(plan)) {
        if (!connection.touches(plan.area)) continue;
        GridLine line{connection.name, {}};
        // Adds a real cell once only. The linear search makes this quadratic in the strip's
        // length.
        const auto add = [&](long long cell) {
            if (cell >= 0 && static_cast<std::size_t>(cell) < cells &&
                std::find(line.cells.begin(), line.cells.end(), static_cast<std::uint32_t>(cell)) == line.cells.end())
                line.cells.push_back(static_cast<std::uint32_t>(cell));
        };
        // Perimeter faces come first, then the connection's own cells on this side. A cell 12
        // reached both ways is kept once, in its first place.
        for (const std::int64_t face : connection_faces(plan, connection, plan.area))
            if (face >= 0 && static_cast<std::size_t>(face) < first_cell.size()) add(first_cell[static_cast<std::size_t>(face)]);
        for (const std::int64_t cell : connection.cells_in(plan.area)) add(cell);
        // A connection with no real cell on this side gives no strip.
        if (!line.cells.empty()) mesh.lines.push_back(std::move(line));
    }
    return mesh;
}

std::vector<double> read_largest_depths(const PlanResults& plan, std::size_t cells, const ProgressRange& progress)
{
    const std::vector<double> bed = reals_of(read_cells_minimum_elevation(plan));
    // The bed may cover more than `cells`; the extra entries are never read.
    if (bed.size() < cells)
        throw Error(plan_description(plan) + "gives \"" + kCellsMinimumElevation + "\" for " +
                    std::to_string(bed.size()) + " cells, fewer than the " + std::to_string(cells) + " real cells");
    const RowSource surface = water_surface_rows(plan);
    if (surface.cols() < cells)
        throw Error(plan_description(plan) + "gives \"" + kWaterSurface + "\" for " + std::to_string(surface.cols()) +
                    " cells, fewer than the " + std::to_string(cells) + " real cells");
    // Starting at 0 means a cell whose surface never rises above its bed, or is never finite,
    // reports 0.
    std::vector<double> deepest(cells, 0.0);
    const std::size_t steps = surface.rows();
    TimeBlockReader reader({surface}, steps, default_block_rows({surface}));
    while (std::optional<TimeBlock> block = reader.next()) {
        throw_if_cancelled();
        std::visit(
            [&](const auto& a) {
                // The array's width may exceed `cells`, so rows are indexed with the full width
                // and the extra columns are skipped.
                const std::size_t width = a.cols();
                for (std::size_t t = 0; t < block->count; ++t)
                    for (std::size_t c = 0; c < cells; ++c) {
                        // For example, a surface of 102.5 over a bed of 100 gives 2.5, while a
                        // surface of 99 gives -1, which leaves 0 in place.
                        const double depth = static_cast<double>(a.data[t * width + c]) - bed[c];
                        if (std::isfinite(depth) && depth > deepest[c]) deepest[c] = depth;
                    }
            },
            block->arrays[0]);
        // Reports the steps read so far out of all steps.
        progress.report(block->first + block->count, steps);
        // *block is moved from here and is not used again in this round.
        reader.give_back(std::move(*block));
    }
    return deepest;
}

}  // namespace vantrel
