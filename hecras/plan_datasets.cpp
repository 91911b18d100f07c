/*
 * Reads the area's cell, face and boundary-line datasets, whole or in blocks of rows, and refuses
 * infinities and, under the stricter rule, missing values. Whole reads go through read_checked,
 * which reads the array and then passes it to require_finite_values. Block reads wrap a
 * RowBlockReader in PlanDatasetRows, whose block-check hook runs the same check on each block with
 * its first row, so messages give the row in the whole dataset. Per-cell series limit the check to
 * the real-cell columns that read_real_cell_count gives: the areas' table's "Cell Count", or,
 * without that table, a count back past the trailing ghost cells.
 */
#include "hecras/plan_datasets.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "hecras/dataset_reader.h"
#include "hecras/plan_access.h"
#include "hecras/row_blocks.h"
#include "support/error.h"

namespace vantrel {

namespace {

// Only reached for a value that failed the finite test and was not an allowed NaN, so v is NaN or
// an infinity, and its sign picks "inf" or "-inf".
std::string value_text(double v) { return std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf"; }

// Columns of the real cells: ghost cells past them may hold missing values.
// An areas' table that cannot be read stops the read: checking the ghost
// cells too would refuse their missing values under another name.
std::optional<std::size_t> real_cell_columns(const PlanResults& plan)
{
    const auto count = read_real_cell_count(plan);
    // A negative count is treated like an absent one: nullopt lets the check cover every column
    // rather than none.
    if (count && *count >= 0) return static_cast<std::size_t>(*count);
    return std::nullopt;
}

// The whole dataset at path, refused by rule over the first `columns` columns.
AnyArray read_checked(const PlanResults& plan, const std::string& path, FiniteRule rule,
                      std::optional<std::size_t> columns = std::nullopt)
{
    // The whole array is read before it is checked, so a refused dataset throws only after the
    // full read.
    AnyArray array = read_array(file_of(plan), path);
    require_finite_values(file_of(plan), path, array, rule, columns);
    return array;
}

}  // namespace

// Only floating-point element types are checked; for any other type the if constexpr body drops
// out and the array passes. A scalar (empty shape) or zero-width array gives cols 0 and returns at
// once. A 1-d array counts as one row whose length is the column count. The first offending value
// in storage order throws. Example: shape {3,10}, columns 8, first_row 40: i = 25 is column 5, row
// 40 + 2 = 42, and is reported; i = 29 is column 9 and is skipped.
void require_finite_values(const PlanFile& file, const std::string& path, const AnyArray& array, FiniteRule rule,
                           std::optional<std::size_t> columns, std::size_t first_row)
{
    std::visit(
        [&](const auto& a) {
            using V = typename std::decay_t<decltype(a.data)>::value_type;
            if constexpr (std::is_floating_point_v<V>) {
                const std::size_t cols = a.shape.empty() ? 0 : a.shape.size() == 1 ? a.shape[0] : a.cols();
                if (cols == 0) return;
                const std::size_t checked_cols = std::min(cols, columns.value_or(cols));
                for (std::size_t i = 0; i < a.data.size(); ++i) {
                    const V v = a.data[i];
                    if (std::isfinite(v) || (rule == FiniteRule::MissingAllowed && std::isnan(v))) continue;
                    const std::size_t col = i % cols;
                    if (col >= checked_cols) continue;
                    const std::string where = a.shape.size() == 1
                                                  ? "at position " + std::to_string(col)
                                                  : "at row " + std::to_string(first_row + i / cols) + ", column " + std::to_string(col);
                    throw Error(file.describe() + "has a dataset " + path + " holding " + value_text(v) + " " + where +
                                ", not a finite number");
                }
            }
        },
        array);
}

// Missing water surfaces, elevations and areas have a meaning of their own
// in the run; infinities have none. Volumes and flows must all be numbers.
AnyArray read_water_surface(const PlanResults& plan)
{
    return read_checked(plan, output_path(plan, kWaterSurface), FiniteRule::MissingAllowed, real_cell_columns(plan));
}

AnyArray read_cell_volume(const PlanResults& plan)
{
    return read_checked(plan, output_path(plan, kCellVolume), FiniteRule::NumbersOnly, real_cell_columns(plan));
}

AnyArray read_face_velocity(const PlanResults& plan)
{
    // No column limit: every column of the velocity series is checked.
    return read_checked(plan, output_path(plan, kFaceVelocity), FiniteRule::NumbersOnly);
}

namespace {

// A series of the plan read in blocks, each block checked as it comes.
class PlanDatasetRows : public RowSource::Rows {
public:
    // file_ is declared before reader_, so it is set before reader_ is built from *file_; swapping
    // the two members would dereference an empty pointer.
    PlanDatasetRows(std::shared_ptr<const PlanFile> file, const std::string& path) : file_(std::move(file)), reader_(*file_, path) {}

    // Must be called before any block is started, or earlier blocks go unchecked. The hook holds a
    // raw PlanFile pointer, which stays valid because file_ lives as long as the reader that
    // stores the hook.
    void check_blocks(FiniteRule rule, std::optional<std::size_t> columns)
    {
        const PlanFile* file = file_.get();
        const std::string path = reader_.path();
        reader_.set_block_check([file, path, rule, columns](const AnyArray& block, std::size_t first_row) {
            require_finite_values(*file, path, block, rule, columns, first_row);
        });
    }

    const std::vector<std::size_t>& shape() const override { return reader_.shape(); }
    std::size_t rows() const override { return reader_.rows(); }
    std::size_t cols() const override { return reader_.cols(); }
    ElementType element_type() const override { return reader_.element_type(); }
    std::size_t chunk_rows() const override { return reader_.chunk_rows(); }
    // The reader's own Pending is kept behind the type-erased state, so finish can cast it back.
    RowSource::Pending start(std::size_t first, std::size_t count, AnyArray spare, InflatePool& pool) const override
    {
        RowSource::Pending pending;
        pending.state = std::make_shared<RowBlockReader::Pending>(reader_.start(first, count, std::move(spare), pool));
        return pending;
    }
    // Precondition: pending came from start on this same object; the static cast does not check
    // the type.
    AnyArray finish(RowSource::Pending&& pending) const override
    {
        auto state = std::static_pointer_cast<RowBlockReader::Pending>(std::move(pending.state));
        return reader_.finish(std::move(*state));
    }

private:
    std::shared_ptr<const PlanFile> file_;  // kept open while the rows are read
    RowBlockReader reader_;
};

}  // namespace

RowSource checked_plan_rows(const PlanResults& plan, const std::string& path, FiniteRule rule,
                            std::optional<std::size_t> columns)
{
    // Keeps a null plan.file from reaching the PlanDatasetRows constructor, which dereferences it.
    if (!plan.file) file_of(plan);  // throws: no file is open
    auto rows = std::make_shared<PlanDatasetRows>(plan.file, path);
    rows->check_blocks(rule, columns);
    return RowSource(std::move(rows));
}

RowSource water_surface_rows(const PlanResults& plan)
{
    return checked_plan_rows(plan, output_path(plan, kWaterSurface), FiniteRule::MissingAllowed, real_cell_columns(plan));
}

RowSource cell_volume_rows(const PlanResults& plan)
{
    return checked_plan_rows(plan, output_path(plan, kCellVolume), FiniteRule::NumbersOnly, real_cell_columns(plan));
}

RowSource face_velocity_rows(const PlanResults& plan)
{
    return checked_plan_rows(plan, output_path(plan, kFaceVelocity), FiniteRule::NumbersOnly);
}

RowSource dataset_rows(const PlanResults& plan, const std::string& path)
{
    // No block check is set: blocks arrive unchecked.
    if (!plan.file) file_of(plan);
    return RowSource(std::make_shared<PlanDatasetRows>(plan.file, path));
}

// Cells of the area, ghost cells included: the columns the run indexes by `CellIndex`.
std::optional<std::size_t> plan_cell_count(const PlanResults& plan)
{
    // Only dataset headers are looked at. The geometry's minimum-elevation length comes first;
    // otherwise the water surface's second dimension serves, so shape {100, 5234} gives 5234
    // cells. A 1-d water surface does not count.
    if (const auto info = find_dataset_info(file_of(plan), geometry_path(plan, kCellsMinimumElevation));
        info && !info->shape.empty())
        return info->shape[0];
    if (const auto info = find_dataset_info(file_of(plan), output_path(plan, kWaterSurface));
        info && info->shape.size() == 2)
        return info->shape[1];
    return std::nullopt;
}

std::string plan_description(const PlanResults& plan) { return file_of(plan).describe(); }

bool has_cell_volume(const PlanResults& plan) { return file_of(plan).has_dataset(output_path(plan, kCellVolume)); }

std::optional<std::string> read_projection(const PlanResults& plan) { return read_projection(file_of(plan)); }

AnyArray read_faces_cell_indexes(const PlanResults& plan)
{
    // Read without the finite check.
    return read_array(file_of(plan), geometry_path(plan, kFacesCellIndexes));
}

AnyArray read_cells_surface_area(const PlanResults& plan)
{
    // Missing values are allowed here, and only the real-cell columns are checked, as for the
    // water surface.
    return read_checked(plan, geometry_path(plan, kCellsSurfaceArea), FiniteRule::MissingAllowed, real_cell_columns(plan));
}

AnyArray read_cells_minimum_elevation(const PlanResults& plan)
{
    return read_checked(plan, geometry_path(plan, kCellsMinimumElevation), FiniteRule::MissingAllowed, real_cell_columns(plan));
}

AnyArray read_line_flow_per_face(const PlanResults& plan, const std::string& line)
{
    // No column limit: every value of the line's flow series must be a number.
    return read_checked(plan, line_flow_per_face_path(plan, line), FiniteRule::NumbersOnly);
}

AnyArray read_line_flow_per_cell(const PlanResults& plan, const std::string& line)
{
    return read_checked(plan, line_flow_per_cell_path(plan, line), FiniteRule::NumbersOnly);
}

std::optional<std::int64_t> read_real_cell_count(const PlanResults& plan)
{
    // Looks the plan's own area up in the file.
    return read_real_cell_count(file_of(plan), plan.area);
}

namespace {

// HEC-RAS 5.0.0 keeps no areas' table: the ghost cells are the trailing rows
// without a bed elevation and with fewer than three face points.
std::optional<std::int64_t> cells_before_ghost_cells(const PlanFile& file, const std::string& area)
{
    const std::string group = std::string("/Geometry/2D Flow Areas/") + area;
    const std::string bed_path = join_path(group, kCellsMinimumElevation);
    const std::string points_path = join_path(group, kCellsFacePointIndexes);
    // Both the bed elevations and the face point indexes are needed; without either the count
    // stays unknown.
    if (!file.has_dataset(bed_path) || !file.has_dataset(points_path)) return std::nullopt;
    const AnyArray bed = read_array(file, bed_path);
    const AnyArray points = read_array(file, points_path);
    const auto& bed_shape = shape_of(bed);
    const auto& points_shape = shape_of(points);
    // Shapes must line up, one bed value per row of face points, or the count is unknown.
    if (bed_shape.size() != 1 || points_shape.size() != 2 || points_shape[0] != bed_shape[0]) return std::nullopt;
    const std::size_t width = points_shape[1];
    std::size_t real = bed_shape[0];
    // Walks back from the last cell and stops at the first one that has a bed elevation or at
    // least three face points. Example: 10 cells whose last two have a NaN bed and two face points
    // give 8. A NaN-bed cell with three face points stops the walk. If every cell qualifies, the
    // result is 0.
    while (real > 0) {
        const std::size_t c = real - 1;
        const bool no_bed = std::visit([&](const auto& a) { return std::isnan(static_cast<double>(a.data[c])); }, bed);
        const std::size_t corners = std::visit(
            [&](const auto& a) {
                std::size_t n = 0;
                // An entry of zero or more counts as a face point; negative entries mark empty
                // slots.
                for (std::size_t k = 0; k < width; ++k) n += a.data[c * width + k] >= 0;
                return n;
            },
            points);
        if (!no_bed || corners >= 3) break;
        --real;
    }
    return static_cast<std::int64_t>(real);
}

}  // namespace

std::optional<std::int64_t> read_real_cell_count(const PlanFile& file, const std::string& area)
{
    // Only a missing table falls back to counting ghost cells; a table without the needed fields
    // gives nullopt instead.
    if (!file.has_dataset(kFlowAreaAttributes)) return cells_before_ghost_cells(file, area);
    const std::vector<std::string> fields = compound_field_names(file, kFlowAreaAttributes);
    const auto has = [&](const char* name) { return std::find(fields.begin(), fields.end(), name) != fields.end(); };
    if (!has("Name") || !has("Cell Count")) return std::nullopt;
    const std::vector<std::string> names = read_text_field(file, kFlowAreaAttributes, "Name");
    const std::vector<std::int64_t> counts = read_integer_field(file, kFlowAreaAttributes, "Cell Count");
    // Names must match exactly. The first matching row wins, and rows past the shorter of the two
    // fields are not looked at.
    for (std::size_t i = 0; i < names.size() && i < counts.size(); ++i)
        if (names[i] == area) return counts[i];
    return std::nullopt;
}

std::optional<std::string> read_projection(const PlanFile& file)
{
    // Only the root group's attributes are searched, and a match whose value is not text or is
    // empty is passed over.
    for (const TextAttribute& attribute : file.attributes("/"))
        if (attribute.name == kProjectionAttribute && attribute.text && !attribute.text->empty())
            return attribute.text;
    return std::nullopt;
}

}  // namespace vantrel
