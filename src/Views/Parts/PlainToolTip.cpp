#include "Views/Parts/PlainToolTip.h"

#include "Views/Parts/OutsideText.h"

#include <QWidget>

QString PlainToolTip::text(const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    // Laid out whole when it shows: of a text of any length, what a screen holds.
    // Line separators, not line feeds: markup drops a line feed at the start or end of a paragraph.
    const QString shown = OutsideText::forDrawing(OutsideText::shownPart(plain, OutsideText::lineUnits));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown.toHtmlEscaped() + QStringLiteral("</p>");
}

void PlainToolTip::set(QWidget &widget, const QString &plain)
{
    widget.setToolTip(text(plain));
}
