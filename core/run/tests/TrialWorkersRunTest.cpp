// The MDM trials of a default-route solve on one core and with worker
// processes on several: the same listing (apart from the clock), the same
// model file and report file, whatever the number of workers. The zzuli2
// set needs eight trials, so the trials after the third run in the workers
// and the loop takes back the candidate tests they have finished.
#include "RunTestSupport.h"

#include <sched.h>
#include <unistd.h>

#include <sstream>

namespace vek::testing {
namespace {

class TrialWorkersRun : public InstalledDataRun {
protected:
    // The zzuli2 set and its default-route directives in the run directory.
    void WriteZzuli2() {
        const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
        fs::copy_file(fixtures / "zzuli2.hkl", dir_ / "zzuli2.hkl");
        WriteText(dir_ / "zzuli2.vek", "%job zzuli2\n%structure zzuli2\n%data\ncell 6.8953 16.4266 8.6791 90 108.814 90\n"
                                       "cont C 24 H 40 N 16 Cl 8 Cu 4\nrefl zzuli2.hkl\nfosq\n%phase\n%end\n");
    }
};

// The text without the lines that carry the date or a time.
std::string WithoutClock(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        bool clock = false;
        for (const char* c :
             {"Korvan starts on", "Korvan ends", "Elapsed time", "CPU Time", "produced by Korvan on", "<b>Date: "})
            clock = clock || line.find(c) != std::string::npos;
        if (!clock) out += line + "\n";
    }
    return out;
}

// The cores of this process, at most four.
std::vector<int> FirstCores() {
    cpu_set_t all;
    CPU_ZERO(&all);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof all, &all) != 0) return cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 4; ++c)
        if (CPU_ISSET(c, &all)) cores.push_back(c);
    return cores;
}

// Binds this process (and so the korvan process it starts) to the first n
// of the cores for its lifetime.
class CoreBinding {
public:
    CoreBinding(const std::vector<int>& cores, std::size_t n) {
        CPU_ZERO(&all_);
        sched_getaffinity(0, sizeof all_, &all_);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t k = 0; k < n && k < cores.size(); ++k) CPU_SET(cores[k], &some);
        sched_setaffinity(0, sizeof some, &some);
    }
    ~CoreBinding() { sched_setaffinity(0, sizeof all_, &all_); }

private:
    cpu_set_t all_;
};

TEST_F(TrialWorkersRun, TrialsInWorkersGiveTheListingOfTrialsRunOneAfterTheOther) {
    const std::vector<int> cores = FirstCores();
    if (cores.size() < 2) GTEST_SKIP() << "one core: no trial workers";
    struct Result {
        std::string listing, model, report;
    };
    struct Case {
        std::size_t cores;
        bool wait;  // every candidate test taken from the workers
    };
    std::vector<Result> results;
    // One core (the trials one after the other), then up to four (the
    // loop and up to three workers), the loop taking what the workers have
    // finished or waiting for every test.
    for (const Case c : {Case{1, false}, Case{cores.size(), false}, Case{cores.size(), true}}) {
        SCOPED_TRACE(std::to_string(c.cores) + (c.wait ? " cores, waiting" : " cores"));
        // The run directory holds nothing of the run before.
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path() != home_ && e.path() != cfg_) fs::remove_all(e.path());
        WriteZzuli2();
        int rc = 0;
        {
            CoreBinding binding(cores, c.cores);
            rc = RunKorvanProgram(data_, {"zzuli2.vek", "zzuli2.out"},
                                  c.wait ? std::vector<std::string>{"VEK_TRIAL_WAIT=1"} : std::vector<std::string>{});
        }
        ASSERT_EQ(rc, 0) << console_;
        const std::string out = ReadText(dir_ / "zzuli2.out");
        // Eight trials, the last one accepted.
        EXPECT_NE(out.find("zzuli2          ; soluzione ;    1 ;    8 ;"), std::string::npos) << out;
        const std::string model = ReadText(dir_ / "zzuli2_8.res");
        results.push_back({WithoutClock(out), WithoutClock(model), WithoutClock(ReadText(dir_ / "zzuli2.log"))});
        EXPECT_FALSE(results.back().model.empty());
    }
    ASSERT_EQ(results.size(), 3u);
    for (std::size_t k = 1; k < results.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(results[0].listing, results[k].listing);
        EXPECT_EQ(results[0].model, results[k].model);
        // The report file too: a trial process adds nothing to it.
        EXPECT_EQ(results[0].report, results[k].report);
    }
}

// A trial process that ends without its result, or hangs, ends the run in
// error with a message that names the trial; its result is never taken and
// the run reports no solution. The trial fails by itself (a stand-in the
// environment asks for) and the loop waits for its result, so the outcome
// does not depend on the timing of the processes.
TEST_F(TrialWorkersRun, ATrialWhoseProcessDiesOrHangsEndsTheRunInError) {
    const std::vector<int> cores = FirstCores();
    if (cores.size() < 2) GTEST_SKIP() << "one core: no trial workers";
    struct Case {
        const char* fault;
        const char* says;
    };
    for (const Case c : {Case{"5:exit", " MDM trial 5 failed: its process ended with status 71 without its result"},
                         Case{"6:hang", " MDM trial 6 failed: no result after "}}) {
        SCOPED_TRACE(c.fault);
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path() != home_ && e.path() != cfg_) fs::remove_all(e.path());
        WriteZzuli2();
        int rc = 0;
        {
            CoreBinding binding(cores, cores.size());
            rc = RunKorvanProgram(data_, {"zzuli2.vek", "zzuli2.out"},
                                  {"VEK_TRIAL_WAIT=1", std::string("VEK_TRIAL_FAULT=") + c.fault,
                                   "VEK_TRIAL_STALL_SECONDS=1"});
        }
        EXPECT_NE(rc, 0) << console_;
        const std::string out = ReadText(dir_ / "zzuli2.out");
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_NE(out.find("Korvan ends in error"), std::string::npos) << out;
        EXPECT_EQ(out.find("soluzione"), std::string::npos) << out;
    }
}

} // namespace
} // namespace vek::testing
