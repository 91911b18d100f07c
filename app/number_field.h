#pragma once
// The window's number fields read as a modeller types them: the decimal
// separator of the desktop's language or the point, an exponent allowed; the
// project file keeps the point whatever the field shows.
#include <QLocale>
#include <QString>
#include <optional>

namespace vantrel {

// The finite number in text, or nothing for anything else: a group
// separator, a lone sign or separator, letters, inf or nan.
std::optional<double> typed_number(const QString& text, const QLocale& locale);

// How a field shows value: the locale's decimal separator, no grouping,
// up to 15 significant digits.
QString shown_number(double value, const QLocale& locale);

}  // namespace vantrel
