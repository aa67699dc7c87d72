#pragma once
// CHANSPECT_BENCH_TINY set in the environment: the test command's check that
// every benchmark still builds and runs, on the smallest sizes and for as
// short a time as the library allows. The figures of such a run mean nothing.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstddef>
#include <cstdlib>

namespace chanspect::bench {

inline bool TinyRun() { return std::getenv("CHANSPECT_BENCH_TINY") != nullptr; }

// The benchmark's own minimum time, or a short one in a tiny run.
inline double MinSeconds(double seconds) { return TinyRun() ? 0.01 : seconds; }

// Bytes the heap holds now, the large blocks glibc maps on their own included.
inline std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace chanspect::bench
