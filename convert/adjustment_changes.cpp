/*
 * Measures how far the flow adjustment moved each flow row and reports it. adjustment_changes
 * compares two equally shaped tables row by row. largest_changes_line names the rows with the
 * largest changed share for the console. write_adjustment_changes writes every row to CSV.
 */
#include "convert/adjustment_changes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "products/product_files.h"
#include "support/csv_writer.h"
#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

constexpr std::size_t kNamed = 5;

}  // namespace

std::vector<FlowChange> adjustment_changes(const SeriesTable& before, const SeriesTable& adjusted)
{
    // Exactly two id columns (From, To) with the same rows and steps; the ids themselves are then
    // matched row by row below.
    if (before.ids.size() != 2 || adjusted.ids.size() != 2 || before.rows() != adjusted.rows() ||
        before.columns() != adjusted.columns())
        throw Error("The flows before and after the adjustment do not have the same rows and steps");
    std::vector<FlowChange> out(before.rows());
    for (std::size_t f = 0; f < before.rows(); ++f) {
        if (before.ids[0][f] != adjusted.ids[0][f] || before.ids[1][f] != adjusted.ids[1][f])
            throw Error("The flows before and after the adjustment do not have the same rows and steps");
        FlowChange& c = out[f];
        c.from = static_cast<std::int64_t>(before.ids[0][f]);
        c.to = static_cast<std::int64_t>(before.ids[1][f]);
        const double* q = before.row(f);
        const double* a = adjusted.row(f);
        for (std::size_t k = 0; k < before.columns(); ++k) {
            const double change = std::fabs(a[k] - q[k]);
            // A missing value counts as the largest change, as in the water balance.
            if (std::isnan(change) || (!std::isnan(c.largest) && change > c.largest)) c.largest = change;
            c.total += change;
            c.flow += std::fabs(q[k]);
        }
        // E.g. before (2, -2), adjusted (3, -2): largest 1, total 1, flow 4, share 0.25. A row
        // whose before values are all zero gets no share.
        if (c.flow != 0.0) c.share = c.total / c.flow;
    }
    return out;
}

std::string largest_changes_line(const std::vector<FlowChange>& changes)
{
    std::vector<std::size_t> rows;
    for (std::size_t f = 0; f < changes.size(); ++f)
        if (changes[f].share && !std::isnan(*changes[f].share)) rows.push_back(f);
    if (rows.empty()) return {};
    const std::size_t named = std::min(kNamed, rows.size());
    // Only the first `named` positions are ordered: share descending, ties by row position, so
    // equal shares always list in the same order.
    std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(named), rows.end(),
                      [&](std::size_t a, std::size_t b) {
                          if (*changes[a].share != *changes[b].share) return *changes[a].share > *changes[b].share;
                          return a < b;
                      });
    std::string line = "Flow adjustment: the largest changes for their flow: ";
    for (std::size_t k = 0; k < named; ++k) {
        const FlowChange& c = changes[rows[k]];
        if (k > 0) line += ", ";
        line += "from " + std::to_string(c.from) + " to " + std::to_string(c.to) + " (" + percent_text(*c.share) + " %)";
    }
    return line + " (see " + kAdjustmentChangesFile + ")";
}

void write_adjustment_changes(const std::vector<FlowChange>& changes, const std::string& path)
{
    CsvWriter w(path);
    w.header({"From", "To", "Largest Change", "Total Change", "Total Flow", "Share Changed"});
    for (const FlowChange& c : changes) {
        w.number(static_cast<long long>(c.from)).number(static_cast<long long>(c.to));
        w.number(c.largest).number(c.total).number(c.flow);
        // A row without a share (zero total flow) gets a missing cell rather than a number.
        if (c.share)
            w.number(*c.share);
        else
            w.missing();
        w.end_row();
    }
    w.close();
}

}  // namespace vantrel
