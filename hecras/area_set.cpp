/*
 * Reads the results of several 2D areas of one plan as if they were one area: cells and faces get
 * run-wide numbers, and series and tables are joined in converted order. choose_areas settles
 * which areas are converted, and area_plans turns that list into one single-area plan copy per
 * area, on which every reader here relies. Series are combined by SideBySideRows, which starts all
 * areas' reads for a block of steps together and then lays their columns next to each other.
 * Per-cell tables are joined end to end, and face tables are shifted by the offsets from
 * read_area_offsets. Stage-storage volumes are split by each area's cells and put back into the
 * same columns.
 */
#include "hecras/area_set.h"

#include <algorithm>
#include <cstring>

#include "hecras/plan_access.h"
#include "hecras/area_connections.h"
#include "hecras/dataset_reader.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_paths.h"
#include "support/error.h"

namespace vantrel {

namespace {

// Rows of several sources with their columns side by side.
class SideBySideRows : public RowSource::Rows {
public:
    // Expects at least one part, which side_by_side ensures. The first part sets the row count and
    // element type that every other part must match, and the width is the sum of the parts'
    // widths.
    SideBySideRows(std::vector<RowSource> parts, const std::string& what) : parts_(std::move(parts))
    {
        std::size_t cols = 0;
        for (const RowSource& part : parts_) {
            if (part.rows() != parts_.front().rows())
                throw Error("The 2D areas' " + what + " hold " + std::to_string(parts_.front().rows()) + " and " +
                            std::to_string(part.rows()) + " time steps: the areas cannot be converted together");
            if (part.element_type() != parts_.front().element_type())
                throw Error("The 2D areas' " + what + " are stored as " +
                            std::string(element_type_name(parts_.front().element_type())) + " and " +
                            std::string(element_type_name(part.element_type())) +
                            ": the areas cannot be converted together");
            cols += part.cols();
        }
        shape_ = {parts_.front().rows(), cols};
    }

    const std::vector<std::size_t>& shape() const override { return shape_; }
    std::size_t rows() const override { return shape_[0]; }
    std::size_t cols() const override { return shape_[1]; }
    ElementType element_type() const override { return parts_.front().element_type(); }
    // The largest chunk of any part, so one block of rows covers a whole chunk of every part.
    std::size_t chunk_rows() const override
    {
        std::size_t rows = 0;
        for (const RowSource& part : parts_) rows = std::max(rows, part.chunk_rows());
        return rows;
    }
    // Column reads are offered only when every part can serve them, since one run-wide column may
    // fall in any part.
    bool gives_columns() const override
    {
        return std::all_of(parts_.begin(), parts_.end(), [](const RowSource& p) { return p.gives_columns(); });
    }
    // Maps a run-wide column to a part by subtracting the widths of the parts before it: with
    // widths 3 and 5, column 4 skips the first part and becomes column 1 of the second.
    void read_column(std::size_t col, std::size_t first, std::size_t count, void* values) const override
    {
        for (const RowSource& part : parts_) {
            if (col < part.cols()) return part.read_column(col, first, count, values);
            col -= part.cols();
        }
        throw Error("No column " + std::to_string(col) + " in the 2D areas' series");
    }
    // Starts every part's read of the same rows before any is finished, and keeps their pending
    // reads in one shared vector carried as the returned state.
    RowSource::Pending start(std::size_t first, std::size_t count, AnyArray, InflatePool& pool) const override
    {
        auto started = std::make_shared<std::vector<RowSource::Pending>>();
        for (const RowSource& part : parts_) started->push_back(part.start(first, count, AnyArray{}, pool));
        RowSource::Pending pending;
        pending.state = started;
        return pending;
    }
    AnyArray finish(RowSource::Pending&& pending) const override
    {
        auto started = std::static_pointer_cast<std::vector<RowSource::Pending>>(std::move(pending.state));
        std::vector<AnyArray> blocks;
        // In the parts' order: a part may hand what it read on to a later one.
        for (std::size_t i = 0; i < parts_.size(); ++i) blocks.push_back(parts_[i].finish(std::move((*started)[i])));
        return std::visit(
            [&](const auto& first_block) -> AnyArray {
                using A = std::decay_t<decltype(first_block)>;
                // Interleaves row by row: with widths 2 and 3 (total 5), row r of the second part
                // fills out[r*5+2] to out[r*5+4]. The row count comes from the first finished
                // block.
                A out;
                const std::size_t rows = first_block.shape.empty() ? 0 : first_block.shape[0];
                out.shape = {rows, shape_[1]};
                out.data.resize(rows * shape_[1]);
                std::size_t offset = 0;
                for (std::size_t i = 0; i < blocks.size(); ++i) {
                    const A& block = std::get<A>(blocks[i]);
                    const std::size_t cols = parts_[i].cols();
                    for (std::size_t r = 0; r < rows; ++r)
                        std::copy_n(block.data.data() + r * cols, cols, out.data.data() + r * shape_[1] + offset);
                    offset += cols;
                }
                return out;
            },
            blocks.front());
    }

private:
    std::vector<RowSource> parts_;
    std::vector<std::size_t> shape_;
};

// With one converted area the area's own reader is used unchanged; otherwise each area's source is
// read and placed side by side, labelled `what` in any error.
template <typename Read>
RowSource rows_of_areas(const PlanResults& plan, Read read, const std::string& what)
{
    if (!converts_several_areas(plan)) return read(plan);
    std::vector<RowSource> parts;
    for (const PlanResults& area : area_plans(plan)) parts.push_back(read(area));
    return side_by_side(std::move(parts), what);
}

// Concatenates each area's one-dimensional table in converted order, so area k's entries start at
// the sum of the earlier areas' lengths. With one area the array is returned as read, shape
// included.
template <typename Read>
AnyArray joined_arrays(const PlanResults& plan, Read read)
{
    if (!converts_several_areas(plan)) return read(plan);
    std::vector<AnyArray> parts;
    for (const PlanResults& area : area_plans(plan)) parts.push_back(read(area));
    return std::visit(
        [&](const auto& first) -> AnyArray {
            using A = std::decay_t<decltype(first)>;
            A out;
            for (const AnyArray& part : parts) {
                // Every area must hold the type of the first area's table; a mismatch throws
                // instead of converting.
                const A* same = std::get_if<A>(&part);
                if (!same) throw Error("The 2D areas store their cell tables in different types");
                out.data.insert(out.data.end(), same->data.begin(), same->data.end());
            }
            out.shape = {out.data.size()};
            return out;
        },
        parts.front());
}

}  // namespace

std::vector<std::string> converted_areas(const PlanResults& plan)
{
    // An empty list means a single-area plan, whose one area is plan.area.
    if (!plan.converted_areas.empty()) return plan.converted_areas;
    return {plan.area};
}

bool converts_several_areas(const PlanResults& plan) { return plan.converted_areas.size() > 1; }

// Each copy has converted_areas cleared, so the readers treat it as a single-area plan, and
// read_flow_area points its groups at that area. A single-area plan gives one copy.
std::vector<PlanResults> area_plans(const PlanResults& plan)
{
    std::vector<PlanResults> out;
    for (const std::string& area : converted_areas(plan)) {
        PlanResults one = plan;
        one.converted_areas.clear();
        read_flow_area(one, area);
        out.push_back(std::move(one));
    }
    return out;
}

// Deduplicates the names, keeping the first occurrence. "all" stands for every area only when it
// is the sole name and no area is called "all". An empty list leaves converted_areas cleared and
// the plan as it was.
void choose_areas(PlanResults& plan, const std::vector<std::string>& wanted)
{
    std::vector<std::string> chosen;
    const bool all = wanted.size() == 1 && wanted.front() == "all" &&
                     std::find(plan.areas.begin(), plan.areas.end(), "all") == plan.areas.end();
    for (const std::string& name : all ? plan.areas : wanted)
        if (std::find(chosen.begin(), chosen.end(), name) == chosen.end()) chosen.push_back(name);
    plan.converted_areas.clear();
    if (chosen.empty()) return;
    for (const std::string& name : chosen) read_flow_area(plan, name);  // refuses an area the plan does not hold
    // The loop above leaves the plan on the last name, so the first is read again to make the
    // plan's own groups those of the first area.
    read_flow_area(plan, chosen.front());
    // A single choice keeps converted_areas empty, so the plan reads exactly as the single-area
    // readers read it.
    if (chosen.size() == 1) return;
    // converted_areas is set before area_boundaries is called, because that call reads the
    // converted list through area_plans.
    plan.converted_areas = chosen;
    plan.boundary_names.clear();
    plan.connection_boundaries.clear();
    for (const AreaBoundary& b : area_boundaries(plan)) {
        plan.boundary_names.push_back(b.offered);
        if (b.connection) plan.connection_boundaries.push_back(b.offered);
    }
}

PlanResults read_plan_results(const std::string& path, const std::vector<std::string>& areas)
{
    // No name, or one name other than "all", goes to the single-area reader, with an empty name
    // when none is given; everything else reads the whole plan and then chooses.
    if (areas.size() <= 1 && (areas.empty() || areas.front() != "all"))
        return read_plan_results(path, areas.empty() ? std::string() : areas.front());
    PlanResults plan = read_plan_results(path);
    choose_areas(plan, areas);
    return plan;
}

std::vector<AreaBoundary> area_boundaries(const PlanResults& plan)
{
    std::vector<AreaBoundary> out;
    const std::vector<std::string> areas = converted_areas(plan);
    // Only filled with more than one area. Such a connection joins two areas converted together,
    // so it is no boundary of the run and is dropped below.
    std::vector<std::string> inside;  // connections between two converted areas
    if (areas.size() > 1)
        for (const AreaConnection& c : read_area_connections(plan))
            if (std::find(areas.begin(), areas.end(), c.headwater) != areas.end() &&
                std::find(areas.begin(), areas.end(), c.tailwater) != areas.end())
                inside.push_back(c.name);
    // Taken by value because read_boundary_names fills the copy's boundary lists.
    for (PlanResults area : area_plans(plan)) {
        read_boundary_names(area);
        for (const std::string& name : area.boundary_names) {
            const bool connection = std::find(area.connection_boundaries.begin(), area.connection_boundaries.end(),
                                              name) != area.connection_boundaries.end();
            if (connection && std::find(inside.begin(), inside.end(), name) != inside.end()) continue;
            out.push_back({area.area, name, name, connection});
        }
    }
    // Any name held by two or more entries is offered with its area: two areas each with "Outlet"
    // give "Outlet (A)" and "Outlet (B)", while a name held once keeps its plain name.
    for (AreaBoundary& b : out)
        if (std::count_if(out.begin(), out.end(), [&](const AreaBoundary& o) { return o.name == b.name; }) > 1)
            b.offered = b.name + " (" + b.area + ")";
    return out;
}

// Matches by offered name but returns each boundary's name inside its area, which is the name that
// area's own readers know.
std::vector<std::string> outlets_of_area(const std::vector<AreaBoundary>& boundaries, const std::string& area,
                                         const std::vector<std::string>& outlet)
{
    std::vector<std::string> out;
    for (const AreaBoundary& b : boundaries)
        if (b.area == area && std::find(outlet.begin(), outlet.end(), b.offered) != outlet.end()) out.push_back(b.name);
    return out;
}

std::size_t AreaOffsets::index_of(const std::string& area) const
{
    // Gives areas.size() when the area is absent, since find then returns the end.
    return static_cast<std::size_t>(std::find(areas.begin(), areas.end(), area) - areas.begin());
}

// Offsets are running sums in converted order: areas of 100 and 50 cells get first_cell 0 and 100.
// The face count is the first dimension of the area's faces-to-cells index dataset, and either
// count missing throws naming the area.
AreaOffsets read_area_offsets(const PlanResults& plan)
{
    AreaOffsets out;
    std::size_t cells = 0, faces = 0;
    for (const PlanResults& area : area_plans(plan)) {
        const std::optional<std::size_t> count = plan_cell_count(area);
        if (!count) throw Error(plan_description(area) + "does not tell how many cells 2D area \"" + area.area + "\" has");
        const std::optional<DatasetInfo> info = find_dataset_info(file_of(area), geometry_path(area, kFacesCellIndexes));
        if (!info || info->shape.empty())
            throw Error(plan_description(area) + "has no \"" + kFacesCellIndexes + "\" for 2D area \"" + area.area + "\"");
        out.areas.push_back(area.area);
        out.first_cell.push_back(cells);
        out.first_face.push_back(faces);
        out.cells.push_back(*count);
        out.faces.push_back(info->shape[0]);
        cells += *count;
        faces += info->shape[0];
    }
    return out;
}

RowSource side_by_side(std::vector<RowSource> parts, const std::string& what)
{
    // A single part is returned as it is, without a wrapper; no part at all throws.
    if (parts.size() == 1) return std::move(parts.front());
    if (parts.empty()) throw Error("No 2D area to read " + what + " from");
    return RowSource(std::make_shared<SideBySideRows>(std::move(parts), what));
}

RowSource run_water_surface_rows(const PlanResults& plan)
{
    return rows_of_areas(plan, [](const PlanResults& p) { return water_surface_rows(p); }, "water surfaces");
}

RowSource run_cell_volume_rows(const PlanResults& plan)
{
    return rows_of_areas(plan, [](const PlanResults& p) { return cell_volume_rows(p); }, "cell volumes");
}

RowSource run_face_velocity_rows(const PlanResults& plan)
{
    return rows_of_areas(plan, [](const PlanResults& p) { return face_velocity_rows(p); }, "face velocities");
}

bool run_has_cell_volume(const PlanResults& plan)
{
    // With several areas the volume series exists only if every area holds it, since they are read
    // side by side.
    if (!converts_several_areas(plan)) return has_cell_volume(plan);
    const std::vector<PlanResults> areas = area_plans(plan);
    return std::all_of(areas.begin(), areas.end(), [](const PlanResults& p) { return has_cell_volume(p); });
}

AnyArray run_cells_surface_area(const PlanResults& plan)
{
    return joined_arrays(plan, [](const PlanResults& p) { return read_cells_surface_area(p); });
}

AnyArray run_cells_minimum_elevation(const PlanResults& plan)
{
    return joined_arrays(plan, [](const PlanResults& p) { return read_cells_minimum_elevation(p); });
}

// Shifts each area's faces by its first_face and its cells by its first_cell. For example, with
// offsets 300 faces and 100 cells, own face 5 between cells 7 and -1 becomes face 305 between 107
// and -1. A negative cell, meaning no cell, stays -1.
FaceTable run_face_table(const PlanResults& plan)
{
    if (!converts_several_areas(plan)) return read_face_table(plan);
    const AreaOffsets offsets = read_area_offsets(plan);
    const std::vector<PlanResults> areas = area_plans(plan);
    FaceTable out;
    for (std::size_t a = 0; a < areas.size(); ++a) {
        const FaceTable own = read_face_table(areas[a]);
        const auto shift = static_cast<long long>(offsets.first_cell[a]);
        for (std::size_t r = 0; r < own.size(); ++r) {
            out.face.push_back(static_cast<long long>(offsets.first_face[a]) + own.face[r]);
            out.first_cell.push_back(own.first_cell[r] < 0 ? -1 : own.first_cell[r] + shift);
            out.second_cell.push_back(own.second_cell[r] < 0 ? -1 : own.second_cell[r] + shift);
        }
    }
    return out;
}

// Flows and velocities are joined separately, each checked for equal steps and types.
PlanFaceSeries run_face_series(const PlanResults& plan)
{
    if (!converts_several_areas(plan)) return open_face_series(plan);
    std::vector<RowSource> flows, velocities;
    for (const PlanResults& area : area_plans(plan)) {
        PlanFaceSeries series = open_face_series(area);
        flows.push_back(std::move(series.flow));
        velocities.push_back(std::move(series.velocity));
    }
    return {side_by_side(std::move(flows), "face flows"), side_by_side(std::move(velocities), "face velocities")};
}

// Each area's tables are read with that area's cell count, and a missing count throws naming the
// area.
RunStageStorage read_run_stage_storage(const PlanResults& plan)
{
    RunStageStorage out;
    for (const PlanResults& area : area_plans(plan)) {
        const std::optional<std::size_t> cells = plan_cell_count(area);
        if (!cells) throw Error(plan_description(area) + "does not tell how many cells 2D area \"" + area.area + "\" has");
        out.areas.push_back(read_stage_storage(area, *cells));
    }
    return out;
}

// With several areas the water surface's columns are split by each area's cell count in converted
// order, volumes are computed per area, and the results are written back to the same columns. With
// cells 3 and 2 and width 5, the second area uses columns t*5+3 and t*5+4 at step t.
AnyArray stage_storage_volumes(const RunStageStorage& storage, const AnyArray& water_surface)
{
    if (storage.areas.size() == 1) return stage_storage_volumes(storage.areas.front(), water_surface);
    return std::visit(
        [&](const auto& ws) -> AnyArray {
            using A = std::decay_t<decltype(ws)>;
            using T = typename decltype(ws.data)::value_type;
            // Only real-valued water surfaces can be turned into volumes, so an integer type
            // throws.
            if constexpr (!std::is_floating_point_v<T>) {
                throw Error(std::string("The plan's \"") + kWaterSurface + "\" holds whole numbers where reals are expected");
            } else {
                const std::size_t steps = ws.shape.empty() ? 0 : ws.shape[0];
                const std::size_t width = ws.cols();
                A out;
                out.shape = ws.shape;
                // Starts at zero, so a column past the areas' cells keeps the value 0.
                out.data.assign(ws.data.size(), T(0));
                std::size_t offset = 0;
                for (const StageStorage& area : storage.areas) {
                    A part;
                    part.shape = {steps, area.cells};
                    part.data.resize(steps * area.cells);
                    for (std::size_t t = 0; t < steps; ++t)
                        std::copy_n(ws.data.data() + t * width + offset, area.cells, part.data.data() + t * area.cells);
                    const A volumes = std::get<A>(stage_storage_volumes(area, AnyArray(part)));
                    for (std::size_t t = 0; t < steps; ++t)
                        std::copy_n(volumes.data.data() + t * area.cells, area.cells,
                                    out.data.data() + t * width + offset);
                    offset += area.cells;
                }
                return out;
            }
        },
        water_surface);
}

}  // namespace vantrel
