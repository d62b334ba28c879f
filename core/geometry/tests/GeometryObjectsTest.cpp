// Named planes and lines, torsions, mean points and the angles between
// objects: sucrose's rings, chains and a line of its carbons against
// gemmi and numpy (fixtures/geometry_reference.py), the geometry lines'
// selection rules and refusals, and the CIF output of the tables.
#include "core/geometry/GeometryObjects.h"
#include "core/geometry/GeometryTables.h"
#include "core/geometry/tests/GeometryTestModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vek;
using namespace vek::testing_geometry;

namespace {

// The coordinate s.u.s the reference script gives every atom.
constexpr std::array<float, 3> kSu{0.0003f, 0.0002f, 0.0004f};

struct Reference {
    std::vector<std::vector<std::string>> lines;
    // The lines whose first word is `kind`.
    std::vector<std::vector<std::string>> Of(const std::string& kind) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& l : lines)
            if (!l.empty() && l[0] == kind)
                out.push_back(l);
        return out;
    }
};

Reference ReadReference() {
    Reference r;
    std::ifstream in(kFixtures + "sucrose_geometry_reference.txt");
    EXPECT_TRUE(in.good());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::vector<std::string> w;
        for (std::string word; s >> word;)
            w.push_back(word);
        r.lines.push_back(w);
    }
    return r;
}

float Number(const std::string& s) { return std::stof(s); }

// "atom x" lines that select the atoms one by one, in the order given.
std::vector<std::string> AtomLines(const std::vector<std::string>& labels) {
    std::vector<std::string> lines;
    for (const auto& l : labels)
        lines.push_back("atom " + l);
    return lines;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The number of a "value(su)" text.
float ValueOf(const std::string& text) { return std::stof(text.substr(0, text.find('('))); }

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

class GeometryObjects : public GeometryModelTest {
  protected:
    void Sucrose() {
        std::array<float, 6> cell{};
        Model(cell, ReadRes("sucrose.res", cell), kSu);
    }
    int Atom(const std::string& label) {
        for (int i = 1; i <= AtomCounts.AtomCount; ++i)
            if (std::string(Atomi.AtLabel.Get(static_cast<std::size_t>(i))).find(label + " ") == 0 ||
                std::string(Atomi.AtLabel.Get(static_cast<std::size_t>(i))) == label)
                return i;
        ADD_FAILURE() << label;
        return 1;
    }
    Vec3f At(const std::string& label) {
        const auto i = static_cast<std::size_t>(Atom(label));
        return {Atomi.AtPosition(1, i), Atomi.AtPosition(2, i), Atomi.AtPosition(3, i)};
    }
    std::string Run(const std::vector<std::string>& lines, int32_t* status = nullptr) {
        const auto before = Listing().size();
        int32_t st = 0;
        RunGeometryLines(lines, st);
        if (status != nullptr)
            *status = st;
        return Listing().substr(before);
    }
};

// Torsions along sucrose's chains: gemmi's dihedral, and the s.u. of
// first-order propagation of the twelve coordinate s.u.s.
TEST_F(GeometryObjects, SucroseTorsionsAreGemmisWithPropagatedSu) {
    Sucrose();
    const Vec3f s{kSu[0], kSu[1], kSu[2]};
    const auto torsions = ReadReference().Of("torsion");
    ASSERT_EQ(torsions.size(), 6u);
    for (const auto& t : torsions) {
        SCOPED_TRACE(t[1] + "-" + t[2] + "-" + t[3] + "-" + t[4]);
        float angle = 0, su = 1;
        TorsionAngleWithSu(At(t[1]), At(t[2]), At(t[3]), At(t[4]), s, s, s, s, CrystalData.metricG,
                           CrystalData.metricGstar, angle, su);
        EXPECT_NEAR(angle, Number(t[5]), 0.01f);
        EXPECT_NEAR(su, Number(t[6]), 0.02f * Number(t[6]));
        float none = 0;
        TorsionAngleWithSu(At(t[1]), At(t[2]), At(t[3]), At(t[4]), s, s, s, s, CrystalData.metricG,
                           CrystalData.metricGstar, angle, none);
        EXPECT_EQ(none, 0.0f);
    }
    // The chain command: n atoms give n - 3 angles, each with its s.u.
    const std::string out = Run(Join(AtomLines({"o10", "c11", "c12", "c13", "c14", "c15"}), {"tor", "end"}));
    EXPECT_NE(out.find(" Torsion angle(s) along the chain of atoms:\n O10-C11-C12-C13-C14-C15\n ... are the following:\n"
                       " O10-C11-C12-C13\n Angle (degree)= 54.6(4)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(Count(out, " Angle (degree)="), 3);
    EXPECT_NE(out.find(" Angle (degree)= -56.2(4)"), std::string::npos) << out;
}

// Torsions of simple chains in an orthogonal cell: eclipsed, anti, the
// mirror image, and a chain with a straight angle (no normal).
TEST(GeometryTorsions, SimpleChains) {
    const Mat3f g = Mat3f::FromRows(100, 0, 0, 0, 100, 0, 0, 0, 100), gs = g.Inverse();
    const Vec3f s{0.001f, 0.001f, 0.001f};
    struct Case {
        const char* name;
        Vec3f p1, p4;
        float angle;
    } cases[] = {
        {"eclipsed", {0.1f, 0.1f, 0}, {0.2f, 0.1f, 0}, 0.0f},
        {"anti", {0.1f, 0.1f, 0}, {0.2f, -0.1f, 0}, 180.0f},
        {"gauche", {0.1f, 0.1f, 0}, {0.2f, 0, 0.1f}, 90.0f},
        {"mirror", {0.1f, 0.1f, 0}, {0.2f, 0, -0.1f}, -90.0f},
        {"straight", {-0.1f, 0, 0}, {0.2f, 0, 0.1f}, 90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float angle = 0, su = 1;
        TorsionAngleWithSu(c.p1, {0.1f, 0, 0}, {0.2f, 0, 0}, c.p4, s, s, s, s, g, gs, angle, su);
        EXPECT_NEAR(std::fabs(angle) == 180.0f ? 180.0f : angle, c.angle, 1e-3f);
        if (std::string(c.name) == "straight")
            EXPECT_EQ(su, 0.0f);
        else
            EXPECT_GT(su, 0.0f);
    }
}

// The least-squares planes of sucrose's two rings: numpy's SVD fit, the
// atoms' distances from it, the angle between the two planes; the s.u.s
// of the coefficients near first-order propagation (the estimate samples
// 200 random shifts).
TEST_F(GeometryObjects, SucroseRingPlanesAndTheirAngle) {
    Sucrose();
    const Reference ref = ReadReference();
    const std::map<std::string, std::vector<std::string>> rings{
        {"pyranose", {"o10", "c11", "c12", "c13", "c14", "c15"}}, {"furanose", {"o20", "c22", "c23", "c24", "c25"}}};
    std::vector<std::string> lines;
    for (const char* ring : {"pyranose", "furanose"})
        lines = Join(Join(lines, AtomLines(rings.at(ring))), {std::string("pqm ") + ring + " the " + ring + " ring"});
    lines = Join(lines, {"plan pyranose", "plan furanose", "app", "end"});
    const std::string out = Run(lines);
    ASSERT_EQ(GeometryState.Planes.size(), 2u) << out;
    for (const auto& p : ref.Of("plane")) {
        SCOPED_TRACE(p[1]);
        const GeometryPlane& plane = GeometryState.Planes[p[1] == "pyranose" ? 0 : 1];
        EXPECT_EQ(plane.Name.substr(0, p[1].size()), p[1]);
        const float sign = plane.Coef[0] < 0 ? -1.0f : 1.0f;
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(sign * plane.Coef[k], Number(p[2 + k]), 2e-4f * (k == 3 ? 10 : 10)) << k;
            const float su = Number(p[6 + k]);
            EXPECT_GT(plane.CoefSu[k], 0.6f * su) << k;
            EXPECT_LT(plane.CoefSu[k], 1.5f * su) << k;
        }
        for (const auto& d : ref.Of("planedistance")) {
            if (d[1] != p[1])
                continue;
            const Vec3f x = At(d[2]);
            const float dist = sign * (plane.Coef[0] * x(1) + plane.Coef[1] * x(2) + plane.Coef[2] * x(3) - plane.Coef[3]);
            EXPECT_NEAR(dist, Number(d[3]), 2e-4f) << d[2];
            // The listing's cell: label, value with the point in column 5.
            char cell[16];
            std::snprintf(cell, sizeof cell, "%.3f", sign * dist);
        }
    }
    // The name in 6 columns, then the atoms.
    EXPECT_NE(out.find(" the pyranose ring\n pyranoO10-C11-C12-C13-C14-C15        2.48515"), std::string::npos) << out;
    EXPECT_NE(out.find(" Distance(s) from the l.s. plane with e.s.d.:"), std::string::npos);
    // The label in 8 columns, the decimal point in column 5 of the value.
    EXPECT_NE(out.find("\nO10        0.199(5)      C11       -0.206(5)"), std::string::npos) << out;
    // The angle between the planes with its s.u.
    const float angle = ValueOf(GeometryState.ResultText);
    const float expected = Number(ref.Of("planeangle")[0][1]);
    EXPECT_TRUE(std::fabs(angle - expected) < 0.06f || std::fabs(180 - angle - expected) < 0.06f) << angle;
    EXPECT_NE(GeometryState.ResultText.find('('), std::string::npos);
    EXPECT_NE(out.find(" The angle between the two planes:"), std::string::npos);
}

// The same section twice gives the same s.u.s (the signs start from their
// seeds); a second fit in one section draws other signs.
TEST_F(GeometryObjects, SignsStartAgainWithEverySection) {
    Sucrose();
    const std::vector<std::string> ring = AtomLines({"o10", "c11", "c12", "c13", "c14", "c15"});
    Run(Join(Join(ring, {"pqm a"}), Join(ring, {"pqm b", "end"})));
    ASSERT_EQ(GeometryState.Planes.size(), 2u);
    const auto first = GeometryState.Planes[0].CoefSu, second = GeometryState.Planes[1].CoefSu;
    EXPECT_NE(first, second);
    EXPECT_EQ(GeometryState.Planes[0].Coef, GeometryState.Planes[1].Coef);
    Run({"rese", "end"});
    Run(Join(ring, {"pqm a", "end"}));
    ASSERT_EQ(GeometryState.Planes.size(), 1u);
    EXPECT_EQ(GeometryState.Planes[0].CoefSu, first);
    // Without coordinate s.u.s every s.u. of the plane is 0.
    std::array<float, 6> cell{};
    Model(cell, ReadRes("sucrose.res", cell), 0.0f);
    Run(Join(ring, {"pqm c", "end"}));
    EXPECT_EQ(GeometryState.Planes.back().CoefSu, (std::array<float, 4>{}));
}

// The least-squares line of four carbons: numpy's principal axis, the
// distances from it, and its angle with the pyranose plane's normal in
// the monoclinic cell (direct and reciprocal components meet in a plain
// scalar product).
TEST_F(GeometryObjects, SucroseLineAndItsAngleWithAPlane) {
    Sucrose();
    const Reference ref = ReadReference();
    const std::string out =
        Run(Join(Join(AtomLines({"c21", "c22", "c23", "c24"}), {"rqm chain"}),
                 Join(AtomLines({"o10", "c11", "c12", "c13", "c14", "c15"}), {"pqm ring", "line chain", "plan ring", "arp", "end"})));
    ASSERT_EQ(GeometryState.Lines.size(), 1u) << out;
    const GeometryLine& line = GeometryState.Lines[0];
    const auto u = ref.Of("linedirection")[0];
    const float sign = line.Direction(1) < 0 ? -1.0f : 1.0f;
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(sign * line.Direction(k), Number(u[static_cast<std::size_t>(k)]), 2e-5f) << k;
    const Mat3f& g = CrystalData.metricG;
    EXPECT_NEAR(line.Direction.dot(g * line.Direction), 1.0f, 1e-5f);
    for (const auto& d : ref.Of("linedistance")) {
        const Vec3f w = At(d[1]) - line.Centre;
        const float t = w.dot(g * line.Direction);
        EXPECT_NEAR(std::sqrt(w.dot(g * w) - t * t), Number(d[2]), 2e-4f) << d[1];
        EXPECT_NE(out.find(d[1] + "        " + d[2].substr(0, 4)), std::string::npos) << d[1] << "\n" << out;
    }
    EXPECT_GT(line.DirectionSu(3), 0.0f);
    EXPECT_NE(out.find("...is (in the form x(i)=xg(i)+u(i)*tau ):"), std::string::npos);
    const float angle = ValueOf(GeometryState.ResultText);
    const float expected = Number(ref.Of("lineplaneangle")[0][1]);
    EXPECT_TRUE(std::fabs(angle - expected) < 0.06f || std::fabs(180 - angle - expected) < 0.06f) << angle;
    EXPECT_NE(out.find(" ... is = " + GeometryState.ResultText + " degrees"), std::string::npos) << out;
}

// Mean point, point between two atoms, planes through three atoms and
// normal to a line, and their listings.
TEST_F(GeometryObjects, PointsAndExactPlanes) {
    Sucrose();
    const Reference ref = ReadReference();
    std::string out = Run(Join(AtomLines({"o10", "c11", "c12", "c13", "c14", "c15"}), {"pm", "end"}));
    const auto mean = ref.Of("meanpoint")[0];
    {
        const auto at = out.find(" ... is :\n");
        ASSERT_NE(at, std::string::npos) << out;
        std::istringstream numbers(out.substr(at + 10));
        for (int k = 1; k <= 3; ++k) {
            float x = 0;
            numbers >> x;
            EXPECT_NEAR(x, Number(mean[static_cast<std::size_t>(k)]), 1e-5f) << k;
        }
    }
    char expected[64];
    EXPECT_NE(out.find("     0.00030   0.00020   0.00040"), std::string::npos) << out;
    // calc: 0 gives the first atom, the distance the second.
    const Vec3f a = At("C11"), b = At("C12");
    const float d = std::sqrt((b - a).dot(CrystalData.metricG * (b - a)));
    for (float t : {0.0f, d}) {
        SCOPED_TRACE(t);
        char number[16];
        std::snprintf(number, sizeof number, "%.4f", t);
        out = Run({"atom c11 c12", std::string("calc ") + number, "end"});
        const Vec3f p = t == 0 ? a : b;
        std::snprintf(expected, sizeof expected, " P(x,y,z) :%10.4f%10.4f%10.4f", p(1), p(2), p(3));
        EXPECT_NE(out.find(expected), std::string::npos) << out;
    }
    // p3p: every atom in the plane, the normal 1 in G*; pnr through an atom.
    out = Run({"atom o10 c11 c12", "p3p three", "end"});
    ASSERT_EQ(GeometryState.Planes.size(), 1u) << out;
    const auto& p = GeometryState.Planes[0].Coef;
    const Vec3f n{p[0], p[1], p[2]};
    EXPECT_NEAR(n.dot(CrystalData.metricGstar * n), 1.0f, 1e-5f);
    for (const char* l : {"O10", "C11", "C12"})
        EXPECT_NEAR(n.dot(At(l)) - p[3], 0.0f, 1e-4f) << l;
    EXPECT_NE(out.find(" three O10-C11-C12"), std::string::npos) << out;
    out = Run(Join(AtomLines({"c21", "c22", "c23", "c24"}), {"rqm l", "line l", "atom c13", "pnr normal", "end"}));
    ASSERT_EQ(GeometryState.Planes.size(), 2u) << out;
    const auto& q = GeometryState.Planes[1].Coef;
    const Vec3f m{q[0], q[1], q[2]};
    EXPECT_NEAR(m.dot(At("C13")) - q[3], 0.0f, 1e-4f);
    // The normal is the line's direction.
    const Vec3f gu = CrystalData.metricG * GeometryState.Lines[0].Direction;
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(m(k), gu(k), 1e-5f);
    EXPECT_NE(out.find(" ... and through the atom:\n C13\n"), std::string::npos) << out;
    // "show": the lines, then the planes; an s.u. beyond 9999 is kept as
    // 9999.
    GeometryState.Planes[0].CoefSu[0] = 12000.0f;
    out = Run({"show", "end"});
    EXPECT_NE(out.find("     l    xg(i) = "), std::string::npos) << out;
    EXPECT_LT(out.find("     l    xg(i) = "), out.find("     thre     ")) << out;
    EXPECT_NE(out.find("     norm     "), std::string::npos) << out;
    EXPECT_NE(out.find("9999.00000   0.00000"), std::string::npos) << out;
    EXPECT_EQ(GeometryState.Planes[0].CoefSu[0], 9999.0f);
}

// The selection rules of the geometry lines and their refusals.
TEST_F(GeometryObjects, SelectionRulesAndRefusals) {
    Sucrose();
    const std::string warning = " Warning! (PirnGeom) Give correct information!";
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> expected, absent;
        int32_t status = 0;
    };
    const std::vector<Case> cases = {
        // No stored line: "ier:", and the atoms stay for the next command.
        {{"atom c11 c12", "line a", "pm", "end"}, {" Warning! (PirnGeom) ier:    0", " The coordinates of mean point"}, {warning}},
        // An unknown atom name: "ier:" with the selector's code.
        {{"atom zz9", "pm", "end"},
         {" Warning! (PirnGeom) ier:    1\n Geometry line 1: atom zz9\n", warning + "\n Geometry line 2: pm\n"}, {}, 1},
        // Every atom, then one atom again: it is selected twice.
        {{"atom", "atom c11 c12", "pm3", "end"}, {"-H26B\n C11-C12\n ... is :", " The coordinates of mean point"}, {}},
        // "p3" is no command; "planes" is "plan"; a computation without
        // atoms is refused.
        {{"p3", "pm", "tor", "end"}, {warning}, {" The coordinates of mean point", "Error! Increase"}},
        // Too few atoms for a plane, a line, a torsion.
        {{"atom c11 c12", "p3p x", "end"}, {warning}, {"Calculation of the plane"}},
        {{"atom c11", "rqm x", "end"}, {warning}, {"least squares line"}},
        {{"atom c11 c13 c12", "tor", "end"}, {"\nError! Increase the number of atoms\n"}, {" Torsion angle(s)"}},
        {{"atom c11 c12 c13", "pqm", "atom c11 c12", "pqm", "end"},
         {" Calculation of the plane for three atoms", "     ***** please enter some more atom "}, {}},
        // pnr, dpa, dra, arp, app, all without their objects.
        {{"atom c11", "pnr x", "dpa", "dra", "arp", "app", "all", "end"}, {warning}, {"Calculation of the plane normal"}},
        // calc needs two atoms and one number.
        {{"atom c11 c12", "calc", "atom c11 c12", "calc 1 2", "atom c11", "calc 1", "end"}, {warning}, {" P(x,y,z)"}},
        // An "end" after leading blanks is the command word.
        {{"   end", "pm"}, {" -----"}, {warning}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0] + " / " + c.lines[1]);
        int32_t status = -5;
        const std::string out = Run(c.lines, &status);
        EXPECT_EQ(status, c.status);
        for (const std::string& e : c.expected)
            EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
        for (const std::string& e : c.absent)
            EXPECT_EQ(out.find(e), std::string::npos) << e << "\n" << out;
    }
    // Three "line" commands leave lines 1 and 3 chosen; "planes" chooses
    // a plane; a reset drops every object.
    Run(Join(AtomLines({"c21", "c22"}), Join({"rqm one"}, Join(AtomLines({"c22", "c23"}),
            Join({"rqm two"}, Join(AtomLines({"c23", "c24"}), {"rqm three", "end"}))))));
    ASSERT_EQ(GeometryState.Lines.size(), 3u);
    std::string out = Run({"line one", "line two", "line three", "all", "end"});
    EXPECT_NE(out.find("     one  xg(i)"), std::string::npos) << out;
    EXPECT_NE(out.find("     thre xg(i)"), std::string::npos) << out;
    EXPECT_EQ(out.find("     two  xg(i)"), std::string::npos) << out;
    out = Run({"line one", "line one", "all", "end"});
    EXPECT_NE(out.find(" ... is = 0.0 degrees"), std::string::npos) << out;
    out = Run({"atom c11 c12 c13", "p3p flat", "atom c11 c12 c13", "planes flat", "dpa", "end"});
    EXPECT_NE(out.find("C11        0.000("), std::string::npos) << out;
    Run({"rese", "end"});
    EXPECT_TRUE(GeometryState.Planes.empty() && GeometryState.Lines.empty());
    out = Run({"plan flat", "end"});
    EXPECT_NE(out.find(" Warning! (PirnGeom) ier:"), std::string::npos) << out;
}

// Three atoms on a line define no plane: the warning, and no plane kept.
TEST_F(GeometryObjects, CollinearAtomsDefineNoPlane) {
    const std::array<float, 6> cell{10, 10, 10, 90, 90, 90};
    Model(cell, {{"A1", 0.1f, 0.1f, 0.1f}, {"A2", 0.2f, 0.2f, 0.2f}, {"A3", 0.3f, 0.3f, 0.3f}, {"A4", 0.4f, 0.4f, 0.4f}},
          0.001f);
    std::string out = Run({"atom a1 a2 a3", "p3p x", "end"});
    EXPECT_NE(out.find("The 3 points chosen can not define a plane"), std::string::npos) << out;
    EXPECT_TRUE(GeometryState.Planes.empty());
    // A line through them: every distance 0.
    out = Run({"atom", "rqm diag", "end"});
    ASSERT_EQ(GeometryState.Lines.size(), 1u) << out;
    EXPECT_EQ(Count(out, "        0.00(1)"), 4) << out;
    const Vec3f u = GeometryState.Lines[0].Direction;
    EXPECT_NEAR(std::fabs(u(1)), 1.0f / std::sqrt(300.0f), 1e-5f);
}

// A regular hexagon: the double eigenvalue of its moments still gives the
// least-squares plane (not the plane of its first three atoms as a
// fallback), and its projection plot.
TEST_F(GeometryObjects, RegularRingFitsItsPlane) {
    const std::array<float, 6> cell{10, 10, 10, 90, 90, 90};
    std::vector<Site> ring;
    for (int k = 0; k < 6; ++k) {
        const float phi = static_cast<float>(k) * 1.0471976f;
        ring.push_back({"C" + std::to_string(k + 1), 0.5f + 0.14f * std::cos(phi), 0.5f + 0.14f * std::sin(phi), 0.3f});
    }
    Model(cell, ring, 0.001f);
    const std::string out = Run({"atom", "pqm hex", "atom", "prz", "end"});
    EXPECT_EQ(out.find("ERROR from the l.s. plane"), std::string::npos) << out;
    ASSERT_EQ(GeometryState.Planes.size(), 1u);
    const auto& p = GeometryState.Planes[0].Coef;
    EXPECT_NEAR(std::fabs(p[2]), 10.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(p[3]), 3.0f, 1e-4f);
    EXPECT_NE(out.find("Scale :  2.50 cms/a"), std::string::npos) << out;
    // Six atom rows, the frame lines and the two borders.
    EXPECT_EQ(Count(out, "\n *"), 8 + Count(out, "\n *" + std::string(77, ' ') + "*\n")) << out;
}

// "cif" writes the tables as CIF loops beside the project file, with "."
// for each site symmetry and the publication flag.
TEST_F(GeometryObjects, CifTablesGoBesideTheProjectFile) {
    const std::array<float, 6> cell{10, 10, 10, 90, 90, 90};
    Model(cell, {{"C1", 0.1f, 0.1f, 0.1f}, {"C2", 0.25f, 0.1f, 0.1f}, {"O3", 0.25f, 0.22f, 0.1f}}, 0.001f);
    const auto dir = std::filesystem::temp_directory_path() / ("vek_geometry_cif_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    GeometryState.ProjectBinaryName = (dir / "struct.bin").string();
    const std::string out = Run({"cif", "atom", "dist", "atom", "angl", "end"});
    std::ifstream in(dir / "struct.cif");
    ASSERT_TRUE(in.good()) << out;
    std::stringstream text;
    text << in.rdbuf();
    const std::string cif = text.str();
    EXPECT_NE(cif.find("loop_\n_geom_bond_atom_site_label_1\n"), std::string::npos) << cif;
    EXPECT_NE(cif.find("_geom_angle_publ_flag\n"), std::string::npos) << cif;
    EXPECT_NE(cif.find("C1   C2  1.50(1)      .    .   yes"), std::string::npos) << cif;
    EXPECT_NE(cif.find("C1   C2   O3  90.0"), std::string::npos) << cif;
    EXPECT_EQ(out.find("_geom_bond"), std::string::npos);
    // A project name the file cannot be written under: " geom error:" and
    // status -1.
    GeometryState.ProjectBinaryName = (dir / "missing" / "struct.bin").string();
    int32_t status = 0;
    const std::string bad = Run({"cif", "atom", "dist", "end"}, &status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(bad.find(" geom error:   -1"), std::string::npos) << bad;
    std::filesystem::remove_all(dir);
}

// "help" and "?": the geometry section of the help file, shown only with
// a negative help switch; the lines end there without the end of the
// section.
TEST_F(GeometryObjects, HelpTextOfTheGeometryLines) {
    const auto file = std::filesystem::temp_directory_path() / ("vek_geometry_help_" + std::to_string(::getpid()) + ".hlp");
    {
        std::ofstream out(file);
        out << "data\nabout data\n####\n  geometry  \nthe geometry\tlines\n####\nnot this\nfinish\nlost\n####\n";
    }
    GeometryState.HelpFileName = file.string();
    std::string out = Run({"help", "pm"});
    EXPECT_EQ(out.find("the geometry"), std::string::npos) << out;
    GeometryState.HelpSwitch = -1;
    out = Run({"? geometry", "pm"});
    EXPECT_NE(out.find("\n \n the geometry lines\n \n"), std::string::npos) << out;
    EXPECT_EQ(out.find("not this"), std::string::npos) << out;
    // Only the heading's dash line: no end of section.
    EXPECT_EQ(Count(out, " -----"), 1) << out;
    ShowHelpSection("lost");
    EXPECT_EQ(Listing().find(" lost"), std::string::npos);
    std::filesystem::remove(file);
}

// The direct modes: -1 starts the module afresh; 1 and 2 the bond lengths
// and angles of the connectivity as CIF loops (the listing without a CIF
// file).
TEST_F(GeometryObjects, DirectModesWriteTheConnectivityTables) {
    const std::array<float, 6> cell{10, 10, 10, 90, 90, 90};
    Model(cell, {{"C1", 0.1f, 0.1f, 0.1f}, {"C2", 0.25f, 0.1f, 0.1f}, {"O3", 0.25f, 0.22f, 0.1f}}, 0.001f);
    auto& list = Atomi.AtBondList;
    ASSERT_TRUE(list.allocated() && list.size() >= 7);
    list(1) = 2;
    list(2) = 1, list(3) = 2, list(4) = 1;
    list(5) = 2, list(6) = 3, list(7) = 1;
    SignGeneratorDraw();
    int32_t status = 5;
    auto before = Listing().size();
    RunGeometryMode(1, status);
    EXPECT_EQ(status, 0);
    std::string out = Listing().substr(before);
    EXPECT_NE(out.find("loop_\n_geom_bond_atom_site_label_1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("C1   C2  1.50(1)      .    .   yes\nC2   O3  1.20(1)      .    .   yes"), std::string::npos) << out;
    before = Listing().size();
    RunGeometryMode(2, status);
    out = Listing().substr(before);
    EXPECT_NE(out.find("C1   C2   O3  90.0"), std::string::npos) << out;
    EXPECT_EQ(GeometryState.SaveSwitch, 0);
    RunGeometryMode(-1, status);
    EXPECT_EQ(GeometryState.SignState, (std::array<double, 3>{32007779.0, 23717810.0, 52636370.0}));
}

} // namespace

namespace {

// Angles of vectors with s.u.s, and the eigen-analysis in two metrics.
TEST(GeometryLibrary, VectorAnglesAndEigenAxes) {
    const Mat3f g = Mat3f::FromRows(100, 0, 0, 0, 100, 0, 0, 0, 100);
    GeometryState.Reset();
    VectorWithSu u{0.1f, 0, 0, 0, 0, 0, 0}, v{0.1f, 0.1f, 0, 0, 0, 0, 0};
    float angle = 0, esd = 1;
    VectorAngleEsd(u, v, g, angle, esd);
    EXPECT_NEAR(angle, 45.0f, 1e-4f);
    EXPECT_EQ(esd, 0.0f);
    // s.u.s of 0.001 across the two vectors: about 0.57 + 0.41 degrees in
    // quadrature; two calls draw other signs.
    u[5] = 0.001f;
    v[4] = v[5] = 0.001f;
    float first = 0, second = 0;
    VectorAngleEsd(u, v, g, angle, first);
    VectorAngleEsd(u, v, g, angle, second);
    const float expected = std::sqrt(0.01f * 0.01f + 0.5f * 0.01f * 0.01f) * 57.29578f;
    EXPECT_NEAR(first, expected, 0.3f * expected);
    EXPECT_NE(first, second);
    EXPECT_EQ(u[5], 0.001f);
    VectorAngleEsdTwoMetrics(u, v, g, g, angle, esd);
    EXPECT_NEAR(angle, 45.0f, 1e-4f);
    VectorAngleEsdPrescaled(u, v, g, angle, esd);
    EXPECT_NEAR(u[5], 1e-6f, 1e-12f);
    EXPECT_NEAR(esd, expected, 0.3f * expected);
    // diag(1, 2, 3): the axes in order.
    const Mat3f identity = Mat3f::Identity();
    std::array<float, 3> values{};
    Mat3f e, f;
    int32_t status = 5;
    EigenInMetric3(identity, identity, Mat3f::FromRows(1, 0, 0, 0, 2, 0, 0, 0, 3), values, e, f, status);
    EXPECT_EQ(status, 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(values[static_cast<std::size_t>(i - 1)], static_cast<float>(i), 1e-5f);
        EXPECT_NEAR(std::fabs(e(i, i)), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(f(i, i)), 1.0f, 1e-5f);
    }
    // A full symmetric matrix: A e = l e, e 1 long in G1, f = G1 e 1 long
    // in G2 = G1^-1.
    const Mat3f a = Mat3f::FromRows(4, 1, 0.5f, 1, 3, 0.2f, 0.5f, 0.2f, 2);
    const Mat3f g1 = Mat3f::FromRows(60, 0, -10, 0, 76, 0, -10, 0, 118);
    EigenInMetric3(g1, g1.Inverse(), a, values, e, f, status);
    ASSERT_EQ(status, 0);
    EXPECT_LE(values[0], values[1]);
    EXPECT_LE(values[1], values[2]);
    for (int i = 1; i <= 3; ++i) {
        const Vec3f row{e(i, 1), e(i, 2), e(i, 3)};
        const Vec3f ae = a * row;
        for (int k = 1; k <= 3; ++k)
            EXPECT_NEAR(ae(k), values[static_cast<std::size_t>(i - 1)] * row(k), 1e-4f);
        EXPECT_NEAR(row.dot(g1 * row), 1.0f, 1e-4f);
        const Vec3f w{f(i, 1), f(i, 2), f(i, 3)};
        EXPECT_NEAR(w.dot(g1.Inverse() * w), 1.0f, 1e-4f);
    }
    // Complex roots leave everything as it was.
    const Mat3f before = e;
    EigenInMetric3(identity, identity, Mat3f::FromRows(0, -1, 0, 1, 0, 0, 0, 0, 1), values, e, f, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(e, before);
    GeometryState.Reset();
}

} // namespace
