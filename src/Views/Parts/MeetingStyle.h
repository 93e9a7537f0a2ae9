#pragma once

#include <QFont>
#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QLayout;
class QMessageBox;
class QWidget;

// The building blocks the meeting assistance views share besides the sheet parts.
namespace MeetingStyle {

// A plain-text, word-wrapping label in the secondary colour; selectable when asked.
QLabel *secondaryLabel(const QString &text, QWidget *parent, bool selectable = false);
// The same in the caption font.
QLabel *secondaryCaption(const QString &text, QWidget *parent, bool selectable = false);
// The large title of the meeting page: 26 points, semibold.
QFont largeTitle(const QFont &base);
// A thin line across (horizontal) or down (vertical).
QFrame *divider(Qt::Orientation orientation, QWidget *parent);

// Removes every item of the layout; its widgets go with the next turn of the event loop.
void clearLayout(QLayout *layout);

// A confirmation opened over the parent (window-modal, not waited for): the text, one
// destructive button that runs onConfirm, and "キャンセル". It deletes itself when closed.
QMessageBox *confirm(QWidget *parent, const QString &objectName, const QString &title, const QString &text,
                     const QString &destructiveButton, std::function<void()> onConfirm);

} // namespace MeetingStyle
