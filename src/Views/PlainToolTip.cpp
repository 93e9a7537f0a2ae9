/*
 * Wraps plain text, escaped, in a paragraph that keeps spaces and line breaks yet wraps; empty
 * stays empty.
 */
#include "Views/PlainToolTip.h"

#include <QWidget>

QString PlainToolTip::text(const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + plain.toHtmlEscaped() + QStringLiteral("</p>");
}

void PlainToolTip::set(QWidget &widget, const QString &plain)
{
    widget.setToolTip(text(plain));
}
