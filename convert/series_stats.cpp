// Two passes: the mean first, then the squared deviations from it, which
// keeps the variance of nearly constant rows from cancelling to noise.
#include "convert/series_stats.h"

#include <cmath>
#include <limits>

namespace vantrel {

RowStats row_stats(const double* values, std::size_t count)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RowStats s{nan, nan, nan, nan};
    std::size_t n = 0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = values[i];
        if (std::isnan(x)) continue;
        if (n == 0 || x < s.min) s.min = x;
        if (n == 0 || x > s.max) s.max = x;
        sum += x;
        ++n;
    }
    if (n == 0) return s;
    s.mean = sum / static_cast<double>(n);
    if (n < 2) return s;
    double squares = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (std::isnan(values[i])) continue;
        const double d = values[i] - s.mean;
        squares += d * d;
    }
    s.std = std::sqrt(squares / static_cast<double>(n - 1));
    return s;
}

}  // namespace vantrel
