#pragma once

#include <QWidget>

class QLabel;

// The placeholder of an empty list or chart: a large symbol in the secondary colour, a title and
// an optional description, centred.
class ContentUnavailableView final : public QWidget {
    Q_OBJECT

public:
    ContentUnavailableView(const QString &title, const QString &symbol, const QString &description = {},
                           QWidget *parent = nullptr);
    ~ContentUnavailableView() override;

    QLabel *titleLabel() const { return m_title; }
    QLabel *descriptionLabel() const { return m_description; }

private:
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
};
