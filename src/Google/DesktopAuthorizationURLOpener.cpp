#include "Google/DesktopAuthorizationURLOpener.h"

#include "Platform/WebLinks.h"

QCoro::Task<bool> DesktopAuthorizationURLOpener::open(QUrl url)
{
    co_return WebLinks::open(url);
}
