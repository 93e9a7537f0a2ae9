#pragma once

#include <QString>

class QWidget;

// The tooltip of a text from outside (titles, names, addresses, cloud texts), shown exactly as it
// was written. Qt shows a tooltip as rich text only when it looks like markup: the raw text may
// be read as markup, and an escaped one shows its entities ("R&amp;D"). This tooltip is always
// markup, made from the plain text, so it reads the same whatever the text holds; spaces and line
// breaks stay as they are. Of a long text it shows the start, ended with "…".
struct PlainToolTip {
    // The tooltip for the text; empty (no tooltip) for an empty text.
    static QString text(const QString &plain);
    static void set(QWidget &widget, const QString &plain);
};
