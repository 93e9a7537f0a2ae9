/*
 * Checks a link's scheme before Qt's desktop services hand it to the system's default handler. Web
 * links and mailto links are checked separately.
 */
#include "Platform/BrowserLinks.h"

#include <QDesktopServices>
#include <QUrl>

namespace BrowserLinks {

bool isOpenable(const QUrl &url)
{
    // Lowercasing lets a scheme written as HTTPS or Http match too.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool open(const QUrl &url)
{
    return isOpenable(url) && QDesktopServices::openUrl(url);
}

bool openMailDraft(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0
        && QDesktopServices::openUrl(url);
}

} // namespace BrowserLinks
