// The window's File menu (project files), the minimum depth/volume CSV
// staging and the two desktop helpers: the output folder and the user guide.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

#include "app/background_task.h"
#include "app/data_folder.h"
#include "app/dialogs.h"
#include "app/guidance.h"
#include "app/place_memory.h"
#include "app/main_window.h"
#include "app/results_tab.h"
#include "convert/minimum_volume_depth.h"
#include "geometry/shapefile.h"
#include "hecras/plan_information.h"
#include "results/run_compare.h"
#include "results/run_results.h"
#include "settings/project_file.h"
#include "support/atomic_file.h"
#include "support/console.h"
#include "support/csv_reader.h"
#include "support/csv_writer.h"
#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

// Converts a std::string to a QString. QString::fromStdString reads the bytes as UTF-8.
QString q(const std::string& text) { return QString::fromStdString(text); }

// The filter that both the open and the save project dialogs pass, so by default they list only
// .txt files.
const QString kProjectFilter = QStringLiteral("Configuration files (*.txt)");

// Reads the input named on a project line; a failure names the line and the file.
template <typename Read>
auto read_project_input(int line, const std::string& file, Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::exception& e) {
        const std::string why = e.what();
        throw Error(project_line_name(line) + ": " +
                    (why.find(file) == std::string::npos ? file + ": " + why : why));
    }
}

}  // namespace

// ---- Project file ----

namespace {

// No drive letters here: the project dialogs start in the folder of the last
// project, else in the home folder.
QString project_folder()
{
    // PlaceMemory remembers a project folder when a project is opened or saved. The open, save,
    // log and compare dialogs all start from it.
    const QString remembered = PlaceMemory::folder(PlaceKind::Project);
    return remembered.isEmpty() ? QDir::homePath() : remembered;
}

}  // namespace

// Saves to project_path_ when it is set. With no path it asks for one, as Save As does. The bool
// says whether the file was written, and settle_unsaved_changes passes it on.
bool MainWindow::save_project_file()
{
    if (!project_path_.isEmpty()) return save_project(project_path_);
    return save_project_file_as();
}

namespace {

// Title of every dialog that reports a project save that did not happen.
const QString kNotSaved = QStringLiteral("Project Not Saved");

}  // namespace

bool MainWindow::save_project_file_as()
{
    // Said before a name is asked for, which would be written to nothing.
    const QStringList missing = missing_project_values(inputs, settings);
    // The check comes before the file dialog, so the user is not asked for a name that could only
    // fail.
    if (!missing.isEmpty()) {
        dialogs_->message(this, MessageKind::Warning, kNotSaved, unsaved_project_text(missing));
        return false;
    }
    QString path = dialogs_->save_file(this, QStringLiteral("Save file"), project_folder(), kProjectFilter);
    if (path.isEmpty()) return false;
    // A name typed without an extension gets .txt, so "run1" is saved as "run1.txt". A name such
    // as "run1.cfg" keeps its own suffix.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".txt");
    // The folder is remembered before the write is tried, so the next dialog starts there even if
    // the save fails.
    PlaceMemory::remember(PlaceKind::Project, path);
    return save_project(path);
}

bool MainWindow::save_project(const QString& path)
{
    // Gathers the window's inputs into ProjectSaveValues and turns them into lines with
    // project_file_lines. It then writes each line with kLineEnd after it. Every failure shows a
    // dialog and returns false without touching the earlier file; only a whole write reaches
    // note_project.
    ProjectSaveValues values;
    values.cells_shapefile = inputs.cell_layer_path;
    values.wasp_grid = inputs.wasp_grid_path;
    if (inputs.plan) values.plan = inputs.plan->path;
    values.adjust_flows = adjust_flows_checkbox->isChecked();
    values.aggregation_multiplier = get_aggregation_multiplier();
    // The area converted; areas the box cannot show go back as they came.
    if (project_areas_.size() > 1 || (project_areas_.size() == 1 && project_areas_[0] == "all"))
        values.areas = project_areas_;
    else if (inputs.plan && !inputs.plan->area.empty())
        values.areas = {inputs.plan->area};
    // The CSV name is written when a CSV was staged in this session, or when the name differs from
    // the default in RunSettings. An untouched default is left out of the file.
    if (staged_minimum_csv_ || settings.minimum_csv_file_name != RunSettings{}.minimum_csv_file_name)
        values.minimum_csv = settings.minimum_csv_file_name;
    values.rain_flows = project_rain_flows_;
    values.project_folder = QFileInfo(path).absolutePath().toStdString();
    const auto lines = project_file_lines(values, settings);
    // No lines means a required value is missing. missing_project_values is asked again so the
    // warning can name those values.
    if (!lines) {
        dialogs_->message(this, MessageKind::Warning, kNotSaved,
                          unsaved_project_text(missing_project_values(inputs, settings)));
        return false;
    }
    // Written beside the target and renamed over it when whole, so a failed
    // save leaves the earlier file whole and a link is never written through.
    std::string text;
    for (const std::string& line : *lines) text += line + kLineEnd;
    try {
        AtomicFile file(path.toStdString());
        file.write(text);
        file.commit();
    } catch (const Error& e) {
        const QString why = QString::fromStdString(e.what());
        // As with project inputs, the path is put in front only when the error text does not
        // already contain it.
        dialogs_->message(this, MessageKind::Critical, kNotSaved,
                          QStringLiteral("The project was not saved: ") +
                              (why.contains(path) ? why : path + QStringLiteral(": ") + why));
        return false;
    }
    // Reached only after commit has succeeded, so a failed save leaves the window's project path
    // and state as they were.
    note_project(path);
    return true;
}

void MainWindow::save_log()
{
    // Writes the log pane's plain text through AtomicFile. A failure shows a dialog and changes
    // nothing else.
    const QString path = dialogs_->save_file(this, QStringLiteral("Save Log"), project_folder(),
                                             QStringLiteral("Text files (*.txt);;All Files (*)"));
    if (path.isEmpty()) return;
    std::string text = log_pane->toPlainText().toStdString();
    // A log with text ends with one newline; an empty log is saved as an empty file, not as a lone
    // newline.
    if (!text.empty()) text += "\n";
    try {
        AtomicFile file(path.toStdString());
        file.write(text);
        file.commit();
    } catch (const Error& e) {
        dialogs_->message(this, MessageKind::Critical, QStringLiteral("Error"),
                          QStringLiteral("The log was not saved: ") + QString::fromUtf8(e.what()));
    }
}

void MainWindow::compare_two_runs()
{
    // Cancelling either folder dialog returns before any work starts.
    const QString first =
        dialogs_->existing_folder(this, QStringLiteral("Select the First Run's Output Folder"), project_folder());
    if (first.isEmpty()) return;
    const QString second = dialogs_->existing_folder(this, QStringLiteral("Select the Second Run's Output Folder"),
                                                     QFileInfo(first).absolutePath());
    if (second.isEmpty()) return;
    // Both runs are read and compared inside the first lambda, which does not touch the window.
    // The Completion it returns is what prints the report and updates the Results tab.
    background_->start(
        [this, first, second]() -> BackgroundTask::Completion {
            const RunResults a = read_run_results(first.toStdString());
            const RunResults b = read_run_results(second.toStdString());
            const RunComparison comparison = compare_runs(a, b);
            // The lines and the difference are held by shared pointers to const. The completion
            // can then capture them by value without copying the vectors or the results.
            auto lines = std::make_shared<const std::vector<std::string>>(
                comparison_lines(comparison, a, kDefaultCompareTolerance));
            std::shared_ptr<const RunResults> difference;
            // When the runs do not line up, no difference is built, and the completion only prints
            // the report lines.
            if (comparison.lined_up()) difference = std::make_shared<const RunResults>(difference_of_runs(a, b));
            return [this, first, second, lines, difference] {
                console_print("Comparing the runs in " + first.toStdString() + " and " + second.toStdString());
                for (const std::string& line : *lines) console_print(line);
                if (!difference) return;
                results_tab_->show_difference(difference, first + QStringLiteral(" minus ") + second);
                console_print("The Results tab shows the first run minus the second");
            };
        },
        [](const QString& message) { console_print("Error: the runs were not compared: " + message.toStdString()); });
}

bool MainWindow::settle_unsaved_changes()
{
    // Returns true when the caller may replace or drop the project: nothing was modified, the save
    // succeeded, or the changes were discarded.
    if (!modified_) return true;
    switch (dialogs_->ask_save_changes(this, QStringLiteral("Unsaved Changes"), QStringLiteral("Save changes?"))) {
    // A save that fails or is cancelled returns false, so the caller stops as it would for Cancel.
    case SaveChoice::Save: return save_project_file();
    case SaveChoice::Discard: return true;
    case SaveChoice::Cancel: return false;
    }
    // Reached only for a SaveChoice outside the three cases, which is treated as Cancel.
    return false;
}

void MainWindow::open_project_file()
{
    // Unsaved changes are settled before the file dialog, so a cancelled save leaves the current
    // project open and untouched.
    if (!settle_unsaved_changes()) return;
    const QString path = dialogs_->open_file(this, QStringLiteral("Open file"), project_folder(), kProjectFilter);
    if (path.isEmpty()) return;
    PlaceMemory::remember(PlaceKind::Project, path);
    open_project(path);
}

void MainWindow::open_project(const QString& path)
{
    // Reports any refusal in one error dialog, both for a stop in the file and for a failed read
    // on the worker.
    const auto refuse = [this, path](const QString& why) {
        dialogs_->message(this, MessageKind::Critical, QStringLiteral("Error"),
                          QStringLiteral("The project %1 was not opened: %2").arg(path, why));
    };
    // The project file itself is read here, before the worker starts. A stop in it is refused at
    // once.
    std::shared_ptr<const ProjectFile> project = std::make_shared<const ProjectFile>(read_project_file(path.toStdString()));
    if (project->stop) {
        refuse(q(project->stop->message));
        return;
    }
    // A missing input is named and may be located; the other missing ones
    // are then looked for in the folder chosen. Declined, the open goes on
    // and refuses it as before.
    auto located = std::make_shared<ProjectFile>(*project);
    // Each pass recomputes the missing lines from located, because locating one input can fill
    // others from the same folder. Only the first missing line is asked about in each pass.
    for (std::vector<int> missing = missing_project_inputs(*located); !missing.empty();
         missing = missing_project_inputs(*located)) {
        const int line = missing.front();
        const QString file = q(*(line == 1 ? located->cells_shapefile : line == 2 ? located->wasp_grid : located->plan));
        if (!dialogs_->question(this, QStringLiteral("Missing Input"),
                                QStringLiteral("The project's %1, names a file that does not exist:\n%2\n\nLocate it?")
                                    .arg(q(project_line_name(line)), file)))
            break;
        const QString chosen = dialogs_->open_file(
            this, QStringLiteral("Locate %1").arg(QFileInfo(file).fileName()), QFileInfo(path).absolutePath(),
            line == 3 ? QStringLiteral("HDF (*p*.hdf)") : QStringLiteral("Shapefile (*.shp)"));
        if (chosen.isEmpty()) break;
        locate_project_input(*located, line, chosen.toStdString());
        // Every line whose path differs from project is logged, including lines that
        // locate_project_input filled from the chosen folder.
        for (int other = 1; other <= 3; ++other) {
            const auto& was = other == 1 ? project->cells_shapefile : other == 2 ? project->wasp_grid : project->plan;
            const auto& now = other == 1 ? located->cells_shapefile : other == 2 ? located->wasp_grid : located->plan;
            if (was != now) console_print(project_line_name(other) + ": located at " + *now);
        }
        // The located copy becomes the project, and a fresh copy is taken for the next pass. A
        // decline or an empty choice breaks before locate_project_input, so project keeps only the
        // passes that were accepted.
        project = located;
        located = std::make_shared<ProjectFile>(*project);
    }
    // Every input is read on the worker before anything of the window
    // changes, so an open that fails leaves the window as it was.
    background_->start(
        [this, project, path]() -> BackgroundTask::Completion {
            // Runs on the worker: only the reads, no member of the window.
            auto read = std::make_shared<ProjectInputs>();
            // Each read goes through read_project_input, so a failure names the project line and
            // the file. The error then reaches refuse, and the window stays unchanged.
            read->cells = read_project_input(1, *project->cells_shapefile, [&] {
                return std::make_shared<const GeometryTable>(read_shapefile(*project->cells_shapefile));
            });
            read->grid = read_project_input(2, *project->wasp_grid, [&] {
                return std::make_shared<const GeometryTable>(read_shapefile(*project->wasp_grid));
            });
            // One "Area=" line names the area to convert; several, or "all", are kept for Save.
            const std::string area =
                project->areas.size() == 1 && project->areas[0] != "all" ? project->areas[0] : std::string();
            // Example: areas {"North"} reads the North area, while {}, {"all"} or {"A","B"} pass
            // an empty area name.
            read->plan = read_project_input(3, *project->plan, [&] {
                return std::make_shared<PlanResults>(read_plan_results(*project->plan, area));
            });
            // Only Error is caught. A plan whose roles cannot be suggested still opens with no
            // outlets marked, and any other exception ends the open.
            try {
                read->roles = suggest_boundary_roles(*read->plan);
            } catch (const Error&) {
                // Nothing is marked: the run says what the plan lacks.
            }
            // Runs only after all three reads have succeeded. mark_suggested_outlets comes after
            // restore_project, which applies the plan, and note_project comes last.
            return [this, project, read, path] {
                restore_project(*project, *read);
                mark_suggested_outlets(read->roles);
                note_project(path);
            };
        },
        refuse);
}

void MainWindow::restore_project(const ProjectFile& p, ProjectInputs& read)
{
    // The two shapefile tables go straight into inputs, together with the paths shown in the
    // boxes.
    cell_shapefile_path_box->setPlainText(q(*p.cells_shapefile));
    inputs.cell_layer_path = p.cells_shapefile;
    inputs.cell_layer = read.cells;
    wasp_grid_path_box->setPlainText(q(*p.wasp_grid));
    inputs.wasp_grid_path = p.wasp_grid;
    inputs.wasp_grid = read.grid;
    // The plan is moved out of read, so read.plan must not be used after this call.
    apply_plan(std::move(*read.plan));

    // The rest through the fields, whose handlers keep the settings in step;
    // the copy of a staged CSV belongs to the folder chooser only.
    if (p.output_folder) {
        settings.output_folder = *p.output_folder;
        output_folder_path_box->setPlainText(q(*p.output_folder));
    }
    if (p.unit) {
        settings.unit = *p.unit;
        // A unit that the combo does not list leaves the selection as it was, but settings.unit
        // still takes the file's value.
        const int entry = unit_combo->findText(q(*p.unit));
        if (entry >= 0) unit_combo->setCurrentIndex(entry);
    }
    if (p.minimum_depth) minimum_depth_field->setText(q(number_text(*p.minimum_depth)));
    if (p.minimum_volume) minimum_volume_field->setText(q(number_text(*p.minimum_volume)));
    // Only the layer counts "1" and "2" change the combo. The sediment depth field is enabled only
    // for two layers, and any other text leaves both widgets as they were.
    if (p.layers && (*p.layers == "1" || *p.layers == "2")) {
        layer_count_combo->setCurrentIndex(layer_count_combo->findText(q(*p.layers)));
        sediment_depth_field->setEnabled(*p.layers == "2");
    }
    if (p.sediment_depth) sediment_depth_field->setText(q(number_text(*p.sediment_depth)));
    if (p.hydrodynamic_name) hydrodynamic_name_field->setText(q(*p.hydrodynamic_name));
    // The run's interval stays the plan's HDT; the field keeps the file's text.
    if (p.time_step) time_step_field->setText(q(number_text(*p.time_step)));
    if (p.filter_on) {
        filter_checkbox->setChecked(*p.filter_on);
        // Called directly, so its effects follow the file's value even when setChecked changes
        // nothing because the box already had that state.
        filter_option_changed(*p.filter_on ? Qt::Checked : Qt::Unchecked);
        // The sampling rate and the cutoff are read only when the project has a filter line.
        if (p.sampling_rate) sampling_rate_field->setText(q(*p.sampling_rate));
        if (p.cutoff) cutoff_field->setText(q(*p.cutoff));
    }
    if (p.adjust_flows) adjust_flows_checkbox->setChecked(*p.adjust_flows);
    if (p.aggregation_multiplier) aggregation_multiplier_field->setText(q(*p.aggregation_multiplier));
    // A field that already showed the file's text fired no handler: the
    // settings take the file's values by the same rules as the command line.
    apply_project_settings(p, settings);

    // The named lines: the outlets selected as the list shows them.
    for (const std::string& outlet : p.outlets) {
        // Names are matched exactly. A name that several items share selects all of them, and a
        // name with no match is only logged.
        const auto found = boundary_list->findItems(q(outlet), Qt::MatchExactly);
        if (found.isEmpty())
            console_print("The project's outlet \"" + outlet + "\" is not a boundary line of the plan; it is not selected");
        for (QListWidgetItem* item : found) item->setSelected(true);
    }
    // Applied once after all selections, rather than once for each item.
    apply_selected_outlets();
    // Kept only so that save_project can write the areas and rain flows back.
    project_areas_ = p.areas;
    project_rain_flows_ = p.rain_flows;
    // The CSV name is only reported here; nothing is staged or copied.
    if (p.minimum_csv) console_print("Minimum depth/volume CSV of the project: " + *p.minimum_csv);
    // The window's fields set it again, empty where the project gives no bound.
    window_from_field->setText(p.from ? q(start_time_text(*p.from)) : QString());
    window_to_field->setText(p.to ? q(start_time_text(*p.to)) : QString());
    for (const std::string& warning : p.warnings) console_print("Warning: " + warning);
}

// ---- Minimum depth/volume CSV ----

void MainWindow::load_minimum_csv()
{
    // Validates the chosen CSV's columns, then stages its path and its name in the settings. It
    // copies the file into the output folder at once when a folder is set. Otherwise the copy
    // waits, for copy_staged_csv to do it.
    const QString chosen = dialogs_->open_file(this, QStringLiteral("Load Minimum Depth/Volume CSV"),
                                               PlaceMemory::folder(PlaceKind::MinimumCsv),
                                               QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    if (chosen.isEmpty()) return;
    // Remembered before validation, so the next dialog starts in this folder even when the file is
    // rejected.
    PlaceMemory::remember(PlaceKind::MinimumCsv, chosen);
    try {
        // A CSV without the expected columns is not staged: neither staged_minimum_csv_ nor the
        // settings change.
        if (!has_minimum_csv_columns(read_csv(chosen.toStdString()))) {
            dialogs_->message(this, MessageKind::Warning, QStringLiteral("Invalid CSV"), q(kMinimumCsvColumnsMessage));
            return;
        }
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        dialogs_->message(this, MessageKind::Critical, QStringLiteral("Error"),
                          QStringLiteral("An error occurred while loading the CSV: ") + why);
        console_print("Error loading specific_volume_depth CSV: " + why.toStdString());
        return;
    }
    // The settings keep only the file name, and the full source path stays in staged_minimum_csv_.
    staged_minimum_csv_ = chosen.toStdString();
    settings.minimum_csv_file_name = QFileInfo(chosen).fileName().toStdString();
    const std::string name = settings.minimum_csv_file_name;

    if (!settings.output_folder || settings.output_folder->empty()) {
        dialogs_->message(this, MessageKind::Information, QStringLiteral("CSV Staged"),
                          QStringLiteral("CSV validated. Please select an Output Folder; the file will be copied "
                                         "and applied during Run Vantrel."));
        console_print(name + " selected; awaiting output folder selection to copy.");
        return;
    }
    try {
        // copied false means a file of that name was already in the output folder. The messages
        // below say that file is kept.
        const MinimumCsvCopy copy = copy_minimum_csv(*staged_minimum_csv_, *settings.output_folder);
        const QString destination = QDir::toNativeSeparators(q(copy.destination));
        if (copy.copied) {
            dialogs_->message(this, MessageKind::Information, QStringLiteral("CSV Loaded"),
                              q(name) + QStringLiteral(" saved to:\n") + destination +
                                  QStringLiteral("\nIt will be applied during Run Vantrel."));
            console_print(name + " saved to: " + destination.toStdString());
        } else {
            dialogs_->message(this, MessageKind::Information, QStringLiteral("CSV Detected"),
                              q(name) + QStringLiteral(" already exists in the output folder:\n") + destination +
                                  QStringLiteral("\nThe existing file will be used."));
            console_print(name + " already exists; using existing file: " + destination.toStdString());
        }
    } catch (const std::exception&) {
        // A failed copy leaves the CSV staged, so copy_staged_csv can try it again.
        dialogs_->message(this, MessageKind::Information, QStringLiteral("CSV Not Copied"),
                          QStringLiteral("Could not copy CSV to the output folder. The run will proceed using any "
                                         "existing CSV in the folder if present."));
        console_print("Note: Could not copy " + name + " to output folder; proceeding.");
    }
}

void MainWindow::copy_staged_csv()
{
    // Does nothing without both an output folder and a staged CSV. It shows no dialogs, only
    // console lines.
    if (!settings.output_folder || settings.output_folder->empty() || !staged_minimum_csv_) return;
    // A staged file that has since been moved or deleted is skipped without a message.
    if (!QFileInfo(q(*staged_minimum_csv_)).isFile()) return;
    try {
        const MinimumCsvCopy copy = copy_minimum_csv(*staged_minimum_csv_, *settings.output_folder);
        const std::string destination = QDir::toNativeSeparators(q(copy.destination)).toStdString();
        if (copy.copied)
            console_print(copy.file_name + " copied to: " + destination);
        else
            console_print(copy.file_name + " already exists in output folder; keeping existing file: " + destination);
    } catch (const std::exception&) {
        // The run looks for the file in the folder and says so when it is not there.
    }
}

// ---- Desktop helpers ----

void MainWindow::open_output_folder()
{
    // An unset output folder and an empty one both show the same hint.
    const QString folder = settings.output_folder ? q(*settings.output_folder) : QString();
    if (folder.isEmpty()) {
        dialogs_->message(this, MessageKind::Information, QStringLiteral("Output Folder"),
                          QStringLiteral("No output folder selected yet. Please click 'Select Output Folder' first."));
        return;
    }
    // isDir is false both for a path that does not exist and for a path that names a file.
    if (!QFileInfo(folder).isDir()) {
        dialogs_->message(this, MessageKind::Warning, QStringLiteral("Output Folder"),
                          QStringLiteral("The path does not exist or is not a folder:\n") + folder);
        return;
    }
    // Opened as a file URL of the absolute path, so a relative folder resolves against the current
    // directory.
    if (!dialogs_->open_with_desktop(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath())))
        dialogs_->message(this, MessageKind::Critical, QStringLiteral("Error"),
                          QStringLiteral("Failed to open output folder:\n") +
                              QStringLiteral("the desktop has no program that opens ") + folder);
}

void MainWindow::open_user_guide()
{
    // Looked for with the program data folder and the current directory; an empty result means the
    // guide was not found.
    const QString found = user_guide_path(program_data_folder(), QDir::currentPath());
    if (!found.isEmpty() && dialogs_->open_with_desktop(QUrl::fromLocalFile(found))) return;
    // Where the manual is, or where it was looked for, so it can be opened by hand.
    const QString manual = found.isEmpty()
                               ? QDir(program_data_folder()).filePath(QString::fromUtf8(kUserGuideFileName))
                               : found;
    dialogs_->message(this, MessageKind::Critical, QStringLiteral("Error"),
                      found.isEmpty()
                          ? QStringLiteral("The user guide was not found:\n") + QDir::toNativeSeparators(manual)
                          : QStringLiteral("Failed to open the user guide:\nthe desktop has no program that opens ") +
                                QDir::toNativeSeparators(manual));
}

}  // namespace vantrel
