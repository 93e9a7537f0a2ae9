/*
 * Awaits an operation and reports its outcome as text: nothing on success, a SorvelError's
 * localized description, or the unreachable-cloud text for any other std::exception.
 */
#include "Views/Parts/ViewOperation.h"

#include "AI/CloudError.h"
#include "Support/SorvelError.h"

namespace ViewOperation {

QCoro::Task<std::optional<QString>> failureOf(Operation operation)
{
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const SorvelError &error) {
        failure = error.localizedDescription();
    } catch (const std::exception &) {
        failure = CloudError::unreachableText();
    }
    co_return failure;
}

} // namespace ViewOperation
