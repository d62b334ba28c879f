// The pseudo-translation section in molecular-replacement mode: only the
// reflections of the chosen resolution range count, and a second pass at
// lower resolution follows when the first finds nothing.
#include <cmath>
#include <fstream>

#include "ReflTestSupport.h"
#include "core/data/Allocation.h"
#include "core/data/ModelCounts.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/PseudoTranslation.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Wilson.h"
#include "core/util/FortranFormat.h"

using namespace vek;
using namespace refltest;

namespace {

class MrPseudo : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        PseudoTranslationInfo.Reset();
        ImportState.MrMode = 1;
    }
    void TearDown() override {
        ImportState.MrMode = 0;
        SetMrResolutionRangeChooser(nullptr);
        AllocRiflessi(2);
        AllocRiflessiNew(2);
        DataStoreTest::TearDown();
    }
    int Run(const std::string& name) {
        std::vector<std::string> lines;
        std::ifstream in(Fixture(name + ".truth"));
        for (std::string l; std::getline(in, l);)
            if (l.rfind("B ", 0) != 0 && l.rfind("K ", 0) != 0 && l.rfind("G ", 0) != 0) lines.push_back(l);
        lines.push_back("fosq");
        lines.push_back("form free");
        lines.push_back("refl " + Fixture(name + ".hkl"));
        int status = 0;
        RunDataSection(lines, status);
        return status;
    }
    static int InRange(float high, float low) {
        int n = 0;
        for (int i = 1; i <= ReflectionCounts.nrefl; ++i) {
            const float s2 = Riflessi.sinTheta2(static_cast<std::size_t>(i));
            if (s2 >= (0.5f / low) * (0.5f / low) && s2 <= (0.5f / high) * (0.5f / high)) ++n;
        }
        return n;
    }
};

} // namespace

TEST_F(MrPseudo, TheChosenRangeStillShowsAnExactPseudoTranslation) {
    SetMrResolutionRangeChooser([](float& high, float& low) {
        EXPECT_FLOAT_EQ(high, -9999.0f); // preset for a choice from the data
        high = 1.6f;
        low = 8.0f;
    });
    ASSERT_EQ(Run("pseudo_p1"), 0) << Listing();
    EXPECT_EQ(PseudoTranslationInfo.found, 1);
    EXPECT_EQ(PseudoTranslationInfo.affectedClass[0], 2); // h = 2n
    const int n = InRange(1.6f, 8.0f);
    EXPECT_GT(n, 100);
    EXPECT_LT(n, ReflectionCounts.nrefl);
    EXPECT_EQ(PseudoTranslationInfo.mrSelected, n);
    EXPECT_NE(Listing().find(std::string(7, ' ') + FormatI(n, 6) + " reflections selected using resolution range (1.60-8.00)"),
              std::string::npos)
        << Listing();
    EXPECT_EQ(Listing().find("AT LOW RESOLUTION"), std::string::npos);
}

// Nothing in a random structure: the second pass uses 1.5 times the high
// limit of the first.
TEST_F(MrPseudo, NothingFoundLooksAgainAtLowResolution) {
    SetMrResolutionRangeChooser([](float& high, float& low) {
        high = 1.2f;
        low = 9.0f;
    });
    ASSERT_EQ(Run("p1_random"), 0) << Listing();
    EXPECT_EQ(PseudoTranslationInfo.found, 0);
    const std::string L = Listing();
    const auto first = L.find(" reflections selected using resolution range (1.20-9.00)");
    const auto low = L.find("***   PSEUDO-TRANSLATION SECTION AT LOW RESOLUTION    ***");
    const auto second = L.find(FormatI(InRange(1.8f, 9.0f), 6) + " reflections selected using resolution range (1.80-9.00)");
    ASSERT_NE(first, std::string::npos) << L;
    ASSERT_NE(low, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, low);
    EXPECT_LT(low, second);
    // Every E is back from E^2 after both passes.
    double sum = 0;
    for (int i = 1; i <= ReflectionCounts.nrefl; ++i) sum += Riflessi.eObs(static_cast<std::size_t>(i)) * Riflessi.eObs(static_cast<std::size_t>(i));
    EXPECT_NEAR(sum / ReflectionCounts.nrefl, 1.0, 0.1);
}

// Without a range chooser the whole range of the data is used.
TEST_F(MrPseudo, WithoutAChooserTheWholeRangeCounts) {
    ASSERT_EQ(Run("pseudo_p1"), 0) << Listing();
    EXPECT_EQ(PseudoTranslationInfo.found, 1);
    EXPECT_EQ(PseudoTranslationInfo.mrSelected, ReflectionCounts.nrefl);
}
