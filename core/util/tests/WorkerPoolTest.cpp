#include "core/util/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vek;

// Every piece runs exactly once, whatever the number of threads allowed,
// and each writes its own slot: the slots come out as a serial loop leaves
// them.
TEST(WorkerPool, EveryPieceRunsOnceAtAnyThreadCount) {
    const int64_t n = 1000;
    std::vector<double> serial(n);
    for (int64_t i = 0; i < n; ++i) serial[std::size_t(i)] = std::sin(0.37 * double(i)) * double(i);
    for (int workers : {0, 1, 2, 4, 16, 100}) {
        SCOPED_TRACE(workers);
        std::vector<std::atomic<int>> runs(n);
        std::vector<double> slots(n, -1.0);
        ParallelFor(
            n,
            [&](int64_t i) {
                ++runs[std::size_t(i)];
                slots[std::size_t(i)] = std::sin(0.37 * double(i)) * double(i);
            },
            workers);
        for (int64_t i = 0; i < n; ++i) ASSERT_EQ(runs[std::size_t(i)].load(), 1) << "piece " << i;
        EXPECT_EQ(slots, serial);
    }
    EXPECT_GE(PoolThreadCount(), 1);
}

// One thread allowed: every piece runs on the caller, in order.
TEST(WorkerPool, OneWorkerRunsInOrderOnTheCaller) {
    std::vector<int64_t> order;
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    ParallelFor(
        50,
        [&](int64_t i) {
            order.push_back(i);
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
        },
        1);
    ASSERT_EQ(order.size(), 50u);
    for (int64_t i = 0; i < 50; ++i) EXPECT_EQ(order[std::size_t(i)], i);
    EXPECT_FALSE(elsewhere);
}

// A call from inside a piece runs serially instead of waiting for the
// threads that run it; calls from several threads at once all complete.
TEST(WorkerPool, NestedAndConcurrentCallsComplete) {
    std::vector<std::atomic<int>> cells(64 * 64);
    ParallelFor(64, [&](int64_t i) { ParallelFor(64, [&](int64_t j) { ++cells[std::size_t(i * 64 + j)]; }); });
    for (const auto& c : cells) ASSERT_EQ(c.load(), 1);
    std::vector<std::atomic<int64_t>> sums(6);
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t)
        callers.emplace_back([&, t] { ParallelFor(5000, [&](int64_t i) { sums[std::size_t(t)] += i; }); });
    for (auto& c : callers) c.join();
    for (const auto& s : sums) EXPECT_EQ(s.load(), 5000 * 4999 / 2);
}

// An exception in a piece reaches the caller once the others have ended,
// and the pool serves the next call.
TEST(WorkerPool, ExceptionReachesTheCallerAndThePoolStaysUsable) {
    std::atomic<int> running{0};
    EXPECT_THROW(ParallelFor(200,
                             [&](int64_t i) {
                                 ++running;
                                 if (i == 17) throw std::runtime_error("piece 17");
                                 --running;
                             }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 1);
    std::atomic<int64_t> sum{0};
    ParallelFor(100, [&](int64_t i) { sum += i; });
    EXPECT_EQ(sum.load(), 4950);
}

// Planes of a small grid stay on the caller; a large grid's planes are
// all visited once.
TEST(WorkerPool, ForEachPlaneVisitsEveryPlaneOnce) {
    for (int64_t plane : {int64_t(10), kParallelGridPoints}) {
        SCOPED_TRACE(plane);
        std::vector<std::atomic<int>> seen(37);
        ForEachPlane(37, plane, [&](int32_t z) { ++seen[std::size_t(z)]; });
        for (const auto& s : seen) EXPECT_EQ(s.load(), 1);
    }
    bool called = false;
    ForEachPlane(0, 100, [&](int32_t) { called = true; });
    EXPECT_FALSE(called);
}
