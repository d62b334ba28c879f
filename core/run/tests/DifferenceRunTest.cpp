// Whole runs of the difference section: sucrose phased from its refined
// model less three atoms; the difference Fourier must offer the three
// missing atoms as its highest new peaks, and the model grows by the
// accepted peaks.
#include "RunTestSupport.h"

#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/maps/FourierSetup.h"
#include "core/fourier/FourierProcedure.h"
#include "core/fourier/ReferenceComparison.h"
#include "core/maps/MapArea.h"
#include "core/model/Display2D.h"
#include "core/reflections/DataSettings.h"

#include <cmath>
#include <set>

namespace vek::testing {
namespace {

// The atoms the model leaves out, with their positions in sucrose.res.
struct Removed {
    const char* label;
    float x, y, z;
};
constexpr Removed kRemoved[] = {{"O20", 0.316258f, 0.843499f, 0.212242f},
                                {"C22", 0.369616f, 0.745723f, 0.124248f},
                                {"C25", 0.127952f, 0.876577f, 0.176063f}};

// sucrose.res without the removed atoms (and their continuation lines),
// and without the extra labels given.
std::string ModelLessThree(const std::vector<std::string>& extra = {}) {
    const std::string res = ReadText(fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures" / "sucrose.res");
    std::istringstream in(res);
    std::string line, out;
    bool skip = false;
    while (std::getline(in, line)) {
        const bool continued = !line.empty() && line.find_last_not_of(" \r") != std::string::npos &&
                               line[line.find_last_not_of(" \r")] == '=';
        if (skip) {
            skip = continued;
            continue;
        }
        std::istringstream words(line);
        std::string first;
        words >> first;
        bool drop = false;
        for (const Removed& r : kRemoved) drop = drop || first == r.label;
        for (const std::string& e : extra) drop = drop || first == e;
        if (drop) {
            skip = continued;
            continue;
        }
        out += line + "\n";
    }
    return out;
}

class DifferenceRun : public ModelRun {
protected:
    void SetUp() override {
        ModelRun::SetUp();
        if (IsSkipped()) return;
        FourierSetup.Reset();
        FourierSettings.Reset();
        CopySucroseFile("sucrose.hkl");
        WriteText(dir_ / "less3.res", ModelLessThree());
    }
    void TearDown() override {
        // The cell given with the data must not pass to the next run.
        DataSettings.Reset();
        FourierSetup.Reset();
        FourierSettings.Reset();
        ModelRun::TearDown();
    }
    static std::string Job(const std::string& afterData) {
        return "%job Sucrose difference Fourier\n%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\n"
               "spac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\nknow less3.res\n" +
               afterData + "%end\n";
    }
};

TEST_F(DifferenceRun, OffersTheThreeMissingAtomsAndTheModelGrows) {
    WriteText(dir_ / "job.vek", Job("%import less3.res\n%difference\n"));
    ASSERT_EQ(Run({"job.vek", "job.out"}), 0);
    const std::string out = ReadText(dir_ / "job.out");
    for (const char* text : {"Fourier routine", " Fourier synthesis map (vers. 0710)", " Difference fourier",
                             " No of peaks to be searched      30", " Map limits   :", "Number of grid points:",
                             " Number of reflections used ", " (independent =", " values of difference_rho",
                             " Having root_mean_square =", "Old atoms list", "Fourier peaks", "  new peak(s) found"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(out.find(text), std::string::npos);
    }
    EXPECT_NE(out.find(std::string(131, '+')), std::string::npos);
    EXPECT_EQ(out.find("not available in this build.\n Korvan"), std::string::npos);
    // 42 old atoms, then the 30 accepted peaks, the highest first.
    ASSERT_EQ(AtomCounts.AtomCount, 42 + 30);
    std::set<int> found;
    for (const Removed& r : kRemoved) {
        SCOPED_TRACE(r.label);
        float best = 1e9f;
        int which = 0;
        for (int i = 43; i <= AtomCounts.AtomCount; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const Vec3f p(Atomi.AtPosition(1, ii), Atomi.AtPosition(2, ii), Atomi.AtPosition(3, ii));
            for (int n = 1; n <= SymmetryData.opCount; ++n) {
                Vec3f diff;
                const float d = ShortestDistance(ApplySymmetry(Vec3f(r.x, r.y, r.z), n, 1.0f, 1), p, diff);
                if (d < best) {
                    best = d;
                    which = i;
                }
            }
        }
        EXPECT_LT(best, 0.3f);
        EXPECT_LE(which, 45) << "the missing atom is among the three highest new peaks";
        found.insert(which);
    }
    EXPECT_EQ(found.size(), 3u);
}

TEST_F(DifferenceRun, WithoutAModelEveryPeakIsNew) {
    WriteText(dir_ / "job.vek", Job("%difference\n"));
    ASSERT_EQ(Run({"job.vek", "job.out"}), 0);
    const std::string out = ReadText(dir_ / "job.out");
    EXPECT_NE(out.find(" No. of atoms in model.....       0"), std::string::npos);
    EXPECT_NE(out.find("             30  new peak(s) found"), std::string::npos);
    EXPECT_EQ(AtomCounts.AtomCount, 30);
}

TEST_F(DifferenceRun, MapAroundTheSelectedAtomFindsItsHydrogen) {
    // O23 (atom 3) without its H23: the difference map around O23 holds
    // the hydrogen atom 0.5 to 1.2 Å from it.
    WriteText(dir_ / "less3.res", ModelLessThree({"H23"}));
    WriteText(dir_ / "job.vek", Job("%import less3.res\n"));
    ASSERT_EQ(Run({"job.vek", "job.out"}), 0);
    ASSERT_EQ(AtomCounts.AtomCount, 41);
    FourierServices.WriteRoutineBanner = [](std::string_view name) { WriteListing(" routine " + std::string(name)); };
    std::FILE* listing = std::fopen((dir_ / "dialog.out").c_str(), "w");
    AttachUnit(6, listing);
    Display2D.SelectionList = {3};
    Display2D.SelectionCount = 1;
    int32_t status = 0;
    FourierFromDialog(status, {3, 5, 1, 0, 2, 25});
    AttachUnit(6, nullptr);
    std::fclose(listing);
    Display2D.SelectionList.clear();
    Display2D.SelectionCount = 0;
    FourierServices.Reset();
    const std::string out = ReadText(dir_ / "dialog.out");
    EXPECT_NE(out.find(" routine User Defined Fourier"), std::string::npos);
    EXPECT_NE(out.find("Starting section:"), std::string::npos);
    EXPECT_NE(out.find(" Picchi scanRho "), std::string::npos);
    EXPECT_EQ(status, 0);
    // One of the new peaks after the 41 old atoms is the hydrogen atom.
    ASSERT_GE(AtomCounts.AtomCount, 42);
    const Vec3f h(0.182872f, 0.542934f, -0.037727f);
    float best = 1e9f;
    for (int i = 42; i <= AtomCounts.AtomCount; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        Vec3f diff;
        best = std::min(best, ShortestDistance(h, Vec3f(Atomi.AtPosition(1, ii), Atomi.AtPosition(2, ii), Atomi.AtPosition(3, ii)), diff));
    }
    EXPECT_LT(best, 0.3f);
}

TEST_F(DifferenceRun, ObservedFourierPeaksLieOnTheModelAtoms) {
    // The whole model phases the data; an observed Fourier over the cell
    // finds its 23 heavier atoms (cctbx's map of the same data puts its
    // peaks within 0.05 Å of them).
    fs::copy_file(fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures" / "sucrose.res", dir_ / "full.res");
    WriteText(dir_ / "job.vek",
              "%job Sucrose Fourier\n%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\nspac P 1 21 1\n"
              "cont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\nknow full.res\n%import full.res\n%end\n");
    ASSERT_EQ(Run({"job.vek", "job.out"}), 0);
    ASSERT_EQ(AtomCounts.AtomCount, 45);
    std::FILE* listing = std::fopen((dir_ / "fourier.out").c_str(), "w");
    AttachUnit(6, listing);
    int32_t status = 0;
    FourierFromDialog(status, {1, 5, 10, 0, -1, 33});
    AttachUnit(6, nullptr);
    std::fclose(listing);
    const std::string out = ReadText(dir_ / "fourier.out");
    EXPECT_NE(out.find(" Observed fourier"), std::string::npos);
    // Matched peak lines: "  Qn ... <old label> <number> x y z B <distance>".
    std::istringstream in(out.substr(out.find("Fourier peaks")));
    std::string line;
    std::set<std::string> found;
    while (std::getline(in, line)) {
        if (line.size() < 130 || line.rfind("  Q", 0) != 0) continue;
        const std::string old(Trimmed(line.substr(73, 8)));
        const float distance = std::stof(line.substr(line.size() - 10));
        if (!old.empty() && old[0] != 'H' && distance < 0.1f) found.insert(old);
    }
    EXPECT_GE(found.size(), 22u) << out.substr(out.find("Fourier peaks"), 4000);
}

TEST_F(DifferenceRun, AboveListingLevelTwoThePeaksAreListedForTheReferenceComparison) {
    ReferenceComparisonInputs.ListingLevel = 3;
    WriteText(dir_ / "job.vek", Job("%difference\n"));
    const int rc = Run({"job.vek", "job.out"});
    ReferenceComparisonInputs.Reset();
    ASSERT_EQ(rc, 0);
    const std::string out = ReadText(dir_ / "job.out");
    const auto at = out.find(" ----lista mia");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(out.find("\n    1", at), std::string::npos);
    EXPECT_NE(out.find(" " + std::string(21, '-') + "\n", at), std::string::npos);
}

} // namespace
} // namespace vek::testing
