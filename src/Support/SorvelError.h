#pragma once

#include <QString>

#include <exception>
#include <stop_token>
#include <string>

// Base of every error the program throws. localizedDescription() is the sentence a user may see.
class SorvelError : public std::exception {
public:
    ~SorvelError() override = default;
    virtual QString localizedDescription() const = 0;
    const char *what() const noexcept override;

private:
    mutable std::string m_what;
};

// A cancelled operation. It travels like any error but is never shown to the user.
class CancellationError : public SorvelError {
public:
    enum class Reason { taskCancelled, sessionChanged };

    explicit CancellationError(Reason reason = Reason::taskCancelled) : m_reason(reason) {}

    Reason reason() const { return m_reason; }
    QString localizedDescription() const override;

private:
    Reason m_reason;
};

// Throws CancellationError when stop was requested on the token.
void throwIfCancelled(const std::stop_token &token);

// True when the exception is a CancellationError.
bool isCancellation(const std::exception_ptr &error);
