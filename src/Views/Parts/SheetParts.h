#pragma once

#include <QFont>
#include <QSize>
#include <QString>

class QColor;
class QDialog;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The pieces the AI schedule sheets and the cloud pane are built from.
namespace SheetParts {

// Sets the dialog up as a window-modal sheet of the window its parent belongs to, with the
// window's look, a fixed size (grown to cover a sheet it is opened over), and a column with 24
// points inside its edges; gives the column.
QVBoxLayout *makeSheet(QDialog *sheet, QWidget *parent, const QString &name, QSize size, int spacing);

// The sheet's header row: the "sparkles" symbol, the title (second title font) and, at the end,
// the trailing button. The title label is given back for texts that change.
QHBoxLayout *header(QWidget *sheet, const QString &title, QFont::Weight weight, QPushButton *trailing,
                    QLabel **titleLabel = nullptr);

// A word-wrapped label that shows its text as plain text (texts from the cloud among them).
QLabel *plainText(const QString &text, QWidget *parent, bool selectable = false);
void setTextColor(QWidget *widget, const QColor &color);
// A push button that Return in a field does not press.
QPushButton *button(const QString &title, const char *name, QWidget *parent);

} // namespace SheetParts
