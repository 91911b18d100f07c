#include "filter/butterworth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "tests/failure_text.h"

namespace vantrel {
namespace {

using fixtures::failure_text;

constexpr double kPi = 3.14159265358979323846;

TEST(LowpassDesign, DefaultSettingsGiveTheKnownCoefficients)
{
    // cutoff 0.8, sampling rate 10: Wn = 0.16.
    const LowpassCoefficients c = butterworth_lowpass_design(0.8, 10);
    const double binomial[] = {1, 5, 10, 10, 5, 1};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(c.b[k], 4.894361e-4 * binomial[k], 5e-10 * binomial[k]) << "b" << k;
    const double a[] = {1, -3.378011, 4.751775, -3.439713, 1.274000, -0.192389};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(c.a[k], a[k], 6e-7) << "a" << k;
}

// |H(e^iw)| of the designed coefficients.
double response(const LowpassCoefficients& c, double w)
{
    std::complex<double> num = 0, den = 0;
    for (int k = 0; k < 6; ++k) {
        num += c.b[k] * std::exp(std::complex<double>(0, -w * k));
        den += c.a[k] * std::exp(std::complex<double>(0, -w * k));
    }
    return std::abs(num / den);
}

TEST(LowpassDesign, IsAButterworthResponseAtEveryCutoff)
{
    // Unit gain at zero frequency, 1/sqrt(2) at the cutoff, and the
    // Butterworth magnitude of the bilinear transform in between and beyond.
    for (const auto& [cutoff, rate] : std::vector<std::pair<double, double>>{{0.8, 10}, {0.05, 1}, {4.5, 10}, {3, 7}}) {
        const LowpassCoefficients c = butterworth_lowpass_design(cutoff, rate);
        const double wc = kPi * cutoff / (0.5 * rate);
        EXPECT_NEAR(response(c, 0.0), 1.0, 1e-9) << cutoff << "/" << rate;
        EXPECT_NEAR(response(c, wc), std::sqrt(0.5), 1e-7) << cutoff << "/" << rate;
        for (double w : {0.3 * wc, 0.9 * wc, 0.5 * (wc + kPi)}) {
            const double ratio = std::tan(w / 2) / std::tan(wc / 2);
            EXPECT_NEAR(response(c, w), 1.0 / std::sqrt(1.0 + std::pow(ratio, 10)), 1e-7) << cutoff << "/" << rate << " w " << w;
        }
    }
}

TEST(LowpassDesign, RefusesCriticalFrequenciesOutsideTheOpenUnitInterval)
{
    struct Case {
        double cutoff;
        double rate;
        bool accepted;
    };
    for (const Case& c : std::vector<Case>{{5, 10, false},
                                           {4.99, 10, true},
                                           {0, 10, false},
                                           {-0.8, 10, false},
                                           {0.8, -10, false},
                                           {6, 10, false},
                                           {std::nan(""), 10, false},
                                           {0.001, 10, true}}) {
        const std::string text = failure_text([&] { butterworth_lowpass_design(c.cutoff, c.rate); });
        if (c.accepted) {
            EXPECT_EQ(text, "no failure") << c.cutoff << "/" << c.rate;
        } else {
            EXPECT_NE(text.find("strictly between 0 and 1"), std::string::npos) << c.cutoff << "/" << c.rate << ": " << text;
        }
    }
    const std::string zero_rate = failure_text([] { butterworth_lowpass_design(0.8, 0); });
    EXPECT_NE(zero_rate.find("sampling rate is 0"), std::string::npos) << zero_rate;
}

TEST(ZeroPhaseFilter, ConstantSeriesComesBackUnchanged)
{
    for (double level : {0.0, 1.0, -372.5, 1.25e6}) {
        for (std::size_t n : {19u, 40u, 301u}) {
            const std::vector<double> out = butterworth_lowpass_filter(std::vector<double>(n, level), 0.8, 10);
            ASSERT_EQ(out.size(), n);
            for (double v : out) ASSERT_NEAR(v, level, 1e-9 * std::max(1.0, std::abs(level))) << n;
        }
    }
}

TEST(ZeroPhaseFilter, NeedsMoreThanEighteenValues)
{
    EXPECT_EQ(butterworth_lowpass_filter(std::vector<double>(19, 2.0), 0.8, 10).size(), 19u);
    for (std::size_t n : {18u, 1u, 0u}) {
        const std::string text = failure_text([&] { butterworth_lowpass_filter(std::vector<double>(n, 2.0), 0.8, 10); });
        EXPECT_NE(text.find("longer than 18 values"), std::string::npos) << n << ": " << text;
    }
}

// Amplitude of a sine at frequency w (radians per sample) in the middle of a
// long filtered series: forwards and backwards square the magnitude and
// cancel the phase.
TEST(ZeroPhaseFilter, SquaresTheMagnitudeWithoutShiftingTheWave)
{
    const double cutoff = 0.8, rate = 10;
    const double wc = kPi * cutoff / (0.5 * rate);
    const std::size_t n = 4000;
    for (double w : {0.25 * wc, wc, 1.6 * wc}) {
        std::vector<double> x(n);
        for (std::size_t t = 0; t < n; ++t) x[t] = 3.0 + std::sin(w * t + 0.4);
        const std::vector<double> y = butterworth_lowpass_filter(x, cutoff, rate);
        const double ratio = std::tan(w / 2) / std::tan(wc / 2);
        const double gain = 1.0 / (1.0 + std::pow(ratio, 10));
        // In phase: y - 3 = gain (x - 3) in the middle, away from the ends.
        for (std::size_t t = n / 2 - 50; t < n / 2 + 50; ++t)
            ASSERT_NEAR(y[t] - 3.0, gain * (x[t] - 3.0), 1e-6) << "w " << w << " t " << t;
    }
}

TEST(ZeroPhaseFilter, MatchesTheDifferenceEquationWithOddEdges)
{
    // The same filtering written the long way: the odd extension, then
    // y[t] = sum b_k u[t-k] - sum a_k y[t-k] forwards and backwards, where the
    // steady state is matched by pretending the first value was there forever.
    const LowpassCoefficients c = butterworth_lowpass_design(1.3, 10);
    const std::size_t n = 57;
    std::vector<double> x(n);
    for (std::size_t t = 0; t < n; ++t) x[t] = std::sin(0.37 * t) * 40 + (t % 7) * 3.0 - 0.02 * t * t;
    std::vector<double> e;
    for (std::size_t i = 18; i >= 1; --i) e.push_back(2 * x[0] - x[i]);
    e.insert(e.end(), x.begin(), x.end());
    for (std::size_t i = 2; i <= 19; ++i) e.push_back(2 * x[n - 1] - x[n - i]);

    auto pass = [&](const std::vector<double>& u) {
        // History of a constant input u[0] with output u[0] (unit DC gain).
        std::vector<double> y(u.size());
        for (std::size_t t = 0; t < u.size(); ++t) {
            double acc = 0;
            for (std::size_t k = 0; k < 6; ++k) {
                const double uk = t >= k ? u[t - k] : u[0];
                const double yk = t >= k ? y[t - k] : u[0];
                acc += c.b[k] * uk;
                if (k > 0) acc -= c.a[k] * yk;
            }
            y[t] = acc;
        }
        return y;
    };
    std::vector<double> forward = pass(e);
    std::vector<double> reversed(forward.rbegin(), forward.rend());
    std::vector<double> backward = pass(reversed);
    std::vector<double> expected(backward.rbegin() + 18, backward.rend() - 18);

    const std::vector<double> got = butterworth_lowpass_filter(x, 1.3, 10);
    ASSERT_EQ(got.size(), n);
    for (std::size_t t = 0; t < n; ++t) EXPECT_NEAR(got[t], expected[t], 1e-9) << t;
}

TEST(ZeroPhaseFilter, EveryInstructionSetGivesTheSameBits)
{
    // The processor's fastest variant against the baseline, with a lane count
    // that takes every width of tile and leaves a remainder.
    const LowpassCoefficients c = butterworth_lowpass_design(0.8, 10);
    const std::size_t lanes = 15, row_count = 300 + 2 * kLowpassEdge;
    std::vector<double> rows(lanes * row_count);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::sin(0.013 * i) * 1e3 + std::cos(1.7 * i) * 37.0;
    std::vector<double> fastest = rows;
    std::vector<double> baseline = rows;
    zero_phase_filter_lanes(fastest.data(), row_count, lanes, lanes, c);
    zero_phase_filter_lanes_baseline(baseline.data(), row_count, lanes, lanes, c);
    ASSERT_NE(fastest, rows);
    for (std::size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(std::memcmp(&fastest[i], &baseline[i], sizeof(double)), 0) << "value " << i;
}

}  // namespace
}  // namespace vantrel
