/*
 * Builds the per-cell area and depth arrays from raw plan values, in float or double only, as the
 * explicit instantiations at the end allow.
 */
#include "convert/cell_arrays.h"

#include <cmath>

namespace vantrel {

template <typename T>
std::vector<T> prepare_cell_area(const T* area, std::size_t cells)
{
    std::vector<T> out(cells);
    for (std::size_t c = 0; c < cells; ++c) {
        // nearbyint rounds ties to even in the default rounding mode.
        const T rounded = static_cast<T>(std::nearbyint(static_cast<T>(area[c] * T(100)))) / T(100);
        out[c] = rounded > T(0) ? rounded : T(0);
    }
    return out;
}

template <typename T>
std::vector<T> prepare_cell_depth(const T* water_surface, std::size_t steps, std::size_t cells,
                                  const T* minimum_elevation)
{
    std::vector<T> out(steps * cells);
    for (std::size_t t = 0; t < steps; ++t) {
        // Both input and output are step-major: the value of cell c at step t sits at t * cells +
        // c.
        const T* ws = water_surface + t * cells;
        T* depth = out.data() + t * cells;
        for (std::size_t c = 0; c < cells; ++c) {
            const T d = std::fabs(static_cast<T>(ws[c] - minimum_elevation[c]));
            depth[c] = std::isnan(d) ? static_cast<T>(0.01) : d;
        }
    }
    return out;
}

template std::vector<float> prepare_cell_area(const float*, std::size_t);
template std::vector<double> prepare_cell_area(const double*, std::size_t);
template std::vector<float> prepare_cell_depth(const float*, std::size_t, std::size_t, const float*);
template std::vector<double> prepare_cell_depth(const double*, std::size_t, std::size_t, const double*);

}  // namespace vantrel
