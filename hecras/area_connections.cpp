/*
 * Reads the connections between a plan's 2D areas. For each connection group it parses the
 * headwater and tailwater cell numbers from text and reads optional face points. It takes the area
 * on each side from the structures' table through the connection's node pointer; when the table
 * does not name them, it matches each side's face points against every area's perimeter faces. An
 * area's perimeter is found from its face-to-cell table: a face is on the perimeter when one of
 * its cells is negative or appears on only one face. read_connection_flow drops the last flow
 * column, net_outflow_of signs the total by side, and connection_faces lists an area's perimeter
 * faces under the connection, rereading that area's mesh on each call.
 */
#include "hecras/area_connections.h"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_map>
#include <variant>

#include "hecras/dataset_advice.h"
#include "hecras/dataset_reader.h"
#include "hecras/plan_access.h"
#include "hecras/plan_paths.h"
#include "support/error.h"

namespace vantrel {

namespace {

std::string connection_path(const std::string& name, const char* dataset = nullptr)
{
    const std::string group = join_path(kAreaConnectionsGroup, name);
    return dataset ? join_path(group, dataset) : group;
}

// Casts any element type to int64, so a floating-point dataset is truncated.
std::vector<std::int64_t> integers_of(const AnyArray& array)
{
    return std::visit([](const auto& a) { return std::vector<std::int64_t>(a.data.begin(), a.data.end()); }, array);
}

// "       101" as 101.
std::vector<std::int64_t> cell_numbers(const PlanResults& plan, const std::string& path)
{
    require_dataset(plan, path);
    std::vector<std::int64_t> cells;
    for (const std::string& text : read_text_array(file_of(plan), path)) {
        // Trims surrounding spaces; an all-blank entry leaves digits empty.
        const auto first = text.find_first_not_of(' ');
        const std::string digits =
            first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
        std::size_t used = 0;
        long long value = -1;
        try {
            // A conversion that throws, for no digits or out of range, is treated as nothing
            // parsed.
            value = std::stoll(digits, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // "101" is accepted, while "101x" (3 of 4 characters used), a negative value or an empty
        // entry is rejected.
        if (digits.empty() || used != digits.size() || value < 0)
            throw Error(file_of(plan).describe() + "has a dataset " + path + " holding \"" + text +
                        "\" where a cell number is expected");
        cells.push_back(value);
    }
    return cells;
}

std::vector<std::int64_t> optional_integers(const PlanResults& plan, const std::string& path)
{
    // A missing dataset gives no points, so face-point matching and connection_faces then find
    // nothing.
    if (!file_of(plan).has_dataset(path)) return {};
    return integers_of(read_array(file_of(plan), path));
}

// An area's perimeter faces as (face, first face point, second face point):
// faces one of whose cells is a ghost cell (a cell of one face only) or none.
struct PerimeterFace {
    std::int64_t face = 0;
    std::int64_t a = 0, b = 0;
};

struct AreaMesh {
    // 0 when the area has no surface-area dataset, and fit then puts no bound on cell numbers.
    std::size_t cells = 0;        // with ghost cells
    std::size_t face_points = 0;
    std::vector<PerimeterFace> perimeter;
};

AreaMesh read_area_mesh(const PlanFile& file, const std::string& area)
{
    const std::string group = area_geometry_group(area);
    AreaMesh mesh;
    // Both tables are flat, with two entries per face.
    const std::vector<std::int64_t> cells = integers_of(read_array(file, join_path(group, kFacesCellIndexes)));
    const std::vector<std::int64_t> points = integers_of(read_array(file, join_path(group, kFacesFacePointIndexes)));
    if (file.has_dataset(join_path(group, kFacePointsCoordinate)))
        mesh.face_points = dataset_info(file, join_path(group, kFacePointsCoordinate)).shape.at(0);
    if (file.has_dataset(join_path(group, kCellsSurfaceArea)))
        mesh.cells = dataset_info(file, join_path(group, kCellsSurfaceArea)).shape.at(0);
    std::unordered_map<std::int64_t, int> faces_of_cell;
    // Counts how many faces each cell number appears on; a cell on exactly one face is taken as a
    // ghost.
    for (const std::int64_t c : cells) ++faces_of_cell[c];
    // The shorter table limits the faces read.
    const std::size_t faces = std::min(cells.size(), points.size()) / 2;
    for (std::size_t f = 0; f < faces; ++f) {
        const std::int64_t c1 = cells[2 * f], c2 = cells[2 * f + 1];
        const bool ghost = c1 < 0 || c2 < 0 || faces_of_cell[c1] == 1 || faces_of_cell[c2] == 1;
        if (ghost) mesh.perimeter.push_back({static_cast<std::int64_t>(f), points[2 * f], points[2 * f + 1]});
    }
    return mesh;
}

std::vector<std::int64_t> faces_between(const AreaMesh& mesh, const std::vector<std::int64_t>& points)
{
    // A face is listed when both of its face points are on the side, in perimeter order.
    const std::set<std::int64_t> on_side(points.begin(), points.end());
    std::vector<std::int64_t> faces;
    for (const PerimeterFace& face : mesh.perimeter)
        if (on_side.count(face.a) && on_side.count(face.b)) faces.push_back(face.face);
    return faces;
}

// How well a side fits an area: its perimeter faces under the side's face
// points; -1 when a cell or face point of the side lies outside the area.
long fit(const AreaMesh& mesh, const std::vector<std::int64_t>& cells, const std::vector<std::int64_t>& points)
{
    for (const std::int64_t c : cells)
        if (mesh.cells > 0 && static_cast<std::size_t>(c) >= mesh.cells) return -1;
    for (const std::int64_t p : points)
        if (p < 0 || (mesh.face_points > 0 && static_cast<std::size_t>(p) >= mesh.face_points)) return -1;
    // 0 means nothing on the perimeter matched, which the caller treats as no fit.
    return static_cast<long>(faces_between(mesh, points).size());
}

// The sides from the structures' table, where the connection points into one
// that names them.
bool sides_from_structure_table(const PlanResults& plan, AreaConnection& c)
{
    const PlanFile& file = file_of(plan);
    if (!file.has_dataset(kStructureAttributes)) return false;
    // The attribute is a row number into the structures' table.
    const std::optional<std::int64_t> row = read_integer_attribute(file, connection_path(c.name), kNodePointerAttribute);
    if (!row || *row < 0) return false;
    const std::vector<std::string> fields = compound_field_names(file, kStructureAttributes);
    const auto has = [&](const char* name) { return std::find(fields.begin(), fields.end(), name) != fields.end(); };
    if (!has(kUpstreamAreaField) || !has(kDownstreamAreaField)) return false;
    const std::vector<std::string> up = read_text_field(file, kStructureAttributes, kUpstreamAreaField);
    const std::vector<std::string> down = read_text_field(file, kStructureAttributes, kDownstreamAreaField);
    const auto r = static_cast<std::size_t>(*row);
    // A row past the end of either field gives no sides.
    if (r >= up.size() || r >= down.size()) return false;
    c.headwater = up[r];
    c.tailwater = down[r];
    c.sides = ConnectionSides::StructureTable;
    return true;
}

// HEC-RAS 5.0 names no area: each side's face points lie on one area's
// perimeter, and its cells and face points exist in that area.
void sides_from_face_points(const PlanResults& plan, AreaConnection& c)
{
    // An area whose tables fail gets an empty mesh; it then fits with 0 and can never be chosen.
    std::vector<AreaMesh> meshes;
    for (const std::string& area : plan.areas) {
        try {
            meshes.push_back(read_area_mesh(file_of(plan), area));
        } catch (const Error&) {
            // An area without its mesh tables cannot be matched; it stays a candidate of no fit.
            meshes.push_back({});
        }
    }
    long best = 0;
    std::optional<std::size_t> best_hw, best_tw;
    const std::size_t n = plan.areas.size();
    // Every pair of distinct areas, or one side on no 2D area.
    for (std::size_t h = 0; h <= n; ++h)
        for (std::size_t t = 0; t <= n; ++t) {
            if (h == t) continue;
            const long fh = h < n ? fit(meshes[h], c.headwater_cells, c.headwater_face_points) : 0;
            const long ft = t < n ? fit(meshes[t], c.tailwater_cells, c.tailwater_face_points) : 0;
            // A real area must match at least one face, and the no-area side counts 0.
            if (fh < 0 || ft < 0 || (h < n && fh == 0) || (t < n && ft == 0)) continue;
            // Strict > keeps the first best pair in loop order. For example, with 4 headwater
            // faces on area 0 and 3 tailwater faces on area 1, the pair (0,1) scores 7, which
            // beats (0,n) at 4.
            if (fh + ft > best) {
                best = fh + ft;
                best_hw = h < n ? std::optional<std::size_t>(h) : std::nullopt;
                best_tw = t < n ? std::optional<std::size_t>(t) : std::nullopt;
            }
        }
    // When no pair scores, the sides stay Unknown and both names stay empty.
    if (best == 0) return;
    c.headwater = best_hw ? plan.areas[*best_hw] : std::string();
    c.tailwater = best_tw ? plan.areas[*best_tw] : std::string();
    c.sides = ConnectionSides::FacePoints;
}

}  // namespace

std::string area_geometry_group(const std::string& area) { return "/Geometry/2D Flow Areas/" + area; }

const std::vector<std::int64_t>& AreaConnection::cells_in(const std::string& area) const
{
    // A static empty vector lets the no-match case return a reference like the others.
    static const std::vector<std::int64_t> none;
    if (is_headwater(area)) return headwater_cells;
    if (is_tailwater(area)) return tailwater_cells;
    return none;
}

std::vector<std::string> area_connection_names(const PlanResults& plan)
{
    std::vector<std::string> names;
    const PlanFile& file = file_of(plan);
    if (!file.has_group(kAreaConnectionsGroup)) return names;
    for (const std::string& name : file.member_names(kAreaConnectionsGroup))
        if (file.has_group(connection_path(name))) names.push_back(name);
    return names;
}

std::vector<AreaConnection> read_area_connections(const PlanResults& plan)
{
    std::vector<AreaConnection> out;
    for (const std::string& name : area_connection_names(plan)) {
        AreaConnection c;
        c.name = name;
        c.headwater_cells = cell_numbers(plan, connection_path(name, kHeadwaterCells));
        c.tailwater_cells = cell_numbers(plan, connection_path(name, kTailwaterCells));
        c.headwater_face_points = optional_integers(plan, connection_path(name, kHeadwaterFacePoints));
        c.tailwater_face_points = optional_integers(plan, connection_path(name, kTailwaterFacePoints));
        // The table takes precedence; face points are matched only when it does not name the
        // sides.
        if (!sides_from_structure_table(plan, c)) sides_from_face_points(plan, c);
        out.push_back(std::move(c));
    }
    return out;
}

ConnectionFlow read_connection_flow(const PlanResults& plan, const std::string& name)
{
    const std::string path = connection_path(name, kSegmentFlow);
    require_dataset(plan, path);
    const AnyArray array = read_array(file_of(plan), path);
    const auto& shape = shape_of(array);
    // The data must be 2D with at least one column, since the last column is dropped.
    if (shape.size() != 2 || shape[1] < 1)
        throw Error(file_of(plan).describe() + "has a dataset " + path + " of shape " + shape_text(shape) +
                    ", where time steps x (segments + 1) are expected");
    require_finite_values(file_of(plan), path, array, FiniteRule::NumbersOnly);
    ConnectionFlow flow;
    flow.steps = shape[0];
    // Shape 3 x 5 gives 3 steps of 4 segments, with value t*4+j taken from a.data[t*5+j].
    flow.segments = shape[1] - 1;
    flow.values.reserve(flow.steps * flow.segments);
    std::visit(
        [&](const auto& a) {
            for (std::size_t t = 0; t < flow.steps; ++t)
                for (std::size_t j = 0; j < flow.segments; ++j)
                    flow.values.push_back(static_cast<double>(a.data[t * shape[1] + j]));
        },
        array);
    return flow;
}

double net_outflow_of(const AreaConnection& connection, const ConnectionFlow& flow, const std::string& area)
{
    double sum = 0.0;
    for (const double q : flow.values) sum += q;
    // When an area is named on both sides, the headwater case wins.
    if (connection.is_headwater(area)) return sum;
    if (connection.is_tailwater(area)) return -sum;
    return 0.0;
}

std::vector<std::int64_t> connection_faces(const PlanResults& plan, const AreaConnection& connection,
                                           const std::string& area)
{
    // When the area is neither side, the tailwater points are picked here, but the next check
    // returns nothing.
    const std::vector<std::int64_t>& points =
        connection.is_headwater(area) ? connection.headwater_face_points : connection.tailwater_face_points;
    if (!connection.touches(area) || points.empty()) return {};
    return faces_between(read_area_mesh(file_of(plan), area), points);
}

}  // namespace vantrel
