/*
 * Builds the boundary segments of a group of boundary condition lines and their summed flow series
 * from HEC-RAS faces, cells and line flow datasets. Lines are first split into inflow and outlet
 * by name. boundary_series then maps each face through face_cell_table to its first cell and
 * through segment_cells to exactly one segment, and sums flow columns into those segments, either
 * by the faces or cells a dataset names or by position. internal_boundary_segments separately
 * collects the segments that inflow lines' internal faces touch, warning instead of failing when
 * its data cannot be read. FaceRows and segments_by_cell are the lookups both paths build from the
 * same tables.
 */
#include "convert/boundary_flow.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <variant>

#include "support/text_list.h"
#include "support/console.h"
#include "support/error.h"

namespace vantrel {

namespace {

// Rows of face_cell_table by face index: the position itself when `face` counts
// 0, 1, 2, ... as the face table is built, a map otherwise.
class FaceRows {
public:
    explicit FaceRows(const FaceTable& faces) : faces_(faces)
    {
        // One index that differs from its position switches to the map; otherwise a lookup is only
        // a bounds check.
        for (std::size_t r = 0; r < faces.size(); ++r)
            if (faces.face[r] != static_cast<long long>(r)) {
                // emplace keeps an existing key, so a repeated face index resolves to its first
                // row.
                for (std::size_t k = 0; k < faces.size(); ++k) rows_.emplace(faces.face[k], k);
                mapped_ = true;
                break;
            }
    }

    std::optional<std::size_t> find(long long face) const
    {
        if (mapped_) {
            const auto it = rows_.find(face);
            return it == rows_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
        }
        // Position lookup: negative or too large indexes are not faces.
        if (face < 0 || static_cast<std::size_t>(face) >= faces_.size()) return std::nullopt;
        return static_cast<std::size_t>(face);
    }

private:
    const FaceTable& faces_;
    bool mapped_ = false;
    std::unordered_map<long long, std::size_t> rows_;  // first row of each index
};

// The segments of each cell, in segment_cells order.
std::unordered_map<long long, std::vector<long long>> segments_by_cell(const SegmentCells& segment_cells)
{
    std::unordered_map<long long, std::vector<long long>> out;
    // A cell listed under several segments keeps them all; each caller decides whether more than
    // one is allowed.
    for (std::size_t r = 0; r < segment_cells.size(); ++r) out[segment_cells.CellIndex[r]].push_back(segment_cells.Segment[r]);
    return out;
}

bool is_outlet(const std::string& name, const std::vector<std::string>& outlet)
{
    return std::find(outlet.begin(), outlet.end(), name) != outlet.end();
}

std::string number_list(const std::vector<long long>& values) { return comma_list(number_texts(values)); }

}  // namespace

BoundaryLines classify_boundary_lines(const std::vector<std::string>& names, const std::vector<std::string>& outlet)
{
    BoundaryLines lines;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The ID is the position in names, the same numbering the records overload keeps.
        BoundaryLine line{names[i], static_cast<std::int64_t>(i)};
        (is_outlet(names[i], outlet) ? lines.outlet : lines.inflow).push_back(std::move(line));
    }
    return lines;
}

BoundaryLines classify_boundary_lines(const std::vector<BoundaryLineRecord>& records, const std::string& area,
                                      const std::vector<std::string>& outlet)
{
    BoundaryLines lines;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& name = records[i].name;
        if (!is_line_of_area(records[i], area)) {
            // Listed by name only and given no ID.
            lines.other_areas.push_back(name);
            continue;
        }
        // The record's position stays the ID: "External Faces" refers to lines by it.
        BoundaryLine line{name, static_cast<std::int64_t>(i)};
        (is_outlet(name, outlet) ? lines.outlet : lines.inflow).push_back(std::move(line));
    }
    return lines;
}

BoundaryLines read_boundary_lines(const PlanResults& plan, const std::vector<std::string>& outlet)
{
    return classify_boundary_lines(read_boundary_line_records(plan), plan.area, outlet);
}

namespace {

// One face of the group along the face list, with the segment of its first cell.
struct GroupFace {
    std::int64_t line_id = 0;
    std::int64_t face_index = 0;
    std::size_t row = 0;        // in face_cell_table
    std::size_t segment = 0;    // position in segments
};

// The segment (position in segments) of every column, from the faces or ghost
// cells its dataset names, or by position along its line.
std::vector<std::size_t> column_segments(const LineFlows& flows, const std::vector<GroupFace>& faces,
                                         const std::unordered_map<std::int64_t, const BoundaryLine*>& line_of,
                                         const FaceTable& face_cell_table)
{
    std::vector<std::size_t> segment_of(flows.columns, 0);
    // Each dataset block covers columns block.first to block.first + count - 1 of the side-by-side
    // flows.
    for (const LineColumns& block : flows.datasets) {
        const std::string& line = line_of.at(block.line_id)->name;
        // The line's faces in face-list order; the k-th unnamed column goes to the k-th of them.
        std::vector<const GroupFace*> own;
        for (const GroupFace& face : faces)
            if (face.line_id == block.line_id) own.push_back(&face);
        const auto place = [&](std::size_t k, const GroupFace* face) { segment_of[block.first + k] = face->segment; };

        if (!block.named()) {
            // own holds exactly block.count faces here, because boundary_series checks every
            // unnamed block against its line's face count before calling.
            for (std::size_t k = 0; k < block.count; ++k) place(k, own[k]);
            continue;
        }
        const std::vector<std::int64_t>& named = block.faces ? *block.faces : *block.cells;
        const char* what = block.faces ? "face" : "cell";
        if (named.size() != block.count)
            throw Error("The flow series " + block.dataset + " names " + std::to_string(named.size()) + " " + what +
                        "s (\"" + (block.faces ? kColumnFacesAttribute : kColumnCellsAttribute) + "\") for its " +
                        std::to_string(block.count) + " columns");
        for (std::size_t k = 0; k < block.count; ++k) {
            // The first matching face of the line wins; two columns naming the same face both go
            // to its segment.
            const auto match = std::find_if(own.begin(), own.end(), [&](const GroupFace* face) {
                if (block.faces) return face->face_index == named[k];
                // A named cell matches when it lies on either side of the face, which lets the
                // HEC-RAS 5.x ghost cell outside the face match too.
                return face_cell_table.first_cell[face->row] == named[k] || face_cell_table.second_cell[face->row] == named[k];
            });
            if (match == own.end())
                throw Error("The flow series " + block.dataset + " gives column " + std::to_string(k) + " to " +
                            what + " " + std::to_string(named[k]) + ", which " +
                            (block.faces ? "is not a face" : "lies beside no face") + " of boundary condition line " +
                            quoted(line));
            place(k, *match);
        }
    }
    return segment_of;
}

}  // namespace

BoundaryFlow boundary_series(const LineFlows& flows, const std::vector<BoundaryLine>& lines,
                             const std::vector<BoundaryFace>& faces, const FaceTable& face_cell_table,
                             const SegmentCells& segment_cells)
{
    BoundaryFlow out;
    out.steps = flows.steps;
    std::unordered_map<std::int64_t, const BoundaryLine*> line_of;
    // Line IDs from the lines given; faces of any other line are skipped below.
    for (const BoundaryLine& line : lines) line_of.emplace(line.id, &line);
    const FaceRows face_rows(face_cell_table);
    const auto cell_segments = segments_by_cell(segment_cells);

    std::vector<std::size_t> count;  // faces per segment of segments
    // Segment number to its position in out.segments, which also indexes count.
    std::unordered_map<long long, std::size_t> position;
    std::vector<GroupFace> group_faces;
    std::unordered_map<std::int64_t, std::size_t> faces_per_line;
    for (const BoundaryFace& face : faces) {
        const auto line = line_of.find(face.line_id);
        if (line == line_of.end()) continue;
        const std::string where = "boundary face " + std::to_string(face.face_index) + " of line " +
                                  quoted(line->second->name);
        const auto row = face_rows.find(face.face_index);
        if (!row) throw Error("The " + where + " is not a face of \"" + kFacesCellIndexes + "\"");
        // The face's first cell alone decides its segment.
        const long long cell = face_cell_table.first_cell[*row];
        const auto segments = cell_segments.find(cell);
        if (segments == cell_segments.end())
            throw Error("HEC-RAS cell " + std::to_string(cell) + " beside the " + where +
                        " lies in no WASP segment: the WASP grid must cover the cells along the boundary lines");
        if (segments->second.size() != 1)
            throw Error("HEC-RAS cell " + std::to_string(cell) + " beside the " + where + " lies in " +
                        std::to_string(segments->second.size()) + " WASP segments (" +
                        number_list(segments->second) + "); it must lie in exactly one");
        const long long segment = segments->second.front();
        // Positions follow first appearance along the faces: faces in cells of segments 7, 4, 7
        // give segments (7, 4) and counts (2, 1).
        const auto [it, added] = position.emplace(segment, out.segments.size());
        if (added) {
            out.segments.push_back(segment);
            out.outside_ends.push_back(0);
            count.push_back(0);
        }
        ++count[it->second];
        // it->second is the segment's position, used later to index sums and the output series.
        group_faces.push_back({face.line_id, face.face_index, *row, it->second});
        ++faces_per_line[face.line_id];
    }

    // Columns that nothing names can only be placed by position along their
    // line, which needs one column per face.
    bool any_named = false;
    for (const LineColumns& block : flows.datasets) {
        any_named = any_named || block.named();
        if (block.named()) continue;
        // operator[] gives 0 for a line without faces, so a dataset with columns for such a line
        // fails the check.
        const std::size_t line_faces = faces_per_line[block.line_id];
        if (block.count != line_faces)
            throw Error("Boundary condition line " + quoted(line_of.at(block.line_id)->name) + " has " +
                        std::to_string(line_faces) + " faces, but its flow series " + block.dataset + " holds " +
                        std::to_string(block.count) + " columns and does not name their faces: the columns "
                        "cannot be given to the segments along the line");
    }

    const std::size_t T = flows.steps;
    const std::size_t C = flows.columns;
    // Segment-major: segment k's series sits at k*T to k*T + T - 1, while flows.values is
    // step-major with C columns per step.
    out.flows.assign(out.segments.size() * T, 0.0f);
    if (any_named) {
        // Each column into the segment of its own face; a face without a
        // column adds nothing.
        const std::vector<std::size_t> segment_of = column_segments(flows, group_faces, line_of, face_cell_table);
        std::vector<double> sums(out.segments.size());
        for (std::size_t t = 0; t < T; ++t) {
            std::fill(sums.begin(), sums.end(), 0.0);
            // Summed in double for each step, then rounded once to float.
            for (std::size_t c = 0; c < C; ++c) sums[segment_of[c]] += flows.values[t * C + c];
            for (std::size_t k = 0; k < sums.size(); ++k) out.flows[k * T + t] = static_cast<float>(sums[k]);
        }
        return out;
    }

    // Column blocks in segment order; a block past the last column is cut
    // there, one that starts past it sums nothing.
    std::size_t start = 0;
    for (std::size_t k = 0; k < out.segments.size(); ++k) {
        // E.g. counts (2, 1) with C = 3: segment 0 sums columns 0 and 1, segment 1 sums column 2;
        // with C = 2 the second segment gets 0 at every step.
        const std::size_t begin = std::min(start, C);
        const std::size_t end = std::min(start + count[k], C);
        for (std::size_t t = 0; t < T; ++t) {
            double sum = 0.0;
            for (std::size_t c = begin; c < end; ++c) sum += flows.values[t * C + c];
            out.flows[k * T + t] = static_cast<float>(sum);
        }
        start += count[k];
    }
    return out;
}

BoundaryFlow boundary_flow_of_lines(const PlanResults& plan, const std::vector<BoundaryLine>& lines,
                           const std::vector<BoundaryFace>& faces, const FaceTable& face_cell_table,
                           const SegmentCells& segment_cells)
{
    // Without lines nothing is read, and all three lists stay empty.
    if (lines.empty()) return {};
    return boundary_series(read_line_flows(plan, lines), lines, faces, face_cell_table, segment_cells);
}

std::set<long long> internal_boundary_segments(const PlanResults& plan, const FaceTable& face_cell_table,
                                                   const SegmentCells& segment_cells, const std::vector<std::string>& outlet)
{
    std::set<long long> out;
    std::set<std::int64_t> inflow_ids;
    std::optional<BoundaryFaces> internal;
    try {
        // When no line records are found, inflow_ids stays empty and no internal face is kept.
        if (const auto found = find_boundary_line_records(plan)) {
            const std::vector<BoundaryLineRecord>& records = *found;
            // The ID is the record position among all records, as classify_boundary_lines numbers
            // lines, so the faces' line_id compares with it directly.
            for (std::size_t i = 0; i < records.size(); ++i)
                if (is_line_of_area(records[i], plan.area) && !is_outlet(records[i].name, outlet))
                    inflow_ids.insert(static_cast<std::int64_t>(i));
        }
        internal = read_internal_faces(plan);
    } catch (const Error& e) {
        // Warned, not failed: without the internal faces a segment is only
        // not marked as reached by an inflow line; every flow still stands.
        console_print(std::string("Warning: the internal boundary faces cannot be read (") + e.what() +
                      "); no segment is taken as reached by an inflow line's internal faces");
        return out;
    }
    // No internal faces were read, or none are listed, so no segment is reached.
    if (!internal || internal->records.empty()) return out;

    const FaceRows face_rows(face_cell_table);
    const auto cell_segments = segments_by_cell(segment_cells);
    for (const BoundaryFace& face : internal->records) {
        if (!inflow_ids.count(face.line_id)) continue;
        const auto row = face_rows.find(face.face_index);
        // Unlike in boundary_series, faces or cells that cannot be placed are skipped, not errors.
        if (!row) continue;
        const auto segments = cell_segments.find(face_cell_table.first_cell[*row]);
        if (segments == cell_segments.end()) continue;
        // A cell in several segments adds only its first listed segment; the set drops repeats.
        out.insert(segments->second.front());
    }
    return out;
}

}  // namespace vantrel
