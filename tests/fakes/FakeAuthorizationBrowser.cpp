/*
 * Acts as the browser for sign-in tests. open records each URL and, unless told otherwise, starts
 * a visit that follows the authorization redirect with a real HTTP transport. The visit task is
 * kept in m_visits so it runs on after open returns, and it writes what it saw into the shared
 * Visit.
 */
#include "FakeAuthorizationBrowser.h"

#include "Platform/QtHTTPTransport.h"

QCoro::Task<bool> FakeAuthorizationBrowser::open(QUrl url)
{
    opened.append(url);
    if (!opens)
        co_return false;
    if (followsRedirect)
        m_visits.push_back(run(url, tamper, visit));
    co_return true;
}

QCoro::Task<void> FakeAuthorizationBrowser::run(QUrl url, std::function<QUrl(const QUrl &)> tamper,
                                                std::shared_ptr<Visit> visit)
{
    try {
        QtHTTPTransport transport;
        HTTPRequest request;
        request.url = url;
        const HTTPResponse authorization = co_await transport.data(request);
        // Only a 302 leads on; any other answer leaves pageStatus at 0 and page empty, an
        // exception sets pageStatus to -1, and finished is set either way.
        if (authorization.statusCode == 302) {
            visit->redirect = QUrl::fromEncoded(authorization.header("Location"), QUrl::StrictMode);
            if (tamper)
                visit->redirect = tamper(visit->redirect);
            request.url = visit->redirect;
            const HTTPResponse callback = co_await transport.data(request);
            visit->pageStatus = callback.statusCode;
            visit->page = callback.body;
        }
    } catch (...) {
        visit->pageStatus = -1;
    }
    visit->finished = true;
}
