#pragma once

#include <QAbstractButton>

// One meeting of the sidebar's history: its title (at most two lines) and, below it, a red
// waveform while it is transcribed and its start; a soft background when it is selected.
class MeetingHistoryRow final : public QAbstractButton {
    Q_OBJECT

public:
    MeetingHistoryRow(
        const QString &title, const QString &detail, bool isActive, bool isSelected, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont titleFont() const;
    QFont detailFont() const;
    // The title's height in the given text width, at most two lines.
    int titleHeight(int textWidth) const;

    QString m_detail;
    bool m_isActive = false;
    bool m_isSelected = false;
};
