#pragma once

// Pieces the Google benchmarks share: the application object, timing and a fixed access token.

#include "Google/GoogleAccessTokenProviding.h"
#include "Models/AppSnapshot.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <vector>

namespace GoogleBenchSupport {

using Clock = std::chrono::steady_clock;

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_google";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The machine is shared: the medians of per-iteration figures are reported.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

class FixedTokenProvider final : public GoogleAccessTokenProviding {
public:
    QCoro::Task<QString> accessToken(std::optional<QString>, std::stop_token) override
    {
        co_return QStringLiteral("ya29.valid");
    }
};

inline const QUuid kAccountID{0x11111111, 0x2222, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};

// The built-in calendar and one connected Google account, nothing else.
inline AppSnapshot accountOnly()
{
    AppSnapshot snapshot = AppSnapshot::empty();
    snapshot.calendars = {CalendarSource::sorvel()};
    Account account;
    account.id = kAccountID;
    account.name = QStringLiteral("仕事");
    account.email = QStringLiteral("me@example.com");
    account.colorHex = QStringLiteral("#3D6FE8");
    account.isConnected = true;
    account.googleSubject = QStringLiteral("bench-subject");
    snapshot.accounts = {account};
    return snapshot;
}

} // namespace GoogleBenchSupport
