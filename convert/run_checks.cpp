/*
 * Builds the "Check:" lines a run prints about its outlet selection, the plan's units and how WASP
 * polygons became working segments, and builds and writes the segment map that links each WASP
 * feature to its working and final segment numbers. WASP polygons are 1-based numbers inside the
 * code and 0-based FIDs in every message, so each message subtracts one. PolygonOverlaps supplies
 * per-polygon centroid counts and overlapping pairs; polygon_check_lines and segment_map both read
 * them through earlier_fids and centroids_of. A check returns an empty list when it has nothing to
 * say. write_segment_map writes segment_map's rows, and wasp_name_field decides whether they carry
 * a Name column.
 */
#include "convert/run_checks.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "support/text_list.h"
#include "support/csv_writer.h"

namespace vantrel {

namespace {

std::string quoted_list(const std::vector<std::string>& names) { return english_list(quoted_texts(names)); }

std::string number_list(const std::vector<std::int64_t>& values) { return english_list(number_texts(values)); }

// The WASP polygons before `number` that meet a centroid it meets, as FIDs.
std::vector<std::int64_t> earlier_fids(const PolygonOverlaps& overlaps, std::int64_t number)
{
    std::vector<std::int64_t> out;
    for (const PolygonOverlap& pair : overlaps.pairs)
        if (pair.second == number) out.push_back(pair.first - 1);
    return out;
}

std::size_t centroids_of(const PolygonOverlaps& overlaps, std::int64_t number)
{
    // A number of 0 or below wraps to a huge size_t here. Like any number past the list, it then
    // counts as zero centroids.
    const auto row = static_cast<std::size_t>(number - 1);
    return row < overlaps.centroids.size() ? overlaps.centroids[row] : 0;
}

std::string centroid_count(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " HEC-RAS cell centroid" : " HEC-RAS cell centroids");
}

// Overlapping pairs named one per line up to this many; the rest summed in one.
constexpr std::size_t kOverlapLines = 20;

}  // namespace

std::vector<std::string> outlet_check_lines(const std::vector<std::string>& boundary_names,
                                            const std::vector<std::string>& outlet,
                                            const std::optional<std::vector<std::string>>& suggested)
{
    // With no boundary lines there is nothing to select, so there is no check.
    if (boundary_names.empty()) return {};
    std::size_t selected = 0;
    // Counts only the boundary lines named in outlet; outlet names that are not boundary lines are
    // ignored, so they cannot make the selection look complete.
    for (const std::string& name : boundary_names)
        if (std::find(outlet.begin(), outlet.end(), name) != outlet.end()) ++selected;
    if (selected == 0) {
        std::string line = "Check: no boundary line is selected as an outlet: " + quoted_list(boundary_names) +
                           (boundary_names.size() == 1 ? " is taken as an inflow" : " are all taken as inflows");
        // The suggestion is added only when suggested is given: nullopt adds nothing, and an empty
        // list says the plan suggests no outlet. With a single suggestion the line ends "as the
        // outlet".
        if (suggested)
            line += suggested->empty() ? "; the plan suggests no outlet"
                                       : "; the plan suggests " + quoted_list(*suggested) +
                                             (suggested->size() == 1 ? " as the outlet" : " as outlets");
        return {line};
    }
    // Reached only with at least one line selected. When all of them are selected, no line is left
    // to carry an inflow.
    if (selected == boundary_names.size())
        return {"Check: every boundary line is selected as an outlet: the model has no inflow"};
    return {};
}

std::vector<std::string> outlet_check_lines(const PlanResults& plan, const std::vector<std::string>& outlet,
                                            const std::optional<std::vector<std::string>>& suggested)
{
    const auto listed = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    std::vector<std::string> lines;
    // all_lines_selected starts true. In a plan whose boundaries are all connections, lines stays
    // empty and the inner overload returns nothing.
    bool all_lines_selected = true, open_connection = false;
    for (const std::string& name : plan.boundary_names) {
        // Connection boundaries are kept out of lines so the inner check judges only true lines;
        // any unselected connection sets open_connection.
        if (listed(plan.connection_boundaries, name)) {
            open_connection = open_connection || !listed(outlet, name);
            continue;
        }
        lines.push_back(name);
        all_lines_selected = all_lines_selected && listed(outlet, name);
    }
    // A connection not selected may be the inflow of a model whose lines are all outlets.
    if (open_connection && all_lines_selected) return {};
    // Example: lines Up and Down both selected and connection C unselected returns nothing above.
    // With C selected too, the inner check reports that every line is an outlet.
    return outlet_check_lines(lines, outlet, suggested);
}

std::vector<std::string> units_check_lines(const PlanResults& plan, const RunSettings& settings)
{
    // A plan that does not state its units system gets no check.
    if (!plan.units) return {};
    const std::string& system = *plan.units;
    // The run converts only for "English"; any other choice is written as it stands.
    const bool english = settings.unit == "English";
    const std::string said = "Check: the plan's \"Units System\" is \"" + system + "\" but the units chosen are " +
                             settings.unit + "; ";
    // Names are compared exactly. The only flagged mismatches are a US Customary plan left
    // unconverted and an SI plan converted; matching pairs fall through to the empty result.
    if (system == "US Customary" && !english)
        return {said + "the volumes, flows, depths and velocities would be written as they are, as if they were SI"};
    if (system == "SI Units" && english)
        return {said + "the volumes, flows, depths and velocities would be converted from feet to metres as if "
                       "they were US Customary"};
    // An unrecognised units system always draws a line, whatever unit was chosen, and the line
    // tells which treatment the values get.
    if (system != "US Customary" && system != "SI Units")
        return {"Check: the plan's \"Units System\" is \"" + system + "\", neither \"SI Units\" nor \"US Customary\"; "
                "the units chosen are " + settings.unit + ", so the values are " +
                (english ? "converted from feet to metres" : "written as they are")};
    return {};
}

std::vector<std::string> polygon_check_lines(std::size_t wasp_polygons, const std::vector<std::int64_t>& wasp_number,
                                             const PolygonOverlaps& overlaps)
{
    // Maps each WASP polygon number to the 1-based working segments it produced, in working order,
    // because row i of wasp_number is segment i + 1.
    std::map<std::int64_t, std::vector<std::int64_t>> pieces;
    for (std::size_t i = 0; i < wasp_number.size(); ++i)
        pieces[wasp_number[i]].push_back(static_cast<std::int64_t>(i) + 1);
    std::vector<std::int64_t> empty;
    std::vector<std::string> taken;  // polygons whose centroids all went elsewhere
    // Polygons that produced a segment are skipped. The rest are either empty (no centroid met) or
    // taken (centroids met, but none kept).
    for (std::size_t p = 1; p <= wasp_polygons; ++p) {
        const auto number = static_cast<std::int64_t>(p);
        if (pieces.count(number)) continue;
        const std::size_t met = centroids_of(overlaps, number);
        if (met == 0) {
            empty.push_back(number - 1);
            continue;
        }
        const std::vector<std::int64_t> earlier = earlier_fids(overlaps, number);
        std::string line = "Check: WASP polygon FID " + std::to_string(number - 1) + " holds " + centroid_count(met) +
                           " but became no segment: ";
        // With no earlier overlapping polygon, the centroids were lost some other way, so the
        // message gives both possibilities instead of a FID.
        if (earlier.empty())
            line += met == 1 ? "its cell has no CellIndex or went to another polygon"
                             : "their cells have no CellIndex or went to other polygons";
        else
            line += std::string(met == 1 ? "its cell went to " : "their cells went to ") +
                    (earlier.size() == 1 ? "the earlier polygon FID " : "the earlier polygons FID ") +
                    number_list(earlier) + (earlier.size() == 1 ? ", which holds " : ", which hold ") +
                    (met == 1 ? "it too" : "them too");
        taken.push_back(std::move(line));
    }
    std::vector<std::string> out;
    // Output order: one combined line for the empty polygons, one line per taken polygon, then the
    // overlapping pairs, then the split polygons.
    if (!empty.empty())
        out.push_back("Check: " + std::string(empty.size() == 1 ? "WASP polygon FID " : "WASP polygons FID ") +
                      number_list(empty) + (empty.size() == 1 ? " holds" : " hold") +
                      " no HEC-RAS cell centroid and became no segment");
    out.insert(out.end(), taken.begin(), taken.end());
    std::size_t named = 0, more_pairs = 0, more_centroids = 0;
    for (const PolygonOverlap& pair : overlaps.pairs) {
        // named counts every pair, so the first kOverlapLines pairs get their own line and later
        // ones only add to the totals. With 25 pairs there are 20 lines plus one line for 5 more
        // pairs and their summed shared centroids.
        if (named++ >= kOverlapLines) {
            ++more_pairs;
            more_centroids += pair.shared;
            continue;
        }
        out.push_back("Check: WASP polygons FID " + std::to_string(pair.first - 1) + " and " +
                      std::to_string(pair.second - 1) + " overlap: " + centroid_count(pair.shared) +
                      (pair.shared == 1 ? " lies" : " lie") +
                      " in both (or on an edge they share); a cell goes to the first polygon in the file that "
                      "holds its centroid");
    }
    if (more_pairs > 0)
        out.push_back("Check: " + std::to_string(more_pairs) + " more pairs of WASP polygons overlap, sharing " +
                      centroid_count(more_centroids));
    // The map is ordered, so split polygons come in ascending number; a number above wasp_polygons
    // is still reported here.
    for (const auto& [number, segments] : pieces)
        if (segments.size() > 1)
            out.push_back("Check: WASP polygon FID " + std::to_string(number - 1) + " fell apart into " +
                          std::to_string(segments.size()) + " segments: " + number_list(segments));
    return out;
}

std::vector<SegmentMapRow> segment_map(std::size_t wasp_polygons, const std::vector<std::string>& wasp_names,
                                       const std::vector<std::int64_t>& wasp_number,
                                       const std::vector<long long>& inflow_segments,
                                       const std::vector<long long>& outlet_segments,
                                       const PolygonOverlaps& overlaps)
{
    const std::set<long long> inflow(inflow_segments.begin(), inflow_segments.end());
    const std::set<long long> outlet(outlet_segments.begin(), outlet_segments.end());
    std::map<std::int64_t, std::vector<std::int64_t>> pieces;  // WASP number -> working segments
    // Final numbers go consecutively to segments in neither boundary set, in working order. With 5
    // segments, inflow {1} and outlet {4}, segments 2, 3 and 5 become final 1, 2 and 3, and
    // segments 1 and 4 get no final number.
    std::vector<std::optional<std::int64_t>> final_number(wasp_number.size());
    std::int64_t next = 1;
    for (std::size_t i = 0; i < wasp_number.size(); ++i) {
        const auto segment = static_cast<long long>(i) + 1;
        pieces[wasp_number[i]].push_back(segment);
        if (!inflow.count(segment) && !outlet.count(segment)) final_number[i] = next++;
    }
    std::vector<SegmentMapRow> out;
    // Looks up number p + 1 for each FID p; pieces whose number falls outside 1..wasp_polygons get
    // no row.
    for (std::size_t p = 0; p < wasp_polygons; ++p) {
        SegmentMapRow row;
        row.fid = static_cast<std::int64_t>(p);
        // A name list shorter than the polygon count, including an empty one, leaves the later
        // rows' names unset.
        if (p < wasp_names.size()) row.name = wasp_names[p];
        const auto found = pieces.find(static_cast<std::int64_t>(p) + 1);
        if (found == pieces.end()) {
            row.note = "no cells";
            const auto number = static_cast<std::int64_t>(p) + 1;
            const std::vector<std::int64_t> earlier = earlier_fids(overlaps, number);
            // The overlap reason is added only when centroids were met and an earlier polygon
            // shares them; otherwise the note stays "no cells".
            if (const std::size_t met = centroids_of(overlaps, number); met > 0 && !earlier.empty())
                row.note += std::string(met == 1 ? ": its cell centroid lies in " : ": its cell centroids lie in ") +
                            "FID " + number_list(earlier) + " too, which took " + (met == 1 ? "it" : "them");
            out.push_back(row);
            continue;
        }
        const auto& list = found->second;
        for (std::size_t k = 0; k < list.size(); ++k) {
            SegmentMapRow piece = row;
            piece.working_segment = list[k];
            // list[k] is 1-based, so the index is one lower. Boundary segments read back nullopt
            // and are written as missing.
            piece.final_segment = final_number[static_cast<std::size_t>(list[k] - 1)];
            std::vector<std::string> notes;
            if (list.size() > 1)
                notes.push_back("split into parts: part " + std::to_string(k + 1) + " of " +
                                std::to_string(list.size()));
            // A segment on both kinds of line counts as an inflow.
            if (inflow.count(list[k]))
                notes.emplace_back("inflow boundary segment");
            else if (outlet.count(list[k]))
                notes.emplace_back("outlet boundary segment");
            // The notes are joined with "; ", for example "split into parts: part 2 of 3; outlet
            // boundary segment".
            for (std::size_t n = 0; n < notes.size(); ++n) piece.note += (n > 0 ? "; " : "") + notes[n];
            out.push_back(std::move(piece));
        }
    }
    return out;
}

std::optional<std::vector<std::string>> wasp_name_field(const GeometryTable& wasp)
{
    for (const Column& column : wasp.columns()) {
        std::string lower = column.name();
        // The cast to unsigned char keeps std::tolower defined for bytes above 127, which makes
        // the match on "name" case-insensitive.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // A "name" column that is not text is skipped, and the search goes on through the later
        // columns.
        if (lower != "name" || column.type() != ColumnType::Text) continue;
        std::vector<std::string> names(wasp.row_count());
        for (std::size_t r = 0; r < names.size(); ++r)
            if (!column.is_missing(r)) names[r] = column.text(r);
        return names;
    }
    return std::nullopt;
}

void write_segment_map(const std::vector<SegmentMapRow>& rows, bool with_names, const std::string& path)
{
    CsvWriter w(path);
    std::vector<std::string> header = {"FID"};
    // Name enters the header only with with_names, and each row writes a name cell under the same
    // condition, which keeps the columns aligned.
    if (with_names) header.push_back("Name");
    header.insert(header.end(), {"Working Segment", "Final Segment", "Note"});
    w.header(header);
    for (const SegmentMapRow& row : rows) {
        w.number(static_cast<long long>(row.fid));
        // A row without a name writes an empty text cell, not a missing one.
        if (with_names) w.text(row.name.value_or(""));
        // Unset segment numbers, as for features without cells or for boundary segments, are
        // written as missing values.
        if (row.working_segment)
            w.number(static_cast<long long>(*row.working_segment));
        else
            w.missing();
        if (row.final_segment)
            w.number(static_cast<long long>(*row.final_segment));
        else
            w.missing();
        w.text(row.note);
        w.end_row();
    }
    w.close();
}

}  // namespace vantrel
