// Residues read from atom labels, the ribbon band of the trace styles
// and its STL bands, and the blob surface of a model.
#include "gui/viewer/BlobSurface.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/HoverReadout.h"
#include "gui/viewer/ModelLists.h"
#include "gui/viewer/ResidueModel.h"
#include "gui/viewer/RibbonTrace.h"
#include "gui/viewer/SceneStl.h"
#include "gui/viewer/ViewerModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace vek {
namespace {

const std::string kRnase = std::string(VEK_SOURCE_DIR) + "/gui/viewer/tests/fixtures/rnase_a1_30.pdb";

int ElementOf(const std::string& symbol) {
    static const std::map<std::string, int> z{{"H", 1}, {"C", 6}, {"N", 7}, {"O", 8}, {"S", 16}, {"P", 15}};
    const auto f = z.find(symbol);
    return f == z.end() ? 6 : f->second;
}

void AddAtom(ViewerModel& m, const std::string& label, const std::array<float, 3>& xyz, int element) {
    ViewerAtom a;
    a.species = 0;
    a.element = element;
    a.cart = xyz;
    a.pos = xyz;
    for (std::size_t k = 0; k < 3; ++k) a.frac[k] = xyz[k] / 50.0f; // a cubic cell of 50 Å
    m.atoms.push_back(a);
    m.atomNames.push_back(label);
    m.atomGroup.push_back(static_cast<int32_t>(m.atoms.size() - 1));
}

// The fixture's atoms labelled atom_residue_number_chain, Å as scene units.
ViewerModel RnaseModel() {
    ViewerModel m;
    m.speciesCount = 1;
    m.speciesRadii[0] = {0.7f, 1.6f};
    m.maxSpeciesSize = 3.2f;
    std::ifstream in(kRnase);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("ATOM", 0) != 0) continue;
        auto field = [&](int from, int count) {
            std::string s = line.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
            s.erase(0, s.find_first_not_of(' '));
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        const std::string label = field(12, 4) + "_" + field(17, 3) + "_" + field(22, 4) + "_" + field(21, 1);
        AddAtom(m, label, {std::stof(field(30, 8)), std::stof(field(38, 8)), std::stof(field(46, 8))}, ElementOf(field(76, 2)));
    }
    m.atomCount = static_cast<int32_t>(m.atoms.size());
    return m;
}

double Dist(const RibbonVec& a, const RibbonVec& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
double Len(const RibbonVec& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// The analysis's codes put aside: every residue a coil.
void ClearCodes(ViewerModel& m) { std::fill(m.secondaryCodes.begin(), m.secondaryCodes.end(), ' '); }

void SetCode(ViewerModel& m, int residue, char code) {
    for (int32_t a : m.residues[static_cast<std::size_t>(residue)].atoms) {
        if (m.secondaryCodes.size() <= static_cast<std::size_t>(a)) m.secondaryCodes.resize(static_cast<std::size_t>(a) + 1, ' ');
        m.secondaryCodes[static_cast<std::size_t>(a)] = code;
    }
}

TEST(ResidueModel, ChainsResiduesAndBackboneAtomsFromLabels) {
    ViewerModel m = RnaseModel();
    ASSERT_EQ(BuildResidueModel(m), 1);
    ASSERT_EQ(m.residues.size(), 30u);
    ASSERT_EQ(m.residueChains.size(), 1u);
    EXPECT_EQ(m.residueChains[0].name, "A");
    EXPECT_EQ(m.residues[0].label, "AASP1");
    for (const TraceResidue& r : m.residues) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(LabelAtomName(m.atomNames[static_cast<std::size_t>(r.guideAtom)]), "CA");
        EXPECT_EQ(LabelAtomName(m.atomNames[static_cast<std::size_t>(r.directionAtom)]), "O");
        EXPECT_TRUE(r.aminoAcid);
    }
    // Only the end of the chain breaks the trace of a continuous chain.
    for (std::size_t k = 0; k + 1 < m.residues.size(); ++k) EXPECT_FALSE(m.residues[k].chainBreak) << k;
    EXPECT_TRUE(m.residues.back().chainBreak);
    EXPECT_EQ(m.atoms[static_cast<std::size_t>(m.residues[0].guideAtom)].residueType, 3); // Asp
    EXPECT_EQ(m.atoms[static_cast<std::size_t>(m.residues[0].guideAtom)].residueNumber, 0);

    // Labels not in residue form: no residues.
    ViewerModel small;
    AddAtom(small, "C1", {0, 0, 0}, 6);
    EXPECT_EQ(BuildResidueModel(small), 0);
    EXPECT_TRUE(small.residues.empty());

    // 12 and 12A are two residues; chain b has the letter 1; MSE is an
    // amino acid; a water has no backbone atom; a stretched CA-CA gap and
    // a change of chain break the trace.
    ViewerModel t;
    AddAtom(t, "CA_MSE_12_b", {0, 0, 0}, 6);
    AddAtom(t, "O_MSE_12_b", {0, 1, 0}, 8);
    AddAtom(t, "CA_ALA_12A_b", {3.8f, 0, 0}, 6);
    AddAtom(t, "O_ALA_12A_b", {3.8f, 1, 0}, 8);
    AddAtom(t, "CA_GLY_13_b", {8.8f, 0, 0}, 6);
    AddAtom(t, "O_HOH_14_b", {20, 0, 0}, 8);
    AddAtom(t, "CA_GLY_1_C", {9, 0, 0}, 6);
    ASSERT_EQ(BuildResidueModel(t), 1);
    ASSERT_EQ(t.residues.size(), 4u);
    EXPECT_EQ(t.residues[0].residueType, 21);
    EXPECT_EQ(t.atoms[0].chainLetter, 1);
    EXPECT_EQ(t.atoms[2].residueNumber, 11);
    EXPECT_TRUE(t.atoms[5].isWater);
    EXPECT_FALSE(t.residues[0].chainBreak);
    EXPECT_TRUE(t.residues[1].chainBreak); // 5.0 Å to the next CA
    EXPECT_TRUE(t.residues[2].chainBreak); // last of chain b
    EXPECT_EQ(t.residues[3].chainOrdinal, 1);
    EXPECT_EQ(t.residues[3].directionAtom, -1);
}

// The chain tables of the lists hold every residue, with or without a
// backbone atom, in order of first appearance; an atom away from its
// residue's other atoms joins the residue made first for its number.
TEST(ResidueModel, ChainTablesHoldEveryResidueInOrder) {
    ViewerModel t;
    AddAtom(t, "N_ALA_5_A", {0, 0, 0}, 7);
    AddAtom(t, "CA_ALA_5_A", {1, 0, 0}, 6);
    AddAtom(t, "O_HOH_301_W", {30, 0, 0}, 8);
    AddAtom(t, "N_GLY_6_A", {3, 1, 0}, 7); // no CA: listed, not traced
    AddAtom(t, "CB_ALA_5_A", {1, 1, 0}, 6); // back to residue 5
    AddAtom(t, "CA_SER_6A_A", {4.8f, 0, 0}, 6);
    AddAtom(t, "O_HOH_302_W", {33, 0, 0}, 8);
    ASSERT_EQ(BuildResidueModel(t), 1);
    ASSERT_EQ(t.chains.size(), 2u);
    const ViewerChain& a = t.chains[0];
    EXPECT_EQ(a.chainName, "A");
    ASSERT_EQ(a.chainResidues.size(), 3u);
    EXPECT_EQ(a.backboneResidueCount, 2);
    const struct {
        std::size_t residue;
        const char* number;
        const char* name;
        std::vector<int32_t> atoms;
        int32_t backbone;
    } cases[] = {{0, "5", "ALA", {0, 1, 4}, 1}, {1, "6", "GLY", {3}, -1}, {2, "6A", "SER", {5}, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const ViewerResidue& r = a.chainResidues[c.residue];
        EXPECT_EQ(r.numberText, c.number);
        EXPECT_EQ(r.residueName, c.name);
        EXPECT_EQ(r.residueAtoms, c.atoms);
        EXPECT_EQ(r.backboneAtom, c.backbone);
        EXPECT_EQ(r.serialInChain, static_cast<int32_t>(c.residue) + 1);
        for (int32_t atom : c.atoms) {
            EXPECT_EQ(t.atoms[static_cast<std::size_t>(atom)].residueIndex, static_cast<int32_t>(c.residue));
            EXPECT_EQ(t.atoms[static_cast<std::size_t>(atom)].residueSerial, static_cast<int32_t>(c.residue) + 1);
        }
    }
    EXPECT_EQ(t.chains[1].chainName, "W");
    EXPECT_EQ(t.chains[1].chainResidues.size(), 2u);
    EXPECT_EQ(t.chains[1].backboneResidueCount, 0);
    EXPECT_EQ(t.residues.size(), 2u); // the traced residues only

    ViewerResidue copy;
    ASSERT_TRUE(GetResidueCopy(copy, t, 1, 1));
    EXPECT_EQ(copy.numberText, "302");
    EXPECT_EQ(copy.residueAtoms, std::vector<int32_t>{6});
    for (const auto& [chain, residue] : std::vector<std::pair<int, int>>{{2, 0}, {-1, 0}, {0, 3}, {0, -1}}) {
        SCOPED_TRACE(std::to_string(chain) + ":" + std::to_string(residue));
        EXPECT_FALSE(GetResidueCopy(copy, t, chain, residue));
        EXPECT_TRUE(copy.residueAtoms.empty());
    }

    // Labels not in residue form leave no chains and no residue on an atom.
    ViewerModel small;
    AddAtom(small, "N_ALA_5_A", {0, 0, 0}, 7);
    AddAtom(small, "C1", {1, 0, 0}, 6);
    EXPECT_EQ(BuildResidueModel(small), 0);
    EXPECT_TRUE(small.chains.empty());
    EXPECT_EQ(small.atoms[0].residueIndex, -1);
}

// Base pairs: each purine's N1 pairs with the nearest pyrimidine N3 of the
// other chain within 5 Å; a farther decoy and a pair beyond 5 Å are not
// taken; a DNA chain does not pair with itself.
TEST(ResidueModel, BasePairsJoinTheNearestPyrimidineOfTheOtherChain) {
    ViewerModel m;
    // Chain A: DA 1 and DG 2; chain B: DT 1 (2.9 Å from A1's N1), DT 2 (a
    // decoy 4.5 Å away), DC 3 (2.8 Å from A2's N1); chain C: DC 1, 6 Å from
    // every purine.
    AddAtom(m, "P_DA_1_A", {0, 0, 0}, 15);
    AddAtom(m, "N1_DA_1_A", {0, 5, 0}, 7);
    AddAtom(m, "P_DG_2_A", {7, 0, 0}, 15);
    AddAtom(m, "N1_DG_2_A", {7, 5, 0}, 7);
    AddAtom(m, "P_DT_1_B", {0, 14, 0}, 15);
    AddAtom(m, "N3_DT_1_B", {0, 7.9f, 0}, 7);
    AddAtom(m, "P_DT_2_B", {3, 14, 0}, 15);
    AddAtom(m, "N3_DT_2_B", {0, 5, 4.5f}, 7);
    AddAtom(m, "P_DC_3_B", {7, 14, 0}, 15);
    AddAtom(m, "N3_DC_3_B", {7, 7.8f, 0}, 7);
    AddAtom(m, "P_DC_1_C", {20, 0, 0}, 15);
    AddAtom(m, "N3_DC_1_C", {3.5f, 5, 6}, 7);
    BuildResidueModel(m);
    ASSERT_EQ(m.chains.size(), 3u);
    EXPECT_TRUE(m.chains[0].isNucleic);
    EXPECT_TRUE(m.hasBasePairs);
    EXPECT_EQ(m.basePairAtoms, (std::vector<int32_t>{0, 4, 2, 8}));

    // Without a partner within 5 Å nothing is paired.
    ViewerModel far;
    AddAtom(far, "P_DA_1_A", {0, 0, 0}, 15);
    AddAtom(far, "N1_DA_1_A", {0, 5, 0}, 7);
    AddAtom(far, "P_DT_1_B", {0, 20, 0}, 15);
    AddAtom(far, "N3_DT_1_B", {0, 10.1f, 0}, 7);
    BuildResidueModel(far);
    EXPECT_FALSE(far.hasBasePairs);
    EXPECT_TRUE(far.basePairAtoms.empty());
}

TEST(RibbonTrace, SplineBasisAtTheMiddle) {
    const auto& b = SplineBasis()[3]; // t = 1/2
    EXPECT_FLOAT_EQ(b[0], 0.5f);
    EXPECT_FLOAT_EQ(b[1], 0.125f);
    EXPECT_FLOAT_EQ(b[2], 0.5f);
    EXPECT_FLOAT_EQ(b[3], -0.125f);
}

TEST(RibbonTrace, BandRunsThroughTheResiduesWithoutTwists) {
    ViewerModel m = RnaseModel();
    ASSERT_EQ(BuildResidueModel(m), 1);
    ClearCodes(m);
    RibbonOptions o;
    o.style = 9;
    o.stickRadius = 0.2;
    const double r = o.stickRadius;
    const auto spans = BuildRibbonSpans(m, o);
    // The first residue draws nothing in a normal pass; 28 nine-frame
    // spans; the last residue (chain end) a two-frame end to its CA.
    ASSERT_EQ(spans.size(), 29u);
    EXPECT_EQ(spans.front().residue, 1);
    for (std::size_t s = 0; s + 1 < spans.size(); ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(spans[s].frames.size(), 9u);
        // Consecutive spans meet, and the band never flips its side.
        EXPECT_LT(Dist(spans[s].frames.back().point, spans[s + 1].frames.front().point), 1e-5);
        for (std::size_t k = 1; k < spans[s].frames.size(); ++k) {
            const auto& a = spans[s].frames[k - 1].width;
            const auto& b = spans[s].frames[k].width;
            EXPECT_GE(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], 0.0);
        }
        // Ribbons: 6 r wide and flat (0.5 r thick) at the residue frames.
        EXPECT_NEAR(Len(spans[s].frames.back().halfWidth), 6 * r, 1e-5);
        EXPECT_NEAR(Len(spans[s].frames.back().halfThickness), 0.5 * r, 1e-5);
        // The residue frame lies midway between its CA and the next one.
        const TraceResidue& res = m.residues[static_cast<std::size_t>(spans[s].residue)];
        const TraceResidue& next = m.residues[static_cast<std::size_t>(spans[s].residue + 1)];
        const auto& p = m.atoms[static_cast<std::size_t>(res.guideAtom)].pos;
        const auto& g = m.atoms[static_cast<std::size_t>(next.guideAtom)].pos;
        EXPECT_LT(Dist(spans[s].frames.back().point, {(p[0] + g[0]) / 2, (p[1] + g[1]) / 2, (p[2] + g[2]) / 2}), 1e-4);
        EXPECT_LT(Dist(res.ribbonPoint, spans[s].frames.back().point), 1e-6);
    }
    ASSERT_EQ(spans.back().frames.size(), 2u);
    EXPECT_LT(Dist(spans.back().frames.back().point, m.atoms[static_cast<std::size_t>(m.residues.back().guideAtom)].pos), 1e-5);

    // The pick pass also draws the first residue's half from its CA.
    o.pickPass = true;
    const auto picked = BuildRibbonSpans(m, o);
    ASSERT_EQ(picked.size(), 30u);
    EXPECT_EQ(picked.front().residue, 0);
    EXPECT_LT(Dist(picked.front().frames.front().point, m.atoms[static_cast<std::size_t>(m.residues[0].guideAtom)].pos), 1e-5);
    o.pickPass = false;

    // Selection mode: the selected residues only, 8 r wide.
    m.residues[5].selected = true;
    o.selectionMode = true;
    const auto selected = BuildRibbonSpans(m, o);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].residue, 5);
    EXPECT_NEAR(Len(selected[0].frames.back().halfWidth), 8 * r, 1e-5);
    o.selectionMode = false;

    // A residue without its direction atom is not drawn and ends the
    // piece; the next residue starts a new one.
    m.residues[10].directionAtom = -1;
    const auto cut = BuildRibbonSpans(m, o);
    std::set<int> drawn;
    for (const auto& s : cut) drawn.insert(s.residue);
    EXPECT_EQ(drawn.count(10), 0u);
    EXPECT_EQ(drawn.count(11), 0u); // first of the new piece
    EXPECT_EQ(drawn.count(12), 1u);
}

TEST(RibbonTrace, CartoonWidthsArrowHeadsAndTubes) {
    ViewerModel m = RnaseModel();
    ASSERT_EQ(BuildResidueModel(m), 1);
    ClearCodes(m);
    for (int i = 2; i <= 12; ++i) SetCode(m, i, 'H');
    for (int i = 15; i <= 19; ++i) SetCode(m, i, 'E');
    RibbonOptions o;
    o.style = 11;
    o.stickRadius = 0.2;
    o.viewSize = 2.0;
    const double r = o.stickRadius;
    const auto spans = BuildRibbonSpans(m, o);
    std::map<int, const RibbonSpan*> byResidue;
    for (const auto& s : spans) byResidue[s.residue] = &s;
    // Helix: 6 r wide, 0.5 r thick; moved out along the band normal by
    // 0.7 / viewSize while the next residue is also helical.
    const RibbonSpan& helix = *byResidue.at(5);
    EXPECT_EQ(helix.code, 'H');
    EXPECT_NEAR(Len(helix.frames.back().halfWidth), 6 * r, 1e-5);
    EXPECT_NEAR(Len(helix.frames.back().halfThickness), 0.5 * r, 1e-5);
    const TraceResidue& h = m.residues[5];
    const auto& p = m.atoms[static_cast<std::size_t>(h.guideAtom)].pos;
    const auto& g = m.atoms[static_cast<std::size_t>(m.residues[6].guideAtom)].pos;
    EXPECT_NEAR(Dist(helix.frames.back().point, {(p[0] + g[0]) / 2, (p[1] + g[1]) / 2, (p[2] + g[2]) / 2}), 0.35, 1e-4);
    // The last helix residue is not moved.
    const auto& p12 = m.atoms[static_cast<std::size_t>(m.residues[12].guideAtom)].pos;
    const auto& g13 = m.atoms[static_cast<std::size_t>(m.residues[13].guideAtom)].pos;
    EXPECT_LT(Dist(byResidue.at(12)->frames.back().point, {(p12[0] + g13[0]) / 2, (p12[1] + g13[1]) / 2, (p12[2] + g13[2]) / 2}), 1e-4);
    // Strand: 6 r wide and 1.5 r thick; its last residue is the arrow
    // head: a flat triangle from 12 r to nothing.
    EXPECT_NEAR(Len(byResidue.at(17)->frames.back().halfWidth), 6 * r, 1e-5);
    EXPECT_NEAR(Len(byResidue.at(17)->frames.back().halfThickness), 1.5 * r, 1e-5);
    const RibbonSpan& arrow = *byResidue.at(19);
    EXPECT_NEAR(Len(arrow.frames.front().halfWidth), 12 * r, 1e-5);
    EXPECT_NEAR(Len(arrow.frames.back().halfWidth), 0, 1e-6);
    for (std::size_t k = 1; k < arrow.frames.size(); ++k)
        EXPECT_LE(Len(arrow.frames[k].halfWidth), Len(arrow.frames[k - 1].halfWidth) + 1e-6);
    // Coil: 1.5 r wide, drawn as a tube of radius 1.5 r.
    EXPECT_NEAR(Len(byResidue.at(24)->frames.back().halfWidth), 1.5 * r, 1e-5);
    EXPECT_FALSE(CartoonBand(byResidue.at(24)->code));
    EXPECT_TRUE(CartoonBand('E'));
    EXPECT_DOUBLE_EQ(RibbonTubeRadius(' ', r), 1.5 * r);
    EXPECT_DOUBLE_EQ(RibbonTubeRadius('D', r), 4.5 * r);
}

TEST(RibbonTrace, StlBandsAndTubesOfTheTraceStyles) {
    ViewerModel m = RnaseModel();
    ASSERT_EQ(BuildResidueModel(m), 1);
    ClearCodes(m);
    GlWindow w(200, 200);
    w.stickRadius = 0.2;
    m.style = 9;
    SceneMesh bands;
    CollectModelMesh(bands, m, w);
    // 28 spans of 8 boxes and one end box, 8 triangles per box.
    EXPECT_EQ(bands.triangles.size(), (28u * 8u + 1u) * 8u);
    // Every corner of a band box lies 6 r (and the thickness) off the band.
    m.style = 11; // all coil: tubes of 128 triangles per frame pair
    SceneMesh tubes;
    CollectModelMesh(tubes, m, w);
    EXPECT_EQ(tubes.triangles.size(), (28u * 8u + 1u) * 128u);
    for (const auto& t : tubes.triangles)
        for (const auto& v : t.v) ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]));
    // A strand's arrow head narrows to a point: its band has no facet
    // without area, so the STL files carry none.
    for (int i = 15; i <= 19; ++i) SetCode(m, i, 'E');
    SceneMesh arrows;
    CollectModelMesh(arrows, m, w);
    const std::string path = ::testing::TempDir() + "ribbon.stl";
    const StlResult written = WriteStlFiles(path, arrows);
    EXPECT_TRUE(written.ok) << written.message;
    EXPECT_EQ(written.degenerate, 0);
}

// Edges of a mesh as (smaller, larger) vertex pairs with their count, and
// the directed edges.
void CheckClosed(const SurfaceMesh& mesh) {
    std::map<std::pair<int, int>, int> undirected;
    std::set<std::pair<int, int>> directed;
    for (const auto& t : mesh.triangles)
        for (int e = 0; e < 3; ++e) {
            const int a = t[static_cast<std::size_t>(e)], b = t[static_cast<std::size_t>((e + 1) % 3)];
            ++undirected[{std::min(a, b), std::max(a, b)}];
            EXPECT_TRUE(directed.insert({a, b}).second) << "edge " << a << "-" << b << " twice in one direction";
        }
    for (const auto& [edge, count] : undirected) ASSERT_EQ(count, 2) << edge.first << "-" << edge.second;
    // Euler characteristic of a sphere.
    EXPECT_EQ(static_cast<long>(mesh.vertices.size()) - static_cast<long>(undirected.size()) +
                  static_cast<long>(mesh.triangles.size()),
              2);
}

TEST(BlobSurface, OneBlobIsAClosedSphereAtItsHalfMaximum) {
    ViewerModel m;
    m.speciesCount = 1;
    m.speciesRadii[0] = {0.7f, 1.5f};
    m.maxSpeciesSize = 3.0f;
    AddAtom(m, "C1", {25, 25, 25}, 6);
    const std::array<float, 6> cell{50, 50, 50, 90, 90, 90};
    Matrix3 frac{0.02, 0, 0, 0, 0.02, 0, 0, 0, 0.02};
    const BlobGrid grid = ComputeBlobGrid(m, cell, frac, 1.0f, 0.3f);
    EXPECT_EQ(grid.points[0], 21); // 6 Å / 0.3 + 1
    float peak = 0;
    for (float v : grid.values) peak = std::max(peak, v);
    EXPECT_NEAR(peak, 2.0f, 0.05f);
    SurfaceMesh mesh = PolygoniseGrid(grid.points[0], grid.points[1], grid.points[2], grid.values, &grid.colours, 1.0f);
    ASSERT_GT(mesh.triangles.size(), 100u);
    CheckClosed(mesh);
    // In grid units the centre is at u n = 10.5 along each axis; the
    // surface lies at the species radius (value 1 of 2), normals outward.
    const double step = 6.0 / 21.0;
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        const auto& p = mesh.vertices[v];
        const RibbonVec d{static_cast<float>((p[0] - 10.5) * step), static_cast<float>((p[1] - 10.5) * step),
                          static_cast<float>((p[2] - 10.5) * step)};
        ASSERT_NEAR(Len(d), 1.5, 0.08) << v;
        const auto& n = mesh.normals[v];
        EXPECT_GT(d[0] * n[0] + d[1] * n[1] + d[2] * n[2], 0.0);
    }
    // The model's own builder keeps the surface in Å around the atom.
    GlWindow w(200, 200);
    w.cell = cell;
    w.fracMatrix = frac;
    w.orthMatrix = {50, 0, 0, 0, 50, 0, 0, 0, 50};
    BuildBlobSurface(m, w, 1.0f, 0.3f, 2);
    EXPECT_TRUE(m.surfaceBuilt);
    EXPECT_EQ(ModelSurfaces[1].name, "prova");
    ASSERT_EQ(ModelSurfaces[1].mesh.triangles.size(), mesh.triangles.size());
    for (const auto& p : ModelSurfaces[1].mesh.vertices)
        ASSERT_NEAR(Dist(p, {25, 25, 25}), 1.5, 0.1);
    ModelSurfaces[1] = SurfaceObject{};
}

TEST(BlobSurface, GridSizeAndTheHigherBlobsColour) {
    ViewerModel m;
    m.speciesCount = 2;
    m.speciesRadii[0] = {0.7f, 1.0f};
    m.speciesRadii[1] = {0.7f, 2.0f};
    m.maxSpeciesSize = 3.0f;
    AddAtom(m, "C1", {10, 10, 10}, 6);
    AddAtom(m, "O1", {16, 10, 10}, 8);
    m.atoms[1].species = 1;
    const std::array<float, 6> cell{50, 50, 50, 90, 90, 90};
    Matrix3 frac{0.02, 0, 0, 0, 0.02, 0, 0, 0, 0.02};
    // With step 0.3 and an extent of 12 Å (6 + 2 x 3) an axis has 41 points.
    BlobGrid grid = ComputeBlobGrid(m, cell, frac, 1.0f, 0.3f);
    EXPECT_EQ(grid.points[0], 41);
    EXPECT_EQ(grid.points[1], 21);
    // Overlapping blobs (3 Å apart): the higher value brings its colour.
    m.atoms[1].cart = m.atoms[1].pos = {13, 10, 10};
    m.atoms[1].frac = {13 / 50.0f, 0.2f, 0.2f};
    grid = ComputeBlobGrid(m, cell, frac, 1.5f, 0.3f);
    ASSERT_EQ(grid.points[0], 31);
    const int na = grid.points[0], nb = grid.points[1];
    auto at = [&](int a, int b, int c) { return static_cast<std::size_t>(a + na * (b + nb * c)); };
    const int centre = 10;                               // both atoms at index 10 along b and c
    EXPECT_EQ(grid.colours[at(10, centre, centre)], 5); // next to C only
    EXPECT_GT(grid.values[at(10, centre, centre)], 1.5f * 1.9f);
    EXPECT_EQ(grid.colours[at(15, centre, centre)], 7); // nearer C, but O's wider blob is higher
    // Offsets in Å along a (31 points over 9 Å) and along b and c (21 over 6 Å).
    const double da = 15 * 9.0 / 31 - 6, db = centre * 6.0 / 21 - 3;
    const double d2 = da * da + 2 * db * db;
    EXPECT_NEAR(grid.values[at(15, centre, centre)], 1.5 * 2 * std::exp(-d2 * std::log(2.0) / 4), 1e-4);
}

TEST(HoverReadout, TextsAndTheFirstAtomUnderThePointer) {
    ViewerModel m;
    AddAtom(m, "CA_ALA_12_A", {0, 0, 0}, 6);
    AddAtom(m, "CB_ALA_12_A", {0.05f, 0, 0}, 6);
    std::snprintf(m.atoms[0].name, sizeof m.atoms[0].name, " CA_ALA_12_A ");
    std::snprintf(m.atoms[1].name, sizeof m.atoms[1].name, "CB_ALA_12_A");
    for (auto& a : m.atoms) a.ballRadius = a.vdwSize = a.rodRadius = 0.1f;
    m.style = 4;
    EXPECT_EQ(HoverText(m, 0), "CA_ALA_12_A #1 "); // no neighbours: the trailing blank stays
    m.atoms[0].neighbourCount = 1;
    m.atoms[0].neighbours[0] = 1;
    m.atoms[0].neighbourDistance[0] = 1.53f;
    EXPECT_EQ(HoverText(m, 0), "CA_ALA_12_A #1 Dist: CB_ALA_12_A: 1.530");
    m.style = 11;
    EXPECT_EQ(HoverText(m, 0), "AALA12"); // chain, residue name, number
    EXPECT_EQ(HoverRadiusKind(6), 2);
    EXPECT_EQ(HoverRadiusKind(3), 1);
    EXPECT_EQ(HoverRadiusKind(4), 0);
    // Identity view on a 200 x 200 viewport: the overlapping atoms both
    // cover the centre; the first in the list is named.
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int viewport[4] = {0, 0, 200, 200};
    EXPECT_EQ(FindAtomAtPixel(m, 100, 100, 0, identity, identity, viewport), 0);
    // The square half-side is the projected length of (r, r, r): 14.1 pixels.
    EXPECT_EQ(FindAtomAtPixel(m, 116, 100, 0, identity, identity, viewport), 1); // only the second reaches x + 16
    EXPECT_EQ(FindAtomAtPixel(m, 100, 150, 0, identity, identity, viewport), -1);
}

TEST(ResidueModel, TraceAndBackboneBondLists) {
    ViewerModel m = RnaseModel();
    // The model's bonds: every pair of atoms closer than 1.75 Å.
    for (std::size_t i = 0; i < m.atoms.size(); ++i)
        for (std::size_t j = i + 1; j < m.atoms.size(); ++j)
            if (Dist(m.atoms[i].pos, m.atoms[j].pos) < 1.75) {
                ViewerBond b;
                b.atomI = static_cast<int32_t>(i + 1);
                b.atomJ = static_cast<int32_t>(j + 1);
                b.length = static_cast<float>(Dist(m.atoms[i].pos, m.atoms[j].pos));
                m.bonds.push_back(b);
            }
    ASSERT_EQ(BuildResidueModel(m), 1);
    ASSERT_EQ(m.traceBonds.size(), 29u);
    for (const ViewerBond& b : m.traceBonds) {
        EXPECT_EQ(LabelAtomName(m.atomNames[static_cast<std::size_t>(b.atomI - 1)]), "CA");
        EXPECT_GE(b.length, 2.5f);
        EXPECT_LE(b.length, 4.3f);
    }
    std::set<std::string> names;
    bool peptide = false;
    for (const ViewerBond& b : m.backboneBonds) {
        const std::string a = LabelAtomName(m.atomNames[static_cast<std::size_t>(b.atomI - 1)]);
        const std::string c = LabelAtomName(m.atomNames[static_cast<std::size_t>(b.atomJ - 1)]);
        names.insert(a);
        names.insert(c);
        peptide = peptide || (a == "C" && c == "N") || (a == "N" && c == "C");
    }
    EXPECT_TRUE(peptide);
    EXPECT_EQ(names.count("OD1"), 0u); // Asp side-chain oxygens are not backbone
    EXPECT_EQ(names.count("OG"), 0u);
    EXPECT_EQ(names.count("CB"), 1u);
    EXPECT_LT(m.backboneBonds.size(), m.bonds.size());
    // Ligand bonds: both atoms in a ligand group; links: exactly one.
    for (int32_t a : m.residues[0].atoms) m.atoms[static_cast<std::size_t>(a)].isLigand = 1;
    BuildLigandBondLists(m);
    ASSERT_FALSE(m.ligandBonds.empty());
    for (const ViewerBond& b : m.ligandBonds) {
        EXPECT_TRUE(m.atoms[static_cast<std::size_t>(b.atomI - 1)].isLigand);
        EXPECT_TRUE(m.atoms[static_cast<std::size_t>(b.atomJ - 1)].isLigand);
    }
    ASSERT_EQ(m.ligandLinkBonds.size(), 1u); // the peptide bond to residue 2
    for (int32_t a : m.residues[0].atoms) m.atoms[static_cast<std::size_t>(a)].isLigand = 0;
    // The chain-trace style exports its bonds as cylinders.
    GlWindow w(200, 200);
    w.stickRadius = 0.2;
    m.style = 8;
    SceneMesh mesh;
    CollectModelMesh(mesh, m, w);
    EXPECT_EQ(mesh.triangles.size(), 29u * 128u);
}

TEST(ResidueModel, NucleotidesFollowTheirPhosphatesAsTubes) {
    // Three nucleotides 6.5 Å apart along x: guide atom P, direction OP1.
    ViewerModel m;
    for (int r = 0; r < 3; ++r) {
        const float x = 6.5f * static_cast<float>(r);
        const std::string n = std::to_string(r + 1);
        AddAtom(m, "P_DA_" + n + "_B", {x, 0, 0}, 15);
        AddAtom(m, "OP1_DA_" + n + "_B", {x, 1.5f, 0}, 8);
        AddAtom(m, "C1'_DA_" + n + "_B", {x + 1, 2, 1}, 6);
    }
    ASSERT_EQ(BuildResidueModel(m), 1);
    ASSERT_EQ(m.residues.size(), 3u);
    for (const TraceResidue& r : m.residues) {
        EXPECT_FALSE(r.aminoAcid);
        EXPECT_EQ(r.residueType, 22); // DA
        EXPECT_EQ(LabelAtomName(m.atomNames[static_cast<std::size_t>(r.guideAtom)]), "P");
        EXPECT_EQ(ResidueStructureCode(m, r), 'D');
    }
    EXPECT_TRUE(m.residueChains[0].nucleic);
    EXPECT_FALSE(m.residues[0].chainBreak); // 6.5 Å lies in the 4-8 Å window
    // Cartoons: nucleic-acid spans are tubes three times as thick.
    RibbonOptions o;
    o.style = 11;
    o.stickRadius = 0.1;
    const auto spans = BuildRibbonSpans(m, o);
    ASSERT_FALSE(spans.empty());
    for (const auto& span : spans) {
        EXPECT_EQ(span.code, 'D');
        EXPECT_FALSE(CartoonBand(span.code));
    }
    EXPECT_DOUBLE_EQ(RibbonTubeRadius('D', o.stickRadius), 0.45);
    // The nucleotide's direction comes from the next residue's OP1: the
    // band normal is perpendicular to the chain and to that direction.
    const RibbonFrame& f = spans[0].frames.back();
    EXPECT_NEAR(f.normal[0], 0.0f, 1e-5f);
}

} // namespace
} // namespace vek

#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerFileServices.h"

namespace vek {
namespace {

std::vector<ModelTransfer> handed;

// A PDB file read by the core's import reaches the model loader as a
// macromolecule: rnase (two chains of 96 residues with a CA, waters in
// chain W) gets its residues, the Cartoons style coloured by secondary
// structure and codes of the analysis; 4HG7 keeps the codes of its HELIX
// and SHEET records and is not analysed.
TEST(ResidueModel, PdbFilesBecomeMacromolecules) {
    ViewerServiceTable table;
    table.LoadModelFromCore = [](const ModelTransfer& t) { handed.push_back(t); };
    InstallViewerServices(&table);
    if (ElementTable.count == 0) {
        ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
    }
    const struct {
        std::string file;
        std::size_t residues;
        bool analysed;
    } cases[] = {{std::string(VEK_SOURCE_DIR) + "/gui/viewer/tests/fixtures/rnase_model.pdb", 192, true},
                 {std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/4hg7.pdb", 91, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CrystalData.Reset();
        SymmetryData = SymmetryDataBlock{};
        ViewerModelSlots.Reset();
        handed.clear();
        ASSERT_EQ(ImportFileIntoModel(c.file, 0, 1), 0);
        ASSERT_FALSE(handed.empty());
        GlWindow w(200, 200);
        ViewerModels[0] = ViewerModel{};
        ViewerDefaults.Reset();
        const bool fresh = LoadStructureIntoModel(w, handed.back());
        ViewerModel& m = ViewerModels[0];
        EXPECT_TRUE(fresh);
        EXPECT_TRUE(m.isMacromolecule);
        EXPECT_EQ(m.residues.size(), c.residues);
        EXPECT_EQ(m.style, 11);
        EXPECT_EQ(m.colourMode, 7);
        EXPECT_EQ(m.hasSecondaryStructure, c.analysed);
        int helix = 0, strand = 0;
        for (const TraceResidue& r : m.residues) {
            helix += IsHelixCode(ResidueStructureCode(m, r)) ? 1 : 0;
            strand += IsStrandCode(ResidueStructureCode(m, r)) ? 1 : 0;
        }
        if (c.analysed) {
            EXPECT_GE(helix, 10);
            EXPECT_GE(strand, 20);
            EXPECT_GE(m.secondaryCounts[2], 4);
            EXPECT_GE(m.secondaryCounts[1], 2);
        } else {
            EXPECT_EQ(helix, 51); // the five HELIX ranges
            EXPECT_EQ(strand, 10); // the four strands
            // The atom list names the atoms as the file does.
            const std::vector<std::string> lines = FormatAtomLines(m);
            ASSERT_EQ(lines.size(), 932u);
            EXPECT_EQ(lines[1].substr(0, 10), "CA       (");
        }
    }
    InstallViewerServices(nullptr);
}

} // namespace
} // namespace vek
