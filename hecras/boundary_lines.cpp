/*
 * Reads a plan's boundary condition lines from the boundary "Attributes", "External Faces" and
 * "Internal Faces" datasets, or derives them when the file has no boundary lines group but the
 * area's flow and stage series name lines. In that case the series member names give the lines,
 * and the "Cells" attribute of each series gives the ghost cells from which the faces are found.
 * boundary_lines_from_series decides which source is used, and the record and external-face
 * readers ask it first, so records and external faces come from the same source. A line's ID is
 * its position: in the "Attributes" records, or in the derived name list.
 */
#include "hecras/boundary_lines.h"

#include <algorithm>
#include <variant>

#include "hecras/dataset_advice.h"
#include "hecras/dataset_reader.h"
#include "hecras/plan_access.h"
#include "hecras/plan_paths.h"
#include "support/error.h"
#include "support/text_list.h"

namespace vantrel {

// The names come from whichever compound field is first, whatever it is called. A dataset with no
// fields throws rather than returning an empty list.
std::vector<std::string> read_boundary_line_names(const PlanResults& plan)
{
    const std::string path = boundary_path(plan, kBoundaryAttributes);
    const std::vector<std::string> fields = compound_field_names(file_of(plan), path);
    if (fields.empty()) throw Error(file_of(plan).describe() + "has a dataset " + path + " with no fields");
    return read_text_field(file_of(plan), path, fields.front());
}

namespace {

// The lines named by the area's "<line> - Flow" and "<line> - Stage" series, in member order.
std::vector<std::string> series_line_names(const PlanResults& plan)
{
    std::vector<std::string> names;
    // An empty group path, or a group absent from the file, gives no names, and
    // boundary_lines_from_series then reports false.
    if (plan.boundary_series_group.empty() || !file_of(plan).has_group(plan.boundary_series_group)) return names;
    for (const std::string& member : file_of(plan).member_names(plan.boundary_series_group))
        for (const std::string& suffix : {std::string(kFlowBefore6Suffix), std::string(kStageBefore6Suffix)})
            if (ends_with(member, suffix)) {
                // Strips the suffix, so a member "<line> - Flow" gives "<line>". A member that is
                // only the suffix gives an empty name, which is dropped.
                const std::string name = member.substr(0, member.size() - suffix.size());
                // A line with both a Flow and a Stage member would otherwise appear twice. The
                // name is kept at its first appearance, and that position becomes the line's ID.
                if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            }
    return names;
}

std::vector<BoundaryLineRecord> series_line_records(const PlanResults& plan)
{
    std::vector<BoundaryLineRecord> records;
    // Every derived line is placed in the plan's own area.
    for (const std::string& name : series_line_names(plan)) records.push_back({name, plan.area});
    return records;
}

// Each line's faces found through the ghost cells its series names ("Cells").
BoundaryFaces series_line_faces(const PlanResults& plan)
{
    BoundaryFaces out;
    // These are the names read_external_faces reads by, so read_boundary_face_list can compare
    // them with the fields of "Internal Faces".
    out.field_names = {kLineIdField, kFaceIndexField};
    const std::vector<std::string> names = series_line_names(plan);
    if (names.empty()) return out;
    // The faces' cell index table, flattened whatever its stored integer type, so that face f has
    // its two cells at pairs[2f] and pairs[2f+1].
    const AnyArray cells = read_array(file_of(plan), geometry_path(plan, kFacesCellIndexes));
    const std::vector<std::int64_t> pairs =
        std::visit([](const auto& a) { return std::vector<std::int64_t>(a.data.begin(), a.data.end()); }, cells);
    for (std::size_t id = 0; id < names.size(); ++id) {
        // The Flow series' "Cells" attribute wins. The Stage series is read only when the Flow
        // dataset, or its attribute, is absent.
        std::optional<std::vector<std::int64_t>> ghosts;
        for (const char* suffix : {kFlowBefore6Suffix, kStageBefore6Suffix}) {
            const std::string path = join_path(plan.boundary_series_group, names[id] + suffix);
            if (!ghosts && file_of(plan).has_dataset(path))
                ghosts = read_integer_list_attribute(file_of(plan), path, kColumnCellsAttribute);
        }
        // A line whose series name no cells gets no faces, but it keeps its ID.
        if (!ghosts) continue;
        // Each ghost cell maps to the first face that has it on either side, and a ghost on no
        // face adds nothing. Example: pairs {0,5, 3,9, 9,12} and ghost 9 match at f = 2, which
        // gives face index 1.
        for (const std::int64_t ghost : *ghosts)
            for (std::size_t f = 0; f + 1 < pairs.size(); f += 2)
                if (pairs[f + 1] == ghost || pairs[f] == ghost) {
                    out.records.push_back({static_cast<std::int64_t>(id), static_cast<std::int64_t>(f / 2)});
                    break;
                }
    }
    return out;
}

// Pairs the two named integer fields record by record. The field list is kept as given, for
// comparison with the other faces dataset.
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

// Series are used only when the file lacks the boundary lines group and at least one series member
// names a line.
bool boundary_lines_from_series(const PlanResults& plan)
{
    return !file_of(plan).has_group(kBoundaryLinesGroup) && !series_line_names(plan).empty();
}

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
    // The area field is optional. When it is present, any record past the end of the area list
    // keeps no area.
    if (std::find(fields.begin(), fields.end(), kLineAreaField) != fields.end()) {
        const std::vector<std::string> areas = read_text_field(file_of(plan), path, kLineAreaField);
        for (std::size_t i = 0; i < records.size() && i < areas.size(); ++i) records[i].area = areas[i];
    }
    return records;
}

std::optional<std::vector<BoundaryLineRecord>> find_boundary_line_records(const PlanResults& plan)
{
    // The series check comes first, because a file without "Attributes" can still have lines taken
    // from series.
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
    // True as soon as one record carries an area, whether it came from the area field or from the
    // series.
    return std::any_of(records.begin(), records.end(), [](const BoundaryLineRecord& r) { return r.area.has_value(); });
}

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
    // With fewer than two fields there is nothing to pair. The field names are still returned, so
    // they can be compared with those of "External Faces".
    if (fields.size() < 2) return BoundaryFaces{std::move(fields), {}};
    // The names are copied before fields is moved into read_faces, because the move leaves that
    // vector's contents unspecified.
    const std::string line_field = fields[0];
    const std::string face_field = fields[1];
    return read_faces(plan, path, std::move(fields), line_field, face_field);
}

}  // namespace vantrel
