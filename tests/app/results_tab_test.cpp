// The "Results" tab under the offscreen platform: a sample run's output
// folder read on the worker, the slider, a click on the map, the colours of
// the rendered map, a folder that holds no run, and Save Image.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <memory>

#include "app/main_window.h"
#include "app/results_tab.h"
#include "convert/run_driver.h"
#include "drawing/palette.h"
#include "geometry/shapefile.h"
#include "hecras/plan_results.h"
#include "sample/sample_project.h"
#include "settings/face_holders.h"
#include "support/console.h"
#include "tests/app/scripted_dialogs.h"

using namespace vantrel;

namespace {

// Upper bound in milliseconds for each QTRY_VERIFY_WITH_TIMEOUT wait. QTRY polls and processes
// events, so a wait ends as soon as its condition holds, and 60000 only matters when the worker
// stalls.
const int kWaitMs = 60000;

// Console sink that drops every write and reports each flush as successful, so the conversion in
// sample_output prints nothing into the test log.
class Quiet : public ConsoleSink {
public:
    void write(std::string_view) override {}
    bool flush() override { return true; }
};

// The sample converted as `vantrel-cli run` converts it; returns its output folder.
QString sample_output(const QString& dir)
{
    // Writes the sample's shapefiles, plan and project under dir; the snapshot below is filled
    // from those files just as the command line fills it.
    const SampleProject sample = make_sample_project(dir.toStdString());
    RunSnapshot s;
    s.inputs.cell_layer_path = sample.cells_shapefile;
    s.inputs.wasp_grid_path = sample.wasp_shapefile;
    // Each shapefile is read once into a shared const table, and its path is kept beside it; the
    // conversion gets both.
    s.inputs.cell_layer = std::make_shared<const GeometryTable>(read_shapefile(sample.cells_shapefile));
    s.inputs.wasp_grid = std::make_shared<const GeometryTable>(read_shapefile(sample.wasp_shapefile));
    s.inputs.plan = read_plan_results(sample.plan);
    // The output interval and start are copied from the plan, so the run's steps line up with the
    // plan's own output times.
    s.settings.output_interval_seconds = s.inputs.plan->output_interval_seconds;
    s.settings.start = s.inputs.plan->start;
    s.settings.outlet = {kSampleOutletLine};
    // The output folder lies below dir, so it is removed with the test's temporary folder.
    s.settings.output_folder = (std::filesystem::path(dir.toStdString()) / kSampleOutputFolder).string();
    Quiet quiet;
    // The sink is installed only for the run and reset to nullptr before `quiet` goes out of
    // scope, so the global sink never points at a destroyed object.
    set_console_sink(&quiet);
    FaceHolders holders;
    const RunOutcome outcome = run_conversion(s, holders);
    set_console_sink(nullptr);
    // An incomplete run returns an empty string; initTestCase checks for that, so a failed
    // conversion fails the whole suite before any tab test runs.
    if (outcome != RunOutcome::Complete) return {};
    // output_folder is an optional; dereferencing it is sound because it was assigned above.
    return QString::fromStdString(*s.settings.output_folder);
}

// Two colours are near when the summed absolute red, green and blue differences are at most 8;
// alpha is ignored. For example (10,20,30) and (13,22,27) give 3+2+3 = 8, which is near.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 8;
}

// A point inside segment `row`, clear of its number label and of the flow
// lines that leave its label point along the axes.
QPoint inside(const ResultsMapWidget& map, std::size_t row)
{
    // toPoint rounds the offset label point to the integer pixel used by both mouse clicks and
    // pixelColor.
    return (map.point_of(row) + QPointF(22, 22)).toPoint();
}

}  // namespace

// initTestCase converts the sample once into output_. Before every test function, init builds a
// new tab on that folder, and cleanup destroys it, so no selection, slider value or quantity
// carries over between tests.
class ResultsTabTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // The sample goes into a "sample" subfolder of dir_, and the run's output folder lies
        // inside it.
        output_ = sample_output(dir_.path() + "/sample");
        QVERIFY(!output_.isEmpty());
    }

    void init()
    {
        // Each test gets new dialogs, so no queued answers are left from the previous test; the
        // ScriptedDialogs constructor also clears the stored settings.
        dialogs_ = std::make_shared<ScriptedDialogs>();
        tab_ = std::make_unique<ResultsTab>(dialogs_);
        // A fixed size gives the map the same layout in every test, so point_of, click positions
        // and renders at map->size() refer to the same pixels.
        tab_->resize(1100, 800);
        tab_->show();
        // show_folder reads on a worker and busy() stays true until it is done; the QTRY loop
        // keeps the event loop running so the result can arrive.
        tab_->show_folder(output_);
        QTRY_VERIFY_WITH_TIMEOUT(!tab_->busy(), kWaitMs);
        QVERIFY(tab_->results());
    }
    void cleanup() { tab_.reset(); }

    void slider_moves_the_step_shown()
    {
        // A maximum of 24 means slider values 0 to 24, which are the 25 output steps named in the
        // status text.
        QCOMPARE(tab_->slider()->maximum(), 24);
        QVERIFY(tab_->status()->text().startsWith("8 segments, 14 flow rows, 25 output steps"));
        // With a 00:00 start and 600-second steps, step 12 falls at 12 × 600 s = 2 h, which is the
        // 02:00 the label and the hover text must show.
        tab_->slider()->setValue(12);
        bool shown = false;
        // Every QLabel child of the tab is scanned, because the step label is reached through no
        // accessor here.
        for (QLabel* label : tab_->findChildren<QLabel*>())
            shown = shown || label->text().startsWith("2021-01-01 02:00  (step 12 of 24)");
        QVERIFY(shown);
        // The map's hover text follows the step.
        QVERIFY(tab_->map()->describe(0).contains("at 2021-01-01 02:00"));
    }

    void click_selects_the_segment_series()
    {
        ResultsMapWidget* map = tab_->map();
        // A freshly loaded folder has no segment selected for the series plot.
        QVERIFY(!tab_->series()->segment());
        // The rows are clicked in the order 4, 0, 7, so each click moves the selection away from
        // the previous one, and 7 is the selection the drag below must leave alone.
        for (std::size_t row : {std::size_t(4), std::size_t(0), std::size_t(7)}) {
            QTest::mouseClick(map, Qt::LeftButton, {}, inside(*map, row));
            QCOMPARE(tab_->series()->segment(), std::optional<std::size_t>(row));
        }
        // A drag pans and selects nothing new.
        QTest::mousePress(map, Qt::LeftButton, {}, inside(*map, 2));
        // The press, a 60-pixel move and the release at the moved point form a drag, not a click.
        QTest::mouseMove(map, inside(*map, 2) + QPoint(60, 0));
        QTest::mouseRelease(map, Qt::LeftButton, {}, inside(*map, 2) + QPoint(60, 0));
        QCOMPARE(tab_->series()->segment(), std::optional<std::size_t>(7));
        // describe takes the zero-based row, while its text numbers segments from one, so row 4 is
        // "Segment 5".
        QVERIFY(map->describe(4).startsWith("Segment 5 (Col 4 Row 1)"));
    }

    // At each quantity and step, the segment holding the largest value of
    // the whole run wears the colour at the top of the legend.
    void map_colours_follow_the_legend_data()
    {
        // quantity is the combo index; 0, 1 and 2 pick volume, depth and velocity, in the same
        // order as the selection of `all` below.
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("step");
        QTest::newRow("volume at its peak") << 0 << 12;
        QTest::newRow("depth at its peak") << 1 << 12;
        QTest::newRow("velocity at the start") << 2 << 0;
    }
    void map_colours_follow_the_legend()
    {
        QFETCH(int, quantity);
        QFETCH(int, step);
        tab_->quantity_box()->setCurrentIndex(quantity);
        tab_->slider()->setValue(step);
        const RunResults& r = *tab_->results();
        // `all` holds every step's values for the chosen quantity, and r.at(all, step, segment)
        // reads one of them.
        const std::vector<double>& all = quantity == 0 ? r.volume : quantity == 1 ? r.depth : r.velocity;
        // The search starts at (step 0, row 0) and uses a strict >, so on a tie the first maximum
        // found, with steps outer and segments inner, is kept.
        std::size_t best_row = 0, best_step = 0;
        for (std::size_t s = 0; s < r.steps; ++s)
            for (std::size_t i = 0; i < r.segments; ++i)
                if (r.at(all, s, i) > r.at(all, best_step, best_row)) best_row = i, best_step = s;
        // The slider moves to the step that holds the run's largest value, replacing the step set
        // from the data row.
        tab_->slider()->setValue(static_cast<int>(best_step));

        ResultsMapWidget* map = tab_->map();
        // Rendering at the widget's own size keeps point_of coordinates valid as image pixel
        // coordinates.
        const QImage image = map->render(map->size());
        const QColor top = viridis(1.0);
        const QColor at = image.pixelColor(inside(*map, best_row));
        // This check allows a summed channel difference of at most 6, tighter than near()'s 8; on
        // failure it prints the one-based segment number and both colours.
        QVERIFY2(std::abs(at.red() - top.red()) + std::abs(at.green() - top.green()) + std::abs(at.blue() - top.blue()) <= 6,
                 qPrintable(QString("segment %1 is %2, the legend's top %3").arg(best_row + 1).arg(at.name(), top.name())));
        // Another segment below the top is a different colour.
        const std::size_t other = best_row == 0 ? 1 : 0;
        QVERIFY(r.at(all, best_step, other) < r.at(all, best_step, best_row));
        QVERIFY(image.pixelColor(inside(*map, other)) != at);
    }

    // The box offers what the adjustment made up and changed: the residual
    // before it on the segments, the changed flows on the flow rows.
    void offers_what_the_adjustment_did()
    {
        QComboBox* box = tab_->quantity_box();
        // findText returns -1 for a missing entry, which the next check rejects; the residual
        // label is built with fromUtf8 because it holds the non-ASCII "³".
        const int before = box->findText(QString::fromUtf8("Residual before adjustment (m³/s)"));
        const int changed = box->findText(QStringLiteral("Flow changed by the adjustment (% of its flow)"));
        QVERIFY(before >= 0 && changed >= 0);
        ResultsMapWidget* map = tab_->map();
        const RunResults& r = *tab_->results();

        box->setCurrentIndex(before);
        // An empty missing() means the view has data to draw, with no notice in its place.
        QVERIFY(map->missing().isEmpty());
        std::size_t best_row = 0, best_interval = 0;
        // residual_before is indexed by interval k, not by step, and the slider value set below is
        // used as that interval index.
        for (std::size_t k = 0; k < r.intervals(); ++k)
            for (std::size_t i = 0; i < r.segments; ++i)
                if (r.at(r.residual_before, k, i) > r.at(r.residual_before, best_interval, best_row)) best_row = i, best_interval = k;
        tab_->slider()->setValue(static_cast<int>(best_interval));
        QImage image = map->render(map->size());
        QVERIFY(near(image.pixelColor(inside(*map, best_row)), viridis(1.0)));
        QVERIFY(map->describe(best_row).contains("Residual before adjustment: "));

        // The widest changed line between two segments wears its share's colour;
        // the segments are plain.
        box->setCurrentIndex(changed);
        QVERIFY(map->missing().isEmpty());
        // pairs.size() marks "none found yet". Only pairs whose from and to are both above zero
        // count; they are one-based segment numbers, hence the - 1 passed to point_of below.
        std::size_t widest = r.pairs.size();
        for (std::size_t f = 0; f < r.pairs.size(); ++f)
            if (r.pairs[f].from > 0 && r.pairs[f].to > 0 &&
                (widest == r.pairs.size() || (*r.flow_changes)[f].total > (*r.flow_changes)[widest].total))
                widest = f;
        // The widest change must be strictly positive; otherwise its colour could not be told
        // apart from an unchanged line.
        QVERIFY(widest < r.pairs.size() && (*r.flow_changes)[widest].total > 0);
        image = map->render(map->size());
        // The line of a pair runs between the label points of its two segments, so their midpoint
        // lies on it.
        const QPointF middle = (map->point_of(static_cast<std::size_t>(r.pairs[widest].from) - 1) +
                                map->point_of(static_cast<std::size_t>(r.pairs[widest].to) - 1)) / 2;
        // share is a fraction and the scale takes percent: a share of 0.25 asks for colour(25).
        const QColor expected = map->scale().colour(100.0 * (*r.flow_changes)[widest].share);
        QVERIFY2(near(image.pixelColor(middle.toPoint()), expected),
                 qPrintable(image.pixelColor(middle.toPoint()).name() + " " + expected.name()));
        QVERIFY(near(image.pixelColor(inside(*map, 0) + QPoint(0, 8)), QColor(222, 222, 222)));
    }

    // A folder of an earlier version, without the residuals before the
    // adjustment or its changes, opens; the two views say what they need.
    void earlier_folder_says_the_new_views_need_a_newer_run()
    {
        const std::filesystem::path copy = std::filesystem::path(dir_.path().toStdString()) / "earlier";
        // A copy left by an earlier call is cleared first, because a recursive copy fails on files
        // that already exist.
        std::filesystem::remove_all(copy);
        std::filesystem::copy(output_.toStdString(), copy, std::filesystem::copy_options::recursive);
        std::filesystem::remove(copy / "Hydrodynamic Data" / "Flow Adjustment Changes.csv");
        const std::filesystem::path csv = copy / "Hydrodynamic Data" / "Water Balance.csv";
        QFile file(QString::fromStdString(csv.string()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Empty lines are skipped, so a trailing newline does not add an empty row.
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        file.close();
        // Each trimmed line keeps only its first six comma-separated fields (section 0 to 5), so
        // every later column is dropped from the water balance.
        for (QString& line : lines) line = line.trimmed().section(QLatin1Char(','), 0, 5);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The lines are joined again with CRLF, and the file ends with one.
        file.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        file.close();

        tab_->show_folder(QString::fromStdString(copy.string()));
        QTRY_VERIFY_WITH_TIMEOUT(!tab_->busy(), kWaitMs);
        QVERIFY(tab_->results() && !tab_->results()->has_before());
        for (const char* name : {"Residual before adjustment (m³/s)", "Flow changed by the adjustment (% of its flow)"}) {
            tab_->quantity_box()->setCurrentIndex(tab_->quantity_box()->findText(QString::fromUtf8(name)));
            // Each of the two views reports that it needs a newer run, and the map still renders
            // an image rather than a null one.
            QVERIFY2(tab_->map()->missing().contains("needs a run of a newer version"), name);
            QVERIFY(!tab_->map()->render(tab_->map()->size()).isNull());
        }
        // Index 1 (depth) is in the older folder, so it shows no notice.
        tab_->quantity_box()->setCurrentIndex(1);
        QVERIFY(tab_->map()->missing().isEmpty());
    }

    void folder_without_a_run_keeps_what_is_shown()
    {
        QTemporaryDir empty;
        tab_->show_folder(empty.path());
        QTRY_VERIFY_WITH_TIMEOUT(!tab_->busy(), kWaitMs);
        // The status both names the missing file and, below, the folder that is still shown.
        QVERIFY(tab_->status()->text().contains("holds no finished run: \"hydrolink.ctl\" is missing"));
        QVERIFY(tab_->status()->text().contains("Still shown: " + output_));
        QVERIFY(tab_->results());
        // The slider keeps the earlier run's 24 as its maximum.
        QCOMPARE(tab_->slider()->maximum(), 24);
    }

    void save_image_writes_png_and_svg()
    {
        // A segment is selected before saving, so the series plots drawn under the map have a
        // segment to show.
        QTest::mouseClick(tab_->map(), Qt::LeftButton, {}, inside(*tab_->map(), 3));
        const QString png = dir_.path() + "/picture.png", svg = dir_.path() + "/picture.svg";
        // The two calls below take one answer each: the first writes the PNG, the second the SVG.
        dialogs_->answers = {png, svg};
        tab_->save_image();
        tab_->save_image();
        const QImage image(png);
        QVERIFY(!image.isNull());
        // An image taller than the map shows the plots were laid out below it.
        QVERIFY(image.height() > tab_->map()->height());  // the plots are under the map
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<svg"));
        QVERIFY(text.contains("<path"));
    }

    // The window shows the run's folder in the tab when a run ends.
    void window_shows_its_run()
    {
        QTemporaryDir work;
        // The window test makes its own sample in its own temporary folder, apart from dir_.
        const SampleProject sample = make_sample_project((work.path() + "/sample").toStdString());
        MainWindow window(std::make_shared<ScriptedDialogs>());
        window.open_project(QString::fromStdString(sample.project_file));
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy(), kWaitMs);
        // Only an open project is loaded at this point; the Results tab stays empty until a run
        // ends.
        QVERIFY(!window.results_tab()->results());
        // Only the sample's outlet line is marked before the run starts.
        for (QListWidgetItem* item : window.boundary_list->findItems(kSampleOutletLine, Qt::MatchExactly))
            item->setSelected(true);
        window.run_button->click();
        // Both conditions are required: the window idle, and the tab holding results read from the
        // new run's folder.
        QTRY_VERIFY_WITH_TIMEOUT(!window.busy() && window.results_tab()->results(), kWaitMs);
        QCOMPARE(window.results_tab()->results()->segments, std::size_t(8));
        QCOMPARE(window.tabs->indexOf(window.results_tab()) >= 0, true);
    }

private:
    // dir_ lives as long as the test object, so output_ stays valid across every test function.
    QTemporaryDir dir_;
    QString output_;
    std::shared_ptr<ScriptedDialogs> dialogs_;
    std::unique_ptr<ResultsTab> tab_;
};

// QTEST_MAIN creates the application and runs every private slot in order; the moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(ResultsTabTest)
#include "results_tab_test.moc"
