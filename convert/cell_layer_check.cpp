/*
 * Checks the polygon layers a run needs, the cell layer and the grid layer, and collects their
 * problems as readable lines instead of stopping at the first. polygon_layer_problems does the
 * geometry checks that the other checks reuse. cell_layer_problems adds CellIndex checks on the
 * layer as the run would take it, after run_cell_layer has kept only the converted areas and made
 * the indices run-wide. refuse_unusable_layers joins all lines into one Error, and
 * wasp_grid_in_cell_crs then puts the grid into the cell layer's coordinate system.
 */
#include "convert/cell_layer_check.h"

#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

#include "hecras/area_set.h"
#include "hecras/plan_datasets.h"
#include "geometry/geometry.h"
#include "geometry/reproject.h"
#include "support/error.h"

namespace vantrel {


std::vector<std::string> polygon_layer_problems(const GeometryTable& layer, const std::string& what)
{
    std::vector<std::string> problems;
    // An empty table, or one without a geometry column, gives this single line and skips the
    // per-feature checks.
    if (layer.row_count() == 0 || !layer.has_geometry()) {
        problems.push_back(what + " has no features");
        return problems;
    }
    // The first feature of each kind of problem: enough to find the others.
    bool told_empty = false, told_type = false, told_invalid = false;
    const std::vector<Geometry>& shapes = layer.geometry();
    for (std::size_t r = 0; r < shapes.size(); ++r) {
        const Geometry& g = shapes[r];
        if (g.empty()) {
            // std::exchange returns the flag's old value, so only the first empty feature is
            // reported and later ones add nothing.
            if (!std::exchange(told_empty, true))
                problems.push_back(what + ": feature " + std::to_string(r) + " has no geometry");
        } else if (g.type() != GeometryType::Polygon && g.type() != GeometryType::MultiPolygon) {
            if (!std::exchange(told_type, true))
                problems.push_back(what + " holds " + (g.type() == GeometryType::Point ? "points" : "lines") +
                                   ", not polygons (feature " + std::to_string(r) + ")");
        } else if (!told_invalid) {
            if (const auto reason = invalidity(g)) {
                told_invalid = true;
                problems.push_back(what + ": the polygon of feature " + std::to_string(r) +
                                   " is not valid (" + *reason + "): it crosses itself or is otherwise malformed");
            }
        }
    }
    return problems;
}

std::vector<std::string> wasp_grid_problems(const GeometryTable& grid, const std::string& grid_path)
{
    return polygon_layer_problems(grid, "The WASP grid shapefile " + grid_path);
}

std::vector<std::string> cell_layer_field_problems(const GeometryTable& cells, const std::string& layer_path)
{
    const std::string layer = "The HEC-RAS cell shapefile " + layer_path;
    // Without CellIndex the polygons are not checked at all: this one line is the whole answer.
    if (!cells.has_column("CellIndex"))
        return {layer + " has no field \"CellIndex\", which gives each polygon's cell in the plan: "
                        "use File > Make Cell Shapefile from Plan... or vantrel-cli cells to make one"};
    return polygon_layer_problems(cells, layer);
}

GeometryTable run_cell_layer(const GeometryTable& cells, const std::string& layer_path, const PlanResults& plan)
{
    const bool several = converts_several_areas(plan);
    if (!cells.has_column(kFlowAreaField)) {
        if (several)
            throw Error("The HEC-RAS cell shapefile " + layer_path + " has no field \"" + kFlowAreaField +
                        "\", which a run of several 2D areas needs to tell their cells apart: make it with "
                        "vantrel-cli cells and the same areas");
        // With one area and no FlowArea field, every feature is taken as a cell of that area.
        return cells;
    }
    // For one area the offsets hold plan.area alone with zeros, so the filter below keeps just
    // that area's features and leaves their numbering as it is.
    const AreaOffsets offsets = several ? read_area_offsets(plan) : AreaOffsets{{plan.area}, {0}, {0}, {0}, {0}};
    const Column& area = cells.column(kFlowAreaField);
    GeometryTable out = select_rows(cells, [&](std::size_t r) {
        // An index_of result of areas.size() or more means the area is not converted; features
        // with a missing FlowArea are dropped as well.
        return !area.is_missing(r) && offsets.index_of(area.text(r)) < offsets.areas.size();
    });
    if (!several || !out.has_column("CellIndex")) return out;
    const Column& index = out.column("CellIndex");
    const Column& own = out.column(kFlowAreaField);
    std::vector<std::int64_t> run_wide(out.row_count());
    // Example: CellIndex 5 in an area whose first_cell is 1200 becomes 1205; a missing CellIndex
    // becomes -1.
    for (std::size_t r = 0; r < out.row_count(); ++r)
        run_wide[r] = index.is_missing(r) ? -1
                                          : static_cast<std::int64_t>(index.number(r)) +
                                                static_cast<std::int64_t>(offsets.first_cell[offsets.index_of(own.text(r))]);
    out.replace_column(Column::integers("CellIndex", std::move(run_wide)));
    return out;
}

std::vector<std::string> cell_layer_problems(const GeometryTable& layer_cells, const std::string& layer_path,
                                             const PlanResults& plan)
{
    std::vector<std::string> problems;
    const std::string layer = "The HEC-RAS cell shapefile " + layer_path;
    if (!layer_cells.has_column("CellIndex")) {
        problems.push_back(layer + " has no field \"CellIndex\", which gives each polygon's cell in the plan: "
                           "use File > Make Cell Shapefile from Plan... or vantrel-cli cells to make one");
        return problems;
    }
    // Checked as the run takes them: by run-wide number, the converted areas' cells only.
    std::optional<GeometryTable> run_cells;
    // run_cell_layer is needed only when there is a FlowArea field to filter on or several areas
    // to offset; its Error about a missing FlowArea ends the check with that one line.
    if (layer_cells.has_column(kFlowAreaField) || converts_several_areas(plan)) {
        try {
            run_cells = run_cell_layer(layer_cells, layer_path, plan);
        } catch (const Error& e) {
            problems.push_back(e.what());
            return problems;
        }
    }
    const GeometryTable& cells = run_cells ? *run_cells : layer_cells;
    // problems holds nothing yet at this point, because each earlier problem returned, so this
    // assignment drops no line.
    problems = polygon_layer_problems(cells, layer);
    const Column& index = cells.column("CellIndex");
    if (index.type() != ColumnType::Integer && index.type() != ColumnType::Real) {
        problems.push_back(layer + " holds text in \"CellIndex\", where cell numbers are expected");
        return problems;
    }
    // Each cell once, each a whole number from 0: a cell missing, repeated
    // or negative would be left out of or counted twice in the volumes.
    std::optional<std::string> missing, negative, repeated;
    std::unordered_map<std::int64_t, std::size_t> first_row;
    for (std::size_t r = 0; r < index.size(); ++r) {
        const std::string feature = "feature " + std::to_string(r);
        // A NaN or a fractional value such as 3.5 fails the floor test and is reported together
        // with missing values.
        if (index.is_missing(r) || index.number(r) != std::floor(index.number(r))) {
            if (!missing) missing = layer + ": " + feature + " has no whole-number \"CellIndex\"";
            continue;
        }
        const auto value = static_cast<std::int64_t>(index.number(r));
        if (value < 0) {
            if (!negative) negative = layer + ": " + feature + " holds CellIndex " + std::to_string(value) +
                                      ", but cells are numbered from 0";
            continue;
        }
        // emplace keeps the first row of each value, so the message names the earliest holder and
        // the first later duplicate.
        const auto [at, added] = first_row.emplace(value, r);
        if (!added && !repeated)
            repeated = layer + ": features " + std::to_string(at->second) + " and " + std::to_string(r) +
                       " both hold CellIndex " + std::to_string(value) + "; each cell must appear once";
    }
    // This gives at most one line per kind, in the order missing, negative, repeated.
    for (const auto& p : {missing, negative, repeated})
        if (p) problems.push_back(*p);

    const auto cell_count = converts_several_areas(plan) ? std::optional<std::size_t>(read_area_offsets(plan).total_cells())
                                                         : plan_cell_count(plan);
    // With one area whose cell count cannot be read, the range check is skipped.
    if (!cell_count) return problems;
    double largest = -INFINITY;
    std::optional<std::size_t> first_beyond;
    for (std::size_t r = 0; r < index.size(); ++r) {
        if (index.is_missing(r)) continue;
        largest = std::max(largest, index.number(r));
        // first_beyond is set under the same test as the message below, so it holds a row whenever
        // that message is built.
        if (!first_beyond && index.number(r) >= static_cast<double>(*cell_count)) first_beyond = r;
    }
    // Example: 1000 cells are numbered 0 to 999, so a largest CellIndex of 1000 is reported.
    if (largest >= static_cast<double>(*cell_count))
        problems.push_back(layer + " holds \"CellIndex\" " + std::to_string(static_cast<long long>(largest)) +
                           ", but area \"" + plan.area + "\" of the plan " + plan.path + " has only " +
                           std::to_string(*cell_count) + " cells: the shapefile belongs to another mesh or area (first: CellIndex " +
                           std::to_string(static_cast<long long>(index.number(*first_beyond))) + " of feature " +
                           std::to_string(*first_beyond) + ")");
    return problems;
}

void refuse_unusable_layers(const RunInputs& inputs)
{
    const std::string cells_path = inputs.cell_layer_path.value_or("");
    // Without a plan, only the polygon checks run on the cell layer, not the CellIndex checks.
    std::vector<std::string> problems =
        inputs.plan ? cell_layer_problems(*inputs.cell_layer, cells_path, *inputs.plan)
                    : polygon_layer_problems(*inputs.cell_layer, "The HEC-RAS cell shapefile " + cells_path);
    for (std::string& p : wasp_grid_problems(*inputs.wasp_grid, inputs.wasp_grid_path.value_or("")))
        problems.push_back(std::move(p));
    std::string text;
    for (const std::string& p : problems) text += (text.empty() ? "" : "; ") + p;
    // Lines are joined with "; " so the problems of both layers reach the user in one Error.
    if (!text.empty()) throw Error(text);
}

GeometryTable wasp_grid_in_cell_crs(const RunInputs& inputs)
{
    if (!inputs.cell_layer->crs())
        throw Error("The HEC-RAS cell shapefile " + inputs.cell_layer_path.value_or("") +
                    " has no coordinate reference system (.prj)");
    if (!inputs.wasp_grid->crs())
        throw Error("The WASP grid shapefile " + inputs.wasp_grid_path.value_or("") +
                    " has no coordinate reference system (.prj)");
    // Both layers need a CRS before the grid can be reprojected, and the cell layer's CRS is
    // tested first.
    return reproject(*inputs.wasp_grid, *inputs.cell_layer->crs());
}

}  // namespace vantrel
