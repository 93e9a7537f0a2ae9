#pragma once

#include "Support/SorvelError.h"

class LoopbackOAuthReceiverError : public SorvelError {
public:
    enum class Kind { alreadyStarted, notStarted, callbackAlreadyConsumed, invalidRequest, listenerUnavailable, timedOut };

    explicit LoopbackOAuthReceiverError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;

    bool operator==(const LoopbackOAuthReceiverError &other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

// The loopback socket failed (a listen, read or write error); the text is the socket's own.
class LoopbackTransportError : public SorvelError {
public:
    explicit LoopbackTransportError(QString message) : m_message(std::move(message)) {}

    QString localizedDescription() const override { return m_message; }

private:
    QString m_message;
};
