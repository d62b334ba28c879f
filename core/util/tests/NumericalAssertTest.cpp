// Precondition checks of the numerical library: passing checks return the
// size silently; failing ones write their line and reach the fatal stop.
#include "core/util/Messages.h"
#include "core/util/NumericalAssert.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vek {
namespace {

class NumericalAssertTest : public ::testing::Test {
protected:
    void SetUp() override { ThrowOnFatalStop(); }
    void TearDown() override { SetFatalStopHandler({}); }

    // Runs the call; returns the stop text ("" when it did not stop) and
    // the captured standard output.
    static std::pair<std::string, std::string> Run(const std::function<void()>& call) {
        std::string stop;
        ::testing::internal::CaptureStdout();
        try {
            call();
        } catch (const FatalStopCalled& e) {
            stop = e.text;
        }
        return {stop, ::testing::internal::GetCapturedStdout()};
    }
};

TEST_F(NumericalAssertTest, PassingChecksReturnTheSizeSilently) {
    int32_t got = 0;
    auto [stop, out] = Run([&] {
        got += assert_eq2(7, 7, "indexx_sp");
        got += assert_eq(3, 3, 3, "ludcmp");
        got += assert_eq({4, 4, 4}, "cholsl");
        got += assert_eq({9}, "cholsl");
        assert1(true, "dfridr arg");
    });
    EXPECT_EQ(stop, "");
    EXPECT_EQ(out, "");
    EXPECT_EQ(got, 7 + 3 + 4 + 9);
}

TEST_F(NumericalAssertTest, FailingChecks) {
    struct Case {
        std::string name;
        std::function<void()> call;
        std::string line;
        std::string stop;
    };
    const std::string eqLine = " nrerror: an assert_eq failed with this tag:";
    const std::vector<Case> cases = {
        {"eq2", [] { assert_eq2(7, 8, "indexx_sp"); }, eqLine + "indexx_sp\n", "program terminated by assert_eq2"},
        {"eq3 last differs", [] { assert_eq3(3, 3, 4, "ludcmp"); }, eqLine + "ludcmp\n", "program terminated by assert_eq3"},
        {"eq3 first differs", [] { assert_eq(2, 3, 3, "lubksb"); }, eqLine + "lubksb\n", "program terminated by assert_eq3"},
        {"eqn middle", [] { assert_eq({4, 5, 4}, "cholsl"); }, eqLine + "cholsl\n", "program terminated by assert_eqn"},
        {"assert1", [] { assert1(false, "dfridr arg"); }, " nrerror: an assertion failed with this tag:dfridr arg\n",
         "program terminated by assert1"},
        {"nrerror", [] { nrerror("indexx: NSTACK too small"); }, " nrerror: indexx: NSTACK too small\n",
         "program terminated by nrerror"},
        {"nrerror empty", [] { nrerror(""); }, " nrerror: \n", "program terminated by nrerror"},
        {"tag with blanks", [] { assert_eq2(1, 2, "tag  "); }, eqLine + "tag  \n", "program terminated by assert_eq2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto [stop, out] = Run(k.call);
        EXPECT_EQ(stop, k.stop);
        EXPECT_EQ(out, k.line);
    }
}

TEST_F(NumericalAssertTest, StridedVectorComparesEachWithTheFirst) {
    // Every second element: 4, 4, 4 passes although the others differ.
    const int32_t v[] = {4, 1, 4, 2, 4};
    auto [stop, out] = Run([&] { EXPECT_EQ(assert_eqn(v, 3, "s", 2), 4); });
    EXPECT_EQ(stop, "");
    // Neighbours agree but the last differs from the first.
    const int32_t w[] = {4, 4, 5, 5};
    auto [stop2, out2] = Run([&] { assert_eqn(w, 4, "s"); });
    EXPECT_EQ(stop2, "program terminated by assert_eqn");
}

} // namespace
} // namespace vek
