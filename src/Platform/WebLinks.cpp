/*
 * Lets only valid http and https URLs reach a replaceable Browser function.
 */
#include "Platform/WebLinks.h"

#include <QDesktopServices>

namespace WebLinks {

bool isWebLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

Browser defaultBrowser()
{
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

bool open(const QUrl &url, const Browser &browser)
{
    // An empty Browser is refused like a foreign scheme, so it is never called.
    if (!isWebLink(url) || !browser)
        return false;
    return browser(url);
}

} // namespace WebLinks
