/*
 * Prints a double as the shortest fixed-notation text that reads back to the same value, giving
 * whole values a ".0".
 */
#include "Support/DecimalText.h"

#include <charconv>
#include <cmath>

namespace DecimalText {

QString shortestPlain(double value)
{
    // 400 characters hold the longest fixed form: the largest double has 309 integer digits.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace DecimalText
