#pragma once

#include <QPointer>
#include <QWidget>

class AppStore;
class QLabel;
class QPushButton;
class QToolButton;

// The strip above the main content that tells about the store's last failed operation: a warning
// sign, the sentence (plain, selectable), "再試行" while the store remembers an operation, and a
// close button. Without a message it is hidden and takes no space.
class PersistenceMessageView final : public QWidget {
    Q_OBJECT

public:
    explicit PersistenceMessageView(AppStore &store, QWidget *parent = nullptr);
    ~PersistenceMessageView() override;

    QPushButton *retryButton() const { return m_retry; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleRefresh();
    void refresh();
    void retry();

    QPointer<AppStore> m_store;
    QLabel *m_message = nullptr;
    QPushButton *m_retry = nullptr;
    QToolButton *m_close = nullptr;
    bool m_refreshScheduled = false;
};
