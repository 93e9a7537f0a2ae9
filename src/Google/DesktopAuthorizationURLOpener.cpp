/*
 * Hands the authorization URL to BrowserLinks and returns its result at once.
 */
#include "Google/DesktopAuthorizationURLOpener.h"

#include "Platform/BrowserLinks.h"

QCoro::Task<bool> DesktopAuthorizationURLOpener::open(QUrl url)
{
    co_return BrowserLinks::open(url);
}
