#include "convert/run_checks.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "support/csv_writer.h"

namespace vantrel {

namespace {

std::string quoted_list(const std::vector<std::string>& names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += "\"" + names[i] + "\"";
    }
    return out;
}

std::string number_list(const std::vector<std::int64_t>& values)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += i + 1 == values.size() ? " and " : ", ";
        out += std::to_string(values[i]);
    }
    return out;
}

}  // namespace

std::vector<std::string> outlet_check_lines(const std::vector<std::string>& boundary_names,
                                            const std::vector<std::string>& outlet)
{
    if (boundary_names.empty()) return {};
    std::size_t selected = 0;
    for (const std::string& name : boundary_names)
        if (std::find(outlet.begin(), outlet.end(), name) != outlet.end()) ++selected;
    if (selected == 0)
        return {"Check: no boundary line is selected as an outlet: " + quoted_list(boundary_names) +
                (boundary_names.size() == 1 ? " is taken as an inflow" : " are all taken as inflows")};
    if (selected == boundary_names.size())
        return {"Check: every boundary line is selected as an outlet: the model has no inflow"};
    return {};
}

std::vector<std::string> polygon_check_lines(std::size_t wasp_polygons, const std::vector<std::int64_t>& wasp_number)
{
    std::map<std::int64_t, std::vector<std::int64_t>> pieces;
    for (std::size_t i = 0; i < wasp_number.size(); ++i)
        pieces[wasp_number[i]].push_back(static_cast<std::int64_t>(i) + 1);
    std::vector<std::int64_t> empty;
    for (std::size_t p = 1; p <= wasp_polygons; ++p)
        if (!pieces.count(static_cast<std::int64_t>(p))) empty.push_back(static_cast<std::int64_t>(p) - 1);
    std::vector<std::string> out;
    if (!empty.empty())
        out.push_back("Check: " + std::string(empty.size() == 1 ? "WASP polygon FID " : "WASP polygons FID ") +
                      number_list(empty) + (empty.size() == 1 ? " holds" : " hold") +
                      " no HEC-RAS cell centroid and became no segment");
    for (const auto& [number, segments] : pieces)
        if (segments.size() > 1)
            out.push_back("Check: WASP polygon FID " + std::to_string(number - 1) + " fell apart into " +
                          std::to_string(segments.size()) + " segments: " + number_list(segments));
    return out;
}

std::vector<SegmentMapRow> segment_map(std::size_t wasp_polygons, const std::vector<std::string>& wasp_names,
                                       const std::vector<std::int64_t>& wasp_number,
                                       const std::vector<long long>& inflow_segments,
                                       const std::vector<long long>& outlet_segments)
{
    const std::set<long long> inflow(inflow_segments.begin(), inflow_segments.end());
    const std::set<long long> outlet(outlet_segments.begin(), outlet_segments.end());
    std::map<std::int64_t, std::vector<std::int64_t>> pieces;  // WASP number -> working segments
    std::vector<std::optional<std::int64_t>> final_number(wasp_number.size());
    std::int64_t next = 1;
    for (std::size_t i = 0; i < wasp_number.size(); ++i) {
        const auto segment = static_cast<long long>(i) + 1;
        pieces[wasp_number[i]].push_back(segment);
        if (!inflow.count(segment) && !outlet.count(segment)) final_number[i] = next++;
    }
    std::vector<SegmentMapRow> out;
    for (std::size_t p = 0; p < wasp_polygons; ++p) {
        SegmentMapRow row;
        row.fid = static_cast<std::int64_t>(p);
        if (p < wasp_names.size()) row.name = wasp_names[p];
        const auto found = pieces.find(static_cast<std::int64_t>(p) + 1);
        if (found == pieces.end()) {
            row.note = "no cells";
            out.push_back(row);
            continue;
        }
        const auto& list = found->second;
        for (std::size_t k = 0; k < list.size(); ++k) {
            SegmentMapRow piece = row;
            piece.working_segment = list[k];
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
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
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
    if (with_names) header.push_back("Name");
    header.insert(header.end(), {"Working Segment", "Final Segment", "Note"});
    w.header(header);
    for (const SegmentMapRow& row : rows) {
        w.number(static_cast<long long>(row.fid));
        if (with_names) w.text(row.name.value_or(""));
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
