/*
 * Runs a conversion from a project file; command-line options replace the project's named lines of
 * the same kind. The steps follow a fixed order. First, options that need no files are checked.
 * Then the project is read and loaded, and the outlets, minimum CSV name and conversion window are
 * settled and refused if unusable. Next, product collisions are refused and the minimum CSV is
 * copied. Only then is interrupt handling set up, the face-flow filter run when the project turns
 * it on, and the conversion run with the filter's flows. run_status turns the run's outcome into
 * the exit status.
 */
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "cli/command_frame.h"
#include "cli/commands.h"
#include "cli/project_inputs.h"
#include "cli/terminal_progress.h"
#include "convert/minimum_volume_depth.h"
#include "convert/output_staging.h"
#include "convert/run_driver.h"
#include "convert/step_window.h"
#include "filter/face_flow_filter.h"
#include "hecras/boundary_conditions.h"
#include "settings/project_file.h"
#include "support/csv_reader.h"

namespace vantrel::cli {

namespace {

namespace fs = std::filesystem;

const char* const kRunUsage =
    "usage: vantrel-cli run PROJECT_FILE [--outlet NAME]... [--suggested-outlets] [--minimum-csv CSV]\n"
    "                    [--area NAME]... [--from DATE_TIME] [--to DATE_TIME]\n"
    "\n"
    "Converts the project of a project file, the one the window's File > Save writes;\n"
    "relative paths in it are taken relative to the project file's folder. The named\n"
    "lines after its 18 (Outlet=, Area=, MinimumCsv=, From=, To=) are used unless an\n"
    "option below replaces all lines of its kind.\n"
    "\n"
    "  --outlet NAME       a boundary line that is a downstream outlet; once per line\n"
    "  --suggested-outlets the outlets the plan suggests (vantrel-cli inspect lists them):\n"
    "                      the lines whose condition is a normal depth or a rating curve,\n"
    "                      and for other types the lines whose net flow leaves the area;\n"
    "                      without this or --outlet every line is an inflow\n"
    "  --area NAME         the 2D flow area to convert (the plan's first by default);\n"
    "                      once per area to convert several together, or --area all\n"
    "  --minimum-csv CSV   per-segment minimum volumes and depths (columns Segment,\n"
    "                      Minimum Volume, Minimum Depth), copied into the output folder\n"
    "                      unless a file of its name is there already; the run applies\n"
    "                      the file of that name in the output folder\n"
    "  --from DATE_TIME    convert only the plan's output steps from the first at or after\n"
    "  --to DATE_TIME      this date-time (YYYY-MM-DD HH:MM[:SS]) to the last at or before\n"
    "                      that one, as if the plan held only those steps\n"
    "\n"
    "When standard error is a terminal, the stage under way and how far it is are\n"
    "shown there on one line. Ctrl-C (or SIGTERM, SIGHUP) stops the filter or the run\n"
    "at its next step, removes what the run had written, leaves the earlier products as\n"
    "they were and ends with status 130; a second Ctrl-C ends the program at once.\n"
    "\n"
    "A run writes its products into a private folder inside the output folder and moves\n"
    "them into place only when it completes; a failed run keeps what it wrote in\n"
    "\"Incomplete run\". One run at a time writes into an output folder.\n"
    "\n"
    "exit status: 0 the conversion completed, 1 it stopped or failed, 2 a wrong command\n"
    "line, or a project file or input that cannot be used, 130 cancelled by Ctrl-C\n";

// Every outcome other than Complete and Cancelled ends with the Failed status, including any value
// the switch does not list.
int run_status(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Complete:
        return 0;
    case RunOutcome::Cancelled:
        return exit_status(ErrorKind::Cancelled);
    case RunOutcome::NoSegments:
    case RunOutcome::AggregationFailed:
    case RunOutcome::Failed:
        break;
    }
    return exit_status(ErrorKind::Failed);
}

}  // namespace

int run_command(const std::vector<std::string>& args)
{
    const Command command{"run", kRunUsage,
                          {{"--outlet", "the name of a boundary line"},
                           {"--suggested-outlets", "", false},
                           {"--minimum-csv", "the path of a CSV file"},
                           {"--area", "the name of a 2D flow area"},
                           {"--from", "a date-time YYYY-MM-DD HH:MM[:SS]"},
                           {"--to", "a date-time YYYY-MM-DD HH:MM[:SS]"}}};
    return run_command_in_frame(command, args, [](const Arguments& parsed) {
        if (parsed.positional.empty()) throw WrongCommandLine("Give the project file to convert.");
        if (parsed.positional.size() > 1)
            throw WrongCommandLine("Give one project file; '" + parsed.positional[1] + "' is a second one.");
        // window[0] is --from and window[1] is --to, matching window_options. Each stays empty
        // when its option is absent.
        std::optional<StartDateTime> window[2];
        const char* const window_options[2] = {"--from", "--to"};
        for (int k = 0; k < 2; ++k) {
            const std::vector<std::string> given = parsed.values_of(window_options[k]);
            if (given.size() > 1) throw WrongCommandLine(std::string("Give ") + window_options[k] + " once.");
            // The parse result is stored and tested in one step. A text that parse_window_time
            // rejects, such as "noon", is a wrong command line.
            if (given.size() == 1 && !(window[k] = parse_window_time(given[0])))
                throw WrongCommandLine(std::string(window_options[k]) + " '" + given[0] +
                                       "' is not a date-time YYYY-MM-DD HH:MM[:SS].");
        }
        const std::string& project_path = parsed.positional[0];
        // Read here, not inside load_project, so its outlets, minimum CSV, window lines and
        // warnings are at hand below.
        const ProjectFile project = read_project_file(project_path);
        const std::vector<std::string> area = parsed.values_of("--area");
        // Warnings are printed only once loading has succeeded; a refused project shows the
        // refusal alone.
        RunSnapshot snapshot = load_project(project, project_path, area);
        for (const std::string& warning : project.warnings)
            std::cerr << "Warning: " << project_path << ": " << warning << "\n";
        // An option replaces every named line of its kind; the console says which was used.
        const auto tell_source = [](bool from_options, bool in_project, const char* kind) {
            if (from_options && in_project)
                std::cout << kind << ": from the command line, in place of the project file's\n";
            else if (!from_options && in_project)
                std::cout << kind << ": from the project file\n";
        };

        // The outlets as the list offers them: in its order, top to bottom.
        const auto& offered = snapshot.inputs.plan->boundary_names;
        const bool outlets_given = !parsed.values_of("--outlet").empty();
        const bool take_suggested = parsed.has("--suggested-outlets");
        if (outlets_given && take_suggested) throw WrongCommandLine("Give --outlet or --suggested-outlets, not both.");
        // --suggested-outlets leaves this list empty, so the name check below skips it and the
        // suggested names go straight into the settings.
        const std::vector<std::string> outlets =
            outlets_given ? parsed.values_of("--outlet") : take_suggested ? std::vector<std::string>() : project.outlets;
        tell_source(outlets_given || take_suggested, !project.outlets.empty(), "Outlets");
        // Every named outlet must be one of the plan's boundary lines. The refusal lists all of
        // the plan's lines, or says none.
        for (const std::string& name : outlets) {
            if (std::find(offered.begin(), offered.end(), name) == offered.end()) {
                std::string message = "the plan offers no boundary line named \"" + name + "\"; it offers:";
                for (const std::string& o : offered) message += " \"" + o + "\"";
                if (offered.empty()) message += " none";
                throw Error(message, ErrorKind::Refused);
            }
        }
        if (take_suggested) {
            const std::vector<std::string> suggested = suggested_outlets(suggest_boundary_roles(*snapshot.inputs.plan));
            std::string said;
            for (const std::string& name : suggested) said += (said.empty() ? "\"" : ", \"") + name + "\"";
            std::cout << "Outlets as the plan suggests: " << (said.empty() ? std::string("none") : said) << "\n";
            snapshot.settings.outlet = suggested;
        } else if (outlets.empty() && !offered.empty()) {
            // Only for the check line, which names them: a plan whose
            // datasets cannot tell is left for the run to refuse.
            try {
                snapshot.inputs.suggested_outlets = suggested_outlets(suggest_boundary_roles(*snapshot.inputs.plan));
            } catch (const Error&) {
            }
        }
        // Builds the outlets in the plan's order, not the order given. With lines A, B, C offered,
        // --outlet C --outlet A gives A then C, and a name given twice appears once.
        for (const std::string& name : offered)
            if (std::find(outlets.begin(), outlets.end(), name) != outlets.end()) snapshot.settings.outlet.push_back(name);

        // Nothing is written, the minimum CSV's copy included, when a product
        // would replace an input or take another product's name.
        tell_source(!parsed.values_of("--minimum-csv").empty(), project.minimum_csv.has_value(), "Minimum depth/volume CSV");
        // Only the file name is kept, because the run reads that name from the output folder. With
        // several --minimum-csv options the last name wins, while each file is still copied below.
        for (const std::string& csv : parsed.values_of("--minimum-csv"))
            snapshot.settings.minimum_csv_file_name = fs::path(csv).filename().string();
        tell_source(window[0] || window[1], project.from || project.to, "Conversion window");
        // Giving either option replaces both ends: --from alone leaves no end date, even when the
        // project file has To=.
        if (window[0] || window[1]) {
            snapshot.settings.from = window[0];
            snapshot.settings.to = window[1];
        }
        // A window outside the plan is refused before anything is written.
        restated([&] { conversion_window(snapshot); }, [](const Error& e) { return Error(e.what(), ErrorKind::Refused); });
        snapshot.inputs.project_file_path = project_path;
        if (const std::string collision = product_collision(snapshot); !collision.empty())
            throw Error(collision, ErrorKind::Refused);
        // Each CSV is checked for the expected columns before it is copied. With no output folder
        // set, copy_minimum_csv receives the empty path.
        for (const std::string& csv : parsed.values_of("--minimum-csv")) {
            // The copy belongs to the run's inputs: one it cannot make refuses the run before it starts.
            const MinimumCsvCopy copy = restated(
                [&] {
                    if (!has_minimum_csv_columns(read_csv(csv))) throw Error(csv + ": " + kMinimumCsvColumnsMessage);
                    return copy_minimum_csv(csv, snapshot.settings.output_folder.value_or(""));
                },
                [](const Error& e) { return Error(e.what(), ErrorKind::Refused); });
            std::cout << (copy.copied ? copy.file_name + " saved to: " + copy.destination
                                      : copy.file_name + " already exists; using existing file: " + copy.destination)
                      << "\n";
        }

        // Until here a Ctrl-C ends the program as usual, while the inputs are read.
        const ProgressOnTerminal progress;
        const InterruptCancels interrupt;
        // As Open, Filter and Run would in the window: with the filter option on,
        // the run takes the flows the filter has just stored.
        FaceHolders holders;
        // With the filter on, a filter run that does not finish ends the command here, with the
        // Cancelled status if a cancel was requested and Failed otherwise. The conversion is not
        // started.
        if (snapshot.settings.filter_option == FilterOption::On && !run_face_flow_filter(snapshot, holders))
            return exit_status(cancel_requested() ? ErrorKind::Cancelled : ErrorKind::Failed);
        // The same holders carry the filtered flows into the conversion; with the filter off they
        // are passed as they were made.
        return run_status(run_conversion(snapshot, holders));
    });
}

}  // namespace vantrel::cli
