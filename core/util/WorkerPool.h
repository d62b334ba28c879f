// One pool of worker threads for the whole process. The grid passes (map
// planes, FFT planes and columns) and the reflection passes hand their
// independent pieces to it instead of starting threads of their own on
// every call.
#pragma once

#include <cstdint>
#include <functional>

namespace vek {

// Runs body(i) for every i in [0, count) on the pool's threads and the
// calling thread, and returns when every piece is done. At most `workers`
// threads take part (0 or less: one per core the process is bound to).
// Pieces are handed out in increasing order, but may finish in any order:
// a body writes only its own piece's results, and the caller combines them
// in index order, so that the outcome does not depend on the number of
// threads. A call made from inside a body, or while another thread's call
// is running, runs its pieces one after the other on the calling thread.
// The first exception a body throws is thrown again to the caller once the
// other pieces have finished.
void ParallelFor(int64_t count, const std::function<void(int64_t)>& body, int workers = 0);

// The threads a call of ParallelFor can use at most: the cores the process
// is bound to when the pool started.
int PoolThreadCount();

// In a process just forked from one that used the pool: a new pool of
// `threads` threads (the forked process has none of the old pool's).
void RestartWorkerPool(int threads);

} // namespace vek

namespace vek {

// Runs body(z) for the planes z = 0 .. nz-1 of a grid of planePoints points
// per plane through ParallelFor. Each plane writes only its own output (or a
// partial result its caller reduces in plane order). Grids of fewer than
// kParallelGridPoints points run on the calling thread: handing them out
// costs more than it gains; larger ones take one thread per
// kPointsPerThread points.
inline constexpr int64_t kParallelGridPoints = 65536;
inline constexpr int64_t kPointsPerThread = 32768;
int ThreadsForPoints(int64_t points);
void ForEachPlane(int32_t nz, int64_t planePoints, const std::function<void(int32_t)>& body);

} // namespace vek
