// The Patterson map and the Harker tables against cctbx's own: the
// fixtures hold cctbx's patterson_map() of normalised amplitudes in three
// groups and sgtbx's operators with their I - R rows
// (fixtures/make_patterson_reference.py writes both).
#include "core/maps/tests/MapsTestSupport.h"

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/data/WorkSets.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/PattersonUtilities.h"

using namespace vek;
using namespace mapstest;

namespace {

const std::string kFixtures = std::string(VEK_TEST_DIR) + "/fixtures/";

// A line "word rest": the rest after the expected word.
std::string Tagged(std::istream& in, const std::string& word) {
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.compare(0, word.size() + 1, word + " "), 0) << line;
    return line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
}

struct ReferenceMap {
    std::string symbol;
    float cell[6] = {};
    int grid[3] = {};
    std::vector<Vec3i> hkl;
    std::vector<float> e;
    std::vector<std::array<int, 3>> points;
    std::vector<double> values;
};

std::vector<ReferenceMap> ReadReferenceMaps() {
    std::ifstream in(kFixtures + "patterson_cctbx.txt");
    EXPECT_TRUE(in.good());
    std::vector<ReferenceMap> maps;
    while (in.peek() == 'g') {
        ReferenceMap m;
        m.symbol = Tagged(in, "group");
        std::istringstream cell(Tagged(in, "cell"));
        for (float& v : m.cell) cell >> v;
        std::istringstream grid(Tagged(in, "grid"));
        grid >> m.grid[0] >> m.grid[1] >> m.grid[2];
        const int n = std::stoi(Tagged(in, "reflections"));
        for (int i = 0; i < n; ++i) {
            int h, k, l;
            float e;
            in >> h >> k >> l >> e;
            m.hkl.push_back({h, k, l});
            m.e.push_back(e);
        }
        in.ignore(1);
        const int np = std::stoi(Tagged(in, "points"));
        for (int i = 0; i < np; ++i) {
            std::array<int, 3> p{};
            double v;
            in >> p[0] >> p[1] >> p[2] >> v;
            m.points.push_back(p);
            m.values.push_back(v);
        }
        in.ignore(1);
        maps.push_back(std::move(m));
    }
    return maps;
}

struct ReferenceOperator {
    Mat3i r;
    Vec3f t;
    Mat3i iMinusR;
};

std::map<std::string, std::vector<ReferenceOperator>> ReadReferenceOperators() {
    std::ifstream in(kFixtures + "harker_sgtbx.txt");
    EXPECT_TRUE(in.good());
    std::map<std::string, std::vector<ReferenceOperator>> groups;
    while (in.peek() == 'g') {
        const std::string symbol = Tagged(in, "group");
        const int n = std::stoi(Tagged(in, "operators"));
        auto& ops = groups[symbol];
        for (int i = 0; i < n; ++i) {
            ReferenceOperator o;
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) in >> o.r(a, b);
            for (int a = 1; a <= 3; ++a) in >> o.t(a);
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) in >> o.iMinusR(a, b);
            ops.push_back(o);
        }
        in.ignore(1);
    }
    return groups;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    const double n = static_cast<double>(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        sa += a[i];
        sb += b[i];
        saa += a[i] * a[i];
        sbb += b[i] * b[i];
        sab += a[i] * b[i];
    }
    return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
}

class PattersonReferenceTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        PattersonSettings.Reset();
        PattersonData.Reset();
    }
    void TearDown() override {
        AllocMapPatterson(2);
        MapsTest::TearDown();
    }
    void Grid(int nx, int ny, int nz) {
        MapGrids.MapGrid = {nx, ny, nz};
        AllocMappa(2);
        AllocMappa(1);
    }
};

// The Patterson synthesis of E^2 (before any damping) is cctbx's Patterson
// map of the same E on the same grid, in a monoclinic centrosymmetric, an
// orthorhombic and a rhombohedral (hexagonal axes) group; the synthesis
// gives the group back.
TEST_F(PattersonReferenceTest, SynthesisOfESquaredIsTheReferencePattersonMap) {
    const auto maps = ReadReferenceMaps();
    ASSERT_EQ(maps.size(), 3u);
    for (const ReferenceMap& m : maps) {
        SCOPED_TRACE(m.symbol);
        SetCellEdges(m.cell[0], m.cell[1], m.cell[2], m.cell[3], m.cell[4], m.cell[5]);
        InterpretGroup(m.symbol.c_str());
        const int32_t ops = SymmetryData.opCount, centro = SymmetryData.centro;
        const auto n = static_cast<int64_t>(m.hkl.size());
        if (Riflessi.hkl.allocated()) Riflessi.hkl.Release();
        Riflessi.hkl.Allocate(3, n);
        Array1<float> coef(static_cast<std::size_t>(n));
        for (int64_t i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            for (int c = 1; c <= 3; ++c) Riflessi.hkl(static_cast<std::size_t>(c), ii) = m.hkl[ii - 1](c);
            coef(ii) = m.e[ii - 1] * m.e[ii - 1];
        }
        Grid(m.grid[0], m.grid[1], m.grid[2]);
        PattersonSynthesis(coef, static_cast<int32_t>(n));
        EXPECT_EQ(SymmetryData.opCount, ops);
        EXPECT_EQ(SymmetryData.centro, centro);
        std::vector<double> mine;
        for (const auto& p : m.points) mine.push_back(Mappa.MapCurrent(p[0], p[1], p[2]));
        EXPECT_GT(Correlation(mine, m.values), 0.999);
    }
}

// Harker tables of six groups against sgtbx: every entry is the transpose
// of I - sR with frac(-s t) of a reference operator (s = +1, or -1 for the
// centre of the Patterson), its kind is the axis of the single zero row of
// that I - sR (0 with none), its section lies on the reference layer of the
// grid, and the tables choose the route of the group.
TEST_F(PattersonReferenceTest, HarkerTablesFollowTheReferenceOperators) {
    struct Case {
        const char* symbol;
        int32_t entries;
        std::multiset<int32_t> kinds;
        int32_t mixed;  // -1 triclinic route, 0 one kind (1D), 1 mixed (3D)
        int32_t harkerKind;
    };
    const Case cases[] = {
        {"P 1", 0, {}, -1, -1},          {"P -1", 1, {0}, 1, 0},        {"P 1 21 1", 1, {2}, 0, 2},
        {"P 21 21 21", 3, {1, 2, 3}, 1, 0}, {"P 1 21/c 1", 2, {0, 2}, 1, 0}, {"R -3 c :H", 1, {0}, 1, 0},
    };
    const auto reference = ReadReferenceOperators();
    ASSERT_EQ(reference.size(), 6u);
    const int grid[3] = {24, 24, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const auto found = reference.find(c.symbol);
        ASSERT_NE(found, reference.end());
        const auto& ops = found->second;
        PattersonData.Reset();
        AllocMapPatterson(2);
        const bool hexagonal = std::string(c.symbol).find(":H") != std::string::npos;
        SetCellEdges(10.0f, 10.0f, 12.0f, 90, hexagonal ? 90.0f : 95.0f, hexagonal ? 120.0f : 90.0f);
        InterpretGroup(c.symbol);
        ASSERT_EQ(static_cast<std::size_t>(SymmetryData.generalPositionCount), ops.size());
        Grid(grid[0], grid[1], grid[2]);
        PattersonSettings.SizeClass = 2;
        int32_t status = 0, kind = 0;
        BuildInverseTable(status);
        ClassifyHarkerMatrices(status);
        ASSERT_EQ(status, 0);
        AllocMapPatterson(1);
        FillHarkerTables(kind);
        const auto& D = PattersonData;
        ASSERT_EQ(D.HarkerCount, c.entries);
        std::multiset<int32_t> kinds;
        for (int32_t e = 0; e < D.HarkerCount; ++e) {
            SCOPED_TRACE(::testing::Message() << "entry " << e + 1);
            const auto ee = static_cast<std::size_t>(e);
            kinds.insert(D.Codes[ee][0]);
            bool matched = false;
            for (const ReferenceOperator& o : ops) {
                for (int s : {1, -1}) {
                    // I - sR from the reference rows: I - R itself, or 2I - (I - R).
                    Mat3i m;
                    for (int r = 1; r <= 3; ++r)
                        for (int col = 1; col <= 3; ++col)
                            m(r, col) = s == 1 ? o.iMinusR(r, col) : 2 * (r == col ? 1 : 0) - o.iMinusR(r, col);
                    bool same = true;
                    for (int r = 1; r <= 3; ++r)
                        for (int col = 1; col <= 3; ++col)
                            if (D.M[ee][static_cast<std::size_t>(col - 1)][static_cast<std::size_t>(r - 1)] != static_cast<float>(m(r, col)))
                                same = false;
                    for (int a = 1; a <= 3; ++a)
                        if (std::fabs(D.T[ee][static_cast<std::size_t>(a - 1)] - FractionalPart(-s * o.t(a))) > 1e-5f) same = false;
                    if (!same) continue;
                    matched = true;
                    EXPECT_EQ(D.Codes[ee][1], s * (o.r(1, 1) + o.r(2, 2) + o.r(3, 3)));
                    int zero = 0, axis = 0;
                    for (int r = 1; r <= 3; ++r)
                        if (m(r, 1) == 0 && m(r, 2) == 0 && m(r, 3) == 0) {
                            ++zero;
                            axis = r;
                        }
                    if (zero <= 1) {
                        EXPECT_EQ(D.Codes[ee][0], axis);
                    }
                    if (zero == 1) {
                        const int na = grid[axis - 1];
                        const auto layer = [na](float f) { return PositiveModulo(static_cast<int32_t>(std::lround(f * na)), na); };
                        EXPECT_EQ(layer(D.T[ee][static_cast<std::size_t>(axis - 1)]), layer(FractionalPart(-s * o.t(axis))));
                    }
                    break;
                }
                if (matched) break;
            }
            EXPECT_TRUE(matched);
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(D.MixedKinds, c.mixed);
        EXPECT_EQ(kind, c.harkerKind);
    }
}

} // namespace
