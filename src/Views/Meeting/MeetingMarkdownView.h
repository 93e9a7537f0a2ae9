#pragma once

#include <QString>
#include <QTextBrowser>

// One answer of the meeting assistant, written by the cloud in Markdown (GitHub dialect), shown as
// a block of text whose height follows its content (24 to 30,000 pixels, no scroll bars of its
// own). The answer is outside input: raw HTML stays text, nothing it names is ever loaded (no
// image, style sheet or file of any scheme, data: included), and a link only opens when it is
// http or https, through the window's link opener; the view itself never navigates.
class MeetingMarkdownView final : public QTextBrowser {
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 24;
    static constexpr int kMaximumHeight = 30000;

    explicit MeetingMarkdownView(QWidget *parent = nullptr);
    ~MeetingMarkdownView() override;

    const QString &answer() const { return m_answer; }
    // Renders a new answer; the same text again changes nothing.
    void setAnswer(const QString &markdown);

    // The height the content asks for at the current width, within the limits.
    int contentHeight() const { return m_contentHeight; }

signals:
    // The content height changed (not sent for the initial height).
    void resized();

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void openLink(const QUrl &url);
    void updateHeight();

    QString m_answer;
    int m_contentHeight = kMinimumHeight;
};
