// Trials of a loop run side by side in worker processes. Each trial runs in
// a process of its own, forked from the state the loop had when the
// workers started (the program-wide blocks are the kernel's copy-on-write
// copies), so a trial never sees what another trial left behind and its
// outcome is the same whatever the number of workers. The loop takes the
// results back strictly in trial order and may stop at any trial: the
// workers still running are ended.
//
// A trial process writes no listing of its own (the listing unit goes to a
// buffer that comes back with the result), draws nothing (the GUI gateway is
// off), and ends with _exit. A trial that throws, stops on a fatal error or
// dies on a signal comes back as a failure that names the trial, never as a
// result. A worker that sends nothing for far longer than a trial takes (a
// trial that hangs) is ended, and its trial comes back as a failure too:
// a hung trial never holds up the loop for ever.
#pragma once

#include <sys/types.h>

#include <chrono>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vek {

struct TrialWorkerResult {
    bool Ok = false;
    std::string Listing;  // what the trial wrote on the listing unit
    std::string Payload;  // what the trial body returned
    std::string Error;    // the failure, naming the trial (Ok false)
};

class TrialWorkers {
public:
    // Runs in the trial's own process; the returned bytes are its payload.
    using Body = std::function<std::string(int32_t trial)>;

    TrialWorkers() = default;
    TrialWorkers(const TrialWorkers&) = delete;
    TrialWorkers& operator=(const TrialWorkers&) = delete;
    ~TrialWorkers();

    // Forks `workers` worker processes (at least 1) for the trials
    // first..last; worker i runs trials first + i, first + i + workers, ...
    // one after the other, each in a process forked from the worker, whose
    // thread pool has trialThreads threads (0: the bound cores shared out
    // among the workers). False (with the reason in error) when no worker
    // could be started.
    bool Start(int32_t first, int32_t last, int workers, Body body, std::string& error, int trialThreads = 0);
    // The result of a trial; trials are taken in increasing order. Blocks
    // until the trial has ended.
    TrialWorkerResult Take(int32_t trial);
    // Whether the result of a trial is in (it is then taken without
    // waiting); never waits.
    bool Ready(int32_t trial);
    // Whether the trial's worker is running it now (it has sent every
    // trial of its before it): its result comes sooner than the loop
    // could have it by running the trial itself. Never waits.
    bool UnderWay(int32_t trial);
    // Ends every worker and its trial process (also done on destruction).
    void Stop();
    bool Running() const { return !workers_.empty(); }

    // The bound on a silent worker: its trial has hung once the worker has
    // sent nothing for longer than the larger of floorSeconds and factor
    // times the longest trial seen (in a worker, or noted by the loop).
    void SetStallBound(double floorSeconds, double factor);
    // The wall time of a trial the loop ran itself.
    void NoteTrialSeconds(double seconds);
    // The bound in force now, in seconds.
    double StallSeconds() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Worker {
        pid_t Pid = -1;
        int Fd = -1;
        std::string Buffer;
        bool Ended = false;
        int32_t NextTrial = 0;     // the trial it sends next
        Clock::time_point Heard;   // when it started or last sent a trial
    };
    // Reads what the workers have sent, waiting at most timeoutMs (-1:
    // until something comes); false when nothing came or no worker is left.
    bool ReadSome(int timeoutMs);
    void Parse(Worker& w);
    // Ends the workers silent beyond the bound; their trials fail.
    void EndHungWorkers();
    // Milliseconds until the first silent worker passes the bound (-1:
    // none is running).
    int MsToNextBound() const;

    int32_t first_ = 0, last_ = -1;
    int32_t step_ = 1;
    std::vector<Worker> workers_;
    std::map<int32_t, TrialWorkerResult> done_;
    double stallFloor_ = 120.0, stallFactor_ = 20.0;
    double longestTrial_ = 0.0;
};

// The worker processes a trial loop uses: one per core the process is
// bound to (the thread count of the run), at least 1.
int TrialWorkerCount();

// True inside a trial process.
bool InTrialWorker();

// Aids for the tests of the loops, from the environment:
// VEK_TRIAL_WAIT=1 makes a loop take every result from its workers
// (waiting for it) where it would otherwise run the work itself;
// VEK_TRIAL_FAULT=T:exit or T:hang makes the process of trial T end
// without its result or never end; VEK_TRIAL_STALL_SECONDS sets the bound
// on a silent worker (whatever the trials take).
bool TrialWorkersWaitForResults();

// Inside a trial process: what the trial has written on the listing unit
// so far (empty elsewhere).
std::string TrialListingSoFar();

} // namespace vek
