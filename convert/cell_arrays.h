#pragma once
// Per-cell arrays a run prepares from the plan before segment mapping. They
// keep the plan's element type: the later sums round back to it.
#include <cstddef>
#include <vector>

namespace vantrel {

// `cell_area`: areas rounded to 2 decimals (ties to even), then every value not
// greater than 0 (NaN included) set to 0.
template <typename T>
std::vector<T> prepare_cell_area(const T* area, std::size_t cells);

// `CellDepth`: |water surface - minimum elevation| for steps x cells, the
// minimum elevation of cell c applying to every step; missing gives 0.01.
template <typename T>
std::vector<T> prepare_cell_depth(const T* water_surface, std::size_t steps, std::size_t cells,
                                  const T* minimum_elevation);

}  // namespace vantrel
