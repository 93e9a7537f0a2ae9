#pragma once

#include "Platform/HTTPTransport.h"

#include <QPointer>

class QNetworkAccessManager;

// HTTPTransport over QNetworkAccessManager: no redirects followed, no disk cache, no cookies kept.
class QtHTTPTransport final : public HTTPTransport {
public:
    // Uses the thread's shared manager when none is given.
    explicit QtHTTPTransport(QNetworkAccessManager *manager = nullptr);

    QCoro::Task<HTTPResponse> data(HTTPRequest request, std::stop_token stop = {}) override;

    // One manager per thread, configured as above; lives as long as the thread.
    static QNetworkAccessManager *sharedManager();

private:
    QPointer<QNetworkAccessManager> m_manager;
};
