#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QLayout;
class QMessageBox;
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

// Removes every item of the layout; its widgets go with the next turn of the event loop.
void clearLayout(QLayout *layout);

// A confirmation opened over the parent (window-modal, not waited for): the text, one
// destructive button that runs onConfirm, and "キャンセル". It deletes itself when closed.
QMessageBox *confirm(QWidget *parent, const QString &objectName, const QString &title, const QString &text,
                     const QString &destructiveButton, std::function<void()> onConfirm);

} // namespace MeetingStyle
