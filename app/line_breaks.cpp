/*
 * Turns CR, LF and CR LF into single LFs. after_cr_ persists between calls, so an LF that starts
 * the next chunk right after a CR is dropped rather than adding a second line.
 */
#include "app/line_breaks.h"

namespace vantrel {

QString LineBreaks::normalise(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('\n') && after_cr_) {
            after_cr_ = false;
            continue;
        }
        after_cr_ = c == QLatin1Char('\r');
        out += after_cr_ ? QChar(QLatin1Char('\n')) : c;
    }
    return out;
}

}  // namespace vantrel
