/*
 * Text helpers that limit how much of an outside string is ever laid out. Prefixes are cut at
 * character boundaries by UnicodeText::boundedPrefixLength. unitsFor estimates how many UTF-16
 * units a box can show, and lines uses that estimate before running QTextLayout. forDrawing and
 * literal rewrite the characters that Qt would otherwise treat specially.
 */
#include "Views/Parts/OutsideText.h"

#include "Support/UnicodeText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace OutsideText {

namespace {

const QString kEllipsis = QStringLiteral("…");

} // namespace

QString literal(QString text)
{
    text.replace(QChar(0x009C), QChar::ReplacementCharacter);
    return text;
}

QString forDrawing(QString text)
{
    // "\r\n" is replaced first, so it becomes one separator instead of two.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(u'\n', QChar::LineSeparator);
    text.replace(u'\r', QChar::LineSeparator);
    return literal(std::move(text));
}

QString shownPart(const QString &text, qsizetype maxUnits)
{
    const qsizetype length = UnicodeText::boundedPrefixLength(text, maxUnits);
    if (length == text.size())
        return text;
    return text.left(length) + kEllipsis;
}

QString editablePart(const QString &text, qsizetype maxCharacters)
{
    // A character can span up to kLongestCharacter units, so this prefix holds enough for
    // maxCharacters characters. A negative count acts as zero.
    const qsizetype length
        = UnicodeText::boundedPrefixLength(text, std::max<qsizetype>(maxCharacters, 0) * UnicodeText::kLongestCharacter);
    return UnicodeText::firstGraphemes(text.left(length), maxCharacters);
}

qsizetype unitsFor(const QFont &font, qreal width, int maxLines)
{
    // The pixel size is used when it is set, otherwise the point size converted at 96 dpi.
    // Example: 12 pt gives 16 px, so the narrowest character is 3.2 px. A 320 px line then allows
    // 100 units plus kLongestCharacter.
    const qreal size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    const qreal narrowest = std::max<qreal>(size / 5, 1);
    const qsizetype perLine = static_cast<qsizetype>(std::ceil(std::max<qreal>(width, 0) / narrowest))
        + UnicodeText::kLongestCharacter;
    return perLine * std::max(maxLines, 1);
}

QStringList lines(const QString &text, const QFont &font, qreal width, int maxLines)
{
    maxLines = std::max(maxLines, 1);
    const QFontMetricsF metrics(font);
    // One line more than shown: the last shown line is then whole, and whether more follows is known.
    const qsizetype length = UnicodeText::boundedPrefixLength(text, unitsFor(font, width, maxLines + 1));
    const bool isCut = length < text.size();
    const QString shown = forDrawing(text.left(length));
    const QString more = isCut ? kEllipsis : QString();
    // A single line is elided directly, with its line separators turned back into spaces.
    if (maxLines == 1)
        return {metrics.elidedText(QString(shown).replace(QChar::LineSeparator, u' ') + more, Qt::ElideRight, width)};

    QStringList result;
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (result.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text and is cut where it no longer fits.
            result.append(metrics.elidedText(shown.mid(line.textStart()).simplified() + more, Qt::ElideRight, width));
            layout.endLayout();
            return result;
        }
        result.append(shown.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (result.isEmpty())
        result.append(QString());
    // Cut before its lines ran out (a pile of combining marks, or invisible characters).
    if (isCut)
        result.last() = metrics.elidedText(result.last() + more, Qt::ElideRight, width);
    return result;
}

} // namespace OutsideText
