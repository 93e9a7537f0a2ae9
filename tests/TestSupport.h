#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <chrono>

namespace TestSupport {

// Path of a file under tests/data.
QString dataPath(const QString &relative);
// Contents of a file under tests/data; fails the test when missing.
QByteArray readData(const QString &relative);

// Runs the event loop until the task finishes and returns its value (rethrows its exception).
template <typename T>
T run(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// Processes events until the predicate holds or the time runs out; answers the predicate.
bool spinUntil(const std::function<bool()> &predicate, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace TestSupport
