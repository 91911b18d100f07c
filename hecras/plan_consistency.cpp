/*
 * Checks that a plan's datasets agree in element type and shape with its water surface series, and
 * that face and boundary-face indexes stay in range, throwing Error at the first mismatch. Checker
 * holds the plan and its file: info requires a dataset and reads its header, series checks a real
 * dataset against an exact shape, and refuse throws with the file's description.
 * check_plan_consistency takes time steps and cells from Water Surface first, because every later
 * shape is compared with them, then takes the face count from the face-cell table, which bounds
 * the boundary-face indexes.
 */
#include "hecras/plan_consistency.h"

#include <string>
#include <variant>
#include <vector>

#include "hecras/boundary_lines.h"
#include "hecras/dataset_advice.h"
#include "hecras/dataset_reader.h"
#include "hecras/face_flows.h"
#include "hecras/plan_access.h"
#include "hecras/plan_datasets.h"
#include "support/error.h"
#include "support/text_list.h"

namespace vantrel {

namespace {

// Only the two floating-point element types count as reals; integer datasets fail the series
// checks.
bool is_real(ElementType t) { return t == ElementType::Float32 || t == ElementType::Float64; }

// Holds references, so the plan must outlive the Checker.
class Checker {
public:
    explicit Checker(const PlanResults& plan) : plan_(plan), file_(file_of(plan)) {}

    [[noreturn]] void refuse(const std::string& path, const std::string& text) const
    {
        throw Error(file_.describe() + "has a dataset " + path + " " + text);
    }

    // A missing dataset is told with what to do in HEC-RAS, as the plan check tells it.
    DatasetInfo info(const std::string& path) const
    {
        // Goes before the header read, so that a missing dataset is reported by require_dataset.
        require_dataset(plan_, path);
        return dataset_info(file_, path);
    }

    // A series of reals of exactly this shape.
    void series(const std::string& path, const std::vector<std::size_t>& shape, const std::string& expected) const
    {
        // Both the element type and the whole shape vector must match; a shape {10, 5} against an
        // expected {10, 6}, or a 1D {50}, is refused.
        const DatasetInfo i = info(path);
        if (!is_real(i.type))
            refuse(path, "of " + std::string(element_type_name(i.type)) + " elements, where reals are expected");
        if (i.shape != shape)
            refuse(path, "of shape " + shape_text(i.shape) + ", where " + expected + " (" + shape_text(shape) +
                             ") are expected");
    }

    const PlanResults& plan_;
    const PlanFile& file_;
};

// Widens each element of whichever array type is held to int64, so integer and real index tables
// can be checked alike.
std::vector<std::int64_t> whole_numbers(const AnyArray& array)
{
    return std::visit(
        [](const auto& a) {
            std::vector<std::int64_t> out;
            out.reserve(a.data.size());
            for (const auto v : a.data) out.push_back(static_cast<std::int64_t>(v));
            return out;
        },
        array);
}

}  // namespace

void check_plan_consistency(const PlanResults& plan, bool face_series)
{
    const Checker check(plan);
    const std::string ws_path = output_path(plan, kWaterSurface);
    const DatasetInfo ws = check.info(ws_path);
    if (!is_real(ws.type))
        check.refuse(ws_path, "of " + std::string(element_type_name(ws.type)) + " elements, where reals are expected");
    // Tested before indexing shape[0] and shape[1] below, which would be out of bounds on a 1D or
    // scalar dataset.
    if (ws.shape.size() != 2)
        check.refuse(ws_path, "of shape " + shape_text(ws.shape) + ", where time steps x cells are expected");
    const std::size_t steps = ws.shape[0], cells = ws.shape[1];
    if (steps == 0) check.refuse(ws_path, "with no time steps");
    if (cells == 0) check.refuse(ws_path, "with no cells");
    const std::string per_cell = "one value per cell of \"" + std::string(kWaterSurface) + "\"";
    const std::string per_step_and_cell = "the time steps x cells of \"" + std::string(kWaterSurface) + "\"";

    // The per-step volumes are checked only when the plan wrote them; otherwise the stage-storage
    // tables must exist, and only their presence is required.
    if (const std::string path = output_path(plan, kCellVolume); file_of(plan).has_dataset(path)) {
        check.series(path, ws.shape, per_step_and_cell);
    } else {
        // The volumes come from the stage-storage tables.
        check.info(geometry_path(plan, kCellsVolumeElevationInfo));
        check.info(geometry_path(plan, kCellsVolumeElevationValues));
    }
    check.series(geometry_path(plan, kCellsSurfaceArea), {cells}, per_cell);
    check.series(geometry_path(plan, kCellsMinimumElevation), {cells}, per_cell);

    // Each face between two cells of the area (-1 where a side has none).
    const std::string faces_path = geometry_path(plan, kFacesCellIndexes);
    const DatasetInfo face_info = check.info(faces_path);
    // The shape is checked before the values are read, so the flattened values below are pairs of
    // cells.
    if (face_info.shape.size() != 2 || face_info.shape[1] != 2)
        check.refuse(faces_path, "of shape " + shape_text(face_info.shape) + ", where faces x 2 cells are expected");
    const std::size_t faces = face_info.shape[0];
    // The whole table is read, not just its header, because the indexes are checked against the
    // cell count.
    const std::vector<std::int64_t> face_cells = whole_numbers(read_faces_cell_indexes(plan));
    // The values are flattened row by row as cell pairs, so entry i belongs to face i / 2. For
    // example, entry 7 is the second cell of face 3. A value of -1 is allowed, and 0 up to cells -
    // 1 are allowed.
    for (std::size_t i = 0; i < face_cells.size(); ++i)
        if (face_cells[i] < -1 || face_cells[i] >= static_cast<std::int64_t>(cells))
            check.refuse(faces_path, "whose face " + std::to_string(i / 2) + " names cell " +
                                         std::to_string(face_cells[i]) + ", but the area has " +
                                         std::to_string(cells) + " cells");

    const std::string per_step_and_face =
        "the time steps of \"" + std::string(kWaterSurface) + "\" x the faces of \"" + kFacesCellIndexes + "\"";
    if (face_series) {
        // A rebuilt face flow is not read from the file, so its shape is not checked here.
        if (!face_flow_is_rebuilt(plan)) check.series(face_flow_path(plan), {steps, faces}, per_step_and_face);
        check.series(output_path(plan, kFaceVelocity), {steps, faces}, per_step_and_face);
    }

    // The boundary lines' flow series, one row per time step.
    if (!plan.boundary_series_group.empty() && file_of(plan).has_group(plan.boundary_series_group)) {
        for (const std::string& name : file_of(plan).member_names(plan.boundary_series_group)) {
            // Only flow series named with one of the three suffixes are checked; other members of
            // the group are ignored.
            if (!ends_with(name, kFlowPerFaceSuffix) && !ends_with(name, kFlowPerCellSuffix) &&
                !ends_with(name, kFlowBefore6Suffix))
                continue;
            const std::string path = join_path(plan.boundary_series_group, name);
            if (!file_of(plan).has_dataset(path)) continue;
            const DatasetInfo i = check.info(path);
            // Only the row count is fixed by Water Surface; the column count is each line's own
            // number of faces.
            if (i.shape.size() != 2 || i.shape[0] != steps)
                check.refuse(path, "of shape " + shape_text(i.shape) + ", where " + std::to_string(steps) +
                                       " time steps x the line's faces are expected, as in \"" + kWaterSurface + "\"");
        }
    }

    // The boundary faces of the lines, by their position in the face table.
    if (const std::string path = boundary_path(plan, kExternalFaces); file_of(plan).has_dataset(path)) {
        // Each record's face index must fall in 0 up to faces - 1 of the face-cell table, so with
        // 40 faces, 40 is refused.
        for (const BoundaryFace& face : read_external_faces(plan).records)
            if (face.face_index < 0 || face.face_index >= static_cast<std::int64_t>(faces))
                check.refuse(path, "naming face " + std::to_string(face.face_index) + ", but \"" + kFacesCellIndexes +
                                       "\" lists " + std::to_string(faces) + " faces");
    }
}

}  // namespace vantrel
