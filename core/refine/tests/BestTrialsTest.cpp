// The best-trial store: which offered models are kept, loading a kept
// trial, the GUI list, the annealing solutions and the trial file names.
#include "core/refine/BestTrials.h"

#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/Connectivity.h"
#include "core/data/ModelCounts.h"
#include "core/data/ZubiModel.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vek {
namespace {

class BestTrialStore : public ::testing::Test {
protected:
    void SetUp() override {
        BestTrials.Reset();
        CurrentTrialFigures.Reset();
        CurrentModelState.Reset();
        listing_ = ::testing::TempDir() + "best_trials_listing.txt";
        AttachUnit(6, std::fopen(listing_.c_str(), "w"));
    }
    void TearDown() override {
        if (std::FILE* f = UnitStream(6); f && f != stdout) std::fclose(f);
        AttachUnit(6, nullptr);
        BestTrials.Reset();
    }
    std::string Listing() {
        std::fflush(UnitStream(6));
        std::ifstream in(listing_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // A current model of n atoms whose first x is marker, with R and a
    // trial number.
    static void CurrentModel(int n, float marker, float r, int trial) {
        if (!ZubiModel.ModelAtomCount.allocated() || ZubiModel.ModelAtomCount.size() < 2) {
            AllocZubiModel(2);
            AllocConnectivity(99);
            ImportState.ModelSlotCount = 2;
            AtomCounts.AtomCount = 10;
            AllocAtomi(-1);
            AllocZubiModel(0);
            AllocConnectivity(0);
            vek::CurrentModel = 1;
        }
        AtomCounts.AtomCount = n;
        AllocAtomi(-1);
        AtomCounts.AtomCount = n;
        for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
            Atomi.AtPosition(1, i) = i == 1 ? marker : 0.1f * static_cast<float>(i);
            Atomi.AtCode(i) = 10000;
            Atomi.AtLabel.Set(i, "C" + std::to_string(i));
        }
        CurrentModelState.ModelRFactor = r;
        CurrentModelState.ModelTrialNumber = trial;
    }
    static void Offer(int n, float marker, float r, int trial) {
        CurrentModel(n, marker, r, trial);
        StoreCurrentTrial();
        BestTrials.LastStoredTrial = trial;
    }
    // The markers of the stored trials in store order.
    static std::vector<float> Stored() {
        std::vector<float> m;
        for (int i = 0; i < BestTrials.TrialCount; ++i)
            m.push_back(BestTrials.BestTrialStore[static_cast<std::size_t>(i)].Atoms.at(0).X);
        return m;
    }
    std::string listing_;
};

TEST_F(BestTrialStore, OffersKeepTheBestDistinctTrials) {
    struct Offered {
        int atoms;
        float marker, r;
        int trial;
    };
    const struct {
        const char* name;
        int capacity;
        std::vector<Offered> offers;
        std::vector<float> kept;
    } cases[] = {
        {"the same model twice", 3, {{5, 1, 0.25f, 1}, {5, 2, 0.25f, 2}}, {1}},
        {"same R, other atom count", 3, {{5, 1, 0.25f, 1}, {6, 2, 0.25f, 2}}, {1, 2}},
        {"full store, R equal to the worst", 2, {{5, 1, 0.30f, 1}, {5, 2, 0.20f, 2}, {6, 3, 0.30f, 3}}, {1, 2}},
        {"full store, better than the worst", 2, {{5, 1, 0.30f, 1}, {5, 2, 0.20f, 2}, {6, 3, 0.25f, 3}}, {3, 2}},
        {"better model of the last trial", 3, {{5, 1, 0.30f, 1}, {6, 2, 0.20f, 1}}, {2}},
        {"worse model of the last trial", 3, {{5, 1, 0.20f, 1}, {6, 2, 0.30f, 1}}, {1}},
        {"capacity 1", 1, {{5, 1, 0.30f, 1}, {6, 2, 0.20f, 2}, {7, 3, 0.20f, 3}, {8, 4, 0.25f, 4}}, {2}},
        {"capacity 0", 0, {{5, 1, 0.30f, 1}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BestTrials.Reset();
        BestTrials.BestTrialCapacity = c.capacity;
        StoreBestTrials(0, 0);
        for (const auto& o : c.offers) Offer(o.atoms, o.marker, o.r, o.trial);
        EXPECT_EQ(Stored(), c.kept);
    }
}

TEST_F(BestTrialStore, StoredRecordCarriesTheFiguresAndTheModel) {
    BestTrials.BestTrialCapacity = 2;
    BestTrials.TrialFileExtension = "pdb";
    CurrentTrialFigures.PhaseError = 42.5f;
    CurrentTrialFigures.CandidateSpaceGroup = 3;
    StoreBestTrials(0, 0);
    CurrentModel(4, 0.5f, 0.12345f, 17);
    Atomi.AtOccupancy(2) = 0.5f;
    StoreCurrentTrial();
    ASSERT_EQ(BestTrials.TrialCount, 1);
    const ViewerModelSlot& rec = BestTrials.BestTrialStore[0];
    EXPECT_FLOAT_EQ(rec.Value(1), 12.345f);
    EXPECT_EQ(rec.Value(6), 42.5f);
    EXPECT_EQ(rec.Value(7), 17.0f);
    EXPECT_EQ(rec.Value(8), 3.0f);
    EXPECT_EQ(rec.Value(9), 2.0f);
    EXPECT_EQ(rec.Value(10), 0.0f);
    ASSERT_EQ(rec.Atoms.size(), 4u);
    EXPECT_EQ(rec.Atoms[1].Occupancy, 1.0f); // every atom stored with occupancy 1
    EXPECT_EQ(Trimmed(rec.Atoms[3].Label), "C4");
    EXPECT_EQ(BestTrials.TrialKeys[0], (std::array<int32_t, 2>{1235, 4}));
}

// The end of a solve: with the model index before the first record, the
// best kept trial becomes model record 1, which the final model files load.
TEST_F(BestTrialStore, BestTrialFillsTheFirstModelRecord) {
    BestTrials.BestTrialCapacity = 1;
    StoreBestTrials(0, 0);
    Offer(3, 0.7f, 0.30f, 11);
    Offer(4, 0.8f, 0.10f, 12);
    StoreBestTrials(10, 0);
    CurrentModel(2, 0.0f, 0.5f, 99);
    StoreCurrentModel(); // a stale record 1
    vek::CurrentModel = 0;
    StoreBestTrials(2, 0);
    vek::CurrentModel = 1;
    EXPECT_EQ(ZubiModel.ModelAtomCount(1), 4);
    AtomCounts.AtomCount = 0;
    LoadCurrentModel();
    EXPECT_EQ(AtomCounts.AtomCount, 4);
    EXPECT_EQ(Atomi.AtPosition(1, 1), 0.8f);
    EXPECT_EQ(CurrentModelState.ModelTrialNumber, 12);
}

TEST_F(BestTrialStore, KeptTrialsLoadAsTheCurrentModel) {
    BestTrials.BestTrialCapacity = 3;
    StoreBestTrials(0, 0);
    Offer(3, 0.7f, 0.30f, 11);
    Offer(4, 0.8f, 0.10f, 12);
    Offer(5, 0.9f, 0.20f, 13);
    StoreBestTrials(10, 0);
    ASSERT_EQ(BestTrials.TrialList.size(), 3u);

    CurrentModel(1, 0.0f, 0.5f, 99);
    StoreBestTrials(2, 0); // the best: trial 12
    EXPECT_EQ(AtomCounts.AtomCount, 4);
    EXPECT_EQ(Atomi.AtPosition(1, 1), 0.8f);
    EXPECT_FLOAT_EQ(CurrentModelState.ModelRFactor, 0.10f);
    EXPECT_EQ(CurrentModelState.ModelTrialNumber, 12);

    StoreBestTrials(3, 13); // by trial number; the trial number stays
    EXPECT_EQ(AtomCounts.AtomCount, 5);
    EXPECT_EQ(CurrentModelState.ModelTrialNumber, 12);

    StoreBestTrials(6, 1);
    EXPECT_EQ(AtomCounts.AtomCount, 3);
    EXPECT_EQ(CurrentModelState.ModelTrialNumber, 11);
    EXPECT_EQ(BestTrials.TrialLoadedFlag, 1);

    int32_t status = 0;
    StoreBestTrials(6, 4, nullptr, nullptr, nullptr, &status);
    EXPECT_EQ(status, -1);
    StoreBestTrials(3, 77, nullptr, nullptr, nullptr, &status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(AtomCounts.AtomCount, 3); // nothing loaded
    EXPECT_NE(Listing().find("does not exist"), std::string::npos);
}

TEST_F(BestTrialStore, ViewerIsReportedMissingAndNothingChanges) {
    BestTrials.BestTrialCapacity = 1;
    BestTrials.TrialList.resize(1);
    BestTrials.TrialList[0].Atoms.resize(2);
    BestTrials.TrialCount = 1;
    CurrentModel(3, 0.25f, 0.4f, 5);
    int32_t status = 0;
    ShowBestTrialInViewer(1);
    StoreBestTrials(9, 1, nullptr, nullptr, nullptr, &status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Listing().find("viewer is not available in this build"), std::string::npos);
    EXPECT_EQ(AtomCounts.AtomCount, 3);
    EXPECT_EQ(Atomi.AtPosition(1, 1), 0.25f);
    EXPECT_EQ(CurrentModelState.ModelTrialNumber, 5);
}

TEST_F(BestTrialStore, AnnealingSolutionsBecomeTrialsOfKindThree) {
    ModelSlotArray solutions(2);
    solutions[0].SetValue(5, 7.9f);
    solutions[1].SetValue(5, 12.2f);
    solutions[1].Atoms.resize(3);
    TakeAnnealingTrials(solutions);
    EXPECT_EQ(BestTrials.TrialCount, 2);
    EXPECT_EQ(BestTrials.BestTrialCapacity, 2);
    EXPECT_EQ(BestTrials.TrialFileExtension, "cif");
    EXPECT_EQ(BestTrials.TrialList[0].Value(7), 7.0f);
    EXPECT_EQ(BestTrials.TrialList[1].Value(7), 12.0f);
    EXPECT_EQ(BestTrials.TrialList[1].Value(9), 3.0f);
    EXPECT_EQ(BestTrials.TrialList[1].Atoms.size(), 3u);

    BestTrials.ProjectBinName = Padded("anneal.bin", 80);
    std::vector<int32_t> numbers;
    std::vector<float> r;
    std::vector<TrialListEntry> entries;
    StoreBestTrials(5, 0, &numbers, &r, &entries);
    EXPECT_EQ(numbers, (std::vector<int32_t>{8, 12})); // flag 5 rounded for kind 3
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Text.substr(0, static_cast<std::size_t>(entries[0].Length)), "anneal_best7.cif");
    EXPECT_EQ(entries[0].Text[static_cast<std::size_t>(entries[0].Length)], '\0');
    EXPECT_EQ(entries[0].Text.size(), 256u);
}

TEST_F(BestTrialStore, TrialFileNames) {
    BestTrials.ProjectBinName = Padded("struct.bin", 80);
    CurrentTrialFigures.CandidateNames = {"P 1", "P 21/c"};
    ViewerModelSlot plain, candidate;
    plain.SetValue(7, 17.0f);
    candidate.SetValue(7, 17.0f);
    candidate.SetValue(8, 2.0f);
    EXPECT_EQ(TrialFileName(plain, 1, true), "struct_17.res");
    EXPECT_EQ(TrialFileName(candidate, 1, true), "struct_17_P21_over_c.res");
    EXPECT_EQ(TrialFileName(candidate, 1, false), "struct_17_P21/c.res");

    BestTrials.BestTrialCapacity = 2;
    BestTrials.TrialList = {plain, candidate};
    BestTrials.TrialList[1].SetValue(1, 23.5f);
    BestTrials.TrialCount = 2;
    std::vector<int32_t> numbers;
    std::vector<float> r;
    std::vector<TrialListEntry> entries;
    StoreBestTrials(5, 0, &numbers, &r, &entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].Text.substr(0, static_cast<std::size_t>(entries[1].Length)), "struct_17_P21/c.res;P 21/c          ");
    EXPECT_EQ(r[1], 23.5f);
    EXPECT_EQ(numbers[0], 17);
}

// The report of the kept trials: a table sorted by R, a coordinate file
// per trial through the installed writer, the CRYSTALS-style copy holding
// the last trial of the table.
class BestTrialReportTest : public BestTrialStore {
protected:
    void SetUp() override {
        BestTrialStore::SetUp();
        BestTrialReport.Reset();
        dir_ = ::testing::TempDir();
        BestTrials.ProjectBinName = Padded(dir_ + "struct.bin", 80);
        BestTrials.BestTrialCapacity = 5;
        StoreBestTrials(0, 0);
        BestTrialReport.CrystalsFileName = Padded(dir_ + "struct.cry", 80);
        BestTrialReport.WriteTrialFile = [](int unit, int kind, int32_t trial) {
            WriteRecord(unit, "kind " + std::to_string(kind) + " trial " + std::to_string(trial) + " x " +
                                  std::to_string(Atomi.AtPosition(1, 1)));
        };
        BestTrialReport.WriteCrystalsFile = [](int unit) { WriteRecord(unit, "crystals " + std::to_string(Atomi.AtPosition(1, 1))); };
    }
    void TearDown() override {
        BestTrialReport.Reset();
        BestTrialStore::TearDown();
    }
    // Trials 11, 12, 13 with R 30, 20, 25 %: kept, then listed.
    void KeepThree() {
        Offer(3, 0.11f, 0.30f, 11);
        Offer(3, 0.12f, 0.20f, 12);
        Offer(3, 0.13f, 0.25f, 13);
        StoreBestTrials(10, 0);
        ASSERT_EQ(BestTrials.TrialList.size(), 3u);
    }
    static std::string FileText(const std::string& name) {
        std::ifstream in(name);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir_;
};

TEST_F(BestTrialReportTest, TableSortedByRAndOneFilePerTrial) {
    KeepThree();
    ASSERT_FALSE(HasFailure());
    BestTrialReport.CrystalsOutput = 1;
    std::vector<std::pair<std::string, bool>> announced;
    BestTrialReport.DisplaySwitch = 1;
    BestTrialReport.DisplayLevel = 1;
    BestTrialReport.AnnounceFile = [&](const std::string& t, bool best) { announced.emplace_back(t, best); };
    int32_t status = 7;
    StoreBestTrials(4, 0, nullptr, nullptr, nullptr, &status);
    EXPECT_EQ(status, 0);
    const std::string f12 = dir_ + "struct_12.res", f13 = dir_ + "struct_13.res", f11 = dir_ + "struct_11.res";
    const std::string expect = "\n  Results of the best  3 trial(s)\n\n    Trial   R%      Filename\n"
                               "  1   12   20.00    " + f12 + "\n"
                               "  2   13   25.00    " + f13 + "\n"
                               "  3   11   30.00    " + f11 + "\n";
    EXPECT_EQ(Listing(), expect);
    EXPECT_EQ(FileText(f12), "kind 1 trial 12 x 0.120000\n");
    EXPECT_EQ(FileText(f11), "kind 1 trial 11 x 0.110000\n");
    // Every trial went to the same CRYSTALS-style file: the last one stays.
    EXPECT_EQ(FileText(dir_ + "struct.cry"), "crystals 0.110000\n");
    EXPECT_EQ(BestTrialReport.LastWrittenFile.substr(0, f11.size()), f11);
    // R of the best trial; the centre of the best model.
    EXPECT_FLOAT_EQ(CurrentModelState.ModelRFactor, 0.20f);
    EXPECT_NEAR(BestTrialReport.BestModelCentre[0], (0.12f + 0.2f + 0.3f) / 3, 1e-6f);
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_EQ(announced[0], std::make_pair("Final coordinates stored in " + f12, true));
    EXPECT_FALSE(announced[1].second);
}

TEST_F(BestTrialReportTest, OlderLongerFileIsReplacedWhole) {
    KeepThree();
    ASSERT_FALSE(HasFailure());
    {
        std::ofstream old(dir_ + "struct_12.res");
        for (int i = 0; i < 100; ++i) old << "an older line of a longer file " << i << "\n";
    }
    StoreBestTrials(4, 0);
    EXPECT_EQ(FileText(dir_ + "struct_12.res"), "kind 1 trial 12 x 0.120000\n");
}

TEST_F(BestTrialReportTest, OpenFailureEndsTheTableAndIsReportedOnce) {
    KeepThree();
    ASSERT_FALSE(HasFailure());
    BestTrials.ProjectBinName = Padded(dir_ + "missing/struct.bin", 80);
    int32_t status = 0;
    StoreBestTrials(4, 0, nullptr, nullptr, nullptr, &status);
    EXPECT_EQ(status, -1);
    const std::string text = Listing();
    EXPECT_NE(text.find("  1   12   20.00    " + dir_ + "missing/struct_12.res\n"), std::string::npos);
    EXPECT_EQ(text.find("  2   13"), std::string::npos);
    EXPECT_NE(text.find(" *** error ***  open error, code ="), std::string::npos);
    EXPECT_NE(text.find(" file is " + dir_ + "missing/struct_12.res"), std::string::npos);
}

TEST_F(BestTrialReportTest, KnownPhasesAndTestModeRows) {
    const struct {
        int test, known;
        const char* heading;
        const char* columns;
        const char* row;
    } cases[] = {
        {0, 1, "    ----- Results of the best  1 trial(s) -----", "    Trial   R%    MPE     Filename",
         "  1   12   20.00 42.50    NAME       "},
        {1, 0, "    ----- Results of the best  1 trial(s) -----",
         "    Trial   R%    Publ   Used   Found   MPE  <dist>  Filename", "  1   12   20.00   20     18     17    42.50  0.125  NAME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        SetUp();
        Offer(3, 0.12f, 0.20f, 12);
        StoreBestTrials(10, 0);
        BestTrialReport.TestMode = c.test;
        BestTrialReport.KnownPhases = c.known;
        BestTrialReport.TrialPhaseError = [] { return 42.5f; };
        BestTrialReport.CompareWithReference = [](std::array<float, 4>& f) { f = {20, 18, 17, 0.125f}; };
        StoreBestTrials(4, 0);
        std::string row = c.row;
        row.replace(row.find("NAME"), 4, dir_ + "struct_12.res");
        const std::string text = Listing();
        std::string trimmed = row;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        EXPECT_EQ(text, std::string("\n") + c.heading + "\n\n" + c.columns + "\n" + trimmed + "\n");
        EXPECT_FLOAT_EQ(BestTrials.TrialList[0].Value(6), 42.5f);
        TearDown();
    }
}

TEST_F(BestTrialReportTest, WithoutWritersTheTableStandsAndTheFilesAreReportedMissing) {
    KeepThree();
    ASSERT_FALSE(HasFailure());
    BestTrialReport.WriteTrialFile = nullptr;
    BestTrials.ProjectBinName = Padded(dir_ + "other.bin", 80);
    int32_t status = 0;
    StoreBestTrials(4, 0, nullptr, nullptr, nullptr, &status);
    EXPECT_EQ(status, -1);
    const std::string text = Listing();
    EXPECT_NE(text.find("  3   11   30.00"), std::string::npos);
    EXPECT_NE(text.find("The coordinate files of the best trials are not available in this build."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "other_12.res"));
}

// The directories of the project's name stay; only the slashes of the
// space-group name become "_over_".
TEST_F(BestTrialStore, TrialFileNameKeepsTheProjectDirectories) {
    BestTrials.ProjectBinName = Padded("/data/proj/struct.bin", 80);
    CurrentTrialFigures.CandidateNames = {"P 42/n 21/c"};
    ViewerModelSlot plain, candidate;
    plain.SetValue(7, 3.0f);
    candidate.SetValue(7, 3.0f);
    candidate.SetValue(8, 1.0f);
    EXPECT_EQ(TrialFileName(plain, 1, true), "/data/proj/struct_3.res");
    EXPECT_EQ(TrialFileName(candidate, 1, true), "/data/proj/struct_3_P42_over_n21_over_c.res");
    EXPECT_EQ(TrialFileName(candidate, 1, false), "/data/proj/struct_3_P42/n21/c.res");
}

} // namespace
} // namespace vek
