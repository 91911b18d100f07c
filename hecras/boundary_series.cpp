/*
 * Gathers a plan's boundary faces and the flow series of its boundary lines into flat tables.
 * read_boundary_face_list appends the internal faces to the external ones when their fields match.
 * read_line_flows picks one flow dataset per line and reads each as reals. It then lays their
 * columns side by side in one row-major steps x columns table, recording where each dataset's
 * columns start and which faces or ghost cells they stand for. Every dataset must have the same
 * number of steps as the first.
 */
#include "hecras/boundary_series.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "hecras/dataset_advice.h"
#include "hecras/dataset_reader.h"
#include "hecras/plan_access.h"
#include "support/console.h"
#include "support/error.h"
#include "support/text_list.h"

namespace vantrel {

namespace {

// A line flow array as reals, with its path for messages.
struct LineArray {
    std::string path;
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> values;
};

// Reads any stored numeric type into doubles after require_finite_values has checked it, keeping
// the shape of the typed array.
LineArray read_line_array(const PlanResults& plan, const std::string& path)
{
    LineArray out;
    out.path = path;
    AnyArray array = read_array(file_of(plan), path);
    require_finite_values(file_of(plan), path, array, FiniteRule::NumbersOnly);
    std::visit(
        [&](const auto& a) {
            out.rows = a.rows();
            out.cols = a.cols();
            out.values.assign(a.data.begin(), a.data.end());
        },
        array);
    return out;
}

}  // namespace

std::vector<BoundaryFace> read_boundary_face_list(const PlanResults& plan)
{
    BoundaryFaces external = read_external_faces(plan);
    std::vector<BoundaryFace> faces = std::move(external.records);
    const std::size_t external_count = faces.size();
    const std::string path = boundary_path(plan, kInternalFaces);
    try {
        // Internal faces are joined only when their compound fields equal those of the external
        // faces, in the same order, and they are read by the same field names.
        if (file_of(plan).has_dataset(path) && compound_field_names(file_of(plan), path) == external.field_names) {
            const std::vector<std::int64_t> lines = read_integer_field(file_of(plan), path, kLineIdField);
            const std::vector<std::int64_t> indexes = read_integer_field(file_of(plan), path, kFaceIndexField);
            // Stops at the shorter of the two fields.
            for (std::size_t i = 0; i < lines.size() && i < indexes.size(); ++i)
                faces.push_back({lines[i], indexes[i]});
        }
    } catch (const Error& e) {
        // The external faces alone still make a run: it goes on and says which faces it left out.
        faces.resize(external_count);
        console_print("Warning: the boundary faces of " + path + " cannot be read (" + e.what() +
                      "); only the faces of \"" + kExternalFaces + "\" are used");
    }
    return faces;
}

LineFlows read_line_flows(const PlanResults& plan, const std::vector<BoundaryLine>& lines)
{
    LineFlows out;
    if (lines.empty()) return out;
    // Lines with per-face series (including the older " - Flow" series) and lines with per-cell
    // series are collected separately, so that per-face columns come first in the result.
    std::vector<std::pair<const BoundaryLine*, std::string>> per_face, per_cell;
    for (const BoundaryLine& line : lines) {
        const std::string face_path = line_flow_per_face_path(plan, line.name);
        const std::string cell_path = line_flow_per_cell_path(plan, line.name);
        const std::string before6_path = line_flow_before6_path(plan, line.name);
        // Per Face is tried first, then Per Cell, then the older series. A line with none of them
        // throws, with a message that depends on whether the series group exists.
        if (file_of(plan).has_dataset(face_path)) {
            per_face.emplace_back(&line, face_path);
        } else if (file_of(plan).has_dataset(cell_path)) {
            per_cell.emplace_back(&line, cell_path);
        } else if (file_of(plan).has_dataset(before6_path)) {
            if (plan.boundary_source == BoundaryNameSource::FlowSeries)
                console_print("Boundary condition line " + quoted(line.name) + ": no " + kBoundaryLinesGroup +
                              "; taken from " + quoted(line.name + kFlowBefore6Suffix) +
                              " (HEC-RAS 5.0), each column placed by its ghost cell");
            else
                console_print("Boundary condition line " + quoted(line.name) + ": no " +
                              quoted(line.name + kFlowPerFaceSuffix) + "; using " +
                              quoted(line.name + kFlowBefore6Suffix) +
                              " (HEC-RAS 5.x), each column placed by its ghost cell");
            // The older series joins the per-face list. Its columns are named by ghost cell,
            // through the Cells attribute read below.
            per_face.emplace_back(&line, before6_path);
        } else if (!file_of(plan).has_group(plan.boundary_series_group)) {
            throw Error(file_of(plan).describe() + "has no group " + without_trailing_slash(plan.boundary_series_group) +
                        ", which should hold the flow series of boundary condition line " + quoted(line.name));
        } else {
            throw Error("Boundary condition line " + quoted(line.name) + " has no flow series: " +
                        file_of(plan).describe() + "has neither " + face_path + " nor " + cell_path + " nor " +
                        before6_path + ". " + missing_dataset_advice(plan, face_path));
        }
    }
    // Per-cell lines go after all per-face lines, and each group keeps line order. The pointers
    // into lines stay valid, because lines outlives this call.
    per_face.insert(per_face.end(), per_cell.begin(), per_cell.end());

    std::vector<LineArray> arrays;
    for (const auto& [line, path] : per_face) {
        arrays.push_back(read_line_array(plan, path));
        const LineArray& a = arrays.back();
        // Every array must have the first array's number of steps; the first array is compared
        // with itself.
        if (a.rows != arrays.front().rows)
            throw Error("The flow series of boundary condition line " + quoted(line->name) + " (" + a.path +
                        ") hold " + std::to_string(a.rows) + " time steps, but " + arrays.front().path + " holds " +
                        std::to_string(arrays.front().rows));
        LineColumns columns;
        columns.line_id = line->id;
        columns.dataset = path;
        // Columns are numbered across datasets, so a dataset's first column is the running total
        // so far. Example: datasets of 3 and 2 columns get first = 0 and first = 3, and columns
        // becomes 5.
        columns.first = out.columns;
        columns.count = a.cols;
        columns.faces = read_integer_list_attribute(file_of(plan), path, kColumnFacesAttribute);
        // Faces wins, and Cells is read only when Faces is absent. Both may be absent.
        if (!columns.faces) columns.cells = read_integer_list_attribute(file_of(plan), path, kColumnCellsAttribute);
        out.datasets.push_back(std::move(columns));
        out.columns += a.cols;
    }
    // arrays is not empty here, because lines was not empty and each line either added a dataset
    // or threw.
    out.steps = arrays.front().rows;
    out.values.resize(out.steps * out.columns);
    std::size_t first = 0;
    // Row t of each dataset goes to row t of the table at that dataset's column offset. With the
    // example above, the second dataset's row t lands at t * 5 + 3.
    for (const LineArray& a : arrays) {
        for (std::size_t t = 0; t < a.rows; ++t)
            std::copy_n(a.values.begin() + static_cast<std::ptrdiff_t>(t * a.cols), a.cols,
                        out.values.begin() + static_cast<std::ptrdiff_t>(t * out.columns + first));
        first += a.cols;
    }
    return out;
}

}  // namespace vantrel
