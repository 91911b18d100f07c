/*
 * Implements the cells command. After the frame has parsed the line, it checks the options and the
 * two positional paths. It then opens the plan, reads its flow area, narrows it to the requested
 * areas and writes the cell shapefile, in that order, since each step works on the same
 * PlanResults. Any exception from these steps becomes a message and an exit status in
 * run_command_in_frame.
 */
#include <optional>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "convert/cell_polygons.h"
#include "hecras/area_set.h"
#include "hecras/plan_results.h"

namespace vantrel::cli {

namespace {

const char* const kCellsUsage =
    "usage: vantrel-cli cells PLAN OUT.shp [--area NAME]... [--prj FILE]\n"
    "\n"
    "Writes the real cells of the plan's 2D flow area as a polygon shapefile with the\n"
    "fields CellIndex and FlowArea (the area's name) and the plan's coordinate\n"
    "reference system as its .prj, ready to be chosen as the HEC-RAS 2D grid. A\n"
    "geometry file (.g##.hdf) serves as well as a plan results file.\n"
    "\n"
    "  --area NAME         the 2D flow area (the plan's first by default); once per area\n"
    "                      for several, or --area all for every area of the plan\n"
    "  --prj FILE          the coordinate reference system of the cells, for a plan that\n"
    "                      records none (HEC-RAS 5.0); without it such cells get no .prj,\n"
    "                      which a run needs\n"
    "\n"
    "exit status: 0 written, 1 the plan could not be read or the shapefile written,\n"
    "2 a wrong command line\n";

}  // namespace

int cells_command(const std::vector<std::string>& args)
{
    const Command command{"cells", kCellsUsage, {{"--area", "the name of a 2D flow area"}, {"--prj", "a .prj file"}}};
    return run_command_in_frame(command, args, [](const Arguments& parsed) {
        const std::vector<std::string> areas = parsed.values_of("--area");
        // An empty last value, as from --area "", is refused before any file is opened.
        if (!areas.empty() && areas.back().empty()) throw WrongCommandLine("--area needs the name of a 2D flow area");
        const std::vector<std::string> prj = parsed.values_of("--prj");
        if (!prj.empty() && prj.back().empty()) throw WrongCommandLine("--prj needs a .prj file");
        // Options are checked before the count of positionals, so their messages come first.
        if (parsed.positional.size() != 2) throw WrongCommandLine("Give the plan results file and the shapefile to write.");
        // A geometry file (.g##.hdf) serves as well as a plan: only the mesh is read.
        PlanResults plan = open_plan(parsed.positional[0]);
        read_flow_area(plan);
        choose_areas(plan, areas);
        // When --prj is given more than once, the last file is read; without it std::nullopt is
        // passed.
        make_cell_shapefile(plan, parsed.positional[1],
                            prj.empty() ? std::nullopt : std::optional<std::string>(read_crs_file(prj.back())));
        return 0;
    });
}

}  // namespace vantrel::cli
