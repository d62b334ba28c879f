// The final phase error of a known large structure: the phases of the
// final MTZ file, read by the labels of a refined model or else by those of
// the phasing, against the reference phases; an "ERROR" box for a file
// with neither.
#include "core/reflections/tests/ReflTestSupport.h"

#include "core/data/ModelCounts.h"
#include "core/gui_bridge/FinalSummary.h"
#include "core/reflections/MtzWriting.h"
#include "core/util/RunFlags.h"

#include <cmath>
#include <regex>

namespace vek {
namespace {

using refltest::QuietListing;

class FinalPhaseError : public QuietListing {
protected:
    void SetUp() override {
        QuietListing::SetUp();
        FinalSummaryInputs.Reset();
        AtomCounts.Reset();
        RunFlags.GraphicsWanted = 0;
        ASSERT_EQ(refltest::UseSpaceGroup("p -1"), 0);
        // The reflections of one hemisphere to 2.5 A, phases 0 or 180 by a
        // fixed rule, kept as the reference phases of the stored list.
        for (int h = 0; h <= 4; ++h)
            for (int k = -4; k <= 4; ++k)
                for (int l = -4; l <= 4; ++l) {
                    if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                    const float s2 = (h * h / 100.0f + k * k / 121.0f + l * l / 144.0f) / 4.0f;
                    if (s2 > 0.04f) continue;
                    hkl_.push_back({h, k, l});
                    reference_.push_back((h * 7 + k * 3 + l * 5 + 100) % 3 == 0 ? 180 : 360);
                }
        const int n = static_cast<int>(hkl_.size());
        ReflectionCounts.NStored = n;
        ReflectionCounts.nrefl = n;
        ReflectionCounts.NPhasing = n;
        ReflectionCounts.FSelect = 1.0e9f;
        ReflectionCounts.WilsonK = 1.0f;
        ReflectionStoreSize.nreflDim = n;
        AllocRiflessiNew(1);
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            for (int c = 1; c <= 3; ++c) RiflessiNew.RnIndices(c, ii) = hkl_[ii - 1][static_cast<std::size_t>(c - 1)];
            RiflessiNew.RnEObs(ii) = 1.0f;
            RiflessiNew.RnFObs(ii) = 10.0f;
            RiflessiNew.RnSigmaF(ii) = 1.0f;
            RiflessiNew.RnS2(ii) = 0.01f;
            RiflessiNew.RnPhaseCode(ii) = 1;
            RiflessiNew.RnPhase2(ii) = reference_[ii - 1];
        }
        ReflectionCounts.PhasesPresent = 1;
        SaveReflectionCounts();
        ReflectionDataState = 1;
    }
    void TearDown() override {
        for (const auto& f : files_) std::remove(f.c_str());
        AllocRiflessi(2);
        AllocRiflessiNew(2);
        FinalSummaryInputs.Reset();
        ReflectionCounts.Reset();
        QuietListing::TearDown();
    }
    // An MTZ file of the reflections with H K L F SIGF and, per label set,
    // a phase, a weight and a calculated amplitude; the first `flipped`
    // phases of a set with flip true are turned by 180 degrees.
    std::string WriteFile(const std::string& tag, const std::vector<std::pair<int, bool>>& sets) {
        const std::string name = std::string(::testing::TempDir()) + "vek_final_mpe_" + tag + ".mtz";
        files_.push_back(name);
        std::vector<std::string> labels{"H", "K", "L", "F", "SIGF"}, types{"H", "H", "H", "F", "Q"};
        for (const auto& [set, flip] : sets) {
            for (int c = 5; c <= 7; ++c) labels.push_back(FinalMtzLabels[set][c]);
            types.insert(types.end(), {"P", "W", "F"});
        }
        std::vector<float> table;
        for (std::size_t i = 0; i < hkl_.size(); ++i) {
            for (int c = 0; c < 3; ++c) table.push_back(static_cast<float>(hkl_[i][static_cast<std::size_t>(c)]));
            table.insert(table.end(), {10.0f, 1.0f});
            for (const auto& [set, flip] : sets) {
                const int phase = (reference_[i] + (flip && static_cast<int>(i) < kFlipped ? 180 : 0)) % 360;
                table.insert(table.end(), {static_cast<float>(phase), 1.0f, 9.0f});
            }
        }
        int status = 0;
        WriteMtzTable(name, "final", "xtal", "set", labels, types, table, 3, status);
        EXPECT_EQ(status, 0) << Listing();
        return name;
    }
    void ClearListing() {
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
    }
    // The error of the "Final MPE" line, -1 without one.
    float FinalMpe() {
        std::smatch m;
        const std::string text = Listing();
        static const std::regex line("Final MPE = +([0-9.]+) +([0-9]+)");
        return std::regex_search(text, m, line) ? std::stof(m[1]) : -1.0f;
    }
    static constexpr int kFlipped = 6;
    std::vector<std::array<int, 3>> hkl_;
    std::vector<int> reference_;
    std::vector<std::string> files_;
};

TEST_F(FinalPhaseError, ReadsTheRefinedLabelsFirstThenThoseOfThePhasing) {
    const float flippedError = 180.0f * kFlipped / static_cast<float>(hkl_.size());
    const struct {
        const char* name;
        std::vector<std::pair<int, bool>> sets;
        float error; // -1: the error box
    } cases[] = {
        {"refined labels", {{0, true}}, flippedError},
        {"phasing labels only", {{1, true}}, flippedError},
        {"both: the refined ones count", {{0, false}, {1, true}}, 0.0f},
        {"neither", {}, -1.0f},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = WriteFile(std::to_string(index++), c.sets);
        ClearListing();
        FinalPhaseErrorFromMtz(name);
        if (c.error < 0) {
            EXPECT_NE(Flat().find("Error reading MTZ file " + name), std::string::npos) << Listing();
            EXPECT_FLOAT_EQ(FinalMpe(), -1.0f);
        } else {
            EXPECT_NEAR(FinalMpe(), c.error, 0.01f) << Listing();
            EXPECT_EQ(Listing().find("ERROR"), std::string::npos);
        }
    }
}

// The summary reads the file back only for a large structure solved ab
// initio with reference phases.
TEST_F(FinalPhaseError, OnlyALargeKnownStructureSolvedAbInitioIsCompared) {
    const std::string name = WriteFile("summary", {{1, false}});
    const struct {
        const char* name;
        int32_t family, sizeClass, known;
        bool compared;
    } cases[] = {
        {"large, ab initio, known", 0, 4, 1, true},
        {"small structure", 0, 3, 1, false},
        {"phases not known", 0, 5, 0, false},
        {"substructure", 1, 5, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReflectionCounts.DerivativeKind = c.family;
        ReflectionCounts.SizeClass = c.sizeClass;
        ReflectionCounts.PhasesPresent = c.known;
        FinalSummaryInputs.Reset();
        FinalSummaryInputs.CurrentModelLoaded = 1;
        FinalSummaryInputs.FinalMtzName = name;
        ClearListing();
        int32_t result = 0;
        ShowFinalSummary(0, result);
        if (c.compared) EXPECT_NEAR(FinalMpe(), 0.0f, 0.01f) << Listing();
        else EXPECT_FLOAT_EQ(FinalMpe(), -1.0f) << Listing();
    }
}

} // namespace
} // namespace vek
