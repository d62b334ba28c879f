// The display list of an imported model: colours, radii, frame, ellipsoids,
// centring and the anisotropic check.
#include "core/model/Display2D.h"

#include "ImportTestSupport.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/KeptModel.h"
#include "core/data/ZubiModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/ModelDisplayStart.h"
#include "core/model/ModelLoading.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/model/ModelRecords.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

class DisplayListTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        Display2D.Reset();
        Display2DInputs.Reset();
        RunFlags.GraphicsWanted = 0;
        AtomCounts.AtomCount = 0;
        AllocMolcom(1);
        AtomArray atoms;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(kFixtures + "sucrose.res", 0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        atoms_ = atoms;
        SyncMainModelToCore(atoms, bonds);
        InitModelDisplay();
    }
    void TearDown() override {
        Display2D.Reset();
        ImportFixture::TearDown();
    }
    AtomArray atoms_;
};

int FramePointsOf(float length) {
    return std::max(0, static_cast<int>(std::ceil((length - 1e-3f) / 2.5f)) - 1);
}

TEST_F(DisplayListTest, SucroseEntriesFrameAndEllipsoids) {
    FillDisplayList(1);
    const int32_t n = Display2D.DisplayAtomCount;
    ASSERT_EQ(n, 45);
    for (int32_t i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        const auto k = static_cast<std::size_t>(i);
        const int32_t s = ItemSpeciesOf(i);
        ASSERT_GE(s, 1);
        EXPECT_EQ(ItemColour(i), 15 + CrystalData.speciesZ(s));
        EXPECT_FLOAT_EQ(ItemRadius(i), CrystalData.speciesCovRadius(s) / 3.0f);
        EXPECT_EQ(Molcom.McSymmetry(k), 1555);
        EXPECT_EQ(Molcom.McParent(k), i);
        const Vec3f frac(Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k));
        const Vec3f cart = DisplayOrthMatrix() * frac;
        for (int c = 1; c <= 3; ++c) EXPECT_NEAR(ItemXYZ(i)(c), cart(c), 1e-5f);
    }
    // The frame: 8 corners and a point every 2.5 Å inside each edge.
    const int along = 4 * (FramePointsOf(CrystalData.cell(1)) + FramePointsOf(CrystalData.cell(2)) +
                            FramePointsOf(CrystalData.cell(3)));
    EXPECT_EQ(Display2D.ExtraPointCount, 8 + along);
    EXPECT_EQ(Display2D.ExtraBondCount, 12 + along);

    // Ellipsoids: the radii are the square roots of the eigenvalues of the
    // Cartesian U, and the drawn surface lies at s times them.
    const Mat3f& m = DisplayOrthMatrix();
    const float s = Display2D.EllipsoidScale;
    EXPECT_NEAR(s, 1.5382f, 0.02f); // near the 50 % radius of a normal distribution in 3D
    int anisotropic = 0;
    for (int32_t i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        const AtomRecord& a = atoms_[static_cast<std::size_t>(i - 1)];
        const Mat3f& e = Display2D.EllipsoidMatrix[static_cast<std::size_t>(i - 1)];
        const Mat3f& axes = Display2D.EllipsoidAxes[static_cast<std::size_t>(i - 1)];
        const Vec3f& radii = Display2D.EllipsoidRadii[static_cast<std::size_t>(i - 1)];
        for (int k = 1; k <= 3; ++k) {
            const Vec3f ax(axes(1, k), axes(2, k), axes(3, k));
            EXPECT_NEAR(1.0f / std::sqrt(ax.dot(e * ax)), s * radii(k), 1e-4f);
        }
        if (!(a.Uaniso[0] > 0)) {
            const float u = a.Biso / 78.956835f;
            for (int k = 1; k <= 3; ++k) EXPECT_NEAR(radii(k), std::sqrt(u), 1e-5f);
            continue;
        }
        ++anisotropic;
        // U_cart = A N U N Aᵀ with N = diag(a*, b*, c*).
        Mat3d an, u;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) an(r, c) = static_cast<double>(m(r, c)) * CrystalData.recipCell(c);
        const auto& U = a.Uaniso;
        u = Mat3d::FromRows(U[0], U[3], U[4], U[3], U[1], U[5], U[4], U[5], U[2]);
        const Mat3d uc = an * u * an.Transposed();
        double values[3];
        Mat3d vectors;
        SymmetricEigen3(uc, values, vectors);
        std::vector<double> want{std::sqrt(values[0]), std::sqrt(values[1]), std::sqrt(values[2])};
        std::vector<double> have{radii(1), radii(2), radii(3)};
        std::sort(want.begin(), want.end());
        std::sort(have.begin(), have.end());
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(have[static_cast<std::size_t>(k)], want[static_cast<std::size_t>(k)], 1e-5);
    }
    EXPECT_GT(anisotropic, 20);

    // The way back gives the stored terms again, the scale undone.
    std::vector<std::array<float, 6>> terms;
    EllipsoidMatricesToParameters(terms);
    for (int32_t i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!(Atomi.AtAniso(1, k) > 0)) continue;
        for (std::size_t t = 0; t < 6; ++t)
            EXPECT_NEAR(terms[k - 1][t], Atomi.AtAniso(t + 1, k), 1e-4f * std::fabs(Atomi.AtAniso(1, k)) + 1e-7f);
    }
}

TEST_F(DisplayListTest, ImplausibleTensorIsReportedAndMadeIsotropic) {
    Atomi.AtAniso(4, 1) = -Atomi.AtAniso(4, 1); // beta22 < 0: not positive definite
    ResetMessageTexts();
    FillDisplayList(1);
    EXPECT_EQ(std::string(Trimmed(ShortText)), "W A R N I N G ...");
    const std::string label(Trimmed(Atomi.AtLabel.Get(1)));
    // The 16-character label, its blanks collapsed to one.
    EXPECT_NE(MessageText.find("Problems with anisotropic thermal parameters of atom " + label + " : set to isotropic."),
              std::string::npos)
        << MessageText;
    for (std::size_t t = 1; t <= 6; ++t) EXPECT_EQ(Atomi.AtAniso(t, 1), 0.0f);
    EXPECT_EQ(Display2D.ThermalMode[0], 2);
    const float u = Atomi.AtBiso(1) / 78.956835f;
    EXPECT_NEAR(Display2D.EllipsoidRadii[0](1), std::sqrt(u), 1e-5f);
}

TEST_F(DisplayListTest, ModelMovedByWholeCellsTowardsTheCell) {
    struct Case {
        float x, expected;
    } const cases[] = {{2.7f, 0.7f}, {-1.7f, 0.3f}, {1.2f, 1.2f}, {-0.4f, -0.4f}};
    const int32_t n = AtomCounts.AtomCount;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        for (int32_t i = 1; i <= n; ++i) Atomi.AtPosition(1, static_cast<std::size_t>(i)) = c.x;
        FillDisplayList(0);
        EXPECT_NEAR(Atomi.AtPosition(1, 1), c.expected, 1e-5f);
        EXPECT_NEAR(Display2D.ModelExtent[0], c.expected, 1e-5f);
    }
    Display2D.KeepPosition = 1;
    for (int32_t i = 1; i <= n; ++i) Atomi.AtPosition(1, static_cast<std::size_t>(i)) = 2.7f;
    FillDisplayList(0);
    EXPECT_EQ(Atomi.AtPosition(1, 1), 2.7f);
}

TEST_F(DisplayListTest, DisplayBondsFromStoredBondsOrFromTheSpeciesPairSearch) {
    ASSERT_TRUE(Atomi.AtBondList.allocated());
    const int32_t stored = Atomi.AtBondList(1);
    ASSERT_GT(stored, 40);
    Atomi.AtBondList(4) = 0; // an order 0 is shown and kept as 1
    FillDisplayListWithBonds(1);
    const int32_t modelBonds = Display2D.BondCount - Display2D.ExtraBondCount;
    EXPECT_EQ(modelBonds, stored);
    EXPECT_EQ(Molcom.McBonds(3, 1), 1);
    EXPECT_EQ(Atomi.AtBondList(4), 1);
    // The frame bonds follow the model's, order 0.
    EXPECT_EQ(Molcom.McBonds(3, static_cast<std::size_t>(modelBonds + 1)), 0);
    // Centred on the atoms and viewed along the direction of least spread.
    Vec3f centre(0, 0, 0);
    for (int32_t i = 1; i <= Display2D.DisplayAtomCount; ++i) centre = centre + ItemXYZ(i);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(centre(k) / static_cast<float>(Display2D.DisplayAtomCount), 0.0f, 1e-4f);
    EXPECT_LE(Display2D.PrincipalValues[0], Display2D.PrincipalValues[1]);
    EXPECT_LE(Display2D.PrincipalValues[1], Display2D.PrincipalValues[2]);
    const Vec3f v = Display2D.ViewingVector;
    const auto angles = DefaultViewAngles(v);
    EXPECT_EQ(Display2D.ViewAngles, angles);
    EXPECT_EQ(angles[1], -v(1));
    EXPECT_EQ(angles[3], 4.0f);

    // Never built: the species-pair search, whose bonds become the model's.
    // The species-pair ranges of the crystal data from the bond-distance
    // table (range 1), as a crystal phase gives them.
    InitBondDistanceTable();
    for (int i = 1; i <= CrystalData.nSpecies; ++i)
        for (int j = 1; j <= CrystalData.nSpecies; ++j) {
            const auto k = static_cast<std::size_t>(((j - 1) * kMaxSpecies + (i - 1)) * 2);
            CrystalData.bondLimits[k] = BondDistanceTable.Min(1, CrystalData.speciesZ(i), CrystalData.speciesZ(j));
            CrystalData.bondLimits[k + 1] = BondDistanceTable.Max(1, CrystalData.speciesZ(i), CrystalData.speciesZ(j));
        }
    Atomi.AtBondList(1) = -1;
    FillDisplayListWithBonds(1);
    const int32_t found = Display2D.BondCount - Display2D.ExtraBondCount;
    EXPECT_GT(found, 40);
    EXPECT_EQ(Atomi.AtBondList(1), found);
    const auto pair = DefaultViewAngles(Vec3f(0, 0, -1));
    EXPECT_NEAR(pair[0], -90.0f, 1e-4f);
}

TEST_F(DisplayListTest, SharedModelBackAsRecordsWithBonds) {
    AtomArray atoms;
    BondArray bonds;
    PackSharedAtomsWithBonds(atoms, bonds);
    ASSERT_EQ(atoms.size(), 45u);
    ASSERT_EQ(static_cast<int32_t>(bonds.size()), Atomi.AtBondList(1));
    for (const auto& b : bonds) {
        EXPECT_GT(b.Length, 0.7f);
        EXPECT_LT(b.Length, 1.7f);
        EXPECT_EQ(b.Tolerance, 0.3f);
    }
    // Written back without bonds: the bond list stays.
    const int32_t stored = Atomi.AtBondList(1);
    atoms[0].X += 0.25f;
    UnpackAtomsToShared(atoms);
    EXPECT_EQ(Atomi.AtPosition(1, 1), atoms[0].X);
    EXPECT_EQ(Atomi.AtBondList(1), stored);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

TEST_F(DisplayListTest, SingleAtomEllipsoidEntries) {
    FillDisplayList(1);
    const float s2 = Display2D.EllipsoidScale * Display2D.EllipsoidScale;
    int32_t aniso = 0;
    for (int32_t i = 1; i <= Display2D.DisplayAtomCount && aniso == 0; ++i)
        if (Atomi.AtAniso(1, static_cast<std::size_t>(i)) > 0) aniso = i;
    ASSERT_GT(aniso, 0);
    const auto k = static_cast<std::size_t>(aniso);
    const double twoPi2 = 2.0 * 3.14159265358979323846 * 3.14159265358979323846;
    const auto t = [&](std::size_t c) { return static_cast<float>(Atomi.AtAniso(c, k) / twoPi2); };
    // The tensor of the atom's stored terms gives the display ellipsoid, unscaled.
    Mat3f tensor = Mat3f::FromRows(t(1), t(2) / 2, t(3) / 2, t(2) / 2, t(4), t(5) / 2, t(3) / 2, t(5) / 2, t(6));
    Mat3f axes;
    Vec3f radii;
    int32_t isotropic = 0;
    ASSERT_TRUE(AnisoEllipsoid(aniso, tensor, radii, axes, isotropic));
    EXPECT_EQ(isotropic, 0);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_NEAR(radii(r), Display2D.EllipsoidRadii[k - 1](r), 1e-6f);
        for (int c = 1; c <= 3; ++c)
            EXPECT_NEAR(tensor(r, c), Display2D.EllipsoidMatrix[k - 1](r, c) * s2, 1e-3f * std::fabs(tensor(r, r)));
    }
    // A tensor that is not positive definite: the warning, isotropic from B.
    Mat3f bad = Mat3f::FromRows(0.01f, 0, 0, 0, -0.01f, 0, 0, 0, 0.01f);
    ResetMessageTexts();
    EXPECT_FALSE(AnisoEllipsoid(aniso, bad, radii, axes, isotropic));
    EXPECT_EQ(isotropic, 1);
    EXPECT_NE(MessageText.find("Problems with anisotropic thermal parameters of atom"), std::string::npos);
    EXPECT_EQ(Display2D.ThermalMode[k - 1], 2);
    EXPECT_EQ(Display2D.MadeIsotropic[k - 1], 1);
    const float u = Atomi.AtBiso(k) / 78.956835f;
    EXPECT_NEAR(bad(2, 2), 1.0f / u, 1e-3f / u);
    EXPECT_EQ(bad(1, 2), 0.0f);
    EXPECT_NEAR(radii(3), std::sqrt(u), 1e-6f);
    EXPECT_EQ(axes, Mat3f::Identity());

    // An isotropic entry without B takes the ball radius: U = r², radii r.
    Atomi.AtBiso(1) = 0;
    IsotropicEllipsoid(1);
    const float ball = Molcom.McRadius(1);
    for (int r = 1; r <= 3; ++r) EXPECT_NEAR(Display2D.EllipsoidRadii[0](r), ball, 1e-6f);
    EXPECT_NEAR(Display2D.EllipsoidMatrix[0](1, 1), 1.0f / (ball * ball * s2), 1e-3f / (ball * ball * s2));
    EXPECT_EQ(Display2D.EllipsoidMatrix[0](1, 2), 0.0f);
}

// Pending trace points join the model as atoms of species 1 after the 45
// sucrose atoms, with their bonds moved behind the model's; without the
// trace mode they wait.
TEST_F(DisplayListTest, PendingTracePointsBecomeModelAtoms) {
    auto& list = Atomi.AtBondList;
    ASSERT_TRUE(list.allocated());
    list(1) = 0;
    Display2D.PendingTracePoints = {Vec3f(0.1f, 0.2f, 0.3f), Vec3f(0.2f, 0.2f, 0.3f), Vec3f(0.3f, 0.2f, 0.3f)};
    Display2D.PendingTraceBonds = {{1, 2, 4}, {2, 3, 4}, {3, 7, 4}};
    FillDisplayList(0);
    EXPECT_EQ(AtomCounts.AtomCount, 45);
    EXPECT_EQ(Display2D.PendingTracePoints.size(), 3u);
    Display2D.TraceMode = 1;
    FillDisplayList(0);
    EXPECT_EQ(AtomCounts.AtomCount, 48);
    EXPECT_EQ(Display2D.DisplayAtomCount, 48);
    EXPECT_TRUE(Display2D.PendingTracePoints.empty());
    EXPECT_TRUE(Display2D.PendingTraceBonds.empty());
    for (std::size_t i = 46; i <= 48; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Atomi.AtCode(i), 10000);
        EXPECT_FLOAT_EQ(Atomi.AtBiso(i), 3.0f);
        EXPECT_FLOAT_EQ(Atomi.AtPosition(4, i), 100.0f);
        EXPECT_FLOAT_EQ(Atomi.AtPosition(5, i), 1.0f);
        EXPECT_EQ(ItemSpeciesOf(static_cast<int32_t>(i)), 1);
    }
    // The bond to a point that does not exist is not taken.
    EXPECT_EQ(list(1), 2);
    EXPECT_EQ(list(2), 46);
    EXPECT_EQ(list(3), 47);
    EXPECT_EQ(list(4), 4);
    EXPECT_EQ(list(5), 47);
    EXPECT_EQ(list(6), 48);
}


TEST_F(DisplayListTest, DrawingTransformOfTheViewingVector) {
    struct Case {
        Vec3f v;
        float tilt;
    } cases[] = {{Vec3f(0, 0, 1), 0.0f}, {Vec3f(0, 0, -1), 0.0f}, {Vec3f(1, 0, 0), 90.0f},
                 {Vec3f(0, 2, 2), 45.0f}, {Vec3f(0, 2, -2), -45.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tilt);
        const auto t = DrawingTransformOf(c.v);
        EXPECT_NEAR(t[0], c.tilt, 1e-4f);
        EXPECT_EQ(t[1], c.v(2));
        EXPECT_EQ(t[2], -c.v(1));
        EXPECT_EQ(t[3], 0.0f);
        EXPECT_EQ(t[4], 4.0f);
        EXPECT_EQ(t[5], 1.0f);
    }
}

TEST_F(DisplayListTest, DrawingBondsRebuiltFromTheModelBondList) {
    FillDisplayList(1);
    auto& list = Atomi.AtBondList;
    ASSERT_TRUE(list.allocated());
    const int32_t stored = list(1);
    ASSERT_GT(stored, 40);
    const int32_t n = Display2D.DisplayAtomCount;
    // Bond 1 of order 0; bond 2 to an atom without species; bond 3 beyond
    // the display atoms; bond 4 a double bond; bond 5 a triple bond.
    list(4) = 0;
    const int32_t noSpecies = list(6);
    const int32_t savedCode = Atomi.AtCode(static_cast<std::size_t>(noSpecies));
    Atomi.AtCode(static_cast<std::size_t>(noSpecies)) = 0;
    list(9) = n + 1;
    list(13) = 2;
    list(16) = 3;
    list(19) = -1; // a deleted bond keeps its negative kind
    Molcom.McRadius(1) = 0.0f;
    Molcom.McColumn13(2).SetInt(0);
    Molcom.McRadius(3) = 0.5f;
    InitDrawingAtoms(1);
    EXPECT_EQ(list(4), 1);
    const int32_t frame = Display2D.ExtraBondCount;
    int32_t expected = 0;
    for (int32_t b = 1; b <= stored; ++b) {
        const int32_t i = list(static_cast<std::size_t>(3 * b - 1)), j = list(static_cast<std::size_t>(3 * b));
        if (i <= n && j <= n && i != noSpecies && j != noSpecies) ++expected;
    }
    EXPECT_EQ(Display2D.BondCount - frame, expected);
    EXPECT_EQ(Display2D.AsymBondCount, Display2D.BondCount);
    EXPECT_EQ(Molcom.McBonds(1, 1), list(2));
    EXPECT_EQ(Molcom.McBonds(3, 1), 1);
    // Bonds 2 and 3 are skipped: bond 4 is the second display bond.
    EXPECT_EQ(Molcom.McBonds(1, 2), list(11));
    EXPECT_EQ(Molcom.McBonds(3, 2), 2);
    EXPECT_EQ(Molcom.McBonds(3, 3), 1);
    EXPECT_EQ(Molcom.McBonds(3, 4), -1);
    for (int32_t b = 1; b <= Display2D.BondCount; ++b)
        for (std::size_t r = 1; r <= 3; ++r)
            EXPECT_EQ(Molcom.McColumn9(r, static_cast<std::size_t>(b)).i(), Molcom.McBonds(r, static_cast<std::size_t>(b)));
    // The frame bonds follow, order 0.
    EXPECT_EQ(Molcom.McBonds(3, static_cast<std::size_t>(expected + 1)), 0);
    // Order, style and radius where none was set.
    EXPECT_EQ(Molcom.McOrder(5), 5);
    EXPECT_EQ(Molcom.McRadius(1), 0.22f);
    EXPECT_EQ(Molcom.McColumn13(2).i(), 4);
    EXPECT_EQ(Molcom.McRadius(3), 0.5f);
    EXPECT_EQ(Display2D.DrawingTransform, DrawingTransformOf(Display2D.ViewingVector));

    // Mode 2 keeps the display bonds while the rest is set again.
    Molcom.McBonds(1, 1) = 7;
    Molcom.McRadius(1) = 0.0f;
    Molcom.McOrder(5) = 1;
    const int32_t count = Display2D.BondCount;
    InitDrawingAtoms(2);
    EXPECT_EQ(Molcom.McBonds(1, 1), 7);
    EXPECT_EQ(Display2D.BondCount, count);
    EXPECT_EQ(Molcom.McRadius(1), 0.22f);
    EXPECT_EQ(Molcom.McOrder(5), 5);
    Atomi.AtCode(static_cast<std::size_t>(noSpecies)) = savedCode;
}

// Without model records a filling display shows the kept model; an empty
// kept model, a plain refill (mode 0) or a model with records keeps the
// atoms as they stand.
TEST_F(DisplayListTest, WithoutModelRecordsTheKeptModelIsShown) {
    const float keptX = Atomi.AtPosition(1, 1);
    int32_t value = 0;
    SaveModelFigures(1, value); // all 45 atoms kept
    const auto working = [&] {
        AtomCounts.AtomCount = 10;
        Atomi.AtPosition(1, 1) = keptX + 0.25f;
    };
    struct Case {
        const char* what;
        bool records;
        int32_t kept, mode, shown;
        bool movedBack;
    } const cases[] = {
        {"model records", true, 45, 1, 10, false}, // first: the cases after it free the records
        {"kept model restored", false, 45, 1, 45, true},
        {"plain refill", false, 45, 0, 10, false},
        {"empty kept model", false, 0, 1, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.records) AllocZubiModel(2);
        Display2D.KeepPosition = 1; // no centring: positions as they come
        KeptModel.Kept.Count = c.kept;
        working();
        FillDisplayList(c.mode);
        EXPECT_EQ(AtomCounts.AtomCount, c.shown);
        EXPECT_EQ(Display2D.DisplayAtomCount, c.shown);
        EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), c.movedBack ? keptX : keptX + 0.25f);
    }
}

// Just after a model file was loaded the display list takes the working
// model from the current model record and brings back the reflection
// counts saved before (sized for the expanded data); a backup without
// reflections leaves the counts alone. Otherwise the working model stays.
TEST_F(DisplayListTest, JustLoadedModelIsTakenFromTheModelRecord) {
    StoreCurrentModel(); // the record holds the 45 atoms
    const float recordX = Atomi.AtPosition(1, 1);
    ReflectionCounts.Reset();
    ReflectionCounts.NStored = 120;
    ReflectionCounts.nrefl = 100;
    SaveReflectionCounts();
    const ReflectionCountsBackupBlock saved = ReflectionCountsBackup;
    struct Case {
        const char* what;
        int32_t loaded, mode;
        bool backup;
        int32_t atoms, nrefl;
        bool fromRecord;
    } const cases[] = {
        {"just loaded", 1, 1, true, 45, 100, true},
        {"not loaded", 0, 1, true, 10, 7, false},
        {"mode 0", 1, 0, true, 10, 7, false},
        {"no saved counts", 1, 1, false, 45, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display2D.KeepPosition = 1;
        ModelLoadSettings.ModelLoaded = c.loaded;
        ReflLimits.ExpandToP1 = 1;
        ReflectionCountsBackup = c.backup ? saved : ReflectionCountsBackupBlock{};
        ReflectionCounts.nrefl = 7;
        ReflectionStoreSize.nreflDim = 0;
        AtomCounts.AtomCount = 10;
        Atomi.AtPosition(1, 1) = recordX + 0.25f;
        FillDisplayList(c.mode);
        EXPECT_EQ(AtomCounts.AtomCount, c.atoms);
        EXPECT_EQ(Display2D.DisplayAtomCount, c.atoms);
        EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), c.fromRecord ? recordX : recordX + 0.25f);
        EXPECT_EQ(ReflectionCounts.nrefl, c.nrefl);
        EXPECT_EQ(ReflectionStoreSize.nreflDim, c.fromRecord ? c.nrefl * SymmetryData.opCount : 0);
        // Only the first display after the load reloads the model.
        AtomCounts.AtomCount = 10;
        FillDisplayList(1);
        EXPECT_EQ(AtomCounts.AtomCount, c.loaded == 1 && c.mode == 0 ? 45 : 10);
    }
    EXPECT_EQ(SymmetryData.opCount, 2); // P 21
    ModelLoadSettings.Reset();
    ReflLimits.Reset();
    ReflectionCounts.Reset();
    ReflectionCountsBackup.Reset();
    ReflectionStoreSize.Reset();
}

// The next display of the model starts the contour settings on the box of
// the atoms the display list placed, sectioned across its thinnest side.
TEST_F(DisplayListTest, NextDisplayStartsTheContourBoxOnTheModel) {
    FillDisplayList(0);
    const int32_t n = Display2D.DisplayAtomCount;
    ASSERT_EQ(n, 45);
    std::array<float, 3> lo{99, 99, 99}, hi{-99, -99, -99};
    for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], Atomi.AtPosition(k + 1, i));
            hi[k] = std::max(hi[k], Atomi.AtPosition(k + 1, i));
        }
    std::optional<ContourStartValues> handed;
    ModelDisplayServices.StartContourSettings = [&](const ContourStartValues& v) { handed = v; };
    InitModelDisplay();
    ModelDisplayServices.Reset();
    ASSERT_TRUE(handed.has_value());
    int axis = 1;
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(handed->Limits[2 * k], lo[k]);
        EXPECT_FLOAT_EQ(handed->Limits[2 * k + 1], hi[k]);
        EXPECT_NEAR(handed->BoxCentre[k], (lo[k] + hi[k]) / 2, 1e-6f);
        const auto side = [&](std::size_t j) { return CrystalData.cell(static_cast<int>(j) + 1) * (hi[j] - lo[j]); };
        if (side(k) < side(static_cast<std::size_t>(axis - 1))) axis = static_cast<int>(k) + 1;
    }
    EXPECT_EQ(handed->SectionAxis, axis);
}

} // namespace
} // namespace vek
