/*
 * Backs the error types: what() converts the localized description to UTF-8, and two helpers turn
 * a stop request into a CancellationError or recognise one.
 */
#include "Support/SorvelError.h"

const char *SorvelError::what() const noexcept
{
    try {
        // Kept in the member so the returned pointer outlives this call.
        m_what = localizedDescription().toStdString();
    } catch (...) {
        return "SorvelError";
    }
    return m_what.c_str();
}

QString CancellationError::localizedDescription() const
{
    return QStringLiteral("操作はキャンセルされました。");
}

void throwIfCancelled(const std::stop_token &token)
{
    if (token.stop_requested())
        throw CancellationError(CancellationError::Reason::taskCancelled);
}

bool isCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
        return false;
    }
}
