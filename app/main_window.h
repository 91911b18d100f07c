#pragma once
// The main window: owns every input and run setting, keeps each setting in
// step with its widget through one small handler, and hands a run a snapshot
// that it works on in a worker thread.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/line_breaks.h"
#include "app/main_window_form.h"
#include "settings/run_snapshot.h"
#include "convert/run_driver.h"
#include "observations/observation_table.h"

class QDateTime;
class QDoubleValidator;
class QIntValidator;

namespace vantrel {

class BackgroundTask;
class Dialogs;
class OutputRedirector;

class MainWindow : public QMainWindow, public Ui_MainWindow {
    Q_OBJECT
public:
    using RunFunction = std::function<void(const RunSnapshot&)>;

    // Without dialogs the platform's own are used.
    explicit MainWindow(std::shared_ptr<Dialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    RunInputs inputs;
    RunSettings settings;
    // `Flow` and `FVelocity`, kept between runs; touched only while busy.
    FaceHolders face_holders;
    // The observation table and the folder of its CSV, both unset until a
    // CSV has been read; a database write works on the table it started with.
    std::shared_ptr<const ObservationTable> observations;
    std::optional<std::string> observations_path;

    // The aggregation multiplier a run uses: the field's whole number when it
    // holds one, the last valid one otherwise; at least 1.
    int get_aggregation_multiplier() const;
    // Rebuilds `outlet` from the selected entries of BOUNDARIES, top to bottom.
    std::vector<std::string> get_selected_items();

    // The inputs and settings as they stand now.
    RunSnapshot take_snapshot() const;
    // Replaces what RUN executes on the worker thread.
    void set_run_function(RunFunction run);
    // True while a plan or shapefile is read or a run works.
    bool busy() const;
    // True while an observation CSV is read or its database written.
    bool observations_busy() const;

    // Choosers.
    void HECRAS_GridDialog();
    void WASP_GridDialog();
    void HECRAS_PlanDialog();
    void VANTREL_OutputDialog();

    // Appends console text at the end of the log pane.
    void updateTextEdit(const QString& text);

    // Settings handlers.
    void getSelectedUnitValue(int index);
    void minvlChanged();
    void maxvlChanged();
    void getSelectedValue(int index);
    void DEPTHChanged();
    void HECTIMESTEPChanged();
    void showSelectedDateTime(const QDateTime& value);
    void Hdyname();
    void getFlowCheckboxValue(int state);
    void SamplingChanged();
    void CutoffChanged();
    void AggregationMultiplierChanged();

    void RunVantrel();

    // Handlers of features still to come; they do nothing yet.
    void openFile() {}
    void saveFile() {}
    void open_user_guide() {}
    void load_specific_volume_depth_csv() {}
    void open_output_folder() {}
    void FilterFlow() {}
    void open_second_window() {}

    // The "WASP Boundaries" tab.
    void load_csv();
    void generate_sqlite();

signals:
    void busyChanged(bool busy);

private:
    // Reads a shapefile on the worker; on success shows path in box and
    // stores path and table.
    void choose_shapefile(QTextEdit* box, std::optional<std::string>& path,
                          std::shared_ptr<const GeometryTable>& table);
    void apply_plan(PlanResults results);
    void report_unreadable(const QString& path, const QString& message);
    void update_busy_widgets();

    std::shared_ptr<Dialogs> dialogs_;
    BackgroundTask* background_;
    // Its own worker, so the tab stays usable while a run works.
    BackgroundTask* observation_task_;
    OutputRedirector* redirector_ = nullptr;
    QDoubleValidator* real_validator_ = nullptr;
    QIntValidator* multiplier_validator_ = nullptr;
    QAction* actionUserGuide_ = nullptr;
    LineBreaks line_breaks_;
    RunFunction run_;
};

}  // namespace vantrel
