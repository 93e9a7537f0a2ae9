/*
 * Shared construction steps for sheet dialogs. makeSheet configures the dialog and returns its
 * main column, and header builds a title row for the caller to add to that column. plainText,
 * setTextColor and button make the labels and buttons placed in it.
 */
#include "Views/Parts/SheetParts.h"

#include "Views/Parts/PaneStyle.h"
#include "Views/Parts/ShellStyle.h"
#include "Views/Parts/SymbolIcon.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace SheetParts {

QVBoxLayout *makeSheet(QDialog *sheet, QWidget *parent, const QString &name, QSize size, int spacing)
{
    sheet->setObjectName(name);
    // adoptWindowLook returns early for a null parent, so such a sheet keeps the dialog's default
    // font and palette.
    ShellStyle::adoptWindowLook(sheet, parent);
    sheet->setWindowTitle(QStringLiteral("AI Schedule"));
    sheet->setWindowModality(Qt::WindowModal);
    // A sheet opened over another sheet covers it whole, as the first one covers its window; the
    // dialog is centred over its parent.
    if (auto *under = parent ? qobject_cast<QDialog *>(parent->window()) : nullptr)
        size = size.expandedTo(under->size());
    // expandedTo keeps the larger value in each dimension. For example, a 480 × 360 sheet over a
    // 520 × 300 sheet becomes 520 × 360. Without a parent, or when the parent's window is not a
    // dialog, the given size stands.
    sheet->setFixedSize(size);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    return column;
}

QHBoxLayout *header(QWidget *sheet, const QString &title, QFont::Weight weight, QPushButton *trailing,
                    QLabel **titleLabel)
{
    // The row is created without a parent. It gets one when the caller adds it to a layout.
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    auto *symbol = new QLabel(sheet);
    // The symbol's colour is read once from the sheet's current palette. The header should
    // therefore be built after makeSheet has given the sheet its window's palette.
    symbol->setPixmap(
        SymbolIcon::make(QStringLiteral("sparkles"), sheet->palette().color(QPalette::WindowText)).pixmap(20, 20));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    QLabel *label = plainText(title, sheet);
    label->setObjectName(QStringLiteral("titleLabel"));
    label->setFont(ShellStyle::title2(sheet->font(), weight));
    // Stretch 1 lets the title take all spare width, which pushes the trailing button to the end
    // of the row.
    row->addWidget(label, 1, Qt::AlignVCenter);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    if (titleLabel)
        *titleLabel = label;
    return row;
}

QLabel *plainText(const QString &text, QWidget *parent, bool selectable)
{
    QLabel *label = PaneStyle::plainLabel(text, parent);
    label->setWordWrap(true);
    if (selectable) {
        // Selection also sets an I-beam cursor so the label shows that its text can be selected.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setCursor(Qt::IBeamCursor);
    }
    return label;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    // Only WindowText is set here, the role a QLabel draws its text with. PaneStyle::setTextColor
    // also sets Text.
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QPushButton *button(const QString &title, const char *name, QWidget *parent)
{
    auto *result = new QPushButton(title, parent);
    result->setObjectName(QLatin1String(name));
    // Because it is not auto-default, the button never becomes the dialog's default button, which
    // Return would trigger.
    result->setAutoDefault(false);
    return result;
}

} // namespace SheetParts
