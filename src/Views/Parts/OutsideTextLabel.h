#pragma once

#include <QLabel>

#include <array>

// A plain-text label for text from outside, of any length: it shows at most maxLines lines at its
// width, the last one cut with "…" when the text needs more (OutsideText::lines), so only those
// lines are ever laid out. Its height follows its width; the full text stays available.
class OutsideTextLabel final : public QLabel {
    Q_OBJECT

public:
    explicit OutsideTextLabel(int maxLines, QWidget *parent = nullptr);
    ~OutsideTextLabel() override;

    void setFullText(const QString &text);
    const QString &fullText() const { return m_fullText; }
    int maxLines() const { return m_maxLines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The lines shown at a width of the text, one per line of the text, and the label's height.
    struct Shown {
        int width = -1;
        QString text;
        int height = 0;
    };

    // What the label shows at a width of the whole label, kept for the last few widths asked.
    const Shown &shownAt(int width) const;
    void showLines();
    void forgetShown();

    QString m_fullText;
    int m_maxLines = 1;
    mutable std::array<Shown, 4> m_shown;
    mutable std::size_t m_nextShown = 0;
};
