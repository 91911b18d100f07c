#pragma once
// The flow series of the plan's boundary condition lines and the faces they
// cross, read as typed tables.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hecras/boundary_lines.h"
#include "hecras/plan_datasets.h"
#include "hecras/plan_results.h"

namespace vantrel {

struct BoundaryLine {
    std::string name;       // the "Attributes" name as stored (UTF-8)
    std::int64_t id = 0;    // its record's position
};

// "External Faces", followed by "Internal Faces" when that dataset exists
// with the same fields. Throws Error when "External Faces" is missing; any
// trouble with "Internal Faces" just leaves it out.
std::vector<BoundaryFace> read_boundary_face_list(const PlanResults& plan);

// The columns of one line's flow dataset within the group's flows.
struct LineColumns {
    std::int64_t line_id = 0;
    std::string dataset;      // its path, for messages
    std::size_t first = 0;    // first column in LineFlows
    std::size_t count = 0;
    // What the dataset names for each column, when it does: the face, or the
    // ghost cell outside the face.
    std::optional<std::vector<std::int64_t>> faces;
    std::optional<std::vector<std::int64_t>> cells;

    bool named() const { return faces || cells; }
};

// The flows of a group's lines side by side, steps x columns, row-major,
// with the datasets they came from in column order.
struct LineFlows {
    std::size_t steps = 0;
    std::size_t columns = 0;
    std::vector<double> values;
    std::vector<LineColumns> datasets;
};

// Each line's " - Flow per Face" series (or, in a HEC-RAS 5.x plan, its
// " - Flow" series, with a console line saying so), then, for the lines
// without either, their " - Flow per Cell" series, each group in line order.
// Throws Error naming the line when it has none, and when two lines' series
// differ in their number of steps.
LineFlows read_line_flows(const PlanResults& plan, const std::vector<BoundaryLine>& lines);

}  // namespace vantrel
