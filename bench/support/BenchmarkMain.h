#ifndef BENCHMARKMAIN_H
#define BENCHMARKMAIN_H

#include <benchmark/benchmark.h>

// What every benchmark program does once its application object exists: runs the benchmarks
// that the command line chooses, or returns 1 for an argument that it does not know.
inline int runChosenBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#endif // BENCHMARKMAIN_H
