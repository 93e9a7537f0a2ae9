/*
 * Free helpers that build labels, fonts and dividers styled from ShellStyle and SheetParts, empty
 * layouts, and open a non-blocking destructive confirmation. Each call that makes widgets creates
 * new ones, parented to the given widget; nothing is shared between calls.
 */
#include "Views/Parts/MeetingStyle.h"

#include "Support/Theme.h"
#include "Views/Parts/SheetParts.h"
#include "Views/Parts/ShellStyle.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace MeetingStyle {

QLabel *secondaryLabel(const QString &text, QWidget *parent, bool selectable)
{
    QLabel *out = SheetParts::plainText(text, parent, selectable);
    // The colour is set after the label is created because it is read from the new label's own
    // palette.
    SheetParts::setTextColor(out, ShellStyle::secondaryText(out->palette()));
    return out;
}

QLabel *secondaryCaption(const QString &text, QWidget *parent, bool selectable)
{
    QLabel *out = secondaryLabel(text, parent, selectable);
    out->setFont(ShellStyle::caption(out->font()));
    return out;
}

QFont largeTitle(const QFont &base)
{
    return SorvelTypography::font(base, SorvelTypography::largeTitle, QFont::DemiBold);
}

QFrame *divider(Qt::Orientation orientation, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

void clearLayout(QLayout *layout)
{
    // deleteLater lets a widget that is still handling an event, such as a button that led to this
    // call, finish before it is destroyed. The layout items are deleted at once.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

QMessageBox *confirm(QWidget *parent, const QString &objectName, const QString &title, const QString &text,
                     const QString &destructiveButton, std::function<void()> onConfirm)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    box->setObjectName(objectName);
    // Plain text, so the given text is never read as rich text.
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    ShellStyle::adoptWindowLook(box, parent);
    QPushButton *destructive = box->addButton(destructiveButton, QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    // The connection belongs to the box and goes when the box goes. Any other button, or a null
    // onConfirm, only closes the box.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [destructive, onConfirm = std::move(onConfirm)](QAbstractButton *button) {
        if (button == destructive && onConfirm)
            onConfirm();
    });
    // open() shows the box window-modal and returns at once, so the caller gets the box while it
    // is still on screen.
    box->open();
    return box;
}

} // namespace MeetingStyle
