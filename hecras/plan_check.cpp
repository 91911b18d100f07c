/*
 * Inspects a plan results file for a chosen 2D flow area and gathers into a PlanCheck what a
 * conversion would need: each dataset found or missing, the fallbacks in use, and the problems
 * with advice. check_plan reads the area, units and boundary names into the plan value, then reads
 * the output interval and start time, and lastly runs DatasetChecker, which records each dataset
 * and compares their dimensions. All steps append to the one PlanCheck, so rows, fallbacks and
 * problems keep the order they were found in, except the missing plan information, which is put
 * first. report_lines turns the finished PlanCheck into console lines ending with a ready verdict
 * or a list of what to do.
 */
#include "hecras/plan_check.h"
#include "hecras/volume_accounting.h"
#include "hecras/water_paths.h"

#include <algorithm>

#include "hecras/boundary_lines.h"
#include "hecras/dataset_advice.h"
#include "hecras/dataset_reader.h"
#include "hecras/face_flow_rebuild.h"
#include "hecras/face_flows.h"
#include "hecras/plan_access.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_information.h"
#include "support/error.h"
#include "support/number_text.h"
#include "support/text_list.h"

namespace vantrel {

namespace {

// The k-th extent of a dataset's shape, nullopt when the dataset is absent or has at most k
// dimensions; shape {120, 5000} gives 5000 for k = 1 and nullopt for k = 2.
std::optional<std::size_t> dim(const std::optional<DatasetInfo>& info, std::size_t k)
{
    if (!info || info->shape.size() <= k) return std::nullopt;
    return info->shape[k];
}

// Adds one DatasetCheck row to out_ per dataset, with problems and fallbacks beside them; several
// steps edit out_.datasets.back(), so each note must come right after the push of its own row.
class DatasetChecker {
public:
    DatasetChecker(const PlanResults& plan, PlanCheck& out) : plan_(plan), out_(out) {}

    void run()
    {
        // Each check records the dataset's row and returns its header, nullopt when absent, for
        // the counts and comparisons below.
        const auto water = check(kWaterSurface, output_path(plan_, kWaterSurface), kRunToCompletionAdvice);
        const auto volume = check_cell_volume();
        const std::string flow_path = face_flow_path(plan_);
        std::optional<DatasetInfo> flow;
        // Rebuilt flows get a row with no header and needed false, which prints as absent rather
        // than missing; flow stays nullopt, so no flow dimension is compared.
        if (face_flow_is_rebuilt(plan_)) {
            out_.datasets.push_back({kFaceFlow, flow_path, std::nullopt, false,
                                     "computed from \"" + std::string(kFaceVelocity) + "\" and the face area tables"});
            out_.fallbacks.push_back(rebuilt_face_flow_line(plan_));
        } else {
            flow = check(kFaceFlow, flow_path, tick_output_advice(kFaceFlow));
        }
        // flow_path differs from the "Face Flow" path only when the 5.x name was chosen, and then
        // the last row is the flow row just pushed.
        if (flow && flow_path != output_path(plan_, kFaceFlow)) {
            out_.datasets.back().note = "read as \"Face Q\", the HEC-RAS 5.x name";
            out_.fallbacks.push_back(std::string(kFaceFlow) + ": absent; read as \"" + kFaceFlowBefore6 +
                                     "\", the HEC-RAS 5.x name");
        }
        const auto velocity = check(kFaceVelocity, output_path(plan_, kFaceVelocity), tick_output_advice(kFaceVelocity));

        const auto faces = check(kFacesCellIndexes, geometry_path(plan_, kFacesCellIndexes), kMeshTablesAdvice);
        const auto areas = check(kCellsSurfaceArea, geometry_path(plan_, kCellsSurfaceArea), kMeshTablesAdvice);
        const auto bottoms =
            check(kCellsMinimumElevation, geometry_path(plan_, kCellsMinimumElevation), kMeshTablesAdvice);

        // HEC-RAS 5.0.0 keeps no boundary lines in the geometry: their series stand in.
        const bool from_series = boundary_lines_from_series(plan_);
        const std::string series_note = "lines and faces from the \"- Flow\" and \"- Stage\" series";
        // When the lines come from the series, the two boundary datasets are not needed: their
        // absence adds no problem, and their note says where the lines come from instead.
        const auto attributes = check(kBoundaryAttributes, boundary_path(plan_, kBoundaryAttributes), kBoundaryLinesAdvice,
                                      !from_series);
        if (from_series) out_.datasets.back().note = series_note;
        const auto external = check(kExternalFaces, boundary_path(plan_, kExternalFaces), kBoundaryLinesAdvice, !from_series);
        if (from_series) out_.datasets.back().note = series_note;
        // Listed only when there: a plan without it converts as well.
        check(kInternalFaces, boundary_path(plan_, kInternalFaces), {}, false);
        // The last row is the internal faces' row; when absent it is removed rather than shown.
        if (!out_.datasets.back().info) out_.datasets.pop_back();
        check_external_fields(external);
        check_lines(attributes, external);

        out_.time_steps = dim(water, 0);
        // Cells come from the water surface columns, else the cell bottoms, else the surface
        // areas; faces from the face table rows, else the flow columns.
        out_.cells = dim(water, 1) ? dim(water, 1) : dim(bottoms, 0) ? dim(bottoms, 0) : dim(areas, 0);
        out_.faces = dim(faces, 0) ? dim(faces, 0) : dim(flow, 1);
        // A negative cell count is not taken as a real cell count.
        if (const auto real = read_real_cell_count(plan_); real && *real >= 0)
            out_.real_cells = static_cast<std::size_t>(*real);

        // Each agree reports a mismatch only when both extents are known; a water surface of 120 x
        // 5000 against 4990 cell bottoms gives one problem.
        agree(water, 1, kWaterSurface, "cell columns", bottoms, 0, kCellsMinimumElevation, "cells");
        agree(areas, 0, kCellsSurfaceArea, "cells", bottoms, 0, kCellsMinimumElevation, "cells");
        agree(flow, 1, kFaceFlow, "face columns", faces, 0, kFacesCellIndexes, "faces");
        agree(velocity, 1, kFaceVelocity, "face columns", faces, 0, kFacesCellIndexes, "faces");
        agree(volume, 0, kCellVolume, "output times", water, 0, kWaterSurface, "output times");
        agree(flow, 0, kFaceFlow, "output times", water, 0, kWaterSurface, "output times");
        agree(velocity, 0, kFaceVelocity, "output times", water, 0, kWaterSurface, "output times");
        // A face table of another shape is reported even though its first extent was already taken
        // as the face count.
        if (faces && (faces->shape.size() != 2 || faces->shape[1] != 2))
            out_.problems.push_back(std::string(kFacesCellIndexes) + ": has shape " + shape_text(faces->shape) +
                                    " instead of faces x 2. " + kMeshTablesAdvice);
    }

private:
    // "Cell Volume", or the stage-storage tables that stand in for it.
    std::optional<DatasetInfo> check_cell_volume()
    {
        // A stored "Cell Volume" is a needed row and its header is returned for the output-time
        // comparison.
        const std::string path = output_path(plan_, kCellVolume);
        const auto info = find_dataset_info(file_of(plan_), path);
        if (info) {
            out_.datasets.push_back({kCellVolume, path, info, true, {}});
            return info;
        }
        const std::string info_path = geometry_path(plan_, kCellsVolumeElevationInfo);
        const std::string values_path = geometry_path(plan_, kCellsVolumeElevationValues);
        const auto tables = find_dataset_info(file_of(plan_), info_path);
        const auto values = find_dataset_info(file_of(plan_), values_path);
        // With both stage-storage datasets the volume is computed, so the row is not needed and
        // nullopt is returned: no output times are compared for it.
        if (tables && values) {
            out_.datasets.push_back({kCellVolume, path, std::nullopt, false, "computed from the stage-storage tables"});
            out_.fallbacks.push_back(std::string(kCellVolume) + ": absent; computed from the stage-storage tables");
            return std::nullopt;
        }
        out_.datasets.push_back({kCellVolume, path, std::nullopt, true, {}});
        // The message names the table that is missing: the values path when the info table is
        // there, the info path otherwise.
        out_.problems.push_back(std::string(kCellVolume) + ": missing (" + path + "), and so are the stage-storage "
                                "tables (" + (tables ? values_path : info_path) + ") it could be computed from. " +
                                tick_output_advice(kCellVolume));
        return std::nullopt;
    }

    std::optional<DatasetInfo> check(const std::string& label, const std::string& path, const std::string& advice,
                                     bool needed = true)
    {
        // A row is added whether found or not; a missing needed dataset also adds a problem with
        // its advice, a missing unneeded one only prints as absent.
        DatasetCheck item{label, path, find_dataset_info(file_of(plan_), path), needed, {}};
        if (!item.info && needed) out_.problems.push_back(label + ": missing (" + path + "). " + advice);
        out_.datasets.push_back(item);
        return item.info;
    }

    void check_external_fields(const std::optional<DatasetInfo>& external)
    {
        if (!external) return;
        const std::string path = boundary_path(plan_, kExternalFaces);
        std::vector<std::string> fields;
        // Field names are read only from a compound type; any other type leaves the list empty, so
        // both fields are reported missing.
        if (external->type == ElementType::Compound) fields = compound_field_names(file_of(plan_), path);
        for (const char* field : {kLineIdField, kFaceIndexField})
            if (std::find(fields.begin(), fields.end(), field) == fields.end())
                out_.problems.push_back(std::string(kExternalFaces) + ": has no field \"" + field + "\" (" + path +
                                        "). " + kBoundaryLinesAdvice);
    }

    // The run reads a flow series for every line of the area in
    // "Attributes"; lines offered but not in it are checked too.
    void check_lines(const std::optional<DatasetInfo>& attributes, const std::optional<DatasetInfo>& external)
    {
        // lines[k] and ids[k] stay in step for the area's record lines; names appended later from
        // boundary_names have no entry in ids, so their columns are never compared with a face
        // count.
        std::vector<std::string> lines;
        std::vector<std::size_t> ids;  // record positions, for the face counts
        if (attributes && attributes->type == ElementType::Compound) {
            const std::vector<BoundaryLineRecord> records = read_boundary_line_records(plan_);
            for (std::size_t i = 0; i < records.size(); ++i)
                if (is_line_of_area(records[i], plan_.area)) {
                    lines.push_back(records[i].name);
                    ids.push_back(i);
                }
        }
        std::vector<std::size_t> faces_of_line;
        // faces_of_line[id] counts the faces per line_id; faces with line ids 0, 2, 2 give {1, 0,
        // 2}, and faces with a negative id are not counted.
        if (external && external->type == ElementType::Compound) {
            try {
                // The run's face list: internal faces join when their fields match.
                BoundaryFaces faces = read_external_faces(plan_);
                // Internal faces join only when present and their field names equal the external
                // ones.
                if (const auto internal = read_internal_faces(plan_); internal && internal->field_names == faces.field_names)
                    faces.records.insert(faces.records.end(), internal->records.begin(), internal->records.end());
                for (const BoundaryFace& face : faces.records)
                    if (face.line_id >= 0) {
                        const std::size_t id = static_cast<std::size_t>(face.line_id);
                        // The count vector grows to fit each id, new entries starting at 0.
                        if (faces_of_line.size() <= id) faces_of_line.resize(id + 1, 0);
                        ++faces_of_line[id];
                    }
            } catch (const Error& e) {
                // Inspect reports rather than stops: a missing field is
                // reported above, any other failure here.
                faces_of_line.clear();
                // A read failure clears the counts so no columns are compared; its error is added
                // only when check_external_fields, which ran first, has reported no missing field,
                // tested by the "has no field" prefix.
                const std::string start = std::string(kExternalFaces) + ": has no field";
                if (std::none_of(out_.problems.begin(), out_.problems.end(),
                                 [&](const std::string& p) { return p.rfind(start, 0) == 0; }))
                    out_.problems.push_back(std::string(kExternalFaces) + ": " + e.what() + ". " + kBoundaryLinesAdvice);
            }
        }
        // A connection offered as a boundary has its flows in its own group, not a line's series.
        for (const std::string& name : plan_.boundary_names)
            if (std::find(lines.begin(), lines.end(), name) == lines.end() &&
                std::find(plan_.connection_boundaries.begin(), plan_.connection_boundaries.end(), name) ==
                    plan_.connection_boundaries.end())
                lines.push_back(name);

        for (const std::string& line : lines) {
            // Three series are looked for per line: per face, per cell, and the 5.x one.
            const std::string face_path = line_flow_per_face_path(plan_, line);
            const std::string cell_path = line_flow_per_cell_path(plan_, line);
            const std::string before6_path = line_flow_before6_path(plan_, line);
            const auto per_face = find_dataset_info(file_of(plan_), face_path);
            const auto per_cell = find_dataset_info(file_of(plan_), cell_path);
            // The 5.x series is looked up only when neither current series is there.
            const auto before6 = per_face || per_cell ? std::nullopt : find_dataset_info(file_of(plan_), before6_path);
            // One row per line: the series the run reads, or the one it lacks.
            if (per_face || (!per_cell && !before6)) {
                out_.datasets.push_back({line + kFlowPerFaceSuffix, face_path, per_face, true, {}});
            } else if (per_cell) {
                out_.datasets.push_back({line + kFlowPerCellSuffix, cell_path, per_cell, true,
                                         "read instead of " + quoted(line + kFlowPerFaceSuffix)});
            } else {
                out_.datasets.push_back({line + kFlowBefore6Suffix, before6_path, before6, true,
                                         "HEC-RAS 5.x series, read in place of the per-face one"});
                out_.fallbacks.push_back(line + kFlowPerFaceSuffix + ": absent; read from " +
                                         quoted(line + kFlowBefore6Suffix) +
                                         " (HEC-RAS 5.x), each column placed by its ghost cell");
            }
            if (per_face || per_cell || before6) {
                // Columns that their dataset does not place must match the line's faces one to one.
                const std::size_t k = static_cast<std::size_t>(&line - lines.data());
                const std::string& path = per_face ? face_path : per_cell ? cell_path : before6_path;
                const DatasetInfo& info = per_face ? *per_face : per_cell ? *per_cell : *before6;
                // Columns are compared only for a record line with a known face count, a 2-D
                // dataset and neither a column-faces nor a column-cells attribute; 6 columns for a
                // line with 5 faces then make a problem.
                if (k < ids.size() && ids[k] < faces_of_line.size() && info.shape.size() == 2 &&
                    !read_integer_list_attribute(file_of(plan_), path, kColumnFacesAttribute) &&
                    !read_integer_list_attribute(file_of(plan_), path, kColumnCellsAttribute) &&
                    info.shape[1] != faces_of_line[ids[k]])
                    out_.problems.push_back(
                        path.substr(path.rfind('/') + 1) + ": holds " + std::to_string(info.shape[1]) +
                        " columns for the " + std::to_string(faces_of_line[ids[k]]) + " faces of line " +
                        quoted(line) + " and does not name their faces, so they cannot be placed. Run the plan "
                        "again in HEC-RAS 6 or later, which names the face of each column.");
                // Any of the three series ends this line's checks; only a line with none reaches
                // the missing problem below.
                continue;
            }
            out_.problems.push_back(line + kFlowPerFaceSuffix + ": missing, and no " + quoted(line + kFlowPerCellSuffix) +
                                    " either (" + face_path + "). " + line_advice(line));
        }
    }

    // Compares extent ka of a with extent kb of b and adds one problem naming both counts when
    // they differ; an absent dataset or missing extent skips the comparison.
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
    const PlanTimeTexts texts = read_plan_time_texts(file_of(plan));
    // An interval read from an attribute other than kOutputIntervalAttribute is the HEC-RAS 5.0
    // one and is noted as a fallback.
    if (texts.interval) {
        out.interval_text = texts.interval;
        if (*texts.interval_attribute != kOutputIntervalAttribute)
            out.fallbacks.push_back(std::string(kOutputIntervalAttribute) + ": absent; read from " +
                                    quoted(*texts.interval_attribute) + " (HEC-RAS 5.0)");
        const IntervalReading reading = read_output_interval(*texts.interval);
        // Seconds that are read but not usable are a problem and leave output_interval_seconds
        // unset; otherwise the reading is kept, and text that is unreadable or yields no seconds
        // is a problem.
        if (reading.seconds && !is_usable_interval(*reading.seconds)) {
            out.problems.push_back("Output interval: " +
                                   output_interval_problem_text(plan.path, *texts.interval, *texts.interval_attribute) +
                                   ". In HEC-RAS, set the plan's output interval to a positive time, then "
                                   "run the plan again.");
        } else {
            out.output_interval_seconds = reading.seconds;
            if (!reading.readable || !reading.seconds)
                out.problems.push_back("Output interval: " + quoted(*texts.interval) +
                                       " is no number of SEC, MIN, HR, HOUR or DAY. In HEC-RAS, set the plan's "
                                       "output interval in seconds, minutes, hours or days, then run the plan "
                                       "again.");
        }
    } else {
        // Without an interval text no interval is kept, so report_lines prints no interval line.
        out.problems.push_back(std::string("Output interval: the plan records no \"") + kOutputIntervalAttribute +
                               "\". In HEC-RAS, set the plan's output interval, then run the plan again.");
    }
    // A missing start time adds no problem here; only text that cannot be read as a date and time
    // does.
    if (texts.start) {
        if (*texts.start_attribute != kStartTimeAttribute)
            out.fallbacks.push_back(std::string(kStartTimeAttribute) + ": absent; the start of " +
                                    quoted(*texts.start_attribute) + " (HEC-RAS 5.0)");
        out.start = read_start_time(*texts.start);
        if (!out.start)
            out.problems.push_back("Start date-time: " + quoted(*texts.start) +
                                   " cannot be read as a date and time. Check the plan's simulation "
                                   "time window in HEC-RAS and run the plan again.");
    }
}

}  // namespace

namespace {

// Every area with its cell counts. A count that cannot be read is reported
// with its reason beside the area, not as a problem: the area may not be
// the one converted.
std::vector<AreaSummary> area_summaries(const PlanFile& file)
{
    // Each count is tried on its own, so a failure in one still lets the other be shown, and each
    // error text is kept beside the area.
    std::vector<AreaSummary> out;
    for (const std::string& name : flow_area_names(file)) {
        AreaSummary area{name, std::nullopt, std::nullopt, {}};
        try {
            if (const auto real = read_real_cell_count(file, name); real && *real >= 0)
                area.real_cells = static_cast<std::size_t>(*real);
        } catch (const Error& e) {
            area.unreadable.push_back(e.what());
        }
        try {
            // The bottoms' first extent includes the ghost cells, as the report line for such a
            // count says.
            const std::string bottoms = join_path(std::string("/Geometry/2D Flow Areas/") + name, kCellsMinimumElevation);
            if (const auto info = find_dataset_info(file, bottoms); info && !info->shape.empty())
                area.cells = info->shape[0];
        } catch (const Error& e) {
            area.unreadable.push_back(e.what());
        }
        out.push_back(std::move(area));
    }
    return out;
}

}  // namespace

PlanCheck check_plan(const std::string& path, const std::string& area) { return check_plan(open_plan(path), area); }

PlanCheck check_plan(PlanResults plan, const std::string& area)
{
    const std::string areas_group = kFlowAreasGroup;
    PlanCheck out;
    out.plan = plan.path;
    // file_of throws when the plan value holds no open file, so nothing is checked for such a
    // value.
    const PlanFile& file = file_of(plan);

    // A geometry file has mesh tables but neither results nor plan data:
    // say so alone, not what follows from it.
    if (!file.has_group("/Results") && !file.has_group("/Plan Data") &&
        file.has_group("/Geometry")) {
        out.problems.push_back(kGeometryFileProblem);
        return out;
    }

    // series is the parent group of the areas' group: the path up to its last '/', so a/b/c gives
    // a/b.
    const std::string series = areas_group.substr(0, areas_group.rfind('/'));
    try {
        read_flow_area(plan, area);
        out.area = plan.area;
    } catch (const Error& e) {
        // Inspect reports rather than stops: the rest of the file is still checked.
        out.problems.push_back(std::string("2D flow area: ") + e.what());
        // With a named area that cannot be read the check stops here; with none named it goes on
        // and lists the file's areas.
        if (!area.empty()) return out;
    }
    out.areas = area_summaries(file);
    // Accounting and water paths need an area that was read.
    if (out.area) {
        out.accounting = plan_accounting_lines(plan);
        const WaterPaths paths = water_paths(plan);
        out.water_paths = paths.lines;
        out.water_paths.insert(out.water_paths.end(), paths.checks.begin(), paths.checks.end());
    }
    read_units_system(plan);
    out.units = plan.units;
    read_boundary_names(plan);
    out.boundary_names = plan.boundary_names;
    // Each offered name takes the area of a record of that name for the plan's area, the last such
    // record when several match; a name without one keeps no area.
    if (const auto records = find_boundary_line_records(plan))
        for (const std::string& name : plan.boundary_names) {
            OfferedLine line{name, std::nullopt};
            for (const BoundaryLineRecord& record : *records)
                if (record.name == name && is_line_of_area(record, plan.area)) line.area = record.area;
            out.offered_lines.push_back(std::move(line));
        }
    // The areas' series count as there only when the group exists and has members.
    const bool area_series = file.has_group(areas_group) && !file.member_names(areas_group).empty();
    if (!file.has_group(series)) {
        // Neither the areas' series nor the boundary output can be there.
        out.problems.push_back("Time series: the plan has no time series output (" + series + "). " +
                               kRunToCompletionAdvice);
    } else {
        if (out.area && !area_series)
            out.problems.push_back("2D flow area: the plan has no 2D time series output (" + areas_group +
                                   "). " + kRunToCompletionAdvice);
        if (!file.has_group(kBoundaryConditionsGroup)) {
            // Without the boundary condition group, lines taken from the flow series or from the
            // line records are a fallback; with neither source it is a problem.
            if (plan.boundary_source == BoundaryNameSource::FlowSeries)
                out.fallbacks.push_back("Boundary lines: no " + std::string(kBoundaryLinesGroup) +
                                        ", as HEC-RAS 5.0.0 writes; the lines are those of the area's \"- Flow\" "
                                        "and \"- Stage\" series, each face found by its ghost cell (\"Cells\")");
            else if (plan.boundary_source == BoundaryNameSource::LineRecords)
                out.fallbacks.push_back("Boundary lines: no boundary condition output (" +
                                        without_trailing_slash(kBoundaryConditionsGroup) +
                                        "), as HEC-RAS 5.x writes; the lines are taken from " +
                                        boundary_path(plan, kBoundaryAttributes));
            else
                out.problems.push_back("Boundary lines: the plan has no boundary condition output (" +
                                       without_trailing_slash(kBoundaryConditionsGroup) + ") and no lines in " +
                                       boundary_path(plan, kBoundaryAttributes) + ". " + kBoundaryLinesAdvice);
        }
    }

    // The interval and start time are read only from the plan information group.
    if (file.has_group(kPlanInformationGroup))
        read_plan_texts(plan, out);
    else  // the likeliest cause of the rest: put it first
        out.problems.insert(out.problems.begin(),
                            std::string("Plan information: missing (") + without_trailing_slash(kPlanInformationGroup) +
                                "). Choose the plan results file (.p##.hdf) that HEC-RAS wrote when it ran the "
                                "plan, not a geometry file.");

    // The dataset checks and the suggested roles need both an area and its series.
    if (out.area && area_series) {
        DatasetChecker(plan, out).run();
        try {
            out.suggested_roles = suggest_boundary_roles(plan);
        } catch (const Error& e) {
            // The check reports rather than stops; a dataset already named
            // among the problems is not named again.
            if (out.problems.empty()) out.problems.push_back(std::string("Suggested outlets: ") + e.what());
        }
    }
    return out;
}

std::vector<std::string> report_lines(const PlanCheck& in)
{
    std::vector<std::string> lines;
    // Joins names with ", "; an empty list gives "none".
    const auto join = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
        return text.empty() ? std::string("none") : text;
    };

    // Only what the file tells: a fact it does not hold is left out, and the
    // problems below say why.
    lines.push_back("Plan results file: " + in.plan);
    if (in.area) lines.push_back("2D flow area: " + *in.area);
    if (!in.areas.empty()) {
        lines.push_back("2D flow areas in the plan:");
        for (const AreaSummary& a : in.areas) {
            std::string line = "  " + a.name + ": ";
            if (a.real_cells) line += std::to_string(*a.real_cells) + " cells";
            else if (a.cells) line += std::to_string(*a.cells) + " cells with the ghost cells";
            else line += "cell count unknown";
            for (const std::string& why : a.unreadable) line += " (" + why + ")";
            if (in.area && a.name == *in.area) line += " (converted)";
            lines.push_back(line);
        }
    }
    if (in.units) lines.push_back("Units: " + *in.units);
    if (in.area) {
        // Areas are shown beside the offered lines only when every boundary name has an offered
        // entry; otherwise the bare names are listed.
        if (in.offered_lines.size() == in.boundary_names.size() && !in.offered_lines.empty()) {
            std::vector<std::string> named;
            for (const OfferedLine& l : in.offered_lines)
                named.push_back(l.name + (l.area ? " (area " + *l.area + ")" : std::string()));
            lines.push_back("Boundary lines offered: " + join(named));
        } else {
            lines.push_back("Boundary lines offered: " + join(in.boundary_names));
        }
    }
    if (!in.suggested_roles.empty()) {
        lines.push_back("Boundary lines, their condition type and suggested role:");
        for (const SuggestedRole& role : in.suggested_roles) lines.push_back("  " + suggested_role_text(role));
    }
    if (in.output_interval_seconds || in.interval_text) {
        // Seconds are kept only when usable, so text that reads to seconds with none kept is "not
        // a positive time", and text that does not read is "unreadable".
        std::string interval = in.output_interval_seconds ? number_text(*in.output_interval_seconds) + " s"
                               : in.interval_text && read_output_interval(*in.interval_text).seconds
                                   ? std::string("not a positive time")
                                   : std::string("unreadable");
        if (in.interval_text) interval += " (" + quoted(*in.interval_text) + ")";
        lines.push_back("Output interval: " + interval);
    }
    if (in.start) lines.push_back("Start date-time: " + start_time_text(*in.start));
    if (in.time_steps) lines.push_back("Output time steps: " + std::to_string(*in.time_steps));
    if (in.cells) {
        std::string cells = "Cells: " + std::to_string(*in.cells);
        if (in.real_cells) {
            cells += " (" + std::to_string(*in.real_cells) + " real";
            // Ghost cells are the cells beyond the real ones: 5040 cells with 5000 real print as
            // "5040 (5000 real, 40 ghost cells on the perimeter)".
            if (*in.cells > *in.real_cells)
                cells += ", " + std::to_string(*in.cells - *in.real_cells) + " ghost cells on the perimeter";
            cells += ")";
        }
        lines.push_back(cells);
    }
    if (in.faces) lines.push_back("Faces: " + std::to_string(*in.faces));
    for (const std::string& line : in.accounting) lines.push_back(line);
    for (const std::string& line : in.water_paths) lines.push_back(line);

    if (!in.datasets.empty()) {
        lines.push_back("");
        lines.push_back("Datasets:");
        std::size_t width = 0;
        // Labels are padded to the longest one plus two spaces: beside a 14-character label, a
        // 10-character one gets 6 spaces.
        for (const DatasetCheck& d : in.datasets) width = std::max(width, d.label.size());
        for (const DatasetCheck& d : in.datasets) {
            // The three statuses are padded to one width so the labels line up.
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
    if (!in.fallbacks.empty()) {
        lines.push_back("");
        lines.push_back("Made up for:");
        for (const std::string& note : in.fallbacks) lines.push_back("  - " + note);
    }
    lines.push_back("");
    if (in.ready()) {
        if (in.fallbacks.empty()) {
            lines.push_back("Ready: the plan holds everything the conversion needs.");
        } else {
            std::vector<std::string> labels;
            // Each fallback's label is its text before the first ':', so "Cell Volume: absent;
            // ..." gives "Cell Volume".
            for (const std::string& note : in.fallbacks) labels.push_back(note.substr(0, note.find(':')));
            lines.push_back("Ready, with the fallbacks above for: " + join(labels) + ".");
        }
    } else {
        lines.push_back("What to do:");
        for (const std::string& problem : in.problems) lines.push_back("  - " + problem);
        // One problem reads "thing stops", any other count "things stop".
        lines.push_back("Not ready: " + std::to_string(in.problems.size()) +
                        (in.problems.size() == 1 ? " thing stops" : " things stop") + " the conversion.");
    }
    return lines;
}

}  // namespace vantrel
