// The 2D display's pick operations through the entries the pick toolbar
// calls (SetPickOperation, PickAtom, ApplyPickOperation, the polygon
// entries, FindAtom2D, RenameAtom2D) on the sucrose model drawn in a
// 640 x 480 area: picks by pixel, distances, angles and torsions against
// gemmi, polygons, bond edits, and the hydrogens path from the pick of a
// parent to its riding hydrogens on the stripped model.
#include "core/gui_bridge/PickEntries2D.h"

#include "core/model/tests/ImportTestSupport.h"
#include "core/model/tests/ModelTestSupport.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/data/ZubiModel.h"
#include "core/gui_bridge/PickEntries.h"
#include "core/maps/PeakSearch.h"
#include "core/model/AtomArrays.h"
#include "core/model/AtomLabelMaking.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/Connectivity.h"
#include "core/model/HydrogenGeometry.h"
#include "core/model/HydrogensProcedure.h"
#include "core/model/Picking2D.h"
#include "core/model/RingRegularisation2D.h"
#include "core/refine/SiteSharing.h"
#include "core/util/FortranFormat.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vek {
namespace {

using Z = std::size_t;

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

std::string ItemLabel(int32_t i) { return std::string(Trimmed(Molcom.McLabel.Get(Z(i)))); }
int32_t PixelX(int32_t i) { return Molcom.McPixel(1, Z(i)); }
int32_t PixelY(int32_t i) { return Molcom.McPixel(2, Z(i)); }
int32_t PixelR(int32_t i) { return Molcom.McPixel(3, Z(i)); }
std::string Status() { return std::string(Trimmed(Pick2D.StatusLine)); }

class PickEntries2D : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        Display2D.Reset();
        Display2DInputs.Reset();
        Display2DHooks.Reset();
        Pick2D.Reset();
        Pick2DServices.Reset();
        PickDialogServices.Reset();
        HydrogenColumns.Reset();
        HydrogenDefaults.Reset();
        HydrogenWork.Reset();
        MessageColours.SetOpenedValues();
        RunFlags.GraphicsWanted = 1;
        AtomCounts.AtomCount = 0;
        AllocMolcom(1);
        saved_ = PickOperations;
        InstallPickOperations2D();
    }
    void TearDown() override {
        PickOperations = saved_;
        HydrogenProcedureServices.Reset();
        Display2D.Reset();
        Pick2D.Reset();
        AllocHydroStuff(2);
        AllocAtomi(2);
        AtomCounts.Reset();
        ImportState.Reset();
        HydrogenColumns.Reset();
        HydrogenWork.Reset();
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        ImportFixture::TearDown();
    }
    void Show() {
        Display2D.Display2DOn = 1;
        Display2D.DeviceRect = {0, 0, 640, 480};
        ResetModelDisplay2D(0, 0);
    }
    void LoadSucrose() {
        AtomArray atoms;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(kFixtures + "sucrose.res", 0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        SyncMainModelToCore(atoms, bonds);
        ASSERT_EQ(AtomCounts.AtomCount, 45);
        InitModelDisplay();
        Show();
    }
    // Sucrose without hydrogens, bonded, room for them all; the published
    // hydrogens by parent label.
    void LoadStrippedSucrose() {
        const AtomArray all = ImportFixtureAtoms("sucrose.res");
        ASSERT_EQ(all.size(), 45u);
        AtomArray heavy;
        std::vector<Vec3f> hydrogens;
        for (const AtomRecord& a : all) {
            if (AtomicNumberOf(a) == 1) hydrogens.push_back(PositionOf(a));
            else heavy.push_back(a);
        }
        BondArray bonds;
        InitBondDistanceTable();
        FindBonds(heavy, &bonds, CurrentCellRecord());
        ImportState.AtomsPerAsu = 45;
        AllocAtomi(1);
        AtomCounts.AtomCount = static_cast<int32_t>(heavy.size());
        UnpackAtomArray(heavy);
        for (Z i = 1; i <= heavy.size(); ++i) Atomi.AtOccupancy(i) = 1.0f;
        Atomi.AtBondList(1) = static_cast<int32_t>(bonds.size());
        for (Z b = 1; b <= bonds.size(); ++b) {
            Atomi.AtBondList(3 * b - 1) = bonds[b - 1].Atom1;
            Atomi.AtBondList(3 * b) = bonds[b - 1].Atom2;
            Atomi.AtBondList(3 * b + 1) = 1;
        }
        for (const Vec3f& h : hydrogens) {
            std::string best;
            float dmin = 1.3f;
            for (Z i = 1; i <= heavy.size(); ++i)
                if (Fractional(i, h) < dmin) dmin = Fractional(i, h), best = std::string(Trimmed(Atomi.AtLabel.Get(i)));
            ASSERT_FALSE(best.empty());
            published_[best].push_back(h);
        }
        InitModelDisplay();
        Show();
    }
    // Distance (Å) from model atom i to a fractional point, nearest lattice image.
    static float Fractional(Z i, const Vec3f& p) {
        Vec3f d(p(1) - Atomi.AtPosition(1, i), p(2) - Atomi.AtPosition(2, i), p(3) - Atomi.AtPosition(3, i));
        for (int k = 1; k <= 3; ++k) d(k) -= std::nearbyint(d(k));
        const Vec3f c = CrystalData.orthMatrix * d;
        return std::sqrt(c.dot(c));
    }
    static float ModelDistance(Z i, Z j) {
        return Fractional(i, Vec3f(Atomi.AtPosition(1, j), Atomi.AtPosition(2, j), Atomi.AtPosition(3, j)));
    }
    static int32_t ItemOf(const std::string& label) {
        for (int32_t i = 1; i <= Display2D.DisplayAtomCount; ++i)
            if (ItemLabel(i) == label) return i;
        return 0;
    }
    // A click on the centre of the item.
    static int Click(int32_t item) { return PickAtom(PixelX(item), PixelY(item)); }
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

    PickOperationServices saved_;
    std::FILE* listing_ = nullptr;
    std::map<std::string, std::vector<Vec3f>> published_;
};

// Clicks by pixel: the centre and the rim pick the atom, one pixel beyond
// the rim does not (unless another atom lies there), a click far away
// picks nothing; the picks pile up in the selection list and the status
// line names them.
TEST_F(PickEntries2D, ClicksPickTheAtomUnderThePointer) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    ASSERT_EQ(SetPickOperation(12), 0);
    const int32_t c11 = ItemOf("C11"), o1 = ItemOf("O1");
    ASSERT_TRUE(c11 && o1);
    ASSERT_GT(PixelR(c11), 0);
    // The atoms nearest a point, by the pick's own rule, for the cases.
    auto nearestWithin = [](int x, int y) {
        int32_t best = -1;
        float bd = 9999;
        for (int32_t p = Display2D.DisplayAtomCount + Display2D.ExtraPointCount; p >= 1; --p) {
            const int32_t i = Molcom.McOrder(Z(p));
            if (i > Display2D.DisplayAtomCount || Molcom.McRadius(Z(i)) <= 0 || ItemIsHiddenHydrogen(i)) continue;
            const float d = static_cast<float>(Nint2D(std::hypot(float(x - PixelX(i)), float(y - PixelY(i)))));
            if (d <= static_cast<float>(PixelR(i)) && d <= bd) bd = d, best = i;
        }
        return best;
    };
    struct Case {
        const char* what;
        int dx, dy;
    };
    const std::vector<Case> cases{{"centre", 0, 0}, {"rim", PixelR(c11), 0}, {"beyond the rim", PixelR(c11) + 1, 0},
                                  {"far away", 2000, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPickOperation(12);
        const int x = PixelX(c11) + c.dx, y = PixelY(c11) + c.dy;
        EXPECT_EQ(PickAtom(x, y), nearestWithin(x, y));
    }
    SetPickOperation(12);
    EXPECT_EQ(PickAtom(PixelX(c11), PixelY(c11)), c11);
    EXPECT_EQ(Click(o1), o1);
    EXPECT_EQ(Display2D.SelectionCount, 2);
    EXPECT_EQ(Status(), "C11, O1,");
    // Hydrogens are not drawn in this style and cannot be picked.
    const int32_t h11 = ItemOf("H11");
    ASSERT_TRUE(h11);
    EXPECT_NE(PickAtom(PixelX(h11), PixelY(h11)), h11);
}

// Two picks give the distance, three the angle, four the torsion: the
// values of the stored model (gemmi's torsions of sucrose.res).
TEST_F(PickEntries2D, DistanceAngleAndTorsionOfPickedAtoms) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    std::ifstream in(kFixtures + "sucrose_torsions_gemmi.txt");
    std::string line;
    int checked = 0;
    while (std::getline(in, line) && checked < 12) {
        std::istringstream s(line);
        std::string a, b, c, d;
        float reference = 0;
        s >> a >> b >> c >> d >> reference;
        if (a[0] == 'H' || d[0] == 'H') continue; // hydrogens are not drawn
        SCOPED_TRACE(line);
        const int32_t ia = ItemOf(a), ib = ItemOf(b), ic = ItemOf(c), id = ItemOf(d);
        ASSERT_TRUE(ia && ib && ic && id);
        // Torsion.
        SetPickOperation(14);
        for (int32_t i : {ia, ib, ic, id}) Display2D.SelectionList.resize(Z(Display2D.SelectionCount)),
            Display2D.SelectionList.push_back(i), ++Display2D.SelectionCount;
        EXPECT_EQ(ApplyPickOperation(), 0);
        EXPECT_NEAR(Pick2D.LastTorsion, reference, 0.05f);
        EXPECT_EQ(Status().substr(0, 15), " Torsion angle ");
        // Angle at b.
        SetPickOperation(13);
        Display2D.SelectionList = {ia, ib, ic};
        Display2D.SelectionCount = 3;
        EXPECT_EQ(ApplyPickOperation(), 0);
        const float ab = ModelDistance(Z(ia), Z(ib)), cb = ModelDistance(Z(ic), Z(ib)), ac = ModelDistance(Z(ia), Z(ic));
        const float law = std::acos((ab * ab + cb * cb - ac * ac) / (2 * ab * cb)) * 57.29578f;
        EXPECT_NEAR(Pick2D.LastAngle, law, 0.02f);
        EXPECT_EQ(Status(), " Angle " + a + "- " + b + "- " + c + " = " + FortranWrite("(F6.1)", {Pick2D.LastAngle}));
        // Distance a-b.
        SetPickOperation(12);
        Display2D.SelectionList = {ia, ib};
        Display2D.SelectionCount = 2;
        EXPECT_EQ(ApplyPickOperation(), 0);
        EXPECT_EQ(Status(), " Distance " + a + "- " + b + " = " + FortranWrite("(F7.4)", {ab}));
        ++checked;
    }
    EXPECT_GE(checked, 6);
    // Too few picks for an angle or a torsion.
    SetPickOperation(13);
    Display2D.SelectionList = {1, 2};
    Display2D.SelectionCount = 2;
    EXPECT_EQ(ApplyPickOperation(), 2);
    SetPickOperation(14);
    EXPECT_EQ(ApplyPickOperation(), 2);
}

// One pick with operation 12 lists the neighbours within the limit, the
// closest first, with their positions; the display is cut back to the
// asymmetric unit afterwards.
TEST_F(PickEntries2D, NeighbourReportOfOneAtom) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    std::vector<std::string> lines;
    std::string title;
    Pick2DServices.ShowTextWindow = [&](const std::string& t, const std::vector<std::string>& l) { title = t, lines = l; };
    const int32_t asym = Display2D.DisplayAtomCount;
    const int32_t c11 = ItemOf("C11");
    SetPickOperation(12);
    ASSERT_EQ(Click(c11), c11);
    EXPECT_EQ(ApplyPickOperation(), 0);
    EXPECT_EQ(title, "Distances");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Distance(s) from C11(asymmetric)");
    EXPECT_EQ(lines[1], "below  2.000");
    // The bonded neighbours of C11 within 2 Å, nearest first (gemmi's pairs).
    std::vector<std::pair<float, std::string>> expected;
    std::ifstream in(kFixtures + "sucrose_pairs_gemmi.txt");
    for (std::string a, b; in >> a >> b;) {
        float d = 0;
        in >> d;
        if (d <= 2.0f && (a == "C11" || b == "C11")) expected.emplace_back(d, a == "C11" ? b : a);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(lines.size(), expected.size() + 2);
    for (Z k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(lines[k + 2]);
        std::istringstream s(lines[k + 2]);
        float d = 0;
        std::string label, where;
        s >> d >> label >> where;
        EXPECT_NEAR(d, expected[k].first, 2e-4f);
        EXPECT_EQ(label, expected[k].second);
        EXPECT_EQ(where, "(asymmetric)");
    }
    EXPECT_EQ(Display2D.DisplayAtomCount, asym);
    // A limit below every distance: the closest atom beyond it (the
    // hydrogen, which counts though it is not drawn).
    Pick2D.DistanceLimit = 0.5f;
    SetPickOperation(12);
    ASSERT_EQ(Click(c11), c11);
    EXPECT_EQ(ApplyPickOperation(), 0);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "No atoms below  0.500");
    EXPECT_EQ(lines[1], "Closest atom:");
    EXPECT_NE(lines[2].find("H11"), std::string::npos);
    EXPECT_EQ(Display2D.DisplayAtomCount, asym);
}

// The Find tool: the typed name normalised (blanks dropped, one leading
// capital) marks every atom of that label with a cross; an unknown name
// is reported as typed; blanks do nothing.
TEST_F(PickEntries2D, FindMarksAtomsByTheirNormalisedLabel) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    RecordingGateway gateway;
    struct Case {
        const char* typed;
        int crosses;
        const char* message;
    };
    const std::vector<Case> cases{
        {"c11", 1, ""}, {"C 11", 1, ""}, {"O1", 1, ""}, {"   ", 0, ""}, {"xX9  ", 0, "Atom xX9 does not exist !!!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        gateway.clear();
        ResetMessageTexts();
        EXPECT_EQ(FindAtom2D(c.typed, static_cast<int>(std::strlen(c.typed))), 0);
        int lines = 0;
        for (const auto& call : gateway.calls())
            if (call.opcode == GuiOpLine) ++lines;
        EXPECT_EQ(lines, 2 * c.crosses);
        EXPECT_EQ(std::string(Trimmed(MessageText)), c.message);
    }
    // The cross is centred on the atom.
    gateway.clear();
    FindAtom2D("o1", 2);
    const int32_t o1 = ItemOf("O1");
    for (const auto& call : gateway.calls())
        if (call.opcode == GuiOpLine) EXPECT_TRUE((call.x[0] + call.x[1]) / 2 == PixelX(o1) && (call.y[0] + call.y[1]) / 2 == PixelY(o1));
}

// Polygons drawn by clicks: a box around one atom hides it, deletes it
// (with its bonds kept in the list but marked), keeps only it; the
// errors for a polygon of two points and for one around no atom.
TEST_F(PickEntries2D, PolygonHidesDeletesAndKeepsTheAtomsInside) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    // The shown atom farthest (in pixels) from every other shown atom.
    auto shown = [](int32_t i) { return Molcom.McRadius(Z(i)) > 0 && !ItemIsHiddenHydrogen(i); };
    auto isolated = [&](int32_t skip) {
        int32_t best = 0;
        int gap = 0;
        for (int32_t i = 1; i <= Display2D.DisplayAtomCount; ++i) {
            if (!shown(i) || i == skip) continue;
            int nearest = 1 << 20;
            for (int32_t j = 1; j <= Display2D.DisplayAtomCount; ++j)
                if (j != i && shown(j))
                    nearest = std::min(nearest, std::max(std::abs(PixelX(i) - PixelX(j)), std::abs(PixelY(i) - PixelY(j))));
            if (nearest > gap) gap = nearest, best = i;
        }
        EXPECT_GT(gap, 12);
        return best;
    };
    const int32_t o1 = isolated(0);
    auto box = [&](int mode, int32_t item, int half) {
        StartPolygonSelection(mode);
        const int x = PixelX(item), y = PixelY(item);
        for (auto [dx, dy] : std::vector<std::pair<int, int>>{{-half, -half}, {half, -half}, {half, half}, {-half, half}})
            EXPECT_EQ(PickAtom(x + dx, y + dy), 0);
        return ClosePolygonSelection();
    };

    const float r = Molcom.McRadius(Z(o1));
    EXPECT_EQ(box(2, o1, 6), 0);
    EXPECT_FLOAT_EQ(Molcom.McRadius(Z(o1)), -r);
    EXPECT_EQ(Status(), "   1 Atom(s) has been hidden  !");
    // Hidden atoms are not selected again.
    EXPECT_EQ(box(2, o1, 6), 7);
    EXPECT_EQ(std::string(Trimmed(MessageText)), "No atom selected !");
    int32_t showAll = 4;
    PolygonAction2D(showAll);
    EXPECT_FLOAT_EQ(Molcom.McRadius(Z(o1)), r);

    EXPECT_EQ(box(1, o1, 6), 0);
    EXPECT_FLOAT_EQ(Molcom.McRadius(Z(o1)), -(r + 10));
    EXPECT_NE(Listing().find(" The following Atom(s) has been deleted :\n" + ItemLabel(o1)), std::string::npos);
    PolygonAction2D(showAll); // deleted atoms stay deleted
    EXPECT_FLOAT_EQ(Molcom.McRadius(Z(o1)), -(r + 10));

    const int32_t kept = isolated(o1);
    EXPECT_EQ(box(3, kept, 6), 0);
    int visible = 0;
    for (int32_t i = 1; i <= Display2D.DisplayAtomCount; ++i)
        if (Molcom.McRadius(Z(i)) > 0) ++visible;
    EXPECT_EQ(visible, 1);
    EXPECT_GT(Molcom.McRadius(Z(kept)), 0);

    // Two clicks are no polygon; the vertices do not survive the error.
    StartPolygonSelection(2);
    PickAtom(10, 10);
    PickAtom(20, 20);
    EXPECT_EQ(ClosePolygonSelection(), 6);
    EXPECT_TRUE(Display2D.PolygonX.empty());
}

// The crossing test: inside is -2, outside with crossings on one side 0.
TEST_F(PickEntries2D, PointInPolygonCrossings) {
    const std::vector<int32_t> x{10, 30, 30, 10, 10}, y{10, 10, 30, 30, 10};
    struct Case {
        int px, py, expected;
    };
    // On the top and bottom edges one end of a vertical edge counts and the
    // other does not: -1 (the pick then also tests the pixel above); a
    // crossing exactly at the point counts on neither side.
    for (const Case& c : std::vector<Case>{
             {20, 20, -2}, {5, 20, 0}, {35, 20, 0}, {20, 5, 0}, {20, 10, -1}, {20, 30, -1}, {10, 20, -1}}) {
        SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
        EXPECT_EQ(PointInPolygon2D(x, y, c.px, c.py, 5), c.expected);
    }
    EXPECT_EQ(PointInPolygon2D(x, y, 20, 20, 1), 0);
}

// Bond edits from pairs of picks: a new pair is added once (a second add
// reports 0), a deletion counts each time, a deleted bond comes back by
// an add; hydrogen bonds are kind 3; deleting a picked atom marks its
// bonds deleted.
TEST_F(PickEntries2D, BondEditsAndDeletionOfPickedAtoms) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    const int32_t o1 = ItemOf("O1"), c11 = ItemOf("C11"), o10 = ItemOf("O10");
    auto pick = [](std::vector<int32_t> items) {
        Display2D.SelectionList = items;
        Display2D.SelectionCount = static_cast<int32_t>(items.size());
    };
    auto kindOf = [](int32_t i, int32_t j) {
        for (int32_t b = 1; b <= Display2D.BondCount - Display2D.ExtraBondCount; ++b)
            if ((Molcom.McBonds(1, Z(b)) == i && Molcom.McBonds(2, Z(b)) == j) ||
                (Molcom.McBonds(1, Z(b)) == j && Molcom.McBonds(2, Z(b)) == i))
                return Molcom.McBonds(3, Z(b));
        return -999;
    };
    ASSERT_EQ(kindOf(o1, o10), -999);
    const int32_t bonds = Display2D.BondCount;
    struct Step {
        int op;
        std::vector<int32_t> picks;
        const char* status;
        int kind;
    };
    const std::vector<Step> steps{
        {5, {o1, o10}, "   1  bond(s) have been added", 2},
        {5, {o10, o1}, "   0  bond(s) have been added", 2},
        {6, {o1, o10, o10, o1}, "   2  bond(s) have been deleted", -1},
        {5, {o1, o10, o1}, "   0  bond(s) have been added", 2},
        {33, {o1, o10}, "   1  bond(s) have been deleted", -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.status);
        SetPickOperation(s.op);
        pick(s.picks);
        EXPECT_EQ(ApplyPickOperation(), 0);
        EXPECT_EQ(Status(), s.status);
        EXPECT_EQ(kindOf(o1, o10), s.kind);
    }
    EXPECT_EQ(Display2D.BondCount, bonds + 1);
    SetPickOperation(32);
    pick({c11, ItemOf("O26")});
    EXPECT_EQ(ApplyPickOperation(), 0);
    EXPECT_EQ(kindOf(c11, ItemOf("O26")), 3);

    SetPickOperation(2);
    EXPECT_EQ(Click(c11), c11);
    EXPECT_EQ(ApplyPickOperation(), 0);
    EXPECT_LE(Molcom.McRadius(Z(c11)), -10.0f);
    EXPECT_LT(kindOf(c11, o1), -10);
    EXPECT_EQ(Status(), "  1 Atom(s) has been deleted !");
    // The picked atoms' deleted labels are listed after one blank.
    EXPECT_NE(Listing().find(" The following Atom(s) has been deleted :\n C11\n"), std::string::npos) << Listing();
    // Without picks: "No atoms selected!".
    SetPickOperation(2);
    EXPECT_EQ(ApplyPickOperation(), 5);
}

// "Change species": the picked atoms take the chosen species with the next
// label of its counter (the largest label number in use, not the count),
// its colour and radius on every item; without a chooser the code says so.
TEST_F(PickEntries2D, ChangeSpeciesRelabelsThePickedAtoms) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    int32_t carbon = 0;
    for (int32_t s = 1; s <= CrystalData.nSpecies; ++s)
        if (CrystalData.speciesZ(s) == 6) carbon = s;
    ASSERT_NE(carbon, 0);
    // Label numbers that skip: the counter is the largest one.
    int32_t largest = 0;
    for (int32_t i = 1, k = 0; i <= AtomCounts.AtomCount; ++i)
        if (std::abs(Atomi.AtCode(Z(i))) / 10000 == carbon) {
            Atomi.AtLabelNumber(Z(i)) = 3 * ++k;
            largest = 3 * k;
        }
    UpdateLabelCounters();
    EXPECT_EQ(AtomLabelCounters(carbon), largest);

    const int32_t o1 = ItemOf("O1"), o10 = ItemOf("O10");
    SetPickOperation(3);
    ASSERT_EQ(Click(o1), o1);
    EXPECT_EQ(ApplyPickOperation(), 9); // no chooser installed
    int asked = 0;
    PickDialogServices.ChooseSpecies = [&] {
        ++asked;
        return carbon;
    };
    SetPickOperation(3);
    ASSERT_EQ(Click(o1), o1);
    EXPECT_EQ(ApplyPickOperation(), 0);
    EXPECT_EQ(asked, 1);
    const std::string c = "C" + std::to_string(largest + 1);
    EXPECT_EQ(ItemLabel(o1), c);
    EXPECT_EQ(std::string(Trimmed(Atomi.AtLabel.Get(Z(o1)))), c);
    EXPECT_EQ(std::abs(Atomi.AtCode(Z(o1))) / 10000, carbon);
    EXPECT_EQ(Molcom.McColumn13(Z(o1)).i(), Display2D.ColourBase + 6);
    EXPECT_FLOAT_EQ(Molcom.McRadius(Z(o1)), CrystalData.speciesCovRadius(carbon) / 3.0f);
    EXPECT_EQ(Status(), " Atom O1    has been reLabelled   as   " + Padded(c, 5) + " !");
    // Two picks: the count, and both lists of labels in the listing.
    SetPickOperation(3);
    Display2D.SelectionList = {o10, ItemOf("O12")};
    Display2D.SelectionCount = 2;
    EXPECT_EQ(ApplyPickOperation(), 0);
    EXPECT_EQ(Status(), "  2 atoms have been relabelled");
    EXPECT_NE(Listing().find(" The following atoms :\n O10   O12\n have been relabelled as :\n C" +
                             std::to_string(largest + 2)),
              std::string::npos)
        << Listing();
    // Nothing picked.
    SetPickOperation(3);
    EXPECT_EQ(ApplyPickOperation(), 5);
}

// "ReNumber": the picked atoms in picking order from the first number, by
// their species symbols or by the user's prefix; the labels reach the
// model and its record; Cancel changes nothing.
TEST_F(PickEntries2D, RenumberLabelsThePickedAtomsInOrder) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    struct Case {
        int32_t first;
        const char* prefix;
        std::vector<std::string> picked, labels;
        const char* status;
    };
    const std::vector<Case> cases{
        {5, "", {"C12", "O1"}, {"C5", "O6"}, "  2 atoms have been relabelled"},
        {7, "Ring", {"C13"}, {"Ring7"}, "One atom has been relabelled"},
        {-1, "X", {"C14"}, {"C14"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        PickDialogServices.AskRenumbering = [&](std::string& prefix) {
            prefix = c.prefix;
            return c.first;
        };
        SetPickOperation(4);
        std::vector<int32_t> atoms;
        for (const std::string& l : c.picked) {
            const int32_t i = ItemOf(l);
            ASSERT_NE(i, 0) << l;
            ASSERT_EQ(Click(i), i);
            atoms.push_back(i);
        }
        Pick2D.StatusLine = std::string(120, ' ');
        EXPECT_EQ(ApplyPickOperation(), 0);
        for (Z k = 0; k < atoms.size(); ++k) {
            EXPECT_EQ(std::string(Trimmed(Atomi.AtLabel.Get(Z(atoms[k])))), c.labels[k]);
            EXPECT_EQ(ItemLabel(atoms[k]), c.labels[k]);
        }
        EXPECT_EQ(Status(), c.status);
    }
    // The record holds the new labels.
    Atomi.AtLabel.Set(Z(ItemOf("C5")), "Zz");
    LoadCurrentModel();
    EXPECT_EQ(std::string(Trimmed(Atomi.AtLabel.Get(Z(ItemOf("C5"))))), "C5");
}

// "Regularize": the six picked ring atoms become a regular hexagon of the
// asked side in their mean plane, in the model and on the display; the
// first picked atom stays; fewer than six picks or a cancelled length
// change nothing.
TEST_F(PickEntries2D, RegularizeMakesARegularHexagonOfTheRing) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    // The pyranose ring of sucrose, in ring order.
    const std::vector<std::string> labels{"C11", "C12", "C13", "C14", "C15", "O10"};
    std::vector<int32_t> ring;
    for (const std::string& l : labels) ring.push_back(ItemOf(l));
    for (int32_t i : ring) ASSERT_NE(i, 0);
    for (Z k = 0; k < 6; ++k) ASSERT_LT(ModelDistance(Z(ring[k]), Z(ring[(k + 1) % 6])), 1.6f) << labels[k];
    int32_t asked = -99;
    int32_t answer = 0;
    PickDialogServices.AskRingCaseAndBondLength = [&](int32_t code) {
        asked = code;
        return answer;
    };
    auto pick = [&](std::size_t n) {
        SetPickOperation(9);
        for (Z k = 0; k < n; ++k) ASSERT_EQ(Click(ring[k]), ring[k]);
    };
    pick(5);
    EXPECT_EQ(ApplyPickOperation(), 2);
    const float before = ModelDistance(Z(ring[0]), Z(ring[1]));
    pick(6);
    EXPECT_EQ(ApplyPickOperation(), 0); // cancelled
    EXPECT_EQ(asked, -1);
    EXPECT_FLOAT_EQ(ModelDistance(Z(ring[0]), Z(ring[1])), before);

    const Vec3f first(Atomi.AtPosition(1, Z(ring[0])), Atomi.AtPosition(2, Z(ring[0])), Atomi.AtPosition(3, Z(ring[0])));
    answer = 15000; // 1.5 A, case 0
    pick(6);
    EXPECT_EQ(ApplyPickOperation(), 0);
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(Atomi.AtPosition(Z(c), Z(ring[0])), first(c), 1e-5f);
    // Sides 1.5, neighbours two apart 1.5 sqrt 3, opposite 3.0; on the
    // display the same.
    for (Z k = 0; k < 6; ++k) {
        SCOPED_TRACE(labels[k]);
        EXPECT_NEAR(ModelDistance(Z(ring[k]), Z(ring[(k + 1) % 6])), 1.5f, 2e-3f);
        EXPECT_NEAR(ModelDistance(Z(ring[k]), Z(ring[(k + 2) % 6])), 1.5f * std::sqrt(3.0f), 3e-3f);
        EXPECT_NEAR(ModelDistance(Z(ring[k]), Z(ring[(k + 3) % 6])), 3.0f, 3e-3f);
        const Vec3f e = ItemXYZ(ring[k]) - ItemXYZ(ring[(k + 1) % 6]);
        EXPECT_NEAR(std::sqrt(e.dot(e)), 1.5f, 2e-3f);
    }
    // Planar: every atom on the plane of three of them.
    auto cart = [](int32_t i) {
        return CrystalData.orthMatrix * Vec3f(Atomi.AtPosition(1, Z(i)), Atomi.AtPosition(2, Z(i)), Atomi.AtPosition(3, Z(i)));
    };
    const Vec3f u = cart(ring[1]) - cart(ring[0]), v = cart(ring[2]) - cart(ring[0]);
    const Vec3f n(u(2) * v(3) - u(3) * v(2), u(3) * v(1) - u(1) * v(3), u(1) * v(2) - u(2) * v(1));
    for (int32_t i : ring) EXPECT_NEAR((cart(i) - cart(ring[0])).dot(n) / std::sqrt(n.dot(n)), 0.0f, 2e-3f);
    // A regular ring of that side stays where it is.
    std::array<Vec3f, 6> regular;
    for (Z k = 0; k < 6; ++k) regular[k] = cart(ring[k]);
    const auto same = regular;
    RegularHexagonPass(regular, 1.5f);
    for (Z k = 0; k < 6; ++k)
        for (int c = 1; c <= 3; ++c) EXPECT_NEAR(regular[k](c), same[k](c), 2e-3f);
}

// The "Site" tool: the first row's occupancy goes to the atom, the further
// rows with an occupancy (species of the cell content) share its site, and
// the editor is offered them again next time; a cancelled editor changes
// nothing.
TEST_F(PickEntries2D, SiteEditorSharesTheSiteOfThePickedAtom) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    int32_t carbon = 0, hydrogen = 0;
    for (int32_t s = 1; s <= CrystalData.nSpecies; ++s) {
        if (CrystalData.speciesZ(s) == 6) carbon = s;
        if (CrystalData.speciesZ(s) == 1) hydrogen = s;
    }
    ASSERT_TRUE(carbon && hydrogen);
    const int32_t o1 = ItemOf("O1");
    std::array<std::string, 5> offered{};
    std::array<float, 5> offeredOcc{};
    int answer = 1;
    PickDialogServices.EditAtomOccupancy = [&](const std::string& label, std::array<std::string, 5>& species,
                                               std::array<float, 5>& occ) {
        EXPECT_EQ(label, "O1");
        offered = species;
        offeredOcc = occ;
        if (answer != 1) return 0;
        occ = {0.7f, 0.2f, 0.1f, 0.5f, 0};
        species = {species[0], "c", std::string(Trimmed(CrystalData.speciesSymbol(hydrogen))), "Xx", ""};
        return 1;
    };
    SetPickOperation(41);
    ASSERT_EQ(Click(o1), o1);
    EXPECT_EQ(ApplyPickOperation(), 0);
    EXPECT_EQ(offered[0], std::string(Trimmed(CrystalData.speciesSymbol(std::abs(Atomi.AtCode(Z(o1))) / 10000))));
    EXPECT_FLOAT_EQ(offeredOcc[0], 1.0f);
    EXPECT_FLOAT_EQ(Atomi.AtOccupancy(Z(o1)), 0.7f);
    ASSERT_EQ(SitePartCount(Z(o1)), 2); // "Xx" is no species of the cell
    EXPECT_EQ(SitePartSpecies(Z(o1), 1), carbon);
    EXPECT_NEAR(SitePartAmount(Z(o1), 1), 0.2f, 1e-5f);
    EXPECT_EQ(SitePartSpecies(Z(o1), 2), hydrogen);
    EXPECT_NEAR(SitePartAmount(Z(o1), 2), 0.1f, 1e-5f);
    // Offered again; Cancel keeps everything.
    answer = 0;
    SetPickOperation(41);
    ASSERT_EQ(Click(o1), o1);
    EXPECT_EQ(ApplyPickOperation(), 0);
    EXPECT_EQ(offered[1], std::string(Trimmed(CrystalData.speciesSymbol(carbon))));
    EXPECT_NEAR(offeredOcc[2], 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(Atomi.AtOccupancy(Z(o1)), 0.7f);
    EXPECT_EQ(SitePartCount(Z(o1)), 2);
}

// Renaming an atom of the display renames the model atom; mode 80 leaves
// the picked atom's coordinates in the label table.
TEST_F(PickEntries2D, RenameAndTheCoordinatesOfThePickedAtom) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    const int32_t o1 = ItemOf("O1");
    SetPickOperation(80);
    ASSERT_EQ(Click(o1), o1);
    EXPECT_EQ(Status().substr(0, 17), "Atom O1(x,y,z)=( ");
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(LabelTableText(k), FortranWrite("(F6.3)", {Atomi.AtPosition(Z(k), Z(o1))}));
    EXPECT_EQ(ApplyPickOperation(), 0);
    EXPECT_EQ(RenameAtom2D(o1, "O1X", 3), 0);
    EXPECT_EQ(ItemLabel(o1), "O1X");
    EXPECT_EQ(std::string(Trimmed(Atomi.AtLabel.Get(Z(o1)))), "O1X");
}

// "Select one atom to add Hydrogen(s)": the preparation accepts the
// stripped model, the clicked carbon reaches the dialog, and the placement
// puts its riding hydrogens at the table's C-H distance, tetrahedral, where
// the refined model has them; the display then shows them.
TEST_F(PickEntries2D, PickedCarbonGetsItsRidingHydrogens) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadStrippedSucrose();
    const int32_t n0 = AtomCounts.AtomCount;
    ASSERT_EQ(n0, 23);
    ASSERT_EQ(CanAddHydrogens(), 1);
    ASSERT_EQ(SetPickOperation(25), 0);

    struct Case {
        std::string parent;
        int hydrogens;
    };
    // The carbons whose proposal matches the refined model.
    std::vector<Case> cases;
    for (const auto& [label, h] : published_) {
        const int32_t atom = ItemOf(label);
        if (label[0] == 'C' && atom && HydrogenSummaryOf(atom).Hydrogens == static_cast<int32_t>(h.size()))
            cases.push_back({label, static_cast<int>(h.size())});
    }
    ASSERT_GE(cases.size(), 3u);
    bool methylene = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent);
        ASSERT_EQ(CanAddHydrogens(), 1);
        SetPickOperation(25);
        const int32_t item = ItemOf(c.parent);
        ASSERT_EQ(Click(item), item);
        ASSERT_EQ(ApplyPickOperation(), 0);
        const int32_t parent = PickedDialogAtom(1);
        ASSERT_EQ(parent, item);
        HydrogenDialogText buffer;
        int32_t nhyb = 0;
        float distch = 0;
        ASSERT_EQ(init_hydro(parent, buffer, nhyb, distch), 0);
        EXPECT_EQ(nhyb, 3);
        const int32_t before = AtomCounts.AtomCount;
        ASSERT_EQ(PlaceHydrogensGeometric(parent, nhyb, c.hydrogens, 0, distch), 0);
        ASSERT_EQ(AtomCounts.AtomCount, before + c.hydrogens);
        std::vector<Z> h;
        for (Z k = Z(before) + 1; k <= Z(AtomCounts.AtomCount); ++k) h.push_back(k);
        // The neighbours of the parent among the heavy atoms.
        std::vector<Z> heavy;
        for (Z j = 1; j <= Z(n0); ++j)
            if (j != Z(parent) && ModelDistance(Z(parent), j) < 1.7f) heavy.push_back(j);
        ASSERT_EQ(heavy.size() + h.size(), 4u);
        for (Z k : h) {
            EXPECT_NEAR(ModelDistance(Z(parent), k), distch, 1e-3f);
            EXPECT_EQ(AtomicNumberAt(static_cast<int32_t>(k)), 1);
            EXPECT_EQ(HydrogenColumns.ParentAtom[k - 1], parent);
            float best = 9;
            for (const Vec3f& r : published_[c.parent]) best = std::min(best, Fractional(k, r));
            EXPECT_LT(best, h.size() == 2 ? 0.03f : 0.16f);
            // Angles at the parent: near tetrahedral to every neighbour (a
            // tertiary hydrogen opposite the sum of the unit bond vectors
            // of a ring carbon departs by up to 11 degrees, C23).
            for (Z j : heavy) {
                const float a = ModelDistance(Z(parent), j), b = ModelDistance(Z(parent), k), c2 = ModelDistance(j, k);
                const float angle = std::acos((a * a + b * b - c2 * c2) / (2 * a * b)) * 57.29578f;
                EXPECT_NEAR(angle, 109.5f, h.size() == 1 ? 12.0f : 5.0f);
            }
        }
        if (h.size() == 2) {
            methylene = true;
            const float a = ModelDistance(Z(parent), h[0]), b = ModelDistance(Z(parent), h[1]), c2 = ModelDistance(h[0], h[1]);
            EXPECT_NEAR(std::acos((a * a + b * b - c2 * c2) / (2 * a * b)) * 57.29578f, 109.5f, 4.0f);
        }
        // The display holds the new atoms.
        EXPECT_EQ(Display2D.DisplayAtomCount, AtomCounts.AtomCount);
    }
    EXPECT_TRUE(methylene);
}

// Without bonds no hydrogens can be generated: the "Single" tool is not
// armed and the user is told.
TEST_F(PickEntries2D, NoHydrogensWithoutConnectivity) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadStrippedSucrose();
    Atomi.AtBondList(1) = 0;
    ResetMessageTexts();
    EXPECT_EQ(CanAddHydrogens(), 0);
    EXPECT_NE(std::string(MessageText).find("connectivity"), std::string::npos);
    // Nothing picked: nothing for the dialog.
    SetPickOperation(25);
    EXPECT_EQ(ApplyPickOperation(), 5);
    EXPECT_EQ(PickedDialogAtom(1), 0);
}

// "Accept hydrogen": the picked stars (new peaks) become hydrogens with
// hydrogen labels, other picks are passed over; the peak toolbar's Back
// counts the stars still unlabelled while a Fourier's labelling is open.
TEST_F(PickEntries2D, AcceptHydrogenMakesThePickedStarsHydrogens) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    const int32_t h = Display2D.HydrogenSpeciesIndex;
    ASSERT_GE(h, 1);
    // The last three atoms of the model become the new peaks of a Fourier.
    const std::vector<int32_t> peaks{AtomCounts.AtomCount - 2, AtomCounts.AtomCount - 1, AtomCounts.AtomCount};
    for (int32_t i : peaks) {
        Atomi.AtCode(Z(i)) = 190000;
        Atomi.AtLabel.Set(Z(i), "Q" + std::to_string(i));
    }
    ResetModelDisplay2D(0, 0);
    EXPECT_EQ(NewPeaksNotLabelled(0), 0); // no Fourier labelling open
    ModelAtomsBeforeFourier = AtomCounts.AtomCount - 3;
    EXPECT_EQ(NewPeaksNotLabelled(0), 3);
    const int32_t carbon = ItemOf("C11");
    const int32_t code = Atomi.AtCode(Z(carbon));
    SetPickOperation(35);
    EXPECT_EQ(ApplyPickOperation(), 5);
    SetPickOperation(35);
    ASSERT_EQ(Click(carbon), carbon);
    EXPECT_EQ(ApplyPickOperation(), 5); // no star among the picks
    SetPickOperation(35);
    for (int32_t i : {peaks[0], carbon, peaks[1]}) ASSERT_EQ(Click(i), i);
    EXPECT_EQ(ApplyPickOperation(), 0);
    for (int32_t i : {peaks[0], peaks[1]}) {
        EXPECT_EQ(Atomi.AtCode(Z(i)) / 10000, h);
        EXPECT_EQ(ItemLabel(i).substr(0, 1), "H") << ItemLabel(i);
    }
    EXPECT_EQ(Atomi.AtCode(Z(peaks[2])), 190000);
    EXPECT_EQ(Atomi.AtCode(Z(carbon)), code);
    EXPECT_EQ(NewPeaksNotLabelled(0), 1);
    ModelAtomsBeforeFourier = 0;
}

// The model record's bond list as pairs (smaller atom first) with orders.
std::map<std::pair<int32_t, int32_t>, int32_t> RecordBonds() {
    std::map<std::pair<int32_t, int32_t>, int32_t> out;
    const auto& t = Connectivity.Slot(CurrentModel).BondEntries;
    for (Z k = 1; k <= Z(Connectivity.ConnectivityCount(Z(CurrentModel))); ++k) {
        const int32_t i = static_cast<int32_t>(t(1, k)), j = static_cast<int32_t>(t(2, k));
        out[{std::min(i, j), std::max(i, j)}] = static_cast<int32_t>(t(3, k));
    }
    return out;
}

// Bond edits reach the model's bond list and the current model record: an
// added bond is single, a deleted one leaves the record, the hydrogen bond
// stays on the display; reloading the record and rebuilding the display
// gives the edited bonds back. With symmetry copies shown nothing is stored.
TEST_F(PickEntries2D, BondEditsAreStoredInTheModelRecord) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    LoadSucrose();
    const int32_t o1 = ItemOf("O1"), o10 = ItemOf("O10"), c11 = ItemOf("C11"), o26 = ItemOf("O26");
    ASSERT_GT(o1 * o10 * c11 * o26, 0);
    StoreCurrentModel();
    const auto before = RecordBonds();
    ASSERT_FALSE(before.empty());
    const std::pair<int32_t, int32_t> existing = before.begin()->first;
    auto apply = [](int op, std::vector<int32_t> items) {
        SetPickOperation(op);
        Display2D.SelectionList = items;
        Display2D.SelectionCount = static_cast<int32_t>(items.size());
        EXPECT_EQ(ApplyPickOperation(), 0);
    };
    apply(5, {o1, o10});
    apply(6, {existing.first, existing.second});
    apply(32, {c11, o26});
    auto after = RecordBonds();
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.count({std::min(o1, o10), std::max(o1, o10)}), 1u);
    EXPECT_EQ((after[{std::min(o1, o10), std::max(o1, o10)}]), 1);
    EXPECT_EQ(after.count(existing), 0u);
    EXPECT_EQ(after.count({std::min(c11, o26), std::max(c11, o26)}), 0u);
    // The other bonds keep their orders.
    for (const auto& [pair, order] : before)
        if (pair != existing) EXPECT_EQ(after[pair], order);

    // Drawing the deleted bond again brings it back with its order.
    apply(5, {existing.second, existing.first});
    after = RecordBonds();
    EXPECT_EQ(after.count(existing), 1u);
    apply(6, {existing.first, existing.second});

    // Reload from the record: the display shows the stored edits.
    Atomi.AtBondList(1) = 0;
    LoadCurrentModel();
    BuildBondTable(1);
    auto drawn = [](int32_t i, int32_t j) {
        for (int32_t b = 1; b <= Display2D.BondCount - Display2D.ExtraBondCount; ++b)
            if ((Molcom.McBonds(1, Z(b)) == i && Molcom.McBonds(2, Z(b)) == j) ||
                (Molcom.McBonds(1, Z(b)) == j && Molcom.McBonds(2, Z(b)) == i))
                return Molcom.McBonds(3, Z(b)) >= 1;
        return false;
    };
    EXPECT_TRUE(drawn(o1, o10));
    EXPECT_FALSE(drawn(existing.first, existing.second));

    // With symmetry copies shown the display's items are not model atoms.
    const auto stored = RecordBonds();
    Display2D.AsymAtomCount = Display2D.DisplayAtomCount - 1;
    EXPECT_FALSE(StoreDisplayBondsInModel2D());
    EXPECT_EQ(RecordBonds(), stored);
    Display2D.AsymAtomCount = Display2D.DisplayAtomCount;

    // Without model records the edits reach the model's bond list alone.
    AllocZubiModel(2);
    ASSERT_FALSE(HasCurrentModelRecord());
    apply(6, {o1, o10});
    bool listed = false;
    for (int32_t b = 1; b <= Atomi.AtBondList(1); ++b) {
        const int32_t i = Atomi.AtBondList(Z(3 * b - 1)), j = Atomi.AtBondList(Z(3 * b));
        listed = listed || (std::min(i, j) == std::min(o1, o10) && std::max(i, j) == std::max(o1, o10));
    }
    EXPECT_FALSE(listed);
}

// "Complete": on the pyranose ring of sucrose made a regular hexagon of
// side 1.5 Å, each arrangement of picks gets the missing ring places
// (where the ring's own atoms are) with the first pick's species and the
// ring bonds, in the model, its record and the display; picks that are not
// in the chosen arrangement change nothing.
TEST_F(PickEntries2D, CompleteBuildsTheMissingAtomsOfTheRing) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    struct Case {
        int ringCase;
        std::vector<std::string> picks;
        std::vector<std::string> places; // ring atoms the new atoms fall on
        std::vector<std::array<int, 2>> bonds; // pick index or -1 - new atom
        int asked;
    };
    const std::vector<Case> cases{
        {1, {"C11", "C12", "C13"}, {"O10", "C14", "C15"}, {{{0, -1}}, {{2, -2}}, {{-1, -3}}, {{-2, -3}}}, 3},
        {2, {"C11", "C13", "C15"}, {"C12", "C14", "O10"}, {{{0, -1}}, {{1, -1}}, {{1, -2}}, {{2, -2}}, {{2, -3}}, {{0, -3}}}, 3},
        {3, {"C11", "C12", "C14"}, {"O10", "C13", "C15"}, {{{0, -1}}, {{-1, -3}}, {{2, -3}}, {{2, -2}}, {{1, -2}}}, 3},
        {4, {"C11", "C12", "C13", "C14"}, {"C15", "O10"}, {{{0, -2}}, {{-1, -2}}, {{3, -1}}}, 2},
        {5, {"C11", "C12", "C13", "C15"}, {"O10", "C14"}, {{{0, -1}}, {{3, -1}}, {{3, -2}}, {{2, -2}}}, 2},
        {6, {"C11", "C12", "C13", "C14", "C15"}, {"O10"}, {{{0, -1}}, {{4, -1}}}, 1},
        // An oxygen picked first completes with an oxygen.
        {6, {"O10", "C11", "C12", "C13", "C14"}, {"C15"}, {{{0, -1}}, {{4, -1}}}, 1},
    };
    auto cart = [](int32_t i) {
        return CrystalData.orthMatrix * Vec3f(Atomi.AtPosition(1, Z(i)), Atomi.AtPosition(2, Z(i)), Atomi.AtPosition(3, Z(i)));
    };
    int32_t asked = 0, answer = 0;
    PickDialogServices.AskRingCaseAndBondLength = [&](int32_t code) {
        asked = code;
        return answer;
    };
    auto regularSucrose = [&] {
        LoadSucrose();
        StoreCurrentModel();
        SetPickOperation(9);
        for (const char* l : {"C11", "C12", "C13", "C14", "C15", "O10"}) ASSERT_GT(Click(ItemOf(l)), 0);
        answer = 15000;
        ASSERT_EQ(ApplyPickOperation(), 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(c.ringCase) + " from " + c.picks[0]);
        regularSucrose();
        const int32_t n = AtomCounts.AtomCount;
        const int32_t recordAtoms = ZubiModel.ModelAtomCount(Z(CurrentModel));
        const int32_t frameBonds = Display2D.ExtraBondCount;
        std::vector<int32_t> picked;
        SetPickOperation(8);
        for (const std::string& l : c.picks) {
            picked.push_back(ItemOf(l));
            ASSERT_EQ(Click(picked.back()), picked.back());
        }
        answer = c.ringCase + 15000;
        ASSERT_EQ(ApplyPickOperation(), 0) << Listing();
        EXPECT_EQ(asked, c.asked);
        const int32_t m = static_cast<int32_t>(c.places.size());
        ASSERT_EQ(AtomCounts.AtomCount, n + m);
        EXPECT_EQ(ZubiModel.ModelAtomCount(Z(CurrentModel)), recordAtoms + m);
        for (int32_t q = 0; q < m; ++q) {
            const int32_t a = n + 1 + q;
            const Vec3f e = cart(a) - cart(ItemOf(c.places[Z(q)]));
            EXPECT_LT(std::sqrt(e.dot(e)), 2e-3f) << c.places[Z(q)];
            EXPECT_EQ(Atomi.AtCode(Z(a)) / 10000, Atomi.AtCode(Z(picked[0])) / 10000);
            EXPECT_FLOAT_EQ(Atomi.AtBiso(Z(a)), Atomi.AtBiso(Z(picked[0])));
        }
        // New labels continue the species' numbering.
        const std::string symbol = c.picks[0].substr(0, 1);
        std::set<std::string> labels;
        for (int32_t i = 1; i <= AtomCounts.AtomCount; ++i) labels.insert(std::string(Trimmed(Atomi.AtLabel.Get(Z(i)))));
        EXPECT_EQ(labels.size(), Z(AtomCounts.AtomCount)) << Atomi.AtLabel.Get(Z(n + 1));
        // The ring bonds in the record, single; the display draws them and
        // keeps its frame.
        const auto record = RecordBonds();
        for (const auto& b : c.bonds) {
            auto atom = [&](int e) { return e >= 0 ? picked[Z(e)] : n - e; };
            const int32_t i = atom(b[0]), j = atom(b[1]);
            EXPECT_EQ(record.count({std::min(i, j), std::max(i, j)}), 1u) << i << "-" << j;
        }
        EXPECT_EQ(Display2D.DisplayAtomCount, n + m);
        EXPECT_EQ(Display2D.ExtraBondCount, frameBonds);
        EXPECT_EQ(ItemLabel(n + 1).substr(0, 1), symbol);
    }

    // Picks that are not in the arrangement, and a cancelled dialog.
    struct Wrong {
        int ringCase;
        std::vector<std::string> picks;
        int result;
    };
    const std::vector<Wrong> wrong{
        {1, {"C11", "C13", "C15"}, 1}, // no chain
        {2, {"C11", "C12", "C14"}, 1}, // a bonded pair
        {3, {"C11", "C12", "C13"}, 1}, // a chain, no isolated atom
        {4, {"C11", "C12", "C13", "C15"}, 1},
        {5, {"C11", "C12", "C13", "C14"}, 1},
        {1, {"C11", "C12"}, 2},
        {0, {"C11", "C12", "C13"}, 0}, // cancelled
    };
    regularSucrose();
    const int32_t n = AtomCounts.AtomCount;
    for (const Wrong& w : wrong) {
        SCOPED_TRACE("wrong case " + std::to_string(w.ringCase));
        SetPickOperation(8);
        for (const std::string& l : w.picks) ASSERT_GT(Click(ItemOf(l)), 0);
        answer = w.ringCase == 0 ? 0 : w.ringCase + 15000;
        EXPECT_EQ(ApplyPickOperation(), w.result);
        EXPECT_EQ(AtomCounts.AtomCount, n);
    }
    SetPickOperation(8);
    EXPECT_EQ(ApplyPickOperation(), 5);
    // Three atoms bonded to each other have no ends.
    SetPickOperation(5);
    ASSERT_GT(Click(ItemOf("C11")), 0);
    ASSERT_GT(Click(ItemOf("C13")), 0);
    ASSERT_EQ(ApplyPickOperation(), 0);
    SetPickOperation(8);
    for (const char* l : {"C11", "C12", "C13"}) ASSERT_GT(Click(ItemOf(l)), 0);
    answer = 1 + 15000;
    EXPECT_EQ(ApplyPickOperation(), 1);
    EXPECT_EQ(AtomCounts.AtomCount, n);
}

} // namespace
} // namespace vek
