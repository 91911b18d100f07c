// Filtering from the main window under the offscreen platform: the filter
// works on the worker like a run, the review window opens over its series,
// and a run with the filter option on needs the filter first.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "app/flow_review_window.h"
#include "app/main_window.h"
#include "filter/face_block_store.h"
#include "sample/sample_project.h"
#include "support/console.h"
#include "tests/app/scripted_dialogs.h"

using vantrel::FlowReviewWindow;
using vantrel::MainWindow;

namespace {

// This is the upper bound for each worker job; the QTRY macros return as soon as their condition
// holds.
const int kWaitMs = 60000;

// The console's lines in the log pane, without the window's own run marks.
QStringList pane_lines(MainWindow& w)
{
    // Splitting on '\n' leaves an empty last item after the final line break, which is why the
    // expected lists end with "".
    QStringList lines = w.log_pane->toPlainText().split('\n');
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("━━ Run "); }),
                lines.end());
    return lines;
}

QList<FlowReviewWindow*> review_windows(MainWindow& w)
{
    // Windows that have been replaced are first deleted with deleteLater and stay children until
    // their DeferredDelete events are handled, so those events are flushed here before counting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return w.findChildren<FlowReviewWindow*>();
}

// The series drawn for face "1" (face 0 of the sample carries no flow).
std::vector<double> drawn(FlowReviewWindow* review, int line)
{
    // Face 0 carries no flow, so index 1 is chosen; selecting it each time also makes the window
    // draw that face again from the series it holds.
    review->face_selector->setCurrentIndex(1);
    std::vector<double> out;
    const auto series = review->plot_canvas->chart()->series();
    // Series 0 is the raw flow and series 1 the filtered flow; only the y values are taken.
    for (const QPointF& p : qobject_cast<QtCharts::QLineSeries*>(series.at(line))->pointsVector()) out.push_back(p.y());
    return out;
}

}  // namespace

// init and cleanup run around every test, so each one gets a new window with scripted dialogs. The
// temporary folder belongs to the test object, so every test writes its sample project into the
// same folder.
class FlowFilterWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dialogs = std::make_shared<ScriptedDialogs>();
        window = std::make_unique<MainWindow>(dialogs);
        QVERIFY(folder.isValid());
        sample = vantrel::make_sample_project(folder.path().toStdString());
    }
    void cleanup()
    {
        // The window is destroyed before the dialogs, so no window from one test is left over into
        // the next.
        window.reset();
        dialogs.reset();
    }

    void filterWorksLikeARunAndEnablesThePlot();
    void reviewWindowsKeepTheirSeries();
    void aFailedFilterKeepsTheEarlierResults();
    void reviewNamesItsPlanAfterAnotherIsOpened();
    void runWithTheFilterOptionNeedsTheFilterFirst();
    void filterDoesNotStartDuringARun();

private:
    void wait_idle() { QTRY_VERIFY_WITH_TIMEOUT(!window->busy(), kWaitMs); }
    void open_plan()
    {
        // The scripted file dialogs hand out these answers in turn; opening the plan works on the
        // worker, hence the wait.
        dialogs->answers = {QString::fromStdString(sample.plan)};
        window->plan_button->click();
        wait_idle();
        QVERIFY(window->inputs.plan);
    }
    void open_everything()
    {
        const QString out = folder.filePath(vantrel::kSampleOutputFolder);
        // The four answers are in the order of the four presses below: cells shapefile, WASP grid,
        // plan, then output folder.
        dialogs->answers = {QString::fromStdString(sample.cells_shapefile),
                            QString::fromStdString(sample.wasp_shapefile), QString::fromStdString(sample.plan), out};
        for (QPushButton* b : {window->cell_shapefile_button, window->wasp_grid_button, window->plan_button}) {
            b->click();
            wait_idle();
        }
        window->output_folder_button->click();
        // The boundary list is filled only once the plan is open, which is why the outlet line is
        // selected last.
        window->boundary_list->findItems(vantrel::kSampleOutletLine, Qt::MatchExactly).at(0)->setSelected(true);
        QVERIFY(dialogs->messages.empty());
    }
    void filter()
    {
        window->filter_button->click();
        wait_idle();
    }

    QTemporaryDir folder;
    vantrel::SampleProject sample;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MainWindow> window;
};

void FlowFilterWindowTest::filterWorksLikeARunAndEnablesThePlot()
{
    MainWindow& w = *window;
    open_plan();
    w.log_pane->clear();
    QVERIFY(!w.plot_flow_button->isEnabled());
    // Plot Flow stays off until a filter has succeeded, and Filter stays off until the filter
    // option is checked.
    QVERIFY(!w.filter_button->isEnabled());
    w.filter_checkbox->setChecked(true);
    QVERIFY(w.filter_button->isEnabled());

    w.filter_button->click();
    // On the worker: the same buttons and File actions as a run are off.
    QVERIFY(w.busy());
    for (QWidget* widget : QList<QWidget*>{w.run_button, w.filter_button, w.cell_shapefile_button, w.wasp_grid_button,
                                           w.plan_button, w.output_folder_button, w.minimum_csv_button})
        QVERIFY2(!widget->isEnabled(), qPrintable(widget->objectName()));
    QVERIFY(!w.open_action->isEnabled() && !w.save_action->isEnabled());
    wait_idle();

    const QString faces = QString::number(sample.faces);
    // The sample's faces all fit in one chunk, so a single line reports columns 0 through faces −
    // 1.
    QCOMPARE(pane_lines(w), (QStringList{"Filtering Flow",
                                         "Processing " + faces + " flow columns in chunks of " + faces,
                                         "Processed columns 0 to " + QString::number(sample.faces - 1),
                                         "Flow is Filtered", ""}));
    QVERIFY(w.plot_flow_button->isEnabled());
    QVERIFY(w.cell_shapefile_button->isEnabled() && w.filter_button->isEnabled() && w.open_action->isEnabled());
    QVERIFY(w.face_holders.filtered);
    // filtered_for is true only when the stored filter matches the open plan and the current
    // settings.
    QVERIFY(vantrel::filtered_for(w.face_holders, *w.inputs.plan, w.settings));
}

void FlowFilterWindowTest::reviewWindowsKeepTheirSeries()
{
    MainWindow& w = *window;
    open_plan();
    w.filter_checkbox->setChecked(true);
    filter();
    QVERIFY(review_windows(w).isEmpty());

    w.plot_flow_button->click();
    auto open = review_windows(w);
    QCOMPARE(open.size(), 1);
    // QPointer turns null once the window is deleted, which is how the next press is shown to
    // replace it.
    QPointer<FlowReviewWindow> first = open.front();
    QVERIFY(first->isVisible() && first->isWindow() && !first->isModal());
    QCOMPARE(first->windowTitle(), QStringLiteral("Flow Graph"));
    // Every face of the plan, opened on the one whose flow is largest.
    QCOMPARE(first->face_selector->count(), 514);  // the sample plan's faces
    QVERIFY(first->face_selector->currentIndex() > 0);
    QVERIFY(first->face_selector->currentText().startsWith(QString::number(first->face_selector->currentIndex()) +
                                                            " (cells "));
    QCOMPARE(first->plot_canvas->chart()->series().size(), 2);
    const std::vector<double> raw_before = drawn(first, 0);
    const std::vector<double> filtered_before = drawn(first, 1);
    // The review window is not modal, so the main window stays usable while it is open.
    QVERIFY(w.isEnabled() && w.cell_shapefile_button->isEnabled());

    // Each press replaces the window it held.
    w.plot_flow_button->click();
    open = review_windows(w);
    QCOMPARE(open.size(), 1);
    QVERIFY(first.isNull());
    FlowReviewWindow* second = open.front();
    QVERIFY(drawn(second, 1) == filtered_before);

    // Filtering again with another cutoff leaves the open window as it was.
    w.cutoff_field->setText("2.5");
    filter();
    QVERIFY(pane_lines(w).contains("Flow is Filtered"));
    QVERIFY(drawn(second, 1) == filtered_before);
    second->face_selector->setCurrentIndex(2);
    QVERIFY(drawn(second, 1) == filtered_before);

    w.plot_flow_button->click();
    open = review_windows(w);
    QCOMPARE(open.size(), 1);
    // Only a new window shows the refiltered series, while the raw series is unchanged.
    QVERIFY(drawn(open.front(), 1) != filtered_before);
    QVERIFY(drawn(open.front(), 0) == raw_before);
}

void FlowFilterWindowTest::aFailedFilterKeepsTheEarlierResults()
{
    MainWindow& w = *window;
    open_plan();
    w.filter_checkbox->setChecked(true);
    // A first filter that fails leaves the plot button off.
    w.sampling_rate_field->setText("0");
    filter();
    QVERIFY(!w.plot_flow_button->isEnabled());
    QVERIFY(!w.face_holders.Flow);
    QVERIFY(pane_lines(w).filter(QRegularExpression("^Error in FilterFlow: .*sampling rate")).size() == 1);

    w.sampling_rate_field->setText("10");
    filter();
    QVERIFY(w.plot_flow_button->isEnabled());
    // The stored flow is kept so it can be compared after the failing filter with cutoff 5.
    const auto flow = vantrel::read_all_rows(*w.face_holders.Flow);
    w.cutoff_field->setText("5");
    w.log_pane->clear();
    filter();
    // The three items are "Filtering Flow", the error line and the empty item after the last
    // break.
    QCOMPARE(pane_lines(w).size(), 3);
    QCOMPARE(pane_lines(w).at(0), QStringLiteral("Filtering Flow"));
    QVERIFY(pane_lines(w).at(1).startsWith("Error in FilterFlow: "));
    QVERIFY(w.plot_flow_button->isEnabled());
    // The earlier results stay as they were, both the float data and the Plot Flow button.
    QVERIFY(std::get<vantrel::TypedArray<float>>(vantrel::read_all_rows(*w.face_holders.Flow)).data ==
            std::get<vantrel::TypedArray<float>>(flow).data);
    w.plot_flow_button->click();
    QCOMPARE(review_windows(w).size(), 1);
}

void FlowFilterWindowTest::reviewNamesItsPlanAfterAnotherIsOpened()
{
    MainWindow& w = *window;
    open_plan();
    w.filter_checkbox->setChecked(true);
    w.cutoff_field->setText("1.5");
    filter();
    // A copy under another name is opened as a different plan while the filtered flows still come
    // from the first.
    const QString other = folder.filePath("Other.p02.hdf");
    QVERIFY(QFile::copy(QString::fromStdString(sample.plan), other));
    dialogs->answers = {other};
    w.plan_button->click();
    wait_idle();
    QCOMPARE(QString::fromStdString(w.inputs.plan->path), other);

    // The holders and Plot Flow still say where their flows came from.
    QVERIFY(w.face_holders.filtered);
    QCOMPARE(w.face_holders.filtered->plan_path, sample.plan);
    QVERIFY(w.face_holders.filtered->cutoff == vantrel::SettingNumber::real(1.5));
    // The stored filter names the first plan, so it no longer counts as done for the plan that is
    // open now.
    QVERIFY(!vantrel::filtered_for(w.face_holders, *w.inputs.plan, w.settings));
    const QString first_name = QFileInfo(QString::fromStdString(sample.plan)).fileName();
    w.plot_flow_button->click();
    FlowReviewWindow* review = review_windows(w).at(0);
    // The title names the plan the flows were filtered from, not the one that is open; the face
    // text is HTML-escaped because the title is rendered as rich text.
    QCOMPARE(review->plot_canvas->chart()->title(), "Face " + review->face_selector->currentText().toHtmlEscaped() +
                                                         "<br>Filtered from " + first_name +
                                                         " with cutoff 1.5 and sampling rate 10");

    w.cutoff_field->setText("2.5");
    filter();
    w.plot_flow_button->click();
    QVERIFY(review_windows(w).at(0)->plot_canvas->chart()->title().endsWith(
        QStringLiteral("<br>Filtered from Other.p02.hdf with cutoff 2.5 and sampling rate 10")));
    // Filtering again takes its flows from the plan that is open now.
    QCOMPARE(w.face_holders.filtered->plan_path, other.toStdString());
}

void FlowFilterWindowTest::runWithTheFilterOptionNeedsTheFilterFirst()
{
    MainWindow& w = *window;
    open_everything();
    const QString hydro = folder.filePath(vantrel::kSampleOutputFolder) + "/Hydrodynamic.txt";
    // A first run without the filter option writes Hydrodynamic.txt; removing the file afterwards
    // lets each later run show whether it wrote anything.
    w.adjust_flows_checkbox->setChecked(false);
    w.run_button->click();
    wait_idle();
    QVERIFY(QFile::exists(hydro));
    QVERIFY(QFile::remove(hydro));

    // The option alone, after an unfiltered run: refused at once.
    w.filter_checkbox->setChecked(true);
    w.log_pane->clear();
    w.run_button->click();
    wait_idle();
    const QStringList refused = pane_lines(w);
    QCOMPARE(refused.size(), 3);
    QVERIFY2(refused.at(1).startsWith("Error occurred: ") && refused.at(1).contains("press Filter"),
             qPrintable(refused.join('\n')));
    // A refused run writes nothing.
    QVERIFY(!QFile::exists(hydro));

    filter();
    w.log_pane->clear();
    w.run_button->click();
    wait_idle();
    QVERIFY2(pane_lines(w).contains("Please see Vantrel Log.txt for more infomration"), qPrintable(pane_lines(w).join('\n')));
    QVERIFY(QFile::exists(hydro));

    // Another sampling rate than the one filtered with: refused again.
    w.sampling_rate_field->setText("20");
    w.log_pane->clear();
    w.run_button->click();
    wait_idle();
    QVERIFY(pane_lines(w).at(1).contains("press Filter"));
}

void FlowFilterWindowTest::filterDoesNotStartDuringARun()
{
    MainWindow& w = *window;
    open_plan();
    w.filter_checkbox->setChecked(true);
    QSemaphore started, release;
    // The run function is swapped for one that blocks: started shows that it is running on the
    // worker, and release lets it end.
    w.set_run_function([&](const vantrel::RunSnapshot&) {
        started.release();
        release.acquire();
        vantrel::console_print("run ends");
    });
    w.log_pane->clear();
    // start_run is called directly because the run button needs every input, while this test opens
    // only the plan.
    w.start_run();  // the plan alone: run_button itself waits for the other inputs
    QVERIFY(started.tryAcquire(1, kWaitMs));
    QVERIFY(!w.filter_button->isEnabled());
    // filter_flows is called directly because its button is off; being refused, it writes no lines
    // and leaves no Flow holder.
    w.filter_flows();  // refused while the run works
    release.release();
    wait_idle();
    // Only the blocked run's own line reaches the pane, then Filter is back on once the run ends.
    QCOMPARE(pane_lines(w), (QStringList{"run ends", ""}));
    QVERIFY(!w.face_holders.Flow);
    QVERIFY(w.filter_button->isEnabled());
}

QTEST_MAIN(FlowFilterWindowTest)
#include "flow_filter_window_test.moc"
