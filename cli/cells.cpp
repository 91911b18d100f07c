#include <iostream>
#include <optional>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "convert/cell_polygons.h"
#include "hecras/plan_results.h"
#include "support/error.h"

namespace vantrel::cli {

namespace {

const char* const kCellsUsage =
    "usage: vantrel-cli cells PLAN OUT.shp [--area NAME] [--prj FILE]\n"
    "\n"
    "Writes the real cells of the plan's 2D flow area as a polygon shapefile with the\n"
    "field CellIndex and the plan's coordinate reference system as its .prj, ready to\n"
    "be chosen as the HEC-RAS 2D grid. A geometry file (.g##.hdf) serves as well as a\n"
    "plan results file.\n"
    "\n"
    "  --area NAME         the 2D flow area (the plan's first by default)\n"
    "  --prj FILE          the coordinate reference system of the cells, for a plan that\n"
    "                      records none (HEC-RAS 5.0); without it such cells get no .prj,\n"
    "                      which a run needs\n"
    "\n"
    "exit status: 0 written, 1 the plan could not be read or the shapefile written,\n"
    "2 a wrong command line\n";

}  // namespace

int cells_command(const std::vector<std::string>& args)
{
    const Arguments parsed =
        parse_arguments(args, {{"--area", "the name of a 2D flow area"}, {"--prj", "a .prj file"}});
    if (parsed.help) {
        std::cout << kCellsUsage;
        return 0;
    }
    const std::vector<std::string> areas = parsed.values_of("--area");
    std::string problem = parsed.error;
    if (problem.empty() && !areas.empty() && areas.back().empty()) problem = "--area needs the name of a 2D flow area";
    const std::vector<std::string> prj = parsed.values_of("--prj");
    if (problem.empty() && !prj.empty() && prj.back().empty()) problem = "--prj needs a .prj file";
    if (problem.empty() && parsed.positional.size() != 2)
        problem = "Give the plan results file and the shapefile to write.";
    if (!problem.empty()) {
        std::cerr << problem << "\n\n" << kCellsUsage;
        return 2;
    }
    try {
        // A geometry file (.g##.hdf) serves as well as a plan: only the mesh is read.
        PlanResults plan = open_plan(parsed.positional[0]);
        read_flow_area(plan, areas.empty() ? std::string() : areas.back());
        make_cell_shapefile(plan, parsed.positional[1],
                            prj.empty() ? std::nullopt : std::optional<std::string>(read_crs_file(prj.back())));
    } catch (const Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vantrel::cli
