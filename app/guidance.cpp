/*
 * Builds the texts and sizes the main window shows without holding any state of its own. It covers
 * unit words picked from the unit box or the plan, lists of still-missing inputs that feed the Run
 * tooltip and the save refusal, tooltips that explain the filter cutoff and the minimums, labels
 * for recent projects, and timestamped markers around a run in the log pane.
 */
#include "app/guidance.h"

#include <QFileInfo>
#include <cmath>

#include "convert/run_driver.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

// Only the project's file name is added, not its folder; an empty project path leaves the line
// unchanged.
QString with_project(const QString& line, const QString& project)
{
    if (project.isEmpty()) return line;
    return line + QStringLiteral(" · project %1").arg(QFileInfo(project).fileName());
}

// A fixed pattern, so log markers read the same whatever the desktop's locale.
QString stamp(const QDateTime& when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

// An invalid or empty available area returns the designed size unchanged. Otherwise the cap is the
// available area less a 16 by 40 frame, but never below 320 by 240. For example, 1200x900 designed
// on 1280x800 available gives 1200x760, and on 300x200 available it gives 320x240.
QSize fitted_window_size(const QSize& designed, const QSize& available)
{
    if (!available.isValid() || available.isEmpty()) return designed;
    // The title bar and borders a window manager adds around the window.
    const QSize frame(16, 40);
    return designed.boundedTo((available - frame).expandedTo(QSize(320, 240)));
}

UnitWords unit_words(const std::string& unit)
{
    // Only the exact text "English" selects feet; any other value, empty or misspelt included,
    // falls back to metric words.
    if (unit == "English")
        return {QStringLiteral("feet"), QStringLiteral("cubic feet"), QStringLiteral("ft³/s")};
    return {QStringLiteral("metres"), QStringLiteral("cubic metres"), QStringLiteral("m³/s")};
}

QString plan_flow_unit(const std::optional<std::string>& plan_units, const std::string& unit)
{
    // The plan's own units name wins when it is one of these two. "SI Units" is looked up as
    // "Standard", giving m³/s, and any other or absent value uses the unit box.
    if (plan_units == std::optional<std::string>("SI Units")) return unit_words("Standard").flow;
    if (plan_units == std::optional<std::string>("US Customary")) return unit_words("English").flow;
    return unit_words(unit).flow;
}

QStringList missing_run_inputs(const RunInputs& inputs, const RunSettings& settings)
{
    QStringList missing;
    if (!inputs.cell_layer) missing << QStringLiteral("HEC-RAS 2D Grid (.shp)");
    if (!inputs.wasp_grid) missing << QStringLiteral("WASP Grid (.shp)");
    if (!inputs.plan) missing << QStringLiteral("HEC-RAS 2D Plan Output (.hdf)");
    // An output folder set to an empty string counts as missing, the same as an unset one.
    if (!settings.output_folder || settings.output_folder->empty()) missing << QStringLiteral("Output Folder");
    return missing;
}

QStringList missing_project_values(const RunInputs& inputs, const RunSettings& settings)
{
    // The two extra values are appended after the run inputs, so the list keeps the order in which
    // Run names them.
    QStringList missing = missing_run_inputs(inputs, settings);
    if (!settings.time_step_text) missing << QStringLiteral("HEC-RAS 2D Output Timestep (Second)");
    if (!settings.start) missing << QStringLiteral("Hydrodynamic Simulation Start Date");
    return missing;
}

QString unsaved_project_text(const QStringList& missing)
{
    return QStringLiteral("The project cannot be saved until these are set: %1.").arg(missing.join(QStringLiteral(", ")));
}

QStringList recent_project_labels(const QStringList& paths)
{
    QStringList labels;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        int same = 0;
        for (const QString& other : paths) same += QFileInfo(other).fileName() == name;
        labels << (same > 1 ? QStringLiteral("%1 (%2)").arg(name, QFileInfo(path).absolutePath()) : name);
    }
    return labels;
}

QString run_tooltip(const QStringList& missing)
{
    if (missing.isEmpty())
        return QStringLiteral("Convert the plan into WASP hydrodynamic input in the output folder (Ctrl+R). "
                              "Mark the outlet boundary lines first.");
    return QStringLiteral("Still to choose: %1").arg(missing.join(QStringLiteral(", ")));
}

QString filter_tooltip(double cutoff, int sampling_rate, std::optional<double> interval_seconds)
{
    QString text = QStringLiteral(
        "Low-pass filter of the face flows. Only the ratio of the cutoff to half the sampling rate "
        "matters; it must lie between 0 and 1.");
    // A sampling rate of zero or less gives NaN, which fails the range test below just as a ratio
    // outside 0 to 1 does.
    const double ratio = sampling_rate > 0 ? cutoff / (0.5 * sampling_rate) : NAN;
    if (!(ratio > 0.0 && ratio < 1.0)) return text + QStringLiteral(" Now it does not.");
    if (!interval_seconds) return text + QStringLiteral(" Choose the plan to see what it means in hours.");
    // The cutoff frequency is ratio x the Nyquist frequency 1 / (2 x interval).
    const double period_hours = 2.0 * *interval_seconds / ratio / 3600.0;
    return text + QStringLiteral(" With the plan's interval of %1 s, variations faster than about %2 hours "
                                 "are removed.")
                      .arg(QString::fromStdString(number_text(*interval_seconds)),
                           QString::number(period_hours, 'g', 3));
}

QString minimum_depth_tooltip(const std::string& unit)
{
    // The threshold is always in metres; for English units the tooltip adds that depths are
    // converted first.
    QString text = QStringLiteral("A segment depth below this is written as this depth in the WASP input, in metres");
    if (unit == "English") text += QStringLiteral(" (the depths are converted from feet before it applies)");
    return text + QStringLiteral(".");
}

QString minimum_volume_label_text(const std::string& unit)
{
    return QStringLiteral("Minimum Volume for WASP Segments (%1)").arg(unit_words(unit).volume);
}

QString minimum_volume_tooltip(const std::string& unit)
{
    return QStringLiteral("Every segment volume below this (or missing) is raised to it, in %1 as in the "
                          "HEC-RAS results, before aggregation and adjustment.")
        .arg(unit_words(unit).volume);
}

QString run_start_marker(const QDateTime& when, const QString& project)
{
    return with_project(QStringLiteral("━━ Run started %1").arg(stamp(when)), project);
}

QString run_end_marker(const QDateTime& when, const QString& project, const QString& outcome)
{
    return with_project(QStringLiteral("━━ Run ended %1: %2").arg(stamp(when), outcome), project);
}

// The integer is compared with each RunOutcome value. The window's -1 for "not said", and any
// value not listed, reads "finished".
QString run_outcome_text(int outcome)
{
    switch (outcome) {
    case static_cast<int>(RunOutcome::Complete): return QStringLiteral("completed");
    case static_cast<int>(RunOutcome::NoSegments): return QStringLiteral("stopped, no segments were built");
    case static_cast<int>(RunOutcome::AggregationFailed): return QStringLiteral("stopped, the aggregation failed");
    case static_cast<int>(RunOutcome::Failed): return QStringLiteral("failed");
    case static_cast<int>(RunOutcome::Cancelled): return QStringLiteral("cancelled");
    default: return QStringLiteral("finished");
    }
}

}  // namespace vantrel
