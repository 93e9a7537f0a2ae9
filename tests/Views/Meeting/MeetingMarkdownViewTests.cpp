/*
 * Tests for MeetingMarkdownView. The fixture writes a 40×40 red PNG into a temporary folder, keeps
 * its bytes, and makes that folder the working folder, so absolute, relative and data-URL
 * references in an answer could all reach the image. The tests render answers and check four
 * things: no red pixel reaches the screen and the document's resources for those names come back
 * empty; raw HTML stays literal text; GitHub-style markdown is rendered; and clicks reach the
 * environment's openURL only for web links. A last test checks that the content height follows the
 * text between kMinimumHeight and kMaximumHeight.
 */
#include "TestSupport.h"
#include "Views/Meeting/MeetingMarkdownView.h"
#include "Views/Parts/ViewEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

namespace {

// Where the link with this address is drawn, in viewport coordinates; none when not found.
std::optional<QPoint> anchorPoint(QTextBrowser &view, const QString &href)
{
    // Walks every fragment of every block and returns the first fragment whose anchor href equals
    // the address exactly, so a link split over several fragments is found by its first piece.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href)
                continue;
            QTextCursor cursor(view.document());
            // Aims at the middle of the fragment rather than its start, so the click lands inside
            // the link and not on its border with the text before it.
            cursor.setPosition(fragment.position() + fragment.length() / 2);
            return view.cursorRect(cursor).center();
        }
    return std::nullopt;
}

// A pixel counts only when it is near-pure red (red above 200, green and blue below 60), so the
// fixture's image is detected while ordinary colours are not.
bool hasRedPixel(const QImage &image)
{
    // Converting first gives pixelColor one known format, whatever format grab returned.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                return true;
        }
    return false;
}

class MeetingMarkdownViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The image is both saved and read back as bytes: the file backs the file-URL and relative
        // references, and the bytes build the data URL.
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        imagePath = dir.filePath(QStringLiteral("red.png"));
        ASSERT_TRUE(red.save(imagePath));
        QFile png(imagePath);
        ASSERT_TRUE(png.open(QIODevice::ReadOnly));
        imageBytes = png.readAll();
        // Saved so TearDown can put it back; the working folder is process-wide and would
        // otherwise carry over into later tests.
        previousDirectory = QDir::currentPath();
        // A relative name would be looked up in the working folder.
        QDir::setCurrent(dir.path());
    }

    void TearDown() override { QDir::setCurrent(previousDirectory); }

    // Every way an answer can name the red image: absolute file URL, relative path, data URL,
    // and raw HTML.
    QString hostileImages() const
    {
        const QString fileUrl = QUrl::fromLocalFile(imagePath).toString();
        // %1 appears twice, so both the markdown image and the raw <img> tag point at the same
        // absolute file URL.
        return QStringLiteral("画像:\n\n![a](%1)\n\n![b](red.png)\n\n![c](data:image/png;base64,%2)\n\n<img src=\"%1\">\n")
            .arg(fileUrl, QString::fromLatin1(imageBytes.toBase64()));
    }

    QTemporaryDir dir;
    QString imagePath;
    QByteArray imageBytes;
    QString previousDirectory;
};

TEST_F(MeetingMarkdownViewTest, NoImageOfAnySchemeIsRead)
{
    // Control: an ordinary text browser does read the file, so the check below can see it.
    QTextBrowser plain;
    plain.resize(400, 600);
    plain.setMarkdown(hostileImages());
    plain.show();
    // Without this control the red check below could pass only because nothing was ever drawn, so
    // the test stops here if the plain browser shows no red.
    ASSERT_TRUE(hasRedPixel(plain.grab().toImage()));

    MeetingMarkdownView view;
    view.resize(400, 600);
    view.setAnswer(hostileImages());
    view.show();
    QApplication::processEvents();
    EXPECT_FALSE(hasRedPixel(view.grab().toImage()));

    // Three names are enough, because the raw <img> tag uses the same file URL as the first
    // markdown image.
    const QStringList names = {QUrl::fromLocalFile(imagePath).toString(), QStringLiteral("red.png"),
                               QStringLiteral("data:image/png;base64,") + QString::fromLatin1(imageBytes.toBase64())};
    for (const QString &name : names) {
        SCOPED_TRACE(name.left(60).toStdString());
        for (int type : {QTextDocument::ImageResource, QTextDocument::StyleSheetResource, QTextDocument::HtmlResource}) {
            const QVariant resource = view.document()->resource(type, QUrl(name));
            if (type == QTextDocument::ImageResource) {
                // For each name the view must answer image lookups with a 1×1 image and style
                // sheet or HTML lookups with no bytes, so nothing from the file or data URL gets
                // in.
                EXPECT_EQ(resource.value<QImage>().size(), QSize(1, 1));
            } else {
                EXPECT_TRUE(resource.toByteArray().isEmpty());
            }
        }
    }
}

// The tags must survive as literal characters in the plain text, and no anchor with the link's
// href may exist in the document.
TEST_F(MeetingMarkdownViewTest, RawHtmlStaysText)
{
    MeetingMarkdownView view;
    view.setAnswer(QStringLiteral("<b>太字</b> と <script>alert(1)</script>\n\n<a href=\"https://example.com\">リンク</a>"));
    const QString text = view.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("<b>太字</b>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<script>alert(1)</script>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<a href=\"https://example.com\">リンク</a>")));
    EXPECT_FALSE(anchorPoint(view, QStringLiteral("https://example.com")));
}

TEST_F(MeetingMarkdownViewTest, RendersGitHubMarkdown)
{
    MeetingMarkdownView view;
    // Heading, bold, strikethrough and a pipe table: if any syntax were left unrendered, its
    // markers would still appear in toPlainText.
    view.setAnswer(QStringLiteral("# 見出し\n\n- **要点** です\n- ~~取消~~\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"));
    const QString text = view.toPlainText();
    EXPECT_FALSE(text.contains(QLatin1String("**")));
    EXPECT_FALSE(text.contains(QLatin1String("~~")));
    EXPECT_FALSE(text.contains(QLatin1String("|---|")));
    EXPECT_TRUE(text.contains(QStringLiteral("見出し")));
}

TEST_F(MeetingMarkdownViewTest, OnlyWebLinksReachTheBrowser)
{
    struct Case {
        const char *name;
        QString href;
        bool opens;
    };
    // Only http and https are expected to open, with the scheme matched regardless of case; file,
    // mailto, javascript, relative and custom-scheme links must not.
    const QList<Case> cases = {
        {"https", QStringLiteral("https://example.com/a"), true},
        {"upper-case scheme", QStringLiteral("HTTPS://example.com/b"), true},
        {"http", QStringLiteral("http://example.com/c"), true},
        {"file", QUrl::fromLocalFile(imagePath).toString(), false},
        {"mailto", QStringLiteral("mailto:someone@example.com"), false},
        {"javascript", QStringLiteral("javascript:alert(1)"), false},
        {"relative", QStringLiteral("red.png"), false},
        {"custom scheme", QStringLiteral("sorvel://settings"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QUrl> opened;
        // A fresh window and environment each turn, so one case's clicks cannot show up in another
        // case's list; the view is owned by the window and goes with it.
        QWidget window;
        ViewEnvironment environment;
        environment.openURL = [&](const QUrl &url) { opened.append(url); };
        ViewEnvironment::install(&window, environment);
        auto &view = *new MeetingMarkdownView(&window);
        view.resize(400, 200);
        view.setAnswer(QStringLiteral("前 [ここをクリックしてください](%1) 後").arg(c.href));
        window.show();
        QApplication::processEvents();
        const auto point = anchorPoint(view, c.href);
        // Asserted for every case, including refused ones, so an empty opened list means the click
        // was swallowed and not that no link was drawn.
        ASSERT_TRUE(point);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, *point);
        QApplication::processEvents();
        if (c.opens) {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened.first(), QUrl(c.href));
        } else {
            EXPECT_TRUE(opened.isEmpty());
        }
        // The view never navigates: it still shows the answer.
        EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("前 ")));
        // An empty source shows the browser did not navigate to the clicked address itself.
        EXPECT_TRUE(view.source().isEmpty());
    }
}

TEST_F(MeetingMarkdownViewTest, HeightFollowsTheContentWithinLimits)
{
    MeetingMarkdownView view;
    view.resize(300, 24);
    view.show();
    QSignalSpy resized(&view, &MeetingMarkdownView::resized);

    view.setAnswer(QString());
    // An empty answer gives kMinimumHeight, and no resized signal is expected for it.
    EXPECT_EQ(view.contentHeight(), MeetingMarkdownView::kMinimumHeight);
    EXPECT_EQ(resized.count(), 0);

    QString longer;
    for (int i = 0; i < 20; ++i)
        longer += QStringLiteral("- 項目 %1\n").arg(i);
    view.setAnswer(longer);
    EXPECT_GT(view.contentHeight(), 200);
    // The widget's own height is set to the content height, and resized fires exactly once for
    // that change.
    EXPECT_EQ(view.height(), view.contentHeight());
    EXPECT_EQ(resized.count(), 1);

    // The same text again renders nothing and reports nothing.
    view.setAnswer(longer);
    // Unchanged text must not render again, so the count stays at one.
    EXPECT_EQ(resized.count(), 1);

    // A narrower view wraps more and grows.
    const int before = view.contentHeight();
    // Forty copies of a long sentence wrap in the 300-wide view, giving a height that differs from
    // the 20-item list.
    view.setAnswer(QStringLiteral("とても長い一文が続きます。").repeated(40));
    const int wide = view.contentHeight();
    EXPECT_NE(wide, before);
    // Only the width changes here, with no new answer; the view must measure again once the resize
    // is processed.
    view.resize(120, view.height());
    QApplication::processEvents();
    EXPECT_GT(view.contentHeight(), wide);

    QString huge;
    for (int i = 0; i < 3000; ++i)
        huge += QStringLiteral("行 %1\n\n").arg(i);
    // 3000 paragraphs are far past the limit, so the height is capped at kMaximumHeight.
    view.setAnswer(huge);
    EXPECT_EQ(view.contentHeight(), MeetingMarkdownView::kMaximumHeight);
}

} // namespace
