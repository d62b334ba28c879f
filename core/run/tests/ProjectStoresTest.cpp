// The project file with its stores: reflections of every data kind, two
// models with atoms and bonds, test models, kept phase sets. Round trips
// byte for byte, and damaged files refused before anything is changed.
#include "ProjectTestSupport.h"
#include "RunTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/Molcom.h"
#include "core/data/ModelCounts.h"
#include "core/data/PlotSets.h"
#include "core/data/ModelSets.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/data/TrialPhases.h"
#include "core/data/ZubiModel.h"
#include "core/refine/DefaultDirectives.h"
#include "core/refine/RefineState.h"
#include "core/refine/RefineState.h"
#include "core/crystal/SymmetryData.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunDriver.h"
#include "core/run/RunState.h"

#include <cstring>

namespace vek::testing {
namespace {

// Records every file holds for the refinement state when none is stored:
// the weighting record, the counts of the refinement lists and the first
// data-limits record.
constexpr int kRefinementRecords = 3;
// A project read without directive lines gets the default ones ("full",
// "end"): their codes and lines add four records to every later write.
constexpr int kDefaultLineRecords = 4;

class ProjectStores : public ProjectRun {
protected:
    // Saves the stores, releases them and resumes the project from its file.
    void SaveAndResume(int& done) {
        int status = 0;
        SaveLoadProject(1, 1, status);
        ASSERT_EQ(status, 0) << Listing();
        ReleaseProjectStores();
        RunDriver.Reset();
        done = 0;
        ResumeProject(0, done, status);
        ASSERT_EQ(status, 0) << Listing();
    }

    // n reflections of data kind `kind` (0 native, 1 anomalous, 2
    // derivative) with m derivative columns.
    static void FillReflections(int n, int kind, int m) {
        ReflectionCounts.DerivativeKind = kind;
        ReflectionCounts.NStored = n;
        ReflectionCounts.NPhasing = 17;
        ReflectionCounts.WilsonK = -99.0f; // not normalised
        ReflectionStoreSize.nreflDim = n;
        ReflectionStoreSize.ExtraColumnCount = m;
        SaveReflectionCounts();
        AllocRiflessiNew(1);
        RiflessiNewSet& r = RiflessiNew;
        for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
            const float f = static_cast<float>(i);
            r.RnIndices(1, i) = static_cast<int32_t>(i);
            r.RnIndices(2, i) = -static_cast<int32_t>(i);
            r.RnIndices(3, i) = 2;
            r.RnFObs(i) = 10.5f * f;
            r.RnSigmaF(i) = 0.25f * f;
            r.RnEObs(i) = 1.0f / f;
            r.RnColumn7(i) = Word4::FromInt(7 * static_cast<int32_t>(i));
            r.RnPhase(i) = static_cast<int32_t>(37 * i % 360 + 1);
            r.RnReflTag(i) = static_cast<int32_t>(i % 3) - 1;
            r.RnColumn16(i) = 99; // not saved
            if (kind != 0) r.RnAnomalous3(i) = -f;
            if (kind == 2) {
                for (std::size_t j = 1; j <= static_cast<std::size_t>(m); ++j) r.RnDerivative5(i, j) = f + 0.5f * static_cast<float>(j);
                r.RnDerivative9(i) = 3.0f * f;
            }
        }
    }

    // Model slots 1 and 2 with `atoms` atoms and `bonds` bonds each
    // (model 2 left empty when atoms2 is 0).
    static void FillModels(int atoms1, int bonds1, int atoms2) {
        ImportState.ModelSlotCount = 2;
        AtomCounts.AtomCount = std::max(atoms1, atoms2);
        AllocAtomi(-1);
        AllocZubiModel(0);
        AllocConnectivity(0);
        const int atoms[2] = {atoms1, atoms2};
        const int bonds[2] = {bonds1, atoms2 > 0 ? 1 : 0};
        for (int u = 1; u <= 2; ++u) {
            ZubiModel.ModelAtomCount(static_cast<std::size_t>(u)) = atoms[u - 1];
            Connectivity.ConnectivityCount(static_cast<std::size_t>(u)) = bonds[u - 1];
            if (atoms[u - 1] == 0) continue;
            ModelCopyCount.Set(u, 1);
            CurrentModel = u;
            AllocZubiModel(1);
            AllocConnectivity(1);
            ModelRecord& r = ZubiModel.Record(u);
            r.Scalars[2] = Word4::FromInt(40 + u);
            r.Scalars[3] = Word4::FromReal(0.125f * static_cast<float>(u));
            for (std::size_t k = 5; k <= 13; ++k) r.Scalars[k - 1] = Word4::FromReal(static_cast<float>(k));
            ZubiModel.ModelOverallB(static_cast<std::size_t>(u)) = 2.5f + static_cast<float>(u);
            ZubiModel.ModelOverallExtra(3, static_cast<std::size_t>(u)) = 0.75f;
            for (std::size_t j = 1; j <= static_cast<std::size_t>(atoms[u - 1]); ++j) {
                const float f = static_cast<float>(j);
                r.MrAtomLayer5(1, j, 1) = 0.1f * f;
                r.MrAtomLayer5(5, j, 1) = 1.0f;
                r.MrAtomLayerA(j, 1) = 60000 + static_cast<int32_t>(j);
                r.MrAtomLayerB(j, 1) = 3.5f;
                r.MrAtomLayer6a(4, j, 1) = 0.02f * f;
                r.MrAtomText4a.Set(j, 1, "C" + std::to_string(j));
                r.MrAtomText4b.Set(j, 1, "GLY");
                r.MrAtomChar1a.Set(j, 1, "A");
                r.MrAtomLabel.Set(j, "C" + std::to_string(j) + "_" + std::to_string(u));
                r.MrAtomChar1b.Set(j, 1, "B");
                r.MrAtomLayerC(j, 1) = 12;
                r.MrAtomChar1d.Set(j, 1, "x");
                r.MrAtomB(j) = 2;
                r.MrAtomLayerD(j, 1) = 2;
                r.MrAtomA(j) = static_cast<int32_t>(j);
                r.MrAtom4b(2, j) = Word4::FromInt(5);
                r.MrAtomLayer6b(6, j, 1) = Word4::FromReal(-1.5f);
                r.MrAtomE(j) = Word4::FromInt(9);
                r.MrAtomText4c.Set(j, 1, "zz"); // not saved
            }
            auto& t = Connectivity.Slot(u).BondEntries;
            for (std::size_t b = 1; b <= static_cast<std::size_t>(bonds[u - 1]); ++b) {
                t(1, b) = static_cast<float>(b);
                t(2, b) = static_cast<float>(b + 1);
                t(3, b) = 1.0f;
            }
        }
        CurrentModel = 1;
    }

    static void FillTestModels(int atoms, int pairs) {
        AllocTestModel(1);
        ProjectExtras.TestModelCount = atoms;
        ProjectExtras.TestPairCount = pairs;
        for (std::size_t i = 1; i <= static_cast<std::size_t>(atoms); ++i) {
            TestModel.TmSpecies(i) = static_cast<int32_t>(i % 2 + 1);
            TestModel.TmPosition(3, i) = 0.3f * static_cast<float>(i);
            TestModel.TmLabel.Set(i, "T" + std::to_string(i));
        }
        for (std::size_t p = 1; p <= static_cast<std::size_t>(pairs); ++p) {
            TestModel.TmPairs(1, p) = static_cast<int32_t>(p);
            TestModel.TmPairs(2, p) = static_cast<int32_t>(atoms + 1 - static_cast<int>(p));
        }
    }

    static void FillPhaseSets(int kept, int n) {
        SolveOptions.KeptSolutionCount = kept;
        AllocFinalPhases(1, n, kept);
        Array1<float> fom(static_cast<std::size_t>(kept));
        Array1<int32_t> slot(static_cast<std::size_t>(kept));
        for (int k = 1; k <= kept; ++k) {
            TrialPhaseSet& t = FinalPhases.Slot(k);
            for (std::size_t f = 1; f <= 11; ++f) t.figures(f) = Word4::FromReal(static_cast<float>(k) + 0.01f * static_cast<float>(f));
            for (std::size_t i = 1; i <= static_cast<std::size_t>(n); ++i) {
                t.phases(i) = static_cast<int32_t>((k * 50 + static_cast<int>(i)) % 360 + 1);
                t.weights(i) = 0.1f * static_cast<float>(k);
                t.calcAmplitudes(i) = static_cast<float>(i * 2);
            }
            fom(static_cast<std::size_t>(k)) = 0.9f - 0.1f * static_cast<float>(k);
            slot(static_cast<std::size_t>(k)) = kept + 1 - k;
        }
        StoreKeptList(fom, slot, kept);
    }

    // Writes, releases every store, reads back, writes again: returns the
    // first file; the second must be identical. The state written first
    // holds the default directive lines, as every project read back does.
    std::string RoundTrip() {
        int status = 0;
        if (RefinementLists.ConditionsStored == 0) BuildDefaultLsqDirectives(2, status);
        SaveLoadProject(1, 1, status);
        EXPECT_EQ(status, 0) << Listing();
        const std::string first = ReadText(dir_ / "job.bin");
        ReleaseProjectStores();
        SaveLoadProject(2, 1, status);
        EXPECT_EQ(status, 0) << Listing();
        fs::rename(dir_ / "job.bin", dir_ / "first.bin");
        SaveLoadProject(1, 1, status);
        EXPECT_EQ(status, 0) << Listing();
        EXPECT_TRUE(ReadText(dir_ / "job.bin") == first) << "the second write differs from the first";
        return first;
    }

    static int RecordCount(const std::string& path) {
        ProjectFileReader r;
        std::string error;
        EXPECT_TRUE(r.Load(path, error)) << error;
        return r.RecordCount();
    }
};

TEST_F(ProjectStores, ReflectionRecordsFollowTheDataKind) {
    const struct {
        int kind, m, perReflection;
    } cases[] = {{0, 0, 1}, {1, 0, 2}, {2, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ReleaseProjectStores();
        FillReflections(5, c.kind, c.m);
        RoundTrip();
        // Header, reflections, second header, refinement state.
        EXPECT_EQ(RecordCount((dir_ / "job.bin").string()), 2 + 5 * c.perReflection + kRefinementRecords + kDefaultLineRecords);
        const RiflessiNewSet& r = RiflessiNew;
        ASSERT_GE(r.Capacity(), 5);
        EXPECT_EQ(r.RnIndices(2, 4), -4);
        EXPECT_EQ(r.RnFObs(3), 31.5f);
        EXPECT_EQ(r.RnColumn7(5).i(), 35);
        EXPECT_EQ(r.RnPhase(2), 75);
        EXPECT_EQ(r.RnColumn16(1), 0); // the sixteenth array is not saved
        EXPECT_EQ(ReflectionDataState, 1);
        EXPECT_EQ(ReflectionCounts.NStored, 5);
        EXPECT_EQ(ReflectionCounts.NPhasing, 17);
        if (c.kind != 0) {
            EXPECT_EQ(r.RnAnomalous3(4), -4.0f);
        }
        if (c.kind == 2) {
            EXPECT_EQ(ReflectionStoreSize.ExtraColumnCount, 3);
            EXPECT_EQ(r.RnDerivative5(2, 3), 3.5f);
            EXPECT_EQ(r.RnDerivative9(5), 15.0f);
        }
    }
}

TEST_F(ProjectStores, ProjectWithoutReflectionsStillMarksTheStoreRead) {
    RoundTrip();
    EXPECT_EQ(RecordCount((dir_ / "job.bin").string()), 2 + kRefinementRecords + kDefaultLineRecords);
    EXPECT_EQ(ReflectionDataState, 1);
}

TEST_F(ProjectStores, ModelsAtomsAndBondsComeBack) {
    const struct {
        const char* what;
        int atoms1, bonds1, atoms2, records;
    } cases[] = {
        // header, second header, model header + atoms + bonds per model
        {"one model", 4, 3, 0, 2 + 1 + 4 + 3},
        {"two models", 3, 2, 2, 2 + (1 + 3 + 2) + (1 + 2 + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseProjectStores();
        FillModels(c.atoms1, c.bonds1, c.atoms2);
        RoundTrip();
        EXPECT_EQ(RecordCount((dir_ / "job.bin").string()), c.records + kRefinementRecords + kDefaultLineRecords);
        EXPECT_EQ(ZubiModel.ModelAtomCount(1), c.atoms1);
        EXPECT_EQ(ZubiModel.ModelAtomCount(2), c.atoms2);
        EXPECT_EQ(Connectivity.ConnectivityCount(1), c.bonds1);
        const ModelRecord& r = ZubiModel.Record(1);
        EXPECT_EQ(r.MrAtomLabel(2), std::string("C2_1") + std::string(12, ' '));
        EXPECT_EQ(r.MrAtomText4b.Get(3, 1), "GLY ");
        EXPECT_EQ(r.MrAtomLayerA(1, 1), 60001);
        EXPECT_EQ(r.MrAtomLayer6b(6, 2, 1).f(), -1.5f);
        EXPECT_EQ(Connectivity.Slot(1).BondEntries(2, 2), 3.0f);
        EXPECT_EQ(ZubiModel.ModelOverallB(1), 3.5f);
        EXPECT_EQ(ZubiModel.ModelOverallExtra(3, 1), 0.75f);
        // The current model is model 1, loaded into the working arrays.
        EXPECT_EQ(CurrentModel, 1);
        EXPECT_EQ(AtomCounts.AtomCount, c.atoms1);
        EXPECT_EQ(Atomi.AtLabel(1).substr(0, 4), "C1_1");
        EXPECT_EQ(CurrentModelState.ModelTrialNumber, 41);
        EXPECT_EQ(CurrentModelState.ModelRFactor, 0.125f);
        if (c.atoms2 > 0) {
            EXPECT_EQ(ZubiModel.Record(2).MrAtomLabel(1).substr(0, 4), "C1_2");
        } else {
            EXPECT_FALSE(ZubiModel.Record(2).Allocated());
        }
    }
}

TEST_F(ProjectStores, ModelWithMoreBondsThanTheBondCapacityComesBackWhole) {
    // Saved while its table was larger than the capacity the read gives.
    ReleaseProjectStores();
    FillModels(2, 1, 0);
    const std::size_t bonds = static_cast<std::size_t>(AtomCounts.BondCapacity) + 1;
    auto& t = Connectivity.Slot(1).BondEntries;
    ASSERT_EQ(t.Release(), 0);
    ASSERT_EQ(t.Allocate(4, static_cast<int64_t>(bonds), 0.0f), 0);
    Connectivity.ConnectivityCount(1) = static_cast<int32_t>(bonds);
    t(1, bonds) = 2.0f;
    t(2, bonds) = 1.0f;
    t(3, bonds) = 7.0f;
    RoundTrip();
    EXPECT_EQ(Connectivity.ConnectivityCount(1), static_cast<int32_t>(bonds));
    const auto& back = Connectivity.Slot(1).BondEntries;
    ASSERT_GE(back.cols(), bonds);
    EXPECT_EQ(back(3, bonds), 7.0f);
    EXPECT_EQ(back(1, bonds), 2.0f);
}

TEST_F(ProjectStores, TestModelsAndPairsComeBack) {
    FillTestModels(4, 2);
    RoundTrip();
    EXPECT_EQ(ProjectExtras.TestModelCount, 4);
    EXPECT_EQ(TestModel.TmSpecies(3), 2);
    EXPECT_EQ(TestModel.TmPosition(3, 2), 0.6f);
    EXPECT_EQ(TestModel.TmLabel(4).substr(0, 2), "T4");
    EXPECT_EQ(TestModel.TmPairs(2, 1), 4);
    EXPECT_EQ(DataStatusFlags(FlagTestModels), 1);
}

TEST_F(ProjectStores, TestModelsKeptInLargerArraysThanTheFileCapacityGivesComeBack) {
    // Kept while the atom capacity was 1000 (arrays for 1500 test atoms);
    // the file carries the smaller capacity of the atom arrays at the save,
    // which alone would give arrays for 500.
    AtomCounts.AtomCapacity = 1000;
    FillTestModels(600, 800);
    for (const int32_t before : {0, 1000}) {
        SCOPED_TRACE(before);
        AtomCounts.AtomCapacity = 100;
        ASSERT_LT(TestModelCapacityFor(AtomCounts.AtomCapacity), 600);
        int status = 0;
        if (RefinementLists.ConditionsStored == 0) BuildDefaultLsqDirectives(2, status);
        SaveLoadProject(1, 1, status);
        ASSERT_EQ(status, 0) << Listing();
        const std::string first = ReadText(dir_ / "job.bin");
        // A fresh program, or one whose arrays are larger than the file's.
        AllocTestModel(2);
        AtomCounts.AtomCapacity = before;
        SaveLoadProject(2, 1, status);
        ASSERT_EQ(status, 0) << Listing();
        EXPECT_EQ(AtomCounts.AtomCapacity, 100);
        ASSERT_GE(TestModel.TmPosition.cols(), 600u);
        ASSERT_GE(TestModel.TmPairs.cols(), 800u);
        EXPECT_EQ(TestModel.TmLabel(600).substr(0, 4), "T600");
        EXPECT_EQ(TestModel.TmPairs(2, 800), 600 + 1 - 800);
        SaveLoadProject(1, 1, status);
        EXPECT_TRUE(ReadText(dir_ / "job.bin") == first) << "the second write differs from the first";
    }
}

TEST_F(ProjectStores, AsManyPhaseSetsAsAreKept) {
    for (int kept : {3, 12}) {
        SCOPED_TRACE(kept);
        ReleaseProjectStores();
        FillPhaseSets(kept, 6);
        RoundTrip();
        // Header, second header, refinement state, kept list, then four
        // records per set.
        EXPECT_EQ(RecordCount((dir_ / "job.bin").string()), 3 + kRefinementRecords + kDefaultLineRecords + 4 * kept);
        ASSERT_TRUE(FinalPhases.allocated);
        EXPECT_EQ(static_cast<int>(FinalPhases.finalPhases.size()), kept);
        EXPECT_EQ(FinalPhases.nKeptFinal, kept);
        EXPECT_EQ(FinalPhases.keptSlot(1), kept);
        EXPECT_EQ(FinalPhases.Slot(kept).phases(6), (kept * 50 + 6) % 360 + 1);
        EXPECT_EQ(FinalPhases.Slot(2).figures(11).f(), 2.11f);
        EXPECT_EQ(FinalPhases.Slot(1).calcAmplitudes(5), 10.0f);
        EXPECT_EQ(DataStatusFlags(FlagKeptFinalPhases), 1);
    }
}

TEST_F(ProjectStores, EverythingAtOnceRoundTrips) {
    FillReflections(7, 2, 2);
    FillModels(5, 4, 3);
    FillTestModels(3, 1);
    FillPhaseSets(2, 7);
    JobTitle.TitleWords = Padded("All stores", 80);
    // Phase 0 is the working copy of the current phase (an empty one is
    // filled from phase 1 on loading).
    CrystalPhases[0].speciesCount = 2;
    CrystalPhases[1].wavelength = 0.71073f;
    RoundTrip();
    EXPECT_EQ(Trimmed(JobTitle.TitleWords), "All stores");
    EXPECT_EQ(CrystalPhases[1].wavelength, 0.71073f);
    EXPECT_EQ(RiflessiNew.RnDerivative5(7, 2), 8.0f);
    EXPECT_EQ(ZubiModel.Record(2).MrAtomA(3), 3);
    EXPECT_EQ(FinalPhases.Slot(2).weights(7), 0.2f);
}

// Damaged copies of a good file: each is refused with a message naming
// the file, and nothing of the project in memory changes.
TEST_F(ProjectStores, DamagedFilesAreRefusedBeforeAnythingChanges) {
    FillReflections(3, 1, 0);
    FillModels(2, 1, 0);
    FillPhaseSets(2, 3);
    std::string good;
    ASSERT_NO_FATAL_FAILURE(SaveReadableFile(good));
    // Byte offset of record k (1-based) in the file.
    auto offsetOf = [&](int k) {
        std::size_t at = 0;
        for (int i = 1; i < k; ++i) {
            uint32_t len = 0;
            std::memcpy(&len, good.data() + at, 4);
            at += 8 + len;
        }
        return at;
    };
    auto withWord = [&](std::size_t at, uint32_t v) {
        std::string s = good;
        std::memcpy(s.data() + at, &v, 4);
        return s;
    };
    // The header's payload starts at 4; the reflection count is the first
    // backup word, the best-trial count the last word of the header.
    const std::size_t countsAt = 4 + 4 + 80 + 52 + 64 + 8 + 35160;
    const std::size_t secondHeader = offsetOf(2 + 2 * 3) + 4;
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"cut after the models", good.substr(0, offsetOf(13)), "missing"},
        {"cut inside a record", good.substr(0, good.size() - 10), "more than the file holds"},
        {"reflection count raised", withWord(countsAt, 50), "announces 50 reflections"},
        {"reflection count negative", withWord(countsAt, 0x80000000u), "negative reflection count"},
        {"atom count raised", withWord(secondHeader + 8, 1000000), "more records than the file holds"},
        {"bond count lowered", withWord(secondHeader + 12, 0), "is not"},
        {"kept count raised", withWord(offsetOf(13 + kRefinementRecords) + 4, 5), "kept-list record"},
        // Records 13 to 15: weighting, refinement-list counts, data limits.
        {"weighting record cut short", good.substr(0, offsetOf(13)) + std::string("\x08\0\0\0\0\0\0\0\0\0\0\0\x08\0\0\0", 16) +
                                           good.substr(offsetOf(14)),
         "is not a weighting record"},
        {"directive lines announced", withWord(offsetOf(14) + 4, 3), "is not a directive-code record"},
        {"restraint lines beyond the file", withWord(offsetOf(14) + 4 + 16, 1000), "more records than the file holds"},
        {"negative user-fix line count", withWord(offsetOf(14) + 4 + 12, 0xFFFFFFFFu), "negative line count"},
        {"limits initialised without their sets", withWord(offsetOf(15) + 4, 1), "is not a data-limit set"},
        {"best trials announced", withWord(countsAt + 424 + 4, 2), "is not a best-trial count record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseProjectStores();
        JobTitle.TitleWords = Padded("Untouched", 80);
        CrystalData.cell(1) = 4.5f;
        WriteText(dir_ / "job.bin", c.bytes);
        int status = 0;
        SaveLoadProject(2, 1, status);
        EXPECT_EQ(status, -1);
        // The boxed message, its lines joined.
        const std::string listing = JoinedListing();
        EXPECT_NE(listing.find(c.message), std::string::npos) << listing.substr(listing.size() > 300 ? listing.size() - 300 : 0);
        EXPECT_NE(listing.find("job.bin"), std::string::npos);
        EXPECT_EQ(Trimmed(JobTitle.TitleWords), "Untouched");
        EXPECT_EQ(CrystalData.cell(1), 4.5f);
        EXPECT_FALSE(RiflessiNew.Exists());
        EXPECT_FALSE(FinalPhases.allocated);
        EXPECT_TRUE(ReadText(dir_ / "job.bin") == c.bytes); // the file is left as it was
    }
}

TEST_F(ProjectStores, RestoreChecksTheWholeSaveCopyFirst) {
    FillReflections(2, 0, 0);
    FillPhaseSets(1, 2);
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0);
    const std::string bin = ReadText(dir_ / "job.bin");
    // Well framed, but one reflection short of its count.
    ProjectFileReader r;
    std::string error;
    std::string sav = bin;
    uint32_t len = 0;
    std::memcpy(&len, bin.data(), 4);
    const std::size_t second = 8 + len;
    std::memcpy(&len, bin.data() + second, 4);
    sav.erase(second, 8 + len);
    WriteText(dir_ / "job.sav", sav);
    EXPECT_FALSE(CheckProjectFile((dir_ / "job.sav").string(), error));
    RestoreSavedProject(status);
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(ReadText(dir_ / "job.bin") == bin);
    EXPECT_NE(Listing().find("job.sav"), std::string::npos);
}

// A saved project with reflections, a model and kept phase sets resumes
// with its stores as they were, and takes the model branch only.
TEST_F(ProjectStores, ResumeRestoresTheStoresAndTakesTheModelBranch) {
    FillReflections(4, 0, 0);
    FillModels(3, 2, 0);
    FillPhaseSets(2, 4);
    JobTitle.TitleWords = Padded("Resumed stores", 80);
    CrystalData.cell.v = {7.773f, 8.722f, 10.86f, 90.0f, 102.97f, 90.0f};
    int done = 0;
    ASSERT_NO_FATAL_FAILURE(SaveAndResume(done));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Trimmed(JobTitle.JobName), "Resumed stores");
    EXPECT_EQ(RunDriver.DisplayMode, 2);
    // The chart layout and the graphics area read the same word.
    EXPECT_EQ(PlotPanels.DisplayMode, 2);
    PlotPanels.Reset();
    EXPECT_EQ(Listing().find("set of phases available"), std::string::npos);
    EXPECT_EQ(RiflessiNew.RnFObs(4), 42.0f);
    EXPECT_EQ(AtomCounts.AtomCount, 3);
    EXPECT_EQ(Atomi.AtLabel(3).substr(0, 4), "C3_1");
    EXPECT_EQ(Atomi.AtPosition(1, 2), 0.2f);
    EXPECT_EQ(KeptModel.Kept.Count, 3); // the kept model is the resumed one
    EXPECT_EQ(FinalPhases.Slot(2).phases(1), 102);
    ASSERT_GE(Molcom.McOrder.size(), 3u);
    EXPECT_EQ(Molcom.McOrder(3), 3);

    // The contents summary of the same project.
    int status = 0;
    WriteProjectContents(status);
    const std::string listing = Listing();
    EXPECT_NE(listing.find(" cell parameters "), std::string::npos) << listing;
    EXPECT_NE(listing.find("     3 atomic positions"), std::string::npos);
    EXPECT_NE(listing.find(" not normalized reflections "), std::string::npos);
}

// Without a model the kept phase sets are announced.
TEST_F(ProjectStores, ResumeWithPhaseSetsOnlyAnnouncesThem) {
    FillReflections(4, 0, 0);
    FillPhaseSets(3, 4);
    int done = 0;
    ASSERT_NO_FATAL_FAILURE(SaveAndResume(done));
    EXPECT_EQ(RunDriver.DisplayMode, 1);
    EXPECT_EQ(PlotPanels.DisplayMode, 1);
    PlotPanels.Reset();
    EXPECT_NE(Listing().find("  3 set of phases available."), std::string::npos);
}

} // namespace
} // namespace vek::testing

namespace vek::testing {
namespace {

// The summary names the weighting scheme and the refinement directives
// that the project holds.
TEST_F(ProjectStores, ContentsSummaryShowsWeightingAndRefinementDirectives) {
    DataStatusFlags.Reset();
    DataStatusFlags(FlagCell) = 1;
    DataStatusFlags(FlagWeighting) = 1;
    DataStatusFlags(FlagRefinement) = 1;
    Weighting.nWeight = 7;
    RefinementLists.DirectiveCount = 4;
    int status = 0;
    WriteProjectContents(status);
    const std::string listing = Listing();
    EXPECT_NE(listing.find(std::string(16, ' ') + "     7 weighting scheme"), std::string::npos) << listing;
    EXPECT_NE(listing.find(std::string(16, ' ') + "     4 refinement directives"), std::string::npos) << listing;
    Weighting.Reset();
    RefinementLists.Reset();
    DataStatusFlags.Reset();
}

} // namespace
} // namespace vek::testing
