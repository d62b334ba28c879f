// The MDM trials of a default-route solve on one core and with worker
// processes on several: the same listing (apart from the clock) and the
// same model file, whatever the number of workers. The zzuli2 set needs
// eight trials, so the trials after the first run in the workers and the
// loop takes their candidate tests back in order.
#include "RunTestSupport.h"

#include <sched.h>

#include <sstream>

namespace vek::testing {
namespace {

class TrialWorkersRun : public InstalledDataRun {};

// The text without the lines that carry the date or a time.
std::string WithoutClock(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        bool clock = false;
        for (const char* c : {"Korvan starts on", "Korvan ends", "Elapsed time", "CPU Time", "produced by Korvan on"})
            clock = clock || line.find(c) != std::string::npos;
        if (!clock) out += line + "\n";
    }
    return out;
}

TEST_F(TrialWorkersRun, TrialsInWorkersGiveTheListingOfTrialsRunOneAfterTheOther) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 4; ++c)
        if (CPU_ISSET(c, &all)) cores.push_back(c);
    if (cores.size() < 2) GTEST_SKIP() << "one core: no trial workers";
    const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
    struct Result {
        std::string listing, model;
    };
    std::vector<Result> results;
    // One core (the trials one after the other), then up to four (the
    // loop and up to three workers); the korvan process inherits the
    // binding of this one.
    for (std::size_t n : {std::size_t(1), cores.size()}) {
        SCOPED_TRACE(n);
        // The run directory holds nothing of the run before.
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path() != home_ && e.path() != cfg_) fs::remove_all(e.path());
        fs::copy_file(fixtures / "zzuli2.hkl", dir_ / "zzuli2.hkl");
        WriteText(dir_ / "zzuli2.vek", "%job zzuli2\n%structure zzuli2\n%data\ncell 6.8953 16.4266 8.6791 90 108.814 90\n"
                                       "cont C 24 H 40 N 16 Cl 8 Cu 4\nrefl zzuli2.hkl\nfosq\n%phase\n%end\n");
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t k = 0; k < n; ++k) CPU_SET(cores[k], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const int rc = RunKorvanProgram(data_, {"zzuli2.vek", "zzuli2.out"});
        sched_setaffinity(0, sizeof all, &all);
        ASSERT_EQ(rc, 0) << console_;
        const std::string out = ReadText(dir_ / "zzuli2.out");
        // Eight trials, the last one accepted.
        EXPECT_NE(out.find("zzuli2          ; soluzione ;    1 ;    8 ;"), std::string::npos) << out;
        const std::string model = ReadText(dir_ / "zzuli2_8.res");
        results.push_back({WithoutClock(out), WithoutClock(model)});
        EXPECT_FALSE(results.back().model.empty());
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].listing, results[1].listing);
    EXPECT_EQ(results[0].model, results[1].model);
}

} // namespace
} // namespace vek::testing
