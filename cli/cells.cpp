#include <iostream>

#include "cli/commands.h"
#include "convert/cell_polygons.h"
#include "hecras/plan_results.h"
#include "support/error.h"

namespace vantrel::cli {

namespace {

const char* const kCellsUsage = "usage: vantrel-cli cells PLAN OUT.shp [--area NAME]\n";

}  // namespace

int cells_command(const std::vector<std::string>& args)
{
    std::vector<std::string> paths;
    std::string area;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--area") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                std::cerr << "--area needs the name of a 2D flow area\n" << kCellsUsage;
                return 2;
            }
            area = args[++i];
        } else if (!args[i].empty() && args[i][0] != '-') {
            paths.push_back(args[i]);
        } else {
            std::cerr << kCellsUsage;
            return 2;
        }
    }
    if (paths.size() != 2) {
        std::cerr << kCellsUsage;
        return 2;
    }
    try {
        // A geometry file (.g##.hdf) serves as well as a plan: only the mesh is read.
        PlanResults plan = open_plan(paths[0]);
        read_flow_area(plan, area);
        make_cell_shapefile(plan, paths[1]);
    } catch (const Error& e) {
        std::cerr << "Error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vantrel::cli
