/*
 * Turns each cell's stage-storage table into a volume for every time step of a water-surface
 * series. read_stage_storage gathers the per-cell (first row, count) pairs, the (elevation,
 * volume) rows, the surface areas and the real cell count into a StageStorage. It then runs the
 * templated stage_storage_volumes once with zero steps, so that faulty tables throw before any
 * step is computed. The AnyArray overload picks float or double from the water surface, and the
 * templated loop calls stage_storage_volume for each real cell of each step.
 */
#include "hecras/stage_storage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "hecras/dataset_reader.h"
#include "hecras/plan_access.h"
#include "hecras/plan_datasets.h"
#include "support/error.h"

namespace vantrel {

namespace {

std::string plan_dataset(const char* name) { return std::string("The plan's \"") + name + "\""; }

template <typename T>
std::vector<double> as_doubles(const TypedArray<T>& a)
{
    // Widens every element to double, whatever integer or real type the array holds.
    return std::vector<double>(a.data.begin(), a.data.end());
}

std::vector<double> doubles_of(const AnyArray& array)
{
    return std::visit([](const auto& a) { return as_doubles(a); }, array);
}

std::vector<std::int64_t> integers_of(const AnyArray& array, const char* name)
{
    return std::visit(
        [name](const auto& a) -> std::vector<std::int64_t> {
            using V = typename std::decay_t<decltype(a.data)>::value_type;
            // Any real element type throws, so row indexes stored as reals are refused rather than
            // truncated.
            if constexpr (std::is_integral_v<V>)
                return std::vector<std::int64_t>(a.data.begin(), a.data.end());
            else
                throw Error(plan_dataset(name) + " holds reals where whole numbers are expected");
        },
        array);
}

}  // namespace

double stage_storage_volume(double z, const double* elevation, const double* volume, std::size_t n, double area)
{
    if (std::isnan(z)) return std::numeric_limits<double>::quiet_NaN();
    // n is tested first, so elevation[0] is never read for an empty table.
    if (n == 0 || z <= elevation[0]) return 0.0;
    const double* end = elevation + n;
    // The binary search needs the table's elevations in rising order.
    const double* upper = std::lower_bound(elevation, end, z);  // first elevation >= z
    // Above the last row the volume grows by area per unit of depth: last row (10, 500), area 20
    // and z 12 give 500 + 20 x 2 = 540.
    if (upper == end) return volume[n - 1] + area * (z - elevation[n - 1]);
    // z is above elevation[0], so upper is past the first row, j is at least 1 and j - 1 is a
    // valid row.
    const std::size_t j = static_cast<std::size_t>(upper - elevation);
    const double e0 = elevation[j - 1], e1 = elevation[j];
    // elevation[j - 1] < z <= elevation[j], so e1 > e0 and the division cannot be by zero. Rows
    // (10, 0) and (12, 100) with z 11 give 0 + 100 x 1 / 2 = 50.
    return volume[j - 1] + (volume[j] - volume[j - 1]) * (z - e0) / (e1 - e0);
}

template <typename T>
std::vector<T> stage_storage_volumes(const T* water_surface, std::size_t steps, std::size_t cells,
                                     const StageStorageTables& tables, const std::vector<double>& area,
                                     std::size_t real_cells)
{
    const std::size_t rows = tables.elevation.size();
    // Clipped so that a real count above the water surface's columns cannot reach past the end of
    // a step's row.
    const std::size_t real = std::min(real_cells, cells);
    if (tables.first.size() < real || tables.count.size() < real)
        throw Error(plan_dataset(kCellsVolumeElevationInfo) + " holds " + std::to_string(tables.first.size()) +
                    " cells, but \"" + kWaterSurface + "\" holds " + std::to_string(real) + " real cells");
    if (area.size() < real)
        throw Error(plan_dataset(kCellsSurfaceArea) + " holds " + std::to_string(area.size()) + " cells, but \"" +
                    kWaterSurface + "\" holds " + std::to_string(real) + " real cells");
    if (tables.volume.size() != rows)
        throw Error(plan_dataset(kCellsVolumeElevationValues) + " does not hold one volume per elevation");
    // The sign test comes before the casts, so a negative first or count cannot wrap into a huge
    // size_t that passes the range test.
    for (std::size_t c = 0; c < real; ++c)
        if (tables.first[c] < 0 || tables.count[c] < 0 ||
            static_cast<std::size_t>(tables.first[c]) + static_cast<std::size_t>(tables.count[c]) > rows)
            throw Error(plan_dataset(kCellsVolumeElevationInfo) + " gives cell " + std::to_string(c) + " rows " +
                        std::to_string(tables.first[c]) + " to " +
                        std::to_string(tables.first[c] + tables.count[c] - 1) + ", but \"" +
                        kCellsVolumeElevationValues + "\" holds " + std::to_string(rows) + " rows");

    // Zero-filled, so ghost cells from real on keep 0. With zero steps the result is empty and
    // only the checks above take effect.
    std::vector<T> out(steps * cells, T(0));
    for (std::size_t t = 0; t < steps; ++t) {
        // Steps are stored one after another, so step t's cells begin at t x cells.
        const T* ws = water_surface + t * cells;
        T* v = out.data() + t * cells;
        for (std::size_t c = 0; c < real; ++c) {
            const std::size_t first = static_cast<std::size_t>(tables.first[c]);
            v[c] = static_cast<T>(stage_storage_volume(static_cast<double>(ws[c]), tables.elevation.data() + first,
                                                       tables.volume.data() + first,
                                                       static_cast<std::size_t>(tables.count[c]), area[c]));
        }
    }
    return out;
}

// Instantiations for the two real element types that the AnyArray overload dispatches to.
template std::vector<float> stage_storage_volumes(const float*, std::size_t, std::size_t, const StageStorageTables&,
                                                  const std::vector<double>&, std::size_t);
template std::vector<double> stage_storage_volumes(const double*, std::size_t, std::size_t, const StageStorageTables&,
                                                   const std::vector<double>&, std::size_t);

StageStorage read_stage_storage(const PlanResults& plan, std::size_t cells)
{
    StageStorage out;
    out.cells = cells;
    StageStorageTables& tables = out.tables;
    const AnyArray info = read_array(file_of(plan), geometry_path(plan, kCellsVolumeElevationInfo));
    const auto& info_shape = shape_of(info);
    if (info_shape.size() != 2 || info_shape[1] != 2)
        throw Error(plan_dataset(kCellsVolumeElevationInfo) + " is " + shape_text(info_shape) +
                    ", where one (first row, count) pair per cell is expected");
    // The pairs are flat in row-major order, so cell c's pair sits at 2c and 2c + 1.
    const std::vector<std::int64_t> pairs = integers_of(info, kCellsVolumeElevationInfo);
    for (std::size_t c = 0; c < info_shape[0]; ++c) {
        tables.first.push_back(pairs[2 * c]);
        tables.count.push_back(pairs[2 * c + 1]);
    }
    const AnyArray values = read_array(file_of(plan), geometry_path(plan, kCellsVolumeElevationValues));
    const auto& values_shape = shape_of(values);
    if (values_shape.size() != 2 || values_shape[1] != 2)
        throw Error(plan_dataset(kCellsVolumeElevationValues) + " is " + shape_text(values_shape) +
                    ", where (elevation, volume) rows are expected");
    // Row r's elevation and volume sit at 2r and 2r + 1.
    const std::vector<double> rows = doubles_of(values);
    for (std::size_t r = 0; r < values_shape[0]; ++r) {
        tables.elevation.push_back(rows[2 * r]);
        tables.volume.push_back(rows[2 * r + 1]);
    }
    out.area = doubles_of(read_cells_surface_area(plan));
    const auto real = read_real_cell_count(plan);
    // A missing or negative real count makes every column count as real.
    out.real_cells = real && *real >= 0 ? static_cast<std::size_t>(*real) : cells;
    // The tables' faults show here, before any step is computed.
    stage_storage_volumes(static_cast<const double*>(nullptr), 0, cells, tables, out.area, out.real_cells);
    return out;
}

AnyArray stage_storage_volumes(const StageStorage& storage, const AnyArray& water_surface)
{
    const auto& shape = shape_of(water_surface);
    // The step count comes from the series, while the column count comes from storage, so the
    // series must have storage.cells columns.
    const std::size_t steps = shape.empty() ? 0 : shape[0];
    const std::size_t cells = storage.cells;
    if (const auto* ws = std::get_if<TypedArray<float>>(&water_surface))
        return TypedArray<float>{ws->shape, stage_storage_volumes(ws->data.data(), steps, cells, storage.tables,
                                                                  storage.area, storage.real_cells)};
    if (const auto* ws = std::get_if<TypedArray<double>>(&water_surface))
        return TypedArray<double>{ws->shape, stage_storage_volumes(ws->data.data(), steps, cells, storage.tables,
                                                                   storage.area, storage.real_cells)};
    throw Error(std::string("The plan's \"") + kWaterSurface + "\" holds whole numbers where reals are expected");
}

AnyArray read_stage_storage_volumes(const PlanResults& plan, const AnyArray& water_surface)
{
    const auto& shape = shape_of(water_surface);
    if (shape.size() != 2)
        throw Error(std::string("The plan's \"") + kWaterSurface + "\" is " + shape_text(shape) +
                    ", where time steps x cells are expected");
    // The tables are sized to the series' columns, shape[1].
    return stage_storage_volumes(read_stage_storage(plan, shape[1]), water_surface);
}

}  // namespace vantrel
