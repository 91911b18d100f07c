#pragma once
// "Run Report.pdf": a finished run's inputs and settings beside the water
// its flows leave unexplained before and after the adjustment and HEC-RAS's
// own volume accounting; the segments coloured by mean depth, by largest
// water-balance residual and by the water unexplained before the
// adjustment; the flow rows the adjustment changed; the boundary flows over
// time; and the ten segments with the largest through-flow and the ten with
// the largest residual with small plots of their series, each segment's
// once. The maps carry their coordinates at the frame and a scale bar.
#include <QByteArray>
#include <string>

#include "results/run_results.h"

namespace vantrel {

inline constexpr const char* kRunReportName = "Run Report.pdf";

// The PDF's bytes; needs a QGuiApplication (fonts).
QByteArray run_report_pdf(const RunResults& results);

// Writes the report at path whole or not at all (support/atomic_file.h);
// throws WriteError naming path.
void write_run_report(const RunResults& results, const std::string& path);

}  // namespace vantrel
