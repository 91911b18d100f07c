// File > Make WASP Grid from Plan...: the dialog's fields, and the grid made
// on the worker from the open plan and offered as the WASP grid.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include <memory>

#include "app/grid_dialog.h"
#include "app/main_window.h"
#include "tests/app/scripted_dialogs.h"

using vantrel::GridDialog;
using vantrel::GridRequest;
using vantrel::MainWindow;

namespace {

// VANTREL_TEST_DATA is a compile-time string, joined to the relative path by literal
// concatenation. This plan's area is "channel" with 2400 cells, as grid_asked shows below.
const QString kBackwater = QStringLiteral(VANTREL_TEST_DATA "/hecras/backwater_curve.p01.hdf");

}  // namespace

// Tests the grid dialog on its own, then the main window's File action that builds a grid on the
// worker.
class GridWindowTest : public QObject {
    Q_OBJECT

private slots:
    void dialogTurnsItsFieldsIntoARequest();
    void menuNeedsAPlan();
    void gridMadeOnTheWorkerAndOfferedAsTheWaspGrid();

private:
    // Polls busy() for up to 60 s while processing events, since the grid is made on a worker
    // thread.
    void wait_idle(MainWindow& w) { QTRY_VERIFY_WITH_TIMEOUT(!w.busy(), 60000); }
};

// fill writes the fields into request and returns an empty string when they are usable. Otherwise
// it returns text naming the problem.
void GridWindowTest::dialogTurnsItsFieldsIntoARequest()
{
    QString chosen = QStringLiteral("/tmp/picked grid.shp");
    // The dialog gets the area name, its cell count and a callback. The callback stands in for the
    // file chooser and returns chosen.
    GridDialog dialog(QStringLiteral("channel"), 2400, [&] { return chosen; });
    GridRequest request;
    request.plan = "plan.hdf";
    // Nothing chosen to write yet.
    QVERIFY(dialog.fill(request).contains(QStringLiteral("grid shapefile")));
    // The output button asks the callback and puts the returned path in the field.
    dialog.output_button->click();
    QCOMPARE(dialog.output_field->text(), chosen);

    // Fields the dialog does not own, such as plan, are left as the caller set them. Segments
    // default to 50.
    QVERIFY(dialog.fill(request).isEmpty());
    QCOMPARE(request.options.segments, std::size_t(50));
    QCOMPARE(request.output, std::string("/tmp/picked grid.shp"));
    QCOMPARE(request.plan, std::string("plan.hdf"));
    // Channel depth stays disabled until the channel box is checked.
    QVERIFY(!dialog.channel_depth_field->isEnabled());

    // Zero interior segments is refused.
    dialog.segments_field->setText(QStringLiteral("0"));
    QVERIFY(dialog.fill(request).contains(QStringLiteral("interior segments")));
    dialog.segments_field->setText(QStringLiteral("20"));
    dialog.channel_checkbox->setChecked(true);
    QVERIFY(dialog.channel_depth_field->isEnabled());
    QVERIFY(dialog.fill(request).contains(QStringLiteral("channel depth")));
    dialog.channel_depth_field->setText(QStringLiteral("1.5"));
    dialog.channel_segments_field->setText(QStringLiteral("20"));
    // Channel segments equal to the interior count (20 and 20) are refused; 4 is accepted.
    QVERIFY(dialog.fill(request).contains(QStringLiteral("fewer than the interior segments")));
    dialog.channel_segments_field->setText(QStringLiteral("4"));
    QVERIFY(dialog.fill(request).isEmpty());
    QCOMPARE(*request.options.channel_depth, 1.5);
    QCOMPARE(*request.options.channel_segments, std::size_t(4));

    // Tiles leave the channel out, whatever its fields hold.
    dialog.tiles_choice->click();
    QVERIFY(!dialog.channel_checkbox->isEnabled());
    QVERIFY(dialog.fill(request).contains(QStringLiteral("tile size")));
    dialog.tile_size_field->setText(QStringLiteral("250"));
    // Index 1 of the shape combo is the hexagon.
    dialog.tile_shape_combo->setCurrentIndex(1);
    QVERIFY(dialog.fill(request).isEmpty());
    QCOMPARE(*request.options.tile_size, 250.0);
    QVERIFY(request.options.shape == vantrel::TileShape::Hexagon);
    // Choosing tiles clears the channel depth set earlier.
    QVERIFY(!request.options.channel_depth);

    // The cell-count choice clears tile_size and sets cells_per_segment. The output path without a
    // suffix gets ".shp".
    dialog.cell_count_choice->click();
    dialog.cell_count_field->setText(QStringLiteral("30"));
    dialog.output_field->setText(QStringLiteral("/tmp/grid"));
    QVERIFY(dialog.fill(request).isEmpty());
    QCOMPARE(*request.cells_per_segment, std::size_t(30));
    QVERIFY(!request.options.tile_size);
    QCOMPARE(request.output, std::string("/tmp/grid.shp"));

    // Make Grid keeps the dialog open while a field is wrong, and says why.
    dialog.cell_count_field->setText(QStringLiteral("many"));
    dialog.show();
    // Ok runs the same check; a bad field keeps the dialog shown and puts the reason in
    // problem_label.
    dialog.buttons->button(QDialogButtonBox::Ok)->click();
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.problem_label->text().contains(QStringLiteral("cells per segment")));
}

// With no plan read, the action gives one message and never opens the grid dialog.
void GridWindowTest::menuNeedsAPlan()
{
    auto dialogs = std::make_shared<ScriptedDialogs>();
    MainWindow w(dialogs);
    QVERIFY(w.make_wasp_grid_action);
    QCOMPARE(w.make_wasp_grid_action->text(), QStringLiteral("Make WASP Grid from Plan..."));
    w.make_wasp_grid_action->trigger();
    QCOMPARE(dialogs->messages.size(), std::size_t(1));
    QVERIFY(dialogs->messages[0].text.contains(QStringLiteral("plan results file first")));
    QVERIFY(dialogs->grid_asked.isEmpty());
}

void GridWindowTest::gridMadeOnTheWorkerAndOfferedAsTheWaspGrid()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto dialogs = std::make_shared<ScriptedDialogs>();
    MainWindow w(dialogs);
    dialogs->answers = {kBackwater};
    // Reads the plan through the chooser, answered from the queue, then waits for the worker.
    w.plan_button->click();
    wait_idle(w);

    // Declined: the grid is written but the WASP grid stays as it was.
    const QString first = folder.filePath(QStringLiteral("first.shp"));
    // Fills the request as the dialog would and returns true for accepted.
    dialogs->grid_answer = [&](GridRequest& r) {
        r.options.segments = 10;
        r.output = first.toStdString();
        return true;
    };
    w.make_wasp_grid_action->trigger();
    // Busy at once: the grid is made on the worker, not during trigger.
    QVERIFY(w.busy());
    wait_idle(w);
    // The dialog was asked once, as "area|cells", for the plan's area.
    QCOMPARE(dialogs->grid_asked, QStringList{QStringLiteral("channel|2400")});
    QVERIFY2(dialogs->messages.empty(), qPrintable(dialogs->messages.empty() ? QString() : dialogs->messages[0].text));
    // One question, offering the new grid. With no reply queued it is treated as declined, as the
    // checks after it show.
    QCOMPARE(dialogs->questions.size(), 1);
    QVERIFY2(dialogs->questions[0].contains(QStringLiteral("and 2 boundary strips written to " ) + first),
             qPrintable(dialogs->questions[0]));
    QVERIFY(dialogs->questions[0].contains(QStringLiteral("finds it usable")));
    QVERIFY(QFileInfo::exists(first));
    QVERIFY(w.wasp_grid_path_box->toPlainText().isEmpty());
    QVERIFY(!w.inputs.wasp_grid);
    QVERIFY(w.log_pane->toPlainText().contains(QStringLiteral("Grid check: the WASP grid is usable with these cells")));

    // Accepted: the new grid becomes the WASP grid.
    const QString second = folder.filePath(QStringLiteral("second.shp"));
    dialogs->grid_answer = [&](GridRequest& r) {
        r.options.tile_size = 100.0;
        r.output = second.toStdString();
        return true;
    };
    // A true reply accepts. The written file is then loaded as the window's grid and shown in its
    // path box.
    dialogs->replies = {true};
    w.make_wasp_grid_action->trigger();
    wait_idle(w);
    QCOMPARE(w.wasp_grid_path_box->toPlainText(), second);
    QVERIFY(w.inputs.wasp_grid);
    QCOMPARE(w.inputs.wasp_grid_path, std::optional<std::string>(second.toStdString()));
    // The loaded grid has a GridID column.
    QVERIFY(w.inputs.wasp_grid->has_column("GridID"));

    // Cancelled in the dialog: nothing runs.
    dialogs->grid_answer = nullptr;
    // With grid_answer null the dialog counts as cancelled: nothing runs and no new question is
    // asked.
    w.make_wasp_grid_action->trigger();
    QVERIFY(!w.busy());
    QCOMPARE(dialogs->questions.size(), 2);
}

// Creates the application object and runs the test slots. The .moc include is needed for the
// Q_OBJECT class in this .cpp file.
QTEST_MAIN(GridWindowTest)
#include "grid_window_test.moc"
