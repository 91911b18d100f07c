/*
 * Reads a finished run folder into RunResults. read_run_results reads, in order, the control file
 * and the hydrodynamic input, while the segment shapefile is read on another thread. It then
 * checks the segment names and reads the segment layer, the boundaries and the water balance, and
 * any failure there becomes NotARunError. After that it reads the optional products (segment map
 * names, the log's cell count, flow changes), which can only add warnings, and works out the
 * unexplained shares. Last it reads the project and its plan's volume accounting. Values per step
 * are stored step by step, n per step, while BalanceFigures is segments x intervals, which is why
 * work_out_balance transposes between the two.
 */
#include "results/run_results.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <string_view>

#include "geometry/geometry_table.h"
#include "geometry/shapefile.h"
#include "hecras/plan_results.h"
#include "products/balance_formula.h"
#include "products/product_files.h"
#include "products/run_log.h"
#include "results/file_lines.h"
#include "support/calendar.h"
#include "support/csv_reader.h"
#include "support/text_numbers.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& name) { return "\"" + name.string() + "\""; }

// Lines of a text file without their ends, as views into its bytes.
class Lines {
public:
    // Splits text in memory the way FileLines splits a file: a final newline gives no empty last
    // line, and one CR before the LF is removed.
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(std::string_view& line)
    {
        // Empty text has no line at all.
        if (at_ >= text_.size()) return false;
        const std::size_t end = text_.find('\n', at_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        line = text_.substr(at_, stop - at_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
        ++number_;
        return true;
    }
    std::size_t number() const { return number_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t number_ = 0;
};

class Reader {
public:
    // Every message from not_a_run starts with this folder.
    Reader(const fs::path& folder) : folder_(folder) {}

    [[noreturn]] void not_a_run(const std::string& why) const
    {
        throw NotARunError(folder_.string() + " holds no finished run: " + why);
    }

    fs::path need(const fs::path& relative) const
    {
        const fs::path path = folder_ / relative;
        std::error_code ec;
        // A failing status check leaves ec set and returns false, so it counts as missing just
        // like an absent or non-regular file.
        if (!fs::is_regular_file(path, ec)) not_a_run("\"" + relative.string() + "\" is missing");
        return path;
    }

    // The two large products are read a piece at a time (results/file_lines.h).
    FileLines lines(const fs::path& relative) const { return FileLines(need(relative).string()); }

    // The whole file is read into memory; it is used for the small products.
    std::string bytes(const fs::path& relative) const { return read_file_bytes(need(relative).string()); }

private:
    fs::path folder_;
};

// Numbers separated by commas, a trailing comma allowed; false for anything else.
bool split_numbers(std::string_view line, double* out, std::size_t count)
{
    // Exactly count numbers must be read. Example: "1, 2.5,\r" with count 2 is true. "1,2,3" with
    // count 2 is false, because after the one allowed trailing comma the '3' is left over.
    const char* p = line.data();
    const char* end = p + line.size();
    for (std::size_t k = 0; k < count; ++k) {
        while (p < end && *p == ' ') ++p;
        // from_chars does not accept a leading plus, so one is skipped here.
        if (p < end && *p == '+') ++p;
        const auto [next, ec] = std::from_chars(p, end, out[k], std::chars_format::general);
        if (ec != std::errc()) {
            // number_text writes "nan", "inf" and "-inf", which from_chars reads;
            // anything else is not a number.
            return false;
        }
        p = next;
        while (p < end && *p == ' ') ++p;
        if (k + 1 < count) {
            if (p >= end || *p != ',') return false;
            ++p;
        }
    }
    // At most one trailing comma is taken, then spaces and CR.
    if (p < end && *p == ',') ++p;
    while (p < end && (*p == ' ' || *p == '\r')) ++p;
    return p == end;
}

struct ControlFile {
    std::string hydro_file;
    ResultsTime start;
};

ControlFile read_control(const Reader& reader)
{
    const std::string text = reader.bytes(kControlFile);
    Lines lines(text);
    std::vector<std::string_view> all;
    std::string_view line;
    while (lines.next(line)) all.push_back(line);
    if (all.size() < 10 || trimmed(all[2]).empty())
        reader.not_a_run(quoted(kControlFile) + " is cut short: it names no hydrodynamic input with its start");
    ControlFile out;
    out.hydro_file = std::string(trimmed(all[2]));
    int* fields[] = {&out.start.day, &out.start.month, &out.start.year,
                     &out.start.hour, &out.start.minute, &out.start.second};
    for (std::size_t k = 0; k < 6; ++k) {
        const auto v = parse_whole(all[4 + k]);
        // 5 + k is the 1-based line of all[4 + k].
        if (!v) reader.not_a_run("line " + std::to_string(5 + k) + " of " + quoted(kControlFile) + " holds no whole number");
        *fields[k] = static_cast<int>(*v);
    }
    return out;
}

// The input is a header of nine numbers, then one "from,to" line per flow pair, then one block per
// output step. Each block holds n segment lines of volume, depth and velocity, n sediment lines
// with two layers, and one flow per pair. Each block adds n values to volume, depth and velocity
// and one value per pair to flows, so these vectors are step-major.
void read_hydrodynamic_input(const Reader& reader, const std::string& file, RunResults& out)
{
    FileLines lines = reader.lines(file);
    const auto broken = [&](std::size_t line, const std::string& why) {
        reader.not_a_run("line " + std::to_string(line) + " of \"" + file + "\" " + why);
    };
    std::string_view line;
    if (!lines.next(line)) reader.not_a_run("\"" + file + "\" is empty");
    double head[9];
    if (!split_numbers(line, head, 9)) broken(1, "is not the header of nine numbers");
    // Each header number must be finite and whole except head[2], the interval.
    for (double v : head)
        if (!std::isfinite(v) || (v != head[2] && std::floor(v) != v)) broken(1, "is not the header of nine numbers");
    const double layers = head[8];
    // head[8] is the number of layers.
    if (layers != 1 && layers != 2) broken(1, "gives " + std::to_string(static_cast<long long>(layers)) + " layers, not 1 or 2");
    out.layers = static_cast<int>(layers);
    // head[0] counts segments over all layers, so it must divide by the layer count: 20 with 2
    // layers is 10 segments per layer.
    if (head[0] < 0 || std::fmod(head[0], layers) != 0 || head[1] < 0)
        broken(1, "gives segment and flow counts that do not fit");
    if (!(head[2] > 0)) broken(1, "gives an interval that is not positive");
    // Every segment and flow takes a line of a few bytes: larger counts are damage.
    if (head[0] > static_cast<double>(lines.size()) || head[1] > static_cast<double>(lines.size()))
        broken(1, "gives more segments or flows than the file can hold");
    out.segments = static_cast<std::size_t>(head[0] / layers);
    out.interval_seconds = head[2];
    const std::size_t pair_count = static_cast<std::size_t>(head[1]);

    out.pairs.resize(pair_count);
    for (std::size_t f = 0; f < pair_count; ++f) {
        double ids[2];
        if (!lines.next(line)) broken(lines.number() + 1, "is missing: the flow pairs stop early");
        // Both ends must be whole numbers from 0 to the segment count; read_boundaries and
        // work_out_balance take 0 as the outside.
        if (!split_numbers(line, ids, 2) || std::floor(ids[0]) != ids[0] || std::floor(ids[1]) != ids[1] ||
            ids[0] < 0 || ids[1] < 0 || ids[0] > static_cast<double>(out.segments) ||
            ids[1] > static_cast<double>(out.segments))
            broken(lines.number(), "is not a pair of segment numbers");
        out.pairs[f] = {static_cast<std::int64_t>(ids[0]), static_cast<std::int64_t>(ids[1])};
    }

    const std::size_t n = out.segments;
    const std::size_t sediment = out.layers == 2 ? n : 0;
    // Each sediment value is overwritten by every step, so only the last step's volumes and depth
    // remain.
    if (out.layers == 2) out.sediment_volume.resize(n);
    const std::uint64_t step_start = lines.offset();
    for (std::size_t step = 0;; ++step) {
        // At step 1 the bytes of step 0 estimate how many steps are left, plus a sixteenth and one
        // more. Example: 100 bytes per step with 1000 bytes left gives left 10 and 1 + 10 + 0 + 1
        // = 12 steps reserved.
        if (step == 1 && lines.offset() > step_start && lines.size() > lines.offset()) {
            // The steps left, from the bytes of the first, and some more:
            // growing by doubling would touch about twice the memory kept.
            const std::uint64_t left = (lines.size() - lines.offset()) / (lines.offset() - step_start);
            const std::size_t steps = static_cast<std::size_t>(1 + left + left / 16 + 1);
            for (std::vector<double>* per_segment : {&out.volume, &out.depth, &out.velocity})
                per_segment->reserve(steps * n);
            out.flows.reserve(steps * pair_count);
        }
        // This is the block's first line number, kept for the message at the empty line.
        const std::size_t block_first = lines.number() + 1;
        if (!lines.next(line)) break;
        // An empty line with more lines after it is damage, not an end.
        if (line.empty()) {  // a last empty line ends the file
            std::string_view rest;
            if (!lines.next(rest)) break;
            broken(block_first, "is empty");
        }
        out.steps = step + 1;
        for (std::size_t i = 0; i < n; ++i) {
            // The first segment line is the one already read at the top of the block, so it is not
            // read again.
            if (i > 0 && !lines.next(line))
                reader.not_a_run("\"" + file + "\" is cut short: it stops within output step " + std::to_string(step) +
                                 " after segment " + std::to_string(i));
            double v[3];
            if (!split_numbers(line, v, 3)) broken(lines.number(), "is not a segment's volume, depth and velocity");
            out.volume.push_back(v[0]);
            out.depth.push_back(v[1]);
            out.velocity.push_back(v[2]);
        }
        for (std::size_t i = 0; i < sediment; ++i) {
            double v[3];
            if (!lines.next(line))
                reader.not_a_run("\"" + file + "\" is cut short: it stops within the sediment of output step " +
                                 std::to_string(step));
            if (!split_numbers(line, v, 3)) broken(lines.number(), "is not a sediment segment's line");
            out.sediment_volume[i] = v[0];
            out.sediment_depth = v[1];
        }
        for (std::size_t f = 0; f < pair_count; ++f) {
            double v;
            if (!lines.next(line))
                reader.not_a_run("\"" + file + "\" is cut short: it stops within the flows of output step " +
                                 std::to_string(step));
            if (!split_numbers(line, &v, 1)) broken(lines.number(), "is not a flow");
            out.flows.push_back(v);
        }
    }
    // With zero segments, a file of only the header and pairs still passes.
    if (out.steps == 0 && n > 0) reader.not_a_run("\"" + file + "\" holds no output step");
}

// Blank lines are not counted. More names than segments are allowed; fewer make the folder not a
// run.
void check_segment_names(const Reader& reader, std::size_t segments)
{
    const std::string text = reader.bytes(kSegmentNamesFile);
    Lines lines(text);
    std::string_view line;
    std::size_t count = 0;
    while (lines.next(line))
        if (!trimmed(line).empty()) ++count;
    if (count < segments)
        reader.not_a_run(quoted(kSegmentNamesFile) + " names " + std::to_string(count) + " segments, the hydrodynamic input " +
                         std::to_string(segments));
}

// The linear unit of a coordinate system's WKT: its last UNIT (LENGTHUNIT in
// WKT2), which in a projected system is that of the coordinates.
std::string map_unit_of(const std::optional<std::string>& wkt)
{
    // Example: UNIT["US survey foot" lowers to "us survey foot" and gives "US ft". rfind finds
    // LENGTHUNIT too, since it ends in UNIT[". Other names come back as written; no WKT or no UNIT
    // gives empty text.
    if (!wkt) return {};
    const std::size_t at = wkt->rfind("UNIT[\"");
    if (at == std::string::npos) return {};
    // begin skips the six characters of UNIT[".
    const std::size_t begin = at + 6, end = wkt->find('"', begin);
    if (end == std::string::npos) return {};
    const std::string name = wkt->substr(begin, end - begin);
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("metre") != std::string::npos || lower.find("meter") != std::string::npos) return "m";
    if (lower.find("foot") != std::string::npos || lower.find("feet") != std::string::npos)
        return lower.find("us") != std::string::npos ? "US ft" : "ft";
    if (lower.find("degree") != std::string::npos) return "°";
    return name;
}

void read_segment_layer(const Reader& reader, std::future<GeometryTable>& read, RunResults& out)
{
    // get waits for the read on the other thread and rethrows its Error, which read_run_results
    // turns into not a run.
    const GeometryTable layer = read.get();
    out.map_unit = map_unit_of(layer.crs());
    if (layer.row_count() != out.segments || !layer.has_column("Segment"))
        reader.not_a_run(quoted(kSegmentLayerFile) + " holds " + std::to_string(layer.row_count()) +
                         " segments, the hydrodynamic input " + std::to_string(out.segments));
    out.shapes.assign(out.segments, Geometry{});
    const Column& number = layer.column("Segment");
    // seen rejects a number used twice. With exactly segments rows, each number in 1..segments and
    // none repeated, every segment gets exactly one shape.
    std::vector<char> seen(out.segments, 0);
    for (std::size_t r = 0; r < layer.row_count(); ++r) {
        const double s = number.number(r);
        // The negated range test also rejects NaN.
        if (!(s >= 1 && s <= static_cast<double>(out.segments)) || std::floor(s) != s || seen[std::size_t(s) - 1])
            reader.not_a_run(quoted(kSegmentLayerFile) + " does not number its segments 1 to " + std::to_string(out.segments));
        seen[std::size_t(s) - 1] = 1;
        out.shapes[std::size_t(s) - 1] = layer.geometry()[r];
    }
}

// The boundary layer when there is one; the flow rows to and from the
// outside otherwise (a run writes no layer when there is no boundary).
void read_boundaries(const fs::path& folder, RunResults& out)
{
    // The map keeps segments sorted, so boundaries come out in segment order; emplace keeps the
    // first entry for a segment.
    std::map<std::int64_t, bool> found;
    const fs::path relative = fs::path(kBoundaryFolder) / kBoundaryLayerFile;
    std::error_code ec;
    bool from_layer = false;
    if (fs::is_regular_file(folder / relative, ec)) {
        // A damaged boundary layer costs only the inflow and outflow types
        // the flow rows cannot give: the folder still opens, saying so.
        try {
            const GeometryTable layer = read_shapefile((folder / relative).string());
            const Column& number = layer.column("Segment");
            const Column& type = layer.column("type");
            for (std::size_t r = 0; r < layer.row_count(); ++r) {
                const double s = number.number(r);
                if (s >= 1 && s <= static_cast<double>(out.segments))
                    found.emplace(static_cast<std::int64_t>(s), type.text(r) != "Downstream");
            }
            from_layer = true;
        } catch (const Error& e) {
            // Entries read before the failure are dropped, so the fallback below starts clean.
            found.clear();
            out.warnings.push_back(quoted(relative) + " cannot be read, so the boundary segments are those of the flow " +
                                   "rows to and from the outside: " + e.what());
        }
    }
    if (!from_layer)
        for (const FlowPair& p : out.pairs) {
            // A pair from the outside (0) into a segment marks an inflow; a pair to the outside
            // marks an outflow. A segment with both keeps whichever comes first.
            if (p.from == 0 && p.to > 0) found.emplace(p.to, true);
            if (p.to == 0 && p.from > 0) found.emplace(p.from, false);
        }
    for (const auto& [segment, inflow] : found) out.boundaries.push_back({segment, inflow});
}

// As the run works it out (products/balance_formula.h), from the flows and
// volumes in the hydrodynamic input's order of steps.
void work_out_balance(RunResults& out)
{
    // Turns the step-major volumes and flows into the rows balance_figures takes: one row of S
    // values per segment and per flow.
    const std::size_t n = out.segments, S = out.steps, F = out.pairs.size(), R = out.intervals();
    std::vector<double> volumes(n * S);
    for (std::size_t r = 0; r < S; ++r)
        for (std::size_t i = 0; i < n; ++i) volumes[i * S + r] = out.at(out.volume, r, i);
    std::vector<double> flows(F * S);
    for (std::size_t r = 0; r < S; ++r)
        for (std::size_t f = 0; f < F; ++f) flows[f * S + r] = out.flow(r, f);
    std::vector<FlowEnds> ends(F);
    for (std::size_t f = 0; f < F; ++f) {
        // 1-based segment numbers become rows; 0 stays kOutside.
        if (out.pairs[f].from > 0) ends[f].from = static_cast<std::size_t>(out.pairs[f].from - 1);
        if (out.pairs[f].to > 0) ends[f].to = static_cast<std::size_t>(out.pairs[f].to - 1);
    }
    // Flow rows have S columns, of which balance_figures reads the first S - 1. b.unexplained is
    // not kept: work_out_unexplained sets the share later from these figures.
    const BalanceFigures b = balance_figures(n, S, volumes.data(), ends, flows.data(), S, out.interval_seconds);
    for (std::vector<double>* figure : {&out.volume_change_rate, &out.net_inflow, &out.residual, &out.relative_residual})
        figure->assign(R * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t r = 0; r < R; ++r) {
            // The figures go back interval-major, at r * n + i, the layout read_water_balance also
            // fills.
            out.volume_change_rate[r * n + i] = b.at(b.volume_change_rate, i, r);
            out.net_inflow[r * n + i] = b.at(b.net_inflow, i, r);
            out.residual[r * n + i] = b.at(b.residual, i, r);
            out.relative_residual[r * n + i] = b.at(b.relative_residual, i, r);
        }
}

// With the balance file present, the figures come from it; without it, they are worked out again
// the way the run writes them.
void read_water_balance(const Reader& reader, const fs::path& folder, RunResults& out)
{
    const fs::path relative = fs::path(kReportFolder) / kWaterBalanceFile;
    std::error_code ec;
    if (!fs::is_regular_file(folder / relative, ec)) {
        work_out_balance(out);
        return;
    }
    FileLines lines = reader.lines(relative);
    // R is read from out.intervals() after read_hydrodynamic_input has set the steps.
    const std::size_t n = out.segments, R = out.intervals();
    const auto broken = [&](std::size_t line, const std::string& why) {
        reader.not_a_run("line " + std::to_string(line) + " of \"" + relative.string() + "\" " + why);
    };
    out.volume_change_rate.assign(R * n, 0.0);
    out.net_inflow.assign(R * n, 0.0);
    out.residual.assign(R * n, 0.0);
    out.relative_residual.assign(R * n, 0.0);
    std::string_view line;
    // Only the start of the header is checked; the columns after "Segment,Interval," are taken by
    // position.
    if (!lines.next(line) || line.rfind("Segment,Interval,", 0) != 0) broken(1, "is not the water balance header");
    // Runs of earlier versions write no figures before the adjustment.
    const bool with_before = line.find(",Residual Before Adjustment,Relative Residual Before Adjustment") !=
                             std::string_view::npos;
    const std::size_t fields = with_before ? 8 : 6;
    if (with_before) {
        out.residual_before.assign(R * n, 0.0);
        out.relative_residual_before.assign(R * n, 0.0);
    }
    std::size_t rows = 0;
    while (lines.next(line)) {
        // Empty lines are skipped anywhere in the file.
        if (line.empty()) continue;
        double v[8];
        if (!split_numbers(line, v, fields))
            broken(lines.number(), with_before ? "is not a row of eight numbers" : "is not a row of six numbers");
        if (!(v[0] >= 1 && v[0] <= static_cast<double>(n)) || !(v[1] >= 0 && v[1] < static_cast<double>(R)))
            broken(lines.number(), "names a segment or interval the hydrodynamic input does not have");
        // The segment number is 1-based and the interval 0-based. Example: segment 3, interval 2
        // and n 10 give 2 * 10 + 3 - 1 = 22.
        const std::size_t at = static_cast<std::size_t>(v[1]) * n + static_cast<std::size_t>(v[0]) - 1;
        out.volume_change_rate[at] = v[2];
        out.net_inflow[at] = v[3];
        out.residual[at] = v[4];
        out.relative_residual[at] = v[5];
        if (with_before) {
            out.residual_before[at] = v[6];
            out.relative_residual_before[at] = v[7];
        }
        ++rows;
    }
    // Every row read counts, so the total must be exactly n * R.
    if (rows != n * R)
        reader.not_a_run("\"" + relative.string() + "\" holds " + std::to_string(rows) + " rows, not one for each of " +
                         std::to_string(n) + " segments and " + std::to_string(R) + " intervals");
    // This flag marks that the figures came from the file and not from work_out_balance.
    out.balance_from_file = true;
}

// "Flow Adjustment Changes.csv" of a run that adjusted its flows, one row per
// flow row in the hydrodynamic input's order. A file that cannot be read or
// does not match the flow rows costs only the view of the changes.
void read_flow_changes(const fs::path& folder, RunResults& out)
{
    // A missing file is not an error: no changes are shown and no warning is added.
    const fs::path relative = fs::path(kReportFolder) / kAdjustmentChangesFile;
    std::error_code ec;
    if (!fs::is_regular_file(folder / relative, ec)) return;
    try {
        const CsvTable table = read_csv((folder / relative).string());
        const char* names[] = {"From", "To", "Largest Change", "Total Change", "Total Flow", "Share Changed"};
        const CsvColumn* columns[6];
        for (int k = 0; k < 6; ++k) {
            columns[k] = table.find(names[k]);
            if (!columns[k]) throw Error("it has no column \"" + std::string(names[k]) + "\"");
        }
        if (table.rows != out.pairs.size())
            throw Error("it holds " + std::to_string(table.rows) + " rows, the hydrodynamic input " +
                        std::to_string(out.pairs.size()) + " flow rows");
        std::vector<FlowChangeRow> rows(table.rows);
        for (std::size_t r = 0; r < table.rows; ++r) {
            // Each row must carry the from and to of the pair with the same index.
            if (columns[0]->number(r) != static_cast<double>(out.pairs[r].from) ||
                columns[1]->number(r) != static_cast<double>(out.pairs[r].to))
                throw Error("its row " + std::to_string(r + 1) + " is not the flow from " +
                            std::to_string(out.pairs[r].from) + " to " + std::to_string(out.pairs[r].to));
            // The four values are taken in the order largest change, total change, total flow and
            // share changed.
            rows[r] = {columns[2]->number(r), columns[3]->number(r), columns[4]->number(r), columns[5]->number(r)};
        }
        out.flow_changes = std::move(rows);
    } catch (const Error& e) {
        out.warnings.push_back("The flows changed by the adjustment are not shown: \"" + relative.string() +
                               "\" cannot be used: " + e.what());
    }
}

// The whole model's share from the balance's residuals: summed over the
// segments, a residual is the net boundary inflow less the volume change.
void work_out_unexplained(RunResults& out)
{
    // Internal flows cancel when summed over the segments, so the summed residual plus the summed
    // change is the net boundary inflow. Example: summed residuals 0.5 and change 2 give a net
    // boundary inflow of 2.5.
    const std::size_t n = out.segments, R = out.intervals();
    std::vector<double> change(R, 0.0), boundary_sum(R, 0.0), after(R, 0.0), before(R, 0.0);
    for (std::size_t r = 0; r < R; ++r)
        for (std::size_t i = 0; i < n; ++i) {
            change[r] += out.volume_change_rate[r * n + i];
            after[r] += out.residual[r * n + i];
            if (out.has_before()) before[r] += out.residual_before[r * n + i];
        }
    // Only pairs with exactly one end at 0 are boundary flows, and the flow of step r counts for
    // interval r, as in balance_figures.
    for (std::size_t f = 0; f < out.pairs.size(); ++f)
        if ((out.pairs[f].from == 0) != (out.pairs[f].to == 0))
            for (std::size_t r = 0; r < R; ++r) boundary_sum[r] += std::fabs(out.flow(r, f));
    for (std::size_t r = 0; r < R; ++r) {
        after[r] += change[r];
        before[r] += change[r];
    }
    out.unexplained = unexplained_share(change, after, boundary_sum);
    // The share before the adjustment is computed only when the file held those figures.
    if (out.has_before()) out.unexplained_before = unexplained_share(change, before, boundary_sum);
}

// HEC-RAS's volume accounting of every 2D area of the project's plan; a plan
// that cannot be read costs only the account, said in account_note.
void read_plan_account(RunResults& out)
{
    // With no project or no plan, only the note is set and plan_account is left as it was.
    if (!out.project || !out.project->plan) {
        out.account_note = "HEC-RAS's volume accounting is read from the plan: give the run's project file.";
        return;
    }
    try {
        PlanResults plan = open_plan(*out.project->plan);
        read_flow_area(plan);
        PlanAccount account;
        for (const std::string& area : plan.areas)
            if (auto accounting = read_volume_accounting(plan, area)) account.areas.push_back(std::move(*accounting));
        account.unstable_time = unstable_solution_time(plan);
        // The account is still kept when it holds no areas, with its unstable time, and the note
        // says so.
        if (account.areas.empty()) out.account_note = "The plan " + plan.path + " holds no volume accounting.";
        out.plan_account = std::move(account);
    } catch (const Error& e) {
        out.account_note = "HEC-RAS's volume accounting is not shown: " + std::string(e.what());
    }
}

// Names from the grid's name field, when the map has one.
void read_segment_names(const fs::path& folder, RunResults& out)
{
    const fs::path relative = fs::path(kReportFolder) / kSegmentMapFile;
    std::error_code ec;
    if (!fs::is_regular_file(folder / relative, ec)) return;
    // A map that cannot be read costs only the names: the folder still opens, saying so.
    try {
        const CsvTable map = read_csv((folder / relative).string());
        const CsvColumn* name = map.find("Name");
        const CsvColumn* final_segment = map.find("Final Segment");
        // A map without these columns gives no names and no warning.
        if (!name || !final_segment) return;
        std::vector<std::string> names(out.segments);
        for (std::size_t r = 0; r < map.rows; ++r) {
            const double s = final_segment->number(r);
            // Rows whose final segment is out of range, or NaN, are skipped.
            if (!(s >= 1 && s <= static_cast<double>(out.segments))) continue;
            std::string& slot = names[static_cast<std::size_t>(s) - 1];
            // The first row for a segment wins; a Name column that is not text gives empty names.
            if (slot.empty()) slot = name->kind() == CsvKind::Text ? std::string(name->text(r)) : std::string();
        }
        out.names = std::move(names);
    } catch (const Error& e) {
        out.warnings.push_back("The segment names are not shown: " + std::string(e.what()));
    }
}

// The cell count from its line of the log (products/run_log.h).
void read_log(const fs::path& folder, RunResults& out)
{
    const fs::path path = folder / kRunLogFile;
    std::error_code ec;
    // Without a log, cell_count is left unset and no warning is added.
    if (!fs::is_regular_file(path, ec)) return;
    const auto missing = [&out](const std::string& why) {
        out.cell_count.reset();
        out.warnings.push_back("The number of HEC-RAS cells is not shown: " + why);
    };
    std::string text;
    // A log that cannot be read costs only the cell count: the folder still opens, saying so.
    try {
        text = read_file_bytes(path.string());
    } catch (const Error& e) {
        missing(e.what());
        return;
    }
    Lines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        const CellCountRead read = read_cell_count_line(line);
        // A later count line overwrites an earlier one.
        if (read.kind == CellCountLine::Count) out.cell_count = read.cells;
        // A broken line clears any count already read and stops the scan.
        if (read.kind == CellCountLine::Broken) {
            missing("line " + std::to_string(lines.number()) + " of " + quoted(kRunLogFile) +
                    " holds no whole number after \"" + std::string(cell_count_label()) + "\"");
            return;
        }
    }
}

}  // namespace

RunResults read_run_results(const std::string& folder, const std::optional<std::string>& project_file)
{
    const fs::path dir(folder);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw NotARunError(folder + " is not a folder");
    const Reader reader(dir);
    RunResults out;
    out.folder = folder;
    // A product that cannot be read, or whose read fails midway, is one the
    // folder does not hold whole: the folder holds no finished run.
    try {
        const ControlFile control = read_control(reader);
        // Example: "a.txt" gives "a". Exactly ".txt" is four characters, so it is kept whole.
        if (control.hydro_file.size() > 4 && control.hydro_file.compare(control.hydro_file.size() - 4, 4, ".txt") == 0)
            out.hydrodynamic_name = control.hydro_file.substr(0, control.hydro_file.size() - 4);
        else
            out.hydrodynamic_name = control.hydro_file;
        // A name with any folder part is refused, so the input is read only from this folder.
        if (fs::path(control.hydro_file).has_parent_path())
            reader.not_a_run(quoted(kControlFile) + " names \"" + control.hydro_file + "\", which is not a file of the folder");
        out.start = control.start;

        // The shapefile read (GDAL) overlaps the text parse.
        std::future<GeometryTable> layer = std::async(std::launch::async, [&reader] {
            return read_shapefile(reader.need(kSegmentLayerFile).string());
        });
        read_hydrodynamic_input(reader, control.hydro_file, out);
        check_segment_names(reader, out.segments);
        read_segment_layer(reader, layer, out);
        read_boundaries(dir, out);
        read_water_balance(reader, dir, out);
    } catch (const NotARunError&) {
        throw;
    } catch (const Error& e) {
        reader.not_a_run(e.what());
    }
    // These readers only add warnings or notes, so they run outside the try.
    read_segment_names(dir, out);
    read_log(dir, out);
    read_flow_changes(dir, out);
    // This needs the balance figures, from the file or worked out, and the flows.
    work_out_unexplained(out);
    if (project_file) {
        ProjectFile project = read_project_file(*project_file);
        if (project.stop && project.stop->line == 0) throw Error(*project_file + ": " + project.stop->message);
        out.project_path = *project_file;
        out.project = std::move(project);
    }
    // This runs after the project is set, since it reads the plan from it.
    read_plan_account(out);
    return out;
}

std::string step_time_text(const RunResults& results, std::size_t step)
{
    const ResultsTime& s = results.start;
    // Example: a start at 23:30:00 and 3600 step seconds give total 88200, so days 1 and rest
    // 1800, which is 00:30 on the next day.
    const double total = static_cast<double>(s.hour) * 3600 + s.minute * 60 + s.second + step_seconds(results, step);
    const long long whole = static_cast<long long>(std::floor(total));
    long long days = whole / 86400;
    long long rest = whole % 86400;
    long long y = 0, m = 0, d = 0;
    civil_from_days(days_from_civil(s.year, s.month, s.day) + days, y, m, d);
    char text[64];
    const int hh = static_cast<int>(rest / 3600), mm = static_cast<int>(rest / 60 % 60), ss = static_cast<int>(rest % 60);
    // Seconds are shown only when they are not 0.
    if (ss != 0)
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02d:%02d:%02d", y, m, d, hh, mm, ss);
    else
        std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02d:%02d", y, m, d, hh, mm);
    return text;
}

}  // namespace vantrel
