// The flow review window under the offscreen platform: what it lists and
// draws, and saving the figure with the dialogs answered by the test.
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>
#include <cmath>
#include <memory>

#include "app/flow_review_window.h"
#include "filter/face_flow_filter.h"
#include "support/console.h"
#include "tests/app/scripted_dialogs.h"

using namespace QtCharts;
using vantrel::FlowReviewData;
using vantrel::FlowReviewWindow;

namespace {

// Silences console output while an instance lives. The constructor installs it as the console sink
// and the destructor sets the sink to nullptr, so it has to be alive across any call whose
// printing should be dropped. Its write discards the text and its flush reports false.
class QuietConsole : public vantrel::ConsoleSink {
public:
    QuietConsole() { vantrel::set_console_sink(this); }
    ~QuietConsole() override { vantrel::set_console_sink(nullptr); }
    void write(std::string_view) override {}
    bool flush() override { return false; }
};

// The review series of a filtered 30 x 250 array whose faces all differ.
std::shared_ptr<const FlowReviewData> review_of_250_faces(double level = 0.0)
{
    // Builds the raw input as a float array in row-major order: one row per time step, one column
    // per face, so the value for step t and face f sits at t * 250 + f.
    vantrel::TypedArray<float> flow;
    flow.shape = {30, 250};
    flow.data.resize(30 * 250);
    // Each value is level + 3f + 10 sin(1.1t + f) + (t % 4). The 3f term gives every face its own
    // height. For example, face 99 sits about 297 above face 0, which the axis test relies on. The
    // sine adds up to ±10 and t % 4 adds 0 to 3. Traced for face 2 at t = 0 with level 0: 6 + 10
    // sin(2) ≈ 15.09.
    for (std::size_t t = 0; t < 30; ++t)
        for (std::size_t f = 0; f < 250; ++f)
            flow.data[t * 250 + f] = static_cast<float>(level + 3.0 * f + 10.0 * std::sin(1.1 * t + f) + (t % 4));
    vantrel::AnyArray any = flow;
    // Declared before the filtering call so it is alive during the call and keeps any console
    // output of the filtering out of the test log. It is destroyed when the function returns.
    QuietConsole quiet;
    // The filtered result is shared as const. Tests that need to change a field first copy it with
    // make_shared<FlowReviewData>(*review_of_250_faces()), so one test's edits never reach
    // another's data.
    return std::make_shared<const FlowReviewData>(
        vantrel::filter_flow_columns(any, vantrel::butterworth_lowpass_design(0.8, 10)));
}

// Collects the chart's series in the chart's own order. The tests take index 0 as the unfiltered
// line and index 1 as the filtered one. qobject_cast gives nullptr for any series that is not a
// QLineSeries, so callers assume every series is a line.
QList<QLineSeries*> lines(FlowReviewWindow& w)
{
    QList<QLineSeries*> out;
    for (QAbstractSeries* s : w.plot_canvas->chart()->series()) out << qobject_cast<QLineSeries*>(s);
    return out;
}

// The y values in point order, so a drawn line can be compared exactly, with ==, against a face's
// stored values vector. This only holds if the window hands the values to the chart unchanged.
std::vector<double> ys(const QLineSeries* s)
{
    std::vector<double> out;
    for (const QPointF& p : s->pointsVector()) out.push_back(p.y());
    return out;
}

// Returns the title of the single axis of one orientation. With zero or several axes it returns
// text such as "<2 axes>", so a QCOMPARE failure shows the count instead of calling front() on an
// empty list.
QString axis_title(FlowReviewWindow& w, Qt::Orientation o)
{
    const auto axes = w.plot_canvas->chart()->axes(o);
    return axes.size() == 1 ? axes.front()->titleText() : QStringLiteral("<%1 axes>").arg(axes.size());
}

// Counts pixels whose grey level is below 160 on the 0 to 255 scale. The save test takes more than
// 5000 such pixels as proof that lines and text were drawn into the written file.
int dark_pixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 160;
    return n;
}

}  // namespace

// Each private slot is one test function, run in declaration order by QTEST_MAIN. Slots ending in
// _data supply the rows for the slot of the same name.
class FlowReviewWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Checks that set_flow_data alone, with no selection by the user, draws face 0 and lays out
    // the window.
    void firstFaceDrawnAtOnce()
    {
        const auto data = review_of_250_faces();
        FlowReviewWindow w(std::make_shared<ScriptedDialogs>());
        w.set_flow_data(data);
        w.show();
        // Waits until the window is shown on the offscreen platform, so geometry and sizes below
        // are those of the laid-out window.
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        QCOMPARE(w.objectName(), QStringLiteral("SecondWindow"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Flow Graph"));
        QVERIFY(!w.isModal());
        QCOMPARE(w.face_selector->objectName(), QStringLiteral("comboBox"));
        QCOMPARE(w.plot_canvas->objectName(), QStringLiteral("plot_canvas"));
        // The selector must sit wholly above the canvas: its bottom edge is above the canvas's top
        // edge.
        QVERIFY(w.face_selector->geometry().bottom() < w.plot_canvas->geometry().top());
        QCOMPARE(w.plot_canvas->size(), QSize(500, 400));
        // Only 100 of the 250 faces are listed for this data, each labelled by its bare index.
        // Area-qualified labels only appear in everyFaceOfThePlanIsOffered, whose data carries an
        // area and cell details.
        QCOMPARE(w.face_selector->count(), 100);
        for (int i = 0; i < 100; ++i) QCOMPARE(w.face_selector->itemText(i), QString::number(i));
        QCOMPARE(w.face_selector->currentText(), QStringLiteral("0"));

        const auto drawn = lines(w);
        QCOMPARE(drawn.size(), 2);
        QCOMPARE(drawn[0]->name(), QStringLiteral("Unfiltered Data"));
        QCOMPARE(drawn[1]->name(), QStringLiteral("Filtered Data"));
        // Exact equality of face 0's drawn y values with its stored unfiltered series, and on the
        // next line with its filtered series.
        QVERIFY(ys(drawn[0]) == data->unfiltered_flow_data[0].values);
        QVERIFY(ys(drawn[1]) == data->flow_data[0].values);
        // Without ReviewAxes the x values are step indices: 30 steps give 0 to 29.
        QCOMPARE(drawn[0]->pointsVector().front().x(), 0.0);
        QCOMPARE(drawn[0]->pointsVector().back().x(), 29.0);
        QVERIFY(drawn[0]->color() != drawn[1]->color());
        QVERIFY(w.plot_canvas->chart()->legend()->isVisible());
        QCOMPARE(w.plot_canvas->chart()->legend()->markers().size(), 2);

        QCOMPARE(axis_title(w, Qt::Horizontal), QStringLiteral("Time"));
        QCOMPARE(axis_title(w, Qt::Vertical), QStringLiteral("Flow"));
        auto* x = qobject_cast<QValueAxis*>(w.plot_canvas->chart()->axes(Qt::Horizontal).front());
        auto* y = qobject_cast<QValueAxis*>(w.plot_canvas->chart()->axes(Qt::Vertical).front());
        QCOMPARE(x->min(), 0.0);
        QCOMPARE(x->max(), 29.0);
        // Finds the smallest and largest value over both drawn series, to check the flow axis
        // range against them.
        double low = INFINITY, high = -INFINITY;
        for (const auto* series : {&data->flow_data[0].values, &data->unfiltered_flow_data[0].values})
            for (double v : *series) low = std::min(low, v), high = std::max(high, v);
        // The vertical axis must contain every value, with padding under 20% of the span on each
        // side. For values from 10 to 20, min must lie in (8, 10] and max in [20, 22).
        QVERIFY(y->min() <= low && y->min() > low - 0.2 * (high - low));
        QVERIFY(y->max() >= high && y->max() < high + 0.2 * (high - low));

        // The figure follows the window's size.
        w.resize(w.width() + 200, w.height() + 100);
        // QTRY_COMPARE polls while processing events, because the layout applies the resize
        // through events. Growing the window by 200 x 100 must grow the 500 x 400 canvas by the
        // same amounts, so the canvas takes all the added space.
        QTRY_COMPARE(w.plot_canvas->size(), QSize(700, 500));
    }

    // Rows give the plan path, cutoff, sampling rate and the expected title. The title keeps only
    // the file name, even when the folder holds spaces. A whole cutoff such as 2.0 is written as
    // "2.0", not "2". The empty-plan row leaves origin unset and expects an empty title.
    void chartTitleNamesThePlanAndCutoff_data()
    {
        QTest::addColumn<QString>("plan");  // "": no origin known
        QTest::addColumn<double>("cutoff");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("title");
        QTest::newRow("path with spaces") << "/runs/Bay A/Bay.p03.hdf" << 0.25 << 20
                                          << "Filtered from Bay.p03.hdf with cutoff 0.25 and sampling rate 20";
        QTest::newRow("whole cutoff") << "/runs/plan.p01.hdf" << 2.0 << 10
                                      << "Filtered from plan.p01.hdf with cutoff 2.0 and sampling rate 10";
        QTest::newRow("origin unknown") << "" << 0.8 << 10 << "";
    }
    void chartTitleNamesThePlanAndCutoff()
    {
        QFETCH(QString, plan);
        QFETCH(double, cutoff);
        QFETCH(int, rate);
        QFETCH(QString, title);
        // The shared data is const, so it is copied into a mutable FlowReviewData before origin is
        // set.
        auto data = std::make_shared<FlowReviewData>(*review_of_250_faces());
        if (!plan.isEmpty())
            data->origin = vantrel::FilterOrigin{{}, plan.toStdString(), vantrel::SettingNumber::real(cutoff), rate};
        FlowReviewWindow w(std::make_shared<ScriptedDialogs>());
        w.set_flow_data(data);
        // review_title is checked on its own first. The chart title then has to be "Face N" alone
        // or "Face N<br>" followed by that text, where <br> breaks the line in the chart's
        // rich-text title.
        QCOMPARE(vantrel::review_title(*data), title);
        // The face drawn heads the title, so a saved figure names it.
        QCOMPARE(w.plot_canvas->chart()->title(), title.isEmpty() ? QStringLiteral("Face 0") : "Face 0<br>" + title);
        // Choosing another face rewrites the title's first line, here to "Face 42".
        w.face_selector->setCurrentIndex(42);
        QVERIFY(w.plot_canvas->chart()->title().startsWith(QStringLiteral("Face 42")));
        // The whole path where the title has room for the file name only.
        QCOMPARE(w.plot_canvas->toolTip(), plan);
        // Retitling must not add or drop series: the two lines remain.
        QCOMPARE(lines(w).size(), 2);
    }

    void everyFaceOfThePlanIsOffered()
    {
        // 300 faces over 30 steps, kept as the filter keeps them: the first
        // 100 series, and every face's rows; face 137 carries the most.
        const std::size_t steps = 30, faces = 300;
        // Brace-initialised with the shape {30, 300} and 9000 zeros. The loop below fills it, and
        // the filtered copy on the next line starts from the same shape.
        vantrel::TypedArray<float> raw{{steps, faces}, std::vector<float>(steps * faces)};
        vantrel::TypedArray<float> filtered = raw;
        auto data = std::make_shared<FlowReviewData>();
        for (std::size_t t = 0; t < steps; ++t)
            for (std::size_t f = 0; f < faces; ++f) {
                // The raw value is f % 50 + (t % 3), plus 500 for face 137. Face 137 therefore
                // peaks at 37 + 500 + 2 = 539, against at most 49 + 2 = 51 for any other face. Its
                // filtered value uses a flat 1 in place of t % 3.
                raw.data[t * faces + f] = float(f % 50) + (f == 137 ? 500.0f : 0.0f) + float(t % 3);
                filtered.data[t * faces + f] = float(f % 50) + (f == 137 ? 500.0f : 0.0f) + 1.0f;
            }
        const vantrel::AnyArray raw_rows = raw, filtered_rows = filtered;
        for (std::size_t f = 0; f < faces; ++f) {
            // Largest raw value over the steps, starting from 0. This is safe here because every
            // value is non-negative. For face 137 it is 539, which is why the window opens on
            // index 137 below.
            double largest = 0;
            for (std::size_t t = 0; t < steps; ++t) largest = std::max(largest, double(raw.data[t * faces + f]));
            data->largest_flow.push_back(largest);
            data->first_cell.push_back(static_cast<long long>(f));
            // A second cell of -1 is shown as "none". Every face divisible by 7 gets it, such as 7
            // and 140. Face 137 gets 138.
            data->second_cell.push_back(f % 7 == 0 ? -1 : static_cast<long long>(f + 1));
            // The centre x is 1000 + f. The centre y of 2000.26 is shown to one decimal, as 2000.3
            // in the expected labels.
            data->centre_x.push_back(1000.0 + f);
            data->centre_y.push_back(2000.26);
        }
        // Only faces 0 to 99 get stored series, each named by its index as a string.
        for (std::size_t f = 0; f < 100; ++f) {
            vantrel::FaceSeries r{std::to_string(f), {}}, g{std::to_string(f), {}};
            for (std::size_t t = 0; t < steps; ++t) {
                r.values.push_back(raw.data[t * faces + f]);
                g.values.push_back(filtered.data[t * faces + f]);
            }
            data->unfiltered_flow_data.push_back(r);
            data->flow_data.push_back(g);
        }
        // The row sources hold all 300 columns of both arrays, so faces past the stored 100 can
        // still be drawn.
        data->raw_rows = vantrel::RowSource(raw_rows);
        data->filtered_rows = vantrel::RowSource(filtered_rows);
        // With an area name and several_areas set, each label is prefixed with "Pond: ".
        data->area = "Pond";
        data->several_areas = true;

        FlowReviewWindow w(std::make_shared<ScriptedDialogs>());
        w.set_flow_data(data);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.face_selector->count(), int(faces));
        // The window starts on face 137, the face with the largest flow (539), not on face 0.
        QCOMPARE(w.face_selector->currentIndex(), 137);
        // Label format: "area: index (cells first and second; x X, y Y)", with one decimal for
        // each coordinate.
        QCOMPARE(w.face_selector->itemText(137), QStringLiteral("Pond: 137 (cells 137 and 138; x 1137.0, y 2000.3)"));
        QCOMPARE(w.face_selector->itemText(140), QStringLiteral("Pond: 140 (cells 140 and none; x 1140.0, y 2000.3)"));
        // Beyond the first 100 faces, the series come from the rows.
        std::vector<double> expected;
        for (std::size_t t = 0; t < steps; ++t) expected.push_back(raw.data[t * faces + 137]);
        // Face 137 lies past the stored series, so its raw line must equal column 137 read from
        // the raw array.
        QVERIFY(ys(lines(w)[0]) == expected);

        // A typed face is exactly that face, never one it begins or a number without its area.
        const struct {
            QString typed;
            int face;
        } typed[] = {{"Pond: 13", 13}, {"Pond: 250", 250}, {"Pond: 2500", 250}, {"25", 250}, {"Pond: 7", 7}};
        for (const auto& c : typed) {
            // Cleared before each case so typing starts from empty text. The selection itself
            // carries over from the case before.
            w.face_selector->lineEdit()->clear();
            QTest::keyClicks(w.face_selector->lineEdit(), c.typed);
            QCOMPARE(w.face_selector->currentIndex(), c.face);
        }
        std::vector<double> seventh;
        for (std::size_t t = 0; t < steps; ++t) seventh.push_back(filtered.data[t * faces + 7]);
        // After "Pond: 7" the filtered line is face 7's column of the filtered array.
        QVERIFY(ys(lines(w)[1]) == seventh);
        // Tab leaves the edit. The text is then completed to face 7's full label.
        QTest::keyClick(w.face_selector->lineEdit(), Qt::Key_Tab);
        QCOMPARE(w.face_selector->currentText(), QStringLiteral("Pond: 7 (cells 7 and none; x 1007.0, y 2000.3)"));
        // The chart title uses the full area-qualified label, not the bare index.
        QVERIFY(w.plot_canvas->chart()->title().startsWith(QStringLiteral("Face Pond: 7")));
    }

    // Items here are "0" to "99". Typing "250" selects 25 at "25", then "250" matches no item, so
    // 25 stays. "100" likewise stops at 10.
    void typedFaceNumbersMatchWhole_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("face");
        QTest::newRow("25 is face 25") << "25" << 25;
        QTest::newRow("2 is face 2") << "2" << 2;
        QTest::newRow("99, the last") << "99" << 99;
        QTest::newRow("250 is no face: 25 stays") << "250" << 25;
        QTest::newRow("100 is no face: 10 stays") << "100" << 10;
    }
    void typedFaceNumbersMatchWhole()
    {
        QFETCH(QString, typed);
        QFETCH(int, face);
        const auto data = review_of_250_faces();
        FlowReviewWindow w(std::make_shared<ScriptedDialogs>());
        w.set_flow_data(data);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // lineEdit() exists only on an editable combo box, so this must hold before typing.
        QVERIFY(w.face_selector->isEditable());
        w.face_selector->lineEdit()->clear();
        QTest::keyClicks(w.face_selector->lineEdit(), typed);
        QCOMPARE(w.face_selector->currentIndex(), face);
        // The drawn filtered line follows the selected index, including one kept from a shorter
        // prefix.
        QVERIFY(ys(lines(w)[1]) == data->flow_data[face].values);
        // Leaving the box on a number that is no face shows the face drawn.
        QTest::keyClick(w.face_selector->lineEdit(), Qt::Key_Tab);
        // For "250" the text after Tab is "25", the label of the face still drawn.
        QCOMPARE(w.face_selector->currentText(), QString::number(face));
    }

    // The interval is in seconds. A 600 s step expects "MM-dd HH:mm" labels and an 86400 s step
    // expects "yyyy-MM-dd".
    void axesShowDateTimesAndTheFlowUnit_data()
    {
        QTest::addColumn<double>("interval");
        QTest::addColumn<QString>("format");
        QTest::newRow("10-minute steps: hours shown") << 600.0 << "MM-dd HH:mm";
        QTest::newRow("daily steps: dates shown") << 86400.0 << "yyyy-MM-dd";
    }
    void axesShowDateTimesAndTheFlowUnit()
    {
        QFETCH(double, interval);
        QFETCH(QString, format);
        // A UTC start, so the expected ends computed with addSecs do not depend on the machine's
        // time zone.
        const QDateTime start(QDate(2021, 3, 28), QTime(0, 30), Qt::UTC);
        FlowReviewWindow w(std::make_shared<ScriptedDialogs>());
        // With ReviewAxes the x axis becomes a QDateTimeAxis starting at start, stepping by
        // interval, with the unit appended to the flow title.
        w.set_flow_data(review_of_250_faces(), vantrel::ReviewAxes{start, interval, QStringLiteral("ft³/s")});
        const auto horizontal = w.plot_canvas->chart()->axes(Qt::Horizontal);
        QCOMPARE(horizontal.size(), 1);
        auto* x = qobject_cast<QDateTimeAxis*>(horizontal.front());
        QVERIFY(x);
        QCOMPARE(x->titleText(), QStringLiteral("Time"));
        QCOMPARE(x->format(), format);
        QCOMPARE(x->min(), start);
        // The last of 30 points is 29 intervals after the start. At 600 s that is 17400 s, ending
        // at 05:20 on the same day. At 86400 s it ends 29 days later.
        QCOMPARE(x->max(), start.addSecs(qint64(29 * interval)));
        const auto drawn = lines(w);
        // QDateTimeAxis works in milliseconds since the epoch, so point 3's x is that count for
        // start + 3 intervals.
        QCOMPARE(drawn[0]->pointsVector()[3].x(), double(start.addSecs(qint64(3 * interval)).toMSecsSinceEpoch()));
        // The unit appears in parentheses after "Flow".
        QCOMPARE(axis_title(w, Qt::Vertical), QStringLiteral("Flow (ft³/s)"));
    }

    void anotherSelectionReplacesBothLines()
    {
        const auto data = review_of_250_faces();
        FlowReviewWindow w(std::make_shared<ScriptedDialogs>());
        w.set_flow_data(data);
        const auto first = lines(w);
        QCOMPARE(first.size(), 2);
        const QColor raw_colour = first[0]->color(), filtered_colour = first[1]->color();
        // The flow axis top at face 0, kept to show later that the axis rescales.
        const double first_top = qobject_cast<QValueAxis*>(w.plot_canvas->chart()->axes(Qt::Vertical).front())->max();

        // Faces chosen out of order. After each choice there must still be exactly two series,
        // with the same names and colours, two legend markers and two axes: nothing accumulates
        // from earlier drawings.
        for (int face : {57, 99, 3}) {
            w.face_selector->setCurrentIndex(face);
            const auto drawn = lines(w);
            QCOMPARE(drawn.size(), 2);
            QCOMPARE(drawn[0]->name(), QStringLiteral("Unfiltered Data"));
            QCOMPARE(drawn[1]->name(), QStringLiteral("Filtered Data"));
            QVERIFY(ys(drawn[0]) == data->unfiltered_flow_data[face].values);
            QVERIFY(ys(drawn[1]) == data->flow_data[face].values);
            QCOMPARE(drawn[0]->color(), raw_colour);
            QCOMPARE(drawn[1]->color(), filtered_colour);
            QCOMPARE(w.plot_canvas->chart()->legend()->markers().size(), 2);
            QCOMPARE(w.plot_canvas->chart()->axes().size(), 2);
        }
        // Face 99 lies about 300 above face 0: the flow axis moved with it.
        w.face_selector->setCurrentIndex(99);
        // Face 99 carries the 3f offset of 297, so the axis top must rise by more than 200.
        QVERIFY(qobject_cast<QValueAxis*>(w.plot_canvas->chart()->axes(Qt::Vertical).front())->max() > first_top + 200);
    }

    // Removes the raw series at position 1. Face 2's series then sits where face 1's was, and the
    // raw list has 99 entries against 100 filtered.
    void aFaceMissingFromTheRawSeriesIsNotDrawn()
    {
        auto data = std::make_shared<FlowReviewData>(*review_of_250_faces());
        data->unfiltered_flow_data.erase(data->unfiltered_flow_data.begin() + 1);
        FlowReviewWindow w(std::make_shared<ScriptedDialogs>());
        w.set_flow_data(data);
        // Face 0's filtered line, drawn at start.
        const std::vector<double> face0 = ys(lines(w)[1]);
        w.face_selector->setCurrentIndex(1);
        QCOMPARE(lines(w).size(), 2);
        // Choosing face 1, which now has no raw series, leaves the earlier drawing of face 0 in
        // place, still with two lines. It does not pair series by position.
        QVERIFY(ys(lines(w)[1]) == face0);
    }

    void savesTheFigureAtThreeHundredDotsPerInch()
    {
        QTemporaryDir dir;
        auto dialogs = std::make_shared<ScriptedDialogs>();
        FlowReviewWindow w(dialogs);
        w.set_flow_data(review_of_250_faces());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The canvas is at its 500 x 400 default before saving. The saved image is expected at
        // three times that in each direction.
        QCOMPARE(w.plot_canvas->size(), QSize(500, 400));

        // The menu bar holds one menu, File, and the save action is reached through the window's
        // member.
        QCOMPARE(w.menuBar()->actions().size(), 1);
        QCOMPARE(w.menuBar()->actions().front()->text(), QStringLiteral("File"));
        QCOMPARE(w.save_figure_action->text(), QStringLiteral("Save Figure"));

        struct Case {
            QString answer;
            QString written;
            QByteArray format;
        };
        // A .jpg answer is written as JPEG. An answer without a suffix gets ".png" appended. An
        // upper-case ".PNG" is kept as typed and written as PNG.
        for (const Case& c : {Case{dir.filePath("figure.jpg"), dir.filePath("figure.jpg"), "jpeg"},
                              Case{dir.filePath("name"), dir.filePath("name.png"), "png"},
                              Case{dir.filePath("upper.PNG"), dir.filePath("upper.PNG"), "png"}}) {
            // ScriptedDialogs answers the file dialog from this queue, so the answer is pushed
            // before the action is triggered.
            dialogs->answers.push_back(c.answer);
            w.save_figure_action->trigger();
            QImageReader reader(c.written);
            // QImageReader reports the format it finds for the written file, so the written format
            // is checked, not just the name.
            QCOMPARE(reader.format(), c.format);
            QCOMPARE(reader.size(), QSize(1500, 1200));
            const QImage image = reader.read();
            // dotsPerMeterX times 0.0254 converts to dots per inch: about 11811 dots per metre
            // rounds to 300.
            QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 300);
            // Not blank: the lines and labels are in it.
            QVERIFY(dark_pixels(image) > 5000);
        }
        // Only "name.png" is written, never the bare "name" that was answered.
        QVERIFY(!QFile::exists(dir.filePath("name")));
        QCOMPARE(dialogs->asked.size(), 3);
        // Each request is recorded as "title|folder|filter". The first has an empty folder between
        // the bars.
        QCOMPARE(dialogs->asked.front(),
                 QStringLiteral("Save Figure||PNG Files (*.png);;JPEG Files (*.jpg);;All Files (*)"));
        // The next save starts in the folder of the last.
        dialogs->answers.push_back(QString());
        // An empty answer stands for a cancelled dialog. The request still records the folder of
        // the last save.
        w.save_figure_action->trigger();
        QCOMPARE(dialogs->asked.back(),
                 "Save Figure|" + dir.path() + "|PNG Files (*.png);;JPEG Files (*.jpg);;All Files (*)");
        QVERIFY(dialogs->messages.empty());

        // Cancelled: nothing written, nothing said.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
        QVERIFY(dialogs->messages.empty());
    }

    // Each bad answer must give exactly one critical message saying "Nothing was saved", and
    // create no file in the folder.
    void aFailedSaveSaysSoAndTheWindowStaysUsable()
    {
        QTemporaryDir dir;
        auto dialogs = std::make_shared<ScriptedDialogs>();
        FlowReviewWindow w(dialogs);
        w.set_flow_data(review_of_250_faces());
        w.show();
        // An unknown suffix and a missing folder each fail the save.
        for (const QString& answer : {dir.filePath("figure.xyz"), dir.filePath("no such folder/figure.png")}) {
            // Cleared before each answer, so the count of one applies to that attempt alone.
            dialogs->messages.clear();
            dialogs->answers.push_back(answer);
            w.save_figure_action->trigger();
            QCOMPARE(int(dialogs->messages.size()), 1);
            QCOMPARE(dialogs->messages[0].kind, vantrel::MessageKind::Critical);
            QVERIFY2(dialogs->messages[0].text.contains(QStringLiteral("Nothing was saved")),
                     qPrintable(dialogs->messages[0].text));
            QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        }
        // After both failures the window is still shown, redraws on selection and saves a later
        // valid answer.
        QVERIFY(w.isVisible());
        w.face_selector->setCurrentIndex(4);
        QCOMPARE(lines(w).size(), 2);
        dialogs->answers.push_back(dir.filePath("after.png"));
        w.save_figure_action->trigger();
        QVERIFY(QFile::exists(dir.filePath("after.png")));
    }
};

// Creates the application object and runs every test slot. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(FlowReviewWindowTest)
#include "flow_review_window_test.moc"
