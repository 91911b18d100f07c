#include "convert/run_driver.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <new>

#include "convert/cell_layer_check.h"
#include "hecras/area_set.h"
#include "hecras/water_paths.h"
#include "convert/output_staging.h"
#include "convert/run_checks.h"
#include "convert/run_finish.h"
#include "convert/run_gather.h"
#include "convert/run_stage.h"
#include "convert/run_write.h"
#include "hecras/plan_consistency.h"
#include "hecras/plan_datasets.h"
#include "hecras/time_blocks.h"
#include "hecras/volume_accounting.h"
#include "support/atomic_file.h"
#include "support/console.h"
#include "support/error.h"
#include "support/number_text.h"
#include "support/output_lock.h"
#include "support/progress.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

void write_error_log(const std::optional<std::string>& folder, const std::string& text)
{
    if (!folder || folder->empty()) return;
    std::error_code ec;
    if (!fs::is_directory(*folder, ec)) return;
    try {
        AtomicFile log((fs::path(*folder) / "Vantrel Log.log").string());
        log.write(text);
        log.commit();
    } catch (const Error& e) {
        // Said rather than thrown: the run has failed already and its reason is on the console.
        console_print(std::string("Error occurred: ") + e.what());
    }
}

void check_output_folder_exists(const std::string& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        const std::string problem = output_folder_problem(folder);
        throw Error(problem.empty() ? "The output folder " + folder + " does not exist" : problem);
    }
}

}  // namespace

std::string output_folder_problem(const std::string& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // A folder that may yet be made is the run's to find missing; one
        // below a file can never be.
        for (fs::path up = fs::path(folder).parent_path(); !up.empty(); up = up.parent_path()) {
            if (fs::exists(up, ec)) {
                if (!fs::is_directory(up, ec))
                    return "cannot write into " + folder + ": " + up.string() + " is a file, not a folder";
                break;
            }
            if (up == up.parent_path()) break;
        }
        return {};
    }
    try {
        const OutputFolderLock lock(folder);
    } catch (const Error& e) {
        // A folder another run is writing to takes files all the same.
        if (std::string(e.what()) == busy_folder_message(folder)) return {};
        return e.what();
    }
    return {};
}

namespace {

// A run that would make a wrong result or cannot finish is refused before
// anything is read or written.
void refuse_unusable_plan_facts(const RunSnapshot& s)
{
    const PlanResults& plan = *s.inputs.plan;
    const std::optional<double>& interval = s.settings.output_interval_seconds;
    if (!interval || !std::isfinite(*interval) || *interval <= 0) {
        if (!plan.output_interval_problem.empty()) throw Error(plan.output_interval_problem);
        if (!interval)
            throw Error("The plan results file " + plan.path + " gives no output interval (\"" +
                        kOutputIntervalAttribute + "\")");
        throw Error("The output interval is " + number_text(*interval) + " seconds, not a positive time (\"" +
                    kOutputIntervalAttribute + "\" of the plan results file " + plan.path + ")");
    }
    if (!s.settings.start)
        throw Error("The plan results file " + plan.path + " gives no usable start date-time (\"" +
                    kStartTimeAttribute + "\") and none has been set");
    if (!plan.start_problem.empty() && s.settings.start == plan.start) throw Error(plan.start_problem);
}

// A floor of nan or inf would turn every value it touches into it.
void refuse_numbers_that_are_not_finite(const RunSettings& settings)
{
    for (const auto& [value, name] : {std::pair{settings.minimum_volume.value, "minimum volume"},
                                      std::pair{settings.minimum_depth.value, "minimum depth"},
                                      std::pair{settings.sediment_initial_depth.value, "sediment layer depth"}})
        if (!std::isfinite(value))
            throw Error(std::string("The ") + name + " is " + number_text(value) + ", not a finite number");
}


}  // namespace

namespace {

RunOutcome run_steps(const RunSnapshot& s0, FaceHolders& holders, const RunOptions& options)
{
    const RunSnapshot& s = s0;
    const auto run_start = std::chrono::steady_clock::now();
    // Held while the run writes into the output folder; its products are
    // written into the staging folder and moved into place only when complete.
    std::optional<OutputFolderLock> lock;
    std::optional<RunStaging> staging;
    auto fail = [&](const std::string& reason) {
        const std::string text = staging ? staging->as_shown(reason) : reason;
        console_print("Error occurred: " + text);
        if (staging) staging->keep_incomplete();
        // Another run's folder is left alone.
        if (!lock && s.settings.output_folder && !s.settings.output_folder->empty()) {
            try {
                lock.emplace(*s.settings.output_folder);
            } catch (const Error&) {
                return RunOutcome::Failed;
            }
        }
        write_error_log(s.settings.output_folder, text);
        return RunOutcome::Failed;
    };
    try {
        if (s.inputs.plan) {
            for (const std::string& line : outlet_check_lines(*s.inputs.plan, s.settings.outlet, s.inputs.suggested_outlets))
                console_print(line);
            for (const std::string& line : units_check_lines(*s.inputs.plan, s.settings)) console_print(line);
            // What the simulation itself says of its water, before the run says what the flows explain.
            for (const PlanResults& area : area_plans(*s.inputs.plan))
                for (const std::string& line : plan_accounting_lines(area)) console_print(line);
            // Each path water takes besides the faces, and what the run does with it.
            const WaterPaths paths = water_paths(*s.inputs.plan);
            for (const std::string& line : paths.lines) console_print(line);
            for (const std::string& line : paths.checks) console_print(line);
            if (s.settings.start == s.inputs.plan->start)
                if (const auto line = start_fallback_line(*s.inputs.plan)) console_print(*line);
        }
        // A window is refused before the first stage; otherwise the run
        // converts its steps as if the plan held only those.
        const std::optional<StepWindow> window = conversion_window(s0);
        std::optional<RunSnapshot> windowed;
        if (window) {
            for (const std::string& line : window->lines) console_print(line);
            if (s0.settings.filter_option == FilterOption::On)
                console_print("The face-flow filter works on the plan's whole series, so that its start-up lies "
                              "outside the conversion window");
            windowed.emplace(s0);
            windowed->settings.start = window->start;
        }
        const RunSnapshot& s = windowed ? *windowed : s0;
        report_progress(kReadingStage, 0, 0);
        console_print(kReadingStage);
        if (!s.inputs.plan) throw Error("No HEC-RAS plan results file has been read");
        if (!s.inputs.cell_layer) throw Error("No HEC-RAS cell shapefile has been read");
        if (!s.inputs.wasp_grid) throw Error("No WASP grid shapefile has been read");
        if (!s.settings.output_folder || s.settings.output_folder->empty()) throw Error("No output folder has been chosen");
        const std::string& output_folder = *s.settings.output_folder;
        check_output_folder_exists(output_folder);
        try {
            lock.emplace(output_folder);
        } catch (const Error& e) {
            // Stops at once and writes nothing: the folder is another run's.
            console_print(std::string("Error occurred: ") + e.what());
            return RunOutcome::Failed;
        }
        refuse_numbers_that_are_not_finite(s.settings);
        refuse_unusable_plan_facts(s);
        if (const std::string collision = product_collision(s); !collision.empty()) throw Error(collision);
        const PlanResults& plan = *s.inputs.plan;
        refuse_unusable_layers(s.inputs);
        // Without this a run with the filter option on would quietly convert
        // whatever flows an earlier run or filter left behind.
        if (s.settings.filter_option == FilterOption::On) {
            if (const std::string reason = unfiltered_reason(holders, plan, s.settings); !reason.empty())
                throw Error("The filter option is on but " + reason +
                            ": press Filter before Run, or turn the filter option off");
        }
        throw_if_cancelled();
        for (const PlanResults& area : area_plans(plan))
            check_plan_consistency(area, s.settings.filter_option != FilterOption::On);
        // Also the check that the folder takes files.
        staging.emplace(*lock, output_folder);
        std::future<HeldRead<MappedGrid>> mapping_job = start_mapping(s);
        const RowSource ws = window ? window_rows(run_water_surface_rows(plan), *window) : run_water_surface_rows(plan);
        // Why a run stopped that printed its own error line.
        std::string stopped_because;
        const RunOutcome outcome = [&] {
            std::optional<GatheredRun> gathered = gather_run(s, holders, ws, mapping_job, options.block_rows,
                                                                    window ? &*window : nullptr);
            if (!gathered) {
                stopped_because = "WASP segment generation failed. Cannot continue.";
                return RunOutcome::NoSegments;
            }
            write_early_products(*gathered, *staging);
            std::optional<FinishedRun> finished = finish_run(std::move(*gathered), s, options.flow, &stopped_because);
            if (!finished) return RunOutcome::AggregationFailed;
            write_final_products(*finished, s, *staging, run_start);
            return RunOutcome::Complete;
        }();
        if (outcome == RunOutcome::Complete) {
            staging->complete(run_product_paths(s.settings.hydrodynamic_name));
        } else {
            // The log of every failed run, as the outer failure path writes it.
            staging->keep_incomplete();
            write_error_log(output_folder, stopped_because);
        }
        return outcome;
    } catch (const Cancelled&) {
        // Nothing of a run cut short reaches the folder; the earlier products stay.
        if (staging) staging->discard();
        console_print("Run cancelled");
        return RunOutcome::Cancelled;
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for this run");
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        // Nothing in the run should throw anything else; a failure still never ends the application.
        return fail("unknown failure");
    }
}

}  // namespace

RunOutcome run_conversion(const RunSnapshot& s, FaceHolders& holders, const RunOptions& options)
{
    const ConsoleLineRecorder checks(kCheckPrefix);
    const RunOutcome outcome = run_steps(s, holders, options);
    // Said again after the last line, where they cannot have scrolled away.
    const std::vector<std::string> lines = checks.lines();
    if (!lines.empty()) {
        console_print(kChecksHeading);
        for (const std::string& line : lines) console_print(line);
    }
    return outcome;
}

}  // namespace vantrel
