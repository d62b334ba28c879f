// The data section's run-status line and its space-group search: the
// search announces itself, a calc line without a file skips it, and
// anomalous or derivative data clear the line.
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ReflTestSupport.h"
#include "core/data/Allocation.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataDirectives.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/SgDetermination.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

std::vector<std::string> FixtureDirectives(const char* truth) {
    std::vector<std::string> lines;
    std::ifstream in(Fixture(truth));
    for (std::string l; std::getline(in, l);) {
        // The derivative fixture's truth lines (one capital and a blank) are no directives.
        if (l.size() > 1 && l[1] == ' ' && l[0] >= 'A' && l[0] <= 'Z') continue;
        lines.push_back(l);
    }
    return lines;
}

class DataSectionRunStatus : public RunStatusSearchTest {};

} // namespace

TEST_F(DataSectionRunStatus, SearchAnnouncesItselfAndCalcWithoutFileSkipsIt) {
    const std::string known = "know " + Fixture("known_p212121.pdb");
    const std::string refl = "refl " + Fixture("known_p212121.hkl");
    struct Case {
        const char* what;
        std::vector<std::string> extra; // after the fixture's directives
        bool dropSymbol;
        RunStatusCalls calls;
        bool searched;
    } cases[] = {
        {"symbol given: no search", {refl}, false, {}, false},
        {"symbol checked", {"chec", refl}, false, {{1, "Check reflections distribution"}}, true},
        {"no symbol", {refl}, true, {{1, "Search for Space Group"}}, true},
        {"symbol checked, calc without a file", {"chec", known, "calc", refl}, false, {}, false},
        {"symbol checked, calc with a file", {"chec", "calc " + Fixture("known_p212121.pdb"), refl}, false,
         {{1, "Check reflections distribution"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::vector<std::string> lines = FixtureDirectives("known_p212121.truth");
        if (c.dropSymbol)
            for (auto it = lines.begin(); it != lines.end(); ++it)
                if (it->rfind("spac", 0) == 0) {
                    lines.erase(it);
                    break;
                }
        lines.insert(lines.end(), c.extra.begin(), c.extra.end());
        int status = -5;
        RunDataSection(lines, status);
        ASSERT_EQ(status, 0) << Listing();
        EXPECT_EQ(RunStatusSent, c.calls);
        // The determination leaves its crystal system.
        EXPECT_EQ(SgDet.msys != 0, c.searched);
        EXPECT_GT(ReflectionCounts.nrefl, 0);
        EXPECT_EQ(LowerCaseCopy(std::string(Trimmed(SymmetryData.symbol))), "p 21 21 21");
    }
}

// Derivative data clear the run-status line, and their section needs no
// search.
TEST_F(DataSectionRunStatus, DerivativeDataClearTheLine) {
    std::vector<std::string> lines = FixtureDirectives("deriv_p212121.truth");
    lines.insert(lines.end(), {"fobs", "form free", "refl " + Fixture("deriv_p212121.hkl"), "noex"});
    int status = -5;
    RunDataSection(lines, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(RunStatusSent, (RunStatusCalls{{-1, ""}}));
}

// Without the hook (batch runs) the call does nothing.
TEST(RunStatusLine, WithoutTheHookNothingHappens) {
    RunStatusHooks.Reset();
    SetRunStatus(1, "Search for Space Group");
    RunStatusSent.clear();
    RunStatusHooks.SetRunStatus = RecordRunStatus;
    SetRunStatus(1, "Search for Space Group   ");
    RunStatusHooks.Reset();
    EXPECT_EQ(RunStatusSent, (RunStatusCalls{{1, "Search for Space Group"}}));
}
