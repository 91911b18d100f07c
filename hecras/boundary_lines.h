#pragma once
// The records of the plan's boundary condition lines: their names, the 2D
// area each belongs to, and the faces each holds. A missing dataset is an
// Error naming the plan, the path and what to do in HEC-RAS.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hecras/plan_results.h"

namespace vantrel {

// The first field of each "Attributes" record: the line names as UTF-8
// bytes; a name's position is the line's ID.
std::vector<std::string> read_boundary_line_names(const PlanResults& plan);

// One "Attributes" record: the line's name and, where the records carry the
// field, the 2D area it belongs to (empty for a line of a 1D reach).
struct BoundaryLineRecord {
    std::string name;
    std::optional<std::string> area;
};
// Throws Error when "Attributes" is missing or holds no records with a name.
// A plan without the geometry's boundary lines (HEC-RAS 5.0.0) gives the
// lines its area's "<line> - Flow" and "<line> - Stage" series name, in the
// area, and "External Faces" gives their faces by the ghost cells those
// series name ("Cells").
std::vector<BoundaryLineRecord> read_boundary_line_records(const PlanResults& plan);
// True when the lines come from those series.
bool boundary_lines_from_series(const PlanResults& plan);
// nullopt when there is no "Attributes" dataset.
std::optional<std::vector<BoundaryLineRecord>> find_boundary_line_records(const PlanResults& plan);
// True when the record names no area, or names `area`, or `area` is empty.
bool is_line_of_area(const BoundaryLineRecord& record, const std::string& area);
bool has_area_field(const std::vector<BoundaryLineRecord>& records);

struct BoundaryFace {
    std::int64_t line_id = 0;
    std::int64_t face_index = 0;
};

// Records of "External Faces" or "Internal Faces", with the dataset's field
// names so that the two can be compared before they are joined.
struct BoundaryFaces {
    std::vector<std::string> field_names;
    std::vector<BoundaryFace> records;
};

// Fields read by name: "BC Line ID" and "Face Index".
BoundaryFaces read_external_faces(const PlanResults& plan);
// The first two fields, whatever their names; nullopt when the dataset is
// absent, no records when it has fewer than two fields.
std::optional<BoundaryFaces> read_internal_faces(const PlanResults& plan);

}  // namespace vantrel
