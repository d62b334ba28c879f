#include "core/util/TrialWorkers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/WorkerPool.h"

using namespace vek;

namespace {

// Program-wide state a trial changes: every trial must see it as the loop
// had it when the workers started.
int leftover = 0;

std::string Trial(int32_t t) {
    const int seen = leftover;
    leftover += 100 * t;
    // The pool of the trial process works.
    std::vector<int64_t> squares(64, 0);
    ParallelFor(64, [&](int64_t i) { squares[std::size_t(i)] = i * i * t; });
    int64_t sum = 0;
    for (int64_t v : squares) sum += v;
    WriteListing(" trial " + std::to_string(t) + " saw " + std::to_string(seen));
    WriteListing(" sum " + std::to_string(sum));
    return std::to_string(t * t) + (InTrialWorker() ? " in a worker" : "") +
           (RunFlags.GraphicsWanted == 0 ? " without graphics" : "");
}

} // namespace

// The results come back in trial order with the listing each trial wrote,
// each trial starting from the state the loop had, the same at every worker
// count; nothing reaches the parent's listing, and the parent's state and
// pool are as they were.
TEST(TrialWorkers, ResultsInTrialOrderFromTheLoopStateAtAnyWorkerCount) {
    leftover = 7;
    std::vector<std::string> first;
    for (int workers : {1, 2, 4, 16}) {
        SCOPED_TRACE(workers);
        TrialWorkers w;
        std::string error;
        ASSERT_TRUE(w.Start(3, 12, workers, Trial, error)) << error;
        std::vector<std::string> got;
        for (int32_t t = 3; t <= 12; ++t) {
            const TrialWorkerResult r = w.Take(t);
            ASSERT_TRUE(r.Ok) << r.Error;
            EXPECT_EQ(r.Payload, std::to_string(t * t) + " in a worker without graphics");
            int64_t sum = 0;
            for (int64_t i = 0; i < 64; ++i) sum += i * i * t;
            EXPECT_EQ(r.Listing, " trial " + std::to_string(t) + " saw 7\n sum " + std::to_string(sum) + "\n");
            got.push_back(r.Listing + r.Payload);
        }
        if (first.empty()) first = got;
        EXPECT_EQ(got, first);
    }
    EXPECT_EQ(leftover, 7);
    EXPECT_FALSE(InTrialWorker());
    int64_t n = 0;
    ParallelFor(100, [&](int64_t) { __atomic_add_fetch(&n, 1, __ATOMIC_RELAXED); });
    EXPECT_EQ(n, 100);
}

// A trial that throws, stops on a fatal error, dies on a signal or ends the
// process comes back as a failure naming the trial; the other trials still
// come back.
TEST(TrialWorkers, AFailingTrialIsAnErrorNamingIt) {
    struct Case {
        int32_t trial;
        const char* says;
    };
    const std::vector<Case> cases = {{2, "trial 2 failed: bad start"},
                                     {3, "trial 3 failed: Fatal"},
                                     {4, "trial 4 failed: its process ended on signal 11"},
                                     {5, "trial 5 failed: its process ended with status 0 without its result"}};
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        TrialWorkers w;
        std::string error;
        ASSERT_TRUE(w.Start(1, 6, workers,
                            [](int32_t t) -> std::string {
                                if (t == 2) throw std::runtime_error("bad start");
                                if (t == 3) FatalStop("Fatal");
                                if (t == 4) std::raise(SIGSEGV);
                                if (t == 5) std::exit(0);
                                return "fine " + std::to_string(t);
                            },
                            error))
            << error;
        EXPECT_EQ(w.Take(1).Payload, "fine 1");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.trial);
            const TrialWorkerResult r = w.Take(c.trial);
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(r.Error.rfind(c.says, 0), 0u) << r.Error;
        }
        const TrialWorkerResult last = w.Take(6);
        EXPECT_TRUE(last.Ok) << last.Error;
        EXPECT_EQ(last.Payload, "fine 6");
    }
}

// The loop may stop at any trial: the trials still running are ended, and
// a trial outside the range is a failure, not a wait.
TEST(TrialWorkers, StoppingEndsTheRemainingTrials) {
    TrialWorkers w;
    std::string error;
    ASSERT_TRUE(w.Start(1, 50, 4,
                        [](int32_t t) -> std::string {
                            if (t > 2) pause();  // would never end by itself
                            return std::to_string(t);
                        },
                        error));
    EXPECT_EQ(w.Take(1).Payload, "1");
    EXPECT_EQ(w.Take(2).Payload, "2");
    EXPECT_FALSE(w.Take(60).Ok);
    w.Stop();
    EXPECT_FALSE(w.Running());
    EXPECT_FALSE(w.Take(3).Ok);
}

// A trial that hangs does not hold up the loop for ever: once its worker
// has been silent beyond the bound, the trial comes back as a failure
// naming it, whether the loop waits for it or only asks whether it is in,
// and the trials of the other workers still come back.
TEST(TrialWorkers, AHungTrialFailsOnceItsWorkerIsSilentBeyondTheBound) {
    for (bool waiting : {true, false}) {
        SCOPED_TRACE(waiting ? "taken" : "asked");
        TrialWorkers w;
        w.SetStallBound(2.0, 1.0);
        std::string error;
        ASSERT_TRUE(w.Start(1, 4, 2,
                            [](int32_t t) -> std::string {
                                if (t == 3)
                                    for (;;) pause();
                                return std::to_string(t);
                            },
                            error))
            << error;
        EXPECT_EQ(w.Take(1).Payload, "1");
        EXPECT_EQ(w.Take(2).Payload, "2");
        if (!waiting)
            while (!w.Ready(3)) usleep(20000);
        const TrialWorkerResult hung = w.Take(3);
        EXPECT_FALSE(hung.Ok);
        EXPECT_EQ(hung.Error.rfind("trial 3 failed: no result after", 0), 0u) << hung.Error;
        EXPECT_EQ(w.Take(4).Payload, "4");
        // Trial 5 would have been the hung worker's next: it never comes.
    }
}

// The bound grows with the trials: a worker whose trials take long but end
// is never taken for hung; the loop's own trials count too.
TEST(TrialWorkers, TheBoundFollowsTheLongestTrial) {
    TrialWorkers w;
    w.SetStallBound(0.05, 20.0);
    EXPECT_DOUBLE_EQ(w.StallSeconds(), 0.05);
    w.NoteTrialSeconds(0.1);
    EXPECT_DOUBLE_EQ(w.StallSeconds(), 2.0);
    std::string error;
    ASSERT_TRUE(w.Start(1, 3, 1,
                        [](int32_t t) -> std::string {
                            usleep(t == 1 ? 100000 : 300000);
                            return std::to_string(t);
                        },
                        error))
        << error;
    // Start forgets the trials of an earlier run of workers.
    w.NoteTrialSeconds(0.1);
    for (int32_t t = 1; t <= 3; ++t) {
        const TrialWorkerResult r = w.Take(t);
        EXPECT_TRUE(r.Ok) << r.Error;
    }
    EXPECT_GE(w.StallSeconds(), 20 * 0.3);
}

// A trial is under way once its worker has sent every trial of its before
// it: the loop may then wait for it; a trial queued behind another of its
// worker's is not.
TEST(TrialWorkers, ATrialIsUnderWayOnceItsWorkerHasReachedIt) {
    TrialWorkers w;
    std::string error;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // Trial 1 ends when the test writes to the pipe; trial 3 (the same
    // worker's next) never before.
    ASSERT_TRUE(w.Start(1, 4, 2,
                        [&](int32_t t) -> std::string {
                            if (t == 1) {
                                char c = 0;
                                if (read(p[0], &c, 1) != 1) return "no go";
                            }
                            return std::to_string(t);
                        },
                        error))
        << error;
    EXPECT_TRUE(w.UnderWay(1));
    EXPECT_FALSE(w.UnderWay(3));
    EXPECT_FALSE(w.UnderWay(9));
    ASSERT_EQ(write(p[1], "g", 1), 1);
    EXPECT_EQ(w.Take(1).Payload, "1");
    EXPECT_TRUE(w.UnderWay(3));
    EXPECT_EQ(w.Take(3).Payload, "3");
    close(p[0]);
    close(p[1]);
}
