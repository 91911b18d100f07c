#include "hecras/plan_datasets.h"

#include "hecras/plan_access.h"
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "hecras/chunk_reader.h"
#include "hecras/dataset_reader.h"
#include "hecras/face_flow_rebuild.h"
#include "hecras/plan_check.h"
#include "hecras/row_blocks.h"
#include "support/error.h"

namespace vantrel {

std::string output_path(const PlanResults& plan, const std::string& dataset)
{
    return join_path(plan.series_group, dataset);
}

std::string geometry_path(const PlanResults& plan, const std::string& dataset)
{
    return join_path(plan.geometry_group, dataset);
}

std::string boundary_path(const PlanResults& plan, const std::string& dataset)
{
    return join_path(plan.boundary_lines_group, dataset);
}

std::string face_flow_path(const PlanResults& plan)
{
    const std::string flow = output_path(plan, kFaceFlow);
    if (file_of(plan).has_dataset(flow)) return flow;
    const std::string q = output_path(plan, kFaceFlowBefore6);
    return file_of(plan).has_dataset(q) ? q : flow;
}

std::string line_flow_per_face_path(const PlanResults& plan, const std::string& line)
{
    return join_path(plan.boundary_series_group, line + kFlowPerFaceSuffix);
}

std::string line_flow_per_cell_path(const PlanResults& plan, const std::string& line)
{
    return join_path(plan.boundary_series_group, line + kFlowPerCellSuffix);
}

std::string line_flow_before6_path(const PlanResults& plan, const std::string& line)
{
    return join_path(plan.boundary_series_group, line + kFlowBefore6Suffix);
}

namespace {

std::string value_text(double v) { return std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf"; }

// Columns of the real cells: ghost cells past them may hold missing values.
std::optional<std::size_t> real_cell_columns(const PlanResults& plan)
{
    try {
        const auto count = read_real_cell_count(plan);
        if (count && *count >= 0) return static_cast<std::size_t>(*count);
    } catch (const Error&) {
    }
    return std::nullopt;
}

AnyArray checked(const PlanResults& plan, const std::string& path, AnyArray array, FiniteRule rule,
                 std::optional<std::size_t> columns = std::nullopt)
{
    require_finite_values(file_of(plan), path, array, rule, columns);
    return array;
}

}  // namespace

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
    const std::string path = output_path(plan, kWaterSurface);
    return checked(plan, path, read_array(file_of(plan), path), FiniteRule::MissingAllowed, real_cell_columns(plan));
}

AnyArray read_cell_volume(const PlanResults& plan)
{
    const std::string path = output_path(plan, kCellVolume);
    return checked(plan, path, read_array(file_of(plan), path), FiniteRule::NumbersOnly, real_cell_columns(plan));
}

AnyArray read_face_flow(const PlanResults& plan)
{
    if (face_flow_is_rebuilt(plan)) {
        const RowSource rows = rebuilt_face_flow_rows(plan);
        InflatePool pool;
        return rows.finish(rows.start(0, rows.rows(), {}, pool));
    }
    const std::string path = face_flow_path(plan);
    return checked(plan, path, read_array(file_of(plan), path), FiniteRule::NumbersOnly);
}

AnyArray read_face_velocity(const PlanResults& plan)
{
    const std::string path = output_path(plan, kFaceVelocity);
    return checked(plan, path, read_array(file_of(plan), path), FiniteRule::NumbersOnly);
}

namespace {

// A series of the plan read in blocks, each block checked as it comes.
class PlanDatasetRows : public RowSource::Rows {
public:
    PlanDatasetRows(std::shared_ptr<const PlanFile> file, const std::string& path) : file_(std::move(file)), reader_(*file_, path) {}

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
    RowSource::Pending start(std::size_t first, std::size_t count, AnyArray spare, InflatePool& pool) const override
    {
        RowSource::Pending pending;
        pending.state = std::make_shared<RowBlockReader::Pending>(reader_.start(first, count, std::move(spare), pool));
        return pending;
    }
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

RowSource face_flow_rows(const PlanResults& plan)
{
    if (face_flow_is_rebuilt(plan)) return rebuilt_face_flow_rows(plan);
    return checked_plan_rows(plan, face_flow_path(plan), FiniteRule::NumbersOnly);
}

RowSource face_velocity_rows(const PlanResults& plan)
{
    RowSource plain = checked_plan_rows(plan, output_path(plan, kFaceVelocity), FiniteRule::NumbersOnly);
    // Rebuilt flows read the velocities already: a run takes them from there.
    if (face_flow_is_rebuilt(plan))
        if (auto tapped = velocity_rows_of_rebuilt_flows(plan, plain)) return *tapped;
    return plain;
}

RowSource dataset_rows(const PlanResults& plan, const std::string& path)
{
    if (!plan.file) file_of(plan);
    return RowSource(std::make_shared<PlanDatasetRows>(plan.file, path));
}

// Cells of the area, ghost cells included: the columns the run indexes by `CellIndex`.
std::optional<std::size_t> plan_cell_count(const PlanResults& plan)
{
    try {
        if (const auto info = find_dataset_info(file_of(plan), geometry_path(plan, kCellsMinimumElevation));
            info && !info->shape.empty())
            return info->shape[0];
        if (const auto info = find_dataset_info(file_of(plan), output_path(plan, kWaterSurface));
            info && info->shape.size() == 2)
            return info->shape[1];
    } catch (const Error&) {
    }
    return std::nullopt;
}


DatasetInfo face_flow_info(const PlanResults& plan)
{
    // Rebuilt flows take the type and shape of the velocities.
    return dataset_info(file_of(plan), face_flow_is_rebuilt(plan) ? output_path(plan, kFaceVelocity) : face_flow_path(plan));
}

std::string plan_description(const PlanResults& plan) { return file_of(plan).describe(); }

bool has_cell_volume(const PlanResults& plan) { return file_of(plan).has_dataset(output_path(plan, kCellVolume)); }

bool face_flow_is_before6(const PlanResults& plan) { return face_flow_path(plan) != output_path(plan, kFaceFlow); }

std::optional<std::string> read_projection(const PlanResults& plan) { return read_projection(file_of(plan)); }

AnyArray read_faces_cell_indexes(const PlanResults& plan)
{
    return read_array(file_of(plan), geometry_path(plan, kFacesCellIndexes));
}

AnyArray read_cells_surface_area(const PlanResults& plan)
{
    const std::string path = geometry_path(plan, kCellsSurfaceArea);
    return checked(plan, path, read_array(file_of(plan), path), FiniteRule::MissingAllowed, real_cell_columns(plan));
}

AnyArray read_cells_minimum_elevation(const PlanResults& plan)
{
    const std::string path = geometry_path(plan, kCellsMinimumElevation);
    return checked(plan, path, read_array(file_of(plan), path), FiniteRule::MissingAllowed, real_cell_columns(plan));
}

AnyArray read_line_flow_per_face(const PlanResults& plan, const std::string& line)
{
    const std::string path = line_flow_per_face_path(plan, line);
    return checked(plan, path, read_array(file_of(plan), path), FiniteRule::NumbersOnly);
}

AnyArray read_line_flow_per_cell(const PlanResults& plan, const std::string& line)
{
    const std::string path = line_flow_per_cell_path(plan, line);
    return checked(plan, path, read_array(file_of(plan), path), FiniteRule::NumbersOnly);
}

std::vector<std::string> read_boundary_line_names(const PlanResults& plan)
{
    const std::string path = boundary_path(plan, kBoundaryAttributes);
    const std::vector<std::string> fields = compound_field_names(file_of(plan), path);
    if (fields.empty()) throw Error(file_of(plan).describe() + "has a dataset " + path + " with no fields");
    return read_text_field(file_of(plan), path, fields.front());
}

namespace {

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The lines named by the area's "<line> - Flow" and "<line> - Stage" series, in member order.
std::vector<std::string> series_line_names(const PlanResults& plan)
{
    std::vector<std::string> names;
    if (plan.boundary_series_group.empty() || !file_of(plan).has_group(plan.boundary_series_group)) return names;
    for (const std::string& member : file_of(plan).member_names(plan.boundary_series_group))
        for (const std::string& suffix : {std::string(kFlowBefore6Suffix), std::string(kStageBefore6Suffix)})
            if (ends_with(member, suffix)) {
                const std::string name = member.substr(0, member.size() - suffix.size());
                if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            }
    return names;
}

std::vector<BoundaryLineRecord> series_line_records(const PlanResults& plan)
{
    std::vector<BoundaryLineRecord> records;
    for (const std::string& name : series_line_names(plan)) records.push_back({name, plan.area});
    return records;
}

// Each line's faces found through the ghost cells its series names ("Cells").
BoundaryFaces series_line_faces(const PlanResults& plan)
{
    BoundaryFaces out;
    out.field_names = {kLineIdField, kFaceIndexField};
    const std::vector<std::string> names = series_line_names(plan);
    if (names.empty()) return out;
    const AnyArray cells = read_faces_cell_indexes(plan);
    const std::vector<std::int64_t> pairs =
        std::visit([](const auto& a) { return std::vector<std::int64_t>(a.data.begin(), a.data.end()); }, cells);
    for (std::size_t id = 0; id < names.size(); ++id) {
        std::optional<std::vector<std::int64_t>> ghosts;
        for (const char* suffix : {kFlowBefore6Suffix, kStageBefore6Suffix}) {
            const std::string path = join_path(plan.boundary_series_group, names[id] + suffix);
            if (!ghosts && file_of(plan).has_dataset(path))
                ghosts = read_integer_list_attribute(file_of(plan), path, kColumnCellsAttribute);
        }
        if (!ghosts) continue;
        for (const std::int64_t ghost : *ghosts)
            for (std::size_t f = 0; f + 1 < pairs.size(); f += 2)
                if (pairs[f + 1] == ghost || pairs[f] == ghost) {
                    out.records.push_back({static_cast<std::int64_t>(id), static_cast<std::int64_t>(f / 2)});
                    break;
                }
    }
    return out;
}

}  // namespace

bool boundary_lines_from_series(const PlanResults& plan)
{
    return !file_of(plan).has_group(kBoundaryLinesGroup) && !series_line_names(plan).empty();
}

namespace {

// A missing dataset named with what to do in HEC-RAS, as the plan check says it.
void require_dataset(const PlanResults& plan, const std::string& path)
{
    if (file_of(plan).has_dataset(path)) return;
    const std::string advice = missing_dataset_advice(plan, path);
    throw Error(file_of(plan).describe() + "has no dataset " + path + (advice.empty() ? "" : ". " + advice));
}

}  // namespace

std::vector<BoundaryLineRecord> read_boundary_line_records(const PlanResults& plan)
{
    if (boundary_lines_from_series(plan)) return series_line_records(plan);
    const std::string path = boundary_path(plan, kBoundaryAttributes);
    require_dataset(plan, path);
    const std::vector<std::string> fields = compound_field_names(file_of(plan), path);
    if (fields.empty()) throw Error(file_of(plan).describe() + "has a dataset " + path + " with no fields");
    const std::vector<std::string> names = read_text_field(file_of(plan), path, fields.front());
    std::vector<BoundaryLineRecord> records;
    records.reserve(names.size());
    for (const std::string& name : names) records.push_back({name, std::nullopt});
    if (std::find(fields.begin(), fields.end(), kLineAreaField) != fields.end()) {
        const std::vector<std::string> areas = read_text_field(file_of(plan), path, kLineAreaField);
        for (std::size_t i = 0; i < records.size() && i < areas.size(); ++i) records[i].area = areas[i];
    }
    return records;
}

std::optional<std::vector<BoundaryLineRecord>> find_boundary_line_records(const PlanResults& plan)
{
    if (boundary_lines_from_series(plan)) return series_line_records(plan);
    if (!file_of(plan).has_dataset(boundary_path(plan, kBoundaryAttributes))) return std::nullopt;
    return read_boundary_line_records(plan);
}

bool is_line_of_area(const BoundaryLineRecord& record, const std::string& area)
{
    // Without an area to compare with, every line counts.
    return area.empty() || !record.area || *record.area == area;
}

bool has_area_field(const std::vector<BoundaryLineRecord>& records)
{
    return std::any_of(records.begin(), records.end(), [](const BoundaryLineRecord& r) { return r.area.has_value(); });
}

namespace {

BoundaryFaces read_faces(const PlanResults& plan, const std::string& path, std::vector<std::string> fields,
                         const std::string& line_field, const std::string& face_field)
{
    BoundaryFaces faces;
    faces.field_names = std::move(fields);
    const std::vector<std::int64_t> lines = read_integer_field(file_of(plan), path, line_field);
    const std::vector<std::int64_t> indexes = read_integer_field(file_of(plan), path, face_field);
    faces.records.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) faces.records.push_back({lines[i], indexes[i]});
    return faces;
}

}  // namespace

BoundaryFaces read_external_faces(const PlanResults& plan)
{
    if (boundary_lines_from_series(plan)) return series_line_faces(plan);
    const std::string path = boundary_path(plan, kExternalFaces);
    require_dataset(plan, path);
    return read_faces(plan, path, compound_field_names(file_of(plan), path), kLineIdField, kFaceIndexField);
}

std::optional<BoundaryFaces> read_internal_faces(const PlanResults& plan)
{
    const std::string path = boundary_path(plan, kInternalFaces);
    if (!file_of(plan).has_dataset(path)) return std::nullopt;
    std::vector<std::string> fields = compound_field_names(file_of(plan), path);
    if (fields.size() < 2) return BoundaryFaces{std::move(fields), {}};
    const std::string line_field = fields[0];
    const std::string face_field = fields[1];
    return read_faces(plan, path, std::move(fields), line_field, face_field);
}

std::optional<std::int64_t> read_real_cell_count(const PlanResults& plan)
{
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
    if (!file.has_dataset(bed_path) || !file.has_dataset(points_path)) return std::nullopt;
    const AnyArray bed = read_array(file, bed_path);
    const AnyArray points = read_array(file, points_path);
    const auto& bed_shape = shape_of(bed);
    const auto& points_shape = shape_of(points);
    if (bed_shape.size() != 1 || points_shape.size() != 2 || points_shape[0] != bed_shape[0]) return std::nullopt;
    const std::size_t width = points_shape[1];
    std::size_t real = bed_shape[0];
    while (real > 0) {
        const std::size_t c = real - 1;
        const bool no_bed = std::visit([&](const auto& a) { return std::isnan(static_cast<double>(a.data[c])); }, bed);
        const std::size_t corners = std::visit(
            [&](const auto& a) {
                std::size_t n = 0;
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
    if (!file.has_dataset(kFlowAreaAttributes)) return cells_before_ghost_cells(file, area);
    const std::vector<std::string> fields = compound_field_names(file, kFlowAreaAttributes);
    const auto has = [&](const char* name) { return std::find(fields.begin(), fields.end(), name) != fields.end(); };
    if (!has("Name") || !has("Cell Count")) return std::nullopt;
    const std::vector<std::string> names = read_text_field(file, kFlowAreaAttributes, "Name");
    const std::vector<std::int64_t> counts = read_integer_field(file, kFlowAreaAttributes, "Cell Count");
    for (std::size_t i = 0; i < names.size() && i < counts.size(); ++i)
        if (names[i] == area) return counts[i];
    return std::nullopt;
}

std::optional<std::vector<std::int64_t>> read_integer_list_attribute(const PlanFile& file, const std::string& path,
                                                                     const std::string& name)
{
    const hdf5::Dataset dataset = file.open_dataset(path);
    if (H5Aexists(dataset.id(), name.c_str()) <= 0) return std::nullopt;
    hdf5::Attribute attribute(H5Aopen(dataset.id(), name.c_str(), H5P_DEFAULT));
    if (!attribute) return std::nullopt;
    hdf5::Datatype type(H5Aget_type(attribute.id()));
    if (H5Tget_class(type.id()) != H5T_INTEGER) return std::nullopt;
    hdf5::Dataspace space(H5Aget_space(attribute.id()));
    const hssize_t count = H5Sget_simple_extent_npoints(space.id());
    std::vector<std::int64_t> values(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (!values.empty() && H5Aread(attribute.id(), H5T_NATIVE_INT64, values.data()) < 0)
        throw Error(file.describe() + "has a dataset " + path + " whose attribute \"" + name + "\" cannot be read");
    return values;
}

std::optional<std::string> read_projection(const PlanFile& file)
{
    for (const TextAttribute& attribute : file.attributes("/"))
        if (attribute.name == kProjectionAttribute && attribute.text && !attribute.text->empty())
            return attribute.text;
    return std::nullopt;
}

}  // namespace vantrel
