// The geometry tool's requests on picked atoms of sucrose and the report
// file they append to, the tables between two atom lists, the short
// distances report, and the small text routines of the tool.
#include "core/geometry/GeometryObjects.h"
#include "core/geometry/GeometryTables.h"
#include "core/geometry/GeometryTool.h"
#include "core/geometry/tests/GeometryTestModel.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vek;
using namespace vek::testing_geometry;

namespace {

class GeometryTool : public GeometryModelTest {
  protected:
    void SetUp() override {
        GeometryModelTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() / ("vek_geometry_tool_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        GeometryState.ReportFileName = (dir_ / "tmp.tmp").string();
        std::array<float, 6> cell{};
        Model(cell, ReadRes("sucrose.res", cell), 0.0003f);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        GeometryModelTest::TearDown();
    }
    int Atom(const std::string& label) {
        for (int i = 1; i <= AtomCounts.AtomCount; ++i)
            if (std::string(Trimmed(Atomi.AtLabel.Get(static_cast<std::size_t>(i)))) == label)
                return i;
        ADD_FAILURE() << label;
        return 1;
    }
    void Pick(const std::vector<std::string>& labels) {
        GeometryState.PickedAtoms.clear();
        for (const auto& l : labels)
            GeometryState.PickedAtoms.push_back(Atom(l));
        GeometryState.PickedAtoms.push_back(0);
    }
    std::string Report() {
        std::ifstream in(GeometryState.ReportFileName);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int32_t Request(int32_t code, std::array<float, 16>& data) {
        std::array<float, 8> extra{};
        int32_t status = 5;
        GeometryToolRequest(code, data, extra, status);
        extra_ = extra;
        return status;
    }
    std::filesystem::path dir_;
    std::array<float, 8> extra_{};
};

// A plane, a line and a barycentre from picked atoms: their values come
// back to the tool, their listings go to the report file, older first.
TEST_F(GeometryTool, ObjectsFromPickedAtoms) {
    Pick({"O10", "C11", "C12", "C13", "C14", "C15"});
    std::array<float, 16> data{3};
    ASSERT_EQ(Request(1, data), 0);
    ASSERT_EQ(GeometryState.Planes.size(), 1u);
    EXPECT_EQ(GeometryState.Planes[0].Name.substr(0, 3), "P3 ");
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(data[k], GeometryState.Planes[0].Coef[k]);
        EXPECT_EQ(extra_[k], GeometryState.Planes[0].CoefSu[k]);
    }
    EXPECT_NEAR(std::fabs(data[3]), 4.4195f, 1e-3f);
    // The tool's plane is quiet: no headings, the plane and its distances.
    std::string report = Report();
    EXPECT_EQ(report.find("Calculation of the l.s. plane"), std::string::npos) << report;
    EXPECT_NE(report.find(" P3    O10-C11-C12-C13-C14-C15"), std::string::npos) << report;
    data = {1};
    ASSERT_EQ(Request(3, data), 0);
    EXPECT_NEAR(data[0], 0.465306f, 1e-5f);
    EXPECT_NEAR(extra_[0], 0.0003f, 1e-7f);
    EXPECT_EQ(data[3], 0.0f);
    report = Report();
    EXPECT_LT(report.find(" P3 "), report.find(" The coordinates of mean point through the atoms:")) << report;
    // A line needs two atoms.
    Pick({"C21"});
    data = {1};
    EXPECT_EQ(Request(2, data), -1);
    EXPECT_NE(Report().find("\nWarning: Increase the number of ato\n"), std::string::npos) << Report();
    EXPECT_TRUE(GeometryState.Lines.empty());
    Pick({"C21", "C22", "C23"});
    data = {2};
    ASSERT_EQ(Request(2, data), 0);
    ASSERT_EQ(GeometryState.Lines.size(), 1u);
    EXPECT_EQ(GeometryState.Lines[0].Name.substr(0, 3), "L2 ");
    EXPECT_EQ(data[3], GeometryState.Lines[0].Direction(1));
}

// Distance from a barycentre (list 1) to a group (list 2), angles
// between two planes of one name, torsions of a group, refusals.
TEST_F(GeometryTool, DistancesAndAnglesBetweenObjects) {
    Pick({"C11", "C12", "C13", "C14"});
    std::array<float, 16> data{7};
    ASSERT_EQ(Request(4, data), 0);
    EXPECT_EQ(data[0], 4.0f);
    EXPECT_NE(Report().find("Group of atoms: G  7 defined by the following atoms:\nC11     C12     C13     C14\n"),
              std::string::npos)
        << Report();
    // Barycentre B1 at the first atom of the group: distance 0 left out.
    const auto c11 = static_cast<std::size_t>(Atom("C11"));
    data = {3, 1, Atomi.AtPosition(1, c11), Atomi.AtPosition(2, c11), Atomi.AtPosition(3, c11), 0, 0, 0, 4, 7};
    ASSERT_EQ(Request(11, data), 0);
    std::string report = Report();
    EXPECT_NE(report.find(" Bond distances calculation\n (Distances without limit)"), std::string::npos) << report;
    EXPECT_NE(report.find("    B1  -C12            1.534"), std::string::npos) << report;
    EXPECT_EQ(report.find("- C11"), std::string::npos) << report;
    // Torsions along the group.
    data = {4, 7};
    ASSERT_EQ(Request(14, data), 0);
    EXPECT_EQ(data[2], 1.0f);
    EXPECT_NE(Report().find(" C11-C12-C13-C14\n Angle (degree)= -56.2"), std::string::npos) << Report();
    data = {3, 7};
    EXPECT_EQ(Request(14, data), -1);
    // One plane named twice: the angle 0.
    Pick({"O10", "C11", "C12", "C13", "C14", "C15"});
    data = {5};
    ASSERT_EQ(Request(1, data), 0);
    data = {1, 5, 0, 0, 0, 0, 0, 0, 1, 5};
    ASSERT_EQ(Request(12, data), 0);
    EXPECT_NE(Report().find(" is...0("), std::string::npos) << Report();
    // A distance with nothing in list 1 is refused.
    data = {1, 5, 0, 0, 0, 0, 0, 0, 1, 5};
    EXPECT_EQ(Request(11, data), -1);
    EXPECT_NE(Report().find("\nWarning: Operation not allowed!\n"), std::string::npos);
    // Codes without a request copy the report through.
    const std::string before = Report();
    data = {};
    EXPECT_EQ(Request(8, data), 0);
    EXPECT_EQ(Report(), before);
}

// One list against itself: each pair once for distances; the angles at
// every atom skip partners that share a coordinate.
TEST_F(GeometryTool, TablesBetweenTwoLists) {
    auto& sel = GeometryState.Selection;
    sel.clear();
    for (const char* l : {"C11", "C12", "C13"})
        sel.push_back({Atom(l), l, {}, {}});
    for (auto& e : sel) {
        const auto i = static_cast<std::size_t>(e.Atom);
        e.Position = {Atomi.AtPosition(1, i), Atomi.AtPosition(2, i), Atomi.AtPosition(3, i)};
        e.Su = {0.0003f, 0.0003f, 0.0003f};
    }
    const auto before = Listing().size();
    TwoListDistances(1, 0);
    std::string out = Listing().substr(before);
    EXPECT_NE(out.find("    C11 -C12            1.534(4)"), std::string::npos) << out;
    EXPECT_NE(out.find("    C11 -C13 "), std::string::npos) << out;
    EXPECT_NE(out.find("    C12 -C13 "), std::string::npos) << out;
    EXPECT_EQ(out.find("    C12 -C11"), std::string::npos) << out;
    const auto mark = Listing().size();
    TwoListDistances(1, -1);
    out = Listing().substr(mark);
    EXPECT_NE(out.find("    C11  -  C12  -  C13"), std::string::npos) << out;
    EXPECT_NE(out.find("    C12  -  C11  -  C13"), std::string::npos) << out;
}

TEST(GeometryText, LabelsAlignmentAndCleaning) {
    const struct {
        float number;
        const char* label;
    } labels[] = {{3.0f, "P3"}, {2.6f, "P3"}, {0.0f, "P0"}, {-4.0f, "P-4"}, {1e12f, "P"}, {NAN, "P"}};
    for (const auto& c : labels) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(MakeNumberedLabel(" P ", c.number), c.label);
    }
    EXPECT_EQ(MakeNumberedLabel("ABCD", 123, 5), "ABCD1");
    std::string text = "1.234(5)";
    AlignOnParenthesis(' ', text, 3);
    EXPECT_EQ(text, "1.234(5)");
    text = "(7)";
    AlignOnParenthesis(' ', text, 3);
    EXPECT_EQ(text, "  (7)");
    text = "12.5";
    AlignOnParenthesis('*', text, 8);
    EXPECT_EQ(text, "12.5");
    text = std::string("a\tb\0c", 5);
    EXPECT_EQ(CleanText(text), 5);
    EXPECT_EQ(text, "a b c");
    text = "\t\t ";
    EXPECT_EQ(CleanText(text), 1);
}

// The report window's short distances: every atom, the bonds of the
// species pairs, the symmetry operators at the end.
TEST_F(GeometryTool, ShortDistancesOfEveryAtom) {
    CrystalData.nSpecies = 2;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesSymbol(2) = "O   ";
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesZ(2) = 8;
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b)
            CrystalData.bondLimits[static_cast<std::size_t>(((b - 1) * kMaxSpecies + (a - 1)) * 2 + 1)] = 1.6f;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(AtomCounts.AtomCount); ++i) {
        const char c = Atomi.AtLabel.Get(i)[0];
        Atomi.AtCode(i) = c == 'C' ? 10000 : c == 'O' ? 20000 : 0;
    }
    const auto before = Listing().size();
    ShortLongDistances(1);
    const std::string out = Listing().substr(before);
    EXPECT_EQ(out.find(" Short distances\n"), 0u) << out;
    EXPECT_NE(out.find(" C11  - C12 "), std::string::npos) << out;
    EXPECT_NE(out.find(" C12  - C11 "), std::string::npos) << out;
    EXPECT_NE(out.find(" Symmetry Operations "), std::string::npos) << out;
    CrystalData.Reset();
}

} // namespace
