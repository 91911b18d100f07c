/*
 * Reads a finished run's products from an output folder and draws them into a PDF report, by
 * default inside that folder. A folder with no finished run is refused before any Qt application
 * is made. The report is drawn with a QGuiApplication made for its fonts, and is written under the
 * folder's lock when it lands in the output folder itself.
 */
#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "drawing/run_report.h"
#include "results/run_results.h"
#include "support/output_lock.h"

namespace vantrel::cli {

namespace {

const char* const kReportUsage =
    "usage: vantrel-cli report OUTPUT_FOLDER [--pdf FILE] [--project FILE]\n"
    "\n"
    "Reads the finished run in OUTPUT_FOLDER and writes \"Run Report.pdf\" there (or FILE):\n"
    "the run's inputs and settings, the water its flows leave unexplained before and after\n"
    "the adjustment, maps of the segments by mean depth, by largest water-balance residual\n"
    "and by the water unexplained before the adjustment, the flows the adjustment changed,\n"
    "the boundary flows over time, and the ten segments with the largest through-flow and\n"
    "the ten with the largest residual with plots of their series, each segment's once.\n"
    "--project adds the settings of the run's project file and HEC-RAS's own volume\n"
    "accounting, read from its plan.\n"
    "\n"
    "exit status: 0 written, 1 the report could not be written, 2 a wrong command line or\n"
    "a folder that holds no finished run\n";

// Fonts need a Gui application; without a display it draws offscreen.
std::unique_ptr<QGuiApplication> gui_application()
{
    // When an application already exists, nothing is made and a null pointer is returned, so the
    // caller owns nothing.
    if (QGuiApplication::instance()) return nullptr;
    // Offscreen drawing is chosen only when no Qt platform is set, so an explicit QT_QPA_PLATFORM
    // is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QGuiApplication keeps references to argc and argv, which must stay valid for
    // its whole life.
    static int argc = 1;
    static char name[] = "vantrel-cli";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

int report_command(const std::vector<std::string>& args)
{
    const Command command{"report", kReportUsage, {{"--pdf", "the PDF file to write"}, {"--project", "the run's project file"}}};
    return run_command_in_frame(command, args, [](const Arguments& parsed) {
        if (parsed.positional.size() != 1 || parsed.positional[0].empty()) throw WrongCommandLine("Give one output folder.");
        const auto pdf = parsed.values_of("--pdf");
        const auto project = parsed.values_of("--project");
        // Giving either option twice is refused, rather than picking one of the values.
        if (pdf.size() > 1 || project.size() > 1) throw WrongCommandLine("Give --pdf and --project once each.");
        namespace fs = std::filesystem;
        const std::string folder = parsed.positional[0];
        const fs::path target = pdf.empty() ? fs::path(folder) / kRunReportName : fs::path(pdf[0]);

        // A folder that holds no finished run is an input refused, not a report that failed.
        const RunResults results = restated(
            [&] {
                return read_run_results(folder, project.empty() ? std::nullopt : std::optional<std::string>(project[0]));
            },
            [](const Error& e) { return Error(e.what(), ErrorKind::Refused); });
        // Made only after the results have been read, and held until the lambda returns, so the
        // application outlives write_run_report.
        const auto app = gui_application();
        // A report in the output folder is written as the run's products are:
        // under the folder's lock, so it never mixes with a run's files.
        std::error_code ec;
        std::unique_ptr<OutputFolderLock> lock;
        // Locks only when the PDF's folder is the output folder itself. With the error code, a
        // pair of paths that cannot be compared gives false, and the report is written without the
        // lock.
        if (fs::equivalent(fs::absolute(target).parent_path(), fs::absolute(folder), ec))
            lock = std::make_unique<OutputFolderLock>(folder);
        write_run_report(results, target.string());
        std::cout << "Wrote " << target.string() << "\n";
        return 0;
    });
}

}  // namespace vantrel::cli
