#pragma once
// The main window: owns every input and run setting, keeps each setting in
// step with its widget through one small handler, and hands a run a snapshot
// that it works on in a worker thread.
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/line_breaks.h"
#include "app/main_window_form.h"
#include "settings/project_file.h"
#include "settings/run_snapshot.h"
#include "convert/run_driver.h"
#include "observations/observation_table.h"
#include "filter/face_flow_filter.h"
#include "hecras/boundary_conditions.h"

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QDateTime;
class QLabel;
class QLineEdit;
class QIntValidator;

namespace vantrel {

class BackgroundTask;
class Dialogs;
class FlowReviewWindow;
struct ReviewAxes;
class OutputRedirector;
class ProgressPanel;
class ResultsTab;
class WindowProgressSink;

class MainWindow : public QMainWindow, public Ui_MainWindow {
    Q_OBJECT
public:
    using RunFunction = std::function<void(const RunSnapshot&)>;

    // Without dialogs the platform's own are used.
    explicit MainWindow(std::shared_ptr<Dialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    RunInputs inputs;
    RunSettings settings;
    // `Flow` as the filter left it (emptied by a run with the filter option
    // off); touched only while busy, by the one run or filter under way.
    FaceHolders face_holders;
    // The observation table and the folder of its CSV, both unset until a
    // CSV has been read and again after one could not be; a database write
    // works on the table it started with.
    std::shared_ptr<const ObservationTable> observations;
    std::optional<std::string> observations_path;
    // The raw and filtered series of the first faces from the last filter
    // that succeeded; what plot_flow_button shows.
    std::shared_ptr<const FlowReviewData> flow_review_data;

    // The aggregation multiplier a run uses: the field's whole number when it
    // holds one, the last valid one otherwise; at least 1.
    int get_aggregation_multiplier() const;
    // Rebuilds `outlet` from the selected entries of boundary_list, top to bottom.
    std::vector<std::string> apply_selected_outlets();

    // The inputs and settings as they stand now.
    RunSnapshot take_snapshot() const;
    // Replaces what run_button executes on the worker thread.
    void set_run_function(RunFunction run);
    // True while a plan or shapefile is read or a run works.
    bool busy() const;
    // The stage, bar and Cancel button of a run or filter, in the status bar.
    ProgressPanel* progress_panel() const { return progress_panel_; }
    // The "Results" tab; it shows the output folder at the end of every run.
    ResultsTab* results_tab() const { return results_tab_; }
    // True while an observation CSV is read or its database written.
    bool observations_busy() const;

    // Choosers.
    void choose_cell_shapefile();
    void choose_wasp_grid();
    void choose_plan_file();
    void choose_output_folder();
    // The cells of the plan's 2D flow area written as a shapefile, on the
    // worker, and loaded as the cell shapefile.
    void make_cell_shapefile_from_plan();
    // File > Make WASP Grid from Plan...: the grid made from the plan's cells
    // on the worker, with progress and Cancel, then offered as the WASP grid.
    void make_wasp_grid_from_plan();
    QAction* make_wasp_grid_action = nullptr;
    // Another 2D flow area picked in the area box: the plan is read again for it.
    void flow_area_chosen(int index);

    // Appends console text at the end of the log pane.
    void append_log_text(const QString& text);

    // Settings handlers.
    void unit_changed(int index);
    void minimum_depth_changed();
    void minimum_volume_changed();
    void layer_count_changed(int index);
    void sediment_depth_changed();
    void time_step_changed();
    void start_date_changed(const QDateTime& value);
    // Convert From and To: a date-time sets the window's bound, empty text
    // clears it; other text clears it too and holds the run back.
    void window_changed();
    void hydrodynamic_name_changed();
    void filter_option_changed(int state);
    void sampling_rate_changed();
    void cutoff_changed();
    void aggregation_multiplier_changed();

    void start_run();
    // Filters the open plan's face flows on the worker thread, as a run works.
    void filter_flows();
    // Replaces the review window held by a new one over the current series.
    void open_review_window();
    // The review window plot_flow_button opened last, while it is open.
    FlowReviewWindow* review_window() const;
    // The grid check of the inputs as they stand, on the worker like a run.
    void check_grid();

    // File menu: project files. A project that cannot be saved says why in
    // a message box: the values still unset, or the write error naming the
    // file. Open changes nothing until everything is read; a project it
    // cannot use entirely changes nothing and is named in an "Error" box
    // with the line and the file at fault. Open and Exit first offer to save
    // unsaved changes.
    bool save_project_file();
    void open_project_file();
    // Writes the project file at path; false, said in a message box, and
    // nothing changed, when a value is unset or the file cannot be written.
    bool save_project(const QString& path);
    // True while the form holds changes not saved in a project file; the
    // title then ends in an asterisk.
    bool modified() const { return modified_; }
    void set_modified(bool modified);
    // Asks "Save changes?" when there are unsaved changes; false when the
    // person cancels or the save fails, true to go on.
    bool settle_unsaved_changes();
    // Restores a project file as Open does after its dialog; the reads of
    // the inputs run on the worker thread into temporaries, applied together.
    void open_project(const QString& path);
    // File > Save As: always asks where, once every value is set; a name
    // without an extension gets ".txt". Save writes to the project last
    // opened or saved without asking, and asks when there is none.
    bool save_project_file_as();
    // File > Save Log… and the log pane's context menu: what the pane shows,
    // written to a text file.
    void save_log();
    // File > Compare Runs…: two output folders chosen, their comparison in
    // the log pane and, when they line up, the first minus the second in the
    // Results tab; as `vantrel-cli compare` does.
    void compare_two_runs();
    // The project file last opened or saved; empty when none.
    QString project_path() const { return project_path_; }
    // File > Open Recent: the projects last opened or saved.
    QMenu* recent_menu() const { return recent_menu_; }
    // Exit button and File > Exit: closes the window as its close button
    // does, then ends the program.
    void exit_program();

    // The minimum depth/volume CSV: checked, staged, and copied into the
    // output folder now or when one is chosen.
    void load_minimum_csv();
    // Desktop helpers.
    void open_output_folder();
    // An "Error" box names the manual's path when the desktop cannot open it.
    void open_user_guide();
    // Help > About: the version and the licences of the libraries used.
    void show_about();

    // run_button enabled only when the four inputs are chosen and nothing works;
    // tooltips whose units follow the unit box and the plan.
    void refresh_guidance();

    // The "WASP Boundaries" tab.
    void load_observation_csv();
    void generate_observation_database();

signals:
    void busyChanged(bool busy);

protected:
    // While a run or the filter works, asks whether to cancel it; yes cancels
    // and closes once the worker has ended, no keeps it running.
    void closeEvent(QCloseEvent* event) override;
    // A project file dropped on the window is opened.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The splitter's resizes keep the log pane's share of the height.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tooltips, shortcuts, Save As, Open Recent and About, after the form.
    void setup_guidance();
    void rebuild_recent_menu();
    // Sizes the form and the action pane: the share the modeller gave the
    // action pane, or else the whole form when the log pane then keeps six
    // lines, else a third of the window's height for the log pane.
    void place_log_pane();
    // A project opened or saved: the title, the recent list, Save's target.
    void note_project(const QString& path);
    // The project's path, or the window's own title, and an asterisk while modified.
    void update_title();
    // Every field, box and path a project holds marks the form modified.
    void watch_for_changes();
    // A line of the window's own in the log pane, on a line of its own.
    void add_marker(const QString& line);
    // Reads a shapefile on the worker; on success shows path in box and
    // stores path and table.
    void choose_shapefile(QTextEdit* box, std::optional<std::string>& path,
                          std::shared_ptr<const GeometryTable>& table);
    void apply_plan(PlanResults results);
    // What an open read on the worker: all of it, or the open failed.
    struct ProjectInputs {
        std::shared_ptr<const GeometryTable> cells, grid;
        std::shared_ptr<PlanResults> plan;
        std::vector<SuggestedRole> roles;  // empty when the plan cannot tell
    };
    void restore_project(const ProjectFile& project, ProjectInputs& read);
    // The output-folder chooser's copy of a staged CSV.
    void copy_staged_csv();
    // Reads the plan for `area` (empty: the first) on the worker, then shows
    // it with what the plan check says and what the plan's units are.
    void load_plan(const QString& file, const std::string& area);
    // An input chosen that a run could not use: not taken, the box shows
    // why in red, and Run's tooltip says it; accept_input undoes that.
    void refuse_input(QTextEdit* box, const QString& why);
    void accept_input(QTextEdit* box);
    // With no outlet marked, marks the lines the plan suggests as outlets and
    // says so in the log pane; keeps the suggestions for the run's check.
    void mark_suggested_outlets(const std::vector<SuggestedRole>& roles);
    // Tells in the log pane when the cell layer does not fit the plan.
    void note_cell_layer_problems();
    void report_unreadable(const QString& path, const QString& message);
    // Leaving a number field rewrites its text as the number understood,
    // shown(); text that is no number is refused in the log pane, naming
    // the field by its label, and the field shows shown() again.
    void settle_on_leaving(QLineEdit* field, const QLabel* label, std::function<QString()> shown);
    void update_busy_widgets();
    // Generate needs a table loaded; neither button works during a read or write.
    void update_observation_buttons();
    // Starts a run or the filter with the progress panel shown and Cancel
    // wired to it; nothing when a job is under way. what names it in the
    // question on closing ("the run"); job runs on the worker and returns
    // what to do afterwards on this thread.
    void start_cancellable(const QString& what, std::function<std::function<void()>()> job,
                           std::function<void(const QString&)> on_failure);
    void end_cancellable();

    std::shared_ptr<Dialogs> dialogs_;
    BackgroundTask* background_;
    // Its own worker, so the tab stays usable while a run works.
    BackgroundTask* observation_task_;
    OutputRedirector* redirector_ = nullptr;
    ProgressPanel* progress_panel_ = nullptr;
    ResultsTab* results_tab_ = nullptr;
    WindowProgressSink* progress_sink_ = nullptr;
    QIntValidator* multiplier_validator_ = nullptr;
    QAction* user_guide_action_ = nullptr;
    QAction* check_grid_action_ = nullptr;
    QAction* save_log_action_ = nullptr;
    QAction* compare_runs_action_ = nullptr;
    QAction* save_as_action_ = nullptr;
    QAction* about_action_ = nullptr;
    QMenu* recent_menu_ = nullptr;
    QString project_path_;
    // How the last run through the run driver ended (a RunOutcome), -1 when
    // the run function did not say; written by the worker.
    std::atomic<int> run_outcome_{-1};
    LineBreaks line_breaks_;
    RunFunction run_;
    QPointer<FlowReviewWindow> review_window_;
    // The plan's start, interval and flow unit behind flow_review_data.
    std::shared_ptr<const ReviewAxes> review_axes_;
    // The minimum depth/volume CSV as chosen; its file name is in settings.
    std::optional<std::string> staged_minimum_csv_;
    // Named lines of the project last opened that the window has no field
    // for, written back by Save: several 2D flow areas (or "all") and the
    // rain-flow choice.
    std::vector<std::string> project_areas_;
    std::optional<bool> project_rain_flows_;
    QString cancellable_what_;
    // The observation table's headers at start-up, shown again when a CSV
    // could not be read.
    QStringList observation_headers_;
    // Closing was confirmed: the window closes and the program ends once the
    // cancelled job has ended.
    bool close_when_idle_ = false;
    // The action pane's share of the splitter the modeller chose; 0 when never moved.
    double action_pane_share_ = 0.0;
    bool modified_ = false;
    std::map<QTextEdit*, QString> refusals_;
    // The outlets the plan last read suggests; unset when it could not tell.
    std::optional<std::vector<std::string>> suggested_outlets_;
    QString base_title_;
};

}  // namespace vantrel
