#include "hecras/plan_datasets.h"

#include "hecras/plan_access.h"
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "hecras/dataset_reader.h"
#include "hecras/row_blocks.h"
#include "support/error.h"

namespace vantrel {

std::string output_path(const PlanResults& plan, const std::string& dataset)
{
    return join_path(plan.Odir, dataset);
}

std::string geometry_path(const PlanResults& plan, const std::string& dataset)
{
    return join_path(plan.Gdir, dataset);
}

std::string boundary_path(const PlanResults& plan, const std::string& dataset)
{
    return join_path(plan.BoundDir, dataset);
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
    return join_path(plan.Odir2, line + kFlowPerFaceSuffix);
}

std::string line_flow_per_cell_path(const PlanResults& plan, const std::string& line)
{
    return join_path(plan.Odir2, line + kFlowPerCellSuffix);
}

std::string line_flow_before6_path(const PlanResults& plan, const std::string& line)
{
    return join_path(plan.Odir2, line + kFlowBefore6Suffix);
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

RowSource checked_rows(const PlanResults& plan, const std::string& path, FiniteRule rule,
                       std::optional<std::size_t> columns = std::nullopt)
{
    if (!plan.file) file_of(plan);  // throws: no file is open
    auto rows = std::make_shared<PlanDatasetRows>(plan.file, path);
    rows->check_blocks(rule, columns);
    return RowSource(std::move(rows));
}

}  // namespace

RowSource water_surface_rows(const PlanResults& plan)
{
    return checked_rows(plan, output_path(plan, kWaterSurface), FiniteRule::MissingAllowed, real_cell_columns(plan));
}

RowSource cell_volume_rows(const PlanResults& plan)
{
    return checked_rows(plan, output_path(plan, kCellVolume), FiniteRule::NumbersOnly, real_cell_columns(plan));
}

RowSource face_flow_rows(const PlanResults& plan)
{
    return checked_rows(plan, face_flow_path(plan), FiniteRule::NumbersOnly);
}

RowSource face_velocity_rows(const PlanResults& plan)
{
    return checked_rows(plan, output_path(plan, kFaceVelocity), FiniteRule::NumbersOnly);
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


DatasetInfo face_flow_info(const PlanResults& plan) { return dataset_info(file_of(plan), face_flow_path(plan)); }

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

std::vector<BoundaryLineRecord> read_boundary_line_records(const PlanResults& plan)
{
    const std::string path = boundary_path(plan, kBoundaryAttributes);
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
    const std::string path = boundary_path(plan, kExternalFaces);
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
    return read_real_cell_count(file_of(plan), plan.Name);
}

std::optional<std::int64_t> read_real_cell_count(const PlanFile& file, const std::string& area)
{
    if (!file.has_dataset(kFlowAreaAttributes)) return std::nullopt;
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
