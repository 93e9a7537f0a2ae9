#include "Google/DesktopAuthorizationURLOpener.h"

#include <QDesktopServices>

QCoro::Task<bool> DesktopAuthorizationURLOpener::open(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}
