#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

// The building blocks the meeting assistance views share. Every label shows plain text (answers,
// guides and transcripts come from outside) and wraps.
namespace MeetingStyle {

// A plain-text, word-wrapping label; selectable with the mouse when asked.
QLabel *label(const QString &text, QWidget *parent, bool selectable = false);
// The same in the secondary colour.
QLabel *secondaryLabel(const QString &text, QWidget *parent, bool selectable = false);
// Sets the colour a widget's text is drawn in.
void setTextColour(QWidget *widget, const QColor &colour);
// Headline: the base font, one point larger, semibold.
QFont headline(QFont base);
// A thin line across (horizontal) or down (vertical).
QFrame *divider(Qt::Orientation orientation, QWidget *parent);

} // namespace MeetingStyle
