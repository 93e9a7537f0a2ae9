#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// The cloud operations that views start from their buttons.
namespace ViewOperation {

using Operation = std::function<QCoro::Task<void>()>;

// Awaits the operation and gives the sentence to show when it failed: the error's own description,
// a cancellation's included (these views show every failure), or the cloud client's unreachable
// sentence for an error of no known kind. None when it succeeded.
QCoro::Task<std::optional<QString>> failureOf(Operation operation);

} // namespace ViewOperation
