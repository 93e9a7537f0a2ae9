/*
 * Checks which links BrowserLinks hands on. isOpenable accepts absolute http and https links
 * whatever the case of the scheme, and refuses other schemes, relative paths and empty URLs. open
 * returns false for a file link. openMailDraft returns false for web, file, script, colon-less and
 * empty links.
 */
#include "Platform/BrowserLinks.h"

#include <QUrl>

#include <gtest/gtest.h>

TEST(BrowserLinks, OnlyAbsoluteWebLinksLeaveTheProgram)
{
    struct Case {
        const char *url;
        bool openable;
    };
    const Case cases[] = {
        {"https://auth.openai.com/codex/device", true},
        {"HTTPS://example.com/", true},
        {"http://example.com/path?q=1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:a@example.com", false},
        {"/relative/path", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(BrowserLinks::isOpenable(QUrl(QString::fromLatin1(c.url))), c.openable);
    }
    EXPECT_FALSE(BrowserLinks::open(QUrl(QStringLiteral("file:///etc/passwd"))));
}

TEST(BrowserLinks, OnlyMailtoLinksReachTheMailProgram)
{
    for (const char *url : {"https://example.com/", "file:///etc/passwd", "javascript:alert(1)", "mailto", ""}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(BrowserLinks::openMailDraft(QUrl(QString::fromLatin1(url))));
    }
}
