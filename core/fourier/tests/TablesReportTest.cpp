// The tables report: the geometry lines it writes, the tables it collects
// on its scratch listing, what suppresses the report window, and the
// listing unit put back.
#include "core/fourier/TablesReport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/crystal/CellSetup.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/fourier/FourierProcedure.h"
#include "core/refine/LsqAgreement.h"
#include "core/util/Listing.h"

using namespace vek;

namespace {

using Z = std::size_t;

class TablesReport : public ::testing::Test {
  protected:
    void SetUp() override {
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        shown_.clear();
        calls_ = 0;
        FourierServices.ShowTablesReport = [this](const std::string& text) {
            shown_ = text;
            ++calls_;
            return 0;
        };
        LsqAgreementSet.Reset();
        float p[13] = {10, 10, 10, 90, 90, 90};
        SetCell(p);
        AtomCounts.AtomCount = 3;
        AllocAtomi(1);
        AtomCounts.AtomCount = 3;
        const char* labels[] = {"C1", "O1", "C2"};
        const float x[][3] = {{0, 0, 0}, {0.14f, 0, 0}, {0, 0.15f, 0}};
        for (Z i = 1; i <= 3; ++i) {
            Atomi.AtCode(i) = i == 2 ? 20001 : 10001;
            Atomi.AtLabel.Set(i, labels[i - 1]);
            for (Z k = 1; k <= 3; ++k)
                Atomi.AtPosition(k, i) = x[i - 1][k - 1];
        }
    }
    void TearDown() override {
        FourierServices.ShowTablesReport = nullptr;
        AllocAtomi(2);
        AtomCounts.Reset();
        AttachUnit(6, nullptr);
        std::fclose(listing_);
    }
    std::FILE* listing_ = nullptr;
    std::string shown_;
    int calls_ = 0;
};

TEST(TablesGeometryLines, DistanceAndAngleRequestsShareTheirLimits) {
    EXPECT_EQ(TablesGeometryLines(true, true, 0.2f, 1.7f),
              (std::vector<std::string>{"save   ", "atom   ", "dist      0.200   1.700", "save   ", "atom   ",
                                        "angle     0.200   1.700", "end    "}));
    EXPECT_EQ(TablesGeometryLines(false, true, 1.0f, 2.25f),
              (std::vector<std::string>{"save   ", "atom   ", "angle     1.000   2.250", "end    "}));
    EXPECT_TRUE(TablesGeometryLines(false, false, 1, 2).empty());
}

TEST_F(TablesReport, DistanceAndAngleTablesReachTheReportWindow) {
    CreateTables({0, 0, 1, 1, 0, 0, 0, 0.2f, 1.7f});
    ASSERT_EQ(calls_, 1);
    EXPECT_NE(shown_.find(" Table   . Bond lengths (A) with e.s.d.'s in parentheses"), std::string::npos) << shown_;
    EXPECT_NE(shown_.find(" Table    . Bond angles   with e.s.d.'s in parentheses"), std::string::npos) << shown_;
    EXPECT_NE(shown_.find("C1 - O1  1.400"), std::string::npos) << shown_;
    EXPECT_NE(shown_.find("O1 - C1   C2  90.0"), std::string::npos) << shown_;
    // The program's listing got none of it and is the listing again.
    EXPECT_EQ(UnitNumbers.Output, 6);
    std::fflush(listing_);
    EXPECT_EQ(std::ftell(listing_), 0L);
}

TEST_F(TablesReport, NothingIsShownWithoutRequestOrAfterAFailedStep) {
    struct Case {
        const char* name;
        std::vector<float> request;
    };
    const std::vector<Case> cases = {
        {"all switches off", {0, 0, 0, 0, 0, 0, 0, 0.2f, 1.7f}},
        {"switches rounded to 0", {0.4f, -0.4f, 0.2f, 0.49f, 0, 0, 0, 0.2f, 1.7f}},
        {"too short a request", {1, 1, 1, 1}},
        // No refinement left its reflections: the weight tables fail and
        // the distances written before are discarded.
        {"weight tables without a refinement", {1, 0, 1, 0, 0, 0, 0, 0.2f, 1.7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreateTables(c.request);
        EXPECT_EQ(calls_, 0);
        EXPECT_EQ(UnitNumbers.Output, 6);
    }
}

} // namespace
