#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

// What a user would see cut or covered on a screen that is laid out and shown: tests lay a screen
// out at the window's smallest size with long Japanese text and expect no fault.
namespace TextFitting {

// The detail area beside the sidebar in the smallest main window (1000 × 640), under the toolbar.
inline constexpr QSize kSmallestDetail {776, 600};

// A text that a widget draws itself: what, in which font, and in which box of the widget.
struct PaintedText {
    QString name;
    const QWidget *widget = nullptr;
    QString text;
    QFont font;
    QRectF box;
};

// Shows the widget at the size with the main window's base font, as the window shows its pages,
// and lets it lay out.
void show(QWidget *widget, QSize size);
// Lets pending layouts and deletions run, as the window's next turns of the event loop would.
void settle();

// One line per fault found under the root (the root included), none when every text is whole:
// - a label or button whose text needs more room than it has (a label that ends its lines in "…"
//   must show them whole), or a widget of its own drawing lower than the height its width asks for;
// - a tool button whose text runs under the arrow of its menu;
// - a widget that reaches outside a shown ancestor, outside of what a scroll area scrolls;
// - a scroll area whose content is taller or wider than its view without a scroll bar shown, or
//   whose view is too low to show one whole line of the text in it;
// - sibling widgets that overlap;
// - a painted text wider or higher than its box, or a box outside its widget.
// Widgets that are hidden, or have no visible area at all (a collapsed panel), are left out.
QStringList faults(const QWidget *root, const QList<PaintedText> &painted = {});

} // namespace TextFitting
