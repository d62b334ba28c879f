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

class Pool {
public:
    Pool() : threads_(std::max(1, BoundCoreCount())) {
        workers_.reserve(static_cast<std::size_t>(threads_ - 1));
        for (int id = 1; id < threads_; ++id) workers_.emplace_back([this, id] { Work(id); });
    }

    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
    }

    int Threads() const { return threads_; }

    // Only one call at a time uses the pool; the caller takes part as
    // thread 0. Workers join while the call is open; the caller closes it
    // once every piece has been taken and waits only for the workers that
    // joined, never for one the system has not woken yet.
    bool TryRun(int64_t count, const std::function<void(int64_t)>& body, int threads) {
        std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            body_ = &body;
            count_ = count;
            next_.store(0, std::memory_order_relaxed);
            taking_ = threads;
            active_ = 0;
            open_ = true;
            error_ = nullptr;
            ++generation_;
        }
        wake_.notify_all();
        insideParallelFor = true;
        Take();
        insideParallelFor = false;
        std::unique_lock<std::mutex> lock(mutex_);
        open_ = false;
        done_.wait(lock, [this] { return active_ == 0; });
        body_ = nullptr;
        if (error_) {
            std::exception_ptr e = error_;
            error_ = nullptr;
            lock.unlock();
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
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_) return;
                seen = generation_;
                if (!open_ || id >= taking_) continue;
                ++active_;
            }
            Take();
            std::lock_guard<std::mutex> lock(mutex_);
            if (--active_ == 0 && !open_) done_.notify_one();
        }
    }

    const int threads_;
    std::vector<std::thread> workers_;
    std::mutex busy_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    bool quit_ = false;
    uint64_t generation_ = 0;
    const std::function<void(int64_t)>* body_ = nullptr;
    int64_t count_ = 0;
    std::atomic<int64_t> next_{0};
    int taking_ = 0;
    int active_ = 0;
    bool open_ = false;
    std::exception_ptr error_;
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

void Serial(int64_t count, const std::function<void(int64_t)>& body) {
    for (int64_t i = 0; i < count; ++i) body(i);
}

} // namespace

int PoolThreadCount() { return ThePool().Threads(); }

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
    ParallelFor(nz, [&](int64_t z) { body(static_cast<int32_t>(z)); });
}

} // namespace vek
