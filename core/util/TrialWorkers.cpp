// Trials of a loop in worker processes (see TrialWorkers.h).
#include "core/util/TrialWorkers.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/util/Cores.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/WorkerPool.h"

namespace vek {

namespace {

bool insideTrialWorker = false;
// The listing buffer of a trial process.
std::FILE* trialListing = nullptr;
char* trialListingText = nullptr;
std::size_t trialListingLength = 0;

// A frame on a pipe: trial, ok, listing length, payload (or error) length,
// then the two texts.
struct FrameHead {
    int32_t Trial = 0;
    int32_t Ok = 0;
    uint64_t ListingBytes = 0;
    uint64_t PayloadBytes = 0;
};

bool WriteAll(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

bool WriteFrame(int fd, int32_t trial, bool ok, const std::string& listing, const std::string& payload) {
    FrameHead h{trial, ok ? 1 : 0, listing.size(), payload.size()};
    return WriteAll(fd, &h, sizeof h) && WriteAll(fd, listing.data(), listing.size()) &&
           WriteAll(fd, payload.data(), payload.size());
}

std::string ReadToEnd(int fd) {
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t k = read(fd, buf, sizeof buf);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        out.append(buf, static_cast<std::size_t>(k));
    }
    return out;
}

// A complete frame at the start of data: its size, else 0.
std::size_t FrameSize(const std::string& data, FrameHead& h) {
    if (data.size() < sizeof h) return 0;
    std::memcpy(&h, data.data(), sizeof h);
    const uint64_t total = sizeof h + h.ListingBytes + h.PayloadBytes;
    if (h.ListingBytes > data.size() || h.PayloadBytes > data.size() || data.size() < total) return 0;
    return static_cast<std::size_t>(total);
}

// Ends this process when its parent ends (a killed loop takes its workers
// and their trials with it).
void DieWithParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
}

// A test's stand-in for a trial that fails by itself: VEK_TRIAL_FAULT=T:exit
// ends the process of trial T without its result, T:hang never ends it.
void InjectedFault(int32_t trial) {
    const char* fault = std::getenv("VEK_TRIAL_FAULT");
    if (!fault) return;
    char* end = nullptr;
    const long t = std::strtol(fault, &end, 10);
    if (end == fault || *end != ':' || t != trial) return;
    const std::string what = end + 1;
    if (what == "exit") _exit(71);
    if (what == "hang")
        for (;;) pause();
}

// The trial process: the listing into a buffer, no GUI, its own small pool
// of threads; the frame of the trial on fd.
[[noreturn]] void RunTrialProcess(int fd, int32_t trial, int poolThreads, const TrialWorkers::Body& body) {
    insideTrialWorker = true;
    // The loop's own work comes first: a trial takes the cores it leaves.
    setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + 5);
    RunFlags.GraphicsWanted = 0;
    RunFlags.HiddenRun = 1;
    GuiHooks.Reset();
    RestartWorkerPool(poolThreads);
    ThrowOnFatalStop();
    std::FILE* listing = trialListing = open_memstream(&trialListingText, &trialListingLength);
    const int unit = UnitNumbers.Output;
    AttachUnit(unit, listing);
    InjectedFault(trial);
    bool ok = false;
    std::string payload;
    try {
        payload = body(trial);
        ok = true;
    } catch (const FatalStopCalled& e) {
        payload = e.text;
    } catch (const std::exception& e) {
        payload = e.what();
    } catch (...) {
        payload = "an unknown exception";
    }
    std::string captured;
    captured = TrialListingSoFar();
    if (!ok) payload = "trial " + std::to_string(trial) + " failed: " + payload;
    const bool sent = WriteFrame(fd, trial, ok, captured, payload);
    _exit(sent ? 0 : 3);
}

// One worker: its trials one after the other, each in a process of its
// own; a trial process that ends without a whole frame becomes a failure.
[[noreturn]] void RunWorker(int fd, int32_t first, int32_t last, int32_t step, int poolThreads,
                            const TrialWorkers::Body& body) {
    const pid_t self = getpid();
    for (int32_t t = first; t <= last; t += step) {
        int p[2];
        if (pipe(p) != 0) {
            WriteFrame(fd, t, false, {}, "trial " + std::to_string(t) + " failed: no pipe for its process");
            _exit(2);
        }
        const pid_t child = fork();
        if (child == 0) {
            close(p[0]);
            close(fd);
            DieWithParent(self);
            RunTrialProcess(p[1], t, poolThreads, body);
        }
        close(p[1]);
        if (child < 0) {
            close(p[0]);
            WriteFrame(fd, t, false, {}, "trial " + std::to_string(t) + " failed: its process could not start");
            _exit(2);
        }
        const std::string data = ReadToEnd(p[0]);
        close(p[0]);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        FrameHead h;
        const std::size_t size = FrameSize(data, h);
        const bool whole = size == data.size() && h.Trial == t;
        if (whole && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            if (!WriteAll(fd, data.data(), data.size())) _exit(2);
            continue;
        }
        std::string why;
        if (WIFSIGNALED(status))
            why = "its process ended on signal " + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")";
        else
            why = "its process ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                  " without its result";
        if (!WriteFrame(fd, t, false, {}, "trial " + std::to_string(t) + " failed: " + why)) _exit(2);
    }
    _exit(0);
}

} // namespace

bool InTrialWorker() { return insideTrialWorker; }

std::string TrialListingSoFar() {
    if (!insideTrialWorker || !trialListing) return {};
    std::fflush(trialListing);
    return trialListingText ? std::string(trialListingText, trialListingLength) : std::string();
}

int TrialWorkerCount() { return std::max(1, BoundCoreCount()); }

bool TrialWorkersWaitForResults() {
    const char* wait = std::getenv("VEK_TRIAL_WAIT");
    return wait && std::strcmp(wait, "1") == 0;
}

TrialWorkers::~TrialWorkers() { Stop(); }

bool TrialWorkers::Start(int32_t first, int32_t last, int workers, Body body, std::string& error, int trialThreads) {
    Stop();
    done_.clear();
    first_ = first;
    last_ = last;
    longestTrial_ = 0.0;
    if (const char* bound = std::getenv("VEK_TRIAL_STALL_SECONDS")) {
        const double s = std::atof(bound);
        if (s > 0.0) SetStallBound(s, 0.0);
    }
    if (last < first) return true;
    const int n = static_cast<int>(std::clamp<int64_t>(workers, 1, static_cast<int64_t>(last) - first + 1));
    step_ = n;
    const int poolThreads = trialThreads > 0 ? trialThreads : std::max(1, BoundCoreCount() / n);
    // Nothing the parent has buffered may be written twice.
    std::fflush(nullptr);
    const pid_t self = getpid();
    for (int i = 0; i < n; ++i) {
        int p[2];
        if (pipe(p) != 0) {
            error = std::string("no pipe for a trial worker: ") + std::strerror(errno);
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(p[0]);
            for (const Worker& w : workers_) close(w.Fd);
            signal(SIGPIPE, SIG_DFL);
            DieWithParent(self);
            RunWorker(p[1], first + i, last, n, poolThreads, body);
        }
        close(p[1]);
        if (pid < 0) {
            close(p[0]);
            error = std::string("a trial worker could not start: ") + std::strerror(errno);
            break;
        }
        Worker w;
        w.Pid = pid;
        w.Fd = p[0];
        w.NextTrial = first + i;
        w.Heard = Clock::now();
        workers_.push_back(std::move(w));
    }
    if (static_cast<int>(workers_.size()) < n) {
        Stop();
        return false;
    }
    return true;
}

void TrialWorkers::Parse(Worker& w) {
    FrameHead h;
    for (std::size_t size = FrameSize(w.Buffer, h); size > 0; size = FrameSize(w.Buffer, h)) {
        TrialWorkerResult r;
        r.Ok = h.Ok == 1;
        r.Listing = w.Buffer.substr(sizeof h, static_cast<std::size_t>(h.ListingBytes));
        std::string text = w.Buffer.substr(sizeof h + static_cast<std::size_t>(h.ListingBytes),
                                           static_cast<std::size_t>(h.PayloadBytes));
        if (r.Ok) r.Payload = std::move(text);
        else r.Error = std::move(text);
        done_[h.Trial] = std::move(r);
        w.Buffer.erase(0, size);
        const Clock::time_point now = Clock::now();
        longestTrial_ = std::max(longestTrial_, std::chrono::duration<double>(now - w.Heard).count());
        w.Heard = now;
        w.NextTrial = h.Trial + step_;
    }
}

void TrialWorkers::SetStallBound(double floorSeconds, double factor) {
    stallFloor_ = floorSeconds;
    stallFactor_ = factor;
}

void TrialWorkers::NoteTrialSeconds(double seconds) { longestTrial_ = std::max(longestTrial_, seconds); }

double TrialWorkers::StallSeconds() const { return std::max(stallFloor_, stallFactor_ * longestTrial_); }

int TrialWorkers::MsToNextBound() const {
    const Clock::time_point now = Clock::now();
    const auto bound = std::chrono::duration<double>(StallSeconds());
    double ms = -1.0;
    for (const Worker& w : workers_) {
        if (w.Ended || w.NextTrial > last_) continue;
        const double left = std::chrono::duration<double, std::milli>(w.Heard + bound - now).count();
        ms = ms < 0.0 ? std::max(left, 0.0) : std::min(ms, std::max(left, 0.0));
    }
    // Rounded up: the wait ends once the bound has passed.
    return ms < 0.0 ? -1 : static_cast<int>(std::min(ms + 1.0, 3.6e6));
}

void TrialWorkers::EndHungWorkers() {
    const Clock::time_point now = Clock::now();
    const double bound = StallSeconds();
    for (Worker& w : workers_) {
        if (w.Ended || w.NextTrial > last_) continue;
        const double silent = std::chrono::duration<double>(now - w.Heard).count();
        if (silent <= bound) continue;
        // The worker and its trial process (which dies with it) end here;
        // its later trials come back as failures of an ended worker.
        if (w.Pid > 0) kill(w.Pid, SIGKILL);
        w.Ended = true;
        char text[160];
        std::snprintf(text, sizeof text, "trial %d failed: no result after %.0f s (the bound for a trial is %.0f s)",
                      static_cast<int>(w.NextTrial), silent, bound);
        TrialWorkerResult r;
        r.Error = text;
        done_[w.NextTrial] = std::move(r);
    }
}

bool TrialWorkers::ReadSome(int timeoutMs) {
    std::vector<pollfd> fds;
    std::vector<Worker*> who;
    for (Worker& w : workers_)
        if (!w.Ended) {
            fds.push_back(pollfd{w.Fd, POLLIN, 0});
            who.push_back(&w);
        }
    if (fds.empty()) return false;
    int k = 0;
    do {
        k = poll(fds.data(), fds.size(), timeoutMs);
    } while (k < 0 && errno == EINTR);
    if (k < 0) return false;
    if (k == 0) return false;
    char buf[65536];
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        const ssize_t got = read(fds[i].fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            who[i]->Ended = true;
            continue;
        }
        who[i]->Buffer.append(buf, static_cast<std::size_t>(got));
        Parse(*who[i]);
    }
    return true;
}

TrialWorkerResult TrialWorkers::Take(int32_t trial) {
    for (;;) {
        auto it = done_.find(trial);
        if (it != done_.end()) {
            TrialWorkerResult r = std::move(it->second);
            done_.erase(it);
            return r;
        }
        if (trial < first_ || trial > last_ || workers_.empty()) break;
        // A worker that has ended without this trial will not send it.
        const Worker& w = workers_[static_cast<std::size_t>(trial - first_) % workers_.size()];
        if (w.Ended) break;
        // Waits until something comes or a silent worker passes the bound.
        ReadSome(MsToNextBound());
        EndHungWorkers();
    }
    TrialWorkerResult r;
    r.Error = "trial " + std::to_string(trial) + " failed: its worker ended without its result";
    return r;
}

bool TrialWorkers::Ready(int32_t trial) {
    if (done_.count(trial) == 0 && !workers_.empty()) {
        // Everything that has come, without waiting for more.
        while (done_.count(trial) == 0 && ReadSome(0)) {
        }
        EndHungWorkers();
    }
    return done_.count(trial) > 0;
}

bool TrialWorkers::UnderWay(int32_t trial) {
    if (Ready(trial)) return true;
    if (trial < first_ || trial > last_ || workers_.empty()) return false;
    const Worker& w = workers_[static_cast<std::size_t>(trial - first_) % workers_.size()];
    return !w.Ended && w.NextTrial == trial;
}

void TrialWorkers::Stop() {
    for (Worker& w : workers_) {
        if (w.Pid > 0) kill(w.Pid, SIGKILL);
    }
    for (Worker& w : workers_) {
        if (w.Fd >= 0) close(w.Fd);
        if (w.Pid > 0) {
            int status = 0;
            while (waitpid(w.Pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    workers_.clear();
}

} // namespace vek
