#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// A titled group: the title above a rounded, slightly tinted panel that holds the content.
// Without a title only the panel is drawn.
class PaneGroupBox final : public QWidget {
    Q_OBJECT

public:
    explicit PaneGroupBox(const QString &title = {}, QWidget *parent = nullptr);
    ~PaneGroupBox() override;

    // Lay the content out here.
    QVBoxLayout *contentLayout() const { return m_content; }
    QWidget *panel() const { return m_panel; }
    QLabel *titleLabel() const { return m_title; }

private:
    QLabel *m_title = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_content = nullptr;
};
