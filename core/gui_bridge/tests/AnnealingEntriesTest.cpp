// The core side of the global-optimisation dialog: the program defaults
// of the settings, the reflection count of a resolution (refused below the
// data), the preparation's refusals and its hand-over of the set-up's
// fragments, the run that keeps the dialog's records and refuses a model
// without atoms or amplitudes, and a displaced sucrose model annealed back
// onto its place from the dialog's records.
#include "core/maps/tests/MapsTestSupport.h"

#include "core/anneal/tests/SucroseAnnealData.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/model/CrystalGeometry.h"
#include "core/reflections/CellContent.h"
#include "core/run/RunState.h"

#include <filesystem>
#include <unistd.h>
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/gui_bridge/AnnealingEntries.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

std::vector<int32_t> Sizes;
int FragmentsReceived = 0;

class AnnealingEntriesTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override {
        Clear();
        if (Riflessi.hkl.allocated()) AllocRiflessi(2);
    }
    static void Clear() {
        SaSettings.Reset();
        SaMoveOptions.Reset();
        SaCycleOptions.Reset();
        AntiBumpSettings.Reset();
        SaDialogHooks = {};
        SaSetupHooks = {};
        ReflectionCounts.Reset();
        ReflectionStoreSize.nreflDim = 0;
        ReflectionDataState = 0;
        AtomCounts.AtomCount = 0;
        ResetMessageTexts();
        ReleaseSaDialog();
    }
    // Reflections of d = 1, 2, 2, 3 Å.
    static void Load() {
        ReflectionStoreSize.nreflDim = 4;
        ReflectionCounts.nrefl = 4;
        AllocRiflessi(1);
        const float d[4] = {1, 2, 2, 3};
        for (int i = 1; i <= 4; ++i) Riflessi.sinTheta2(static_cast<std::size_t>(i)) = 0.25f / (d[i - 1] * d[i - 1]);
        ReflectionDataState = 2;
    }
};

TEST_F(AnnealingEntriesTest, DefaultsCountsAndTheRun) {
    EXPECT_EQ(SaSettings.Int(13), 1);
    EXPECT_EQ(SaSettings.Int(16), 10);
    EXPECT_EQ(SaSettings.Int(38), 1);
    EXPECT_EQ(SaSettings.Int(39), SaTrue);
    EXPECT_EQ(SaSettings.Int(40), 2);
    EXPECT_FLOAT_EQ(SaSettings.Real(41), -1.0f);
    EXPECT_FLOAT_EQ(AntiBumpSettings.Scale, 0.7f);

    SaSettingsBlock s;
    SaMoveOptionsBlock m;
    SaCycleOptionsBlock c;
    AntiBumpSettingsBlock b;
    float lower = 0, upper = 0;
    EXPECT_EQ(PrepareSaDialog(lower, upper, s, m, c, 1, b), -1);
    EXPECT_EQ(Trimmed(MessageText), "No reflections loaded !!!");
    Load();
    ResetMessageTexts();
    EXPECT_EQ(PrepareSaDialog(lower, upper, s, m, c, 1, b), -1);
    EXPECT_EQ(Trimmed(MessageText), "No starting model for Simulated Annealing.");

    AtomCounts.AtomCount = 3;
    SaSetupHooks.DescribeModel = [](std::vector<SaFragmentData>& f, std::vector<SaTorsionData>& t) {
        f.resize(2);
        f[0].Atoms = {1, 2};
        f[1].Atoms = {3};
        t.resize(1);
        t[0].Value = 45;
    };
    SaDialogHooks.ReceiveModel = [](const std::vector<int32_t>& sizes, int, int, float) { Sizes = sizes; };
    SaDialogHooks.ReceiveFragment = [](int, const SaFragmentData&) { ++FragmentsReceived; };
    EXPECT_EQ(PrepareSaDialog(lower, upper, s, m, c, 1, b), 3);
    EXPECT_FLOAT_EQ(lower, 1.0f);
    EXPECT_FLOAT_EQ(upper, 3.0f);
    EXPECT_FLOAT_EQ(s.Real(12), 2.0f); // no resolution chosen: 2 Å
    EXPECT_EQ(Sizes, (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(FragmentsReceived, 2);
    SaTorsionData t;
    ASSERT_TRUE(GetTorsionRow(1, t));
    EXPECT_FLOAT_EQ(t.Value, 45.0f);
    EXPECT_FALSE(GetTorsionRow(2, t));

    struct Case {
        float resolution;
        int count, error;
    };
    for (const Case& k : {Case{2.0f, 3, 0}, Case{1.0f, 4, 0}, Case{3.0f, 1, 0}, Case{0.5f, 3, 1}}) {
        SCOPED_TRACE(k.resolution);
        int count = -1, error = -1;
        float twoTheta = -1;
        CountReflectionsToResolution(k.resolution, count, twoTheta, error);
        EXPECT_EQ(count, k.count);
        EXPECT_EQ(error, k.error);
        EXPECT_EQ(twoTheta, 0.0f);
    }

    s.SetInt(16, 3);
    c.SetInt(2, 25);
    b.Mode = 2;
    RunSaFromDialog(s, m, c, 0.3f, b);
    EXPECT_EQ(Trimmed(MessageText), "Simulated Annealing: no parameter to refine or no reflections within the resolution.");
    EXPECT_EQ(SaSettings.Int(16), 3);
    EXPECT_EQ(SaCycleOptions.Int(2), 25);
    EXPECT_EQ(AntiBumpSettings.Mode, 2);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// Sucrose with its glucose half displaced: the dialog's run with that half
// as the one free fragment brings it back and makes it the current model.
class SucroseFromDialog : public mapstest::MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        SaSettings.Reset();
        SaMoveOptions.Reset();
        SaCycleOptions.Reset();
        AntiBumpSettings.Reset();
        ResetMessageTexts();
        ASSERT_TRUE(ReadSucrose(data));
        // The solution files go to a scratch folder.
        scratch_ = std::filesystem::temp_directory_path() / ("vek_sa_" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch_);
        WorkFileNames.ProjectStem = (scratch_ / "sucrose").string();
        mapstest::SetCellEdges(data.cell[0], data.cell[1], data.cell[2], data.cell[3], data.cell[4], data.cell[5]);
        mapstest::InterpretGroup("P 1 21 1");
        ASSERT_EQ(InstallCellContent({{"C", 24}, {"O", 22}}), "");
        const int nr = static_cast<int>(data.reflections.size());
        ReflectionStoreSize.nreflDim = nr;
        AllocRiflessi(1);
        ReflectionCounts.nrefl = nr;
        ReflectionDataState = 2;
        for (int i = 1; i <= nr; ++i) {
            const auto& r = data.reflections[static_cast<std::size_t>(i - 1)];
            for (int k = 0; k < 3; ++k) Riflessi.hkl(static_cast<std::size_t>(k + 1), static_cast<std::size_t>(i)) = r.Hkl[k];
            Riflessi.fObs(i) = r.Fobs;
            Riflessi.sinTheta2(i) = ReflectionS2Of(r.Hkl[0], r.Hkl[1], r.Hkl[2]);
        }
        const int na = static_cast<int>(data.atoms.size());
        AtomCounts.AtomCapacity = na;
        AllocAtomi(1);
        AtomCounts.AtomCount = na;
        for (int i = 1; i <= na; ++i) {
            const auto& a = data.atoms[static_cast<std::size_t>(i - 1)];
            const auto k = static_cast<std::size_t>(i);
            for (int c = 1; c <= 3; ++c) Atomi.AtPosition(static_cast<std::size_t>(c), k) = a.Position(c);
            Atomi.AtPosition(5, k) = 1.0f;
            Atomi.AtBiso(k) = a.Biso;
            Atomi.AtCode(k) = (a.AtomicNumber == 6 ? 1 : 2) * 10000 + i;
            Atomi.AtLabel.Set(i, a.Label);
            if (a.Label == "O10" || a.Label.rfind("C1", 0) == 0 || a.Label == "O12" || a.Label == "O13" ||
                a.Label == "O14" || a.Label == "O16")
                half.push_back(i);
        }
    }
    void TearDown() override {
        SaSetupHooks = {};
        ReleaseSaDialog();
        AtomCounts.AtomCount = 0;
        AllocAtomi(2);
        AllocRiflessi(2);
        ReflectionDataState = 0;
        WorkFileNames.ProjectStem.clear();
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
        MapsTest::TearDown();
    }
    std::filesystem::path scratch_;
    // The dialog prepared with the free half as the one fragment (box and
    // orientation range from the fixture's words below).
    void Prepare() {
        SaSetupHooks.DescribeModel = [](std::vector<SaFragmentData>& fragments, std::vector<SaTorsionData>&) {
            SaFragmentData g;
            g.Atoms = FreeHalf;
            g.Refine = {1, 1, 1, 1, 1, 1};
            g.Lower = BoxLow, g.Upper = BoxHigh;
            g.Rotation = FreeRotation;
            fragments = {g};
        };
        float lower = 0, upper = 0;
        ASSERT_EQ(PrepareSaDialog(lower, upper, s, m, cy, 1, b), 23);
    }
    SucroseData data;
    std::vector<int32_t> half;
    SaSettingsBlock s;
    SaMoveOptionsBlock m;
    SaCycleOptionsBlock cy;
    AntiBumpSettingsBlock b;
    static inline std::vector<int32_t> FreeHalf;
    static inline std::array<float, 3> BoxLow{}, BoxHigh{};
    static inline std::array<float, 2> FreeRotation{};
};


TEST_F(SucroseFromDialog, TheDisplacedHalfComesBack) {
    ASSERT_EQ(half.size(), 11u);
    // The half moved 0.6 Å along a and turned by 14° about its centroid
    // (about z: the first rotation parameter 0.54).
    Vec3f c(0, 0, 0);
    for (int32_t i : half) c = c + data.atoms[static_cast<std::size_t>(i - 1)].Position;
    c = c * (1.0f / 11.0f);
    const Mat3f q = RotationFromUniform(0.54f, 0.5f, 0.0f);
    const Mat3f& o = CrystalData.orthMatrixAX;
    const Mat3f& f = CrystalData.fracMatrixAX;
    for (int32_t i : half) {
        const auto k = static_cast<std::size_t>(i);
        Vec3f x(Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k));
        x = f * (q * (o * x - o * c) + o * c) + Vec3f(0.08f, 0, 0);
        for (int m = 1; m <= 3; ++m) Atomi.AtPosition(static_cast<std::size_t>(m), k) = x(m);
    }
    FreeHalf = half;
    for (int k = 0; k < 3; ++k) BoxLow[k] = c(k + 1) - 0.12f, BoxHigh[k] = c(k + 1) + 0.12f;
    FreeRotation = {0.0f, 0.2f};
    Prepare();
    if (HasFatalFailure()) return;
    s.SetReal(12, 1.3f);
    s.SetInt(16, 1);
    s.SetInt(38, 7);
    m.SetReal(1, 2.0f);
    m.SetReal(2, 0.8f);
    m.SetInt(5, 5);
    m.SetInt(9, 0);
    m.SetInt(10, 0);
    cy.SetInt(2, 40);
    RunSaFromDialog(s, m, cy, 0.3f, b);
    EXPECT_EQ(s.Int(1), 6);
    double sum = 0;
    for (int32_t i : half) {
        const auto k = static_cast<std::size_t>(i);
        const Vec3f d = o * (Vec3f(Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k)) -
                             data.atoms[k - 1].Position);
        sum += d(1) * d(1) + d(2) * d(2) + d(3) * d(3);
    }
    EXPECT_LT(std::sqrt(sum / 11.0), 0.1);
    const std::string out = Listing();
    EXPECT_NE(out.find(" Number of parameters:         6"), std::string::npos);
    EXPECT_NE(out.find(" Number of used reflections:   "), std::string::npos);
    EXPECT_NE(out.find(" Best run: 1"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(scratch_ / "sucrose_best1.cif"));
    // The fixed half did not move.
    EXPECT_EQ(Atomi.AtPosition(1, 2), data.atoms[1].Position(1));
}

TEST_F(SucroseFromDialog, RandomStartMovesOnlyTheFreeFragment) {
    FreeHalf = half;
    for (int k = 0; k < 3; ++k) BoxLow[k] = 0.0f, BoxHigh[k] = 1.0f;
    FreeRotation = {0.0f, 0.0f};
    Prepare();
    if (HasFatalFailure()) return;
    const Mat3f& o = CrystalData.orthMatrixAX;
    auto position = [](int32_t i) {
        const auto k = static_cast<std::size_t>(i);
        return Vec3f(Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k));
    };
    auto length = [&](const Vec3f& v) {
        const Vec3f c = o * v;
        return std::sqrt(c(1) * c(1) + c(2) * c(2) + c(3) * c(3));
    };
    const float span = length(position(half.front()) - position(half.back()));
    const Vec3f before = position(half.front());
    RandomizeSaParameters();
    EXPECT_GT(length(position(half.front()) - before), 1e-3f);
    EXPECT_NEAR(length(position(half.front()) - position(half.back())), span, 1e-3f);
    for (int32_t i = 1; i <= 23; ++i)
        if (std::find(half.begin(), half.end(), i) == half.end()) EXPECT_EQ(position(i)(1), data.atoms[static_cast<std::size_t>(i - 1)].Position(1));
}

TEST_F(SucroseFromDialog, WithoutASetUpTheFragmentsComeFromTheBonds) {
    static std::vector<int32_t> sizes;
    sizes.clear();
    SaDialogHooks.ReceiveModel = [](const std::vector<int32_t>& s, int, int, float) { sizes = s; };
    float lower = 0, upper = 0;
    ASSERT_EQ(PrepareSaDialog(lower, upper, s, m, cy, 1, b), 23);
    SaDialogHooks = {};
    // Sucrose is one molecule: one fragment of its 23 atoms, listed.
    EXPECT_EQ(sizes, std::vector<int32_t>{23});
    const std::string out = Listing();
    EXPECT_NE(out.find("List of fragments"), std::string::npos);
    EXPECT_NE(out.find("     1       6               O10,O1,O20,"), std::string::npos) << out;
    // Its rotatable bonds are the torsion rows, each at its angle.
    EXPECT_NE(out.find("List of Internal DOFs"), std::string::npos);
    SaTorsionData t;
    ASSERT_TRUE(GetTorsionRow(1, t));
    EXPECT_EQ(t.Refine, 1);
    EXPECT_EQ(t.Lower, -180.0f);
    EXPECT_NE(t.Value, 0.0f);
}

TEST_F(SucroseFromDialog, TheAntiBumpRowsAreTheModelsElementPairs) {
    static std::vector<std::array<float, 4>> rows; // state, distance, za, zb
    rows.clear();
    SaDialogHooks.ResetRestraints = [](int n) { rows.assign(static_cast<std::size_t>(n), {}); };
    SaDialogHooks.ReceiveRestraint = [](int i, int32_t state, float d, const std::vector<int32_t>& z) {
        rows[static_cast<std::size_t>(i)] = {static_cast<float>(state), d, static_cast<float>(z[0]), static_cast<float>(z[1])};
    };
    FreeHalf = half;
    BoxLow = {0, 0, 0}, BoxHigh = {1, 1, 1};
    FreeRotation = {0.0f, 1.0f};
    Prepare();
    if (HasFatalFailure()) return;
    SaDialogHooks = {};
    // C and O: C-C, C-O, O-O, all inactive.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][2], 6.0f);
    EXPECT_EQ(rows[2][3], 8.0f);
    for (const auto& r : rows) EXPECT_EQ(r[0], -4.0f);
    // O-O active at 2.8 Å: every pair of the 11 oxygens (each with itself
    // too) is restrained at 2.8 x 0.7.
    SetBumpPair(3, 2.8f, 4);
    b.Mode = 2;
    b.Scale = 0.7f;
    s.SetInt(16, 1);
    m.SetInt(9, 0);
    m.SetInt(10, 0);
    m.SetInt(5, 1);
    cy.SetInt(2, 1);
    RunSaFromDialog(s, m, cy, 0.3f, b);
    EXPECT_NE(Listing().find(" Anti-bump restraints: 66"), std::string::npos);
}

} // namespace
} // namespace vek

#include "core/gui_bridge/RunStatus.h"
#include "core/util/RunFlags.h"

namespace vek {
namespace {

// With the main window up, a "sannel" section asks for the dialog and runs
// nothing; the dialog opened for it reads the section's directives into
// its records, its wrong line named by the directives-file line, and the
// dialog's run takes the section's restraints. Without the window (or in
// an automatic run) the section runs at once.
TEST_F(SucroseFromDialog, ASectionIsHandedToTheDialogWithTheWindowUp) {
    static int requests = 0;
    requests = 0;
    RunStatusServices.RequestAnnealingDialog = [] { ++requests; };
    RunFlags.GuiUp = 1;
    const std::vector<std::string> lines = {"NRUN 2", "RAND 17", "TEMP 1.5", "TFAC 0.7", "NITE 3", "ALGO 3", "NCYC 9",
                                            "RESM 1.4", "COST 2", "SHIF O10 0.4", "RES C11 O1 1.43 0.02", "FIXR C11"};
    const std::vector<std::string> where = {"job.vek, line 4", "job.vek, line 5", "job.vek, line 6", "job.vek, line 7",
                                            "job.vek, line 8", "job.vek, line 9", "job.vek, line 10", "job.vek, line 11",
                                            "job.vek, line 12", "job.vek, line 13", "job.vek, line 14", "job.vek, line 15"};
    const std::size_t listed = Listing().size();
    EXPECT_EQ(RunSaSection(lines, "sannel section", where), 0);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(Listing().find("Best run", listed), std::string::npos);
    float lower = 0, upper = 0;
    ASSERT_EQ(PrepareSaDialog(lower, upper, s, m, cy, 0, b), 23);
    EXPECT_EQ(Trimmed(MessageText), "job.vek, line 15: Error in directive fixrotation");
    EXPECT_EQ(s.Int(16), 2);
    EXPECT_EQ(s.Int(38), 17);
    EXPECT_EQ(s.Int(13), 2);
    EXPECT_FLOAT_EQ(s.Real(12), 1.4f);
    EXPECT_EQ(s.Int(39), 0);
    EXPECT_EQ(s.Int(40), 3);
    EXPECT_FLOAT_EQ(m.Real(1), 1.5f);
    EXPECT_EQ(m.Int(9), 0);
    EXPECT_FLOAT_EQ(m.Real(2), 0.7f);
    EXPECT_EQ(m.Int(5), 3);
    EXPECT_EQ(m.Int(10), 0);
    EXPECT_EQ(cy.Int(2), 9);
    EXPECT_EQ(cy.Int(6), 0);
    // Opened again from the menu: nothing of the section is read.
    SaSettings.SetInt(16, 5);
    ASSERT_EQ(PrepareSaDialog(lower, upper, s, m, cy, 1, b), 23);
    EXPECT_EQ(s.Int(16), 5);
    // A section without a wrong line: the dialog's run keeps its restraint.
    std::vector<std::string> good(lines.begin(), lines.end() - 1);
    good[5] = "ALGO 1";
    good[1] = "NITE 1";
    EXPECT_EQ(RunSaSection(good, "sannel section", where), 0);
    ASSERT_EQ(PrepareSaDialog(lower, upper, s, m, cy, 0, b), 23);
    EXPECT_FLOAT_EQ(SaMaximumShift(), 0.4f);
    for (int i = 1; i <= 23; ++i)
        if (data.atoms[static_cast<std::size_t>(i - 1)].Label == "O10") EXPECT_EQ(GetAtomShiftFlag(i, 1), 1);
    s.SetInt(16, 1);
    RunSaFromDialog(s, m, cy, SaMaximumShift(), b);
    EXPECT_NE(Listing().find(" Geometry restraints: 1", listed), std::string::npos) << Listing().substr(listed);
    // Automatic: the section runs at once.
    RunFlags.AutomaticRun = 1;
    const std::size_t before = Listing().size();
    EXPECT_EQ(RunSaSection({"NRUN 1", "NITE 1", "TEMP 0.5", "ALGO 1"}, "sannel section", {}), 0);
    EXPECT_EQ(requests, 2);
    EXPECT_NE(Listing().find("Best run: 1", before), std::string::npos);
    RunFlags.AutomaticRun = 0;
    RunFlags.GuiUp = 0;
    RunStatusServices.RequestAnnealingDialog = nullptr;
}

} // namespace
} // namespace vek
