// The individual measurements of merged electron data: the merging writes
// them to the alternatives file, the loader finds their reflections, and
// the comparison of the merged amplitudes with the best-agreeing
// measurement (fixtures/equivalents_p21.txt, python3-cctbx amplitudes with
// 3-5 noisy measurements each).
#include "ReflTestSupport.h"
#include "core/data/Allocation.h"
#include "core/reflections/EquivalentMeasurements.h"
#include "core/reflections/Merging.h"
#include "core/reflections/WorkFile.h"

#include <cmath>
#include <fstream>
#include <sstream>

using namespace vek;

namespace {

struct Measured {
    int h, k, l;
    float fcalc;
    std::vector<float> pairs;
};

std::vector<Measured> ReadFixture() {
    std::ifstream in(refltest::Fixture("equivalents_p21.txt"));
    std::vector<Measured> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Measured m{};
        int n = 0;
        s >> m.h >> m.k >> m.l >> m.fcalc >> n;
        m.pairs.resize(static_cast<std::size_t>(2 * n));
        for (float& v : m.pairs) s >> v;
        rows.push_back(m);
    }
    return rows;
}

class EquivalentsTest : public refltest::ListingCapture {
protected:
    void SetUp() override {
        ListingCapture::SetUp();
        ResetReflectionBlocks();
        EquivalentMeasurements.Reset();
        DataSettings.RadiationKind = 2;
        DataSettings.SigmaState = 1;
    }
    void TearDown() override {
        EquivalentMeasurements.Reset();
        ReflectionWorkFile.entries.clear();
        DataSettings.RadiationKind = 0;
        AllocRiflessi(0);
        ListingCapture::TearDown();
    }
    // The work file as the reader leaves it: every measurement an entry,
    // the repeats with a negative F and the number of their first entry.
    static std::vector<int32_t> FillWorkFile(const std::vector<Measured>& rows) {
        auto& W = ReflectionWorkFile.entries;
        W.clear();
        std::vector<int32_t> map;
        for (const Measured& m : rows) {
            const int first = static_cast<int>(W.size()) + 1;
            for (std::size_t p = 0; p < m.pairs.size(); p += 2) {
                WorkEntry e;
                e.key = HklKey(m.h, m.k, m.l);
                e.s2 = 0.05f;
                e.f = p == 0 ? m.pairs[p] : -m.pairs[p];
                e.sigF = m.pairs[p + 1];
                W.push_back(e);
                map.push_back(p == 0 ? 0 : first);
            }
        }
        return map;
    }
    // The stored reflections: the given indices as reflections 1..n.
    static void StoreIndices(const std::vector<std::array<int, 3>>& hkl) {
        ReflectionStoreSize.nreflDim = static_cast<int>(hkl.size());
        AllocRiflessi(1);
        ReflectionCounts.nrefl = static_cast<int>(hkl.size());
        for (int i = 1; i <= ReflectionCounts.nrefl; ++i)
            for (int c = 1; c <= 3; ++c) Riflessi.hkl(c, i) = hkl[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(c - 1)];
    }
};

} // namespace

TEST_F(EquivalentsTest, MergedElectronDataKeepTheirMeasurementsAndTheBestAgreeBetter) {
    const auto rows = ReadFixture();
    ASSERT_GT(rows.size(), 300u);
    const auto map = FillWorkFile(rows);
    float rint = 0;
    MergeEquivalents(rint, map, static_cast<int>(map.size()));
    const auto& e = EquivalentMeasurements;
    EXPECT_EQ(e.NAlternativeRecords, static_cast<int>(rows.size()));
    EXPECT_EQ(e.MaxAlternatives, 5);

    // The stored reflections in the fixture's order; the merged amplitudes
    // are the first entries' F after the merging.
    std::vector<std::array<int, 3>> hkl;
    std::vector<float> fobs, sigma, fcalc;
    const auto& W = ReflectionWorkFile.entries;
    std::size_t at = 0;
    for (const Measured& m : rows) {
        hkl.push_back({m.h, m.k, m.l});
        fobs.push_back(W[at].f);
        sigma.push_back(W[at].sigF);
        fcalc.push_back(m.fcalc);
        at += m.pairs.size() / 2;
    }
    StoreIndices(hkl);
    LoadEquivalentMeasurements(0, 1.0f);
    ASSERT_TRUE(e.Loaded);
    for (std::size_t m = 0; m < rows.size(); ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(e.ReflectionNumber[m], static_cast<int>(m) + 1);
        // The other measurements first, the entry's own last.
        const auto& p = rows[m].pairs;
        ASSERT_EQ(e.Pairs[m].size(), p.size());
        EXPECT_NEAR(e.Pairs[m].back(), p[1], 1e-3f);
        EXPECT_NEAR(e.Pairs[m][e.Pairs[m].size() - 2], p[0], 1e-3f);
        if (p.size() > 2) {
            EXPECT_NEAR(e.Pairs[m][0], p[2], 1e-3f);
        }
    }

    const int n = static_cast<int>(rows.size());
    std::vector<float> working(static_cast<std::size_t>(n));
    float previous = 0.25f, scale = 0;
    const int counted = RFactorBestEquivalents(n, previous, scale, {fobs.data(), sigma.data(), fcalc.data(), working.data()}, 1);
    EXPECT_EQ(counted, n);
    double sc = 0, so = 0;
    for (int j = 0; j < n; ++j) sc += fcalc[static_cast<std::size_t>(j)], so += fobs[static_cast<std::size_t>(j)];
    const double k = sc / so;
    double dev = 0, sum = 0;
    for (int j = 0; j < n; ++j) {
        dev += std::fabs(k * fobs[static_cast<std::size_t>(j)] - fcalc[static_cast<std::size_t>(j)]);
        sum += k * fobs[static_cast<std::size_t>(j)];
    }
    const double classico = dev / sum;
    EXPECT_GT(classico, 0.03);
    EXPECT_LE(previous, classico);          // R migliore <= R classico
    EXPECT_LT(previous, 0.75 * classico);   // with 3-5 measurements clearly better
    EXPECT_NEAR(scale, k, 0.1 * k);
    const std::string listing = Listing();
    const auto line = listing.find(" N, R precedente, classico, migliore ");
    ASSERT_NE(line, std::string::npos);
    std::istringstream s(listing.substr(line + 37));
    int shownCount = 0;
    float prevShown = 0, classicoShown = 0, miglioreShown = 0, copyShown = 0;
    s >> shownCount >> prevShown >> classicoShown >> miglioreShown >> copyShown;
    EXPECT_EQ(shownCount, n);
    EXPECT_NEAR(prevShown, 25.0f, 0.01f);
    EXPECT_NEAR(classicoShown, 100 * classico, 0.01f);
    EXPECT_NEAR(miglioreShown, 100 * previous, 0.01f);
    EXPECT_NEAR(copyShown, classicoShown, 0.01f); // the scaled copy is the merged set
}

TEST_F(EquivalentsTest, LongRecordsUnknownIndicesTiesAndLimits) {
    // 60 measurements of one reflection: more than one record line of the
    // old layout held, all of them come back.
    ASSERT_TRUE(OpenAlternativesFile());
    std::vector<float> many;
    for (int i = 0; i < 60; ++i) many.push_back(10.0f + i), many.push_back(0.5f);
    WriteAlternativesRecord(1, 2, 3, many);
    // Two measurements at the same distance from Fc = 20 (16 and 24 once
    // doubled): the first wins.
    WriteAlternativesRecord(2, 0, 0, {8.0f, 0.3f, 12.0f, 0.4f});
    // Indices that are not stored, and a reflection beyond the n compared.
    WriteAlternativesRecord(7, 7, 7, {1.0f, 0.1f});
    WriteAlternativesRecord(0, 0, 4, {50.0f, 0.2f, 60.0f, 0.2f});
    StoreIndices({{1, 2, 3}, {2, 0, 0}, {0, 0, 4}});
    LoadEquivalentMeasurements(1, 2.0f); // amplitudes and sigmas doubled; the file goes
    const auto& e = EquivalentMeasurements;
    EXPECT_EQ(e.Unit, 0);
    ASSERT_EQ(e.Pairs.size(), 4u);
    ASSERT_EQ(e.Pairs[0].size(), 120u);
    EXPECT_FLOAT_EQ(e.Pairs[0][118], 2 * 69.0f);
    EXPECT_EQ(e.ReflectionNumber, (std::vector<int32_t>{1, 2, 0, 3}));

    // Reflections 1 and 2 compared; Fc chosen so that the scale is 1.
    std::vector<float> fobs{20.0f, 20.0f, 55.0f}, sigma{1, 1, 1}, fcalc{20.0f, 20.0f, 55.0f}, working(3);
    float previous = 0.1f, scale = 0;
    EXPECT_EQ(RFactorBestEquivalents(2, previous, scale, {fobs.data(), sigma.data(), fcalc.data(), working.data()}, 0), 2);
    EXPECT_FLOAT_EQ(working[0], 20.0f); // 2 x 10 is nearest to 20
    EXPECT_FLOAT_EQ(sigma[0], 1.0f);
    EXPECT_FLOAT_EQ(working[1], 16.0f); // 16 and 24 are both 4 from 20: the first
    EXPECT_FLOAT_EQ(sigma[1], 0.6f);
    EXPECT_FLOAT_EQ(working[2], 0.0f);  // reflection 3 lies beyond n: untouched
    EXPECT_FLOAT_EQ(sigma[2], 1.0f);
    EXPECT_EQ(Listing().find("R precedente"), std::string::npos); // print level 0

    // n < 1 and a zero sum: "n.a.", nothing changed.
    previous = 0.2f;
    EXPECT_EQ(RFactorBestEquivalents(0, previous, scale, {fobs.data(), sigma.data(), fcalc.data(), working.data()}, 1), 0);
    std::vector<float> zero(3, 0.0f);
    EXPECT_EQ(RFactorBestEquivalents(3, previous, scale, {zero.data(), sigma.data(), fcalc.data(), working.data()}, 1), 0);
    EXPECT_FLOAT_EQ(previous, 0.2f);
    const std::string listing = Listing();
    EXPECT_NE(listing.find("R precedente, classico, migliore     0  n.a.      n.a.      n.a."), std::string::npos);
}

TEST_F(EquivalentsTest, OtherDataWriteAndDoNothing) {
    DataSettings.RadiationKind = 0;
    const auto map = FillWorkFile({{1, 0, 0, 5.0f, {5.0f, 0.1f, 6.0f, 0.1f}}});
    float rint = 0;
    MergeEquivalents(rint, map, static_cast<int>(map.size()));
    EXPECT_EQ(EquivalentMeasurements.NAlternativeRecords, 0);
    EXPECT_EQ(EquivalentMeasurements.Unit, 0);
    LoadEquivalentMeasurements(0, 1.0f);
    std::vector<float> f{5.0f}, s{1.0f}, w{7.0f};
    float previous = 0.3f, scale = 9;
    EXPECT_EQ(RFactorBestEquivalents(1, previous, scale, {f.data(), s.data(), f.data(), w.data()}, 1), 0);
    EXPECT_FLOAT_EQ(w[0], 7.0f);
    EXPECT_FLOAT_EQ(previous, 0.3f);
    EXPECT_EQ(Listing().find("R precedente"), std::string::npos);
}
