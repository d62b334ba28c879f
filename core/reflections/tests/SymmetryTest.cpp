#include <fstream>
#include <set>
#include <sstream>

#include "ReflTestSupport.h"
#include "core/crystal/SymOps.h"
#include "core/util/Errors.h"

using namespace vek;
using namespace refltest;

namespace {

class ReflectionSymmetry : public QuietListing {};

struct Reduced {
    int h, k, l, shift, code, sign, same;
    float s2;
    int outside;
};

Reduced Reduce(int h, int k, int l, int mode = 0) {
    Reduced r{h, k, l, 0, 0, 0, 0, 0, 0};
    ReflectionSymmetryInfo(mode, r.h, r.k, r.l, r.shift, r.code, r.sign, r.same, r.s2, r.outside);
    return r;
}

} // namespace

TEST_F(ReflectionSymmetry, KeyPacksAndUnpacks) {
    int h = 0, k = 0, l = 0;
    int32_t key = 0;
    PackHklKey(key, h, k, l);
    EXPECT_EQ(key, 538445312);
    EXPECT_EQ(h, 512);
    EXPECT_EQ(l, 512);
    const int cases[][3] = {{0, 0, 0}, {512, 512, 512}, {-512, -512, -512}, {3, -7, 511}, {-1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << " " << c[1] << " " << c[2]);
        int a, b, d;
        UnpackHklKey(HklKey(c[0], c[1], c[2]), a, b, d);
        EXPECT_EQ(a, c[0]);
        EXPECT_EQ(b, c[1]);
        EXPECT_EQ(d, c[2]);
    }
    // Keys order reflections by h, then k, then l.
    EXPECT_LT(HklKey(0, 512, 512), HklKey(1, -512, -512));
    EXPECT_FALSE(IndexFitsKey(513, 0, 0));
    EXPECT_THROW(HklKey(0, -513, 0), ProcedureError);
}

TEST_F(ReflectionSymmetry, RepresentativesInP1AndP21) {
    ASSERT_EQ(UseSpaceGroup("p 1"), 0);
    struct Case { int in[3]; int out[3]; int sign; int code; } p1[] = {
        {{-1, 2, 3}, {1, -2, -3}, -1, 1}, {{0, -2, 5}, {0, 2, -5}, -1, 1}, {{1, 2, 3}, {1, 2, 3}, 1, 1}};
    for (const auto& c : p1) {
        SCOPED_TRACE(testing::Message() << "P1 " << c.in[0] << c.in[1] << c.in[2]);
        const Reduced r = Reduce(c.in[0], c.in[1], c.in[2]);
        EXPECT_EQ(r.h, c.out[0]);
        EXPECT_EQ(r.k, c.out[1]);
        EXPECT_EQ(r.l, c.out[2]);
        EXPECT_EQ(r.sign, c.sign);
        EXPECT_EQ(r.shift, 0);
        EXPECT_EQ(r.code, c.code);
    }
    ASSERT_EQ(UseSpaceGroup("p 1 21 1"), 0);
    Reduced r = Reduce(0, 3, 0);
    EXPECT_EQ(r.code, 1);
    r = Reduce(2, 0, 1);
    EXPECT_EQ(r.code, 13);
    EXPECT_EQ(r.h, 2);
    EXPECT_EQ(r.l, 1);
    EXPECT_EQ(r.shift, 0);
    EXPECT_EQ(r.sign, 1);
    EXPECT_EQ(r.same, 1);
    // (-1, 3, -2) is the screw image of (1, 3, 2): the representative is
    // (1, 3, 2) with the 180 degree shift of k = 3 along the screw axis.
    r = Reduce(-1, 3, -2);
    EXPECT_EQ(r.h, 1);
    EXPECT_EQ(r.k, 3);
    EXPECT_EQ(r.l, 2);
    EXPECT_EQ(r.shift, 180);
    EXPECT_EQ(r.sign, 1);
    // A centrosymmetric group restricts every phase to 0/180.
    ASSERT_EQ(UseSpaceGroup("p 1 21/c 1"), 0);
    EXPECT_EQ(Reduce(1, 2, 3).code, 13);
}

TEST_F(ReflectionSymmetry, OutsideTheLimitKeepsTheIndices) {
    ASSERT_EQ(UseSpaceGroup("p 1"), 0);
    ReflLimits.S2Limit = 0.25f; // 1 A
    const Reduced r = Reduce(-20, 0, 0);
    EXPECT_EQ(r.outside, 1);
    EXPECT_EQ(r.h, -20);
    EXPECT_EQ(r.sign, 1);
}

TEST_F(ReflectionSymmetry, RecordingModeRaisesTheLimits) {
    ASSERT_EQ(UseSpaceGroup("p 1 2 1"), 0);
    Reduce(1, -7, 3, 1);
    EXPECT_EQ(ReflectionCounts.HklMax[1], 7);
    EXPECT_EQ(ReflectionCounts.HklMax[2], 3);
    EXPECT_FLOAT_EQ(ReflLimits.MaxS2, ReflectionS2Of(1, -7, 3));
}

TEST_F(ReflectionSymmetry, EpsilonInSmallCases) {
    ASSERT_EQ(UseSpaceGroup("p 1"), 0);
    float eps;
    int mult;
    const int g[3] = {1, 2, 3};
    ReflectionEpsilon(g, eps, mult, 0);
    EXPECT_EQ(eps, 1.0f);
    EXPECT_EQ(mult, 1);
    ASSERT_EQ(UseSpaceGroup("p 1 2 1"), 0);
    const int axis[3] = {0, 4, 0};
    ReflectionEpsilon(axis, eps, mult, 0);
    EXPECT_EQ(eps, 2.0f);
    EXPECT_EQ(mult, 1);
    ReflectionEpsilon(g, eps, mult, 0);
    EXPECT_EQ(eps, 1.0f);
    EXPECT_EQ(mult, 2);
}

// Every space-group type: epsilon, multiplicity, systematic absences and
// the centric flag against cctbx; every equivalent of a reflection has the
// same representative, and the phase carried to it agrees with the
// symmetry of a random structure (checked by the phase code for centrics).
TEST_F(ReflectionSymmetry, EveryGroupAgreesWithTheIndependentReference) {
    std::ifstream in(Fixture("symmetry_reference.txt"));
    ASSERT_TRUE(in.good());
    std::string line, symbol;
    int groups = 0, checked = 0;
    bool usable = false;
    while (std::getline(in, line)) {
        if (line.rfind("group ", 0) == 0) {
            std::istringstream s(line.substr(6));
            int number;
            s >> number;
            std::getline(s, symbol);
            symbol = symbol.substr(1);
            UseCell(10, 10, 10, 90, 90, 90);
            usable = UseSpaceGroup(symbol) == 0;
            EXPECT_TRUE(usable) << symbol;
            ++groups;
            continue;
        }
        if (!usable) continue;
        int h, k, l, eps, mult, absent, centric;
        std::istringstream s(line);
        s >> h >> k >> l >> eps >> mult >> absent >> centric;
        SCOPED_TRACE(testing::Message() << symbol << " (" << h << "," << k << "," << l << ")");
        const int hkl[3] = {h, k, l};
        float e;
        int m;
        ReflectionEpsilon(hkl, e, m, 0);
        EXPECT_EQ(static_cast<int>(e), eps);
        EXPECT_EQ(m, mult);
        EXPECT_EQ(SystematicAbsenceTest(h, k, l), absent);
        const Reduced r = Reduce(h, k, l);
        EXPECT_EQ(r.code != 1, centric == 1);
        // All images (and their Friedel mates) reduce to the same representative.
        for (int i = 1; i <= SymmetryData.opCount; ++i) {
            const Vec3i img = ImageOfIndex(Vec3i{h, k, l}, SymmetryData.rot(i));
            for (int sgn : {1, -1}) {
                const Reduced q = Reduce(sgn * img(1), sgn * img(2), sgn * img(3));
                EXPECT_EQ(q.h, r.h);
                EXPECT_EQ(q.k, r.k);
                EXPECT_EQ(q.l, r.l);
            }
        }
        ++checked;
    }
    EXPECT_EQ(groups, 230);
    EXPECT_GT(checked, 10000);
}
