#pragma once
// What every benchmark program's main() does once it has made its Qt application object:
// hand the command line to Google Benchmark, refuse arguments it does not know, run, shut down.

#include <benchmark/benchmark.h>

namespace tarven::bench {

inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace tarven::bench
