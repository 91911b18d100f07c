/*
 * Works out, from edge probes and the face table, which faces' flows add into which segment pair,
 * then sums those flows per step. probe_pairs reduces each probe to its first and last cell and
 * segment. flow_paths matches each probe's cell pair against every face in both orientations and
 * merges a pair with its reverse into one row. The totals functions read face flows by row blocks
 * or by column and write one float per row and step into the caller's rows x steps array.
 */
#include "convert/flow_paths.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include "support/error.h"
#include "support/progress.h"

namespace vantrel {

namespace {

// A probe's rows, searched column by column for their first and last values.
struct ProbeRows {
    // segments counts the rows holding a segment; first and last values follow row order within a
    // probe.
    std::size_t segments = 0;
    std::optional<long long> first_cell, last_cell, first_segment, last_segment;
};

struct CellPairHash {
    std::size_t operator()(const std::pair<long long, long long>& p) const
    {
        // Mixes the two cell hashes into one key for the unordered map.
        return std::hash<long long>()(p.first) * 1000003u ^ std::hash<long long>()(p.second);
    }
};

}  // namespace

std::int32_t segment_id(long long segment)
{
    if (segment < std::numeric_limits<std::int32_t>::min() || segment > std::numeric_limits<std::int32_t>::max())
        throw Error("WASP segment number " + std::to_string(segment) + " is too large for the flow table");
    return static_cast<std::int32_t>(segment);
}

std::vector<ProbePair> probe_pairs(const GeometryTable& edge_probes)
{
    const Column& objectid = edge_probes.column("OBJECTID");
    const Column& cell = edge_probes.column("CellIndex");
    const Column& segment = edge_probes.column("Segment");
    std::map<long long, ProbeRows> probes;
    for (std::size_t r = 0; r < edge_probes.row_count(); ++r) {
        const auto id = whole_value(objectid, r);
        // Rows without an OBJECTID are skipped; the map orders probes by id.
        if (!id) continue;
        ProbeRows& p = probes[*id];
        if (const auto c = whole_value(cell, r)) {
            if (!p.first_cell) p.first_cell = c;
            p.last_cell = c;
        }
        if (const auto s = whole_value(segment, r)) {
            ++p.segments;
            if (!p.first_segment) p.first_segment = s;
            p.last_segment = s;
        }
    }
    std::vector<ProbePair> out;
    // A probe needs at least two segment rows and one cell; its cells and its segments need not
    // come from the same rows.
    for (const auto& [id, p] : probes)
        if (p.segments > 1 && p.first_cell)
            out.push_back({*p.first_cell, *p.last_cell, *p.first_segment, *p.last_segment});
    return out;
}

FlowPaths flow_paths(const std::vector<ProbePair>& pairs, const FaceTable& face_cell_table)
{
    // The distinct segment pairs of each cell pair: a face reached by
    // several probes of one pair counts once.
    using Key = std::pair<long long, long long>;
    // Several probes with the same cells and the same segments give one key.
    std::unordered_map<Key, std::vector<Key>, CellPairHash> by_cells;
    for (const ProbePair& p : pairs) {
        auto& keys = by_cells[{p.first_cell, p.second_cell}];
        const Key key{p.From, p.To};
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }

    struct Term {
        std::size_t face;
        Key key;
        bool negate;
    };
    std::vector<Term> terms;
    std::map<Key, std::uint32_t> rows;
    for (std::size_t f = 0; f < face_cell_table.size(); ++f) {
        const long long c1 = face_cell_table.first_cell[f];
        const long long c2 = face_cell_table.second_cell[f];
        // Each face is tried as c1 -> c2 and then reversed; a probe matching the reversed order
        // counts as -q. Terms come in face order, positive before negated.
        for (const bool negate : {false, true}) {
            const auto it = by_cells.find(negate ? Key{c2, c1} : Key{c1, c2});
            if (it == by_cells.end()) continue;
            for (const Key& key : it->second) {
                terms.push_back({f, key, negate});
                rows.emplace(key, 0);
            }
        }
    }

    // Rows in ascending order; (b, a) with a < b joins (a, b) when that exists.
    FlowPaths out;
    std::map<Key, std::pair<std::uint32_t, bool>> target;
    // std::map walks keys in ascending order, so (a, b) with a < b gets its row before (b, a) is
    // met; (b, a) is then skipped, and its 0 in rows goes unused.
    for (auto& [key, row] : rows) {
        const auto reverse = rows.find({key.second, key.first});
        if (key.first > key.second && reverse != rows.end()) continue;
        row = static_cast<std::uint32_t>(out.From.size());
        out.From.push_back(segment_id(key.first));
        out.To.push_back(segment_id(key.second));
    }
    // E.g. with keys (3, 7) and (7, 3), (3, 7) owns the row and (7, 3) targets it flipped, so a
    // (7, 3) term with negate false counts as -q; a (7, 3) without (3, 7) keeps its own row.
    for (const auto& [key, row] : rows) {
        const auto reverse = rows.find({key.second, key.first});
        if (key.first > key.second && reverse != rows.end())
            target[key] = {reverse->second, true};
        else
            target[key] = {row, false};
    }
    out.face.reserve(terms.size());
    out.row.reserve(terms.size());
    out.negate.reserve(terms.size());
    for (const Term& t : terms) {
        const auto& [row, flip] = target[t.key];
        out.face.push_back(t.face);
        out.row.push_back(row);
        // A flip inverts the term's own sign.
        out.negate.push_back(static_cast<unsigned char>(t.negate != flip));
    }
    return out;
}

template <typename T>
void add_block_totals(const FlowPaths& paths, const T* Flow, std::size_t faces, std::size_t steps,
                      std::size_t first, std::size_t count, float* totals)
{
    std::vector<double> sum(paths.rows());
    const std::size_t n = paths.terms();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t t = first + i;
        std::fill(sum.begin(), sum.end(), 0.0);
        const T* q = Flow + i * faces;
        for (std::size_t k = 0; k < n; ++k) {
            // Each flow is rounded to float first, then summed in double.
            const double v = static_cast<float>(q[paths.face[k]]);
            sum[paths.row[k]] += paths.negate[k] ? -v : v;
        }
        // totals is row-major rows x steps, so each block writes at the absolute step t.
        for (std::size_t r = 0; r < sum.size(); ++r) totals[r * steps + t] = static_cast<float>(sum[r]);
    }
}

template <typename T>
void add_step_totals(const FlowPaths& paths, const T* Flow, std::size_t faces, std::size_t steps,
                     std::size_t start, std::size_t end, float* totals)
{
    // Moves Flow to row start; an empty range writes nothing.
    if (start < end) add_block_totals(paths, Flow + start * faces, faces, steps, start, end - start, totals);
}

namespace {

template <typename T>
void add_column_totals_of(const FlowPaths& paths, const RowSource& Flow, float* totals, std::size_t slab)
{
    const std::size_t steps = Flow.rows();
    const std::size_t rows = paths.rows();
    if (steps == 0 || rows == 0) return;
    // The double sums of a slab of steps at a time, at most 64 MiB of them.
    if (slab == 0) slab = std::max<std::size_t>(1, (std::size_t(8) << 20) / rows);
    std::vector<double> sums;
    std::vector<T> series;
    for (std::size_t first = 0; first < steps; first += slab) {
        const std::size_t count = std::min(slab, steps - first);
        sums.assign(rows * count, 0.0);
        series.resize(count);
        for (std::size_t k = 0; k < paths.terms(); ++k) {
            // Checked every 4096 terms within each slab, starting with the first term.
            if (k % 4096 == 0) throw_if_cancelled();
            // Each term reads its face's column for the slab, so a face used by several terms is
            // read once per term.
            Flow.read_column(paths.face[k], first, count, series.data());
            double* sum = sums.data() + std::size_t(paths.row[k]) * count;
            const bool negate = paths.negate[k];
            for (std::size_t i = 0; i < count; ++i) {
                // Same rounding and same term order as add_block_totals, so each row's double sum
                // adds in the same order.
                const double v = static_cast<float>(series[i]);
                sum[i] += negate ? -v : v;
            }
        }
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t i = 0; i < count; ++i)
                totals[r * steps + first + i] = static_cast<float>(sums[r * count + i]);
    }
}

}  // namespace

void add_column_totals(const FlowPaths& paths, const RowSource& Flow, float* totals, std::size_t slab_steps)
{
    // Whole-number flows are rejected.
    if (Flow.element_type() == ElementType::Float32)
        add_column_totals_of<float>(paths, Flow, totals, slab_steps);
    else if (Flow.element_type() == ElementType::Float64)
        add_column_totals_of<double>(paths, Flow, totals, slab_steps);
    else
        throw Error("The face flows hold whole numbers where reals are expected");
}

template void add_block_totals(const FlowPaths&, const float*, std::size_t, std::size_t, std::size_t, std::size_t,
                               float*);
template void add_block_totals(const FlowPaths&, const double*, std::size_t, std::size_t, std::size_t, std::size_t,
                               float*);
template void add_step_totals(const FlowPaths&, const float*, std::size_t, std::size_t, std::size_t, std::size_t,
                              float*);
template void add_step_totals(const FlowPaths&, const double*, std::size_t, std::size_t, std::size_t, std::size_t,
                              float*);

}  // namespace vantrel
