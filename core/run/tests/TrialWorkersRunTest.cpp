// The MDM trials of a default-route solve on one core and with worker
// processes on several: the same listing (apart from the clock), the same
// model file and report file, whatever the number of workers. The zzuli2
// set needs eight trials, so the trials after the third run in the workers
// and the loop takes back the candidate tests they have finished.
#include "RunTestSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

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

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 > line.size()) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == pid) out.push_back(static_cast<pid_t>(std::stoi(name)));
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
    struct Result {
        std::string listing, model, report;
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
        WriteZzuli2();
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
        results.push_back({WithoutClock(out), WithoutClock(model), WithoutClock(ReadText(dir_ / "zzuli2.log"))});
        EXPECT_FALSE(results.back().model.empty());
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].listing, results[1].listing);
    EXPECT_EQ(results[0].model, results[1].model);
    // The report file too: a trial process adds nothing to it.
    EXPECT_EQ(results[0].report, results[1].report);
}

// A trial process that dies (here killed while it runs) ends the run in
// error with a message that names the trial; its result is never taken.
TEST_F(TrialWorkersRun, ATrialWhoseProcessDiesEndsTheRunInError) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core: no trial workers";
    WriteZzuli2();
    const std::string program = KorvanProgram();
    const std::string home = "HOME=" + home_.string(), cfg = "VEKCFGDIR=" + cfg_.string(),
                      data = "VEKDATA=" + data_.string();
    const pid_t korvan = fork();
    ASSERT_GE(korvan, 0);
    if (korvan == 0) {
        const int out = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(out, 2);
        dup2(in, 0);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("zzuli2.vek"),
                        const_cast<char*>("zzuli2.out"), nullptr};
        char* env[] = {const_cast<char*>(home.c_str()), const_cast<char*>(cfg.c_str()), const_cast<char*>(data.c_str()),
                       const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        execve(program.c_str(), argv, env);
        _exit(127);
    }
    // The first trial process seen: one of the trials from the fourth on
    // before the eighth (the accepted one), which the loop reaches after
    // the worker has told of the failure.
    pid_t killed = 0;
    int status = 0;
    bool ended = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (killed == 0 && !ended && std::chrono::steady_clock::now() < until) {
        ended = waitpid(korvan, &status, WNOHANG) == korvan;
        for (pid_t worker : ChildrenOf(korvan))
            for (pid_t trial : ChildrenOf(worker))
                if (killed == 0 && kill(trial, SIGKILL) == 0) killed = trial;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!ended) ASSERT_EQ(waitpid(korvan, &status, 0), korvan);
    ASSERT_NE(killed, 0) << "no trial process seen";
    ASSERT_TRUE(WIFEXITED(status)) << ReadText(dir_ / "console.txt");
    EXPECT_NE(WEXITSTATUS(status), 0);
    const std::string out = ReadText(dir_ / "zzuli2.out");
    EXPECT_TRUE(std::regex_search(out, std::regex(" MDM trial [4-7] failed: its process ended on signal 9 \\(Killed\\)")))
        << out;
    EXPECT_NE(out.find("Korvan ends in error"), std::string::npos) << out;
    EXPECT_EQ(out.find("soluzione"), std::string::npos) << out;
}

} // namespace
} // namespace vek::testing
