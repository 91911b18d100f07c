#include "convert/cell_layer_check.h"

#include <cmath>
#include <optional>

#include "hecras/dataset_reader.h"
#include "hecras/plan_datasets.h"
#include "support/error.h"

namespace vantrel {

namespace {

// Cells of the area, ghost cells included: the columns the run indexes by `CellIndex`.
std::optional<std::size_t> plan_cell_count(const PlanResults& plan)
{
    try {
        if (const auto info = find_dataset_info(plan.hdf5_file, geometry_path(plan, kCellsMinimumElevation));
            info && !info->shape.empty())
            return info->shape[0];
        if (const auto info = find_dataset_info(plan.hdf5_file, output_path(plan, kWaterSurface));
            info && info->shape.size() == 2)
            return info->shape[1];
    } catch (const Error&) {
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> cell_layer_problems(const GeometryTable& cells, const std::string& layer_path,
                                             const PlanResults& plan)
{
    std::vector<std::string> problems;
    const std::string layer = "The HEC-RAS cell shapefile " + layer_path;
    if (!cells.has_column("CellIndex")) {
        problems.push_back(layer + " has no field \"CellIndex\", which gives each polygon's cell in the plan: "
                           "use File > Make Cell Shapefile from Plan... or vantrel-cli cells to make one");
        return problems;
    }
    const auto cell_count = plan_cell_count(plan);
    if (!cell_count) return problems;
    const Column& index = cells.column("CellIndex");
    double largest = -INFINITY;
    for (std::size_t r = 0; r < index.size(); ++r)
        if (!index.is_missing(r)) largest = std::max(largest, index.number(r));
    if (largest >= static_cast<double>(*cell_count))
        problems.push_back(layer + " holds \"CellIndex\" " + std::to_string(static_cast<long long>(largest)) +
                           ", but area \"" + plan.Name + "\" of the plan " + plan.plan + " has only " +
                           std::to_string(*cell_count) + " cells: the shapefile belongs to another mesh or area");
    return problems;
}

}  // namespace vantrel
