#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <QEventLoop>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <type_traits>

class QScreen;

// Geometry in failure messages as numbers, not bytes.
inline void PrintTo(const QPoint &point, std::ostream *os)
{
    *os << point.x() << ',' << point.y();
}
inline void PrintTo(const QSize &size, std::ostream *os)
{
    *os << size.width() << 'x' << size.height();
}
inline void PrintTo(const QRect &rect, std::ostream *os)
{
    *os << rect.x() << ',' << rect.y() << ' ' << rect.width() << 'x' << rect.height();
}

namespace TestSupport {

// Path of a file under tests/data.
QString dataPath(const QString &relative);
// Contents of a file under tests/data; fails the test when missing.
QByteArray readData(const QString &relative);

// Runs the event loop until the task finishes and returns its value or rethrows its exception.
// (QCoro::waitFor of QCoro 0.8 never returns when the task throws, so tests use this instead.)
template <typename T>
T run(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto wrapper = [&](QCoro::Task<T> inner) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await inner;
                result.emplace(true);
            } else {
                result.emplace(co_await inner);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper(std::move(task));
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Runs the task to its end and returns the exception it threw, if any.
template <typename T>
std::exception_ptr failure(QCoro::Task<T> &&task)
{
    try {
        run(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The sentence of a thrown SorvelError (cancellations included), "<no error>" without one, and
// "<foreign exception>" for anything else.
QString errorText(const std::exception_ptr &error);

// The text a tooltip shows, as Qt decides it: read as rich text when it looks like markup
// (Qt::mightBeRichText), else shown as it stands.
QString shownToolTip(const QString &toolTip);

// A screen that the test main adds to the offscreen platform: "small" (1000 × 700) or "large"
// (1920 × 1080); null on another platform.
QScreen *testScreen(const char *name);

// Processes events until the predicate holds or the time runs out; answers the predicate.
bool spinUntil(const std::function<bool()> &predicate, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace TestSupport
