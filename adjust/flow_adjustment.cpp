// Per interval t, with x0 the faces' flows (mean of sign x row flow) and
// b = (V(t+1) - V(t)) / dt:
//     x = x0 - A^T (A A^T + lambda I)^-1 (A x0 - b),
// the minimiser of |x - x0|^2 + |A x - b|^2 / lambda: for small lambda nearly
// the least change of the flows that makes every segment's net inflow A x
// equal its volume change b. The step is repeated from x until the flows no
// longer change (adjust/balance_refinement.h), which removes lambda's bias:
// every segment that can balance then does to round-off. L = A A^T + lambda I
// is factorised once (SuperLU, default options, COLAMD ordering) and solved
// for batches of intervals.
#include "adjust/flow_adjustment.h"

#include <Eigen/SuperLUSupport>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <unordered_map>

#include "adjust/balance_refinement.h"
#include "adjust/incidence.h"
#include "adjust/progress.h"
#include "support/console.h"
#include "support/error.h"
#include "support/number_text.h"
#include "support/progress.h"
#include "support/series_csv.h"

namespace vantrel::adjust {

namespace {

// The stage the run shows while the adjustment works: each bar drawn below
// is its share of it, so the status bar and the terminal line follow the bars.
const ProgressRange kAdjusting{std::string(kAdjustingStage)};

void step_progress(const std::string& stage_name, double percent, std::optional<double> elapsed = std::nullopt)
{
    print_progress(stage_name, percent, elapsed);
    kAdjusting.report_fraction(percent / 100.0);
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void check_shape(const SeriesTable& t, const char* what)
{
    for (const auto& id : t.ids)
        if (id.size() != t.rows()) throw Error(std::string("The ") + what + " table's id columns differ in length");
    if (t.values.size() != t.rows() * t.columns())
        throw Error(std::string("The ") + what + " table holds " + std::to_string(t.values.size()) + " values for " +
                    std::to_string(t.rows()) + " rows of " + std::to_string(t.columns()) + " time columns");
}

// The segments owning rows of A, ascending, with the volume table row of each.
struct Segments {
    std::vector<std::int64_t> ids;
    std::vector<std::size_t> volume_row;
};

Segments volume_segments(const SeriesTable& volume)
{
    const auto name = std::find(volume.id_names.begin(), volume.id_names.end(), "Segment");
    if (name == volume.id_names.end()) throw Error("The volume table has no Segment column");
    const std::vector<double>& column = volume.ids[static_cast<std::size_t>(name - volume.id_names.begin())];
    std::vector<std::pair<std::int64_t, std::size_t>> found;
    for (std::size_t r = 0; r < column.size(); ++r) {
        const std::int64_t s = id_value(column[r], "volume table's Segment", r);
        if (s != 0) found.emplace_back(s, r);
    }
    std::sort(found.begin(), found.end());
    Segments out;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && found[i].first == found[i - 1].first)
            throw Error("Segment " + std::to_string(found[i].first) + " is listed twice in the volume table");
        out.ids.push_back(found[i].first);
        out.volume_row.push_back(found[i].second);
    }
    return out;
}

// The volume column of every flow time label.
std::vector<std::size_t> volume_columns(const SeriesTable& flow, const SeriesTable& volume)
{
    std::unordered_map<std::string, std::size_t> column_of;
    for (std::size_t c = 0; c < volume.columns(); ++c) column_of.emplace(volume.time_labels[c], c);
    std::vector<std::size_t> out;
    for (const auto& label : flow.time_labels) {
        const auto it = column_of.find(label);
        if (it == column_of.end())
            throw Error("The volume table has no column for the flow time column " + label);
        out.push_back(it->second);
    }
    return out;
}

// A missing or infinite value would spread over every flow of its interval.
void check_flow_numbers(const SeriesTable& flow)
{
    for (std::size_t r = 0; r < flow.rows(); ++r)
        for (std::size_t c = 0; c < flow.columns(); ++c)
            if (!std::isfinite(flow.at(r, c)))
                throw Error("The flow table holds a value that is not a number (row " + std::to_string(r) +
                            ", time column " + flow.time_labels[c] + ")");
}

void check_volume_numbers(const SeriesTable& volume, const Segments& segments, const std::vector<std::size_t>& columns)
{
    for (std::size_t i = 0; i < segments.ids.size(); ++i)
        for (std::size_t c : columns)
            if (!std::isfinite(volume.at(segments.volume_row[i], c)))
                throw Error("The volume table holds a value that is not a number (segment " +
                            std::to_string(segments.ids[i]) + ", time column " + volume.time_labels[c] + ")");
}

// A A^T is singular exactly when a group of connected segments has no face
// to an id outside the matrix: without lambda nothing fixes its level.
void check_invertible(const SparseA& a, const std::vector<Face>& faces, const std::vector<std::int64_t>& segments,
                      double reg_lambda)
{
    std::vector<std::size_t> parent(segments.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::vector<std::size_t> open_rows;
    for (const Face& face : faces) {
        const auto from = a.row_of_segment.find(face.from);
        const auto to = a.row_of_segment.find(face.to);
        const bool has_from = from != a.row_of_segment.end();
        const bool has_to = to != a.row_of_segment.end();
        if (has_from && has_to)
            parent[root(static_cast<std::size_t>(from->second))] = root(static_cast<std::size_t>(to->second));
        else if (has_from != has_to)
            open_rows.push_back(static_cast<std::size_t>(has_from ? from->second : to->second));
    }
    std::vector<char> open(segments.size(), 0);
    for (std::size_t r : open_rows) open[root(r)] = 1;
    for (std::size_t i = 0; i < segments.size(); ++i)
        if (!open[root(i)])
            throw Error("The matrix A A^T cannot be factorised: segment " + std::to_string(segments[i]) +
                        " is in a group of segments without any flow to or from the outside, and the "
                        "regularisation " + number_text(reg_lambda) + " is not positive");
}

}  // namespace

SeriesTable adjust_all_sparse(const SeriesTable& flow, const SeriesTable& volume, double dt, int batch_cols,
                              double reg_lambda)
{
    const Clock::time_point start_time = Clock::now();
    console_print("🚀 Starting flow adjustment (sparse)...");

    const std::size_t nT = flow.columns();
    if (nT < 2) throw Error("Need at least two time columns to compute ΔV/Δt.");
    if (!(dt > 0.0) || !std::isfinite(dt)) throw Error("The time step " + number_text(dt) + " s is not positive");
    if (batch_cols < 1) throw Error("The batch size " + std::to_string(batch_cols) + " is not positive");
    check_shape(flow, "flow");
    check_shape(volume, "volume");
    step_progress("Preprocessing", 5);

    const IncidenceLists incidence = build_incidence_lists(flow);
    const Segments segments = volume_segments(volume);
    const auto nSeg = static_cast<Eigen::Index>(segments.ids.size());
    const auto nFace = static_cast<Eigen::Index>(incidence.idx_to_face.size());

    step_progress("Building sparse A", 10, seconds_since(start_time));
    const SparseA a = build_sparse_A(incidence.idx_to_face, segments.ids);
    const RowSparse At = a.A.transpose();

    step_progress("Preparing face flows", 20, seconds_since(start_time));
    check_flow_numbers(flow);
    std::vector<double> rows_of_face(static_cast<std::size_t>(nFace), 0.0);
    for (std::int64_t f : incidence.face_of_row) rows_of_face[static_cast<std::size_t>(f)] += 1.0;

    // B itself is formed batch by batch from the volume table.
    step_progress("Computing volume constraints", 30, seconds_since(start_time));
    const std::vector<std::size_t> columns = volume_columns(flow, volume);
    check_volume_numbers(volume, segments, columns);

    step_progress("Factoring Laplacian", 45, seconds_since(start_time));
    Eigen::SparseMatrix<double> L = a.A * At;  // compressed by columns
    if (reg_lambda > 0.0) {
        Eigen::SparseMatrix<double> I(nSeg, nSeg);
        I.setIdentity();
        L += reg_lambda * I;
    } else {
        check_invertible(a, incidence.idx_to_face, segments.ids, reg_lambda);
    }
    L.makeCompressed();
    Eigen::SuperLU<Eigen::SparseMatrix<double>> lu;
    if (nSeg > 0) {
        lu.compute(L);
        if (lu.info() != Eigen::Success)
            throw Error("The sparse LU factorisation of A A^T failed: the matrix is singular");
    }

    const std::size_t intervals = nT - 1;
    step_progress("Solving (batched)", 55, seconds_since(start_time));
    SeriesTable result;
    result.id_names = flow.id_names;
    result.ids = flow.ids;
    result.time_labels = flow.time_labels;
    result.values.resize(flow.values.size());

    // One set of batch buffers, reused: only the last batch may be narrower.
    const auto batch = static_cast<std::size_t>(batch_cols);
    DenseRows X0b;
    Eigen::MatrixXd Bb;
    const auto closed_groups = closed_row_groups(At);
    for (std::size_t start = 0; start < intervals;) {
        kAdjusting.part(0.55, 0.95).report(start, intervals);
        if (cancel_requested()) {
            console_print("");  // ends the progress line drawn in place
            throw Cancelled();
        }
        const std::size_t end = std::min(start + batch, intervals);
        const auto width = static_cast<Eigen::Index>(end - start);

        X0b.resize(nFace, width);
        X0b.setZero();
        for (std::size_t r = 0; r < flow.rows(); ++r) {
            const double sign = incidence.sign_of_row[r];
            const double* q = flow.row(r) + start;
            auto x = X0b.row(incidence.face_of_row[r]);
            for (Eigen::Index j = 0; j < width; ++j) x(j) += sign * q[j];
        }
        for (Eigen::Index f = 0; f < nFace; ++f) X0b.row(f) /= rows_of_face[static_cast<std::size_t>(f)];

        // Xadj: X0b stepped to the balance in place.
        DenseRows& Xadj = X0b;
        if (nSeg > 0) {
            Bb.resize(nSeg, width);
            for (Eigen::Index i = 0; i < nSeg; ++i) {
                const double* v = volume.row(segments.volume_row[static_cast<std::size_t>(i)]);
                for (Eigen::Index j = 0; j < width; ++j) {
                    const std::size_t t = start + static_cast<std::size_t>(j);
                    Bb(i, j) = (v[columns[t + 1]] - v[columns[t]]) / dt;
                }
            }
            refine_balance(Xadj, a.A, At, Bb, closed_groups, [&lu](const Eigen::MatrixXd& R, Eigen::MatrixXd& Y) {
                Y = lu.solve(R);
                if (lu.info() != Eigen::Success) throw Error("The sparse LU solve of A A^T failed");
            });
        }

        for (std::size_t r = 0; r < flow.rows(); ++r) {
            const double sign = incidence.sign_of_row[r];
            const auto x = Xadj.row(incidence.face_of_row[r]);
            double* out = result.row(r) + start;
            for (Eigen::Index j = 0; j < width; ++j) out[j] = sign * x(j);
        }
        step_progress("Solving (batched)", 55.0 + 40.0 * static_cast<double>(end) / static_cast<double>(intervals),
                       seconds_since(start_time));
        start = end;
    }
    // The last column has no interval of its own.
    for (std::size_t r = 0; r < result.rows(); ++r) result.at(r, nT - 1) = result.at(r, nT - 2);

    step_progress("Complete", 100, seconds_since(start_time));
    console_print("");
    console_print("✅ Flow adjustment completed in " + fixed_text(seconds_since(start_time), 2) +
                  "s (nSeg=" + thousands_text(static_cast<std::size_t>(nSeg)) +
                  ", nFace=" + thousands_text(static_cast<std::size_t>(nFace)) + ", steps=" + std::to_string(nT) + ")");
    return result;
}

SeriesTable adjust_flows(const SeriesTable& flow, const SeriesTable& volume, double dt, int batch_cols,
                         double reg_lambda)
{
    console_print("📊 Input validation:");
    console_print("   - Flow data shape: " + table_shape_text(flow));
    console_print("   - Volume data shape: " + table_shape_text(volume));
    console_print("   - Time step: " + number_text(dt) + " seconds");
    console_print("");
    return adjust_all_sparse(flow, volume, dt, batch_cols, reg_lambda);
}

void write_adjusted_flows(const SeriesTable& adjusted, const std::string& out_csv, const std::string& shown_csv)
{
    console_print("💾 Saving results...");
    const fs::path folder = fs::path(out_csv).parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) throw WriteError("Cannot create the folder " + folder.string() + ": " + ec.message());
    }
    write_series_csv(adjusted, out_csv, IdText::Real);  // ids as the whole-valued reals they are: 3.0

    console_print("✓ Wrote " + (shown_csv.empty() ? out_csv : shown_csv) + "  (" + thousands_text(adjusted.rows()) + " rows, " +
                  std::to_string(adjusted.id_names.size() + adjusted.columns()) + " columns)");
}

}  // namespace vantrel::adjust
