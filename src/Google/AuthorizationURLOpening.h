#pragma once

#include <QUrl>

#include <QCoroTask>

// Shows the Google authorization page to the user.
class AuthorizationURLOpening {
public:
    virtual ~AuthorizationURLOpening() = default;
    // True when the URL was handed to a browser.
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};
