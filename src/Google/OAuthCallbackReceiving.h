#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <stop_token>

// The redirect end of one browser sign-in.
class OAuthCallbackReceiving {
public:
    virtual ~OAuthCallbackReceiving() = default;

    // Opens the listener and answers the redirect URL "http://127.0.0.1:<port>/oauth/callback".
    virtual QCoro::Task<QUrl> start(std::stop_token stop = {}) = 0;
    // The authorization code of the first request, once its state matched; the browser gets a
    // success or failure page and the listener is closed either way.
    virtual QCoro::Task<QString> waitForCallback(QString expectedState, std::stop_token stop = {}) = 0;
    // Ends the attempt in any state; never fails.
    virtual void cancel() = 0;
};
