// The main window under the offscreen platform: its initial state, the
// settings handlers, the choosers with dialogs answered by the test, the log
// pane and the worker that runs.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleValidator>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/inotify.h>
#include <memory>
#include <time.h>
#include <unistd.h>

#include <hdf5.h>

#include "hecras/plan_access.h"
#include "app/guidance.h"
#include "app/main_window.h"
#include "app/progress_panel.h"
#include "support/console.h"
#include "sample/sample_project.h"
#include "support/error.h"
#include "support/progress.h"
#include "support/number_text.h"
#include "geometry/shapefile.h"
#include "tests/app/scripted_dialogs.h"

using vantrel::MainWindow;

namespace {

// A plan with no boundary lines, read by most plan tests. It is also the source copied by
// plan_with_boundaries and plan_starting_at.
const QString kPlan = QStringLiteral(VANTREL_TEST_DATA "/hecras/BaldEagleDamBrk.p18.hdf");
// Upper bound for waits on work done on the worker thread.
const int kWaitMs = 60000;

// Gives the text a widget shows. QAbstractButton covers push buttons and check boxes, and a combo
// box gives its current item. Other kinds give "<no text>", so the comparison fails visibly.
QString shown_text(const QWidget* widget)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* field = qobject_cast<const QLineEdit*>(widget)) return field->text();
    if (auto* box = qobject_cast<const QTextEdit*>(widget)) return box->toPlainText();
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    return QStringLiteral("<no text>");
}

// Gives "<unset>" for an empty optional, which is distinct from a set empty string.
QString optional_text(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : QStringLiteral("<unset>");
}

// Everything a chooser could change, as lines that QCOMPARE shows on a mismatch.
QStringList describe(MainWindow& w)
{
    // Each entry pairs a key with a value. The layer and grid entries give the object's address, 0
    // when null, so loading a new object shows as a change even when its contents match.
    const vantrel::RunSettings& s = w.settings;
    QStringList items, selected;
    for (int row = 0; row < w.boundary_list->count(); ++row) {
        items << w.boundary_list->item(row)->text();
        if (w.boundary_list->item(row)->isSelected()) selected << w.boundary_list->item(row)->text();
    }
    // Formats the start without zero padding, or "<unset>" when none is set.
    auto start = [&] {
        if (!s.start) return QStringLiteral("<unset>");
        return QStringLiteral("%1-%2-%3 %4:%5:%6")
            .arg(s.start->Year).arg(s.start->Month).arg(s.start->Day)
            .arg(s.start->Hour).arg(s.start->Minute).arg(s.start->Second);
    };
    // Settings are read from w.settings and inputs from w.inputs. The path boxes give what the
    // user sees, so a mismatch between the two shows up.
    return {
        "HECGRIDTEXT=" + w.cell_shapefile_path_box->toPlainText(),
        "WASPGRIDTEXT=" + w.wasp_grid_path_box->toPlainText(),
        "HECRAS2DPLAN=" + w.plan_path_box->toPlainText(),
        "VANTRELOUTPUTTEXT=" + w.output_folder_path_box->toPlainText(),
        "HECRASTIMESTEP=" + w.time_step_field->text(),
        "dateTimeEdit=" + w.start_date_field->dateTime().toString("yyyy-MM-dd HH:mm:ss"),
        "BOUNDARIES=" + items.join('|'),
        "selected=" + selected.join('|'),
        "hecras=" + optional_text(w.inputs.cell_layer_path),
        "HECRAS_CELL=" + QString::number(reinterpret_cast<quintptr>(w.inputs.cell_layer.get())),
        "wasp=" + optional_text(w.inputs.wasp_grid_path),
        "WASP=" + QString::number(reinterpret_cast<quintptr>(w.inputs.wasp_grid.get())),
        "plan=" + (w.inputs.plan ? QString::fromStdString(w.inputs.plan->path) : QStringLiteral("<unset>")),
        "HDT=" + (s.output_interval_seconds ? QString::fromStdString(vantrel::number_text(*s.output_interval_seconds)) : QStringLiteral("<unset>")),
        "HECTime=" + optional_text(s.time_step_text),
        "start=" + start(),
        "outlet=" + QString::number(s.outlet.size()),
        "PATH=" + optional_text(s.output_folder),
        "unit=" + QString::fromStdString(s.unit),
        "MinVolume=" + QString::fromStdString(number_text(s.minimum_depth)),
        "maxVolume=" + QString::fromStdString(number_text(s.minimum_volume)),
        "Num_layer=" + QString::number(s.wasp_layers),
        "Sediment_depth=" + QString::fromStdString(number_text(s.sediment_initial_depth)),
        "Hydro_name=" + QString::fromStdString(s.hydrodynamic_name),
        "flowcheck=" + QString::number(static_cast<int>(s.filter_option)),
        "samplingRate=" + QString::number(s.sampling_rate),
        "cutoff=" + QString::fromStdString(number_text(s.cutoff)),
        "multiplier=" + QString::number(s.aggregation_multiplier),
    };
}

// The console's lines in the log pane, without the window's own run marks.
QStringList pane_lines(MainWindow& w)
{
    // Splits on newlines. Text ending in a newline leaves a last empty entry, which is why many
    // expected lists end in "".
    QStringList lines = w.log_pane->toPlainText().split('\n');
    // Drops lines beginning with the window's "━━ Run " mark.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("━━ Run "); }),
                lines.end());
    return lines;
}

// A two-cell HEC-RAS mesh shapefile in folder.
QString write_cells(const QString& folder)
{
    // Two unit squares side by side, with CellIndex 0 and 1.
    vantrel::GeometryTable table(2);
    table.add_column(vantrel::Column::integers("CellIndex", {0, 1}));
    table.set_geometry({vantrel::make_polygon({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}),
                        vantrel::make_polygon({{{1, 0}, {2, 0}, {2, 1}, {1, 1}}})});
    // Written as cells.shp in the given folder. The path is returned for the chooser's answer.
    const QString path = folder + "/cells.shp";
    vantrel::write_shapefile(table, path.toStdString());
    return path;
}

// BaldEagle offers no boundary line; this copy gains a boundary-condition
// group with two offered lines and two that are not.
QString plan_with_boundaries(const QString& folder)
{
    // Copies the plan and gives the owner write access so HDF5 can open the copy for writing. An
    // empty return on any failure lets the caller's isEmpty check stop the test.
    const QString path = folder + "/BaldEagleDamBrk.p19.hdf";
    if (!QFile::copy(kPlan, path)) return QString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const hid_t file = H5Fopen(path.toLocal8Bit().constData(), H5F_ACC_RDWR, H5P_DEFAULT);
    if (file < 0) return QString();
    // A link-creation property with intermediate groups turned on, so each path's missing parent
    // groups are created with it.
    const hid_t intermediate = H5Pcreate(H5P_LINK_CREATE);
    H5Pset_create_intermediate_group(intermediate, 1);
    const std::string series = "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/";
    // Of these four groups, the window is expected to offer only "DS Outlet" and "Upstream
    // Inflow". The test for that is anotherPlanReplacesBoundaries.
    for (const char* name : {"Boundary Conditions/DS Outlet",
                             "Boundary Conditions/DS Outlet - Flow per Face", "Boundary Conditions/Stage Hydrograph",
                             "Boundary Conditions/Upstream Inflow"})
        H5Gclose(H5Gcreate2(file, (series + name).c_str(), intermediate, H5P_DEFAULT, H5P_DEFAULT));
    H5Pclose(intermediate);
    H5Fclose(file);
    return path;
}

// A copy of BaldEagle whose plan starts at start, written as HEC-RAS writes it.
QString plan_starting_at(const QString& folder, const QByteArray& start)
{
    // Same copying and write access as plan_with_boundaries, for a different file name.
    const QString path = folder + "/BaldEagleDamBrk.p20.hdf";
    if (!QFile::copy(kPlan, path)) return QString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const hid_t file = H5Fopen(path.toLocal8Bit().constData(), H5F_ACC_RDWR, H5P_DEFAULT);
    if (file < 0) return QString();
    const hid_t group = H5Gopen2(file, "/Plan Data/Plan Information", H5P_DEFAULT);
    // The attribute is deleted and created again, since its new value may differ in length from
    // the old one.
    H5Adelete(group, "Simulation Start Time");
    // A fixed-length C string type sized to the exact byte count, null-padded, in a scalar space.
    // No terminating zero is written.
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, start.size());
    H5Tset_strpad(type, H5T_STR_NULLPAD);
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute = H5Acreate2(group, "Simulation Start Time", type, space, H5P_DEFAULT, H5P_DEFAULT);
    const herr_t written = H5Awrite(attribute, type, start.constData());
    H5Aclose(attribute);
    H5Sclose(space);
    H5Tclose(type);
    H5Gclose(group);
    H5Fclose(file);
    // Every handle is closed before returning. The path is given back only when the write
    // succeeded.
    return written < 0 ? QString() : path;
}

// Sets the process's time zone until destroyed.
class TimeZone {
public:
    // Keeps both the old TZ value and whether it was set at all, so the destructor can tell an
    // unset variable from an empty one.
    explicit TimeZone(const QByteArray& zone) : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library read TZ again. Without it, local-time conversions would keep
        // using the old zone.
        tzset();
    }
    // Restores TZ, or removes it if it was unset before, then calls tzset again.
    ~TimeZone()
    {
        if (had_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray saved_;
    bool had_;
};

}  // namespace

// Every test gets a fresh window and dialogs from init(). That includes each row of a data-driven
// test.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void initialTexts();
    void initialStates();
    void initialLookAndMenus();
    void initialSettings();
    void layoutProportions();

    void typedFields_data();
    void typedFields();
    void layersSwitchSedimentDepth();
    void filterOptionSwitchesItsFields();
    void textAndChoiceSettings();
    void boundarySelectionInListOrder();

    void cancelledChooserChangesNothing_data();
    void cancelledChooserChangesNothing();
    void outputFolderChooser();
    void unreadableInput_data();
    void unreadableInput();
    void readableShapefile();
    void realPlan();
    void choosingAPlanOpensItOnce();
    void anotherPlanReplacesBoundaries();
    void planAreasUnitsAndNotes();
    void cellShapefileMadeFromThePlan();
    void unreadablePlanKeepsEarlierPlan();
    void planStartInAnyTimeZone_data();
    void planStartInAnyTimeZone();

    void consoleReachesPaneAndStdout();
    void runWorksOnSnapshotWithButtonsDisabled();
    void failedRunRestoresButtons();
    void runWithoutInputsEndsOnTheFailurePath();
    void sampleProjectRunsFromTheWindow();
    void cancelDuringRunLeavesTheWindowUsable();
    void exitDuringARunAsks_data();
    void exitDuringARunAsks();
    void gridCheckFromTheFileMenu();

private:
    // Polls busy() while processing events, for up to kWaitMs.
    void wait_idle() { QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), kWaitMs); }
    // Loads the sample project's inputs through the choosers; returns its output folder.
    QString load_sample(const QTemporaryDir& folder)
    {
        // Answers are used in click order: cells, grid, plan, then output folder. The three file
        // choosers read on the worker and are waited on. The folder chooser is not waited on;
        // outputFolderChooser checks its effect right after the click. The outlet is selected only
        // when exactly one item matches.
        MainWindow& w = *window;
        const vantrel::SampleProject sample = vantrel::make_sample_project(folder.path().toStdString());
        const QString out = folder.filePath(vantrel::kSampleOutputFolder);
        dialogs->answers = {QString::fromStdString(sample.cells_shapefile), QString::fromStdString(sample.wasp_shapefile),
                            QString::fromStdString(sample.plan), out};
        w.cell_shapefile_button->click();
        wait_idle();
        w.wasp_grid_button->click();
        wait_idle();
        w.plan_button->click();
        wait_idle();
        w.output_folder_button->click();
        const auto outlets = w.boundary_list->findItems(vantrel::kSampleOutletLine, Qt::MatchExactly);
        if (outlets.size() == 1) outlets[0]->setSelected(true);
        return out;
    }
    // Layer count 2 enables the sediment depth field. Filtering on enables the cutoff and rate
    // fields.
    void enable_all_fields()
    {
        window->layer_count_combo->setCurrentIndex(1);
        window->filter_checkbox->setChecked(true);
    }

    // Shared with the window, so the test can queue answers and read what the window asked or
    // said.
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
};

// Runs before each test function and each data row: a new set of scripted dialogs and a window
// built on them.
void MainWindowTest::init()
{
    dialogs = std::make_shared<ScriptedDialogs>();
    window = std::make_unique<MainWindow>(dialogs);
}

// The window goes first, then the test's own reference to the dialogs.
void MainWindowTest::cleanup()
{
    window.reset();
    dialogs.reset();
}

// Each listed widget must show the given text in Arial 12. Empty text means an empty field or box.
void MainWindowTest::initialTexts()
{
    MainWindow& w = *window;
    const std::vector<std::pair<QWidget*, QString>> table = {
        {w.cell_shapefile_button, "HEC-RAS 2D Grid (.shp)"},
        {w.cell_shapefile_path_box, ""},
        {w.wasp_grid_button, "WASP Grid (.shp)"},
        {w.wasp_grid_path_box, ""},
        {w.plan_button, "HEC-RAS 2D Plan Output (.hdf)"},
        {w.plan_path_box, ""},
        {w.output_folder_button, "Select Output Folder"},
        {w.output_folder_path_box, ""},
        {w.unit_label, "HEC-RAS 2D Output Unit"},
        {w.unit_combo, "Standard"},
        {w.minimum_depth_label, "Minimum Depth for Dry Segments (metres)"},
        {w.minimum_depth_field, "0.05"},
        {w.minimum_volume_label, "Minimum Volume for WASP Segments (cubic metres)"},
        {w.minimum_volume_field, "0.0"},
        {w.layer_count_label, "WASP Layers (1= Surface Water , 2= Surface Water and Sediment)"},
        {w.layer_count_combo, "1"},
        {w.sediment_depth_label, "Initial Depth for Sediment Layer (map units)"},
        {w.sediment_depth_field, "0.1"},
        {w.minimum_csv_label, " Input Minimum Depth and Volume for Segments (Optional)?"},
        {w.minimum_csv_button, "Load CSV"},
        {w.filter_checkbox, "Would You Like to  Filter HEC-RAS 2D Flow?"},
        {w.cutoff_label, "Cut of Frequency"},
        {w.cutoff_field, "0.8"},
        {w.filter_button, " Filter"},
        {w.sampling_rate_label, "Sampling Rate "},
        {w.sampling_rate_field, "10"},
        {w.plot_flow_button, "Plot Flow"},
        {w.adjust_flows_checkbox, "Adjust Flows (Recommmended)"},
        {w.boundaries_label, "Select Downstream Flow Boundary or Boundaries"},
        {w.start_date_label, "Hydrodynamic Simulation Start Date"},
        {w.time_step_label, "HEC-RAS 2D Output Timestep (Second)"},
        {w.time_step_field, ""},
        {w.window_from_label, "Convert From (Optional)"},
        {w.window_from_field, ""},
        {w.window_to_label, "To"},
        {w.window_to_field, ""},
        {w.aggregation_label, "Temporal Aggregation Multiplier (Optional)"},
        {w.aggregation_multiplier_field, "1"},
        {w.hydrodynamic_name_label, "WASP Hydrodynamic Input Name"},
        {w.hydrodynamic_name_field, "Hydrodynamic"},
        {w.run_button, "Run Vantrel"},
        {w.open_output_folder_button, "Output Folder"},
        {w.exit_button, "Exit"},
        {w.log_pane, ""},
        {w.load_observations_button, "Load  Observation Timeseries (.csv)"},
        {w.generate_database_button, "Generate a Sqlite Database"},
    };
    // shown_text picks the text by widget kind, so one loop covers buttons, labels, fields, boxes
    // and combos.
    for (const auto& [widget, text] : table) {
        QCOMPARE(shown_text(widget), text);
        QCOMPARE(widget->font().family(), QStringLiteral("Arial"));
        QCOMPARE(widget->font().pointSize(), 12);
    }
    auto items = [](QComboBox* combo) {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
        return list;
    };
    QCOMPARE(items(w.unit_combo), (QStringList{"Standard", "English"}));
    QCOMPARE(items(w.layer_count_combo), (QStringList{"1", "2"}));
    // The date editor starts at 2023-01-01 00:00:00, but no start is set; initialSettings checks
    // that.
    QCOMPARE(w.start_date_field->date(), QDate(2023, 1, 1));
    QCOMPARE(w.start_date_field->time(), QTime(0, 0, 0));
    QCOMPARE(w.start_date_field->font().family(), QStringLiteral("Arial"));
    QCOMPARE(w.boundary_list->count(), 0);
    QCOMPARE(w.boundary_list->font().pointSize(), 12);
    QCOMPARE(w.tabs->tabText(0), QStringLiteral("Vantrel"));
    QCOMPARE(w.tabs->tabText(1), QStringLiteral("WASP Boundaries"));
    // The observation table starts with its four named columns and no rows.
    QCOMPARE(w.observation_table_view->columnCount(), 4);
    QCOMPARE(w.observation_table_view->rowCount(), 0);
    QStringList headers;
    for (int c = 0; c < 4; ++c) headers << w.observation_table_view->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"Station_ID", "Date_Time", "PCode", "Result"}));
}

// Checks which widgets start disabled, which parent each widget has, and the look and validators
// of the fields.
void MainWindowTest::initialStates()
{
    MainWindow& w = *window;
    // run_button waits for the four inputs.
    const QList<QWidget*> disabled = {w.sediment_depth_field, w.cutoff_field, w.filter_button, w.sampling_rate_field,
                                      w.plot_flow_button, w.time_step_field, w.run_button};
    const QList<QWidget*> tab_one = {
        w.cell_shapefile_button, w.cell_shapefile_path_box, w.wasp_grid_button, w.wasp_grid_path_box, w.plan_button,
        w.plan_path_box, w.output_folder_button, w.output_folder_path_box, w.unit_label, w.unit_combo,
        w.minimum_depth_label, w.minimum_depth_field, w.minimum_volume_label, w.minimum_volume_field,
        w.layer_count_label, w.layer_count_combo, w.sediment_depth_label, w.sediment_depth_field, w.minimum_csv_label,
        w.minimum_csv_button, w.filter_checkbox, w.cutoff_label, w.cutoff_field, w.filter_button, w.sampling_rate_label,
        w.sampling_rate_field, w.plot_flow_button, w.adjust_flows_checkbox, w.boundaries_label, w.boundary_list,
        w.start_date_label, w.start_date_field, w.time_step_label, w.time_step_field, w.window_from_label,
        w.window_from_field, w.window_to_label, w.window_to_field, w.aggregation_label,
        w.aggregation_multiplier_field, w.hydrodynamic_name_label, w.hydrodynamic_name_field, w.run_button,
        w.open_output_folder_button, w.exit_button, w.log_pane};
    // The buttons and the log pane stay in view below the scrolling form.
    const QList<QWidget*> actions = {w.run_button, w.open_output_folder_button, w.exit_button, w.log_pane};
    // The four widgets in actions sit in action_pane, and every other widget sits directly in
    // conversion_tab. A widget is enabled exactly when it is not in disabled.
    for (QWidget* widget : tab_one) {
        QCOMPARE(widget->parentWidget(), actions.contains(widget) ? w.action_pane : w.conversion_tab);
        QCOMPARE(widget->isEnabled(), !disabled.contains(widget));
    }
    QVERIFY(!w.filter_checkbox->isChecked());
    QVERIFY(w.adjust_flows_checkbox->isChecked());
    // The four path boxes are read-only with the same grey background. Only the output folder box
    // has a sunken panel frame.
    for (QTextEdit* box : {w.cell_shapefile_path_box, w.wasp_grid_path_box, w.plan_path_box, w.output_folder_path_box}) {
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->styleSheet(), QStringLiteral("background-color: rgb(222, 222, 222);"));
    }
    for (QTextEdit* box : {w.cell_shapefile_path_box, w.wasp_grid_path_box, w.plan_path_box})
        QCOMPARE(box->frameShape(), QFrame::NoFrame);
    QCOMPARE(w.output_folder_path_box->frameShape(), QFrame::Panel);
    QCOMPARE(w.output_folder_path_box->frameShadow(), QFrame::Sunken);
    QVERIFY(w.log_pane->isReadOnly());
    QCOMPARE(w.log_pane->frameShape(), QFrame::StyledPanel);
    // Several boundaries can be selected at once.
    QCOMPARE(w.boundary_list->selectionMode(), QAbstractItemView::MultiSelection);
    QCOMPARE(w.boundary_list->frameShadow(), QFrame::Sunken);

    // No validator on the five number fields: one would drop a decimal comma
    // or an exponent without a word (typedFields shows what they take).
    for (QLineEdit* field : {w.minimum_depth_field, w.minimum_volume_field, w.sediment_depth_field,
                             w.sampling_rate_field, w.cutoff_field})
        QCOMPARE(field->validator(), nullptr);
    // These fields, including the time step, show their text centred.
    for (QLineEdit* field : {w.minimum_depth_field, w.minimum_volume_field, w.sediment_depth_field, w.sampling_rate_field,
                             w.cutoff_field, w.time_step_field})
        QCOMPARE(field->alignment(), Qt::AlignCenter);
    // The multiplier accepts whole numbers from 1 to 9999 only.
    auto* whole = qobject_cast<const QIntValidator*>(w.aggregation_multiplier_field->validator());
    QVERIFY(whole);
    QCOMPARE(whole->bottom(), 1);
    QCOMPARE(whole->top(), 9999);
    QCOMPARE(w.hydrodynamic_name_field->validator(), nullptr);
    // The first observation column stretches to fill the table's width.
    QCOMPARE(w.observation_table_view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
}

// Checks the window's title, size, tab font, empty status bar, menus and object names.
void MainWindowTest::initialLookAndMenus()
{
    MainWindow& w = *window;
    QCOMPARE(w.windowTitle(), QStringLiteral("HEC-RAS 2D and WASP Vantrel"));
    QCOMPARE(w.objectName(), QStringLiteral("HEC-RAS 2D to WASP Vantrel"));
    // The designed size, or less where the screen is smaller.
    QCOMPARE(w.size(), vantrel::fitted_window_size(QSize(1404, 928), QGuiApplication::primaryScreen()->availableGeometry().size()));
    QCOMPARE(w.tabs->currentIndex(), 0);
    QCOMPARE(w.tabs->tabBar()->font().family(), QStringLiteral("Arial"));
    QCOMPARE(w.tabs->tabBar()->font().pointSize(), 10);
    QVERIFY(w.statusBar() != nullptr);
    QVERIFY(w.statusBar()->currentMessage().isEmpty());

    // The menu bar holds File and Help, in that order.
    const QList<QAction*> menus = w.menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("File"));
    QCOMPARE(menus[1]->text(), QStringLiteral("Help"));
    QCOMPARE(menus[0]->menu()->font().pointSize(), 10);
    QStringList file_actions;
    for (QAction* action : menus[0]->menu()->actions()) file_actions << action->text();
    // File menu entries in order, including the three that build or check from the plan.
    QCOMPARE(file_actions, (QStringList{"Open", "Open Recent", "Save", "Save As...", "Make Cell Shapefile from Plan...",
                                        "Make WASP Grid from Plan...", "Check Grid", "Compare Runs...", "Save Log...", "Exit"}));
    QCOMPARE(menus[1]->menu()->actions().size(), 2);
    QCOMPARE(menus[1]->menu()->actions()[0]->text(), QStringLiteral("User Guide"));
    QCOMPARE(menus[1]->menu()->actions()[1]->text(), QStringLiteral("About Vantrel"));
    QCOMPARE(w.open_action->font().family(), QStringLiteral("Arial"));
    QCOMPARE(w.open_action->font().pointSize(), 8);

    // These object names must be set: findChild has to find each one.
    const QStringList named = {"HECRASGRID", "HECGRIDTEXT", "WASPGRID", "WASPGRIDTEXT", "HECRASPLAN",
                               "HECRAS2DPLAN", "VANTRELOUTPUT", "VANTRELOUTPUTTEXT", "HECRASUNIT", "UNITCOMBO",
                               "SNAPSHOT", "Timeseries", "Sqlitedatabase", "tableWidget", "menuFile",
                               "actionOpen", "actionSave", "actionExit", "centralwidget", "tabWidget", "tab",
                               "tab_2"};
    // QVERIFY2 prints the missing name on failure.
    for (const QString& name : named) QVERIFY2(w.findChild<QObject*>(name) != nullptr, qPrintable(name));
    // Every other member stays unnamed.
    const std::vector<std::pair<QObject*, QString>> members = {
        {w.open_action, "actionOpen"}, {w.save_action, "actionSave"}, {w.exit_action, "actionExit"},
        {w.central_widget, "centralwidget"}, {w.tabs, "tabWidget"}, {w.conversion_tab, "tab"},
        {w.cell_shapefile_button, "HECRASGRID"}, {w.cell_shapefile_path_box, "HECGRIDTEXT"},
        {w.wasp_grid_button, "WASPGRID"}, {w.wasp_grid_path_box, "WASPGRIDTEXT"}, {w.plan_button, "HECRASPLAN"},
        {w.plan_path_box, "HECRAS2DPLAN"}, {w.output_folder_button, "VANTRELOUTPUT"},
        {w.output_folder_path_box, "VANTRELOUTPUTTEXT"}, {w.unit_label, "HECRASUNIT"}, {w.unit_combo, "UNITCOMBO"},
        {w.minimum_depth_label, "HECRAS2D_6"}, {w.minimum_depth_field, "MINVL"}, {w.minimum_volume_label, "HECRAS2D_7"},
        {w.minimum_volume_field, "MAXVL"}, {w.layer_count_label, "HECRAS2D_8"}, {w.layer_count_combo, "SEDIMENTCOMBO"},
        {w.sediment_depth_label, "HECRAS2D_9"}, {w.sediment_depth_field, "INITIALDEPTH"},
        {w.minimum_csv_label, "Depth_Volume_2"}, {w.minimum_csv_button, "Specific_Volume_Depth"},
        {w.filter_checkbox, "FLOWCHECKBOX"}, {w.cutoff_label, "label_2"}, {w.cutoff_field, "CUTOFF"},
        {w.filter_button, "FILTERFLOW"}, {w.sampling_rate_label, "label"}, {w.sampling_rate_field, "SAMPLINGRATE"},
        {w.plot_flow_button, "PLOTFLOW"}, {w.adjust_flows_checkbox, "AdjustFlows"}, {w.boundaries_label, "HECRAS2D_5"},
        {w.boundary_list, "BOUNDARIES"}, {w.start_date_label, "HECRAS2D_11"}, {w.start_date_field, "dateTimeEdit"},
        {w.time_step_label, "HECRAS2D_10"}, {w.time_step_field, "HECRASTIMESTEP"},
        {w.aggregation_label, "Aggregation_Label"}, {w.aggregation_multiplier_field, "Aggregation_Multiplier"},
        {w.hydrodynamic_name_label, "HECRAS2D_12"}, {w.hydrodynamic_name_field, "HYDROLINK"}, {w.run_button, "RUN"},
        {w.open_output_folder_button, "Output_Folder"}, {w.exit_button, "EXIT"}, {w.log_pane, "SNAPSHOT"},
        {w.observations_tab, "tab_2"}, {w.load_observations_button, "Timeseries"},
        {w.generate_database_button, "Sqlitedatabase"}, {w.observation_table_view, "tableWidget"},
        {w.menu_bar, "menubar"}, {w.file_menu, "menuFile"}, {w.status_bar, "statusbar"}};
    // A member whose paired name is in named must carry exactly that name. Any other member must
    // have an empty objectName. For example, minimum_depth_field pairs with "MINVL", which is not
    // in named, so it stays unnamed.
    for (const auto& [object, member] : members)
        QCOMPARE(object->objectName(), named.contains(member) ? member : QString());
    // No icon file beside the test or in its working folder: no icon, nothing else changes.
    QVERIFY(w.windowIcon().isNull());
}

// The settings and inputs of a new window, in describe's order.
void MainWindowTest::initialSettings()
{
    const QStringList got = describe(*window);
    const QStringList expected = {
        "HECGRIDTEXT=", "WASPGRIDTEXT=", "HECRAS2DPLAN=", "VANTRELOUTPUTTEXT=", "HECRASTIMESTEP=",
        "dateTimeEdit=2023-01-01 00:00:00", "BOUNDARIES=", "selected=", "hecras=<unset>", "HECRAS_CELL=0",
        "wasp=<unset>", "WASP=0", "plan=<unset>", "HDT=<unset>", "HECTime=<unset>",
        // The editor shows a date, but no start is set until it changes or a plan is read.
        "start=<unset>", "outlet=0", "PATH=<unset>", "unit=Standard", "MinVolume=0.05", "maxVolume=0.0",
        "Num_layer=1", "Sediment_depth=0.1", "Hydro_name=Hydrodynamic",
        // The box starts unchecked, yet the setting is 1 (also off) until it is touched.
        "flowcheck=1", "samplingRate=10", "cutoff=0.8", "multiplier=1"};
    QCOMPARE(got, expected);
    // The multiplier getter agrees with the setting, at 1.
    QCOMPARE(window->get_aggregation_multiplier(), 1);
    QCOMPARE(window->settings.minimum_csv_file_name, std::string("specific_volume_depth.csv"));
    QVERIFY(!window->busy());
}

// Checks relative geometry at the designed size, so the numbers do not depend on the screen size.
void MainWindowTest::layoutProportions()
{
    MainWindow& w = *window;
    w.resize(1404, 928);  // the proportions at the designed size
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Maps a widget's top-left into window coordinates, so widgets with different parents can be
    // compared.
    auto in_tab = [&](QWidget* widget) { return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size()); };
    const std::vector<std::pair<QWidget*, QWidget*>> rows = {{w.cell_shapefile_button, w.cell_shapefile_path_box},
                                                               {w.wasp_grid_button, w.wasp_grid_path_box},
                                                               {w.plan_button, w.plan_path_box},
                                                               {w.output_folder_button, w.output_folder_path_box}};
    int previous_bottom = 0;
    for (const auto& [button, box] : rows) {
        const QRect b = in_tab(button), t = in_tab(box);
        // The button sets the row's height; the box matches it beside it.
        QCOMPARE(t.top(), b.top());
        QCOMPARE(t.height(), b.height());
        QVERIFY(b.right() < t.left());
        // Button width over box width must be 0.4 ± 0.03. For example, a 200-pixel button beside a
        // 500-pixel box.
        const double ratio = double(b.width()) / double(t.width());
        QVERIFY2(std::abs(ratio - 0.4) < 0.03, qPrintable(QString::number(ratio)));
        // Rows go downward without overlapping.
        QVERIFY(b.top() > previous_bottom);
        previous_bottom = b.bottom();
    }
    // The first row starts at least 20 pixels below the window's top.
    QVERIFY(in_tab(w.cell_shapefile_button).top() >= 20);

    // Left column rows: label and field 8 : 5.
    const double settings_ratio =
        double(in_tab(w.minimum_depth_label).width()) / double(in_tab(w.minimum_depth_field).width());
    // Label over field width must be 1.6 ± 0.15.
    QVERIFY2(std::abs(settings_ratio - 8.0 / 5.0) < 0.15, qPrintable(QString::number(settings_ratio)));
    // Right column right of the left one.
    QVERIFY(in_tab(w.boundary_list).left() > in_tab(w.minimum_depth_field).right());
    // The button row is centred, the log pane below it takes the most height.
    const QRect run = in_tab(w.run_button), exit = in_tab(w.exit_button);
    // The midpoint of the span from Run's left edge to Exit's right edge must be within 8 pixels
    // of action_pane's centre. Integer division is used.
    QVERIFY(std::abs((run.left() + exit.right()) / 2 - in_tab(w.action_pane).center().x()) <= 8);
    QCOMPARE(in_tab(w.open_output_folder_button).top(), run.top());
    const QRect pane = in_tab(w.log_pane);
    // The log pane starts below the button row.
    QVERIFY(pane.top() > run.bottom());
    // It spans the lower block, whose left margin indents it from the choosers.
    QCOMPARE(pane.left(), in_tab(w.unit_label).left());
    // It ends at the boundary list's right edge.
    QCOMPARE(pane.right(), in_tab(w.boundary_list).right());
    QVERIFY(pane.left() > in_tab(w.cell_shapefile_button).left());
    QVERIFY(pane.top() > in_tab(w.adjust_flows_checkbox).bottom());
}

void MainWindowTest::typedFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("language");  // the desktop's
    QTest::addColumn<QString>("typed");     // over the selected initial text; empty means emptied
    QTest::addColumn<QString>("shown");     // once the field is left
    QTest::addColumn<QString>("setting");   // as a project file would write it
    QTest::addColumn<bool>("refused");      // said in the log pane
    // Emptying a field is accepted, and the setting becomes 0 (1 for the multiplier). A lone "-"
    // or "." leaves the old text and setting and is reported.
    QTest::newRow("MINVL emptied") << "MINVL" << "en_GB" << "" << "" << "0" << false;
    QTest::newRow("MINVL zero") << "MINVL" << "en_GB" << "0" << "0" << "0.0" << false;
    QTest::newRow("MINVL lone minus") << "MINVL" << "en_GB" << "-" << "0.05" << "0.05" << true;
    QTest::newRow("MINVL lone point") << "MINVL" << "en_GB" << "." << "0.05" << "0.05" << true;
    QTest::newRow("MINVL negative") << "MINVL" << "en_GB" << "-0.5" << "-0.5" << "-0.5" << false;
    // "1e3" is accepted and shown as 1000. number_text writes the setting as "1000.0".
    QTest::newRow("MINVL exponent") << "MINVL" << "en_GB" << "1e3" << "1000" << "1000.0" << false;
    QTest::newRow("MINVL trailing zeros") << "MINVL" << "en_GB" << "0.100" << "0.1" << "0.1" << false;
    QTest::newRow("MINVL no letters") << "MINVL" << "en_GB" << "abc" << "0.05" << "0.05" << true;
    QTest::newRow("MINVL no inf") << "MINVL" << "en_GB" << "inf" << "0.05" << "0.05" << true;
    // Read as typed: "0" is a number, "0," is not; the field keeps the 0.
    QTest::newRow("MINVL comma not English") << "MINVL" << "en_GB" << "0,1" << "0" << "0.0" << true;
    // Under de_DE a comma is the decimal mark. A typed point is also read as a decimal and shown
    // with a comma: "0.25" becomes "0,25".
    QTest::newRow("MINVL German comma") << "MINVL" << "de_DE" << "0,1" << "0,1" << "0.1" << false;
    QTest::newRow("MINVL German point") << "MINVL" << "de_DE" << "0.25" << "0,25" << "0.25" << false;
    // German grouping dots are not taken as grouping. Only "1" is kept, and the entry is reported.
    QTest::newRow("MINVL German grouping") << "MINVL" << "de_DE" << "1.000,5" << "1" << "1.0" << true;
    QTest::newRow("MAXVL emptied") << "MAXVL" << "en_GB" << "" << "" << "0" << false;
    QTest::newRow("MAXVL value") << "MAXVL" << "en_GB" << "2.5" << "2.5" << "2.5" << false;
    QTest::newRow("MAXVL French comma") << "MAXVL" << "fr_FR" << "2,5" << "2,5" << "2.5" << false;
    QTest::newRow("INITIALDEPTH emptied") << "INITIALDEPTH" << "en_GB" << "" << "" << "0" << false;
    QTest::newRow("INITIALDEPTH value") << "INITIALDEPTH" << "en_GB" << "0.3" << "0.3" << "0.3" << false;
    QTest::newRow("CUTOFF emptied") << "CUTOFF" << "en_GB" << "" << "" << "0" << false;
    QTest::newRow("CUTOFF lone minus") << "CUTOFF" << "en_GB" << "-" << "0.8" << "0.8" << true;
    QTest::newRow("CUTOFF value") << "CUTOFF" << "en_GB" << "0.25" << "0.25" << "0.25" << false;
    QTest::newRow("CUTOFF German comma") << "CUTOFF" << "de_DE" << "0,25" << "0,25" << "0.25" << false;
    QTest::newRow("SAMPLINGRATE emptied") << "SAMPLINGRATE" << "en_GB" << "" << "" << "0" << false;
    QTest::newRow("SAMPLINGRATE whole") << "SAMPLINGRATE" << "en_GB" << "25" << "25" << "25" << false;
    // The sampling rate is whole: 12.5 and 12,5 both become 12.
    QTest::newRow("SAMPLINGRATE decimal cut") << "SAMPLINGRATE" << "en_GB" << "12.5" << "12" << "12" << false;
    QTest::newRow("SAMPLINGRATE German decimal cut") << "SAMPLINGRATE" << "de_DE" << "12,5" << "12" << "12" << false;
    QTest::newRow("SAMPLINGRATE lone point") << "SAMPLINGRATE" << "en_GB" << "." << "10" << "10" << true;
    // The multiplier field's validator works key by key. A minus is never entered, a fifth digit
    // is not accepted, and nothing is written to the log. An empty or zero text leaves the
    // multiplier at 1.
    QTest::newRow("multiplier emptied") << "Aggregation_Multiplier" << "en_GB" << "" << "" << "1" << false;
    QTest::newRow("multiplier zero") << "Aggregation_Multiplier" << "en_GB" << "0" << "0" << "1" << false;
    QTest::newRow("multiplier three") << "Aggregation_Multiplier" << "en_GB" << "3" << "3" << "3" << false;
    QTest::newRow("multiplier no sign") << "Aggregation_Multiplier" << "en_GB" << "-3" << "3" << "3" << false;
    QTest::newRow("multiplier at most 9999") << "Aggregation_Multiplier" << "en_GB" << "12345" << "1234" << "1234" << false;
}

void MainWindowTest::typedFields()
{
    QFETCH(QString, field);
    QFETCH(QString, language);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, setting);
    QFETCH(bool, refused);
    // Holds the current default locale so it can be put back after typing.
    const QLocale before;
    // The new default applies to QLocale objects made after this point, so the window parses the
    // typed text in that language.
    QLocale::setDefault(QLocale(language));
    MainWindow& w = *window;
    // Some of these fields start disabled and would take no typing.
    enable_all_fields();
    const std::map<QString, QLineEdit*> fields = {{"MINVL", w.minimum_depth_field},
                                                  {"MAXVL", w.minimum_volume_field},
                                                  {"INITIALDEPTH", w.sediment_depth_field},
                                                  {"CUTOFF", w.cutoff_field},
                                                  {"SAMPLINGRATE", w.sampling_rate_field},
                                                  {"Aggregation_Multiplier", w.aggregation_multiplier_field}};
    QLineEdit* edit = fields.at(field);
    // Selecting all makes the first keystroke replace the initial text.
    edit->selectAll();
    // Backspace over the selection empties the field.
    if (typed.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, typed);
    // Leaving the field (Enter does as losing the focus does).
    QTest::keyClick(edit, Qt::Key_Return);
    // The locale is put back before the checks. A failing QCOMPARE returns from the test at once,
    // and would otherwise leave the test language set for later rows.
    QLocale::setDefault(before);
    QCOMPARE(edit->text(), shown);

    const vantrel::RunSettings& s = w.settings;
    // Each field's setting as number_text writes it, for comparison with the row's setting column.
    const std::map<QString, std::string> got = {
        {"MINVL", number_text(s.minimum_depth)},
        {"MAXVL", number_text(s.minimum_volume)},
        {"INITIALDEPTH", number_text(s.sediment_initial_depth)},
        {"CUTOFF", number_text(s.cutoff)},
        {"SAMPLINGRATE", vantrel::number_text(s.sampling_rate)},
        {"Aggregation_Multiplier", vantrel::number_text(w.get_aggregation_multiplier())}};
    QCOMPARE(QString::fromStdString(got.at(field)), setting);
    // The multiplier is also stored in the settings themselves, and must match what the getter
    // gives.
    if (field == "Aggregation_Multiplier")
        QCOMPARE(QString::number(s.aggregation_multiplier), setting);
    // A refusal names the field and what was typed; nothing else is said.
    const QString log = w.log_pane->toPlainText();
    // A refusal is one log line, "Label: …", holding the typed text in quotes. Accepted entries
    // leave the log empty. The multiplier has no label in this map because it is never refused.
    if (refused) {
        QVERIFY2(log.contains("\"" + typed + "\" is not a number"), qPrintable(log));
        const std::map<QString, QLabel*> labels = {{"MINVL", w.minimum_depth_label},
                                                   {"MAXVL", w.minimum_volume_label},
                                                   {"INITIALDEPTH", w.sediment_depth_label},
                                                   {"CUTOFF", w.cutoff_label},
                                                   {"SAMPLINGRATE", w.sampling_rate_label}};
        QVERIFY2(log.startsWith(labels.at(field)->text().trimmed() + ": "), qPrintable(log));
        QVERIFY2(log.split('\n', Qt::SkipEmptyParts).size() == 1, qPrintable(log));
    } else {
        QVERIFY2(log.isEmpty(), qPrintable(log));
    }
}

// Going back to one layer disables the sediment field, but keeps both its text and its setting.
void MainWindowTest::layersSwitchSedimentDepth()
{
    MainWindow& w = *window;
    w.layer_count_combo->setCurrentIndex(1);
    QVERIFY(w.sediment_depth_field->isEnabled());
    QCOMPARE(w.settings.wasp_layers, 2);
    w.sediment_depth_field->setText("0.4");
    w.layer_count_combo->setCurrentIndex(0);
    QVERIFY(!w.sediment_depth_field->isEnabled());
    QCOMPARE(w.settings.wasp_layers, 1);
    QCOMPARE(w.sediment_depth_field->text(), QStringLiteral("0.4"));
    QCOMPARE(number_text(w.settings.sediment_initial_depth), std::string("0.4"));
}

void MainWindowTest::filterOptionSwitchesItsFields()
{
    MainWindow& w = *window;
    // Clicks 5 pixels from the left edge, halfway down the check box, with a real mouse click.
    QTest::mouseClick(w.filter_checkbox, Qt::LeftButton, {}, QPoint(5, w.filter_checkbox->height() / 2));
    QVERIFY(w.filter_checkbox->isChecked());
    QVERIFY(w.settings.filter_option == vantrel::FilterOption::On);
    for (QWidget* widget : {static_cast<QWidget*>(w.sampling_rate_field), static_cast<QWidget*>(w.cutoff_field),
                            static_cast<QWidget*>(w.filter_button)})
        QVERIFY(widget->isEnabled());
    // The plot button stays disabled with filtering on.
    QVERIFY(!w.plot_flow_button->isEnabled());
    // Unchecking by code also updates the setting, so the setting follows the box's state, not
    // only mouse clicks.
    w.filter_checkbox->setChecked(false);
    QVERIFY(w.settings.filter_option == vantrel::FilterOption::Off);
    for (QWidget* widget : {static_cast<QWidget*>(w.sampling_rate_field), static_cast<QWidget*>(w.cutoff_field),
                            static_cast<QWidget*>(w.filter_button)})
        QVERIFY(!widget->isEnabled());
}

// Each edit changes the setting at once, without leaving the field.
void MainWindowTest::textAndChoiceSettings()
{
    MainWindow& w = *window;
    w.unit_combo->setCurrentIndex(1);
    QCOMPARE(w.settings.unit, std::string("English"));
    w.hydrodynamic_name_field->selectAll();
    QTest::keyClicks(w.hydrodynamic_name_field, "Bald Eagle");
    QCOMPARE(w.settings.hydrodynamic_name, std::string("Bald Eagle"));
    w.time_step_field->setText("600.0");
    QCOMPARE(w.settings.time_step_text, std::optional<std::string>("600.0"));
    // The time-step text is stored, but the interval in seconds is not set from it.
    QVERIFY(!w.settings.output_interval_seconds);  // only the plan reader sets it
    // Setting a UTC date-time sets the start to the same fields.
    w.start_date_field->setDateTime(QDateTime(QDate(2021, 3, 4), QTime(6, 30, 45), Qt::UTC));
    QCOMPARE(w.settings.start, (std::optional<vantrel::StartDateTime>(vantrel::StartDateTime{2021, 3, 4, 6, 30, 45})));
}

// The outlet list follows the list's row order, not the order of the clicks.
void MainWindowTest::boundarySelectionInListOrder()
{
    MainWindow& w = *window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.boundary_list->addItems({"first", "second", "third"});
    // Clicks the centre of the item's rectangle on the viewport, which is the widget that receives
    // the list's mouse events.
    auto click = [&](int row) {
        const QRect rect = w.boundary_list->visualItemRect(w.boundary_list->item(row));
        QTest::mouseClick(w.boundary_list->viewport(), Qt::LeftButton, {}, rect.center());
    };
    click(2);
    click(0);
    QCOMPARE(w.settings.outlet, (std::vector<std::string>{"first", "third"}));
    QCOMPARE(w.apply_selected_outlets(), (std::vector<std::string>{"first", "third"}));
    // A second click on a selected item deselects it, because the list is in multi-selection mode.
    click(0);  // a click toggles
    QCOMPARE(w.settings.outlet, (std::vector<std::string>{"third"}));
}

void MainWindowTest::cancelledChooserChangesNothing_data()
{
    // Each expected request is "title|folder|filter". The folder is empty because nothing was
    // chosen before.
    QTest::addColumn<QString>("chooser");
    QTest::addColumn<QString>("asked");
    QTest::newRow("HEC-RAS grid") << "HECRASGRID" << "Open File||Shapefile (*.shp)";
    QTest::newRow("WASP grid") << "WASPGRID" << "Open File||Shapefile (*.shp)";
    QTest::newRow("plan") << "HECRASPLAN" << "Open File||HDF (*p*.hdf)";
}

// With no answer queued, the chooser is cancelled. Nothing may change and nothing may be said.
void MainWindowTest::cancelledChooserChangesNothing()
{
    QFETCH(QString, chooser);
    QFETCH(QString, asked);
    MainWindow& w = *window;
    // Values set beforehand, so that a chooser which reset them would fail the describe
    // comparison.
    w.output_folder_path_box->setPlainText("kept");
    w.minimum_depth_field->setText("0.2");
    const QStringList before = describe(w);
    const QString pane = w.log_pane->toPlainText();
    // Finds the chooser button by its object name. It must be one of the names initialLookAndMenus
    // requires.
    w.findChild<QPushButton*>(chooser)->click();
    QCOMPARE(dialogs->asked, QStringList{asked});
    QVERIFY(!w.busy());
    QCOMPARE(describe(w), before);
    QCOMPARE(w.log_pane->toPlainText(), pane);
    QVERIFY(dialogs->messages.empty());
}

void MainWindowTest::outputFolderChooser()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The chooser reads no file, so its effect can be checked right after the click, without
    // waiting.
    dialogs->answers = {folder.path()};
    w.output_folder_button->click();
    QCOMPARE(dialogs->asked, QStringList{"Select Folder"});
    QCOMPARE(w.settings.output_folder, std::optional<std::string>(folder.path().toStdString()));
    QCOMPARE(w.output_folder_path_box->toPlainText(), folder.path());
    // The pane shows the chosen folder on its own line.
    QCOMPARE(pane_lines(w), (QStringList{folder.path(), ""}));

    // Cancelling empties the folder and its box and prints an empty line.
    w.output_folder_button->click();
    // A cancel sets the folder to an empty string, not unset. It still prints a line, which is
    // empty.
    QCOMPARE(w.settings.output_folder, std::optional<std::string>(""));
    QCOMPARE(w.output_folder_path_box->toPlainText(), QString());
    QCOMPARE(pane_lines(w), (QStringList{folder.path(), "", ""}));
}

void MainWindowTest::unreadableInput_data()
{
    QTest::addColumn<QString>("chooser");
    // Each chooser is tried with a missing file, a text file and, for the plan, a valid HDF5 file
    // lacking the expected groups.
    QTest::addColumn<QString>("file");  // its text; "" leaves it missing; "HDF5" an empty HDF5 file
    QTest::newRow("HEC-RAS grid missing") << "HECRASGRID" << "";
    QTest::newRow("HEC-RAS grid not a shapefile") << "HECRASGRID" << "just some text\n";
    QTest::newRow("WASP grid missing") << "WASPGRID" << "";
    QTest::newRow("WASP grid not a shapefile") << "WASPGRID" << "just some text\n";
    QTest::newRow("plan missing") << "HECRASPLAN" << "";
    QTest::newRow("plan not HDF5") << "HECRASPLAN" << "just some text\n";
    QTest::newRow("plan without its groups") << "HECRASPLAN" << "HDF5";
}

void MainWindowTest::unreadableInput()
{
    QFETCH(QString, chooser);
    QFETCH(QString, file);
    MainWindow& w = *window;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(chooser == "HECRASPLAN" ? "bad.p01.hdf" : "bad.shp");
    // Creates an empty HDF5 file and closes it at once, leaving a readable file without any plan
    // groups.
    if (file == "HDF5") {
        H5Fclose(H5Fcreate(path.toLocal8Bit().constData(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
    } else if (!file.isEmpty()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.toUtf8());
    }
    const QStringList before = describe(w);
    dialogs->answers = {path};
    w.findChild<QPushButton*>(chooser)->click();
    wait_idle();
    // One critical message titled "Error", holding the path and at least a few more characters of
    // reason.
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    QCOMPARE(dialogs->messages[0].kind, vantrel::MessageKind::Critical);
    QCOMPARE(dialogs->messages[0].title, QStringLiteral("Error"));
    QVERIFY2(dialogs->messages[0].text.contains(path), qPrintable(dialogs->messages[0].text));
    QVERIFY(dialogs->messages[0].text.size() > path.size() + 5);  // says why, too
    // The failed read changes no setting or input, and the file choosers are enabled again.
    QCOMPARE(describe(w), before);
    QVERIFY(w.plan_button->isEnabled() && w.output_folder_button->isEnabled());
}

void MainWindowTest::readableShapefile()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = write_cells(folder.path());
    dialogs->answers = {path};
    w.cell_shapefile_button->click();
    wait_idle();
    QVERIFY(dialogs->messages.empty());
    QCOMPARE(w.cell_shapefile_path_box->toPlainText(), path);
    QCOMPARE(w.inputs.cell_layer_path, std::optional<std::string>(path.toStdString()));
    QVERIFY(w.inputs.cell_layer);
    QCOMPARE(w.inputs.cell_layer->row_count(), std::size_t(2));
    QVERIFY(w.inputs.cell_layer->has_column("CellIndex"));
    // Reading the cell shapefile leaves the grid inputs and their path box untouched.
    QVERIFY(!w.inputs.wasp_grid && !w.inputs.wasp_grid_path);
    QCOMPARE(w.wasp_grid_path_box->toPlainText(), QString());
}

// The plan is read on the worker: the window is busy straight after the click.
void MainWindowTest::realPlan()
{
    MainWindow& w = *window;
    QVERIFY2(QFile::exists(kPlan), qPrintable(kPlan));
    dialogs->answers = {kPlan};
    w.plan_button->click();
    QVERIFY(w.busy());
    wait_idle();
    QVERIFY2(dialogs->messages.empty(), qPrintable(dialogs->messages.empty() ? QString() : dialogs->messages[0].text));
    QCOMPARE(w.plan_path_box->toPlainText(), kPlan);
    // The time step is shown and stored with a ".0", and the interval in seconds is also set.
    QCOMPARE(w.time_step_field->text(), QStringLiteral("7200.0"));
    QCOMPARE(w.start_date_field->text(), QStringLiteral("1999-01-01 12:00:00"));
    QCOMPARE(w.settings.output_interval_seconds, std::optional<double>(7200.0));
    QCOMPARE(w.settings.time_step_text, std::optional<std::string>("7200.0"));
    QCOMPARE(w.settings.start, (std::optional<vantrel::StartDateTime>(vantrel::StartDateTime{1999, 1, 1, 12, 0, 0})));
    // The window keeps the plan file open after the read.
    QVERIFY(w.inputs.plan && vantrel::file_of(*w.inputs.plan).is_open());
    QCOMPARE(w.inputs.plan->path, kPlan.toStdString());
    QCOMPARE(w.inputs.plan->area, std::string("BaldEagleCr"));
    QCOMPARE(w.boundary_list->count(), 0);
}

// The window reads the plan and checks it on one opening of the file: as
// many opens as the reader alone makes.
void MainWindowTest::choosingAPlanOpensItOnce()
{
    // Works on a copy, so the watch sees only this test's opens of that file.
    QTemporaryDir folder;
    const QString plan = folder.path() + "/BaldEagleDamBrk.p18.hdf";
    QVERIFY(QFile::copy(kPlan, plan));
    // A non-blocking inotify watch on the file, counting IN_OPEN events.
    const int watcher = inotify_init1(IN_NONBLOCK);
    QVERIFY(watcher >= 0);
    QVERIFY(inotify_add_watch(watcher, plan.toLocal8Bit().constData(), IN_OPEN) >= 0);
    // Drains every waiting event, stopping when read reports nothing left. Each event takes its
    // header plus len name bytes, so the loop steps by that size.
    const auto opens = [&] {
        int count = 0;
        // Aligned for inotify_event so the header can be read in place.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(watcher, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
                ++count;
        return count;
    };
    { const vantrel::PlanResults alone = vantrel::read_plan_results(plan.toStdString()); }
    // Opens made by reading the plan alone, in a block so the result is destroyed before counting.
    const int by_the_reader = opens();
    QVERIFY(by_the_reader > 0);

    dialogs->answers = {plan};
    window->plan_button->click();
    wait_idle();
    QVERIFY(window->inputs.plan);
    // The window, reading and checking the plan, must open it exactly as often as the reader did.
    QCOMPARE(opens(), by_the_reader);
    close(watcher);
}

// This plan has two areas. The unit choice is set from the plan, and the pane reports the area,
// units and readiness.
void MainWindowTest::planAreasUnitsAndNotes()
{
    MainWindow& w = *window;
    dialogs->answers = {kPlan};
    w.plan_button->click();
    wait_idle();
    // Both areas offered, the first converted; US Customary gives "English".
    QCOMPARE(w.flow_area_combo->count(), 2);
    QCOMPARE(w.flow_area_combo->currentText(), QStringLiteral("BaldEagleCr"));
    QCOMPARE(w.unit_combo->currentText(), QStringLiteral("English"));
    QCOMPARE(w.settings.unit, std::string("English"));
    const QStringList lines = pane_lines(w);
    QVERIFY2(lines.contains(QStringLiteral("2D flow area: BaldEagleCr")), qPrintable(lines.join('\n')));
    QVERIFY(lines.contains(QStringLiteral("Units: US Customary")));
    // The expected pane line says one thing still stops the conversion.
    QVERIFY(lines.contains(QStringLiteral("Not ready: 1 thing stops the conversion.")));

    // Another area: the plan is read again for it.
    w.flow_area_combo->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which only a user's choice sends, so the test emits
    // it. Choosing the area reads the plan again on the worker.
    emit w.flow_area_combo->activated(1);
    wait_idle();
    QCOMPARE(w.inputs.plan->area, std::string("Upper 2D Area"));
    // The geometry group path is built from the area name and ends with a slash.
    QCOMPARE(w.inputs.plan->geometry_group, std::string("/Geometry/2D Flow Areas/Upper 2D Area/"));
    QCOMPARE(w.flow_area_combo->currentText(), QStringLiteral("Upper 2D Area"));
    QVERIFY(pane_lines(w).contains(QStringLiteral("2D flow area: Upper 2D Area")));
    QVERIFY(dialogs->messages.empty());
}

// Building the cell shapefile needs a plan. It takes the cells of the plan's area and loads the
// result as the cell layer.
void MainWindowTest::cellShapefileMadeFromThePlan()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Without a plan there is nothing to take the cells from.
    w.make_cell_shapefile_action->trigger();
    // With no plan, the action gives one message. It is cleared so later checks start from none.
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    dialogs->messages.clear();

    dialogs->answers = {QStringLiteral(VANTREL_TEST_DATA "/hecras/backwater_curve.p01.hdf")};
    w.plan_button->click();
    wait_idle();
    // This plan gives standard units and two boundary lines, and the pane lists what falls back.
    QCOMPARE(w.unit_combo->currentText(), QStringLiteral("Standard"));
    QCOMPARE(w.boundary_list->count(), 2);
    QVERIFY(pane_lines(w).contains(QStringLiteral("Ready, with the fallbacks above for: Boundary lines, Cell Volume, "
                                                  "Face Flow, inlet - Flow per Face, outlet - Flow per Face.")));

    // The answer has no suffix, and the file is written as "channel cells.shp".
    dialogs->answers = {folder.filePath("channel cells")};
    w.make_cell_shapefile_action->trigger();
    wait_idle();
    QVERIFY2(dialogs->messages.empty(), qPrintable(dialogs->messages.empty() ? QString() : dialogs->messages[0].text));
    QCOMPARE(w.cell_shapefile_path_box->toPlainText(), folder.filePath("channel cells.shp"));
    QVERIFY(w.inputs.cell_layer);
    // All 2400 cells of the area are in the loaded layer.
    QCOMPARE(w.inputs.cell_layer->row_count(), std::size_t(2400));
    QVERIFY(w.log_pane->toPlainText().contains(QStringLiteral("Wrote 2400 cells of 2D flow area \"channel\"")));

    // A layer of another mesh is told at once.
    vantrel::GeometryTable other(1);
    // A one-cell layer with CellIndex 9999, which is not a cell of "channel". Loading it is
    // reported in the log.
    other.add_column(vantrel::Column::integers("CellIndex", {9999}));
    other.set_geometry({vantrel::make_polygon({{{0, 0}, {1, 0}, {1, 1}, {0, 1}}})});
    vantrel::write_shapefile(other, folder.filePath("other.shp").toStdString());
    dialogs->answers = {folder.filePath("other.shp")};
    w.cell_shapefile_button->click();
    wait_idle();
    QVERIFY2(w.log_pane->toPlainText().contains(QStringLiteral("holds \"CellIndex\" 9999, but area \"channel\"")),
             qPrintable(w.log_pane->toPlainText()));

    // A plan without a projection (HEC-RAS 5.0): the CRS is asked for and written as the .prj.
    dialogs->answers = {QStringLiteral(VANTREL_TEST_DATA "/hecras/test.p01.hdf")};
    // A plan with no projection. The action then asks for a .prj file too.
    w.plan_button->click();
    wait_idle();
    // Two answers: the output name, then the .prj file to copy beside it as "old cells.prj".
    dialogs->answers = {folder.filePath("old cells"), QStringLiteral(VANTREL_TEST_DATA "/hecras/projection.prj")};
    w.make_cell_shapefile_action->trigger();
    wait_idle();
    QVERIFY(dialogs->asked.last().startsWith(QStringLiteral("Coordinate Reference System of the Cells (.prj)|")));
    QVERIFY(QFileInfo::exists(folder.filePath("old cells.prj")));
    // The layer now holds that plan's 696 cells.
    QCOMPARE(w.inputs.cell_layer->row_count(), std::size_t(696));
}

// Reading a plan replaces the boundary list and clears both the selection and the outlet setting.
void MainWindowTest::anotherPlanReplacesBoundaries()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString plan = plan_with_boundaries(folder.path());
    QVERIFY(!plan.isEmpty());
    dialogs->answers = {plan};
    w.plan_button->click();
    wait_idle();
    QStringList offered;
    for (int row = 0; row < w.boundary_list->count(); ++row) offered << w.boundary_list->item(row)->text();
    QCOMPARE(offered, (QStringList{"DS Outlet", "Upstream Inflow"}));
    // Selecting an item by code updates the outlet setting, as a click does.
    w.boundary_list->item(1)->setSelected(true);
    QCOMPARE(w.settings.outlet, std::vector<std::string>{"Upstream Inflow"});

    dialogs->answers = {plan};
    // Reading the same plan again still empties the selection and the outlets.
    w.plan_button->click();
    wait_idle();
    QCOMPARE(w.boundary_list->count(), 2);
    QVERIFY(w.boundary_list->selectedItems().isEmpty());
    QVERIFY(w.settings.outlet.empty());

    w.boundary_list->item(0)->setSelected(true);
    dialogs->answers = {kPlan};
    // A plan without boundaries leaves the list empty.
    w.plan_button->click();
    wait_idle();
    QCOMPARE(w.boundary_list->count(), 0);
    QVERIFY(w.settings.outlet.empty());
    QCOMPARE(w.inputs.plan->path, kPlan.toStdString());
    QVERIFY(dialogs->messages.empty());
}

// A failed read must keep the earlier plan, its settings and its open file.
void MainWindowTest::unreadablePlanKeepsEarlierPlan()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    dialogs->answers = {plan_with_boundaries(folder.path())};
    w.plan_button->click();
    wait_idle();
    QVERIFY(w.inputs.plan);
    w.boundary_list->item(0)->setSelected(true);
    // A start set by the user, which a wrongly applied new plan would overwrite.
    w.start_date_field->setTime(QTime(13, 14, 15));
    const QStringList before = describe(w);
    // The open file of the earlier plan. Its id is compared after the failure to show the same
    // file is still held.
    const vantrel::PlanFile open_file = vantrel::file_of(*w.inputs.plan);

    const QString bad = folder.filePath("broken.p02.hdf");
    QFile out(bad);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("not HDF5");
    out.close();
    dialogs->answers = {bad};
    w.plan_button->click();
    wait_idle();
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    QCOMPARE(describe(w), before);
    // Same id: the earlier file was neither closed nor reopened.
    QCOMPARE(vantrel::file_of(*w.inputs.plan).id(), open_file.id());
}

void MainWindowTest::planStartInAnyTimeZone_data()
{
    // Each row names a time zone and a start that falls on a clock change there.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("start");  // the plan's start time
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    // 02:30 on that date does not exist in New York local time, and 01:30 on 7 November occurs
    // twice.
    QTest::newRow("UTC") << QByteArray("UTC") << QByteArray("14Mar2021 02:30:15") << QDate(2021, 3, 14)
                         << QTime(2, 30, 15);
    QTest::newRow("New York, hour skipped in spring") << QByteArray("America/New_York")
                                                      << QByteArray("14Mar2021 02:30:15") << QDate(2021, 3, 14)
                                                      << QTime(2, 30, 15);
    QTest::newRow("New York, hour repeated in autumn") << QByteArray("America/New_York")
                                                       << QByteArray("07Nov2021 01:30:15") << QDate(2021, 11, 7)
                                                       << QTime(1, 30, 15);
    QTest::newRow("Berlin, hour skipped in spring") << QByteArray("Europe/Berlin") << QByteArray("28Mar2021 02:30:15")
                                                    << QDate(2021, 3, 28) << QTime(2, 30, 15);
}

// The editor shows the plan's start as written, whatever the desktop's time zone.
void MainWindowTest::planStartInAnyTimeZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, start);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Written before TZ changes, into a temporary folder.
    const QString plan = plan_starting_at(folder.path(), start);
    QVERIFY(!plan.isEmpty());
    // TZ is set before the window is made again, so the new window is built under that zone. It is
    // restored when the test function returns.
    const TimeZone time_zone(zone);
    // The old window is destroyed before the new one is made.
    window.reset();
    window = std::make_unique<MainWindow>(dialogs);
    MainWindow& w = *window;
    // Before any plan is read, the editor shows its default start unchanged by the zone.
    QCOMPARE(w.start_date_field->text(), QStringLiteral("2023-01-01 00:00:00"));
    dialogs->answers = {plan};
    w.plan_button->click();
    wait_idle();
    QVERIFY(dialogs->messages.empty());
    auto text = [](const QDate& d, const QTime& t) {
        return d.toString("yyyy-MM-dd") + " " + t.toString("HH:mm:ss");
    };
    using vantrel::StartDateTime;
    auto record = [](const QDate& d, const QTime& t) {
        return std::optional<StartDateTime>(
            StartDateTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
    };
    QCOMPARE(w.start_date_field->text(), text(date, time));
    QCOMPARE(w.settings.start, record(date, time));
    // A later edit of the time alone keeps the date.
    const QTime later = time.addSecs(30);
    // 30 seconds later is still inside a skipped or repeated hour. The editor and setting must
    // show the time as set, on the same date.
    w.start_date_field->setTime(later);
    QCOMPARE(w.start_date_field->text(), text(date, later));
    QCOMPARE(w.settings.start, record(date, later));
}

void MainWindowTest::consoleReachesPaneAndStdout()
{
    MainWindow& w = *window;
    // A "\r" ends a pane line as "\n" does. "\r\n" gives one break, and writes with no break join
    // on one line.
    vantrel::console_print("first line");
    vantrel::console_write("progress 1\r");
    vantrel::console_write("progress 2\r\n");
    vantrel::console_write("no break, ");
    vantrel::console_write("same line");
    QCOMPARE(pane_lines(w), (QStringList{"first line", "progress 1", "progress 2", "no break, same line"}));
    // With the window's sink installed, console_flush reports false.
    QVERIFY(!vantrel::console_flush());

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString captured = folder.filePath("stdout.txt");
    // stdout is flushed before redirecting, so nothing buffered earlier ends up in the file.
    std::fflush(stdout);
    // Keeps a copy of stdout, points stdout at the file, prints, flushes, then puts stdout back
    // and closes both descriptors.
    const int saved = dup(STDOUT_FILENO);
    const int file = open(captured.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(saved >= 0 && file >= 0);
    dup2(file, STDOUT_FILENO);
    vantrel::console_print("to both");
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(file);
    close(saved);
    QFile in(captured);
    QVERIFY(in.open(QIODevice::ReadOnly));
    // stdout receives exactly the printed line and its newline.
    QCOMPARE(in.readAll(), QByteArray("to both\n"));
    // In the pane "to both" joins the unfinished line before it. Its newline then leaves an empty
    // last entry.
    QCOMPARE(pane_lines(w), (QStringList{"first line", "progress 1", "progress 2", "no break, same lineto both", ""}));
}

void MainWindowTest::runWorksOnSnapshotWithButtonsDisabled()
{
    MainWindow& w = *window;
    // started tells the test the worker has begun. release holds the worker until the test has
    // checked the locked state and changed fields.
    QSemaphore started, release;
    std::optional<vantrel::RunSnapshot> seen;
    // The run copies its snapshot only after release, so later changes to the window could only
    // show in it if the snapshot were shared.
    w.set_run_function([&](const vantrel::RunSnapshot& snapshot) {
        started.release();
        release.acquire();
        seen = snapshot;
        for (int i = 0; i < 300; ++i) vantrel::console_print("line " + std::to_string(i));
    });
    w.aggregation_multiplier_field->setText("3");
    w.boundary_list->addItems({"a", "b"});
    w.boundary_list->item(1)->setSelected(true);
    // Counts busyChanged: once on starting and once on ending.
    QSignalSpy busy(&w, &MainWindow::busyChanged);
    w.start_run();  // run_button itself waits for inputs, which this run does not read
    // Waits with a timeout, so a run that never starts fails the test instead of hanging it.
    QVERIFY(started.tryAcquire(1, kWaitMs));

    const QList<QWidget*> locked = {w.filter_button, w.cell_shapefile_button, w.wasp_grid_button, w.plan_button,
                                    w.output_folder_button, w.minimum_csv_button};
    QVERIFY(!w.run_button->isEnabled());
    for (QWidget* widget : locked) QVERIFY(!widget->isEnabled());
    QVERIFY(!w.open_action->isEnabled() && !w.save_action->isEnabled());
    // Edits go on while it works; the run keeps what it started with, and the
    // filter option does not bring its button back early.
    w.minimum_depth_field->setText("7");
    w.adjust_flows_checkbox->setChecked(false);
    w.filter_checkbox->setChecked(true);
    w.aggregation_multiplier_field->setText("5");
    QVERIFY(!w.filter_button->isEnabled());
    // This second start is refused. It must not run the function again or emit busyChanged.
    w.start_run();  // refused while one works
    release.release();
    wait_idle();

    for (QWidget* widget : locked) QVERIFY(widget->isEnabled());
    QVERIFY(w.open_action->isEnabled() && w.save_action->isEnabled());
    // Two changes: on and off. The refused start added none.
    QCOMPARE(busy.count(), 2);
    // started was released only once, by the first run.
    QVERIFY(!started.tryAcquire());
    QVERIFY(seen);
    // The snapshot holds the values at start: depth 0.05, adjust on, filter OffAtStart, multiplier
    // 3 and outlet "b".
    QCOMPARE(number_text(seen->settings.minimum_depth), std::string("0.05"));
    QVERIFY(seen->adjust_flows);
    QVERIFY(seen->settings.filter_option == vantrel::FilterOption::OffAtStart);
    QCOMPARE(seen->settings.aggregation_multiplier, 3);
    QCOMPARE(seen->settings.outlet, std::vector<std::string>{"b"});
    // The window's own setting took the edit made during the run.
    QCOMPARE(number_text(w.settings.minimum_depth), std::string("7.0"));

    QStringList expected;
    for (int i = 0; i < 300; ++i) expected << QStringLiteral("line %1").arg(i);
    expected << "";
    // All 300 lines printed on the worker reach the pane, in order.
    QCOMPARE(pane_lines(w), expected);
}

void MainWindowTest::failedRunRestoresButtons()
{
    MainWindow& w = *window;
    // The run prints and then throws. The pane shows the error text after "Error occurred: ", and
    // the buttons come back.
    w.set_run_function([](const vantrel::RunSnapshot&) {
        vantrel::console_print("working");
        throw vantrel::Error("segment mapping found no cells");
    });
    w.start_run();
    wait_idle();
    QVERIFY(w.plan_button->isEnabled() && w.open_action->isEnabled());
    QCOMPARE(pane_lines(w), (QStringList{"working", "Error occurred: segment mapping found no cells", ""}));
}

void MainWindowTest::runWithoutInputsEndsOnTheFailurePath()
{
    MainWindow& w = *window;
    QVERIFY(!w.run_button->isEnabled());
    // With nothing read, the run stops at its first step and ends through the error path.
    w.start_run();  // as a script could, past the disabled button
    wait_idle();
    QCOMPARE(pane_lines(w), (QStringList{"Reading HEC-RAS 2D Ouput",
                                         "Error occurred: No HEC-RAS plan results file has been read", ""}));
    // Run stays disabled because inputs are still missing, while the choosers are enabled again.
    QVERIFY(!w.run_button->isEnabled() && w.plan_button->isEnabled());
}

void MainWindowTest::sampleProjectRunsFromTheWindow()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const vantrel::SampleProject sample = vantrel::make_sample_project(folder.path().toStdString());
    const QString out = folder.filePath(vantrel::kSampleOutputFolder);
    // Answers queued in click order: cells, grid, plan and output folder.
    dialogs->answers = {QString::fromStdString(sample.cells_shapefile), QString::fromStdString(sample.wasp_shapefile),
                        QString::fromStdString(sample.plan), out};
    w.cell_shapefile_button->click();
    wait_idle();
    w.wasp_grid_button->click();
    wait_idle();
    w.plan_button->click();
    wait_idle();
    w.output_folder_button->click();
    QVERIFY(dialogs->messages.empty());
    // The sample's outlet line must appear exactly once in the list.
    const auto outlets = w.boundary_list->findItems(vantrel::kSampleOutletLine, Qt::MatchExactly);
    QCOMPARE(outlets.size(), 1);
    outlets[0]->setSelected(true);
    QCOMPARE(w.settings.outlet, std::vector<std::string>{vantrel::kSampleOutletLine});

    w.run_button->click();
    wait_idle();
    const QStringList lines = pane_lines(w);
    QVERIFY2(lines.contains("Please see Vantrel Log.txt for more infomration"), qPrintable(lines.join("\n")));
    // A full run writes the hydrodynamic file and the adjusted flow table into the output folder.
    QVERIFY(QFile::exists(out + "/Hydrodynamic.txt"));
    QVERIFY(QFile::exists(out + "/Flow Adjustment/adjusted flow.csv"));

    // A project saved under a product's name in the output folder is an
    // input of the next run, never replaced by it.
    const QString project = out + "/Segment-name.txt";
    // save_project returns whether the project file was written.
    QVERIFY(w.save_project(project));
    QFile saved(project);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    saved.close();
    w.run_button->click();
    wait_idle();
    const QString log = pane_lines(w).join("\n");
    // The second run reports that it would replace the project file, and the file keeps its bytes.
    QVERIFY2(log.contains("The run would replace the project file " + project), qPrintable(log));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), text);
}

void MainWindowTest::cancelDuringRunLeavesTheWindowUsable()
{
    MainWindow& w = *window;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString out = load_sample(folder);
    vantrel::ProgressPanel& panel = *w.progress_panel();
    // The progress panel is hidden until a run starts.
    QVERIFY(panel.isHidden());

    // The run reports as a long read would and waits at its stage; the real
    // run then meets its first check.
    QSemaphore counted;
    // Reports a stage with a total of 0, waits for counted, then reports 3 of 12. It then waits up
    // to 6000 × 10 ms for a cancel before calling the real conversion, which is expected to stop
    // at its own first cancel check.
    w.set_run_function([&w, &counted](const vantrel::RunSnapshot& snapshot) {
        vantrel::report_progress("Reading HEC-RAS 2D Ouput", 0, 0);
        counted.acquire();
        vantrel::report_progress("Reading HEC-RAS 2D Ouput", 3, 12);
        for (int i = 0; i < 6000 && !vantrel::cancel_requested(); ++i) QThread::msleep(10);
        vantrel::run_conversion(snapshot, w.face_holders);
    });
    w.run_button->click();
    QVERIFY(!panel.isHidden());
    // Progress comes from the worker through events, so the check polls.
    QTRY_COMPARE_WITH_TIMEOUT(panel.stage_label->text(), QStringLiteral("Reading HEC-RAS 2D Ouput"), kWaitMs);
    // A bar maximum of 0 shows a busy bar with no count.
    QCOMPARE(panel.bar->maximum(), 0);  // no count yet: busy
    counted.release();
    QTRY_VERIFY_WITH_TIMEOUT(panel.bar->maximum() > 0, kWaitMs);
    // 3 of 12 is shown as a quarter of the bar.
    QCOMPARE(double(panel.bar->value()) / panel.bar->maximum(), 0.25);
    QVERIFY(!w.run_button->isEnabled() && panel.cancel_button->isEnabled());

    panel.cancel_button->click();
    // After one click the cancel button is disabled until the run ends.
    QVERIFY(!panel.cancel_button->isEnabled());
    wait_idle();
    QVERIFY(panel.isHidden());
    for (QWidget* widget : {w.run_button, w.cell_shapefile_button, w.wasp_grid_button, w.plan_button, w.output_folder_button})
        QVERIFY(widget->isEnabled());
    QVERIFY(w.open_action->isEnabled());
    const QStringList lines = pane_lines(w);
    // The run ends with "Run cancelled" and nothing from the segment step.
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"Run cancelled", ""}));
    QVERIFY2(!lines.contains("Aligning WASP Segments to HEC-RAS Cells"), qPrintable(lines.join("\n")));
    // The cancelled run wrote no file into the output folder.
    QVERIFY(QDir(out).entryList(QDir::Files).isEmpty());
    // The cancel request is cleared after the run, so the next run is not stopped at once.
    QVERIFY(!vantrel::cancel_requested());

    // The next run goes through, its bar shown while it works.
    w.set_run_function([&w](const vantrel::RunSnapshot& snapshot) { vantrel::run_conversion(snapshot, w.face_holders); });
    // The real conversion runs to its end, with the panel shown while it works.
    w.run_button->click();
    QVERIFY(!panel.isHidden() && panel.cancel_button->isEnabled());
    wait_idle();
    QVERIFY(panel.isHidden());
    QVERIFY(QFile::exists(out + "/Hydrodynamic.txt"));
}

void MainWindowTest::exitDuringARunAsks_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("yes");  // the answer to the question, when asked
    // Three ways of leaving, each tried idle, then running with a yes and with a no answer.
    for (const char* how : {"Exit button", "File > Exit", "window closed"}) {
        QTest::addRow("%s, idle", how) << how << false << false;
        QTest::addRow("%s, run, yes", how) << how << true << true;
        QTest::addRow("%s, run, no", how) << how << true << false;
    }
}

void MainWindowTest::exitDuringARunAsks()
{
    QFETCH(QString, how);
    QFETCH(bool, running);
    QFETCH(bool, yes);
    MainWindow& w = *window;
    w.show();
    QSemaphore started, release;
    std::atomic<bool> saw_cancel{false};
    // Spins in 10 ms waits until release is given or a cancel is requested, then records which one
    // ended the wait.
    w.set_run_function([&](const vantrel::RunSnapshot&) {
        started.release();
        while (!vantrel::cancel_requested() && !release.tryAcquire(1, 10)) {
        }
        saw_cancel = vantrel::cancel_requested();
        vantrel::console_print("run ends");
    });
    if (running) {
        w.start_run();
        QVERIFY(started.tryAcquire(1, kWaitMs));
    }
    // The reply is queued for the question. No question is asked when the window is idle.
    dialogs->replies = {yes};
    const auto leave = [&w, how] {
        if (how == "Exit button")
            w.exit_button->click();
        else if (how == "File > Exit")
            w.exit_action->trigger();
        else
            w.close();
    };
    // A question, recorded as "title|text", is expected only while a run is under way.
    const QStringList asked =
        running ? QStringList{"Exit|The run is still under way. Cancel it and exit?"} : QStringList{};

    // Declined: the window stays shown and busy, and no cancel is requested. The run is then
    // released and ends normally.
    if (running && !yes) {
        leave();
        QCOMPARE(dialogs->questions, asked);
        QVERIFY(w.isVisible() && w.busy());
        QVERIFY(!vantrel::cancel_requested());
        release.release();
        wait_idle();
        QVERIFY(!saw_cancel);
        QVERIFY(w.isVisible());
        return;
    }
    // The program's event loop, ended by the quit; a guard ends it should it never come.
    bool timed_out = false;
    // Leaving is posted to the event loop so it happens inside exec(). A second timer ends that
    // loop with code 1 if the window never quits it.
    QTimer::singleShot(0, &w, leave);
    QTimer::singleShot(kWaitMs, &w, [&timed_out] {
        timed_out = true;
        QCoreApplication::exit(1);
    });
    const int code = QCoreApplication::exec();
    QVERIFY(!timed_out);
    // A normal quit ends the loop with code 0.
    QCOMPARE(code, 0);
    QCOMPARE(dialogs->questions, asked);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.busy());
    // A cancel was seen exactly when a run was under way, and that run still printed its last line
    // before the window finished.
    QCOMPARE(bool(saw_cancel), running);
    QCOMPARE(pane_lines(w).contains("run ends"), running);
    QVERIFY(!vantrel::cancel_requested());
}

void MainWindowTest::gridCheckFromTheFileMenu()
{
    MainWindow& w = *window;
    QAction* check = nullptr;
    // Finds the action by its text among the File menu's entries.
    for (QAction* action : w.menuBar()->actions()[0]->menu()->actions())
        if (action->text() == QStringLiteral("Check Grid")) check = action;
    QVERIFY(check);

    // Without inputs the check says what is missing and the window stays usable.
    check->trigger();
    wait_idle();
    // With no inputs, the check fails at once and the action and choosers stay enabled.
    QCOMPARE(pane_lines(w), (QStringList{"Grid check failed: No HEC-RAS cell shapefile has been read", ""}));
    QVERIFY(check->isEnabled() && w.cell_shapefile_button->isEnabled());

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const vantrel::SampleProject sample = vantrel::make_sample_project(folder.path().toStdString());
    const QString out = folder.filePath(vantrel::kSampleOutputFolder);
    dialogs->answers = {QString::fromStdString(sample.cells_shapefile), QString::fromStdString(sample.wasp_shapefile),
                        QString::fromStdString(sample.plan), out};
    w.cell_shapefile_button->click();
    wait_idle();
    w.wasp_grid_button->click();
    wait_idle();
    w.plan_button->click();
    wait_idle();
    w.output_folder_button->click();
    QSignalSpy busy(&w, &MainWindow::busyChanged);
    check->trigger();
    // While the check works, it and Run are both disabled.
    QVERIFY(!check->isEnabled() && !w.run_button->isEnabled());
    wait_idle();
    // Two busyChanged signals: one for the start of the check and one for its end.
    QCOMPARE(busy.count(), 2);
    const QStringList lines = pane_lines(w);
    // The sample project gives 240 cells, 12 polygons and 12 segments.
    QVERIFY2(lines.contains("Grid check: 240 HEC-RAS cells, 12 WASP polygons, 12 segments"), qPrintable(lines.join("\n")));
    QVERIFY2(lines.contains("Grid check: the WASP grid is usable with these cells"), qPrintable(lines.join("\n")));
    // The check writes "Grid Check.shp" into the output folder.
    QVERIFY(QFile::exists(out + "/Grid Check.shp"));
    QVERIFY(check->isEnabled() && w.run_button->isEnabled());
}

// Creates the application object and runs every test slot. The .moc include is needed for the
// Q_OBJECT class in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
