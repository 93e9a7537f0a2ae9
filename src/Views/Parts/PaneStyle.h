#pragma once

#include "Views/Parts/OutsideText.h"
#include "Views/Parts/ShellStyle.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QWidget>

class QFrame;
class QLayout;
class QScrollArea;
class QVBoxLayout;

// Text styles and colours shared by the settings panes and the report, on top of the shell's.
namespace PaneStyle {

inline QFont subheadline(const QFont &base, QFont::Weight weight = QFont::Normal)
{
    return SorvelTypography::font(base, SorvelTypography::subheadline, weight);
}

inline QFont title3(const QFont &base, QFont::Weight weight = QFont::Normal)
{
    return SorvelTypography::font(base, SorvelTypography::title3, weight);
}

inline QFont caption2(const QFont &base)
{
    return SorvelTypography::font(base, SorvelTypography::caption2);
}

inline QColor orange()
{
    return QColor(0xF0, 0x8A, 0x24);
}

inline QColor green()
{
    return QColor(0x2F, 0xA8, 0x4F);
}

inline void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

inline void makeSecondary(QWidget *widget)
{
    setTextColor(widget, ShellStyle::secondaryText(widget->palette()));
}

// A label for text that may come from outside: always plain text, shown literally.
inline QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(OutsideText::literal(text));
    return label;
}

// A destructive button: red text while enabled, the usual greyed text when disabled.
inline void makeDestructive(QWidget *button)
{
    const QColor red(0xD9, 0x3F, 0x3F);
    QPalette palette = button->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, red);
    button->setPalette(palette);
}

// Text from outside as the text of a button or checkbox: "&" would otherwise mark a shortcut.
inline QString buttonText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Takes every item out of the layout; their widgets disappear at once and are deleted once control
// returns to the event loop (one of them may hold the button whose click led here).
void removeAll(QLayout *layout);

// A thin horizontal line in the palette's mid colour.
QFrame *divider(QWidget *parent);

// A filled circle of the given size, for colour dots and avatars (drawn at twice the resolution).
QPixmap dot(const QColor &color, int size);
// A label showing such a dot, exactly its size.
QLabel *dotLabel(const QColor &color, int size, QWidget *parent);

// Fills the pane with a vertically scrolling area and returns the column laid out in it, with
// the margin on every side and the spacing between its parts.
QVBoxLayout *scrollingColumn(QWidget *pane, int margin, int spacing, Qt::ScrollBarPolicy verticalBar);

} // namespace PaneStyle
