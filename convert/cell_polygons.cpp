/*
 * Rebuilds cell polygons from the plan's geometry datasets, writes them as a shapefile, and reads
 * a .prj text for plans that record no projection. build_cell_polygons works on one area: it walks
 * each cell's face points in order, inserts the stored points of curved perimeter faces between
 * them, and turns each ring clockwise before making the polygon. make_cell_shapefile repeats that
 * for every area the plan converts and tags each cell with its area, so the CellIndex it writes
 * counts from 0 within each area.
 */
#include "convert/cell_polygons.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdint>
#include <unordered_map>
#include <variant>

#include "convert/cell_layer_check.h"
#include "geometry/shapefile.h"
#include "hecras/area_set.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_tables.h"
#include "support/console.h"
#include "support/error.h"
#include "support/text_list.h"

namespace vantrel {

namespace {

std::string plan_dataset(const char* name) { return std::string("The plan's \"") + name + "\""; }

// An order-free key for a face: (3, 7) and (7, 3) both give 3 in the high 32 bits and 7 in the
// low.
std::uint64_t point_pair(std::int64_t a, std::int64_t b)
{
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint32_t>(b);
}

// Twice the signed area: positive for a counter-clockwise ring.
double signed_area2(const std::vector<Coord>& ring)
{
    // Shoelace sum over the ring, wrapping from the last point to the first; the unit square
    // (0,0), (1,0), (1,1), (0,1) gives 2.
    double sum = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Coord& a = ring[i];
        const Coord& b = ring[(i + 1) % ring.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

}  // namespace

GeometryTable build_cell_polygons(const PlanResults& plan)
{
    const PlanTable cell_points = read_geometry_table(plan, kCellsFacePointIndexes, 0, true);
    const PlanTable coordinates = read_geometry_table(plan, kFacePointsCoordinate, 2, false);
    const auto real = read_real_cell_count(plan);
    // Rows past the real cell count are left out; a negative or unreadable count keeps every row.
    const std::size_t cells =
        real && *real >= 0 ? std::min(static_cast<std::size_t>(*real), cell_points.rows) : cell_points.rows;

    // Curved faces (along the perimeter, where it bends between two face
    // points) carry the points between their two face points.
    std::unordered_map<std::uint64_t, std::size_t> curved;  // face-point pair -> face
    PlanTable face_points, perimeter_info, perimeter_values;
    const bool has_perimeters = has_geometry_dataset(plan, kFacesPerimeterInfo) &&
                                has_geometry_dataset(plan, kFacesPerimeterValues) &&
                                has_geometry_dataset(plan, kFacesFacePointIndexes);
    if (has_perimeters) {
        perimeter_info = read_geometry_table(plan, kFacesPerimeterInfo, 2, true);
        perimeter_values = read_geometry_table(plan, kFacesPerimeterValues, 2, false);
        face_points = read_geometry_table(plan, kFacesFacePointIndexes, 2, true);
        // This check lets face_points be read at every face index the loop below uses.
        if (perimeter_info.rows > face_points.rows)
            throw Error(plan_dataset(kFacesPerimeterInfo) + " holds " + std::to_string(perimeter_info.rows) +
                        " faces, but \"" + kFacesFacePointIndexes + "\" holds " + std::to_string(face_points.rows));
        for (std::size_t f = 0; f < perimeter_info.rows; ++f) {
            const std::int64_t first = perimeter_info.integers[2 * f], count = perimeter_info.integers[2 * f + 1];
            // A count of 0 or less marks a straight face with no points between its ends, and such
            // a face is not put in the map.
            if (count <= 0) continue;
            // first + count must not pass the end of the values table, so every row the ring loop
            // reads exists.
            if (first < 0 || static_cast<std::size_t>(first + count) > perimeter_values.rows)
                throw Error(plan_dataset(kFacesPerimeterInfo) + " gives face " + std::to_string(f) +
                            " points past the end of \"" + kFacesPerimeterValues + "\"");
            curved.emplace(point_pair(face_points.integers[2 * f], face_points.integers[2 * f + 1]), f);
        }
    }

    // Checks the index against the coordinate table, so a bad face point names its cell instead of
    // reading past the end.
    const auto point = [&](std::int64_t p, std::size_t cell) {
        if (p < 0 || static_cast<std::size_t>(p) >= coordinates.rows)
            throw Error(plan_dataset(kCellsFacePointIndexes) + " gives cell " + std::to_string(cell) + " face point " +
                        std::to_string(p) + ", which \"" + kFacePointsCoordinate + "\" does not hold");
        const std::size_t i = static_cast<std::size_t>(p);
        return Coord{coordinates.reals[2 * i], coordinates.reals[2 * i + 1]};
    };

    std::vector<std::int64_t> index(cells);
    std::vector<Geometry> polygons(cells);
    for (std::size_t c = 0; c < cells; ++c) {
        std::vector<std::int64_t> around;
        for (std::size_t k = 0; k < cell_points.cols; ++k) {
            const std::int64_t p = cell_points.integers[c * cell_points.cols + k];
            // Each row has cols slots; a negative value ends the cell's list of face points early.
            if (p < 0) break;
            around.push_back(p);
        }
        std::vector<Coord> ring;
        for (std::size_t k = 0; k < around.size(); ++k) {
            // The modulo closes the loop, so the face from the last point back to the first is
            // also looked up.
            const std::int64_t a = around[k], b = around[(k + 1) % around.size()];
            ring.push_back(point(a, c));
            const auto face = curved.find(point_pair(a, b));
            if (face == curved.end()) continue;
            const std::size_t f = face->second;
            const std::size_t first = static_cast<std::size_t>(perimeter_info.integers[2 * f]);
            const std::size_t count = static_cast<std::size_t>(perimeter_info.integers[2 * f + 1]);
            // The points run from the face's first face point to its second.
            const bool forward = face_points.integers[2 * f] == a;
            for (std::size_t j = 0; j < count; ++j) {
                const std::size_t r = first + (forward ? j : count - 1 - j);
                ring.push_back({perimeter_values.reals[2 * r], perimeter_values.reals[2 * r + 1]});
            }
        }
        // Shapefiles keep exterior rings clockwise.
        if (signed_area2(ring) > 0.0) std::reverse(ring.begin(), ring.end());
        try {
            polygons[c] = make_polygon({ring});
        } catch (const Error& e) {
            // Only names the cell: geometry's message does not know which it was.
            throw Error("HEC-RAS cell " + std::to_string(c) + " of area \"" + plan.area + "\" gives no polygon: " +
                        e.what());
        }
        index[c] = static_cast<std::int64_t>(c);
    }

    GeometryTable table(cells);
    table.add_column(Column::integers("CellIndex", std::move(index)));
    table.set_geometry(std::move(polygons));
    // A plan with no projection leaves the table without a CRS, which make_cell_shapefile reports.
    table.set_crs(read_projection(plan));
    return table;
}

GeometryTable make_cell_shapefile(const PlanResults& plan, const std::string& path,
                                  const std::optional<std::string>& crs)
{
    // Every area's cells with their area beside their own index: a cell is
    // the pair (FlowArea, CellIndex).
    std::vector<Geometry> polygons;
    std::vector<std::int64_t> index;
    std::vector<std::string> area;
    std::optional<std::string> plan_crs;
    // Cells of all areas go into one table in area order, with each area's cells in cell order.
    for (const PlanResults& one : area_plans(plan)) {
        const GeometryTable cells = build_cell_polygons(one);
        // The first area's CRS is taken for the whole table.
        if (!plan_crs) plan_crs = cells.crs();
        for (std::size_t r = 0; r < cells.row_count(); ++r) {
            polygons.push_back(cells.geometry()[r]);
            index.push_back(cells.column("CellIndex").integer(r));
            area.push_back(one.area);
        }
    }
    GeometryTable table(polygons.size());
    table.add_column(Column::integers("CellIndex", std::move(index)));
    table.add_column(Column::texts(kFlowAreaField, std::move(area)));
    table.set_geometry(std::move(polygons));
    table.set_crs(plan_crs);
    // A crs given by the caller overrides the plan's.
    if (crs) table.set_crs(crs);
    // The shapefile is still written without a CRS; wasp_grid_in_cell_crs will refuse such a
    // layer, which this message warns of.
    if (!table.crs())
        console_print("The plan results file " + plan.path + " records no \"" + kProjectionAttribute +
                      "\": the cell shapefile is written without a coordinate reference system (.prj), which a "
                      "run will need: write the cells again with the model's .prj file given");
    write_shapefile(table, path);
    // The summary names one area by plan.area and several as a quoted list.
    const std::vector<std::string> areas = converted_areas(plan);
    console_print("Wrote " + std::to_string(table.row_count()) + " cells of " +
                  (areas.size() == 1 ? "2D flow area \"" + plan.area + "\"" : "2D flow areas " + comma_list(quoted_texts(areas))) +
                  " to " + path);
    return table;
}

std::string read_crs_file(const std::string& path)
{
    const std::string what = "The coordinate reference system file " + path;
    std::error_code ec;
    // ec keeps filesystem failures from throwing their own exceptions, and each failure ends in
    // this one message.
    if (!std::filesystem::is_regular_file(path, ec)) throw Error(what + " cannot be read");
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw Error(what + " cannot be read");
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (size > kMaxSidecarBytes) throw Error(what + " is larger than 1 MiB; a .prj holds one line");
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error(what + " cannot be read");
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    if (text.empty()) throw Error(what + " is empty");
    return text;
}

}  // namespace vantrel
