#pragma once
// Cell volumes from the cells' stage-storage tables, for plans that hold no
// "Cell Volume" series (HEC-RAS 5.x, and 6.x unless asked to write it). Each
// cell's table is a run of (elevation, volume) rows with rising elevations.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hecras/plan_results.h"
#include "hecras/typed_array.h"

namespace vantrel {

struct StageStorageTables {
    std::vector<std::int64_t> first;   // per cell: first row of its table
    std::vector<std::int64_t> count;   // per cell: rows in its table
    std::vector<double> elevation;     // per row
    std::vector<double> volume;        // per row
};

// Volume at water surface z from one table of n rows: 0 at or below the
// first elevation (and for an empty table); linear between rows; above the
// last row, its volume plus area x (z - its elevation). NaN gives NaN.
double stage_storage_volume(double z, const double* elevation, const double* volume, std::size_t n, double area);

// steps x cells volumes for steps x cells water surfaces, computed in double
// and stored in T. Cells from real_cells on (the ghost cells) hold 0. Throws
// Error when the tables do not cover the cells or a table runs past the rows.
template <typename T>
std::vector<T> stage_storage_volumes(const T* water_surface, std::size_t steps, std::size_t cells,
                                     const StageStorageTables& tables, const std::vector<double>& area,
                                     std::size_t real_cells);

// What the volumes of a plan's cells are computed from.
struct StageStorage {
    StageStorageTables tables;
    std::vector<double> area;
    std::size_t cells = 0;       // columns of "Water Surface"
    std::size_t real_cells = 0;
};

// Reads the tables, "Cells Surface Area" and the real cell count of the
// plan's area, for water surfaces of `cells` columns. Throws Error naming the
// dataset that is missing or does not fit.
StageStorage read_stage_storage(const PlanResults& plan, std::size_t cells);

// steps x cells volumes in the element type of water_surface (steps x cells,
// float32 or float64). Throws Error for whole numbers.
AnyArray stage_storage_volumes(const StageStorage& storage, const AnyArray& water_surface);

// Reads the tables, "Cells Surface Area" and the real cell count of the
// plan's area and gives the volumes in the element type of water_surface
// (float32 or float64). Throws Error naming the dataset that is missing or
// does not fit.
AnyArray read_stage_storage_volumes(const PlanResults& plan, const AnyArray& water_surface);

}  // namespace vantrel
