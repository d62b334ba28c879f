// The polyhedron tools of the 2D display on the model: the missing
// vertices of a tetrahedron or an octahedron become atoms bonded to the
// central atom, with the next labels of their species.
#include "core/model/PolyhedronTools2D.h"

#include "ModelTestSupport.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/AtomLabelMaking.h"
#include "core/model/Display2D.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace vek {
namespace {

using Z = std::size_t;

class PolyhedronTools : public ::testing::Test {
protected:
    void SetUp() override {
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        CrystalData.Reset();
        UseGroup("P 1");
        UseCell(10, 10, 10, 90, 90, 90);
        CrystalData.nSpecies = 2;
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesZ(2) = 8;
        CrystalData.speciesSymbol(1) = "c   ";
        CrystalData.speciesSymbol(2) = "o   ";
        ImportState.AtomsPerAsu = 20;
        AllocAtomi(1);
        Display2D = Display2DBlock{};
        AtomLabelCounters.Reset();
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        ImportState.Reset();
        Display2D = Display2DBlock{};
        AtomLabelCounters.Reset();
        CrystalData.Reset();
        AttachUnit(6, nullptr);
        std::fclose(listing_);
    }
    std::string Listing() const {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, listing_)) > 0) s.append(buf, n);
        std::fseek(listing_, 0, SEEK_END);
        return s;
    }
    // A central carbon at the cell centre and oxygens at the offsets (Å).
    void Model(const std::vector<Vec3f>& offsets) {
        const Vec3f c(0.5f, 0.5f, 0.5f);
        std::vector<Vec3f> xyz{c};
        for (const Vec3f& o : offsets) xyz.push_back(c + o * 0.1f);
        AtomCounts.AtomCount = static_cast<int32_t>(xyz.size());
        Display2D.DisplayAtomCount = Display2D.AsymAtomCount = AtomCounts.AtomCount;
        for (Z i = 1; i <= xyz.size(); ++i) {
            for (Z k = 1; k <= 3; ++k) Atomi.AtPosition(k, i) = xyz[i - 1](static_cast<int>(k));
            Atomi.AtCode(i) = i == 1 ? 10000 : 20000;
            Atomi.AtLabelNumber(i) = i == 1 ? 1 : static_cast<int32_t>(i - 1);
            Atomi.AtLabel.Set(i, i == 1 ? "C1" : "O" + std::to_string(i - 1));
            Atomi.AtOccupancy(i) = 1.0f;
            Atomi.AtBiso(i) = 2.0f;
            Molcom.McRadius(i) = 0.3f;
        }
        Atomi.AtBondList(1) = 0;
    }
    void Pick(int32_t central, std::vector<int32_t> vertices) {
        Display2D.PendingCentralAtom = central;
        Display2D.SelectionCount = static_cast<int32_t>(vertices.size());
        Display2D.SelectionList = vertices;
    }
    static Vec3f Offset(int32_t i) {
        return (Vec3f{Atomi.AtPosition(1, Z(i)), Atomi.AtPosition(2, Z(i)), Atomi.AtPosition(3, Z(i))} -
                Vec3f(0.5f, 0.5f, 0.5f)) * 10.0f;
    }
    static bool Bonded(int32_t i, int32_t j) {
        for (int32_t b = 1; b <= Atomi.AtBondList(1); ++b)
            if (Atomi.AtBondList(Z(3 * b - 1)) == i && Atomi.AtBondList(Z(3 * b)) == j) return true;
        return false;
    }
    static std::string Label(int32_t i) { return std::string(Trimmed(Atomi.AtLabel.Get(Z(i)))); }
    std::FILE* listing_ = nullptr;
};

bool Near(const Vec3f& a, const Vec3f& b) {
    const Vec3f d = a - b;
    return d.dot(d) < 1e-6f;
}

// Labels of a model whose label numbers were never recorded: the new
// vertices continue the numbers the labels show instead of repeating them.
TEST_F(PolyhedronTools, NewVerticesContinueTheLabelsInUse) {
    const float s = 1.5f / std::sqrt(3.0f);
    Model({{s, s, s}, {s, -s, -s}});
    for (Z i = 1; i <= 3; ++i) Atomi.AtLabelNumber(i) = 0;
    Pick(1, {2, 3});
    int32_t status = 1;
    CompleteTetrahedron(status);
    ASSERT_EQ(AtomCounts.AtomCount, 5);
    EXPECT_EQ(Label(4), "O3");
    EXPECT_EQ(Label(5), "O4");
}

// Two vertices of a regular tetrahedron: the two others are added, bonded
// to the centre and labelled O3, O4; asked again, both places are taken and
// nothing is added.
TEST_F(PolyhedronTools, TetrahedronFromTwoVertices) {
    const float s = 1.5f / std::sqrt(3.0f);
    Model({{s, s, s}, {s, -s, -s}});
    Pick(1, {2, 3});
    int32_t status = 1;
    CompleteTetrahedron(status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(AtomCounts.AtomCount, 5);
    const Vec3f a = Offset(4), b = Offset(5);
    EXPECT_TRUE((Near(a, {-s, s, -s}) && Near(b, {-s, -s, s})) || (Near(a, {-s, -s, s}) && Near(b, {-s, s, -s})));
    EXPECT_TRUE(Bonded(1, 4) && Bonded(1, 5));
    EXPECT_EQ(Label(4), "O3");
    EXPECT_EQ(Label(5), "O4");
    EXPECT_EQ(Atomi.AtCode(4), 20000);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(5, 4), 1.0f);
    EXPECT_EQ(Display2D.PendingCentralAtom, 0);
    EXPECT_NE(Listing().find(" Tetrahedron Fine, aggiunti     2"), std::string::npos);
    Pick(1, {2, 3});
    CompleteTetrahedron(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(AtomCounts.AtomCount, 5);
    EXPECT_EQ(Atomi.AtBondList(1), 2);
    EXPECT_NE(Listing().find("eliminato per:"), std::string::npos);
    EXPECT_NE(Listing().find(" Tetrahedron Fine, aggiunti     0"), std::string::npos);
}

// Two cis vertices of an octahedron: the four others; two trans vertices
// are not adjacent (warning, nothing changed); without a central atom or
// with one vertex: warnings.
TEST_F(PolyhedronTools, OctahedronAndTheWarnings) {
    Model({{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}});
    Pick(1, {2, 4});
    int32_t status = 0;
    CompleteOctahedron(status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(AtomCounts.AtomCount, 4);
    EXPECT_NE(Listing().find("At least two adjacent atoms must be selected !"), std::string::npos);
    Pick(1, {2, 3});
    CompleteOctahedron(status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(AtomCounts.AtomCount, 7);  // -x exists already: -y, +z, -z added
    std::vector<Vec3f> added{Offset(5), Offset(6), Offset(7)};
    for (const Vec3f& e : {Vec3f(0, -2, 0), Vec3f(0, 0, 2), Vec3f(0, 0, -2)}) {
        bool found = false;
        for (const Vec3f& x : added) found = found || Near(x, e);
        EXPECT_TRUE(found) << e(1) << " " << e(2) << " " << e(3);
    }
    for (int32_t i = 5; i <= 7; ++i) EXPECT_TRUE(Bonded(1, i));
    EXPECT_NE(Listing().find(" Octahedron Fine, aggiunti     3"), std::string::npos);
    Pick(0, {2, 3});
    CompleteTetrahedron(status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Listing().find("The central atom of the tetrahedron must be selected !"), std::string::npos);
    Pick(1, {2});
    CompleteOctahedron(status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Listing().find("At least two atoms must be selected !"), std::string::npos);
    EXPECT_EQ(AtomCounts.AtomCount, 7);
}

} // namespace
} // namespace vek
