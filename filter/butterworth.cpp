// Fifth-order Butterworth low-pass, zero phase:
//   Wn = cutoff / (0.5 fs); poles p_m = wc (-exp(i pi m / 10)), wc = 4 tan(pi Wn / 2);
//   z_m = (4 + p_m) / (4 - p_m); k = wc^5 Re(1 / prod(4 - p_m));
//   b = k (1, 5, 10, 10, 5, 1); a = prod (z - z_m).
//   One step of direct form II transposed with input u and state s0..s4:
//   y = b0 u + s0; s_k = b_(k+1) u + s_(k+1) - a_(k+1) y; s4 = b5 u - a5 y.
#include "filter/butterworth.h"

#include <cmath>
#include <complex>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kStateSize = kLowpassOrder;

// z0 = sum(B) / sum(a), z_k = (1 + a1 + ... + a_k) z0 - (B1 + ... + Bk), with
// B_k = b_k - a_k b0: the state left behind by a long run of ones.
std::array<double, kStateSize> steady_state(const LowpassCoefficients& c)
{
    double a_sum = 0.0;
    for (double a : c.a) a_sum += a;
    double b_sum = 0.0;
    for (std::size_t k = 1; k <= kStateSize; ++k) b_sum += c.b[k] - c.a[k] * c.b[0];
    std::array<double, kStateSize> z{};
    z[0] = b_sum / a_sum;
    double a_partial = 1.0;
    double b_partial = 0.0;
    for (std::size_t k = 1; k < kStateSize; ++k) {
        a_partial += c.a[k];
        b_partial += c.b[k] - c.a[k] * c.b[0];
        z[k] = a_partial * z[0] - b_partial;
    }
    return z;
}

// Inlined into each instruction-set variant below, so that each is compiled
// for its own instructions.
#if defined(__GNUC__)
#define VANTREL_INLINE inline __attribute__((always_inline))
#else
#define VANTREL_INLINE inline
#endif

// One pass of `Lanes` series in place, first row to last or last to first,
// starting from the steady state scaled by each lane's first value.
template <std::size_t Lanes>
VANTREL_INLINE void filter_pass(double* rows, std::size_t row_count, std::size_t stride, const LowpassCoefficients& c, bool backward)
{
    const double b0 = c.b[0], b1 = c.b[1], b2 = c.b[2], b3 = c.b[3], b4 = c.b[4], b5 = c.b[5];
    const double a1 = c.a[1], a2 = c.a[2], a3 = c.a[3], a4 = c.a[4], a5 = c.a[5];
    double s0[Lanes], s1[Lanes], s2[Lanes], s3[Lanes], s4[Lanes];
    const double* first = backward ? rows + (row_count - 1) * stride : rows;
    for (std::size_t j = 0; j < Lanes; ++j) {
        s0[j] = c.steady_state[0] * first[j];
        s1[j] = c.steady_state[1] * first[j];
        s2[j] = c.steady_state[2] * first[j];
        s3[j] = c.steady_state[3] * first[j];
        s4[j] = c.steady_state[4] * first[j];
    }
    for (std::size_t i = 0; i < row_count; ++i) {
        double* row = rows + (backward ? row_count - 1 - i : i) * stride;
        for (std::size_t j = 0; j < Lanes; ++j) {
            const double u = row[j];
            const double y = b0 * u + s0[j];
            s0[j] = b1 * u + s1[j] - a1 * y;
            s1[j] = b2 * u + s2[j] - a2 * y;
            s2[j] = b3 * u + s3[j] - a3 * y;
            s3[j] = b4 * u + s4[j] - a4 * y;
            s4[j] = b5 * u - a5 * y;
            row[j] = y;
        }
    }
}

// The time recursion of one lane cannot be vectorised, neighbouring lanes
// can. Four lanes at a time keep every state in registers; eight spill them
// and run at half the speed.
constexpr std::size_t kTile = 4;

template <std::size_t Lanes>
VANTREL_INLINE void filter_tile(double* rows, std::size_t row_count, std::size_t stride, const LowpassCoefficients& c)
{
    filter_pass<Lanes>(rows, row_count, stride, c, false);
    filter_pass<Lanes>(rows, row_count, stride, c, true);
}

VANTREL_INLINE void filter_lanes(double* rows, std::size_t row_count, std::size_t stride, std::size_t lanes,
                                 const LowpassCoefficients& c)
{
    std::size_t j = 0;
    for (; j + kTile <= lanes; j += kTile) filter_tile<kTile>(rows + j, row_count, stride, c);
    for (; j < lanes; ++j) filter_tile<1>(rows + j, row_count, stride, c);
}

// AVX2 holds four lanes in one register, about three times the speed of the
// baseline's two. It has no fused multiply-add (that is FMA's), so every
// product and sum is rounded as in the baseline: the results are the same to
// the last bit.
#if defined(__GNUC__) && defined(__x86_64__)
#define VANTREL_FILTER_AVX2 1

// Eight lanes as two chains of four: each step of one chain waits on the
// one before it, so two keep the arithmetic units busy. The coefficients
// stay in memory, the ten states in registers.
struct Coefficients4 {
    alignas(32) double b[kLowpassOrder + 1][4];
    alignas(32) double a[kLowpassOrder + 1][4];
    alignas(32) double z[kLowpassOrder][4];
};

__attribute__((target("avx2"))) inline void filter_pass8_avx2(double* rows, std::size_t row_count,
                                                               std::size_t stride, const Coefficients4& k,
                                                               bool backward)
{
    const double* first = backward ? rows + (row_count - 1) * stride : rows;
    const __m256d f0 = _mm256_loadu_pd(first), f1 = _mm256_loadu_pd(first + 4);
    __m256d s0 = _mm256_mul_pd(_mm256_load_pd(k.z[0]), f0), t0 = _mm256_mul_pd(_mm256_load_pd(k.z[0]), f1);
    __m256d s1 = _mm256_mul_pd(_mm256_load_pd(k.z[1]), f0), t1 = _mm256_mul_pd(_mm256_load_pd(k.z[1]), f1);
    __m256d s2 = _mm256_mul_pd(_mm256_load_pd(k.z[2]), f0), t2 = _mm256_mul_pd(_mm256_load_pd(k.z[2]), f1);
    __m256d s3 = _mm256_mul_pd(_mm256_load_pd(k.z[3]), f0), t3 = _mm256_mul_pd(_mm256_load_pd(k.z[3]), f1);
    __m256d s4 = _mm256_mul_pd(_mm256_load_pd(k.z[4]), f0), t4 = _mm256_mul_pd(_mm256_load_pd(k.z[4]), f1);
    for (std::size_t i = 0; i < row_count; ++i) {
        double* row = rows + (backward ? row_count - 1 - i : i) * stride;
        const __m256d u = _mm256_loadu_pd(row), v = _mm256_loadu_pd(row + 4);
#define VANTREL_B(n) _mm256_load_pd(k.b[n])
#define VANTREL_A(n) _mm256_load_pd(k.a[n])
        // As the scalar step: y = b0 u + s0; s_n = (b_(n+1) u + s_(n+1)) - a_(n+1) y.
        const __m256d y = _mm256_add_pd(_mm256_mul_pd(VANTREL_B(0), u), s0);
        const __m256d w = _mm256_add_pd(_mm256_mul_pd(VANTREL_B(0), v), t0);
        s0 = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(VANTREL_B(1), u), s1), _mm256_mul_pd(VANTREL_A(1), y));
        t0 = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(VANTREL_B(1), v), t1), _mm256_mul_pd(VANTREL_A(1), w));
        s1 = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(VANTREL_B(2), u), s2), _mm256_mul_pd(VANTREL_A(2), y));
        t1 = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(VANTREL_B(2), v), t2), _mm256_mul_pd(VANTREL_A(2), w));
        s2 = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(VANTREL_B(3), u), s3), _mm256_mul_pd(VANTREL_A(3), y));
        t2 = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(VANTREL_B(3), v), t3), _mm256_mul_pd(VANTREL_A(3), w));
        s3 = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(VANTREL_B(4), u), s4), _mm256_mul_pd(VANTREL_A(4), y));
        t3 = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(VANTREL_B(4), v), t4), _mm256_mul_pd(VANTREL_A(4), w));
        s4 = _mm256_sub_pd(_mm256_mul_pd(VANTREL_B(5), u), _mm256_mul_pd(VANTREL_A(5), y));
        t4 = _mm256_sub_pd(_mm256_mul_pd(VANTREL_B(5), v), _mm256_mul_pd(VANTREL_A(5), w));
#undef VANTREL_B
#undef VANTREL_A
        _mm256_storeu_pd(row, y);
        _mm256_storeu_pd(row + 4, w);
    }
}

__attribute__((target("avx2"), noinline)) void filter_lanes_avx2(double* rows, std::size_t row_count,
                                                                  std::size_t stride, std::size_t lanes,
                                                                  const LowpassCoefficients& c)
{
    Coefficients4 k;
    for (std::size_t n = 0; n < 4; ++n) {
        for (int m = 0; m <= kLowpassOrder; ++m) {
            k.b[m][n] = c.b[m];
            k.a[m][n] = c.a[m];
        }
        for (int m = 0; m < kLowpassOrder; ++m) k.z[m][n] = c.steady_state[m];
    }
    std::size_t j = 0;
    for (; j + 8 <= lanes; j += 8) {
        filter_pass8_avx2(rows + j, row_count, stride, k, false);
        filter_pass8_avx2(rows + j, row_count, stride, k, true);
    }
    filter_lanes(rows + j, row_count, stride, lanes - j, c);
}

bool has_avx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

LowpassCoefficients butterworth_lowpass_design(double cutoff, double sampling_rate)
{
    if (sampling_rate == 0.0)
        throw Error("The sampling rate is 0: the cutoff is divided by half the sampling rate, which must not be 0");
    const double wn = cutoff / (0.5 * sampling_rate);
    if (!(wn > 0.0 && wn < 1.0))
        throw Error("The critical frequency cutoff / (0.5 x sampling rate) = " + number_text(cutoff) + " / (0.5 x " +
                    number_text(sampling_rate) + ") = " + number_text(wn) +
                    " must lie strictly between 0 and 1: the cutoff must be above 0 and below half the sampling rate");

    using Complex = std::complex<double>;
    const double warped = 4.0 * std::tan(kPi * wn / 2.0);
    Complex digital_poles[kLowpassOrder];
    Complex denominator = 1.0;
    for (int i = 0; i < kLowpassOrder; ++i) {
        const int m = -kLowpassOrder + 1 + 2 * i;
        const Complex pole = warped * -std::exp(Complex(0.0, kPi * m / (2.0 * kLowpassOrder)));
        denominator *= 4.0 - pole;
        digital_poles[i] = (4.0 + pole) / (4.0 - pole);
    }
    const double gain = std::pow(warped, kLowpassOrder) * (1.0 / denominator).real();

    LowpassCoefficients c;
    // (z + 1)^5 and the monic polynomial of the poles, built root by root.
    std::array<double, kLowpassOrder + 1> binomial{1.0};
    std::array<Complex, kLowpassOrder + 1> poly{Complex(1.0)};
    for (int r = 0; r < kLowpassOrder; ++r) {
        for (int k = r + 1; k >= 1; --k) {
            binomial[k] += binomial[k - 1];
            poly[k] -= digital_poles[r] * poly[k - 1];
        }
    }
    for (int k = 0; k <= kLowpassOrder; ++k) {
        c.b[k] = gain * binomial[k];
        c.a[k] = poly[k].real();
    }
    c.steady_state = steady_state(c);
    return c;
}

void require_filterable_length(std::size_t values)
{
    if (values <= kLowpassEdge)
        throw Error("A series of " + std::to_string(values) + " values cannot be filtered: it must be longer than " +
                    std::to_string(kLowpassEdge) + " values (output time steps)");
}

void extend_odd_in_place(double* rows, std::size_t row_count, std::size_t stride, std::size_t lanes)
{
    const std::size_t n = row_count - 2 * kLowpassEdge;
    const double* x = rows + kLowpassEdge * stride;  // x[t * stride + j]
    double* before = rows;
    double* after = rows + (kLowpassEdge + n) * stride;
    for (std::size_t i = 0; i < kLowpassEdge; ++i) {
        // 2 x0 - x(18 - i) before; 2 x(n-1) - x(n-2-i) after.
        const double* lead = x + (kLowpassEdge - i) * stride;
        const double* trail = x + (n - 2 - i) * stride;
        for (std::size_t j = 0; j < lanes; ++j) {
            before[i * stride + j] = 2.0 * x[j] - lead[j];
            after[i * stride + j] = 2.0 * x[(n - 1) * stride + j] - trail[j];
        }
    }
}

void zero_phase_filter_lanes(double* rows, std::size_t row_count, std::size_t stride, std::size_t lanes,
                             const LowpassCoefficients& c)
{
#ifdef VANTREL_FILTER_AVX2
    if (has_avx2()) {
        filter_lanes_avx2(rows, row_count, stride, lanes, c);
        return;
    }
#endif
    filter_lanes(rows, row_count, stride, lanes, c);
}

void zero_phase_filter_lanes_baseline(double* rows, std::size_t row_count, std::size_t stride, std::size_t lanes,
                                      const LowpassCoefficients& c)
{
    filter_lanes(rows, row_count, stride, lanes, c);
}

std::vector<double> butterworth_lowpass_filter(const std::vector<double>& data, double cutoff, double sampling_rate)
{
    const LowpassCoefficients c = butterworth_lowpass_design(cutoff, sampling_rate);
    require_filterable_length(data.size());
    std::vector<double> rows(data.size() + 2 * kLowpassEdge);
    std::copy(data.begin(), data.end(), rows.begin() + kLowpassEdge);
    extend_odd_in_place(rows.data(), rows.size(), 1, 1);
    zero_phase_filter_lanes(rows.data(), rows.size(), 1, 1, c);
    return std::vector<double>(rows.begin() + kLowpassEdge, rows.end() - kLowpassEdge);
}

}  // namespace vantrel
