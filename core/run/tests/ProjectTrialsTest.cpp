// Kept best trials and least-squares directive lines in the project file:
// written, read back whatever the store's capacity, byte for byte, and a
// file whose counts do not fit its records refused before anything changes.
#include "ProjectTestSupport.h"
#include "RunTestSupport.h"

#include "core/data/ModelCounts.h"
#include "core/refine/BestTrials.h"
#include "core/refine/DefaultDirectives.h"
#include "core/refine/LsqDirectives.h"
#include "core/refine/RefineState.h"
#include "core/refine/Restraints.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/data/Atomi.h"
#include "core/crystal/SymmetryData.h"
#include "core/run/ProjectFile.h"

namespace vek::testing {
namespace {

class ProjectTrials : public ProjectRun {
protected:
    void SetUp() override {
        ProjectRun::SetUp();
        // Directive lines as every project read back holds them.
        int32_t st = 0;
        BuildDefaultLsqDirectives(2, st);
    }
    // The listing with the boxes of its messages joined into one line.
    std::string Listing() { return JoinedListing(); }
    // One 4-byte word of a good file changed, and the message that refuses
    // the file.
    struct Patch {
        const char* name;
        std::size_t offset;
        int32_t value;
        const char* message;
    };
    // The good file with the patch is refused with the patch's message.
    void ExpectPatchedFileRefused(const std::string& good, const Patch& p) {
        WriteText(dir_ / "job.bin", good);
        PatchWord(dir_ / "job.bin", p.offset, p.value);
        int status = 0;
        SaveLoadProject(2, 1, status);
        EXPECT_EQ(status, -1);
        EXPECT_NE(Listing().find(p.message), std::string::npos) << Listing();
    }
    // Patches one 4-byte word of a file.
    static void PatchWord(const fs::path& path, std::size_t offset, int32_t value) {
        std::string bytes = ReadText(path);
        for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
        WriteText(path, bytes);
    }
};

SlotAtom Atom(int i) {
    SlotAtom a;
    a.X = 0.1f * static_cast<float>(i);
    a.Y = -0.25f;
    a.Z = 1.0f / 3.0f;
    a.Biso = 2.5f;
    a.Uaniso = {0.01f, 0.02f, 0.03f, -0.001f, 0.002f, 0.0f};
    a.Occupancy = 0.5f;
    a.SiteFactor = 0.25f;
    a.ZCode = 60000.0f;
    a.SpeciesCode = 20000 + i;
    a.Label = Padded("C" + std::to_string(i), 16);
    a.Image = {i, 2, 1555};
    a.BParam = 7;
    a.AnnealFlag = 1;
    a.Element = 6;
    a.SigmaXYZ = {0.001f, 0.002f, 0.003f};
    a.Spare = {0xdeadbeefu, 0x7fc00001u};
    return a;
}

// Two trials (the second without bonds) and an empty one.
void FillTrials() {
    ModelSlotArray& list = BestTrials.TrialList;
    list.resize(3);
    for (int i = 1; i <= 4; ++i) list[0].Atoms.push_back(Atom(i));
    list[0].Bonds = {{1, 2, 1.54f, 0.3f, 0}, {2, 3, 1.39f, 0.03f, 2}};
    list[0].Images = {{1, 1, 1555}};
    list[1].Atoms.push_back(Atom(9));
    for (std::size_t k = 1; k <= 10; ++k) {
        list[0].SetValue(k, 1.5f * static_cast<float>(k));
        list[1].SetValue(k, -static_cast<float>(k));
    }
    list[1].ValueBits[9] = 12345u; // an integer kept in a value cell
    BestTrials.TrialCount = 3;
}

void FillLsqLines() {
    LsqSectionStore.LsqSwitch = 2;
    LsqSectionStore.Lines.assign(3);
    LsqSectionStore.Lines(1) = Padded("full", 80);
    LsqSectionStore.Lines(2) = Padded("fix h b[iso]", 80);
    LsqSectionStore.Lines(3) = Padded("end", 80);
    for (std::size_t k = 0; k < LsqSectionStoreBlock::SettingWords; ++k)
        LsqSectionStore.Settings[k] = static_cast<uint32_t>(k * 2654435761u);
}

TEST_F(ProjectTrials, TrialsAndDirectiveLinesRoundTripByteForByte) {
    FillTrials();
    FillLsqLines();
    const ModelSlotArray written = BestTrials.TrialList;
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    const std::string first = ReadText(dir_ / "job.bin");

    // A fresh run: capacity 0, nothing kept; the file's counts are read.
    BestTrials.Reset();
    LsqSectionStore.Reset();
    SaveLoadProject(2, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(BestTrials.TrialCount, 3);
    ASSERT_EQ(BestTrials.TrialList.size(), 3u);
    for (std::size_t t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        const ViewerModelSlot& got = BestTrials.TrialList[t];
        EXPECT_EQ(got.Atoms, written[t].Atoms);
        EXPECT_EQ(got.Bonds, written[t].Bonds);
        EXPECT_EQ(got.ValueBits, written[t].ValueBits);
        EXPECT_TRUE(got.Images.empty());
    }
    EXPECT_EQ(BestTrials.TrialFileExtension, "res"); // flag 9 of trial 1 is 13.5: unchanged
    EXPECT_EQ(LsqSectionStore.LsqSwitch, 2);
    ASSERT_EQ(LsqSectionStore.Lines.size(), 3u);
    EXPECT_EQ(Trimmed(LsqSectionStore.Lines(2)), "fix h b[iso]");
    EXPECT_EQ(LsqSectionStore.Settings[99], static_cast<uint32_t>(99 * 2654435761u));

    fs::rename(dir_ / "job.bin", dir_ / "first.bin");
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(ReadText(dir_ / "job.bin") == first) << "the second write differs from the first";
}

TEST_F(ProjectTrials, RecordsFollowTheCounts) {
    const int base = [&] {
        int status = 0;
        SaveLoadProject(1, 1, status);
        ProjectFileReader r;
        std::string error;
        EXPECT_TRUE(r.Load((dir_ / "job.bin").string(), error)) << error;
        return r.RecordCount();
    }();
    FillTrials();
    FillLsqLines();
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    ProjectFileReader r;
    std::string error;
    ASSERT_TRUE(r.Load((dir_ / "job.bin").string(), error)) << error;
    // Trials: the count, then 5 + 4 + 3 records; directives: 2 + 3 lines.
    EXPECT_EQ(r.RecordCount(), base + 1 + 5 + 4 + 3 + 2 + 3);
    r.Next();
    r.Next(); // the trial count follows the header (no reflections)
    EXPECT_EQ(r.RecordLength(), 4u);
    EXPECT_EQ(r.GetInt(), 3);
    r.Next();
    EXPECT_EQ(r.GetInt(), 4);
    r.Next();
    EXPECT_EQ(r.RecordLength(), 4 * SlotAtom::Bytes);
}

TEST_F(ProjectTrials, ACountAboveTheKeptListWritesOnlyKeptTrials) {
    FillTrials();
    BestTrials.TrialCount = 7; // the store's count during a run
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    BestTrials.Reset();
    SaveLoadProject(2, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(BestTrials.TrialCount, 3);
    EXPECT_EQ(BestTrials.TrialList.size(), 3u);
}

TEST_F(ProjectTrials, CountsThatDoNotFitTheRecordsAreRefusedBeforeAnythingChanges) {
    FillTrials();
    FillLsqLines();
    std::string good;
    ASSERT_NO_FATAL_FAILURE(SaveReadableFile(good));
    // Offsets: header payload from byte 4; the trial count is its last word.
    const std::size_t headerEnd = FirstPayloadEnd(good);
    const std::size_t trialCountInHeader = headerEnd - 4;
    const std::size_t trialCountRecord = headerEnd + 4 + 4;       // payload of the group's count record
    const std::size_t firstAtomCount = trialCountRecord + 4 + 8;  // payload of trial 1's atom count
    const Patch cases[] = {
        {"header count above the group", trialCountInHeader, 4, "does not hold the count of kept best trials"},
        {"header count far above the file", trialCountInHeader, 1000000, "more records than the file holds"},
        {"negative header count", trialCountInHeader, -1, "negative count of kept best trials"},
        {"atom count above its record", firstAtomCount, 5, "atom records of a kept trial"},
        {"negative atom count", firstAtomCount, -2, "negative count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BestTrials.Reset();
        LsqSectionStore.Reset();
        BestTrials.TrialFileExtension = "pdb";
        ExpectPatchedFileRefused(good, c);
        EXPECT_TRUE(BestTrials.TrialList.empty());
        EXPECT_EQ(BestTrials.TrialFileExtension, "pdb");
        EXPECT_EQ(LsqSectionStore.LsqSwitch, 0);
    }
}

TEST_F(ProjectTrials, DirectiveCountsThatDoNotFitAreRefused) {
    FillLsqLines();
    std::string good;
    ASSERT_NO_FATAL_FAILURE(SaveReadableFile(good));
    // Record 2 is the second header (no reflections, no trials); the
    // directive count record follows it.
    const std::size_t header = FirstPayloadEnd(good) + 4;
    const std::size_t switchWord = header + 4 + 16;
    const std::size_t lineCount = header + 4 + 44 + 4 + 4;
    const Patch cases[] = {
        {"switch off: the group is left over", switchWord, 0, "weighting record"},
        {"more lines than recorded", lineCount, 4, "least-squares directive line"},
        {"negative line count", lineCount, -3, "fitting count of least-squares directive lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LsqSectionStore.Reset();
        ExpectPatchedFileRefused(good, c);
        EXPECT_EQ(LsqSectionStore.Lines.size(), 0u);
    }
}

std::size_t CurrentPhaseIndex() { return static_cast<std::size_t>(CurrentPhase); }

TEST_F(ProjectTrials, RestraintsAreWrittenFromTheListAndRebuiltFromTheLines) {
    // The species come back with the crystal phase of the file.
    ResetCrystalPhases();
    for (std::size_t ph : {std::size_t{0}, CurrentPhaseIndex()}) {
        CrystalPhases[ph].speciesCount = 2;
        CrystalPhases[ph].speciesSymbol[0] = Padded("C", 4);
        CrystalPhases[ph].speciesSymbol[1] = Padded("O", 4);
    }
    LoadCrystalPhase();
    AtomCounts.AtomCount = 4;
    AllocAtomi(-1);
    AtomCounts.AtomCount = 4;
    const char* labels[4] = {"C1", "C2", "C3", "O1"};
    for (std::size_t i = 1; i <= 4; ++i) {
        Atomi.AtLabel.Set(i, labels[i - 1]);
        Atomi.AtCode(i) = (i == 4 ? 20000 : 10000) + static_cast<int32_t>(i);
    }
    const std::vector<float> records = {1, 2, 0.01f, 1.43f, 3, 4, 4, 3, 0.0001f, 0, 1, 2, 3, 7, 1, 0, 0, 4};
    RestraintList.RecordCount = 3;
    for (std::size_t k = 0; k < records.size(); ++k) RestraintList.W(k + 1) = records[k];
    // Lines stored earlier are replaced by those of the list.
    RefinementListsBlock::Append(RefinementLists.RestraintCodes, RefinementLists.RestraintLines, 1, "dist 9.9 c1 c2");
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    const std::string first = ReadText(dir_ / "job.bin");
    ASSERT_EQ(RefinementLists.RestraintLines.size(), 4u); // dist, plane, site, end

    RestraintList.Reset();
    RefinementLists.Reset();
    SaveLoadProject(2, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(RefinementLists.RestraintLines.size(), 4u);
    EXPECT_EQ(Trimmed(RefinementLists.RestraintLines(2)), "plane   0.00010        C");
    ASSERT_EQ(RestraintList.RecordCount, 3);
    for (std::size_t k = 0; k < records.size(); ++k) EXPECT_EQ(RestraintList.W(k + 1), records[k]) << k;

    fs::rename(dir_ / "job.bin", dir_ / "first.bin");
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(ReadText(dir_ / "job.bin") == first) << "the second write differs from the first";

    // A project without restraint lines leaves no restraints behind.
    RestraintList.Reset();
    SaveLoadProject(1, 1, status);
    RestraintList.RecordCount = 3;
    SaveLoadProject(2, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(RestraintList.RecordCount, 0);
    EXPECT_TRUE(RefinementLists.RestraintLines.empty());
    ResetCrystalPhases();
    LoadCrystalPhase();
    AllocAtomi(2);
}

} // namespace
} // namespace vek::testing
