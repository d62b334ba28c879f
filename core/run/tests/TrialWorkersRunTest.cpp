// The MDM trials of a solve on one core and with worker processes on
// several: the same listing (apart from the clock), the same model file and
// report file, whatever the number of workers: the MDM procedure on the
// map route, for a large structure and on the tangent route (the trials
// after the third run in the workers), and the VLD procedure (the trials
// after the first); the loop takes back the candidate tests the workers
// have finished.
#include "RunTestSupport.h"

#include <sched.h>
#include <unistd.h>

#include <cctype>
#include <sstream>

namespace vek::testing {
namespace {

class TrialWorkersRun : public InstalledDataRun {
protected:
    // The zzuli2 set and directives in the run directory: its default route
    // unless a content or phase-section lines are given.
    void WriteZzuli2(const std::string& cont = "C 24 H 40 N 16 Cl 8 Cu 4", const std::string& phase = "") {
        const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
        fs::copy_file(fixtures / "zzuli2.hkl", dir_ / "zzuli2.hkl");
        WriteText(dir_ / "zzuli2.vek", "%job zzuli2\n%structure zzuli2\n%data\ncell 6.8953 16.4266 8.6791 90 108.814 90\n"
                                       "cont " + cont + "\nrefl zzuli2.hkl\nfosq\n%phase\n" + phase + "%end\n");
    }
    // The run directory without anything of the run before.
    void ClearRun() {
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path() != home_ && e.path() != cfg_) fs::remove_all(e.path());
    }
    // Runs the set on one core, on up to four with the loop taking what the
    // workers have finished, and on as many with the loop waiting for every
    // test; the listings, the model files (the accepted trial's, else none)
    // and the report files agree, and the waiting run took tests from its
    // workers.
    void ExpectTheSameRunAtEveryCoreCount(const std::string& cont, const std::string& phase,
                                          const std::string& solution, const std::string& model);
};

// The text without the lines that carry the date or a time.
std::string WithoutClock(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        // A line that starts with the time of day ("04:29:18 the VLD
        // procedure starts").
        bool clock = line.size() >= 9 && line[2] == ':' && line[5] == ':' && line[8] == ' ' &&
                     std::isdigit(static_cast<unsigned char>(line[0])) && std::isdigit(static_cast<unsigned char>(line[7]));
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

void TrialWorkersRun::ExpectTheSameRunAtEveryCoreCount(const std::string& cont, const std::string& phase,
                                                       const std::string& solution, const std::string& model) {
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
    for (const Case c : {Case{1, false}, Case{cores.size(), false}, Case{cores.size(), true}}) {
        SCOPED_TRACE(std::to_string(c.cores) + (c.wait ? " cores, waiting" : " cores"));
        ClearRun();
        WriteZzuli2(cont, phase);
        int rc = 0;
        {
            CoreBinding binding(cores, c.cores);
            rc = RunKorvanProgram(data_, {"zzuli2.vek", "zzuli2.out"},
                                  c.wait ? std::vector<std::string>{"VEK_TRIAL_WAIT=1"} : std::vector<std::string>{});
        }
        ASSERT_EQ(rc, 0) << console_;
        const std::string out = ReadText(dir_ / "zzuli2.out");
        if (solution.empty()) EXPECT_EQ(out.find("; soluzione ;"), std::string::npos) << out;
        else EXPECT_NE(out.find(solution), std::string::npos) << out;
        results.push_back({WithoutClock(out), model.empty() ? std::string() : WithoutClock(ReadText(dir_ / model)),
                           WithoutClock(ReadText(dir_ / "zzuli2.log"))});
        if (!model.empty()) EXPECT_FALSE(results.back().model.empty());
        if (c.wait) EXPECT_NE(console_.find("taken from its worker"), std::string::npos) << console_;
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

// The map route of the default directives: eight trials, the last one
// accepted.
TEST_F(TrialWorkersRun, TrialsInWorkersGiveTheListingOfTrialsRunOneAfterTheOther) {
    ExpectTheSameRunAtEveryCoreCount("C 24 H 40 N 16 Cl 8 Cu 4", "", "zzuli2          ; soluzione ;    1 ;    8 ;",
                                     "zzuli2_8.res");
}

// A large structure's size: a trial's candidate test is run only when its
// figure beats the running mean of the trials before it.
TEST_F(TrialWorkersRun, TrialsOfALargeStructureTestedAgainstTheRunningMeanGiveTheSameListing) {
    ExpectTheSameRunAtEveryCoreCount("C 24 H 40 N 16 Cl 8 Cu 4", "size l\nmdm\n",
                                     "zzuli2          ; soluzione ;    1 ;    8 ;", "zzuli2_8.res");
}

// The VLD procedure: three trials of six cycles of a content without its
// heavy atoms, none accepted; every candidate test of the second trial may
// come from its worker.
TEST_F(TrialWorkersRun, TrialsOfTheVldProcedureGiveTheSameListing) {
    ExpectTheSameRunAtEveryCoreCount("C 60 H 40 N 16", "vld 6 3\n", "", "");
}

// The tangent route: six trials of a content without its heavy atoms,
// none accepted.
TEST_F(TrialWorkersRun, TrialsOfTheTangentRouteGiveTheSameListing) {
    ExpectTheSameRunAtEveryCoreCount("C 60 H 40 N 16", "mdm 6\nform\n", "", "");
}

// A trial process that ends without its result, or hangs, ends the run in
// error with a message that names the trial; its result is never taken and
// the run reports no solution. The trial fails by itself (a stand-in the
// environment asks for) and the loop waits for its result, so the outcome
// does not depend on the timing of the processes.
TEST_F(TrialWorkersRun, ATrialWhoseProcessDiesOrHangsEndsTheRunInError) {
    const std::vector<int> cores = FirstCores();
    if (cores.size() < 2) GTEST_SKIP() << "one core: no trial workers";
    // The hung trial is the first the loop waits for, so no other trial
    // (slow on a loaded machine) meets the short bound before it.
    struct Case {
        std::vector<std::string> env;
        const char* says;
    };
    for (const Case& c :
         {Case{{"VEK_TRIAL_FAULT=5:exit"}, " MDM trial 5 failed: its process ended with status 71 without its result"},
          Case{{"VEK_TRIAL_FAULT=4:hang", "VEK_TRIAL_STALL_SECONDS=2"}, " MDM trial 4 failed: no result after "}}) {
        SCOPED_TRACE(c.env[0]);
        ClearRun();
        WriteZzuli2();
        std::vector<std::string> env = c.env;
        env.push_back("VEK_TRIAL_WAIT=1");
        int rc = 0;
        {
            CoreBinding binding(cores, cores.size());
            rc = RunKorvanProgram(data_, {"zzuli2.vek", "zzuli2.out"}, env);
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
