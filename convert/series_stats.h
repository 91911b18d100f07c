#pragma once
// Statistics of one series row over the values present (NaN skipped), n of them:
//   mean = sum(x) / n
//   std  = sqrt(sum((x - mean)^2) / (n - 1))   (sample; NaN when n < 2)
//   min, max                                   (NaN when n = 0)
#include <cstddef>

namespace vantrel {

struct RowStats {
    double mean;
    double std;
    double min;
    double max;
};

RowStats row_stats(const double* values, std::size_t count);

}  // namespace vantrel
