/*
 * Implements the compare command: it reads the tolerance, reads both output folders as finished
 * runs, compares them and prints the comparison's lines. It returns 0 when the comparison is
 * within the tolerance and the Failed status otherwise. Reading errors are restated as refusals,
 * so a folder without a run is told apart from runs that differ.
 */
#include <cmath>
#include <iostream>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "results/run_compare.h"
#include "results/run_results.h"
#include "support/error.h"
#include "support/text_numbers.h"

namespace vantrel::cli {

namespace {

const char* const kCompareUsage =
    "usage: vantrel-cli compare OUT_A OUT_B [--tolerance X]\n"
    "\n"
    "Reads the finished runs in the output folders OUT_A and OUT_B and says whether they\n"
    "hold the same segments, flow pairs and date-times; when they do, it gives for the\n"
    "volume, depth, velocity and flow the largest and the mean difference, absolute and\n"
    "relative (|a - b| / max(|a|, |b|), 0 when both are 0), with the segment or flow pair\n"
    "and the date-time of the largest.\n"
    "\n"
    "  --tolerance X   the largest relative difference that still counts as the same\n"
    "                  (1e-6 by default)\n"
    "\n"
    "exit status: 0 every relative difference is at most the tolerance, 1 the runs differ,\n"
    "2 a wrong command line or a folder that holds no finished run\n";

}  // namespace

int compare_command(const std::vector<std::string>& args)
{
    const Command command{"compare", kCompareUsage, {{"--tolerance", "a relative difference"}}};
    return run_command_in_frame(command, args, [](const Arguments& parsed) {
        if (parsed.positional.size() != 2) throw WrongCommandLine("Give two output folders.");
        const auto tolerance_text = parsed.values_of("--tolerance");
        // A repeated --tolerance is refused rather than letting one of them win.
        if (tolerance_text.size() > 1) throw WrongCommandLine("Give --tolerance once.");
        double tolerance = kDefaultCompareTolerance;
        if (tolerance_text.size() == 1) {
            const auto value = parse_real(tolerance_text[0]);
            // !(*value >= 0) rejects negative values and NaN, since any comparison with NaN is
            // false; infinity is rejected separately. For example, "-1" is refused and "0" is
            // accepted.
            if (!value || !(*value >= 0) || *value == INFINITY)
                throw WrongCommandLine("The tolerance '" + tolerance_text[0] + "' is not a number of 0 or more.");
            tolerance = *value;
        }
        // A folder that holds no finished run (or cannot be read as one) is
        // refused: status 2, apart from the 1 of runs that differ.
        const auto read = [](const std::string& folder) {
            return restated([&] { return read_run_results(folder); },
                            [](const Error& e) { return Error(e.what(), ErrorKind::Refused); });
        };
        // Folder A is read first, so when both are unreadable only A's error is reported.
        const RunResults a = read(parsed.positional[0]);
        const RunResults b = read(parsed.positional[1]);
        const RunComparison comparison = compare_runs(a, b);
        // The lines are printed before the status is decided, so differing runs still show their
        // largest and mean differences.
        for (const std::string& line : comparison_lines(comparison, a, tolerance)) std::cout << line << "\n";
        return comparison.within(tolerance) ? 0 : exit_status(ErrorKind::Failed);
    });
}

}  // namespace vantrel::cli
