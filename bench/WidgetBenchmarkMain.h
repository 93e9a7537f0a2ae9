#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

// The main() of a benchmark that builds widgets: an application object (offscreen unless the
// environment names a platform) around Google Benchmark's own steps.
#define SORVEL_WIDGET_BENCHMARK_MAIN()                                                                  \
    int main(int argc, char **argv)                                                                     \
    {                                                                                                   \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                             \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                    \
        QApplication app(argc, argv);                                                                   \
        benchmark::Initialize(&argc, argv);                                                             \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                         \
            return 1;                                                                                   \
        benchmark::RunSpecifiedBenchmarks();                                                            \
        benchmark::Shutdown();                                                                          \
        return 0;                                                                                       \
    }
