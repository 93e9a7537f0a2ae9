#pragma once

#include "Google/AuthorizationURLOpening.h"

#include <QCoroTask>

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

// Stands in for the user's browser at sign-in: loads the authorization page (a loopback fake of
// Google's), takes its redirect and sends that GET to the app's loopback receiver through a real
// QNetworkAccessManager, keeping the page the receiver answers with.
class FakeAuthorizationBrowser final : public AuthorizationURLOpening {
public:
    // What the browser saw; shared with its visit, which may outlive the browser object.
    struct Visit {
        QUrl redirect;
        int pageStatus = 0;
        QByteArray page;
        bool finished = false;
    };

    QCoro::Task<bool> open(QUrl url) override;

    // False: the browser cannot be opened.
    bool opens = true;
    // False: the user never comes back from the authorization page.
    bool followsRedirect = true;
    // Changes the redirect before it is followed.
    std::function<QUrl(const QUrl &)> tamper;

    QList<QUrl> opened;
    std::shared_ptr<Visit> visit = std::make_shared<Visit>();

private:
    static QCoro::Task<void> run(QUrl url, std::function<QUrl(const QUrl &)> tamper, std::shared_ptr<Visit> visit);

    // Every visit goes on while its sign-in waits, like a real browser's tab.
    std::vector<QCoro::Task<void>> m_visits;
};
