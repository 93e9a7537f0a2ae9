#pragma once

#include <QMessageBox>

// The alerts and confirmations of the panes: window-modal, deleted when closed, the title shown
// both as the window title and in bold as the main text, and every text shown as plain text
// (messages may carry names or sentences from outside).
namespace PaneMessageBox {

QMessageBox *make(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &message);

} // namespace PaneMessageBox
