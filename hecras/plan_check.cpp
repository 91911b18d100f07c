#include "hecras/plan_check.h"

#include <algorithm>

#include "hecras/dataset_reader.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_information.h"
#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string tick_output(const char* dataset)
{
    return std::string("In HEC-RAS, tick \"") + dataset +
           "\" among the additional time-series outputs in the plan's HDF5 output options, then run the "
           "plan again.";
}

const char* const kRunToCompletion =
    "In HEC-RAS, run the plan to completion so that it writes the time series of its 2D flow area.";
const char* const kMeshTables =
    "The results carry no mesh tables for the 2D flow area: in HEC-RAS, recompute the geometry's 2D flow "
    "area property tables, then run the plan again.";
const char* const kGeometryFileProblem =
    "This is a HEC-RAS geometry file: it holds the mesh but no results. Choose the plan results file "
    "(.p##.hdf) that HEC-RAS wrote when it ran the plan.";
const char* const kBoundaryLines =
    "In the HEC-RAS geometry, draw the boundary condition lines of the 2D flow area, give each a boundary "
    "condition in the unsteady flow data, then run the plan again.";

std::optional<std::size_t> dim(const std::optional<DatasetInfo>& info, std::size_t k)
{
    if (!info || info->shape.size() <= k) return std::nullopt;
    return info->shape[k];
}

class DatasetChecker {
public:
    DatasetChecker(const PlanResults& plan, PlanCheck& out) : plan_(plan), out_(out) {}

    void run()
    {
        const auto water = check(kWaterSurface, output_path(plan_, kWaterSurface), kRunToCompletion);
        const auto volume = check(kCellVolume, output_path(plan_, kCellVolume), tick_output(kCellVolume));
        const std::string flow_path = face_flow_path(plan_);
        const auto flow = check(kFaceFlow, flow_path, tick_output(kFaceFlow));
        if (flow && flow_path != output_path(plan_, kFaceFlow))
            out_.datasets.back().note = "read as \"Face Q\", the HEC-RAS 5.x name";
        const auto velocity = check(kFaceVelocity, output_path(plan_, kFaceVelocity), tick_output(kFaceVelocity));

        const auto faces = check(kFacesCellIndexes, geometry_path(plan_, kFacesCellIndexes), kMeshTables);
        const auto areas = check(kCellsSurfaceArea, geometry_path(plan_, kCellsSurfaceArea), kMeshTables);
        const auto bottoms =
            check(kCellsMinimumElevation, geometry_path(plan_, kCellsMinimumElevation), kMeshTables);

        const auto attributes = check(kBoundaryAttributes, boundary_path(plan_, kBoundaryAttributes), kBoundaryLines);
        const auto external = check(kExternalFaces, boundary_path(plan_, kExternalFaces), kBoundaryLines);
        // Listed only when there: a plan without it converts as well.
        check(kInternalFaces, boundary_path(plan_, kInternalFaces), {}, false);
        if (!out_.datasets.back().info) out_.datasets.pop_back();
        check_external_fields(external);
        check_lines(attributes);

        out_.time_steps = dim(water, 0);
        out_.cells = dim(water, 1) ? dim(water, 1) : dim(bottoms, 0) ? dim(bottoms, 0) : dim(areas, 0);
        out_.faces = dim(faces, 0) ? dim(faces, 0) : dim(flow, 1);
        if (const auto real = read_real_cell_count(plan_); real && *real >= 0)
            out_.real_cells = static_cast<std::size_t>(*real);

        agree(water, 1, kWaterSurface, "cell columns", bottoms, 0, kCellsMinimumElevation, "cells");
        agree(areas, 0, kCellsSurfaceArea, "cells", bottoms, 0, kCellsMinimumElevation, "cells");
        agree(flow, 1, kFaceFlow, "face columns", faces, 0, kFacesCellIndexes, "faces");
        agree(velocity, 1, kFaceVelocity, "face columns", faces, 0, kFacesCellIndexes, "faces");
        agree(volume, 0, kCellVolume, "output times", water, 0, kWaterSurface, "output times");
        agree(flow, 0, kFaceFlow, "output times", water, 0, kWaterSurface, "output times");
        agree(velocity, 0, kFaceVelocity, "output times", water, 0, kWaterSurface, "output times");
        if (faces && (faces->shape.size() != 2 || faces->shape[1] != 2))
            out_.problems.push_back(std::string(kFacesCellIndexes) + ": has shape " + shape_text(faces->shape) +
                                    " instead of faces x 2. " + kMeshTables);
    }

private:
    std::optional<DatasetInfo> check(const std::string& label, const std::string& path, const std::string& advice,
                                     bool needed = true)
    {
        DatasetCheck item{label, path, find_dataset_info(plan_.hdf5_file, path), needed, {}};
        if (!item.info && needed) out_.problems.push_back(label + ": missing (" + path + "). " + advice);
        out_.datasets.push_back(item);
        return item.info;
    }

    void check_external_fields(const std::optional<DatasetInfo>& external)
    {
        if (!external) return;
        const std::string path = boundary_path(plan_, kExternalFaces);
        std::vector<std::string> fields;
        if (external->type == ElementType::Compound) fields = compound_field_names(plan_.hdf5_file, path);
        for (const char* field : {kLineIdField, kFaceIndexField})
            if (std::find(fields.begin(), fields.end(), field) == fields.end())
                out_.problems.push_back(std::string(kExternalFaces) + ": has no field \"" + field + "\" (" + path +
                                        "). " + kBoundaryLines);
    }

    // The run reads a flow series for every line of "Attributes"; lines
    // offered but not in it are checked too.
    void check_lines(const std::optional<DatasetInfo>& attributes)
    {
        std::vector<std::string> lines;
        if (attributes && attributes->type == ElementType::Compound) lines = read_boundary_line_names(plan_);
        for (const std::string& name : plan_.boundary_names)
            if (std::find(lines.begin(), lines.end(), name) == lines.end()) lines.push_back(name);

        for (const std::string& line : lines) {
            const std::string face_path = line_flow_per_face_path(plan_, line);
            const std::string cell_path = line_flow_per_cell_path(plan_, line);
            const auto per_face = find_dataset_info(plan_.hdf5_file, face_path);
            const auto per_cell = find_dataset_info(plan_.hdf5_file, cell_path);
            // One row per line: the series the run reads, or the one it lacks.
            if (per_face || !per_cell)
                out_.datasets.push_back({line + kFlowPerFaceSuffix, face_path, per_face, true, {}});
            else
                out_.datasets.push_back({line + kFlowPerCellSuffix, cell_path, per_cell, true,
                                         "read instead of " + quoted(line + kFlowPerFaceSuffix)});
            if (per_face || per_cell) continue;
            const std::string old_name = join_path(plan_.Odir2, line + " - Flow");
            const std::string advice =
                plan_.hdf5_file.has_dataset(old_name)
                    ? "The plan holds only " + quoted(line + " - Flow") +
                          ", written by HEC-RAS 5.x: run the plan again in HEC-RAS 6 or later."
                    : "In HEC-RAS, give the line " + quoted(line) +
                          " a boundary condition in the unsteady flow data (or remove it from the geometry), "
                          "then run the plan again.";
            out_.problems.push_back(line + kFlowPerFaceSuffix + ": missing, and no " + quoted(line + kFlowPerCellSuffix) +
                                    " either (" + face_path + "). " + advice);
        }
    }

    void agree(const std::optional<DatasetInfo>& a, std::size_t ka, const char* a_name, const char* a_what,
               const std::optional<DatasetInfo>& b, std::size_t kb, const char* b_name, const char* b_what)
    {
        const auto na = dim(a, ka);
        const auto nb = dim(b, kb);
        if (!na || !nb || *na == *nb) return;
        out_.problems.push_back(std::string(a_name) + ": has " + std::to_string(*na) + " " + a_what + " but " +
                                b_name + " has " + std::to_string(*nb) + " " + b_what +
                                ". The results and the geometry do not belong together: run the plan again in "
                                "HEC-RAS.");
    }

    const PlanResults& plan_;
    PlanCheck& out_;
};

void read_plan_texts(const PlanResults& plan, PlanCheck& out)
{
    bool interval_seen = false;
    for (const TextAttribute& attribute : plan.hdf5_file.attributes(kPlanInformationGroup)) {
        if (!attribute.text) continue;
        if (attribute.name == kOutputIntervalAttribute) {
            interval_seen = true;
            out.interval_text = attribute.text;
            const IntervalReading reading = read_output_interval(*attribute.text);
            out.output_interval_seconds = reading.seconds;
            if (!reading.readable || !reading.seconds)
                out.problems.push_back("Output interval: " + quoted(*attribute.text) +
                                       " is no number of SEC, MIN, HR, HOUR or DAY. In HEC-RAS, set the plan's "
                                       "output interval in seconds, minutes, hours or days, then run the plan "
                                       "again.");
        } else if (attribute.name == kStartTimeAttribute) {
            out.start = read_start_time(*attribute.text);
            if (!out.start)
                out.problems.push_back("Start date-time: " + quoted(*attribute.text) +
                                       " cannot be read as a date and time. Check the plan's simulation "
                                       "time window in HEC-RAS and run the plan again.");
        }
    }
    if (!interval_seen)
        out.problems.push_back(std::string("Output interval: the plan records no \"") + kOutputIntervalAttribute +
                               "\". In HEC-RAS, set the plan's output interval, then run the plan again.");
}

}  // namespace

PlanCheck check_plan_datasets(const PlanResults& plan)
{
    PlanCheck out;
    out.plan = plan.plan;
    out.area = plan.Name;
    out.boundary_names = plan.boundary_names;
    out.output_interval_seconds = plan.output_interval_seconds;
    out.start = plan.start;
    DatasetChecker(plan, out).run();
    return out;
}

PlanCheck check_plan(const std::string& path)
{
    const std::string areas_group = kFlowAreasGroup;
    PlanCheck out;
    out.plan = path;
    PlanResults plan = open_plan(path);
    const PlanFile& file = plan.hdf5_file;

    // A geometry file has mesh tables but neither results nor plan data:
    // say so alone, not what follows from it.
    if (!file.has_group("/Results") && !file.has_group("/Plan Data") &&
        file.has_group("/Geometry")) {
        out.problems.push_back(kGeometryFileProblem);
        return out;
    }

    const std::string series = areas_group.substr(0, areas_group.rfind('/'));
    try {
        read_flow_area(plan);
        out.area = plan.Name;
    } catch (const Error& e) {
        out.problems.push_back(std::string("2D flow area: ") + e.what());
    }
    read_boundary_names(plan);
    out.boundary_names = plan.boundary_names;
    const bool area_series = file.has_group(areas_group) && !file.member_names(areas_group).empty();
    if (!file.has_group(series)) {
        // Neither the areas' series nor the boundary output can be there.
        out.problems.push_back("Time series: the plan has no time series output (" + series + "). " +
                               kRunToCompletion);
    } else {
        if (out.area && !area_series)
            out.problems.push_back("2D flow area: the plan has no 2D time series output (" + areas_group +
                                   "). " + kRunToCompletion);
        if (!file.has_group(kBoundaryConditionsGroup))
            out.problems.push_back("Boundary lines: the plan has no boundary condition output (" +
                                   without_trailing_slash(kBoundaryConditionsGroup) +
                                   "); HEC-RAS 5.x does not write it. Run the plan again in HEC-RAS 6 or later.");
    }

    if (file.has_group(kPlanInformationGroup))
        read_plan_texts(plan, out);
    else  // the likeliest cause of the rest: put it first
        out.problems.insert(out.problems.begin(),
                            std::string("Plan information: missing (") + without_trailing_slash(kPlanInformationGroup) +
                                "). Choose the plan results file (.p##.hdf) that HEC-RAS wrote when it ran the "
                                "plan, not a geometry file.");

    if (out.area && area_series) DatasetChecker(plan, out).run();
    return out;
}

std::vector<std::string> report_lines(const PlanCheck& in)
{
    std::vector<std::string> lines;
    const auto join = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
        return text.empty() ? std::string("none") : text;
    };

    // Only what the file tells: a fact it does not hold is left out, and the
    // problems below say why.
    lines.push_back("Plan results file: " + in.plan);
    if (in.area) {
        lines.push_back("2D flow area: " + *in.area);
        lines.push_back("Boundary lines offered: " + join(in.boundary_names));
    }
    if (in.output_interval_seconds || in.interval_text) {
        std::string interval =
            in.output_interval_seconds ? number_text(*in.output_interval_seconds) + " s" : std::string("unreadable");
        if (in.interval_text) interval += " (" + quoted(*in.interval_text) + ")";
        lines.push_back("Output interval: " + interval);
    }
    if (in.start) lines.push_back("Start date-time: " + start_time_text(*in.start));
    if (in.time_steps) lines.push_back("Output time steps: " + std::to_string(*in.time_steps));
    if (in.cells) {
        std::string cells = "Cells: " + std::to_string(*in.cells);
        if (in.real_cells) {
            cells += " (" + std::to_string(*in.real_cells) + " real";
            if (*in.cells > *in.real_cells)
                cells += ", " + std::to_string(*in.cells - *in.real_cells) + " ghost cells on the perimeter";
            cells += ")";
        }
        lines.push_back(cells);
    }
    if (in.faces) lines.push_back("Faces: " + std::to_string(*in.faces));

    if (!in.datasets.empty()) {
        lines.push_back("");
        lines.push_back("Datasets:");
        std::size_t width = 0;
        for (const DatasetCheck& d : in.datasets) width = std::max(width, d.label.size());
        for (const DatasetCheck& d : in.datasets) {
            std::string line = d.info ? "  present  " : d.needed ? "  MISSING  " : "  absent   ";
            line += d.label + std::string(width - d.label.size() + 2, ' ');
            if (d.info)
                line += shape_text(d.info->shape) + " " + std::string(element_type_name(d.info->type));
            else
                line += d.path;
            if (!d.note.empty()) line += "  (" + d.note + ")";
            lines.push_back(line);
        }
    }
    lines.push_back("");
    if (in.ready()) {
        lines.push_back("Ready: the plan holds everything the conversion needs.");
    } else {
        lines.push_back("What to do:");
        for (const std::string& problem : in.problems) lines.push_back("  - " + problem);
        lines.push_back("Not ready: " + std::to_string(in.problems.size()) +
                        (in.problems.size() == 1 ? " thing stops" : " things stop") + " the conversion.");
    }
    return lines;
}

}  // namespace vantrel
