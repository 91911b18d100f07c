#pragma once
// The fifth-order digital Butterworth low-pass filter of the face flows and
// its zero-phase (forward and backward) application, in double precision.
//   design:  normalised cutoff Wn = cutoff / (0.5 x sampling rate), 0 < Wn < 1;
//            analogue poles -exp(i pi m / 10), m = -4, -2, 0, 2, 4, scaled by
//            4 tan(pi Wn / 2); bilinear transform z = (4 + p) / (4 - p);
//            b = k (1, 5, 10, 10, 5, 1), a = prod (z - z_p), gain 1 at DC.
//   apply:   odd extension by 18 values at each end, steady-state initial
//            state, direct form II transposed forwards then backwards.
#include <array>
#include <cstddef>
#include <vector>

namespace vantrel {

inline constexpr int kLowpassOrder = 5;
// Values added at each end before filtering: 3 x the number of coefficients.
inline constexpr std::size_t kLowpassEdge = 3 * (kLowpassOrder + 1);

struct LowpassCoefficients {
    std::array<double, kLowpassOrder + 1> b{};
    std::array<double, kLowpassOrder + 1> a{};  // a[0] = 1
    // The state for which a unit step passes unchanged from the first sample.
    std::array<double, kLowpassOrder> steady_state{};
};

// Throws Error when the sampling rate is 0 or the normalised cutoff does not
// lie strictly between 0 and 1.
LowpassCoefficients butterworth_lowpass_design(double cutoff, double sampling_rate);

// Throws Error unless the series is longer than kLowpassEdge values.
void require_filterable_length(std::size_t values);

// Filters `lanes` interleaved series in place. rows holds the extended
// series: (values + 2 x kLowpassEdge) rows of `stride` doubles, the series
// of lane j in column j; the caller fills the extension with
// extend_odd_in_place. Every lane gets the same operations in the same
// order, so the result of a series does not depend on its neighbours.
void zero_phase_filter_lanes(double* rows, std::size_t row_count, std::size_t stride, std::size_t lanes,
                             const LowpassCoefficients& c);

// zero_phase_filter_lanes with the baseline instructions only, whatever the
// processor offers: for the test that both give the same bits.
void zero_phase_filter_lanes_baseline(double* rows, std::size_t row_count, std::size_t stride, std::size_t lanes,
                                      const LowpassCoefficients& c);

// Writes the odd extension into the first and last kLowpassEdge rows, given
// the series in the rows between.
void extend_odd_in_place(double* rows, std::size_t row_count, std::size_t stride, std::size_t lanes);

// One series; throws Error as the two functions above.
std::vector<double> butterworth_lowpass_filter(const std::vector<double>& data, double cutoff, double sampling_rate);

}  // namespace vantrel
