/*
 * Builds one configured QMessageBox and returns it unshown and without buttons. The caller adds
 * the buttons and opens the box. Because the box deletes itself once closed, the caller must not
 * keep the pointer past that point.
 */
#include "Views/Parts/PaneMessageBox.h"

#include <QLabel>

namespace PaneMessageBox {

QMessageBox *make(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &message)
{
    auto *box = new QMessageBox(icon, title, title, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message);
    // QMessageBox guesses the format of its informative text.
    for (QLabel *label : box->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    return box;
}

} // namespace PaneMessageBox
