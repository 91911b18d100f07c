/*
 * Parses the grid command's line into a GridRequest and passes it to make_grid_file, which builds
 * the grid from the plan's cells and writes the shapefile. grid_command gives the option table and
 * usage to run_command_in_frame, which calls make_grid with the parsed arguments. make_grid checks
 * every option first, keeps only the first complaint, and throws WrongCommandLine before any file
 * is read. Only after that does it set up terminal progress and interrupt handling and read the
 * optional .prj file. The exit status is 0 for a usable outcome, the Failed status for an unusable
 * one, and the Cancelled status when the work is cancelled.
 */
#include <iostream>
#include <optional>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/terminal_progress.h"
#include "convert/cell_polygons.h"
#include "grid/grid_maker.h"
#include "support/progress.h"
#include "support/text_numbers.h"

namespace vantrel::cli {

namespace {

// The usage text given to the command frame along with the option table below; the options it
// lists are the ones make_grid checks.
const char* const kGridUsage =
    "usage: vantrel-cli grid PLAN OUT.shp (--segments N | --cell-count K | --size LENGTH)\n"
    "                        [--channel-depth D [--channel-segments M]]\n"
    "                        [--shape square|hexagon] [--area NAME] [--prj FILE]\n"
    "\n"
    "Makes a WASP grid from the plan's own cells and writes it as a polygon shapefile\n"
    "in the plan's coordinate reference system, ready to be chosen as the WASP grid.\n"
    "Every polygon is a group of whole cells, so that each cell's centroid lies in\n"
    "the polygon made from it. The cells beside each boundary line on the area's edge\n"
    "form a strip of their own, which a run takes out of the segment table as the\n"
    "world outside; every other polygon becomes a segment, numbered by its GridID.\n"
    "\n"
    "  --segments N        N interior segments of similar cell area, each as compact as\n"
    "                      the mesh allows (the boundary strips not counted)\n"
    "  --cell-count K      as many segments as the real cells divided by K, rounded up\n"
    "  --channel-depth D   cells whose largest depth over the run reaches D (in the\n"
    "                      plan's length unit) are grouped apart from the others, so no\n"
    "                      segment mixes channel and floodplain\n"
    "  --channel-segments M\n"
    "                      of the N segments, M for the channel (by default each part\n"
    "                      gets its share of the cell area)\n"
    "  --size LENGTH       regular tiles instead: a square's side or a hexagon's width;\n"
    "                      each tile keeps the cells whose centroid lies in it, and a\n"
    "                      tile of less than a tenth of a full tile joins a neighbour\n"
    "  --shape SHAPE       square (the default) or hexagon, with --size\n"
    "  --area NAME         the 2D flow area (the plan's first by default)\n"
    "  --prj FILE          the coordinate reference system, for a plan that records none\n"
    "\n"
    "Fields: GridID (1..n: an interior polygon's GridID is its segment number), Kind\n"
    "(\"segment\", \"channel\", \"floodplain\" or \"boundary: <line>\"), Cells, CellArea.\n"
    "The grid is checked as a run would check it, on the cells built from the plan.\n"
    "\n"
    "exit status: 0 written and usable, 1 the plan could not be read, the grid made or\n"
    "written, or the check found it unusable, 2 a wrong command line, 130 cancelled\n";

// Accepts only finite lengths above zero. "0" and "-3" fail the > test, and a text that parses to
// NaN fails it too, because every comparison with NaN is false. Positive infinity is caught by the
// equality test.
std::optional<double> positive_real(const std::string& text)
{
    const auto value = parse_real(text);
    if (!value || !(*value > 0.0) || *value == INFINITY) return std::nullopt;
    return value;
}

// The check runs before the narrowing to size_t, so a value below 1 never reaches the cast.
std::optional<std::size_t> positive_whole(const std::string& text)
{
    const auto value = parse_whole(text);
    if (!value || *value < 1) return std::nullopt;
    return static_cast<std::size_t>(*value);
}

// The command once its line is parsed.
int make_grid(const Arguments& parsed)
{
    // When an option is repeated, the last value wins: "--segments 3 --segments 5" asks for 5
    // segments.
    const auto last = [&](const char* name) -> std::optional<std::string> {
        const auto values = parsed.values_of(name);
        if (values.empty()) return std::nullopt;
        return values.back();
    };
    // Keeps only the first complaint, because refuse ignores later ones. Every check still runs,
    // but the message names the earliest fault in the order of the checks below.
    std::string problem;
    GridRequest request;
    const auto segments = last("--segments"), cell_count = last("--cell-count"), size = last("--size");
    const auto depth = last("--channel-depth"), channel_segments = last("--channel-segments");
    const auto shape = last("--shape"), area = last("--area"), prj = last("--prj");
    const auto refuse = [&](const std::string& text) {
        if (problem.empty()) problem = text;
    };
    // Exactly one way of sizing the grid is allowed: giving none, or two such as --segments 4
    // --size 100, both end here.
    if ((segments ? 1 : 0) + (cell_count ? 1 : 0) + (size ? 1 : 0) != 1)
        refuse("Give one of --segments, --cell-count and --size.");
    if (segments) {
        if (const auto n = positive_whole(*segments))
            request.options.segments = *n;
        else
            refuse("--segments needs a whole number of at least 1, not \"" + *segments + "\"");
    }
    // With --cell-count the number of segments is not known yet. Only the count of cells per
    // segment is passed on, and request.options.segments is left as it was.
    if (cell_count) {
        request.cells_per_segment = positive_whole(*cell_count);
        if (!request.cells_per_segment)
            refuse("--cell-count needs a whole number of at least 1, not \"" + *cell_count + "\"");
    }
    if (size) {
        request.options.tile_size = positive_real(*size);
        if (!request.options.tile_size) refuse("--size needs a positive length, not \"" + *size + "\"");
    }
    // The name is checked even without --size, so a bad shape name and a missing --size are both
    // found, and the first one is reported.
    if (shape) {
        if (!size) refuse("--shape goes with --size");
        if (*shape == "square")
            request.options.shape = TileShape::Square;
        else if (*shape == "hexagon")
            request.options.shape = TileShape::Hexagon;
        else
            refuse("--shape is square or hexagon, not \"" + *shape + "\"");
    }
    // Channel grouping only applies to the segment-count and cell-count ways of sizing. The depth
    // is in the plan's length unit and must be positive and finite.
    if (depth) {
        if (size) refuse("--channel-depth cannot go with --size: a regular grid does not keep the channel apart");
        request.options.channel_depth = positive_real(*depth);
        if (!request.options.channel_depth) refuse("--channel-depth needs a positive depth, not \"" + *depth + "\"");
    }
    // Giving --channel-segments without --channel-depth is refused, but its value is still
    // checked, so the first complaint may be either one.
    if (channel_segments) {
        if (!depth) refuse("--channel-segments goes with --channel-depth");
        request.options.channel_segments = positive_whole(*channel_segments);
        if (!request.options.channel_segments)
            refuse("--channel-segments needs a whole number of at least 1, not \"" + *channel_segments + "\"");
    }
    // An option given with an empty value is refused here. An absent --area later becomes the
    // empty string, which the usage describes as the plan's first area.
    if (area && area->empty()) refuse("--area needs the name of a 2D flow area");
    if (prj && prj->empty()) refuse("--prj needs a .prj file");
    // This check also guards the positional indexing below, since any complaint throws before that
    // point.
    if (parsed.positional.size() != 2) refuse("Give the plan results file and the shapefile to write.");
    if (!problem.empty()) throw WrongCommandLine(problem);
    request.plan = parsed.positional[0];
    request.output = parsed.positional[1];
    request.area = area.value_or("");
    // Both objects live until make_grid returns, so they cover reading the .prj and making the
    // grid but not the argument checks above.
    const ProgressOnTerminal progress;
    const InterruptCancels interrupt;
    clear_cancel();
    try {
        // Read inside the try, after interrupt handling is in place. A file that cannot be read
        // throws out of make_grid to the frame like any other Error.
        if (prj) request.crs = read_crs_file(*prj);
        const GridOutcome outcome = make_grid_file(request);
        // A grid the check finds unusable ends with the Failed status (1 in the usage text)
        // instead of 0.
        return outcome.usable ? 0 : exit_status(ErrorKind::Failed);
    } catch (const Cancelled&) {  // said, as a run says "Run cancelled"
        std::cerr << "Grid cancelled\n";
        return exit_status(ErrorKind::Cancelled);
    }
}

}  // namespace

// Each option in the table is paired with the words that describe its value. The frame parses args
// against this table and then calls make_grid.
int grid_command(const std::vector<std::string>& args)
{
    const Command command{"grid", kGridUsage,
                          {{"--segments", "a number of segments"},
                           {"--cell-count", "a number of cells"},
                           {"--channel-depth", "a depth"},
                           {"--channel-segments", "a number of segments"},
                           {"--size", "a length"},
                           {"--shape", "square or hexagon"},
                           {"--area", "the name of a 2D flow area"},
                           {"--prj", "a .prj file"}}};
    return run_command_in_frame(command, args, [](const Arguments& parsed) { return make_grid(parsed); });
}

}  // namespace vantrel::cli
