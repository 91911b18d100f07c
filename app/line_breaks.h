#pragma once
// Console text may end lines with LF, CR or CR LF; the log pane starts one new
// line for each, also when a CR LF pair arrives split over two writes.
#include <QString>

namespace vantrel {

class LineBreaks {
public:
    // The text with every line end as one LF.
    QString normalise(const QString& text);

private:
    bool after_cr_ = false;
};

}  // namespace vantrel
