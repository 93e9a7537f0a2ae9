#pragma once

#include "Support/SorvelError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <stop_token>

using HTTPHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HTTPRequest {
    QUrl url;
    QByteArray method = "GET";
    HTTPHeaders headers;
    QByteArray body;
    // The whole exchange must finish within this time.
    std::chrono::milliseconds timeout{60000};
    // A reply body larger than this fails with Kind::responseTooLarge; 0 means no limit.
    qint64 maxResponseBytes = 0;

    // Replaces any header of the same name (names compare case-insensitively).
    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
};

// Any HTTP status is a response, including 3xx (redirects are never followed) and 4xx/5xx.
struct HTTPResponse {
    int statusCode = 0;
    HTTPHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const;
};

// The request could not produce an HTTP response at all.
class HTTPTransportError : public SorvelError {
public:
    enum class Kind { invalidResponse, timedOut, connectionFailed, responseTooLarge };

    HTTPTransportError(Kind kind, QString detail = {}) : m_kind(kind), m_detail(std::move(detail)) {}

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
    QString m_detail;
};

// Sends one request and returns the response. Throws HTTPTransportError when no HTTP response
// arrived, CancellationError when stopped.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    virtual QCoro::Task<HTTPResponse> data(HTTPRequest request, std::stop_token stop = {}) = 0;
};
