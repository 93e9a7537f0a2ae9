#pragma once

// Pieces the Google benchmarks share: the application object, timing and a fixed access token.

#include "Google/GoogleAccessTokenProviding.h"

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

} // namespace GoogleBenchSupport
