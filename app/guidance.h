#pragma once
// What the window tells a user in place: tooltips whose units follow the
// unit box and the plan, what Run still needs, and the lines that mark a
// run's start and end in the log pane. Plain functions, so the texts can be
// checked without a window.
#include <QDateTime>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "settings/run_snapshot.h"

namespace vantrel {

// The window's opening size: the designed one, made smaller where the
// screen's free area (less room for the window's frame) is smaller.
QSize fitted_window_size(const QSize& designed, const QSize& available);

// The words for the results' units under a unit box value ("Standard" or
// "English"): length "metres", volume "cubic metres", flow "m³/s"; in feet otherwise.
struct UnitWords {
    QString length;
    QString volume;
    QString flow;
};
UnitWords unit_words(const std::string& unit);

// The flow unit of a plan's face flows: its units system when it names one,
// the unit box's otherwise.
QString plan_flow_unit(const std::optional<std::string>& plan_units, const std::string& unit);

// The inputs Run needs that are not chosen yet, named as their buttons are.
QStringList missing_run_inputs(const RunInputs& inputs, const RunSettings& settings);

// The values a project file needs that are not set yet: the inputs Run
// needs, the output time step and the start date, named as on the form.
QStringList missing_project_values(const RunInputs& inputs, const RunSettings& settings);
// Why a project cannot be saved while those values are missing.
QString unsaved_project_text(const QStringList& missing);

// The Open Recent entries for these paths: the file name, and the folder
// beside it where two share a name.
QStringList recent_project_labels(const QStringList& paths);

// The run button's tooltip: what it does, or what is still to choose.
QString run_tooltip(const QStringList& missing);

// What the filter's cutoff means: the period in hours below which flow
// variations are removed, for the plan's output interval when known.
QString filter_tooltip(double cutoff, int sampling_rate, std::optional<double> interval_seconds);

// The volume label's text under the unit box, in the units its tooltip names.
QString minimum_volume_label_text(const std::string& unit);

// Tooltips that depend on the unit box.
QString minimum_depth_tooltip(const std::string& unit);
QString minimum_volume_tooltip(const std::string& unit);

// The line the window adds to the log pane where a run starts or ends;
// project is the project file's path, empty when there is none.
QString run_start_marker(const QDateTime& when, const QString& project);
QString run_end_marker(const QDateTime& when, const QString& project, const QString& outcome);
// How a run ended, for its end marker: outcome is a RunOutcome, or -1 when
// the run function did not say.
QString run_outcome_text(int outcome);

}  // namespace vantrel
