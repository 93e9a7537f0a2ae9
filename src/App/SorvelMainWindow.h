#pragma once

#include <QMainWindow>

#include <functional>

class QStackedWidget;

// The one main window, "calendar". Closing it only hides it: the program keeps running in the
// tray item, which can bring it back.
class SorvelMainWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit SorvelMainWindow(QWidget *parent = nullptr);
    ~SorvelMainWindow() override;

    // What closing the window does instead of hiding it; used when there is no tray item to bring
    // the window back. Empty: hide.
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

    // Shows the given page (the sign-in view or the window root); the previous page is deleted.
    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }

    // Shows the window, also after it was closed or minimised, and brings the program to the front.
    void reveal();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QStackedWidget *m_stack = nullptr;
    QWidget *m_page = nullptr;
    std::function<void()> m_closeHandler;
};
