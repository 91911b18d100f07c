/*
 * Builds a row source of face flows for a plan that stored face velocities but no face flows. For
 * each block of time steps it reads the velocities and a water surface, then replaces each face's
 * velocity with velocity times the wetted area from that face's area-elevation table at the water
 * level. A face on a boundary line that has its own flow series instead takes that series'
 * magnitude with the velocity's sign. A shared VelocityHandOn lets a separate velocity source
 * reuse the velocity blocks that this source reads: RebuiltFaceFlowRows copies each block in
 * before computing, and HandedOnVelocityRows takes it out by first row or reads the rows itself
 * when none is waiting.
 */
#include "hecras/face_flow_rebuild.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>
#include <type_traits>
#include <variant>

#include "hecras/boundary_lines.h"
#include "hecras/dataset_reader.h"
#include "hecras/face_table.h"
#include "hecras/plan_access.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_tables.h"
#include "support/error.h"

namespace vantrel {

// mutex guards every other field. consumed is set once, by velocity_rows_handed_on. taken_up_to is
// the end of the furthest block the velocity source has finished. ready entries are removed when
// taken. spares keeps at most two arrays, given back through the velocity source's start, whose
// memory the next copy reuses.
class VelocityHandOn {
public:
    std::mutex mutex;
    bool consumed = false;                 // a velocity source takes the blocks
    std::size_t taken_up_to = 0;           // rows it has finished: later copies only
    std::map<std::size_t, AnyArray> ready;  // by first row
    std::vector<AnyArray> spares;          // memory of blocks given back
};

namespace {

std::string plan_dataset(const char* name) { return std::string("The plan's \"") + name + "\""; }

bool has_output(const PlanResults& plan, const char* name) { return file_of(plan).has_dataset(output_path(plan, name)); }

// Each face's area table, laid out for the lookups of every step.
struct FaceAreaTables {
    std::vector<std::uint32_t> first, count;  // per face
    std::vector<double> elevation, area;      // per row
    std::vector<double> length;               // per face
};

// Info gives each face a (first row, count) range into the values table, whose rows start with
// (elevation, area), and the third column of the normals table is the face's length. The tables
// may hold more faces than the velocities; only the first faces entries are used. Every range is
// checked against the values table and every number is checked to be finite, so compute's lookups
// stay in range.
FaceAreaTables read_face_area_tables(const PlanResults& plan, std::size_t faces)
{
    const PlanTable info = read_geometry_table(plan, kFacesAreaElevationInfo, 2, true);
    const PlanTable values = read_geometry_table(plan, kFacesAreaElevationValues, 0, false);
    const PlanTable normals = read_geometry_table(plan, kFacesNormalUnitVectorAndLength, 3, false);
    if (info.rows < faces)
        throw Error(plan_dataset(kFacesAreaElevationInfo) + " holds " + std::to_string(info.rows) + " faces, but \"" +
                    kFaceVelocity + "\" holds " + std::to_string(faces));
    if (normals.rows < faces)
        throw Error(plan_dataset(kFacesNormalUnitVectorAndLength) + " holds " + std::to_string(normals.rows) +
                    " faces, but \"" + kFaceVelocity + "\" holds " + std::to_string(faces));
    if (values.rows > 0 && values.cols < 2)
        throw Error(plan_dataset(kFacesAreaElevationValues) + " holds " + std::to_string(values.cols) +
                    " values per row, where (elevation, area, ...) rows are expected");
    FaceAreaTables out;
    out.first.resize(faces);
    out.count.resize(faces);
    out.length.resize(faces);
    for (std::size_t f = 0; f < faces; ++f) {
        const std::int64_t first = info.integers[2 * f], count = info.integers[2 * f + 1];
        // For example, first 10 with count 5 needs at least 15 value rows.
        if (first < 0 || count < 0 || static_cast<std::size_t>(first + count) > values.rows)
            throw Error(plan_dataset(kFacesAreaElevationInfo) + " gives face " + std::to_string(f) + " rows " +
                        std::to_string(first) + " to " + std::to_string(first + count - 1) + ", but \"" +
                        kFacesAreaElevationValues + "\" holds " + std::to_string(values.rows) + " rows");
        out.first[f] = static_cast<std::uint32_t>(first);
        out.count[f] = static_cast<std::uint32_t>(count);
        out.length[f] = normals.reals[3 * f + 2];
        if (!std::isfinite(out.length[f]))
            throw Error(plan_dataset(kFacesNormalUnitVectorAndLength) + " gives face " + std::to_string(f) +
                        " no finite length");
    }
    out.elevation.resize(values.rows);
    out.area.resize(values.rows);
    for (std::size_t r = 0; r < values.rows; ++r) {
        out.elevation[r] = values.reals[r * values.cols];
        out.area[r] = values.reals[r * values.cols + 1];
        if (!std::isfinite(out.elevation[r]) || !std::isfinite(out.area[r]))
            throw Error(plan_dataset(kFacesAreaElevationValues) + " holds no finite elevation and area at row " +
                        std::to_string(r));
    }
    return out;
}

// Faces whose flow a boundary line's own series gives, column by column.
struct BoundaryColumns {
    std::vector<std::int32_t> column;  // per face: column in values, -1 for none
    std::vector<double> values;        // steps x columns
    std::size_t columns = 0;
    std::size_t steps = 0;
};

// For each boundary line of this area, uses the per-face flow series or, failing that, the pre-6
// per-cell series, together with the attribute naming the face or cell of each column. A series is
// kept only when it is 2-D with one row per step and one column per named item. The kept columns
// are packed side by side into values, steps x columns. A column whose name matches no face keeps
// its place in values, but no face points to it.
BoundaryColumns read_boundary_columns(const PlanResults& plan, const FaceTable& faces, std::size_t steps)
{
    BoundaryColumns out;
    out.column.assign(faces.size(), -1);
    out.steps = steps;
    const std::optional<std::vector<BoundaryLineRecord>> records = find_boundary_line_records(plan);
    if (!records) return out;
    struct Placed {
        std::vector<double> values;
        std::size_t cols = 0;
        std::vector<std::size_t> faces;  // per column
    };
    std::vector<Placed> placed;
    for (const BoundaryLineRecord& record : *records) {
        if (!is_line_of_area(record, plan.area)) continue;
        std::string path = line_flow_per_face_path(plan, record.name);
        const char* attribute = kColumnFacesAttribute;
        if (!file_of(plan).has_dataset(path)) {
            path = line_flow_before6_path(plan, record.name);
            attribute = kColumnCellsAttribute;
            if (!file_of(plan).has_dataset(path)) continue;
        }
        const auto named = read_integer_list_attribute(file_of(plan), path, attribute);
        // A series without the naming attribute is skipped entirely.
        if (!named) continue;  // columns that name nothing cannot be placed
        const AnyArray array = read_array(file_of(plan), path);
        require_finite_values(file_of(plan), path, array, FiniteRule::NumbersOnly);
        Placed p;
        std::visit(
            [&](const auto& a) {
                if (a.shape.size() == 2 && a.rows() == steps && a.cols() == named->size()) {
                    p.cols = a.cols();
                    p.values.assign(a.data.begin(), a.data.end());
                }
            },
            array);
        if (p.cols == 0) continue;
        for (const std::int64_t n : *named) {
            std::size_t face = faces.size();
            // A per-face series matches by face number. A per-cell series takes the first face
            // that has the named cell on either side, so only the lowest-index face that touches
            // the cell gets the column.
            for (std::size_t f = 0; f < faces.size() && face == faces.size(); ++f)
                if (attribute == kColumnFacesAttribute ? faces.face[f] == n : faces.second_cell[f] == n || faces.first_cell[f] == n)
                    face = f;
            p.faces.push_back(face);
        }
        placed.push_back(std::move(p));
    }
    for (const Placed& p : placed) out.columns += p.cols;
    out.values.assign(steps * out.columns, 0.0);
    std::size_t base = 0;
    for (const Placed& p : placed) {
        for (std::size_t c = 0; c < p.cols; ++c) {
            // When two columns name the same face, the later column wins.
            if (p.faces[c] < faces.size()) out.column[p.faces[c]] = static_cast<std::int32_t>(base + c);
            for (std::size_t t = 0; t < steps; ++t) out.values[t * out.columns + base + c] = p.values[t * p.cols + c];
        }
        base += p.cols;
    }
    return out;
}

// Gives a copy of from. When spare holds the same element type, its storage is reused: assign
// needs no new allocation if the capacity suffices. Otherwise the copy allocates.
AnyArray copy_into(const AnyArray& from, AnyArray spare)
{
    return std::visit(
        [&](const auto& a) -> AnyArray {
            using A = std::decay_t<decltype(a)>;
            A out;
            if (auto* same = std::get_if<A>(&spare)) out.data = std::move(same->data);
            out.shape = a.shape;
            out.data.assign(a.data.begin(), a.data.end());
            return out;
        },
        from);
}

// The run's velocities: the blocks handed on, or the plan's own rows where
// none was (blocks read in another order than the flows).
class HandedOnVelocityRows : public RowSource::Rows {
public:
    HandedOnVelocityRows(std::shared_ptr<VelocityHandOn> hand_on, RowSource plain) : hand_on_(std::move(hand_on)), plain_(std::move(plain)) {}

    const std::vector<std::size_t>& shape() const override { return plain_.shape(); }
    std::size_t rows() const override { return plain_.rows(); }
    std::size_t cols() const override { return plain_.cols(); }
    ElementType element_type() const override { return plain_.element_type(); }
    std::size_t chunk_rows() const override { return plain_.chunk_rows(); }

    // Reads nothing yet: it records the rows and the pool, and gives the caller's spare array to
    // the hand-on (keeping at most two) for the flow source's next copy.
    RowSource::Pending start(std::size_t first, std::size_t count, AnyArray spare, InflatePool& pool) const override
    {
        {
            std::lock_guard<std::mutex> lock(hand_on_->mutex);
            if (hand_on_->spares.size() < 2) hand_on_->spares.push_back(std::move(spare));
        }
        auto state = std::make_shared<State>();
        state->first = first;
        state->count = count;
        state->pool = &pool;
        RowSource::Pending pending;
        pending.state = std::move(state);
        return pending;
    }

    // Raises taken_up_to first, so that the flow source stops copying blocks that start before
    // this end. A waiting block with this first row is removed and used only when it has the
    // expected row count; otherwise it is dropped.
    AnyArray finish(RowSource::Pending&& pending) const override
    {
        auto state = std::static_pointer_cast<State>(std::move(pending.state));
        {
            std::lock_guard<std::mutex> lock(hand_on_->mutex);
            hand_on_->taken_up_to = std::max(hand_on_->taken_up_to, state->first + state->count);
            const auto it = hand_on_->ready.find(state->first);
            if (it != hand_on_->ready.end()) {
                AnyArray block = std::move(it->second);
                hand_on_->ready.erase(it);
                if (shape_of(block).size() == 2 && shape_of(block)[0] == state->count) return block;
            }
        }
        // The fallback reads outside the lock, starting and finishing the rows at once with no
        // spare, so the flow source is not held up meanwhile.
        return plain_.finish(plain_.start(state->first, state->count, {}, *state->pool));
    }

private:
    struct State {
        std::size_t first = 0, count = 0;
        InflatePool* pool = nullptr;  // the reader's, alive while its rows are read
    };
    std::shared_ptr<VelocityHandOn> hand_on_;
    RowSource plain_;
};

class RebuiltFaceFlowRows : public RowSource::Rows {
public:
    RebuiltFaceFlowRows(RowSource velocity, RowSource surface, bool per_face, FaceAreaTables tables, FaceTable faces,
                        BoundaryColumns boundary, std::shared_ptr<VelocityHandOn> hand_on)
        : velocity_(std::move(velocity)), surface_(std::move(surface)), per_face_(per_face),
          tables_(std::move(tables)), faces_(std::move(faces)), boundary_(std::move(boundary)), hand_on_(std::move(hand_on))
    {
    }

    const std::vector<std::size_t>& shape() const override { return velocity_.shape(); }
    std::size_t rows() const override { return velocity_.rows(); }
    std::size_t cols() const override { return velocity_.cols(); }
    ElementType element_type() const override { return velocity_.element_type(); }
    std::size_t chunk_rows() const override { return velocity_.chunk_rows(); }

    // Both reads are started on the pool. The velocity read gets the caller's spare because the
    // flows are written over it; the surface read gets none.
    RowSource::Pending start(std::size_t first, std::size_t count, AnyArray spare, InflatePool& pool) const override
    {
        auto state = std::make_shared<State>();
        state->first = first;
        // The flows are computed into the velocities' block.
        state->velocity = velocity_.start(first, count, std::move(spare), pool);
        state->surface = surface_.start(first, count, {}, pool);
        RowSource::Pending pending;
        pending.state = std::move(state);
        return pending;
    }

    // Waits for both reads. The hand-on copy is taken before compute overwrites the velocities
    // with flows, so the velocity source receives velocities.
    AnyArray finish(RowSource::Pending&& pending) const override
    {
        auto state = std::static_pointer_cast<State>(std::move(pending.state));
        AnyArray velocity = velocity_.finish(std::move(state->velocity));
        const AnyArray surface = surface_.finish(std::move(state->surface));
        if (hand_on_) {
            std::lock_guard<std::mutex> lock(hand_on_->mutex);
            // Rows the velocity source has finished already will not be asked for.
            if (hand_on_->consumed && state->first >= hand_on_->taken_up_to) {
                AnyArray spare;
                if (!hand_on_->spares.empty()) {
                    spare = std::move(hand_on_->spares.back());
                    hand_on_->spares.pop_back();
                }
                // A block already waiting under the same first row is replaced.
                hand_on_->ready[state->first] = copy_into(velocity, std::move(spare));
            }
        }
        std::visit(
            [&](auto& v, const auto& z) {
                using V = typename std::decay_t<decltype(v.data)>::value_type;
                using Z = typename std::decay_t<decltype(z.data)>::value_type;
                // Only real element types can be computed; whole numbers in either dataset throw.
                if constexpr (std::is_floating_point_v<V> && std::is_floating_point_v<Z>)
                    compute(v.data.data(), z.data.data(), state->first, v.rows(), z.cols());
                else
                    throw Error(std::string("The plan's \"") + kFaceVelocity + "\" or water surface holds whole "
                                "numbers where reals are expected");
            },
            velocity, surface);
        return velocity;
    }

private:
    struct State {
        std::size_t first = 0;
        RowSource::Pending velocity, surface;
    };

    // Rewrites flow in place, step by step. A face with a boundary column keeps that column's
    // magnitude. Any other face multiplies its velocity by the wetted area at its level: either
    // the per-face surface, or the surface of the upwind cell.
    template <typename V, typename Z>
    void compute(V* flow, const Z* surface, std::size_t first, std::size_t steps, std::size_t surface_cols) const
    {
        const std::size_t faces = cols();
        for (std::size_t t = 0; t < steps; ++t) {
            V* q = flow + t * faces;
            const Z* z = surface + t * surface_cols;
            // The boundary table holds every step of the run while the block starts at first, so
            // it is indexed by the absolute step first + t.
            const double* own = boundary_.columns ? boundary_.values.data() + (first + t) * boundary_.columns : nullptr;
            for (std::size_t f = 0; f < faces; ++f) {
                const double v = static_cast<double>(q[f]);
                if (own && boundary_.column[f] >= 0) {
                    // Flow = velocity x area and the area is never negative: the velocity gives the sign.
                    const double b = std::abs(own[boundary_.column[f]]);
                    // For example, a series value of -3.0 with a velocity of 0.5 gives 3.0, and a
                    // velocity of 0 gives 0.
                    q[f] = static_cast<V>(v > 0 ? b : v < 0 ? -b : 0.0);
                    continue;
                }
                double level = std::numeric_limits<double>::quiet_NaN();
                if (per_face_) {
                    level = static_cast<double>(z[f]);
                } else {
                    // The upwind cell is the first cell when the velocity is zero or positive, or
                    // when there is no second cell; otherwise it is the second cell. A cell index
                    // outside the surface's columns leaves the level NaN, which gives a wetted
                    // area of 0.
                    const long long upwind = v >= 0 || faces_.second_cell[f] < 0 ? faces_.first_cell[f] : faces_.second_cell[f];
                    if (upwind >= 0 && static_cast<std::size_t>(upwind) < surface_cols)
                        level = static_cast<double>(z[upwind]);
                }
                const std::size_t r = tables_.first[f];
                q[f] = static_cast<V>(v * face_wetted_area(level, tables_.elevation.data() + r, tables_.area.data() + r,
                                                           tables_.count[f], tables_.length[f]));
            }
        }
    }

    RowSource velocity_, surface_;
    bool per_face_;
    FaceAreaTables tables_;
    FaceTable faces_;
    BoundaryColumns boundary_;
    std::shared_ptr<VelocityHandOn> hand_on_;
};

}  // namespace

std::shared_ptr<VelocityHandOn> make_velocity_hand_on() { return std::make_shared<VelocityHandOn>(); }

// Interpolates linearly in a table of ascending elevations; lower_bound relies on that order. A
// NaN level, an empty table or a level at or below the lowest elevation gives 0. Above the highest
// elevation, the area grows by length per unit of height. For example, elevations {10, 12} with
// areas {0, 8}: z 11 gives j 1 and 0 + 8 * 1 / 2 = 4, and z 13 gives 8 + length. Because e0 < z <=
// e1, the divisor is positive.
double face_wetted_area(double z, const double* elevation, const double* area, std::size_t n, double length)
{
    if (std::isnan(z) || n == 0 || z <= elevation[0]) return 0.0;
    const double* end = elevation + n;
    const double* upper = std::lower_bound(elevation, end, z);  // first elevation >= z
    if (upper == end) return area[n - 1] + length * (z - elevation[n - 1]);
    const std::size_t j = static_cast<std::size_t>(upper - elevation);
    const double e0 = elevation[j - 1], e1 = elevation[j];
    return area[j - 1] + (area[j] - area[j - 1]) * (z - e0) / (e1 - e0);
}

// No water surface is required here, because rebuilt_face_flow_rows falls back to the cell water
// surface.
bool face_flows_can_be_rebuilt(const PlanResults& plan)
{
    if (!plan.file || plan.series_group.empty()) return false;
    return has_output(plan, kFaceVelocity) && has_geometry_dataset(plan, kFacesAreaElevationInfo) &&
           has_geometry_dataset(plan, kFacesAreaElevationValues) &&
           has_geometry_dataset(plan, kFacesNormalUnitVectorAndLength);
}

std::string face_water_surface_path(const PlanResults& plan)
{
    // The current face-surface name is preferred over the pre-6 one; the result is empty when
    // neither is stored.
    for (const char* name : {kFaceWaterSurface, kFaceWaterSurfaceBefore6})
        if (has_output(plan, name)) return output_path(plan, name);
    return {};
}

std::string rebuilt_face_flow_line(const PlanResults& plan)
{
    const std::string surface = face_water_surface_path(plan);
    return std::string(kFaceFlow) + ": absent; computed from " + kFaceVelocity + " and the face area tables (" +
           (surface.empty() ? std::string("upwind water surface")
                            : "\"" + surface.substr(surface.rfind('/') + 1) + "\" water surface") +
           ")";
}

// The surface must have one row per velocity row. A per-face surface must also have one column per
// face; for a per-cell surface, compute checks each upwind index itself. The face table must cover
// every velocity column, and the boundary columns are read for every step at once.
RowSource rebuilt_face_flow_rows(const PlanResults& plan, std::shared_ptr<VelocityHandOn> hand_on)
{
    RowSource velocity = checked_plan_rows(plan, output_path(plan, kFaceVelocity), FiniteRule::NumbersOnly);
    const std::string surface_path = face_water_surface_path(plan);
    RowSource surface = surface_path.empty() ? water_surface_rows(plan)
                                             : checked_plan_rows(plan, surface_path, FiniteRule::MissingAllowed);
    const auto& shape = velocity.shape();
    if (shape.size() != 2)
        throw Error(plan_dataset(kFaceVelocity) + " is " + shape_text(shape) + ", where time steps x faces are expected");
    const std::size_t faces = shape[1];
    if (surface.rows() != velocity.rows() || (!surface_path.empty() && surface.cols() != faces))
        throw Error(file_of(plan).describe() + "has a dataset " + (surface_path.empty() ? output_path(plan, kWaterSurface) : surface_path) +
                    " of shape " + shape_text(surface.shape()) + ", which does not fit \"" + kFaceVelocity + "\" (" +
                    shape_text(shape) + ")");
    FaceTable table = read_face_table(plan);
    if (table.size() < faces)
        throw Error(plan_dataset(kFacesCellIndexes) + " holds " + std::to_string(table.size()) + " faces, but \"" +
                    kFaceVelocity + "\" holds " + std::to_string(faces));
    BoundaryColumns boundary = read_boundary_columns(plan, table, velocity.rows());
    return RowSource(std::make_shared<RebuiltFaceFlowRows>(std::move(velocity), std::move(surface), !surface_path.empty(),
                                                           read_face_area_tables(plan, faces), std::move(table),
                                                           std::move(boundary), std::move(hand_on)));
}

// consumed is set before the source is returned, so the flow source copies blocks only once a
// velocity source exists. plain serves the rows for which no block was handed on.
RowSource velocity_rows_handed_on(std::shared_ptr<VelocityHandOn> hand_on, RowSource plain)
{
    {
        std::lock_guard<std::mutex> lock(hand_on->mutex);
        hand_on->consumed = true;
    }
    return RowSource(std::make_shared<HandedOnVelocityRows>(std::move(hand_on), std::move(plain)));
}

}  // namespace vantrel
