#pragma once
// What a modeller wants said about a run that will go on regardless: the
// outlet selection, WASP polygons that became no segment or several, and the
// map from the WASP grid's features to the segment numbers of the products.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/segment_polygons.h"
#include "geometry/geometry_table.h"
#include "hecras/plan_results.h"
#include "settings/run_settings.h"

namespace vantrel {

// "Check: " lines on the outlet selection: none selected (every line an
// inflow; it names the outlets the plan suggests when they are given), or
// every line selected (no inflow). Nothing when the plan offers
// no line or the selection is mixed.
std::vector<std::string> outlet_check_lines(const std::vector<std::string>& boundary_names,
                                            const std::vector<std::string>& outlet,
                                            const std::optional<std::vector<std::string>>& suggested = std::nullopt);
// The same for a plan's lines; its connection boundaries, whose own flow
// gives them a role when none is chosen, are neither lines nor a sure outlet,
// so with one of them not selected every line may be an outlet.
std::vector<std::string> outlet_check_lines(const PlanResults& plan, const std::vector<std::string>& outlet,
                                            const std::optional<std::vector<std::string>>& suggested = std::nullopt);

// A "Check: " line when the plan's "Units System" and the units chosen
// disagree: Standard writes the plan's values as they are (SI), English
// converts them from feet to metres (US Customary). Nothing when they agree
// or the plan does not say.
std::vector<std::string> units_check_lines(const PlanResults& plan, const RunSettings& settings);

// "Check: " lines on WASP polygons without cells, polygons whose centroids
// all went to an earlier polygon, pairs of polygons that share centroids
// (SegmentMapping::polygon_overlaps) and polygons that became several
// segments. wasp_number: per working segment (row i = segment i + 1) the
// number (feature position + 1) of the WASP polygon it came from.
std::vector<std::string> polygon_check_lines(std::size_t wasp_polygons, const std::vector<std::int64_t>& wasp_number,
                                             const PolygonOverlaps& overlaps = {});

struct SegmentMapRow {
    std::int64_t fid = 0;                          // WASP feature, 0-based
    std::optional<std::string> name;               // its name field, when the grid has one
    std::optional<std::int64_t> working_segment;   // segment of the run's working tables
    std::optional<std::int64_t> final_segment;     // segment of the hydrodynamic input
    std::string note;                              // why there is none, or the piece
};

// One row per WASP feature, or per piece of one that fell apart. The final
// numbers are those left after the inflow and outlet boundary segments are
// removed, numbered 1..n in working order. wasp_names: per feature, or empty.
// overlaps tells where the centroids of a feature without cells went.
std::vector<SegmentMapRow> segment_map(std::size_t wasp_polygons, const std::vector<std::string>& wasp_names,
                                       const std::vector<std::int64_t>& wasp_number,
                                       const std::vector<long long>& inflow_segments,
                                       const std::vector<long long>& outlet_segments,
                                       const PolygonOverlaps& overlaps = {});

// The texts of a WASP grid's name field (first column named "name" in any
// case, holding text), or nothing.
std::optional<std::vector<std::string>> wasp_name_field(const GeometryTable& wasp);

// "Segment Map.csv": FID, Name (only when the grid has a name field),
// Working Segment, Final Segment, Note. Throws Error naming the file.
void write_segment_map(const std::vector<SegmentMapRow>& rows, bool with_names, const std::string& path);

}  // namespace vantrel
