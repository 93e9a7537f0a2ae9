#pragma once

// How long the UI thread was held at a stretch while a call ran: a timer on the main thread records
// the longest gap between two of its runs, in wall time and in the thread's CPU time (which leaves
// out time the thread was not running on a loaded machine). A zero interval runs it whenever the
// loop is free (the main thread then never sleeps); a short one leaves the cores to worker threads
// and adds at most the interval to each gap.

#include "BenchSupport.h"

#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace BenchStalls {

using BenchSupport::threadCpuMilliseconds;

class StallProbe {
public:
    explicit StallProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(0))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    // Starts a measurement now: the step that follows (the caller's own call included) counts.
    void start()
    {
        m_longestWall = 0;
        m_longestCpu = 0;
        m_lastWall = Clock::now();
        m_lastCpu = threadCpuMilliseconds();
        m_timer.start();
    }

    void stop()
    {
        tick();
        m_timer.stop();
    }

    double longestWallMs() const { return m_longestWall; }
    double longestCpuMs() const { return m_longestCpu; }

private:
    using Clock = std::chrono::steady_clock;

    void tick()
    {
        const Clock::time_point wall = Clock::now();
        const double cpu = threadCpuMilliseconds();
        m_longestWall = std::max(m_longestWall, std::chrono::duration<double, std::milli>(wall - m_lastWall).count());
        m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
        m_lastWall = wall;
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    Clock::time_point m_lastWall;
    double m_lastCpu = 0;
    double m_longestWall = 0;
    double m_longestCpu = 0;
};

// The longest step of each iteration.
struct UiSteps {
    std::vector<double> wall;
    std::vector<double> cpu;

    void add(const StallProbe &probe)
    {
        wall.push_back(probe.longestWallMs());
        cpu.push_back(probe.longestCpuMs());
    }

    // ui_ms / ui_cpu_ms: the median of the iterations; ui_max_ms / ui_cpu_max_ms: the worst.
    void report(benchmark::State &state) const
    {
        if (wall.empty())
            return;
        state.counters["ui_ms"] = medianOf(wall);
        state.counters["ui_max_ms"] = *std::max_element(wall.cbegin(), wall.cend());
        state.counters["ui_cpu_ms"] = medianOf(cpu);
        state.counters["ui_cpu_max_ms"] = *std::max_element(cpu.cbegin(), cpu.cend());
    }

private:
    static double medianOf(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
};

} // namespace BenchStalls
