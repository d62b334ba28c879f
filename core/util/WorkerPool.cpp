// The process's pool of worker threads (see WorkerPool.h).
#include "core/util/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/util/Cores.h"

namespace vek {

namespace {

// Set on the pool's threads and on a caller while its call runs: a nested
// call runs serially instead of waiting for threads that wait for it.
thread_local bool insideParallelFor = false;

// A short wait by spinning before a thread sleeps: passes of a map cycle
// follow each other within microseconds, and a sleeping thread takes far
// longer than that to wake.
void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}
constexpr int kSpins = 1000;

class Pool {
public:
    explicit Pool(int threads) : threads_(std::max(1, threads)) {
        workers_.reserve(static_cast<std::size_t>(threads_ - 1));
        for (int id = 1; id < threads_; ++id) workers_.emplace_back([this, id] { Work(id); });
    }

    int Threads() const { return threads_; }

    // Only one call at a time uses the pool; the caller takes part as
    // thread 0. Workers join while the call is open; the caller closes it
    // once every piece has been taken and waits only for the workers that
    // joined, never for one the system has not woken yet.
    bool TryRun(int64_t count, const std::function<void(int64_t)>& body, int threads) {
        std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        body_ = &body;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        taking_.store(threads);
        error_ = nullptr;
        open_.store(true);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            generation_.fetch_add(1);
        }
        // One sleeping worker is woken; each woken worker wakes the next
        // while pieces are left, so the caller does not pay for them all.
        if (sleepers_.load() > 0) wake_.notify_one();
        insideParallelFor = true;
        Take();
        insideParallelFor = false;
        open_.store(false);
        for (int spin = 0; spin < kSpins && active_.load() != 0; ++spin) Pause();
        if (active_.load() != 0) {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [this] { return active_.load() == 0; });
        }
        body_ = nullptr;
        if (error_) {
            std::exception_ptr e = error_;
            error_ = nullptr;
            std::rethrow_exception(e);
        }
        return true;
    }

private:
    // Pieces in increasing order until none is left.
    void Take() {
        for (int64_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count_;
             i = next_.fetch_add(1, std::memory_order_relaxed)) {
            try {
                (*body_)(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!error_) error_ = std::current_exception();
                // The remaining pieces are dropped.
                next_.store(count_, std::memory_order_relaxed);
            }
        }
    }

    void Work(int id) {
        insideParallelFor = true;
        uint64_t seen = 0;
        for (;;) {
            for (int spin = 0; spin < kSpins && generation_.load() == seen; ++spin) Pause();
            if (generation_.load() == seen) {
                std::unique_lock<std::mutex> lock(mutex_);
                sleepers_.fetch_add(1);
                wake_.wait(lock, [&] { return generation_.load() != seen; });
                sleepers_.fetch_sub(1);
            }
            seen = generation_.load();
            // Joined first, then the call checked open: a caller that has
            // closed its call either sees this worker or is not joined.
            active_.fetch_add(1);
            const bool open = open_.load();
            if (open && next_.load(std::memory_order_relaxed) < count_ && sleepers_.load() > 0) wake_.notify_one();
            if (open && id < taking_.load()) Take();
            if (active_.fetch_sub(1) == 1) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_one();
            }
        }
    }

    const int threads_;
    std::vector<std::thread> workers_;
    std::mutex busy_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::atomic<uint64_t> generation_{0};
    const std::function<void(int64_t)>* body_ = nullptr;
    int64_t count_ = 0;
    std::atomic<int64_t> next_{0};
    std::atomic<int> taking_{0};
    std::atomic<int> active_{0};
    std::atomic<bool> open_{false};
    std::atomic<int> sleepers_{0};
    std::exception_ptr error_;
};

// The pool that replaced the first one in a forked process.
Pool* restartedPool = nullptr;

// Never destroyed: the process may end from inside a piece (an exit on a
// fatal error), where joining the threads would wait for the caller itself.
// The threads end with the process.
Pool& ThePool() {
    if (restartedPool) return *restartedPool;
    static Pool* pool = new Pool(BoundCoreCount());
    return *pool;
}

void Serial(int64_t count, const std::function<void(int64_t)>& body) {
    for (int64_t i = 0; i < count; ++i) body(i);
}

} // namespace

int PoolThreadCount() { return ThePool().Threads(); }

void RestartWorkerPool(int threads) {
    // The threads of the old pool do not exist in a forked process, and its
    // locks may be held by them: it is left alone (never destroyed).
    restartedPool = new Pool(threads);
    insideParallelFor = false;
}

void ParallelFor(int64_t count, const std::function<void(int64_t)>& body, int workers) {
    if (count <= 0) return;
    if (count == 1 || insideParallelFor) {
        Serial(count, body);
        return;
    }
    Pool& pool = ThePool();
    int threads = workers > 0 ? std::min(workers, pool.Threads()) : pool.Threads();
    threads = static_cast<int>(std::min<int64_t>(threads, count));
    if (threads <= 1 || !pool.TryRun(count, body, threads)) Serial(count, body);
}

} // namespace vek

namespace vek {

void ForEachPlane(int32_t nz, int64_t planePoints, const std::function<void(int32_t)>& body) {
    if (nz <= 0) return;
    if (static_cast<int64_t>(nz) * std::max<int64_t>(planePoints, 1) < kParallelGridPoints) {
        for (int32_t z = 0; z < nz; ++z) body(z);
        return;
    }
    ParallelFor(nz, [&](int64_t z) { body(static_cast<int32_t>(z)); },
                ThreadsForPoints(static_cast<int64_t>(nz) * planePoints));
}

int ThreadsForPoints(int64_t points) {
    return static_cast<int>(std::clamp<int64_t>(points / kPointsPerThread, 1, 1 << 16));
}

} // namespace vek
