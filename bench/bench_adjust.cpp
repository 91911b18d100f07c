// Benchmark of the flow balance adjustment on a synthetic network: 5,000
// segments on a 50 x 100 grid, 15,000 faces (grid neighbours, boundary
// inflows and outflows, then random nearby links) and 1,000 time columns.
// Prints the time of the adjustment, of the entry with its CSV, the largest
// relative residual of the adjusted flows and the peak memory. Not a test:
// it checks nothing.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "adjust/flow_adjustment.h"
#include "support/console.h"

namespace {

using vantrel::SeriesTable;

// 50 x 100 grid, so segments are numbered 1 to 5,000; 0 stands for outside the network.
constexpr int kRows = 50;
constexpr int kCols = 100;
// The grid gives 50 x 99 + 49 x 100 = 9,850 neighbour faces and 100 boundary faces; random
// diagonal links fill the remaining 5,050.
constexpr std::size_t kFaces = 15000;
constexpr std::size_t kSteps = 1000;
// Seconds between time columns; the residual divides volume changes by it.
constexpr double kDt = 600.0;

// Swallows console output, so printing stays out of the timings.
class Quiet : public vantrel::ConsoleSink {
public:
    void write(std::string_view) override {}
    bool flush() override { return true; }
};

// Row-major and 1-based: segment(0, 0) is 1, segment(49, 99) is 5,000.
int segment(int r, int c) { return r * kCols + c + 1; }

SeriesTable make_flows()
{
    // The set drops repeated pairs, and order keeps first-insertion order for the rows; (a, b) and
    // (b, a) are distinct faces.
    std::set<std::pair<int, int>> faces;
    std::vector<std::pair<int, int>> order;
    auto add = [&](int a, int b) {
        if (faces.insert({a, b}).second) order.emplace_back(a, b);
    };
    for (int r = 0; r < kRows; ++r) {
        add(0, segment(r, 0));
        add(segment(r, kCols - 1), 0);
        for (int c = 0; c < kCols; ++c) {
            if (c + 1 < kCols) add(segment(r, c), segment(r, c + 1));
            if (r + 1 < kRows) add(segment(r, c), segment(r + 1, c));
        }
    }
    // Fixed seed, so every run builds the same network and flows.
    std::mt19937 rng(7);
    // Bounds stop one short of the edge, so r + 1 and c + 1 stay on the grid.
    std::uniform_int_distribution<int> row(0, kRows - 2), col(0, kCols - 2);
    while (order.size() < kFaces) {
        const int r = row(rng), c = col(rng);
        add(segment(r, c), segment(r + 1, c + 1));
        // Checked again so the loop stops at exactly kFaces faces.
        if (order.size() < kFaces) add(segment(r + 1, c), segment(r, c + 1));
    }

    SeriesTable t;
    t.id_names = {"From", "To"};
    t.ids = {{}, {}};
    t.time_labels = SeriesTable::step_labels(kSteps);
    // One row per face of kSteps values, value (i, s) at i * kSteps + s.
    t.values.resize(order.size() * kSteps);
    std::normal_distribution<double> noise(0.0, 5.0);
    for (std::size_t i = 0; i < order.size(); ++i) {
        t.ids[0].push_back(order[i].first);
        t.ids[1].push_back(order[i].second);
        for (std::size_t s = 0; s < kSteps; ++s)
            t.values[i * kSteps + s] = 20.0 + 10.0 * std::sin(0.01 * static_cast<double>(s + i)) + noise(rng);
    }
    return t;
}

SeriesTable make_volumes()
{
    // kSteps + 1 columns, one more than the flows; ids start empty and are filled below.
    SeriesTable t = vantrel::make_segment_series({}, kSteps + 1);
    std::mt19937 rng(11);
    std::normal_distribution<double> step(0.0, 500.0);
    t.values.resize(static_cast<std::size_t>(kRows * kCols) * (kSteps + 1));
    for (int s = 1; s <= kRows * kCols; ++s) {
        t.ids[0].push_back(s);
        double v = 1e5;
        for (std::size_t c = 0; c <= kSteps; ++c) {
            t.values[static_cast<std::size_t>(s - 1) * (kSteps + 1) + c] = v;
            // A random walk with steps of standard deviation 500, never below 1e3, so volumes stay
            // positive.
            v = std::max(1e3, v + step(rng));
        }
    }
    return t;
}

// Peak resident memory of the process in MiB (VmHWM); reset_peak() starts a
// new measurement where the kernel allows it.
double peak_mib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1.0;
}
double resident_mib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1.0;
}
// True only if clear_refs opened and the write left the stream good.
bool reset_peak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

// The largest |net inflow - dV/dt| / max(|dV/dt|, through-flow) over every
// segment and interval: how closely the adjusted flows balance.
double largest_relative_residual(const SeriesTable& flow, const SeriesTable& volume)
{
    const std::size_t segments = volume.rows(), intervals = flow.columns() - 1;
    std::vector<double> net(segments * intervals, 0.0), through(segments * intervals, 0.0);
    for (std::size_t r = 0; r < flow.rows(); ++r) {
        // A flow row moves q from segment from to segment to; id 0 is outside and is skipped.
        const auto from = static_cast<std::size_t>(flow.ids[0][r]), to = static_cast<std::size_t>(flow.ids[1][r]);
        for (std::size_t t = 0; t < intervals; ++t) {
            const double q = flow.at(r, t);
            if (from != 0) {
                net[(from - 1) * intervals + t] -= q;
                through[(from - 1) * intervals + t] += std::fabs(q);
            }
            if (to != 0) {
                net[(to - 1) * intervals + t] += q;
                through[(to - 1) * intervals + t] += std::fabs(q);
            }
        }
    }
    double largest = 0.0;
    for (std::size_t i = 0; i < segments; ++i)
        for (std::size_t t = 0; t < intervals; ++t) {
            const double dvdt = (volume.at(i, t + 1) - volume.at(i, t)) / kDt;
            // Example: net 9, dV/dt 10 and through-flow 40 give |9 - 10| / 40 = 0.025; intervals
            // where both are 0 are skipped, avoiding 0/0.
            const double scale = std::max(std::fabs(dvdt), through[i * intervals + t]);
            if (scale > 0) largest = std::max(largest, std::fabs(net[i * intervals + t] - dvdt) / scale);
        }
    return largest;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main()
{
    const SeriesTable flow = make_flows();
    const SeriesTable volume = make_volumes();
    // Taken after both tables exist and before any adjustment.
    const double inputs = resident_mib();
    std::printf("network: %zu segments, %zu flow rows, %zu time columns\n", volume.rows(), flow.rows(), kSteps);
    std::printf("input tables: %.1f MiB resident after building them\n", inputs);

    Quiet quiet;
    vantrel::set_console_sink(&quiet);
    // If the reset works, the peak read after the call covers only the adjustment; otherwise it is
    // the whole process's peak, as the report says.
    const bool reset = reset_peak();
    auto start = std::chrono::steady_clock::now();
    SeriesTable adjusted = vantrel::adjust::adjust_all_sparse(flow, volume, kDt);
    const double adjust_seconds = seconds(start);
    const double adjust_peak = peak_mib();
    const double residual = largest_relative_residual(adjusted, volume);
    // Frees the adjusted table before the second timing.
    adjusted = SeriesTable();

    const std::string out =
        (std::filesystem::temp_directory_path() / "vantrel_bench_adjust" / "adjusted flow.csv").string();
    start = std::chrono::steady_clock::now();
    // A second, full adjustment plus writing the CSV, timed together.
    vantrel::adjust::write_adjusted_flows(vantrel::adjust::adjust_flows(flow, volume, kDt), out);
    const double main_seconds = seconds(start);
    vantrel::set_console_sink(nullptr);
    // out's parent is the vantrel_bench_adjust folder, removed with the CSV.
    std::filesystem::remove_all(std::filesystem::path(out).parent_path());

    std::printf("adjust_all_sparse: %.2f s\n", adjust_seconds);
    std::printf("largest relative residual of the adjusted flows: %.2e\n", residual);
    std::printf("adjust_flows (adjustment + CSV of %zu x %zu values): %.2f s\n", flow.rows(), kSteps, main_seconds);
    std::printf("peak resident memory during adjust_all_sparse: %.1f MiB (%s), of which inputs %.1f MiB\n",
                adjust_peak, reset ? "peak reset before the call" : "process peak", inputs);
    std::printf("peak resident memory of the process: %.1f MiB\n", peak_mib());
    return 0;
}
