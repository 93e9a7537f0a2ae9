#pragma once

#include <QLabel>
#include <QStringList>

// A label of plain text shown in at most a number of lines (one by default), broken at word
// boundaries (anywhere in a word too long for a line), the last line ending in "…" when text is
// left over. It is as high as the whole lines it shows at its width, so no line is ever cut.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr, int maximumLines = 1);

    int maximumLines() const { return m_maximumLines; }
    void setMaximumLines(int lines);

    // The lines shown at the given width of the text (the label's own by default).
    QStringList shownLines(int width = -1) const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int linesHeight(int lineCount) const;

    int m_maximumLines = 1;
};
