/*
 * Writes the WASP Hydrolink input into one folder: a hydrodynamic text file, a list of segment
 * names, a control file and a run log. write_hydrodynamic_input validates products and settings
 * first, so bad input throws before any file is opened. It then writes each file through TextFile,
 * which buffers text and hands it to an AtomicFile. plain_file_name guards the chosen name, and
 * log_time_text stamps the log.
 */
#include "convert/hydro_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "products/product_files.h"
#include "products/run_log.h"
#include "support/atomic_file.h"
#include "support/console.h"
#include "support/csv_writer.h"
#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// A text file written through a buffer and put in place only when complete;
// every failure names the file.
class TextFile {
public:
    explicit TextFile(const fs::path& path) : file_(path.string()) {}
    std::string& buffer() { return buffer_; }
    void line(std::string_view text)
    {
        buffer_ += text;
        end_line();
    }
    void end_line()
    {
        buffer_ += kLineEnd;
        // The buffer is written out once it passes 1 MiB (1,048,576 bytes), a test made only at
        // line ends.
        if (buffer_.size() > (1u << 20)) flush();
    }
    // close must be called for the file to be put in place; it writes what is left in the buffer
    // first.
    void close()
    {
        flush();
        file_.commit();
    }

private:
    void flush()
    {
        file_.write(buffer_);
        buffer_.clear();
    }

    AtomicFile file_;
    std::string buffer_;
};

// Every check here throws before any file is opened.
void check_inputs(const RunProducts& p, const RunSettings& settings, const fs::path& hydro_file)
{
    if (!plain_file_name(settings.hydrodynamic_name))
        throw Error("The hydrodynamic input name \"" + settings.hydrodynamic_name +
                    "\" cannot be a file name: " + hydro_file.string());
    if (settings.wasp_layers != 1 && settings.wasp_layers != 2)
        throw Error("The number of layers is " + std::to_string(settings.wasp_layers) + "; it must be 1 or 2");
    if (!settings.start) throw Error("No start date-time has been set");
    // Volume, depth and velocity each hold segments × steps values, and sediment volume holds one
    // value per segment.
    const std::size_t cells = p.segments * p.steps;
    if (p.volume.size() != cells || p.depth.size() != cells || p.velocity.size() != cells ||
        p.sediment_volume.size() != p.segments)
        throw Error("The segment volume, depth, velocity and sediment arrays do not all hold " +
                    std::to_string(p.segments) + " segments of " + std::to_string(p.steps) + " time steps");
    const SeriesTable& flow = p.pair_flows;
    check_flow_ids(flow);
    // Checked here rather than at the first missing column, so that no
    // half-written input file is left behind.
    if (flow.rows() > 0 && flow.columns() < p.steps)
        throw Error("The flow series has " + std::to_string(flow.columns()) +
                    " time columns but the segment series have " + std::to_string(p.steps) +
                    ": no hydrodynamic input file was written");
}

// The file holds a header line and one line per flow pair. Then, for each time step, it holds one
// line per segment, the sediment lines and one line per flow.
void write_hydro_file(const RunProducts& p, const RunSettings& settings, double output_interval,
                      const fs::path& path)
{
    const StartDateTime& start = *settings.start;
    const SeriesTable& flow = p.pair_flows;
    const std::size_t F = flow.rows();
    TextFile file(path);
    std::string& out = file.buffer();

    // Each header value is followed by a comma, the last one too. The first value counts segments
    // times layers, so 10 segments in 2 layers give 20.
    for (const std::string& value :
         {number_text(static_cast<long long>(p.segments) * settings.wasp_layers), number_text(static_cast<long long>(F)),
          number_text(output_interval), number_text(start.Month), number_text(start.Day), number_text(start.Year),
          number_text(start.Hour), number_text(start.Minute), number_text(settings.wasp_layers)}) {
        out += value;
        out += ',';
    }
    file.end_line();

    for (std::size_t f = 0; f < F; ++f)
        file.line(number_text(static_cast<long long>(flow.ids[0][f])) + "," +
                  number_text(static_cast<long long>(flow.ids[1][f])));

    // The sediment block is built once and repeated after the segment lines of every step. Each
    // segment's line holds its volume, the initial depth and 0.
    std::string sediment;
    if (settings.wasp_layers == 2) {
        const std::string depth = number_text(settings.sediment_initial_depth);
        for (double v : p.sediment_volume) sediment += number_text(v) + "," + depth + ",0," + kLineEnd;
    }

    const double floor = settings.minimum_depth.value;
    for (std::size_t r = 0; r < p.steps; ++r) {
        for (std::size_t i = 0; i < p.segments; ++i) {
            // Series are stored segment by segment, so step r of segment i sits at i × steps + r.
            const std::size_t at = i * p.steps + r;
            const double depth = p.depth[at] < floor ? floor : p.depth[at];  // NaN stays NaN
            append_number_text(out, p.volume[at]);
            out += ',';
            append_number_text(out, depth);
            out += ',';
            append_number_text(out, p.velocity[at]);
            file.end_line();
        }
        out += sediment;
        // Writes the flow in column r for each pair; check_inputs ensured the table has at least
        // steps columns.
        for (std::size_t f = 0; f < F; ++f) {
            append_number_text(out, flow.at(f, r));
            file.end_line();
        }
    }
    file.close();
}

void write_segment_names(std::size_t segments, const fs::path& path)
{
    TextFile file(path);
    std::string& out = file.buffer();
    // Writes the numbers 1 to 2 × segments, one per line, so 3 segments give 1 to 6. The last line
    // ends with a carriage return before the line end.
    for (std::size_t i = 1; i <= 2 * segments; ++i) {
        if (i > 1) out += kLineEnd;
        out += std::to_string(i);
    }
    out += '\r';
    file.end_line();
    file.close();
}

// The control file holds two fixed letters and the two file names. Then come day, month, year,
// hour, minute and second, each indented three spaces, the segment names file and a closing "   0"
// with no line end.
void write_control_file(const std::string& name, const StartDateTime& start, const fs::path& path)
{
    TextFile file(path);
    file.line("a");
    file.line("H");
    file.line(name + ".txt");
    file.line(name + "2D.hyd");
    for (int v : {start.Day, start.Month, start.Year, start.Hour, start.Minute, start.Second})
        file.line("   " + number_text(v));
    file.line(kSegmentNamesFile);
    file.buffer() += "   0";
    file.close();
}

}  // namespace

// Rejects names Windows cannot use as a file: empty and dot names, control characters, reserved
// punctuation and device names. The device part is the text before the first dot, with trailing
// spaces removed and put in upper case. So "com3.txt" and "Nul .dat" are refused, while "COM0" and
// "CONSOLE" pass.
bool plain_file_name(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 32 || c == 127 || std::string_view("/\\<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    std::string device = name.substr(0, name.find('.'));
    while (!device.empty() && device.back() == ' ') device.pop_back();
    std::transform(device.begin(), device.end(), device.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const char* reserved : {"CON", "PRN", "AUX", "NUL"})
        if (device == reserved) return false;
    if (device.size() == 4 && (device.rfind("COM", 0) == 0 || device.rfind("LPT", 0) == 0) && device[3] >= '1' &&
        device[3] <= '9')
        return false;
    return true;
}

// Formats local time as YYYY-MM-DD hh:mm:ss and appends microseconds only when they are not zero;
// half a second past gives ".500000".
std::string log_time_text(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    const auto since = time.time_since_epoch();
    const auto whole = floor<seconds>(since);
    const long long micro = duration_cast<microseconds>(since - whole).count();
    const std::time_t t = system_clock::to_time_t(system_clock::time_point(whole));
    // localtime_s and localtime_r fill the caller's tm rather than a shared static one.
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string out = text;
    if (micro != 0) {
        std::snprintf(text, sizeof text, ".%06lld", micro);
        out += text;
    }
    return out;
}

void write_hydrodynamic_input(const RunProducts& products, const RunSettings& settings, double output_interval,
                 std::size_t cell_count, const std::string& folder, std::chrono::steady_clock::time_point run_start,
                 const std::string& shown_folder)
{
    const fs::path dir(folder);
    const std::string& name = settings.hydrodynamic_name;
    console_print("Generating input file for WASP Hydrolink API");
    // Validation gets the same hydro file path so that its errors can name it.
    check_inputs(products, settings, dir / (name + ".txt"));

    write_hydro_file(products, settings, output_interval, dir / (name + ".txt"));
    write_segment_names(products.segments, dir / kSegmentNamesFile);
    write_control_file(name, *settings.start, dir / kControlFile);

    // The runtime runs from run_start until the three input files are written; the log itself is
    // not included.
    const double runtime = std::chrono::duration<double>(std::chrono::steady_clock::now() - run_start).count();
    RunLog facts;
    facts.date_time = log_time_text(std::chrono::system_clock::now());
    facts.runtime_seconds = runtime;
    facts.cells = static_cast<long long>(cell_count);
    facts.segments = static_cast<long long>(products.segments);
    facts.flows = static_cast<long long>(products.pair_flows.rows());
    facts.steps = static_cast<long long>(products.steps);
    facts.hydrodynamic_name = name;
    // The sediment depth is logged only when there are two layers.
    if (settings.wasp_layers > 1) facts.sediment_depth = number_text(settings.sediment_initial_depth);
    // The run log is written last, so it exists only when all three input files were committed.
    TextFile log(dir / kRunLogFile);
    for (const std::string& line : run_log_lines(facts)) log.line(line);
    log.close();

    console_print("The WASP Hydrodynamic input file was sucessfully generated and data are stored at " +
                  (shown_folder.empty() ? folder : shown_folder));
    console_print(std::string("Please see ") + kRunLogFile + " for more infomration");
}

}  // namespace vantrel
