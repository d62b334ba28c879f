// The restraint terms: values and derivatives of the geometric
// restraints, the rows they add to the normal equations, the skipped
// degenerate rows, and restraints in a refinement run.
#include "core/refine/RestraintTerms.h"
#include "core/refine/LsqRun.h"
#include "core/refine/RefineState.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/RiflessiNew.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace vek {
namespace {

using V3 = std::array<double, 3>;

// A triclinic cell: a 7, b 9, c 11 A, alpha 80, beta 100, gamma 110 degrees.
OrthMatrix Triclinic() {
    const double d = 3.14159265358979323846 / 180;
    const double a = 7, b = 9, c = 11, al = 80 * d, be = 100 * d, ga = 110 * d;
    const double cx = c * std::cos(be), cy = c * (std::cos(al) - std::cos(be) * std::cos(ga)) / std::sin(ga);
    const double cz = std::sqrt(c * c - cx * cx - cy * cy);
    return {{{a, b * std::cos(ga), cx}, {0, b * std::sin(ga), cy}, {0, 0, cz}}};
}

const std::array<V3, 4> kAtoms = {{{0.11, 0.23, 0.31}, {0.25, 0.18, 0.42}, {0.33, 0.30, 0.47}, {0.41, 0.27, 0.61}}};

// Every analytic derivative against central differences of the value.
TEST(RestraintTerms, DerivativesMatchCentralDifferences) {
    const OrthMatrix o = Triclinic();
    const double h = 1e-6;
    // value(x) and its analytic gradient, for kinds distance, angle, torsion.
    for (int kind = 1; kind <= 3; ++kind) {
        SCOPED_TRACE(kind);
        const int n = kind + 1;
        auto value = [&](const std::array<V3, 4>& x, std::array<V3, 4>* g) {
            double v = 0;
            if (kind == 1) {
                V3 ga{}, gb{};
                EXPECT_TRUE(RestraintDistance(x[0], x[1], o, v, &ga, &gb));
                if (g) {
                    (*g)[0] = ga;
                    (*g)[1] = gb;
                }
            } else if (kind == 2) {
                std::array<V3, 3> d{};
                EXPECT_TRUE(RestraintAngle({x[0], x[1], x[2]}, o, v, &d));
                if (g)
                    for (std::size_t k = 0; k < 3; ++k) (*g)[k] = d[k];
            } else {
                EXPECT_TRUE(MetricTorsion(x, o, v, g));
            }
            return v;
        };
        std::array<V3, 4> g{};
        value(kAtoms, &g);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < 3; ++j) {
                auto plus = kAtoms, minus = kAtoms;
                plus[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] += h;
                minus[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] -= h;
                const double numeric = (value(plus, nullptr) - value(minus, nullptr)) / (2 * h);
                EXPECT_NEAR(g[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)], numeric, 1e-3 * std::max(1.0, std::fabs(numeric)))
                    << "atom " << k << " coordinate " << j;
            }
    }
}

// Known values in an orthogonal 10 A cell: a bond of 1.5 A, a right
// angle, the sign of the torsion (clockwise positive) and the deviations
// from a plane.
TEST(RestraintTerms, ValuesAndTheTorsionSign) {
    const OrthMatrix o = {{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}};
    double v = 0;
    ASSERT_TRUE(RestraintDistance({0.1, 0.1, 0.1}, {0.25, 0.1, 0.1}, o, v));
    EXPECT_NEAR(v, 1.5, 1e-12);
    ASSERT_TRUE(RestraintAngle({V3{0.2, 0.1, 0.1}, V3{0.1, 0.1, 0.1}, V3{0.1, 0.3, 0.1}}, o, v));
    EXPECT_NEAR(v * 180 / 3.14159265358979323846, 90.0, 1e-9);
    // P1 on +y, P2 at the origin, P3 on +z, P4 on +x: seen along P2->P3 the
    // far bond is turned clockwise from the near one by 90 degrees... or
    // counter-clockwise, which the right-handed rule gives as -90.
    ASSERT_TRUE(MetricTorsion({V3{0, 0.1, 0}, V3{0, 0, 0}, V3{0, 0, 0.1}, V3{0.1, 0, 0.1}}, o, v));
    EXPECT_NEAR(v * 180 / 3.14159265358979323846, -90.0, 1e-9);
    ASSERT_TRUE(MetricTorsion({V3{0, 0.1, 0}, V3{0, 0, 0}, V3{0, 0, 0.1}, V3{-0.1, 0, 0.1}}, o, v));
    EXPECT_NEAR(v * 180 / 3.14159265358979323846, 90.0, 1e-9);
    V3 normal{};
    std::vector<double> dev;
    ASSERT_TRUE(RestraintPlane({V3{0, 0, 0.01}, V3{0.1, 0, -0.01}, V3{0, 0.1, -0.01}, V3{0.1, 0.1, 0.01}}, o, normal, dev));
    EXPECT_NEAR(std::fabs(normal[2]), 1.0, 1e-12);
    ASSERT_EQ(dev.size(), 4u);
    EXPECT_NEAR(std::fabs(dev[0]), 0.1, 1e-12);
    EXPECT_NEAR(dev[0] + dev[1], 0.0, 1e-12);
}

// A list built word by word: kind, n, sigma, target, atoms.
struct ListBuilder {
    RestraintListBlock list;
    std::size_t p = 1;
    void Record(std::initializer_list<float> words) {
        for (float w : words) list.W(p++) = w;
        ++list.RecordCount;
    }
};

// Every refined coordinate in one place per atom column.
SfParamMap CoordinateMap(std::size_t atoms, bool occupancy = false) {
    SfParamMap map;
    map.index.assign(atoms, {});
    map.factor.assign(atoms, {});
    int count = 0;
    for (std::size_t a = 0; a < atoms; ++a) {
        map.index[a].fill(-1);
        map.factor[a].fill(1.0f);
        for (int c = SfX; c <= SfZ; ++c) map.index[a][static_cast<std::size_t>(c)] = count++;
        if (occupancy) map.index[a][SfOcc] = count++;
    }
    map.count = count;
    map.block.assign(static_cast<std::size_t>(count), 0);
    return map;
}

std::vector<SfAtom> Atoms(const std::vector<V3>& x) {
    std::vector<SfAtom> a(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) a[i].x = x[i];
    return a;
}

// Coincident atoms, a straight angle, collinear torsion atoms and a
// collinear plane add no row, each with a note; the rows that can be
// formed are added and everything stays finite.
TEST(RestraintTerms, DegenerateRowsAreSkippedWithANote) {
    const OrthMatrix o = {{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}};
    const auto atoms = Atoms({{0.1, 0.1, 0.1}, {0.1, 0.1, 0.1}, {0.2, 0.1, 0.1}, {0.3, 0.1, 0.1}, {0.3, 0.2, 0.1}});
    ListBuilder b;
    b.Record({1, 2, 0.01f, 1.5f, 1, 2});        // coincident
    b.Record({2, 3, 1, 120, 1, 3, 4});          // 180 degrees at atom 3
    b.Record({3, 4, 1, 180, 2, 3, 4, 5});       // 2-3-4 on a line
    b.Record({4, 3, 0.01f, 0, 1, 3, 4});        // on one line
    b.Record({1, 2, 0.01f, 1.5f, 4, 5});        // a good row
    const SfParamMap map = CoordinateMap(atoms.size());
    std::vector<double> matrix(static_cast<std::size_t>(map.count * (map.count + 1) / 2), 0.0), rhs(static_cast<std::size_t>(map.count), 0.0);
    std::vector<std::string> notes;
    EXPECT_EQ(RestraintRowCount(b.list), 1 + 1 + 1 + 3 + 1);
    EXPECT_EQ(AddRestraintTerms(b.list, atoms, o, map, 1.0, false, matrix, rhs, &notes), 1);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_NE(notes[0].find("coincide"), std::string::npos);
    EXPECT_NE(notes[1].find("0 or 180 degrees"), std::string::npos);
    EXPECT_NE(notes[2].find("one line"), std::string::npos);
    EXPECT_NE(notes[3].find("no plane"), std::string::npos);
    for (double v : matrix) EXPECT_TRUE(std::isfinite(v));
    for (double v : rhs) EXPECT_TRUE(std::isfinite(v));
    // The good row: atoms 4 and 5 are 1 A apart along y, u = 100, and
    // d(d)/dy is 10 per unit of fractional coordinate.
    const int y4 = map.index[3][SfY], y5 = map.index[4][SfY];
    EXPECT_NEAR(matrix[PackedIndex(y4 + 1, y4 + 1, map.count) - 1], 1e6, 1);
    EXPECT_NEAR(matrix[PackedIndex(y4 + 1, y5 + 1, map.count) - 1], -1e6, 1);
    EXPECT_NEAR(rhs[static_cast<std::size_t>(y5)], 1000 * 100 * 0.5, 0.01);
}

// Weights and residuals: a torsion of -179 against 180 carries 359
// degrees (not brought into +-180); a sum over occ adds u^2 to both
// diagonal terms and their off-diagonal term and nothing to the right-hand
// side; with restraints alone a limit of s(x) 0.01 puts 10000 on the
// coordinates.
TEST(RestraintTerms, WeightsAndResiduals) {
    const OrthMatrix o = {{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}};
    const double r = 3.14159265358979323846 / 180;
    const double phi = -179 * r;
    auto atoms = Atoms({{0, 0.1, 0}, {0, 0, 0}, {0, 0, 0.1}, {0.1 * std::sin(-phi), 0.1 * std::cos(phi), 0.1}});
    {
        double v = 0;
        ASSERT_TRUE(MetricTorsion({atoms[0].x, atoms[1].x, atoms[2].x, atoms[3].x}, o, v));
        ASSERT_NEAR(v, phi, 1e-9);
        ListBuilder b;
        b.Record({3, 4, 2, 180, 1, 2, 3, 4});
        const SfParamMap map = CoordinateMap(4);
        std::vector<double> matrix(static_cast<std::size_t>(map.count * (map.count + 1) / 2), 0.0), rhs(static_cast<std::size_t>(map.count), 0.0);
        ASSERT_EQ(AddRestraintTerms(b.list, atoms, o, map, 4.0, false, matrix, rhs), 1);
        // rhs of x of atom 4 = u * dphi/dx4 * e, e = u * 359 degrees.
        std::array<V3, 4> D{};
        MetricTorsion({atoms[0].x, atoms[1].x, atoms[2].x, atoms[3].x}, o, v, &D);
        const double u = std::sqrt(4.0 / (2 * r * 2 * r));
        EXPECT_NEAR(rhs[static_cast<std::size_t>(map.index[3][SfX])], u * D[3][0] * u * 359 * r, 1e-6 * std::fabs(u * u * D[3][0]));
    }
    {
        ListBuilder b;
        b.Record({5, 2, 0.01f, 1, 11, 1, 2});
        const SfParamMap map = CoordinateMap(2, true);
        std::vector<double> matrix(static_cast<std::size_t>(map.count * (map.count + 1) / 2), 0.0), rhs(static_cast<std::size_t>(map.count), 0.0);
        ASSERT_EQ(AddRestraintTerms(b.list, Atoms({{0.1, 0.1, 0.1}, {0.3, 0.1, 0.1}}), o, map, 1.0, false, matrix, rhs), 1);
        const int o1 = map.index[0][SfOcc] + 1, o2 = map.index[1][SfOcc] + 1;
        EXPECT_NEAR(matrix[PackedIndex(o1, o1, map.count) - 1], 1e4, 1e-2);
        EXPECT_NEAR(matrix[PackedIndex(o2, o2, map.count) - 1], 1e4, 1e-2);
        EXPECT_NEAR(matrix[PackedIndex(o1, o2, map.count) - 1], 1e4, 1e-2);
        for (double v : rhs) EXPECT_EQ(v, 0.0);
    }
    {
        ListBuilder b;
        b.Record({6, 1, 0.01f, 0.1f, 0.0001f, 1});
        const SfParamMap map = CoordinateMap(1);
        std::vector<double> matrix(6, 0.0), rhs(3, 0.0);
        ASSERT_EQ(AddRestraintTerms(b.list, Atoms({{0.1, 0.1, 0.1}}), o, map, 1.0, true, matrix, rhs), 1);
        EXPECT_NEAR(matrix[0], 1e4 * 1e4, 1e3);
        EXPECT_NEAR(matrix[PackedIndex(1, 3, 3) - 1], 1e4 * 1e4, 1e3);
    }
}


// With a block for each atom a distance row adds nothing between the
// blocks, as the reflections' pass does not.
TEST(RestraintTerms, RowsKeepToTheBlocks) {
    const OrthMatrix o = {{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}};
    ListBuilder b;
    b.Record({1, 2, 0.01f, 1.5f, 1, 2});
    SfParamMap map = CoordinateMap(2);
    map.block = {1, 1, 1, 2, 2, 2};
    std::vector<double> matrix(21, 0.0), rhs(6, 0.0);
    ASSERT_EQ(AddRestraintTerms(b.list, Atoms({{0.1, 0.1, 0.1}, {0.1, 0.2, 0.1}}), o, map, 1.0, false, matrix, rhs), 1);
    EXPECT_GT(matrix[PackedIndex(2, 2, 6) - 1], 0.0);
    EXPECT_GT(matrix[PackedIndex(5, 5, 6) - 1], 0.0);
    EXPECT_EQ(matrix[PackedIndex(2, 5, 6) - 1], 0.0);
}


std::string SummaryText(int mode, const RestraintListBlock& list, const std::vector<SfAtom>& atoms,
                        const std::vector<std::string>& lines, const std::vector<std::string>& labels) {
    const std::string path = ::testing::TempDir() + "restraint_summary.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    AttachUnit(6, f);
    RestraintSummary(mode, list, atoms, {{{10, 0, 0}, {0, 10, 0}, {0, 0, 10}}}, lines, labels);
    AttachUnit(6, nullptr);
    std::fclose(f);
    std::ifstream t(path);
    return std::string((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
}

// The summary: a sum shows its current sum as observed and target with
// error 0 and the sigma in E form; a label of 35 characters is cut to 31
// and "..."; limits print only their sigma header; an empty list prints
// nothing; the list of mode 0 writes "All Atoms" for a limit on every atom.
TEST(RestraintTerms, SummaryLines) {
    auto atoms = Atoms({{0.25, 0.1, 0.1}, {0.5, 0.1, 0.1}});
    const std::vector<std::string> labels = {"C1", "C2"};
    ListBuilder sum;
    sum.Record({5, 2, 0.0001f, 1, 1, 1, 2});
    const std::string line35 = "sum 0.0001 c1 c2 x  and more text.";
    ASSERT_EQ(line35.size() + 1, 35u);
    std::string out = SummaryText(1, sum.list, atoms, {line35 + "x"}, labels);
    EXPECT_NE(out.find(" Summary of restraint(s) before refinement"), std::string::npos) << out;
    EXPECT_NE(out.find("    0.7500    0.7500    0.0000  0.10E-03  " + line35.substr(0, 31) + "..."), std::string::npos) << out;

    ListBuilder limit;
    limit.Record({6, 2, 0.001f, 0.1f, 0.0001f, 1, 2});
    out = SummaryText(2, limit.list, atoms, {"limi"}, labels);
    EXPECT_EQ(out.find("Observed"), std::string::npos) << out;
    EXPECT_NE(out.find("   Sigma(x)  Sigma(B) Sigma(bij)          Restraint"), std::string::npos) << out;
    out = SummaryText(0, limit.list, atoms, {"limi"}, labels);
    EXPECT_NE(out.find(" on Limit  ESD(x) ESD(B) ESD(bij) Atoms\n           0.0010 0.1000 0.0001All Atoms"), std::string::npos) << out;

    EXPECT_TRUE(SummaryText(1, RestraintListBlock{}, atoms, {}, labels).empty());
}

} // namespace
} // namespace vek
