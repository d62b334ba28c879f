// Thinning the levels of a normalised map to its skeleton.
#include "MapsTestSupport.h"

#include "core/maps/Skeleton.h"
#include "core/maps/Ccp4Maps.h"
#include "core/reflections/DataSection.h"

#include <filesystem>
#include <fstream>

namespace mapstest {
namespace {

class SkeletonTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        SkeletonParameters.Reset();
        map_.assign(static_cast<std::size_t>(n_) * n_ * n_, 0.0f);
    }
    void TearDown() override {
        if (Skeleton.SkeletonGrid.allocated()) Skeleton.SkeletonGrid.Release();
        MapsTest::TearDown();
    }
    float& At(int x, int y, int z) {
        return map_[(static_cast<std::size_t>(z) * n_ + static_cast<std::size_t>(y)) * n_ + static_cast<std::size_t>(x)];
    }
    int64_t Thin() { return ThinDensityLevels(n_, n_, n_, 5.0f, -1.0f, 0.0f, 1.0f, map_.data()); }
    int64_t Solid(int x0, int x1, int y0, int y1, int z0, int z1) const {
        int64_t n = 0;
        for (int z = z0; z <= z1; ++z)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) n += Skeleton.SkeletonGrid(x, y, z) > 0;
        return n;
    }
    // Number of 26-connected pieces of the points left.
    static int Pieces() {
        const auto& g = Skeleton.SkeletonGrid;
        std::set<std::tuple<int, int, int>> left;
        for (int z = 0; z < n_; ++z)
            for (int y = 0; y < n_; ++y)
                for (int x = 0; x < n_; ++x)
                    if (g(x, y, z) > 0) left.insert({x, y, z});
        int pieces = 0;
        while (!left.empty()) {
            ++pieces;
            std::vector<std::tuple<int, int, int>> stack{*left.begin()};
            left.erase(left.begin());
            while (!stack.empty()) {
                const auto [x, y, z] = stack.back();
                stack.pop_back();
                for (int dz = -1; dz <= 1; ++dz)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const auto it = left.find({x + dx, y + dy, z + dz});
                            if (it == left.end()) continue;
                            stack.push_back(*it);
                            left.erase(it);
                        }
            }
        }
        return pieces;
    }
    static constexpr int n_ = 14;
    std::vector<float> map_;
};

TEST_F(SkeletonTest, NothingAboveTheBaseLeavesNoPoint) {
    for (float& v : map_) v = 1.4f;
    EXPECT_EQ(Thin(), 0);
    EXPECT_NE(Listing().find(" Points .gt. level=0 :         0"), std::string::npos);
    EXPECT_NE(Listing().find(" Base density ............... "), std::string::npos);
}

TEST_F(SkeletonTest, RodsAndIsolatedPointsStayAndBlocksThinToAConnectedCore) {
    // An isolated point, and a rod one point wide along x.
    At(3, 3, 3) = 4.0f;
    for (int x = 2; x <= 11; ++x) At(x, 9, 9) = 2.0f;
    EXPECT_EQ(Thin(), 1 + 10);
    EXPECT_EQ(Skeleton.SkeletonGrid(3, 3, 3), 6);  // (4 - 1.5) / 0.5 + 1
    EXPECT_EQ(Skeleton.SkeletonGrid(5, 9, 9), 2);

    // A solid block thins, and what is left is one piece.
    std::fill(map_.begin(), map_.end(), 0.0f);
    for (int z = 4; z <= 9; ++z)
        for (int y = 4; y <= 9; ++y)
            for (int x = 4; x <= 9; ++x) At(x, y, z) = 3.0f;
    const int64_t left = Thin();
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 6 * 6 * 6 / 2);
    EXPECT_EQ(Solid(4, 9, 4, 9, 4, 9), left);
    EXPECT_EQ(Pieces(), 1);

    // Points on the faces of the box never stay.
    std::fill(map_.begin(), map_.end(), 0.0f);
    for (int x = 0; x < n_; ++x) At(x, 6, 6) = 3.0f;
    EXPECT_EQ(Thin(), n_ - 2);
    EXPECT_EQ(Skeleton.SkeletonGrid(0, 6, 6), 0);
    EXPECT_EQ(Skeleton.SkeletonGrid(n_ - 1, 6, 6), 0);
}

TEST_F(SkeletonTest, BonesFileKeepsOneCodePerPointAndTheCounts) {
    const std::string file = ::testing::TempDir() + "vek_bones.o";
    {
        std::ofstream out(file);
        out << "SKEL_ATOM_XYZ                 R    108 (3f10.3)\n";
        out << "format line\n";
        for (int p = 0; p < 36; ++p) out << FormatF(p * 0.5, 10, 3) << FormatF(1.25, 10, 3) << FormatF(-2.0, 10, 3) << "\n";
        out << "SKEL_ATOM_BONE                I     36 (35i2)\n";
        out << "format line\n";
        std::string codes;
        for (int c = 0; c < 35; ++c) codes += c < 10 ? " 3" : c < 30 ? " 2" : " 1";
        out << codes << "\n";
        out << " 4 4 4 4 4\n";
        out << "SKEL_CONNECTIVITY             I    999 (12i6)\n";
        out << "     1     2\n";
    }
    ASSERT_EQ(ReadBonesFile(file), 0);
    ASSERT_EQ(Bones.FilePoints.size(), 36u);
    EXPECT_FLOAT_EQ(Bones.FilePoints[3][0], 1.5f);
    EXPECT_FLOAT_EQ(Bones.FilePoints[3][2], -2.0f);
    EXPECT_FLOAT_EQ(Bones.FilePoints[35][3], 4.0f);
    const std::string listing = Listing();
    EXPECT_NE(listing.find(" Tot:      36"), std::string::npos);
    EXPECT_NE(listing.find(" Main-chain  (3):      10"), std::string::npos);
    EXPECT_NE(listing.find(" Spare-parts (4):       1"), std::string::npos);
    std::filesystem::remove(file);
    EXPECT_EQ(ReadBonesFile(file), -1);
    Bones.Reset();
}

TEST_F(SkeletonTest, PdbFileHoldsTheMainChainAndItsSteps) {
    SetCellEdges(10.0f, 20.0f, 30.0f);
    Bones.Reset();
    Bones.Point = {Vec3f(1, 2, 3), Vec3f(2, 2, 3), Vec3f(3, 2, 3), Vec3f(9, 9, 9)};
    Bones.Class = {3, 3, 2, 3};
    Bones.Chain = {2, 5, 7, 4, 9};  // 1 -> 2 -> 3, then from 2 a new chain to 4
    const std::string file = ::testing::TempDir() + "vek_skeleton.pdb";
    ASSERT_EQ(WriteSkeletonPdb(file), 0);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("CRYST1   10.000   20.000   30.000  90.00  90.00  90.00 P 1    \n", 0), 0u);
    EXPECT_NE(text.find("SCALE1      0.100000  0.000000  0.000000       0.000000\n"), std::string::npos);
    EXPECT_NE(text.find("ATOM      1  C   SKL     1       1.000   2.000   3.000  1.00 20.00       3\n"), std::string::npos);
    EXPECT_EQ(text.find("ATOM      3"), std::string::npos);
    EXPECT_NE(text.find("CONNECT      1      2\n"), std::string::npos);
    EXPECT_EQ(text.find("CONNECT      2      3"), std::string::npos);
    EXPECT_EQ(text.find("CONNECT      3      2"), std::string::npos);
    EXPECT_NE(text.find("CONNECT      2      4\n"), std::string::npos);
    std::filesystem::remove(file);
    EXPECT_EQ(WriteSkeletonPdb("/nonexistent/dir/x.pdb"), -1);
    EXPECT_NE(Listing().find("Open error in PDB file"), std::string::npos);
    Bones.Reset();
}

TEST_F(SkeletonTest, ChainsOfTheMinimumLengthBecomeMainChain) {
    SetCellEdges(14.0f, 14.0f, 14.0f);
    // Rods of six and five points, far apart, and a lone point.
    for (int x = 2; x <= 7; ++x) At(x, 3, 3) = 2.0f;
    for (int x = 2; x <= 6; ++x) At(x, 10, 10) = 2.0f;
    At(10, 3, 10) = 2.0f;
    ASSERT_EQ(Thin(), 12);
    ASSERT_EQ(TraceSkeletonBones(n_, n_, n_), 0);
    ASSERT_EQ(Bones.Point.size(), 12u);
    int main = 0, side = 0;
    for (int32_t c : Bones.Class) (c == 3 ? main : side) += 1;
    EXPECT_EQ(main, 6);
    EXPECT_EQ(side, 6);
    // Grid point (2, 3, 3) of a 14 Å cell on a 14-point grid.
    EXPECT_NEAR(Bones.Point[0](1), 2.0f, 1e-4);
    EXPECT_NEAR(Bones.Point[0](2), 3.0f, 1e-4);
    const std::string listing = Listing();
    EXPECT_NE(listing.find(" No. of Points in the Bones :      12"), std::string::npos);
    EXPECT_NE(listing.find(" Maximum Fragment size            6"), std::string::npos);
    EXPECT_NE(listing.find(" minimum mainchain lenght     :       5"), std::string::npos);
    EXPECT_NE(listing.find(" no. of mainchain connections :       5"), std::string::npos);
    Bones.Reset();
}

TEST(SearchBranchesTest, TheLongestPathStaysOneChain) {
    struct Case {
        std::size_t first;
        std::vector<int32_t> in, out;
    } cases[] = {
        // After an earlier fragment (entry 9): 1 -> 2 -> 3 traced first, then
        // 2 -> 4 -> 5 -> 6; the long arm stays in line, the short one
        // follows from point 2.
        {1, {9, 2, 5, 7, 4, 9, 11, 13}, {9, 2, 5, 9, 11, 13, 4, 7}},
        // An unbranched chain is left alone.
        {0, {2, 5, 7}, {2, 5, 7}},
        // Two branches of one length at 2 keep their traced order.
        {0, {2, 5, 7, 4, 9}, {2, 5, 7, 4, 9}},
        // Branches at 2 (to 3) and at 4 (to 6 and 7): the path runs 1 2 4 6,
        // the branches follow in the order the path meets them.
        {0, {2, 5, 7, 4, 9, 8, 13, 8, 15}, {2, 5, 9, 13, 4, 7, 8, 15}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> chain = c.in;
        SearchBranches(chain, c.first);
        EXPECT_EQ(chain, c.out);
    }
}

TEST_F(SkeletonTest, BranchesRestartFromTheBranchPointAndShortFragmentsStopTheRun) {
    SetCellEdges(14.0f, 14.0f, 14.0f);
    // A T: a rod along x with a stem along y from its middle.
    for (int x = 2; x <= 10; ++x) At(x, 3, 6) = 2.0f;
    for (int y = 4; y <= 9; ++y) At(6, y, 6) = 2.0f;
    Thin();
    ASSERT_EQ(TraceSkeletonBones(n_, n_, n_), 0);
    std::size_t starts = 0;
    for (int32_t e : Bones.Chain) starts += e % 2 == 0;
    EXPECT_GE(starts, 2u);
    EXPECT_EQ(Bones.Chain.size(), Bones.Point.size() + starts - 1);
    Bones.Reset();

    // Only fragments of two entries and a derived length: not enough.
    std::fill(map_.begin(), map_.end(), 0.0f);
    At(3, 3, 3) = At(4, 3, 3) = 2.0f;
    At(9, 9, 9) = At(10, 9, 9) = 2.0f;
    SkeletonParameters.MinimumMainChain = 0;
    Thin();
    EXPECT_EQ(TraceSkeletonBones(n_, n_, n_), -1);
    EXPECT_NE(Listing().find("Sorry, Not Enough connectivity found"), std::string::npos);
    Bones.Reset();
}

// A chain of Gaussian atoms 1.5 Å apart: its skeleton runs along the chain
// and is written as main chain.
TEST_F(SkeletonTest, AChainOfAtomsGivesAMainChainSkeletonFile) {
    SetCellEdges(14.0f, 14.0f, 14.0f);
    MapGrids.MapGrid = {n_, n_, n_};
    for (int z = 0; z < n_; ++z)
        for (int y = 0; y < n_; ++y)
            for (int x = 0; x < n_; ++x) {
                float v = 0.0f;
                for (int a = 0; a < 6; ++a) {
                    const float ax = 3.0f + 1.5f * a, dx = x - ax, dy = y - 7.0f, dz = z - 7.0f;
                    v += std::exp(-(dx * dx + dy * dy + dz * dz) / 1.0f);
                }
                At(x, y, z) = v;
            }
    const std::string stem = ::testing::TempDir() + "vek_skel";
    DataSectionContext.ProjectStem = stem;
    ASSERT_EQ(SkeletoniseMap(map_.data()), 0);
    std::ifstream in(stem + "_skeleton.pdb");
    ASSERT_TRUE(in);
    int atoms = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ATOM", 0) != 0) continue;
        ++atoms;
        EXPECT_NEAR(std::stof(line.substr(38, 8)), 7.0f, 1.01f) << line;
        EXPECT_NEAR(std::stof(line.substr(46, 8)), 7.0f, 1.01f) << line;
    }
    EXPECT_GE(atoms, 6);
    EXPECT_NE(Listing().find(" Normalise map (<rho> =0.0 sigma = 1.0)"), std::string::npos);
    EXPECT_NE(Listing().find("Nr. BonesPoint"), std::string::npos);
    std::filesystem::remove(stem + "_skeleton.pdb");
    // Both masks mark the chain with the main-chain class 3 and leave the
    // rest of the cell 0.
    for (const char* suffix : {"_mask_sk.map", "_mask_sk_new.map"}) {
        SCOPED_TRACE(suffix);
        std::array<int32_t, 3> fileGrid{};
        std::array<float, 6> cell{};
        int32_t group = 0, failMode = 1, status = 0;
        ccpmapin(stem + suffix, MapGrids.MapGrid, fileGrid, cell, group, failMode, 0, status);
        ASSERT_EQ(status, 0);
        EXPECT_NEAR(Maps.MapsDensity(7, 7, 7), 3.0f, 1e-3);
        EXPECT_NEAR(Maps.MapsDensity(7, 0, 0), 0.0f, 1e-3);
        std::filesystem::remove(stem + suffix);
    }
    AllocMaps(2);
    DataSectionContext.ProjectStem.clear();
    // A flat map has no skeleton.
    std::fill(map_.begin(), map_.end(), 1.0f);
    EXPECT_EQ(SkeletoniseMap(map_.data()), -1);
    Bones.Reset();
}

} // namespace
} // namespace mapstest
