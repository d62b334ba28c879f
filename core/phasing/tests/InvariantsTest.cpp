#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/phasing/Invariants.h"
#include "core/phasing/InvariantsInternal.h"
#include "core/reflections/CellContent.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"
#include "core/util/WorkerPool.h"

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_TEST_DIR) + "/fixtures/";
constexpr int kStrong = 150;

struct Reflection {
    int h, k, l;
    float e;
    int phase;
};

std::vector<Reflection> ReadReflections(const std::string& name) {
    std::ifstream in(kFixtures + name + ".refl");
    std::vector<Reflection> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Reflection r{};
        s >> r.h >> r.k >> r.l >> r.e >> r.phase;
        out.push_back(r);
    }
    return out;
}

std::set<std::tuple<int, int, int>> ReadTriples(const std::string& name) {
    std::ifstream in(kFixtures + name + ".triples");
    std::set<std::tuple<int, int, int>> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int i = 0, j = 0, m = 0;
        s >> i >> j >> m;
        out.insert({i, j, m});
    }
    return out;
}

class Invariants : public ::testing::Test {
protected:
    void SetUp() override {
        listing_ = std::tmpfile();
        ASSERT_NE(listing_, nullptr);
        AttachUnit(6, listing_);
        InvariantsControl.Reset();
        RelationSummary.Reset();
        ReflectionCounts.Reset();
        IndexCodeCounts.Reset();
        ReflectionFilterState.Reset();
    }
    void TearDown() override {
        AllocInvarStuff(2);
        AllocPhaseStuff(2);
        if (Riflessi.hkl.allocated()) AllocRiflessi(2);
        for (auto* a : {&PhasingRelations.iet, &PhasingRelations.imat, &PhasingRelations.ieq})
            if (a->allocated()) a->Release();
        AttachUnit(6, nullptr);
        std::fclose(listing_);
    }
    std::string Listing() {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        for (int c; (c = std::fgetc(listing_)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    // The working reflections of a fixture in the store, the space group
    // installed, the work arrays ready.
    void Load(const std::string& name, const char* symbol, int strong) {
        SymmetryData.SetSymbol(symbol);
        int status = 0;
        DeriveSymmetryOperators(0, Vec3i(0, 0, 0), status);
        ASSERT_EQ(status, 0);
        const auto refl = ReadReflections(name);
        ASSERT_GT(refl.size(), static_cast<std::size_t>(strong));
        const int n = static_cast<int>(refl.size());
        ReflectionStoreSize.nreflDim = n;
        AllocRiflessi(1);
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const Reflection& r = refl[ii - 1];
            Riflessi.hkl(1, ii) = r.h;
            Riflessi.hkl(2, ii) = r.k;
            Riflessi.hkl(3, ii) = r.l;
            Riflessi.eObs(ii) = r.e;
            Riflessi.phase2(ii) = r.phase;
            Riflessi.phaseCode(ii) = 1;
        }
        auto& C = ReflectionCounts;
        C.NStored = C.nrefl = n;
        C.NPhasing = strong;
        C.NWeak = 100;
        C.PhasesPresent = 1;
        C.SizeClass = 2;
        C.ResolutionLimit = 0.9f;
        for (const Reflection& r : refl) {
            C.HklMax[0] = std::max(C.HklMax[0], std::abs(r.h));
            C.HklMax[1] = std::max(C.HklMax[1], std::abs(r.k));
            C.HklMax[2] = std::max(C.HklMax[2], std::abs(r.l));
        }
        PrepareInvariantWorkArrays();
        // 30 atoms of nearly equal scattering per asymmetric unit.
        InvariantsControl.CochranFactor = 1.0f / std::sqrt(30.0f * static_cast<float>(SymmetryData.generalPositionCount));
    }
    // The triplets stored, as sorted triples of reflection numbers.
    std::set<std::tuple<int, int, int>> StoredTriples(int n) {
        std::set<std::tuple<int, int, int>> out;
        for (int k = 1; k <= n; ++k) {
            float w2 = 0, w3 = 0;
            int c2 = 0, phase = 0;
            UnpackRelation(k, w2, w3, c2, phase);
            std::array<int, 3> r = RelationSlots.Reflection;
            std::sort(r.begin(), r.end());
            out.insert({r[0], r[1], r[2]});
        }
        return out;
    }
    std::FILE* listing_ = nullptr;
};

TEST_F(Invariants, Sigma2TripletsAreTheReferenceSetWithTheirWeightsAndInvariants) {
    const struct {
        const char* name;
        const char* symbol;
        bool centric;
    } cases[] = {{"p212121", "p 21 21 21", false}, {"p-1", "p -1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Load(c.name, c.symbol, kStrong);
        RelationCountsRecord counts;
        int status = 0;
        SetUpRelationships(0, counts, 0, status);
        ASSERT_EQ(status, 0);
        const int n = InvariantsControl.TripletsFound;
        EXPECT_EQ(counts.Stored(1), n);
        EXPECT_EQ(StoredTriples(n), ReadTriples(c.name));
        EXPECT_EQ(static_cast<int>(StoredTriples(n).size()), n) << "a triple of reflections stored twice";
        const auto refl = ReadReflections(c.name);
        for (int k = 1; k <= n; ++k) {
            float w2 = 0, w3 = 0;
            int c2 = 0, phase = 0;
            UnpackRelation(k, w2, w3, c2, phase);
            const auto& S = RelationSlots;
            // The three vectors, each with its operator and sign, sum to 0.
            Vec3i sum(0, 0, 0);
            std::array<Vec3i, 3> v{};
            for (std::size_t m = 0; m < 3; ++m) {
                const Reflection& r = refl[static_cast<std::size_t>(S.Reflection[m] - 1)];
                v[m] = inv::ImageUnderOperator(Vec3i(r.h, r.k, r.l), S.Operator[m]);
                for (int a = 1; a <= 3; ++a) v[m](a) *= S.Sign[m];
                sum = Vec3i(sum(1) + v[m](1), sum(2) + v[m](2), sum(3) + v[m](3));
            }
            ASSERT_EQ(sum, Vec3i(0, 0, 0)) << "triplet " << k;
            // Cochran weight in hundredths in words 2 and 3.
            float a = InvariantsControl.CochranFactor;
            for (std::size_t m = 0; m < 3; ++m) a *= refl[static_cast<std::size_t>(S.Reflection[m] - 1)].e;
            if (!c.centric) a *= 2.0f;
            EXPECT_FLOAT_EQ(InvarStuff.TripletWeight(static_cast<std::size_t>(k)), a);
            EXPECT_EQ(static_cast<int>(std::lround(100.0 * w2)), inv::Nint(100.0 * std::min(a, 20.47f)));
            EXPECT_FLOAT_EQ(w2, w3);
            // The invariant from the reference phases of the equivalents.
            double phi = 0;
            for (std::size_t m = 0; m < 3; ++m) {
                const Reflection& r = refl[static_cast<std::size_t>(S.Reflection[m] - 1)];
                const Vec3f& t = SymmetryData.trans(static_cast<std::size_t>(S.Operator[m]));
                const double ht = r.h * static_cast<double>(t(1)) + r.k * static_cast<double>(t(2)) + r.l * static_cast<double>(t(3));
                phi += S.Sign[m] * (r.phase - 360.0 * ht);
            }
            const int expected = ((static_cast<int>(std::lround(phi)) % 360) + 360) % 360;
            EXPECT_EQ(phase, expected) << "triplet " << k;
        }
        // Decreasing weights.
        for (int k = 2; k <= n; ++k)
            ASSERT_GE(InvarStuff.TripletWeight(static_cast<std::size_t>(k - 1)), InvarStuff.TripletWeight(static_cast<std::size_t>(k)));
        AllocInvarStuff(2);
        AllocRiflessi(2);
    }
}

// With the true phases the Cochran estimates of each class of G have the
// mean cosine that their distribution predicts; the P-10 estimates find
// negative triplets and rank the positive ones.
TEST_F(Invariants, EstimatedTripletsAgreeWithTheTruePhases) {
    const struct {
        const char* name;
        const char* symbol;
        bool centric;
        int freeVectors;
    } cases[] = {{"p212121", "p 21 21 21", false, 0}, {"p-1", "p -1", true, 0},
                 {"p212121", "p 21 21 21", false, 40}, {"p-1", "p -1", true, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.freeVectors > 0 ? " P-10" : " Cochran"));
        Load(c.name, c.symbol, 300);
        auto& X = InvariantsControl;
        X.Gmin = 0.2f;
        X.GminGiven = 1;
        X.FreeVectorCount = c.freeVectors;
        X.NegativeLimit = 500;
        X.Gneg = -0.2f;
        RelationCountsRecord counts;
        int status = 0, warned = 1;
        SetUpRelationships(0, counts, 0, status);
        ASSERT_EQ(status, 0);
        EstimateTriplets(warned, counts, 0, status);
        ASSERT_EQ(status, 0);
        const int n = X.TripletLimit;
        // Positive triplets in order of G, in bins of 200: the mean cosine
        // of the true invariants against the mean the estimates predict.
        std::vector<std::pair<float, double>> positive;
        double negativeCos = 0;
        int negatives = 0;
        for (int t = 1; t <= n; ++t) {
            float w2 = 0, w3 = 0;
            int c2 = 0, phase = 0;
            UnpackRelation(t, w2, w3, c2, phase);
            const float g = InvarStuff.TripletWeight(static_cast<std::size_t>(t));
            const double cosPhi = std::cos(phase * 3.141592653589793 / 180.0);
            if (g > 0) positive.emplace_back(g, cosPhi);
            if (t >= X.NegativeStart && X.NegativeStart > 0 && t < X.NegativeStart + X.NegativeCount) {
                negativeCos += cosPhi;
                ++negatives;
            }
        }
        std::sort(positive.begin(), positive.end());
        const std::size_t kBin = positive.size() / 4;
        std::vector<double> observedByBin;
        for (std::size_t b = 0; b + kBin <= positive.size(); b += kBin) {
            double observed = 0, expected = 0;
            for (std::size_t t = b; t < b + kBin; ++t) {
                observed += positive[t].second;
                expected += c.centric ? std::tanh(positive[t].first) : BesselRatio(positive[t].first);
            }
            observedByBin.push_back(observed / kBin);
            SCOPED_TRACE(positive[b].first);
            if (c.freeVectors == 0) {
                EXPECT_NEAR(observed / kBin, expected / kBin, 0.05);
            }
        }
        ASSERT_GE(observedByBin.size(), 3u);
        EXPECT_GT(observedByBin.back(), observedByBin.front() + 0.1);
        // Centric groups: the P-10 negative triplets are mostly negative.
        if (c.freeVectors > 0 && c.centric) {
            ASSERT_GT(negatives, 20);
            EXPECT_LT(negativeCos / negatives, 0.0);
        }
        // The positive triplets come first, the negative ones after them.
        EXPECT_GT(X.PositiveCount, 0);
        EXPECT_EQ(RelationSummary.PositiveTriplets, X.PositiveCount);
        const std::string out = Listing();
        EXPECT_NE(out.find("Triplets statistic"), std::string::npos);
        EXPECT_NE(out.find(" Used "), std::string::npos);
        AllocInvarStuff(2);
        AllocRiflessi(2);
    }
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// The directives of the section: their effect on the switches and their
// errors. The reflections are left unnormalised, so the section ends right
// after its directives.
TEST_F(Invariants, DirectivesSetTheSwitchesAndRefuseWrongLines) {
    const struct {
        std::vector<std::string> lines;
        int status;
        float gmin;
        int freeVectors, print, verbose, cochran, quartets, psiMode, maxPsi;
        const char* message;
    } cases[] = {
        {{}, -1, 0.8f, 0, 0, 0, 0, 1, 1, 30000, "Reflections are not normalized"},
        {{"gmin"}, -1, 0.15f, 0, 0, 0, 0, 1, 1, 30000, "Reflections are not normalized"},
        {{"gmin 0.05"}, -1, 0.15f, 0, 0, 0, 0, 1, 1, 30000, "Reflections are not normalized"},
        {{"GMIN 0.5", "numk 12", "prin 2", "verb", "coch", "nqua"}, -1, 0.5f, 12, 2, 1, 1, 0, 1, 30000,
         "Reflections are not normalized"},
        {{"emin 1.2", "corr 0.3", "nops"}, -1, 0.8f, 0, 0, 0, 0, 1, 0, 8000, "Reflections are not normalized"},
        {{"nops", "psi0"}, -1, 0.8f, 0, 0, 0, 0, 1, 1, 45000, "Reflections are not normalized"},
        {{"emin 1.2 1.3"}, -1, 0.8f, 0, 0, 0, 0, 1, 1, 30000, " error in directive : emin 1.2 1.3"},
        {{"numk x"}, -1, 0.8f, 0, 0, 0, 0, 1, 1, 30000, " error in directive : numk x"},
        {{"prin"}, -1, 0.8f, 0, 0, 0, 0, 1, 1, 30000, " error in directive : prin"},
        {{"bogus 1", "verb"}, -1, 0.8f, 0, 0, 0, 0, 1, 1, 30000, "Wrong directive on following line:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? std::string("(none)") : c.lines.front());
        InvariantsControl.Reset();
        auto& C = ReflectionCounts;
        C.NStored = C.nrefl = 500;
        C.SizeClass = 2;
        C.ResolutionLimit = 0.8f;
        C.WilsonK = -1.0f;
        CellAnalysis.AtomsPerAsu = c.maxPsi == 45000 ? 250.0f : 40.0f;
        std::rewind(listing_);
        int status = 0, load = 0;
        InvariantsSection(status, load, 0, 0, c.lines);
        const auto& X = InvariantsControl;
        EXPECT_EQ(status, c.status);
        EXPECT_NE(Listing().find(c.message), std::string::npos) << Listing();
        if (std::string(c.message) != "Reflections are not normalized") continue;
        EXPECT_FLOAT_EQ(X.Gmin, c.gmin);
        EXPECT_EQ(X.FreeVectorCount, c.freeVectors);
        EXPECT_EQ(X.PrintLevel, c.print);
        EXPECT_EQ(X.Verbose, c.verbose);
        EXPECT_EQ(X.CochranSwitch, c.cochran);
        EXPECT_EQ(X.UseQuartets, c.quartets);
        EXPECT_EQ(X.PsiZeroMode, c.psiMode);
        EXPECT_EQ(X.MaxPsiZero, c.maxPsi);
    }
    // Normalised counts without a stored list: the loader's refusal ends the
    // section in error.
    InvariantsControl.Reset();
    ReflectionCounts.NStored = ReflectionCounts.nrefl = 500;
    ReflectionCounts.WilsonK = 1.0f;
    ReflectionDataState = 0;
    {
        int status = 0, load = 0;
        InvariantsSection(status, load, 0, 0, {});
        EXPECT_EQ(status, -1);
        EXPECT_EQ(load, 2);
        EXPECT_NE(Listing().find("No reflections supplied !!!"), std::string::npos);
    }
    // An empty reflection store is refused before anything else.
    ReflectionCounts.Reset();
    int status = 0, load = 0;
    InvariantsSection(status, load, 0, 0, {});
    EXPECT_EQ(status, -1);
    EXPECT_NE(Listing().find("No reflections stored. Possible programming error"), std::string::npos);
}

// The hand-over of the selected triplets to iet and their filing by
// reflection in iph.
TEST_F(Invariants, SelectedTripletsGoToThePhasingArraysAndAreFiledByReflection) {
    AllocRiflessi(2);
    ReflectionCounts.nrefl = 10;
    IndexCodeCounts.EquivTableSize = 10;
    AllocInvarStuff(1);
    auto& L = InvarStuff.TripletList;
    auto put = [&](int t, int r1, int r2, int r3, int w, int s) {
        L(1, static_cast<std::size_t>(t)) = PackRelationWord(r1, r2, 0);
        L(2, static_cast<std::size_t>(t)) = PackRelationWord(r3, w, s);
        L(3, static_cast<std::size_t>(t)) = 1 + (w + 4096) * 32;
    };
    const struct {
        int centro;
        std::vector<std::array<int, 6>> iet;
    } cases[] = {
        // weight 0 dropped; 1500 doubled to the 2047 cap; negative 59 dropped,
        // 60 kept with the shift moved by half a cycle.
        {1, {{1, -2, 3, 2047, 5, 0}, {1, 3, -4, 200, 0, 0}, {2, 3, 4, -120, 15, 0}}},
        {0, {{1, -2, 3, 1500, 5, 0}, {1, 3, -4, 100, 0, 0}, {2, 3, 4, -60, 15, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.centro);
        SymmetryData.centro = c.centro;
        put(1, 1, -2, 3, 1500, 5);
        put(2, 1, 2, 3, 0, 7);
        put(3, 1, 3, -4, 100, 0);
        put(4, 2, 3, 4, 59, 1);
        put(5, 2, 3, 4, 60, 3);
        RelationSummary.Reset();
        RelationSummary.PositiveTriplets = 3;
        RelationSummary.FirstNegative = 4;
        RelationSummary.NegativeTriplets = 2;
        BuildPhasingRelations(1, 0);
        const auto& P = PhasingRelations;
        ASSERT_EQ(P.RelationTotal, 3);
        EXPECT_EQ(RelationSummary.PositiveTriplets, 2);
        EXPECT_EQ(RelationSummary.NegativeTriplets, 1);
        for (std::size_t t = 1; t <= 3; ++t)
            for (std::size_t w = 1; w <= 5; ++w) EXPECT_EQ(P.iet(w, t), c.iet[t - 1][w - 1]) << t << "," << w;
        // Reflection 3 eliminated: only the relation without it is filed.
        ReflectionFilterState.Eliminated.assign(11, 0);
        ReflectionFilterState.Eliminated[3] = 1;
        ReflectionFilterState.Pass = 1;
        ReflectionFilterState.PassLimit = 5;
        BuildPhasingRelations(4, 10);
        EXPECT_EQ(PhaseStuff.IphSize, 36);
        // Reflections 1 and 2 carry the relation (1, -2, 3) no more; 2 and 4
        // the negative one (2, 3, 4): also eliminated. Nothing is filed.
        for (int r = 1; r <= 10; ++r) EXPECT_EQ(PhasingRelations.Offsets[static_cast<std::size_t>(r)][0], 0);
        ReflectionFilterState.Eliminated[3] = 0;
        BuildPhasingRelations(4, 10);
        // Every reflection's records follow its offset; the record of
        // relation (1, -2, 3) under reflection 1 is (-(-2), -3, w, -s + 24).
        EXPECT_EQ(PhasingRelations.RelationOffsets(1, 1), 2);
        EXPECT_EQ(PhasingRelations.RelationOffsets(4, 1), 9);
        const auto& iph = PhaseStuff.iph;
        EXPECT_EQ(iph(1), 2);
        EXPECT_EQ(iph(2), -3);
        EXPECT_EQ(iph(3), c.iet[0][3]);
        EXPECT_EQ(iph(4), 19);
    }
}

} // namespace
} // namespace vek

#include "core/phasing/Quartets.h"

namespace vek {
namespace {

// The quartet lookup of a P 1 21 1 list: the odd (0 k 0) extinct whether
// listed or not, the even ones special (weak up to |E| = 3.00), the rest
// by their kind.
TEST_F(Invariants, QuartetLookupMarksExtinctAndSpecialIndices) {
    SymmetryData.SetSymbol("p 1 21 1");
    int status = 0;
    DeriveSymmetryOperators(0, Vec3i(0, 0, 0), status);
    ASSERT_EQ(status, 0);
    const std::vector<Reflection> refl{{1, 2, 3, 3.5f, 0}, {2, 1, 1, 3.2f, 0}, {0, 2, 0, 3.0f, 0}, {0, 4, 0, 3.01f, 0},
                                       {0, 3, 0, 1.0f, 0}, {1, 1, 1, 0.9f, 0}, {2, 2, 2, 0.1f, 0}, {3, 1, 0, 0.05f, 0}};
    const int n = static_cast<int>(refl.size());
    ReflectionStoreSize.nreflDim = n;
    AllocRiflessi(1);
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        Riflessi.hkl(1, ii) = refl[ii - 1].h;
        Riflessi.hkl(2, ii) = refl[ii - 1].k;
        Riflessi.hkl(3, ii) = refl[ii - 1].l;
        Riflessi.eObs(ii) = refl[ii - 1].e;
    }
    auto& C = ReflectionCounts;
    C.NStored = C.nrefl = n;
    C.NPhasing = 2;
    C.NWeak = 2;
    C.HklMax[0] = C.HklMax[1] = C.HklMax[2] = 5;
    PrepareInvariantWorkArrays();
    QuartetLookupSetUp();
    MarkSpecialReflections();
    constexpr int32_t K = 268435456, F = 134217728, M = 131072;
    auto entry = [](int h, int k, int l) { return Isr(static_cast<std::size_t>(std::abs(PackedIndexCode(h, k, l)))); };
    EXPECT_EQ(entry(1, 2, 3), -(K + 1));
    EXPECT_EQ(entry(-2, 1, -1), -(K + 2)); // an equivalent under the screw axis
    EXPECT_EQ(entry(2, 2, 2), -(2 * K + 7));
    EXPECT_EQ(entry(1, 1, 1), 90 * M + 6);
    EXPECT_EQ(entry(0, 3, 0), -4 * K);
    EXPECT_EQ(entry(0, 1, 0), -4 * K);
    EXPECT_EQ(entry(0, 2, 0), -(300 * M + 3 + 3 * K + F));
    EXPECT_EQ(entry(0, 4, 0), 301 * M + 4);
    // Cross terms through iedeb: row 1 + row n + 1.
    auto& Q = QuartetVectors;
    Q.Reset();
    auto row = [&](int r, int h, int k, int l) { Q.Rows[static_cast<std::size_t>(r - 1)] = {PackedIndexCode(h, k, l), h, k, l}; };
    row(1, 0, 1, 0);
    row(2, 0, 1, 0);  // (0 2 0): special weak
    row(3, -1, -3, -3); // -(1 2 3): strong, rejects in mode 0
    row(4, 0, -1, 0);   // (0 0 0): not found
    EXPECT_EQ(iedeb(1, 8, 0), 0);
    EXPECT_EQ(Q.Special, 1);
    EXPECT_NEAR(Q.Eps[0], 3.0f * 3.0f - 1.0f, 1e-5f);
    EXPECT_EQ(iedeb(2, 8, 0), 1);
    EXPECT_EQ(iedeb(2, 8, 1), 0);
    EXPECT_EQ(iedeb(3, 8, 0), 0);
    EXPECT_EQ(Q.NotFound, 1);
    // A weak cross term numbered above the relation's weak reflection is
    // left to that one.
    row(2, 2, 1, 2); // (2 2 2), weak reflection 7
    EXPECT_EQ(iedeb(1, 6, 0), -1);
    EXPECT_EQ(iedeb(1, 8, 0), 0);
}

// On the P 21 21 21 fixture with its true phases: the psi-zero relations go
// to imat with the first of each weak reflection marked, the quartets of
// the search are quartet invariants of the data, and the negative quartets
// kept after the improvement lie mostly near 180 degrees.
TEST_F(Invariants, NegativeQuartetsOfTheFixtureAreNegative) {
    Load("p212121", "p 21 21 21", 150);
    ReflectionCounts.NWeak = 300;
    PrepareInvariantWorkArrays();
    auto& X = InvariantsControl;
    X.Gmin = 0.4f;
    X.GminGiven = 1;
    X.FreeVectorCount = 30;
    X.MaxPsiZero = 30000;
    X.UsePsiZero = 1;
    X.UseQuartets = 1;
    RelationCountsRecord counts;
    int status = 0, warned = 1;
    SetUpRelationships(0, counts, 0, status);
    ASSERT_EQ(status, 0);
    EstimateTriplets(warned, counts, 0, status);
    ASSERT_EQ(status, 0);
    BuildPhasingRelations(1, 0);
    // The search alone first, on the psi-zero relations.
    SetUpRelationships(1, counts, 0, status);
    ASSERT_GT(X.PsiZeroFound, 100);
    negq(counts, 0);
    const int found = QuartetSearch.QuartetsFound;
    ASSERT_GT(found, 50);
    const auto refl = ReadReflections("p212121");
    for (int q = 1; q <= found; ++q) {
        Vec3i sum(0, 0, 0);
        double phi = 0;
        for (std::size_t k = 1; k <= 4; ++k) {
            const int32_t w = InvarStuff.QuartetList(k, static_cast<std::size_t>(q));
            const int r = std::abs(w) / 32, op = std::abs(w) % 32, s = w < 0 ? -1 : 1;
            const Reflection& x = refl[static_cast<std::size_t>(r - 1)];
            const Vec3i v = inv::ImageUnderOperator(Vec3i(x.h, x.k, x.l), op);
            sum = Vec3i(sum(1) + s * v(1), sum(2) + s * v(2), sum(3) + s * v(3));
            const Vec3f& t = SymmetryData.trans(static_cast<std::size_t>(op));
            phi += s * (x.phase - 360.0 * (x.h * t(1) + x.k * t(2) + x.l * t(3)));
        }
        ASSERT_EQ(sum, Vec3i(0, 0, 0)) << "quartet " << q;
        const int ref = InvarStuff.QuartetList(7, static_cast<std::size_t>(q)) / 80;
        EXPECT_EQ(ref, ((static_cast<int>(std::lround(phi)) % 360) + 360) % 360) << "quartet " << q;
        // Phase field and estimate apart.
        EXPECT_LT(InvarStuff.QuartetList(6, static_cast<std::size_t>(q)) % 1000, 629);
    }
    EXPECT_EQ(counts.Stored(6), found);
    // The whole block as the section runs it.
    RelationCountsRecord all;
    ImproveQuartets(all, 0);
    EXPECT_EQ(RelationSummary.PsiZeroRelations, X.PsiZeroFound);
    const auto& P = PhasingRelations;
    ASSERT_EQ(static_cast<int>(P.imat.cols()), X.PsiZeroFound);
    EXPECT_LT(P.imat(1, 1), 0);
    const int kept = QuartetSearch.QuartetsFound;
    ASSERT_GT(kept, 20);
    EXPECT_EQ(all.Stored(6), kept);
    double sumCos = 0;
    for (int q = 1; q <= kept; ++q)
        sumCos += std::cos(InvarStuff.QuartetList(7, static_cast<std::size_t>(q)) / 80 * 3.141592653589793 / 180.0);
    EXPECT_LT(sumCos / kept, -0.1);
    EXPECT_EQ(static_cast<int>(P.ieq.cols()), std::min(kept, 1000));
    EXPECT_GT(RelationSummary.NegativeQuartets, 0);
    for (int q = 1; q <= RelationSummary.NegativeQuartets; ++q) EXPECT_LT(P.ieq(5, static_cast<std::size_t>(q)), 0);
    EXPECT_NE(Listing().find(" quartets found ("), std::string::npos);
}

} // namespace
} // namespace vek

#include "core/crystal/SymmetryApplication.h"
#include "core/phasing/PhaseError.h"

namespace vek {
namespace {

class PhaseError : public Invariants {
protected:
    void Group(const char* symbol) {
        SymmetryData.SetSymbol(symbol);
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0);
        SetFreeOriginCount(1);
        ReflectionCounts.PhasesPresent = 1;
        ReflectionStoreSize.ProgramKind = 1;
        PhaseComparisonSwitches.Reset();
        PhaseErrorResult.Reset();
    }
    void Compare(const std::vector<Reflection>& refl, const std::vector<int>& phases, int label = 12) {
        const std::size_t n = refl.size();
        codes_.assign(n, 1);
        hkl_.assign(3 * n, 0);
        ref_.assign(n, 0);
        weights_.assign(n, 1.0f);
        for (std::size_t i = 0; i < n; ++i) {
            hkl_[3 * i] = refl[i].h;
            hkl_[3 * i + 1] = refl[i].k;
            hkl_[3 * i + 2] = refl[i].l;
            ref_[i] = refl[i].phase;
        }
        PhaseErrorVsReference(label, codes_.data(), hkl_.data(), phases.data(), ref_.data(), static_cast<int>(n), 0,
                              weights_.data(), 1);
    }
    std::vector<int32_t> codes_, hkl_, ref_;
    std::vector<float> weights_;
};

std::vector<int> Shifted(const std::vector<Reflection>& refl, float tx, float ty, float tz, int hand) {
    std::vector<int> out;
    for (const Reflection& r : refl) {
        const double p = hand * r.phase - 360.0 * (r.h * tx + r.k * ty + r.l * tz);
        out.push_back(((static_cast<int>(std::lround(p)) % 360) + 360) % 360);
    }
    return out;
}

TEST_F(PhaseError, BestOriginAndHandOfTheTable) {
    Group("p 21 21 21");
    auto refl = ReadReflections("p212121");
    refl.resize(400);
    const struct {
        float tx, ty, tz;
        int hand;
    } cases[] = {{0, 0, 0, 1}, {0, 0, 0, -1}, {0.5f, 0, 0.5f, 1}, {0, 0.5f, 0.5f, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tx) + " " + std::to_string(c.ty) + " " + std::to_string(c.tz) + " " + std::to_string(c.hand));
        std::rewind(listing_);
        Compare(refl, Shifted(refl, c.tx, c.ty, c.tz, c.hand));
        const auto& R = PhaseErrorResult;
        EXPECT_FLOAT_EQ(R.MeanPhaseError, 0.0f);
        EXPECT_FLOAT_EQ(R.WeightedPhaseError, 0.0f);
        EXPECT_FLOAT_EQ(R.HandSign, static_cast<float>(c.hand));
        EXPECT_FLOAT_EQ(R.OriginShift[0], c.tx);
        EXPECT_FLOAT_EQ(R.OriginShift[1], c.ty);
        EXPECT_FLOAT_EQ(R.OriginShift[2], c.tz);
        EXPECT_EQ(R.ComparedReflections, 400);
        // label, shift and errors of hand +1, then those of hand -1 and the count
        const std::string line = Listing();
        EXPECT_NE(line.find("   12) "), std::string::npos) << line;
    }
    // 181 degrees count as 179, 180 as 180; weights of 0 do not count.
    // (Even indices: no origin of the table changes their phases.)
    std::vector<Reflection> three{{2, 0, 0, 0.0f, 0}, {0, 2, 0, 0.0f, 0}, {0, 0, 2, 0.0f, 0}};
    Compare(three, {181, 180, 90});
    EXPECT_NEAR(PhaseErrorResult.MeanPhaseError, (179.0f + 180.0f + 90.0f) / 3.0f, 1e-4f);
    weights_[2] = 0.0f;
    PhaseErrorVsReference(1, codes_.data(), hkl_.data(), std::vector<int>{181, 180, 90}.data(), ref_.data(), 3, 0,
                          weights_.data(), 0);
    EXPECT_EQ(PhaseErrorResult.ComparedReflections, 2);
    EXPECT_NEAR(PhaseErrorResult.MeanPhaseError, 179.5f, 1e-4f);
    // Switched off: nothing compared, results 0.
    PhaseComparisonSwitches.ReferenceComparison = 0;
    Compare(refl, Shifted(refl, 0.5f, 0, 0.5f, 1));
    EXPECT_FLOAT_EQ(PhaseErrorResult.MeanPhaseError, 0.0f);
}

TEST_F(PhaseError, PolarOriginFoundByTheFourierSearch) {
    // P 1 21 1: the origin is free along y.
    Group("p 1 21 1");
    ASSERT_EQ(freeOriginCount, 1);
    std::vector<Reflection> refl;
    unsigned seed = 7;
    for (int h = -4; h <= 4; ++h)
        for (int k = 0; k <= 6; ++k)
            for (int l = -4; l <= 4; ++l) {
                seed = seed * 1103515245u + 12345u;
                refl.push_back({h, k, l, 1.0f, static_cast<int>((seed >> 8) % 360)});
            }
    for (int hand : {1, -1}) {
        SCOPED_TRACE(hand);
        Compare(refl, Shifted(refl, 0.5f, 0.3f, 0.0f, hand));
        const auto& R = PhaseErrorResult;
        EXPECT_FLOAT_EQ(R.HandSign, static_cast<float>(hand));
        EXPECT_NEAR(R.OriginShift[0], 0.5f, 0.04f);
        EXPECT_NEAR(R.OriginShift[1], 0.3f, 1.0f / 256.0f);
        EXPECT_NEAR(R.OriginShift[2], 0.0f, 0.04f);
        EXPECT_LT(R.MeanPhaseError, 3.0f);
    }
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// Weights from 0.02 to 0.97 in ten classes: the range rounds to 1, so the
// classes are 0.1 wide; the weights table ends its last class at the
// largest weight.
// 96 reflections of p 21 21 21, their keys key(i) and phases with errors
// of 0 and 60 degrees in turn.
struct KeyedSet {
    std::vector<Reflection> refl;
    std::vector<float> w;
    std::vector<int> phases;
};
KeyedSet NinetySixReflections(float (*key)(int)) {
    KeyedSet k;
    for (int i = 0; i < 96; ++i) {
        k.refl.push_back({2 * (i % 5), 2 * (i % 7), 2 * (i % 3) + 2, 1.0f, 0});
        k.w.push_back(key(i));
        k.phases.push_back(i % 2 == 0 ? 0 : 60);
    }
    return k;
}

TEST_F(PhaseError, ErrorTablesByWeightClasses) {
    Group("p 21 21 21");
    auto [refl, w, phases] = NinetySixReflections([](int i) { return 0.02f + 0.01f * static_cast<float>(i); });
    Compare(refl, phases);
    weights_ = w;
    int request = 1;
    PherrDisNew("Weights", w.data(), hkl_.data(), codes_.data(), 96, 0, phases.data(), ref_.data(), weights_.data(), 10,
                0.0f, request);
    EXPECT_EQ(request, 0);
    std::string out = Listing();
    EXPECT_NE(out.find("    0.0200  -     0.1200      11  27.27"), std::string::npos) << out;
    EXPECT_NE(out.find("    0.9200  -     0.9700       5"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(34, ' ') + "      96  30.00"), std::string::npos) << out;
    request = 1;
    std::rewind(listing_);
    WeightsDis("Weights", w.data(), hkl_.data(), 96, 0, phases.data(), ref_.data(), weights_.data(), 10, 0.0f, request);
    EXPECT_EQ(request, 0);
    out = Listing();
    EXPECT_NE(out.find("    0.0200  -     0.1000"), std::string::npos) << out;
    EXPECT_NE(out.find("    0.8000  -     0.9700"), std::string::npos) << out;
    // Request 0: nothing printed, nothing changed.
    request = 0;
    WeightsDis("Weights", w.data(), hkl_.data(), 96, 0, phases.data(), ref_.data(), weights_.data(), 10, 0.0f, request);
    EXPECT_EQ(request, 0);
}

// The weight table without the zero keys: they take no part in the
// classes or the sums; a column of zeros bins nothing.
TEST_F(PhaseError, WeightTableWithoutZeroKeys) {
    Group("p 21 21 21");
    auto [refl, w, phases] =
        NinetySixReflections([](int i) { return i % 3 == 0 ? 0.0f : 0.02f + 0.01f * static_cast<float>(i); });
    Compare(refl, phases);
    weights_ = w;
    int request = 1;
    WeightsDis_NZ("Weights", w.data(), hkl_.data(), 96, 0, phases.data(), ref_.data(), weights_.data(), 10, 0.0f,
                  request);
    EXPECT_EQ(request, 0);
    std::string out = Listing();
    EXPECT_NE(out.find(std::string(24, ' ') + "     64"), std::string::npos) << out;  // 96 less 32 zeros
    EXPECT_EQ(out.find("    0.0000  -"), std::string::npos) << out;
    const std::vector<float> zeros(96, 0.0f);
    request = 1;
    WeightsDis_NZ("Zeros", zeros.data(), hkl_.data(), 96, 0, phases.data(), ref_.data(), weights_.data(), 10, 0.0f,
                  request);
    EXPECT_EQ(request, 1);
    EXPECT_EQ(Listing().find("Zeros"), std::string::npos);
}

// The Free Lunch forms: a recorded distribution of weights becomes the
// target that later weights are reshaped to; the adaptive form splits a
// crowded class until none from the second on holds a fifth of the
// reflections.
TEST_F(PhaseError, FreeLunchAndAdaptiveTables) {
    Group("p 21 21 21");
    auto [refl, w, phases] = NinetySixReflections([](int i) { return 0.02f + 0.01f * static_cast<float>(i); });  // 0.02 .. 0.97
    Compare(refl, phases);
    weights_.assign(96, 1.0f);
    FreeLunchTargets.Reset();
    int request = 1;
    PherrDisRecord("Record", w.data(), hkl_.data(), codes_.data(), 96, 0, phases.data(), ref_.data(), weights_.data(),
                   10, 0.0f, request);
    EXPECT_EQ(request, 0);
    const auto& T = FreeLunchTargets;
    ASSERT_EQ(T.ClassCount, 11);
    EXPECT_EQ(T.KeptCount, 96);
    // Fixed limits 0.1 wide from 0.0; a weight of exactly 0.1 is in the
    // first class (upper limits belong to their class).
    EXPECT_FLOAT_EQ(T.Limit[1], 0.1f);
    EXPECT_EQ(T.Target[1], 9);   // 0.02 .. 0.10
    EXPECT_EQ(T.Target[10], 7);  // 0.91 .. 0.97
    // Later weights all in the top classes: each class keeps its target of
    // largest weights, the rest move down; beyond the 96 kept nothing is 0.
    std::vector<float> v(96);
    for (int i = 0; i < 96; ++i) v[static_cast<std::size_t>(i)] = 0.9f + 0.001f * static_cast<float>(i);
    request = 1;
    PherrDisFreeLunch("Lunch", v.data(), hkl_.data(), codes_.data(), 96, 0, phases.data(), ref_.data(), weights_.data(),
                      10, 0.0f, request);
    EXPECT_EQ(request, 0);
    int inTop = 0, moved = 0;
    for (float x : v) {
        inTop += x > 0.9f;
        moved += x > 0.899f && x < 0.9f;
    }
    EXPECT_EQ(inTop, T.Target[10] + T.Target[11]);
    EXPECT_GT(moved, 0);
    // With fewer kept reflections the keys beyond them become 0.
    FreeLunchTargets.KeptCount = 90;
    std::vector<float> u = w;
    request = 1;
    PherrDisFreeLunch("Lunch", u.data(), hkl_.data(), codes_.data(), 96, 0, phases.data(), ref_.data(), weights_.data(),
                      10, 0.0f, request);
    EXPECT_EQ(std::count(u.begin(), u.end(), 0.0f), 6);
    for (int i = 6; i < 96; ++i) EXPECT_EQ(u[static_cast<std::size_t>(i)], w[static_cast<std::size_t>(i)]) << i;
    // Adaptive classes: 96 keys, most of them crowded near 1.
    std::vector<float> a(96);
    for (int i = 0; i < 96; ++i) a[static_cast<std::size_t>(i)] = i < 10 ? 0.1f * static_cast<float>(i) : 0.95f + 0.0005f * static_cast<float>(i);
    float nearTop = 0;
    request = 1;
    PherrDisAdaptive("Adapt", a.data(), hkl_.data(), codes_.data(), 96, 0, phases.data(), ref_.data(), weights_.data(), 5,
                     0.0f, request, nearTop, 0);
    EXPECT_EQ(request, 1);  // request 1: nothing
    request = 2;
    std::rewind(listing_);
    PherrDisAdaptive("Adapt", a.data(), hkl_.data(), codes_.data(), 96, 0, phases.data(), ref_.data(), weights_.data(), 5,
                     0.0f, request, nearTop, 1);
    EXPECT_EQ(request, 0);
    EXPECT_FLOAT_EQ(nearTop, 0.0f);  // 100 places below the largest of 96: the smallest
    std::string out = Listing();
    out = out.substr(out.find("Adapt"));
    out = out.substr(0, out.find("...."));
    EXPECT_NE(out.find("   -0."), std::string::npos) << out;  // the limits negated
    int rows = 0;
    for (std::size_t p = out.find("  - "); p != std::string::npos; p = out.find("  - ", p + 1)) {
        const int count = std::stoi(out.substr(p + 14, 8));
        if (rows > 0) EXPECT_LE(5 * count, 96) << out;
        ++rows;
    }
    EXPECT_GT(rows, 5);
    // A negative request: nothing.
    request = -1;
    std::vector<float> before = v;
    PherrDisFreeLunch("Lunch", v.data(), hkl_.data(), codes_.data(), 96, 0, phases.data(), ref_.data(), weights_.data(),
                      10, 0.0f, request);
    EXPECT_EQ(v, before);
    FreeLunchTargets.Reset();
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// The stand-alone forms of the section's steps behave as the steps do,
// with their stated differences.
TEST_F(Invariants, StandAloneFormsOfTheSteps) {
    Load("p212121", "p 21 21 21", 150);
    auto& X = InvariantsControl;
    auto& C = ReflectionCounts;
    // The Cochran formula chosen: the free vectors are still stored.
    X.UseP10 = 0;
    X.CochranSwitch = 1;
    X.FreeVectorCount = 0;
    CellAnalysis.Sigma3Sigma2 = 0.1f;
    C.NWeak = 1000;
    SetInvariantWeights();
    EXPECT_EQ(X.EquivalentAtoms, 100);
    EXPECT_EQ(X.FreeVectorCount, std::min(70, 100 / 4 + 30));
    EXPECT_EQ(C.NWeak, 1000);
    C.NWeak = 1000;
    C.NPhasing = C.nrefl - 500;
    SetInvariantWeights();
    EXPECT_EQ(C.NWeak, 500);
    C.NPhasing = 150;
    // Index limits: untouched without generated reflections, restored after mode 1.
    const std::array<int32_t, 3> before{C.HklMax[0], C.HklMax[1], C.HklMax[2]};
    C.HklMax[0] = 1;
    WidenIndexLimits(1);
    EXPECT_EQ(C.HklMax[0], 1);
    C.numbgen = 5;
    WidenIndexLimits(1);
    EXPECT_EQ(C.HklMax[0], before[0]);
    WidenIndexLimits(2);
    EXPECT_EQ(C.HklMax[0], 1);
    C.HklMax[0] = before[0];
    C.numbgen = 0;
    // Equivalents: the identity keeps the triple; a screw axis turns it.
    std::array<int32_t, 3> v{1, 2, 3};
    EquivalentIndices(v, 1);
    EXPECT_EQ(v, (std::array<int32_t, 3>{1, 2, 3}));
    EquivalentIndices(v, 2);
    EXPECT_EQ(EquivalentResult.h * EquivalentResult.h + EquivalentResult.k * EquivalentResult.k +
                  EquivalentResult.l * EquivalentResult.l,
              14);
    // The triplet statistics of the estimated triplets, written on request.
    RelationCountsRecord counts;
    int status = 0, warned = 1;
    X.FreeVectorCount = 0;
    X.Gmin = 0.4f;
    X.GminGiven = 1;
    SetUpRelationships(0, counts, 1, status);
    EstimateTriplets(warned, counts, 1, status);
    std::rewind(listing_);
    WriteTripletStatistics(0);
    EXPECT_NE(Listing().find("Triplets statistic"), std::string::npos);
}

TEST_F(Invariants, QuartetLookupOfOneOperatorMarksNothingSpecial) {
    Load("p-1", "p -1", 150);
    SymmetryData.SetSymbol("p 1");
    int status = 0;
    DeriveSymmetryOperators(0, Vec3i(0, 0, 0), status);
    ASSERT_EQ(SymmetryData.opCount, 1);
    BuildQuartetLookup();
    for (std::size_t c = 1; c <= Isr.size(); ++c) ASSERT_GT(Isr(c), -4 * 268435456) << c;
}

// At print level 2 the search lists every further symmetry arrangement of
// a quartet with a special cross term: the members, the cross terms with
// their eps (repeats marked "*"), the phase shift of the arrangement, and
// the running sums; the quartets found stay those of a quiet listing.
TEST_F(Invariants, FurtherSymmetryArrangementsListedAtPrintLevelTwo) {
    Load("p212121", "p 21 21 21", 150);
    ReflectionCounts.NWeak = 300;
    PrepareInvariantWorkArrays();
    auto& X = InvariantsControl;
    X.Gmin = 0.4f;
    X.GminGiven = 1;
    X.FreeVectorCount = 30;
    X.MaxPsiZero = 30000;
    X.UsePsiZero = 1;
    X.UseQuartets = 1;
    int found[2] = {0, 0};
    for (const int level : {0, 2}) {
        SCOPED_TRACE(level);
        X.PrintLevel = level;
        const std::size_t before = Listing().size();
        RelationCountsRecord counts;
        int status = 0, warned = 1;
        SetUpRelationships(0, counts, 0, status);
        ASSERT_EQ(status, 0);
        EstimateTriplets(warned, counts, 0, status);
        ASSERT_EQ(status, 0);
        BuildPhasingRelations(1, 0);
        SetUpRelationships(1, counts, 0, status);
        negq(counts, 0);
        found[level / 2] = QuartetSearch.QuartetsFound;
        const std::string text = Listing().substr(before);
        if (level == 0) {
            EXPECT_EQ(text.find(" sume="), std::string::npos);
            continue;
        }
        // Each arrangement line (ending in its phase shift, I5) is followed
        // by its sums line, ending in the same shift (I10).
        std::istringstream lines(text);
        std::string previous;
        int arrangements = 0;
        for (std::string line; std::getline(lines, line); previous = line) {
            if (line.rfind(" sume=", 0) != 0) continue;
            ++arrangements;
            ASSERT_EQ(previous.size(), 2u + 4 * 14 + 3 + 3 * 15 + 5) << previous;
            const int shift = std::stoi(previous.substr(previous.size() - 5));
            EXPECT_EQ(shift % 15, 0) << previous;
            EXPECT_EQ(std::stoi(line.substr(line.size() - 10)), shift) << line;
        }
        EXPECT_GT(arrangements, 0);
    }
    EXPECT_EQ(found[0], found[1]);
}

} // namespace
} // namespace vek

#include "core/crystal/CellContents.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/phasing/ReferenceStructure.h"
#include "core/util/Text.h"

namespace vek {
namespace {

class ReferenceMatch : public PhaseError {
protected:
    void SetUp() override {
        PhaseError::SetUp();
        ReferenceSettings.Reset();
        ReferenceAtoms.Reset();
        Group("p 21 21 21");
        const float p[13] = {10, 12, 14, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
        Cell(p);
        // One file per test: the tests of the suite run side by side.
        file_ = std::string(VEK_BINARY_DIR) + "/reference_match_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".fra";
        std::ofstream out(file_);
        out << "! a reference fragment\n> comment\nC1 0.1000 0.2000 0.3000 1.0\nO2 0.3000 0.1000 0.2000\n"
            << "N3 0.4000 0.4000 0.1000\n\x1a\nC9 0.9 0.9 0.9\n";
        ReferenceSettings.ReferenceStructureFile = Padded(file_, 256);
    }
    void TearDown() override {
        AllocAtomi(2);
        std::remove(file_.c_str());
        PhaseError::TearDown();
    }
    // The run's cell (13 values as SetCell takes them) with its metric.
    void Cell(const float* p) {
        SetCell(p);
        metricMarker = 0;
        SetupCellMetric();
        SetUpSymmetryTables();
    }
    void Model(const std::vector<Vec3f>& atoms) {
        AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
        AllocAtomi(-1);
        for (std::size_t i = 0; i < atoms.size(); ++i)
            for (int a = 1; a <= 3; ++a) Atomi.AtPosition(static_cast<std::size_t>(a), i + 1) = atoms[i](a);
    }
    std::string file_;
};

TEST_F(ReferenceMatch, AtomsMatchedOverSymmetryAndLatticeWithinTheLimit) {
    // The reference itself; the second atom as a symmetry image moved by a
    // lattice translation; a third 0.61 Å off (just beyond the limit).
    const Vec3f o2 = ApplySymmetryOperator(2, 0.3f, 0.1f, 0.2f);
    Model({{0.1f, 0.2f, 0.3f}, {o2(1) + 1.0f, o2(2) - 1.0f, o2(3)}, {0.4f + 0.061f, 0.4f, 0.1f}});
    CompareWithReferenceStructure(99, 0);
    const auto& M = ReferenceMatchResult;
    EXPECT_EQ(ReferenceAtoms.Position.size(), 3u); // comments and the lines after the end mark do not count
    EXPECT_EQ(ReferenceAtoms.Labels[0], "C1");
    EXPECT_EQ(M.Matches, 2);
    EXPECT_FLOAT_EQ(M.ReferenceCount, 3.0f);
    EXPECT_NEAR(M.MeanMatchDistance, 0.0f, 1e-4f);
    EXPECT_NEAR(ReferenceAtoms.Nearest[2], 0.61f, 1e-3f);
    EXPECT_NEAR(M.RmsDistance, std::sqrt(0.61f * 0.61f / 3.0f), 1e-3f);
    EXPECT_EQ(ModelMatch.Matched[1], 2);
    EXPECT_NE(Listing().find("Matches found           2"), std::string::npos) << Listing();
    // Two reference atoms near one model atom: the first takes it.
    Model({{0.1f, 0.2f, 0.3f}});
    ReferenceAtoms.Position[1] = Vec3f(0.105f, 0.2f, 0.3f);
    CompareWithReferenceStructure(-1, 0);
    EXPECT_EQ(M.Matches, 1);
    EXPECT_EQ(ModelMatch.Matched[0], 1);
    // Switched off: nothing compared.
    ReferenceSettings.ComparisonOff = 1;
    CompareWithReferenceStructure(99, 0);
    EXPECT_EQ(M.Matches, 0);
}

TEST_F(ReferenceMatch, MissingFragmentFileIsReported) {
    ReferenceSettings.ReferenceStructureFile = Padded("/nonexistent/dir/x.fra", 256);
    ReferenceSettings.WorkFileName = "/nonexistent/dir/job.bin";
    Model({{0.1f, 0.2f, 0.3f}});
    CompareWithReferenceStructure(99, 0);
    EXPECT_EQ(ReferenceMatchResult.Matches, 0);
    EXPECT_NE(Listing().find(" ERROR in file: /nonexistent/dir/job.fra"), std::string::npos) << Listing();
    EXPECT_NE(Listing().find("Match between Vek model and fragment is not possible!"), std::string::npos);
}

// A reference filled by hand with fewer kinds and labels than positions is
// compared (also in C-alpha mode and with the matched atoms listed) as if
// the missing kinds were 0 and the missing labels blank.
TEST_F(ReferenceMatch, HandFilledReferenceWithShortColumns) {
    for (const int calpha : {0, 1}) {
        SCOPED_TRACE(calpha);
        auto& R = ReferenceAtoms;
        R.Reset();
        R.Loaded = 1;
        R.Position = {Vec3f(0.1f, 0.2f, 0.3f), Vec3f(0.3f, 0.1f, 0.2f), Vec3f(0.4f, 0.4f, 0.1f)};
        R.Kind = {3};
        ReferenceSettings.CAlphaMode = calpha;
        Model({{0.1f, 0.2f, 0.3f}, {0.3f, 0.1f, 0.2f}});
        Atomi.AtLabel.Set(1, "CA_1");
        Atomi.AtLabel.Set(2, "N_1");
        CompareWithReferenceStructure(99, 0);
        ASSERT_EQ(R.Kind.size(), 3u);
        ASSERT_EQ(R.Labels.size(), 3u);
        EXPECT_EQ(R.Kind[2], 0);
        EXPECT_EQ(ReferenceMatchResult.Matches, calpha ? 1 : 2);
        EXPECT_FLOAT_EQ(ReferenceMatchResult.ReferenceCount, calpha ? 1.0f : 3.0f);
    }
}

// A PDB reference: orthogonal coordinates into the cell, the atom-kind
// codes (a carbon "CA" is a C-alpha, calcium is not) with their count, the
// species of the cell content; the C-alpha comparison takes only C-alpha
// atoms of both sides.
TEST_F(ReferenceMatch, PdbReferenceWithAtomKinds) {
    const CrystalDataBlock crystalBefore = CrystalData;
    CrystalData.nSpecies = 2;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesSymbol(2) = "N   ";
    CrystalData.speciesZ(2) = 7;
    const std::string pdb = file_.substr(0, file_.size() - 4) + ".pdb";
    {
        std::ofstream out(pdb);
        auto line = [&](const char* record, int serial, const char* name, const char* residue, float x, float y, float z,
                        const char* element) {
            char text[100];
            std::snprintf(text, sizeof text, "%-6s%5d %-4s %3s A%4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n", record,
                          serial, name, residue, 1, x, y, z, 1.0, 10.0, element);
            out << text;
        };
        out << "CRYST1   10.000   12.000   14.000  90.00  90.00  90.00 P 21 21 21\n";
        line("ATOM", 1, " CA", "ALA", 1.0f, 2.4f, 4.2f, " C");
        line("ATOM", 2, " N", "ALA", 3.0f, 1.2f, 2.8f, " N");
        line("ATOM", 3, " CB", "ALA", 4.0f, 4.8f, 1.4f, " C");
        line("HETATM", 4, "CA", " CA", 6.0f, 6.0f, 7.0f, "CA");
    }
    ReferenceSettings.ReferenceStructureFile = Padded(pdb, 256);
    Model({{0.1f, 0.2f, 0.3f}, {0.3f, 0.1f, 0.2f}, {0.6f, 0.5f, 0.5f}});
    Atomi.AtLabel.Set(1, "CA_1");
    Atomi.AtLabel.Set(2, "N_1");
    Atomi.AtLabel.Set(3, "Q1");
    CompareWithReferenceStructure(99, 0);
    const auto& R = ReferenceAtoms;
    ASSERT_EQ(R.Position.size(), 4u);
    EXPECT_EQ(R.Kind, (std::vector<int32_t>{3, 2, 2, 1}));
    EXPECT_EQ(R.Element, (std::vector<int32_t>{1, 2, 1, 0}));
    EXPECT_EQ(R.CAlphaCount, 1);
    EXPECT_NEAR(R.Position[1](1), 0.3f, 1e-5f);
    EXPECT_NEAR(R.Position[1](2), 0.1f, 1e-5f);
    EXPECT_NEAR(R.Position[1](3), 0.2f, 1e-5f);
    EXPECT_EQ(ReferenceMatchResult.Matches, 3); // all but CB
    ReferenceSettings.CAlphaMode = 1;
    CompareWithReferenceStructure(99, 0);
    EXPECT_EQ(ReferenceMatchResult.Matches, 1);
    EXPECT_EQ(ModelMatch.Matched[0], 1);
    EXPECT_FLOAT_EQ(ReferenceMatchResult.ReferenceCount, 1.0f);
    EXPECT_FLOAT_EQ(ReferenceMatchResult.ComparedModelAtoms, 1.0f);
    EXPECT_NE(Listing().find("C-Alpha in target       1"), std::string::npos) << Listing();
    std::remove(pdb.c_str());
    CrystalData = crystalBefore;
}

// The ca_tartrate atoms against a model of their symmetry images, moved by
// lattice translations and displaced, some beyond the limit: the same pairs
// and distances as cctbx's euclidean model matching at the origin.
TEST_F(ReferenceMatch, PairsOfARealStructureAgreeWithTheReference) {
    std::ifstream in(kFixtures + "reference_match_ca_tartrate.txt");
    ASSERT_TRUE(in) << kFixtures;
    std::vector<Vec3f> model;
    std::vector<std::tuple<int, int, float>> pairs;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "cell") {
            float p[13] = {};
            for (int k = 0; k < 6; ++k) words >> p[k];
            Cell(p);
        } else if (key == "atom") {
            float x, y, z;
            words >> x >> y >> z;
            model.emplace_back(x, y, z);
        } else if (key == "pair") {
            int r, m;
            float d;
            words >> r >> m >> d;
            pairs.emplace_back(r, m, d);
        }
    }
    ASSERT_EQ(pairs.size(), 11u);
    ReferenceSettings.ReferenceStructureFile = Padded(kFixtures + "reference_match_ca_tartrate.fra", 256);
    Model(model);
    CompareWithReferenceStructure(99, 0);
    EXPECT_EQ(ReferenceAtoms.Position.size(), 15u);
    EXPECT_EQ(ReferenceMatchResult.Matches, static_cast<int>(pairs.size()));
    std::vector<int> expected(model.size(), 0);
    double sum = 0.0;
    for (const auto& [r, m, d] : pairs) {
        SCOPED_TRACE(m);
        expected[static_cast<std::size_t>(m - 1)] = r;
        EXPECT_NEAR(ModelMatch.Distance[static_cast<std::size_t>(m - 1)], d, 2e-3f);
        sum += d;
    }
    EXPECT_EQ(ModelMatch.Matched, expected);
    EXPECT_NEAR(ReferenceMatchResult.MeanMatchDistance, sum / static_cast<double>(pairs.size()), 1e-3);
}

// A CIF reference (the ca_tartrate model with its hydrogen atoms) is read
// by the structure import without changing the run's cell or cell content;
// the model of its non-hydrogen atoms matches them all.
TEST_F(ReferenceMatch, CifReferenceLeavesTheRunsCrystalAsItWas) {
    const CrystalDataBlock crystalBefore = CrystalData;
    CrystalData.nSpecies = 3;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesSymbol(2) = "O   ";
    CrystalData.speciesZ(2) = 8;
    CrystalData.speciesSymbol(3) = "CA  ";
    CrystalData.speciesZ(3) = 20;
    const ContentList contentBefore = CellContent;
    std::vector<Vec3f> model;
    {
        std::ifstream in(kFixtures + "reference_match_ca_tartrate.fra");
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '!') continue;
            std::istringstream words(line);
            std::string label;
            float x, y, z;
            words >> label >> x >> y >> z;
            model.emplace_back(x, y, z);
        }
    }
    ASSERT_EQ(model.size(), 15u);
    // The run's cell is the structure's (the import expresses the file's
    // atoms in the run's cell).
    const float p[13] = {9.171774f, 9.588236f, 10.550245f, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
    Cell(p);
    ReferenceSettings.ReferenceStructureFile =
        Padded(std::string(VEK_TEST_DIR) + "/../../model/tests/fixtures/ca_tartrate_model.cif", 256);
    Model(model);
    CompareWithReferenceStructure(99, 0);
    const auto& R = ReferenceAtoms;
    ASSERT_EQ(R.Position.size(), 27u);
    EXPECT_EQ(R.Labels[0], "Ca1");
    EXPECT_EQ(R.Element[0], 3);
    EXPECT_EQ(R.Element[1], 0); // hydrogen: not in the content
    EXPECT_EQ(R.Element[2], 2);
    EXPECT_EQ(ReferenceMatchResult.Matches, 15);
    EXPECT_LT(ReferenceMatchResult.MeanMatchDistance, 0.002f);
    EXPECT_FLOAT_EQ(CrystalData.cell(1), 9.171774f);
    EXPECT_FLOAT_EQ(CrystalData.cell(3), 10.550245f);
    EXPECT_EQ(CrystalData.nSpecies, 3);
    EXPECT_EQ(CrystalData.speciesZ(3), 20);
    EXPECT_EQ(CellContent.size(), contentBefore.size());
    CrystalData = crystalBefore;
}

// The atoms of a fragment file take the species of the cell content whose
// symbol agrees with their label in its first two characters.
TEST_F(ReferenceMatch, FragmentAtomsTakeSpeciesFromTheirLabels) {
    const CrystalDataBlock crystalBefore = CrystalData;
    CrystalData.nSpecies = 2;
    CrystalData.speciesSymbol(1) = "O   ";
    CrystalData.speciesSymbol(2) = "C   ";
    Model({{0.1f, 0.2f, 0.3f}});
    CompareWithReferenceStructure(-1, 0);
    EXPECT_EQ(ReferenceAtoms.Element, (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(ReferenceAtoms.Kind, (std::vector<int32_t>{0, 0, 0}));
    CrystalData = crystalBefore;
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// The mean phase errors of perturbed, shifted and negated phase sets equal
// the reference computation over the permitted origins and both hands.
TEST_F(PhaseError, MeanErrorsEqualTheReference) {
    std::ifstream in(kFixtures + "phase_error_reference.txt");
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string name;
        int hand = 0;
        float tx = 0, ty = 0, tz = 0, mean = 0, weighted = 0;
        s >> name >> hand >> tx >> ty >> tz >> mean >> weighted;
        SCOPED_TRACE(line);
        Group(name == "p-1" ? "p -1" : "p 21 21 21");
        auto refl = ReadReflections(name);
        refl.resize(400);
        std::vector<int> phases;
        for (std::size_t i = 0; i < refl.size(); ++i) {
            const Reflection& r = refl[i];
            const double q = hand * r.phase - 360.0 * (r.h * tx + r.k * ty + r.l * tz) + static_cast<double>((i * 37) % 61) - 30.0;
            phases.push_back(((static_cast<int>(std::lround(q)) % 360) + 360) % 360);
        }
        Compare(refl, phases);
        for (std::size_t i = 0; i < refl.size(); ++i) weights_[i] = 1.0f - static_cast<float>(i) / 1000.0f;
        PhaseErrorVsReference(3, codes_.data(), hkl_.data(), phases.data(), ref_.data(), 400, 0, weights_.data(), 0);
        const auto& R = PhaseErrorResult;
        EXPECT_NEAR(R.MeanPhaseError, mean, 0.01f);
        EXPECT_NEAR(R.WeightedPhaseError, weighted, 0.01f);
        EXPECT_FLOAT_EQ(R.HandSign, static_cast<float>(hand));
        ++cases;
    }
    EXPECT_EQ(cases, 3);
}


// The quintet re-estimate runs its quartets on the pool's threads: the kept
// quartets, their order, estimates and phases, the statistics table and the
// phasing arrays equal those of a run on one thread (a call made from
// inside a pool piece runs serially).
TEST_F(Invariants, ImprovedQuartetsAreTheSameOnOneThreadAndOnThePool) {
    struct Outcome {
        std::vector<int32_t> rows;
        std::vector<int32_t> ieq;
        std::string listing;
        int kept = 0;
    };
    auto run = [&](bool serial) {
        Load("p212121", "p 21 21 21", 150);
        ReflectionCounts.NWeak = 300;
        PrepareInvariantWorkArrays();
        auto& X = InvariantsControl;
        X.Gmin = 0.4f;
        X.GminGiven = 1;
        X.FreeVectorCount = 30;
        X.MaxPsiZero = 30000;
        X.UsePsiZero = 1;
        X.UseQuartets = 1;
        RelationCountsRecord counts;
        int status = 0, warned = 1;
        SetUpRelationships(0, counts, 1, status);
        EstimateTriplets(warned, counts, 1, status);
        BuildPhasingRelations(1, 0);
        const std::size_t from = Listing().size();
        if (serial)
            ParallelFor(2, [&](int64_t piece) {
                if (piece == 0) ImproveQuartets(counts, 0);
            });
        else
            ImproveQuartets(counts, 0);
        Outcome o;
        o.kept = QuartetSearch.QuartetsFound;
        for (int q = 1; q <= o.kept; ++q)
            for (std::size_t k = 1; k <= 7; ++k) o.rows.push_back(InvarStuff.QuartetList(k, static_cast<std::size_t>(q)));
        const auto& P = PhasingRelations;
        for (std::size_t q = 1; q <= P.ieq.cols(); ++q)
            for (std::size_t k = 1; k <= P.ieq.rows(); ++k) o.ieq.push_back(P.ieq(k, q));
        o.listing = Listing().substr(from);
        AllocInvarStuff(2);
        AllocPhaseStuff(2);
        AllocRiflessi(2);
        for (auto* a : {&PhasingRelations.iet, &PhasingRelations.imat, &PhasingRelations.ieq})
            if (a->allocated()) a->Release();
        InvariantsControl.Reset();
        RelationSummary.Reset();
        ReflectionCounts.Reset();
        IndexCodeCounts.Reset();
        return o;
    };
    const Outcome one = run(true);
    const Outcome pool = run(false);
    ASSERT_GT(one.kept, 20);
    EXPECT_EQ(pool.kept, one.kept);
    EXPECT_EQ(pool.rows, one.rows);
    EXPECT_EQ(pool.ieq, one.ieq);
    EXPECT_EQ(pool.listing, one.listing);
    EXPECT_NE(one.listing.find("Quartets statistic"), std::string::npos);
}

} // namespace
} // namespace vek

#include "core/data/LsqCycleState.h"
#include "core/phasing/PhaseErrorHooks.h"

namespace vek {
namespace {

// The least-squares core's comparison: the current phases of the working
// reflections against their reference phases, at the hand and origin of the
// table, with the result line only when asked for.
TEST_F(PhaseError, LeastSquaresHookComparesTheCurrentPhases) {
    Group("p 21 21 21");
    auto refl = ReadReflections("p212121");
    refl.resize(400);
    const int n = static_cast<int>(refl.size());
    ReflectionStoreSize.nreflDim = n;
    AllocRiflessi(1);
    // The other hand at origin (1/2, 0, 1/2), one reflection in ten off by
    // 180 degrees: 18 degrees from the reference.
    std::vector<int> current = Shifted(refl, 0.5f, 0, 0.5f, -1);
    for (std::size_t i = 0; i < current.size(); i += 10) current[i] = (current[i] + 180) % 360;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        Riflessi.hkl(1, ii) = refl[ii - 1].h;
        Riflessi.hkl(2, ii) = refl[ii - 1].k;
        Riflessi.hkl(3, ii) = refl[ii - 1].l;
        Riflessi.phase2(ii) = refl[ii - 1].phase;
        Riflessi.phaseCurrent(ii) = current[ii - 1];
        Riflessi.phaseCode(ii) = 1;
        Riflessi.phaseWeight(ii) = 1.0f;
    }
    LsqCoreHooks.Reset();
    InstallReferenceComparisonHooks();
    ASSERT_NE(LsqCoreHooks.CompareWithReferenceStructure, nullptr);
    const struct {
        int label, n, flag;
        float mpe;
        int compared;
        bool line;
    } cases[] = {{4, n, 1, 18.0f, 400, true},
                 {3, n, 0, 18.0f, 400, false},
                 {7, 100000, 2, 18.0f, 400, true}, // no further than the stored reflections
                 {5, 0, 1, 0.0f, -1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::rewind(listing_);
        PhaseErrorResult.ComparedReflections = -1;
        float mpe = -1, wmpe = -1;
        LsqCoreHooks.PhaseErrorVsReference(c.label, c.n, c.flag, mpe, wmpe);
        EXPECT_NEAR(mpe, c.mpe, 1e-3f);
        EXPECT_NEAR(wmpe, c.mpe, 1e-3f);
        EXPECT_EQ(PhaseErrorResult.ComparedReflections, c.compared);
        EXPECT_EQ(Listing().find("    " + std::to_string(c.label) + ") ") != std::string::npos, c.line);
    }
    // Without reference phases nothing is compared.
    ReflectionCounts.PhasesPresent = 0;
    float mpe = -1, wmpe = -1;
    LsqCoreHooks.PhaseErrorVsReference(4, n, 1, mpe, wmpe);
    EXPECT_EQ(mpe, 0.0f);
    LsqCoreHooks.Reset();
}

// Sucrose, P 1 21 1: the phases of the published model moved along the
// free y axis and spoilt by up to 40 degrees; the hook finds the origin by
// the polar search and gives the mean of the errors put in.
TEST_F(PhaseError, LeastSquaresHookOnSucroseFindsThePolarOrigin) {
    Group("p 1 21 1");
    ASSERT_EQ(freeOriginCount, 1);
    std::ifstream in(kFixtures + "sucrose_model_phases.txt");
    std::vector<std::array<int, 4>> refl;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::array<int, 4> r{};
        double phase = 0;
        s >> r[0] >> r[1] >> r[2] >> phase;
        r[3] = static_cast<int>(std::lround(phase));
        refl.push_back(r);
    }
    ASSERT_EQ(refl.size(), 1106u);
    const int n = static_cast<int>(refl.size());
    ReflectionStoreSize.nreflDim = n;
    AllocRiflessi(1);
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const auto& r = refl[ii - 1];
        const int error = (i * 37) % 81 - 40;
        sum += std::abs(error);
        const double moved = r[3] - 360.0 * r[1] * 0.37 + error;
        Riflessi.hkl(1, ii) = r[0];
        Riflessi.hkl(2, ii) = r[1];
        Riflessi.hkl(3, ii) = r[2];
        Riflessi.phase2(ii) = r[3];
        Riflessi.phaseCurrent(ii) = ((static_cast<int>(std::lround(moved)) % 360) + 360) % 360;
        Riflessi.phaseCode(ii) = 1;
        Riflessi.phaseWeight(ii) = 1.0f;
    }
    LsqCoreHooks.Reset();
    InstallReferenceComparisonHooks();
    float mpe = 0, wmpe = 0;
    LsqCoreHooks.PhaseErrorVsReference(1, n, 1, mpe, wmpe);
    EXPECT_NEAR(mpe, sum / n, 1.0);
    EXPECT_NEAR(wmpe, sum / n, 1.0);
    EXPECT_EQ(PhaseErrorResult.ComparedReflections, n);
    EXPECT_NEAR(PhaseErrorResult.OriginShift[1], 0.37f, 0.005f);
    EXPECT_EQ(PhaseErrorResult.HandSign, 1.0f);
    LsqCoreHooks.Reset();
}

} // namespace
} // namespace vek
