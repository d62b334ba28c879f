#include "ReflTestSupport.h"
#include "core/data/Riflessi.h"
#include "core/reflections/PseudoTranslation.h"

using namespace vek;
using namespace refltest;

namespace {

class PseudoSearch : public QuietListing {
protected:
    void TearDown() override {
        AllocRiflessi(2);
        QuietListing::TearDown();
    }
    // Every reflection of the box -4..4 (not 0 0 0), E^2 = 4 when strong(h)
    // holds, else 0.1.
    template <class F> void Fill(F strong) {
        std::vector<std::array<int, 3>> hkl;
        for (int h = -4; h <= 4; ++h)
            for (int k = -4; k <= 4; ++k)
                for (int l = -4; l <= 4; ++l)
                    if (h || k || l) hkl.push_back({h, k, l});
        ReflectionStoreSize.nreflDim = static_cast<int>(hkl.size());
        AllocRiflessi(2);
        AllocRiflessi(1);
        ReflectionCounts.nrefl = static_cast<int>(hkl.size());
        for (std::size_t i = 1; i <= hkl.size(); ++i) {
            for (std::size_t c = 1; c <= 3; ++c) Riflessi.hkl(c, i) = hkl[i - 1][c - 1];
            Riflessi.eObs(i) = strong(hkl[i - 1]) ? 4.0f : 0.1f;
        }
    }
};

using Cond = std::array<int32_t, 4>;

} // namespace

TEST_F(PseudoSearch, ConditionsOfTheStrongReflections) {
    struct Case {
        const char* name;
        bool (*strong)(const std::array<int, 3>&);
        int lattice;
        Cond expected;
    } cases[] = {
        {"l even", [](const std::array<int, 3>& h) { return h[2] % 2 == 0; }, 1, {0, 0, 1, 2}},
        {"h+k even", [](const std::array<int, 3>& h) { return (h[0] + h[1]) % 2 == 0; }, 1, {1, 1, 0, 2}},
        {"h+k even, C lattice", [](const std::array<int, 3>& h) { return (h[0] + h[1]) % 2 == 0; }, 4, {0, 0, 0, 0}},
        // 7h + 3k + 5l = 0 (mod 5) holds exactly when h - k = 0 (mod 5).
        {"h-k = 5n", [](const std::array<int, 3>& h) { return (h[0] * 7 + h[1] * 3 + h[2] * 5 + 100) % 5 == 0; }, 1, {1, -1, 0, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.strong);
        SearchPseudoTranslation(c.lattice, 1.2f);
        EXPECT_EQ(PseudoTranslationInfo.foundConditions[0], c.expected);
    }
    EXPECT_NE(Listing().find("*** Program searched for pseudo-translational symmetry ***"), std::string::npos);
}
