/*
 * Converts between a field's text and a double. typed_number accepts the locale's decimal
 * separator or a point and checks the text's shape before parsing, and shown_number writes a value
 * back without grouping.
 */
#include "app/number_field.h"

#include <QRegularExpression>
#include <cmath>
#include <string>

#include "support/text_numbers.h"

namespace vantrel {

std::optional<double> typed_number(const QString& text, const QLocale& locale)
{
    QString plain = text.trimmed();
    const QChar separator = locale.decimalPoint();
    // With a comma locale, "1,5" becomes "1.5" before the shape test; a point typed there passes
    // unchanged.
    if (separator != QLatin1Char('.')) plain.replace(separator, QLatin1Char('.'));
    // The shape is checked here, so that parse_real's inf and nan stay out.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(plain).hasMatch()) return std::nullopt;
    const std::optional<double> value = parse_real(plain.toStdString());
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

QString shown_number(double value, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', 15);
}

}  // namespace vantrel
