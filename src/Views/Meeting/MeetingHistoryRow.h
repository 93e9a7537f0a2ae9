#pragma once

#include <QAbstractButton>
#include <QStringList>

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
    // The title's lines in the given text width, at most two, kept for the last width asked.
    const QStringList &titleLines(int textWidth) const;
    // The title's height in the given text width.
    int titleHeight(int textWidth) const;

    QString m_detail;
    bool m_isActive = false;
    bool m_isSelected = false;
    mutable int m_linesWidth = -1;
    mutable QStringList m_lines;
};
