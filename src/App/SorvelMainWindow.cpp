#include "App/SorvelMainWindow.h"

#include "Views/Parts/WindowPlacement.h"

#include <QCloseEvent>
#include <QStackedWidget>

SorvelMainWindow::SorvelMainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("calendar"));
    setWindowTitle(QStringLiteral("Sorvel"));
    WindowPlacement::placeWhenShown(this, QSize(1280, 820));
    m_stack = new QStackedWidget(this);
    setCentralWidget(m_stack);
}

SorvelMainWindow::~SorvelMainWindow() = default;

void SorvelMainWindow::setPage(QWidget *page)
{
    if (page == m_page)
        return;
    QWidget *previous = m_page;
    m_page = page;
    // A workspace titles the window after what it shows once it appears; every page starts plain.
    setWindowTitle(QStringLiteral("Sorvel"));
    if (page) {
        m_stack->addWidget(page);
        m_stack->setCurrentWidget(page);
    }
    if (previous) {
        m_stack->removeWidget(previous);
        // The previous page may hold the control whose action led here.
        previous->hide();
        previous->deleteLater();
    }
}

void SorvelMainWindow::reveal()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void SorvelMainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_closeHandler)
        m_closeHandler();
    else
        hide();
}
