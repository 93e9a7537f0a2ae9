#include "Views/Meeting/MeetingMarkdownView.h"

#include "Platform/BrowserLinks.h"
#include "Views/Parts/ViewEnvironment.h"

#include <QByteArray>
#include <QImage>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariant>

#include <algorithm>
#include <cmath>

MeetingMarkdownView::MeetingMarkdownView(QWidget *parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("meetingMarkdown"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kMinimumHeight);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    connect(this, &QTextBrowser::anchorClicked, this, &MeetingMarkdownView::openLink);
}

MeetingMarkdownView::~MeetingMarkdownView() = default;

void MeetingMarkdownView::setAnswer(const QString &markdown)
{
    if (markdown == m_answer)
        return;
    m_answer = markdown;
    // No HTML: tags in the answer are shown as the text they are.
    document()->setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                     | QTextDocument::MarkdownNoHTML));
    updateHeight();
}

QVariant MeetingMarkdownView::loadResource(int type, const QUrl &)
{
    // Answers that are not null: for a null one the document decodes data: URLs and reads local
    // files itself, and the image handler loads a file by the image's name when it is given no
    // usable image. A blank pixel stands for every image.
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QVariant(QByteArray());
}

void MeetingMarkdownView::doSetSource(const QUrl &, QTextDocument::ResourceType)
{
    // The view shows answers only; it never loads or follows a source.
}

void MeetingMarkdownView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        updateHeight();
}

void MeetingMarkdownView::openLink(const QUrl &url)
{
    // The policy first: whatever opener the window installed, only web links reach it.
    if (!BrowserLinks::isOpenable(url))
        return;
    if (const ViewEnvironment *environment = ViewEnvironment::of(this); environment && environment->openURL)
        environment->openURL(url);
    else
        BrowserLinks::open(url);
}

void MeetingMarkdownView::updateHeight()
{
    document()->setTextWidth(viewport()->width());
    const double wanted = std::ceil(document()->size().height()) + 2 * frameWidth();
    const int height = static_cast<int>(std::clamp(wanted, double(kMinimumHeight), double(kMaximumHeight)));
    if (height == m_contentHeight)
        return;
    m_contentHeight = height;
    setFixedHeight(height);
    verticalScrollBar()->setValue(0);
    emit resized();
}
