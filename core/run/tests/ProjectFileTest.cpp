// The project binary file: framing, byte-for-byte round trips, refusal of
// files that do not fit their size.
#include <cmath>
#include <cstring>

#include "ProjectTestSupport.h"
#include "RunTestSupport.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ModelSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/data/TrialPhases.h"
#include "core/data/ZubiModel.h"
#include "core/refine/BestTrials.h"
#include "core/refine/DefaultDirectives.h"
#include "core/refine/LsqDirectives.h"
#include "core/refine/RefineState.h"
#include "core/refine/Restraints.h"
#include "core/crystal/SymmetryData.h"
#include "core/run/ProjectFile.h"
#include "core/util/Errors.h"

namespace vek::testing {
namespace {

class ProjectFile : public ProjectRun {};

TEST(ProjectFileFraming, RecordsAreLengthFramedLittleEndian) {
    ProjectFileWriter w;
    w.Begin();
    w.PutInt(0x01020304);
    w.PutFloat(1.0f);
    w.PutText("ab", 3);
    w.End();
    const std::string expect = std::string("\x0b\0\0\0", 4) + "\x04\x03\x02\x01" + std::string("\0\0\x80\x3f", 4) + "ab " +
                               std::string("\x0b\0\0\0", 4);
    EXPECT_TRUE(w.Bytes() == expect);
}

TEST_F(ProjectFile, WriterAndReaderAgree) {
    ProjectFileWriter w;
    w.Begin();
    w.PutInt(-7);
    w.PutFloat(2.5f);
    w.PutText("Head", 4);
    w.End();
    w.Begin();
    w.End(); // an empty record
    std::string error;
    ASSERT_TRUE(w.Commit((dir_ / "x.bin").string(), error)) << error;
    ProjectFileReader r;
    ASSERT_TRUE(r.Load((dir_ / "x.bin").string(), error)) << error;
    EXPECT_EQ(r.RecordCount(), 2);
    r.Next();
    EXPECT_EQ(r.GetInt(), -7);
    EXPECT_EQ(r.GetFloat(), 2.5f);
    EXPECT_EQ(r.GetText(4), "Head");
    EXPECT_THROW(r.GetInt(), InputError); // past the end of the record
    r.Next();
    EXPECT_EQ(r.RecordLength(), 0u);
    EXPECT_THROW(r.Next(), InputError);
}

TEST_F(ProjectFile, FilesThatDoNotFitTheirSizeAreRefused) {
    ProjectFileWriter w;
    w.Begin();
    w.PutInt(1);
    w.PutInt(2);
    w.End();
    const std::string good = w.Bytes();
    std::string huge = good;
    huge[3] = '\x7f'; // leading length far beyond the file
    std::string mismatch = good;
    mismatch[good.size() - 4] = '\x09';
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"cut in the payload", good.substr(0, good.size() - 6), "more than the file holds"},
        {"cut in the length", good.substr(0, 3), "cut off"},
        {"huge length", huge, "more than the file holds"},
        {"different lengths", mismatch, "different leading and trailing lengths"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(dir_ / "bad.bin", c.bytes);
        ProjectFileReader r;
        std::string error;
        EXPECT_FALSE(r.Load((dir_ / "bad.bin").string(), error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("bad.bin"), std::string::npos);
    }
}

TEST_F(ProjectFile, ProjectRoundTripIsByteForByte) {
    CrystalData.cell.v = {7.773f, 8.722f, 10.86f, 90.0f, 102.97f, 90.0f};
    JobTitle.TitleWords = Padded("Sucrose", 80);
    CrystalPhases[2].wavelength = 1.5418f;
    CrystalPhases[2].speciesCount = 3;
    ProjectExtras.RunSwitch3 = 1;
    ProjectExtras.RunKindNumber = 5;
    AtomCounts.AtomCapacity = 9800;
    ReaderSettings.MatchTolerance = 0.99f;
    int status = 0;
    // Directive lines as every project read back holds them (a file without
    // any gets the default ones when it is read).
    BuildDefaultLsqDirectives(2, status);
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    const std::string first = ReadText(dir_ / "job.bin");
    EXPECT_EQ(first.substr(4, 4), "Head");

    // Clear what the file holds, read it back, write it again.
    JobTitle.Reset();
    ProjectExtras.Reset();
    ResetCrystalPhases();
    AtomCounts.Reset();
    ReaderSettings.MatchTolerance = 0.6f;
    SaveLoadProject(2, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(Trimmed(JobTitle.TitleWords), "Sucrose");
    EXPECT_EQ(CrystalPhases[2].wavelength, 1.5418f);
    EXPECT_EQ(CrystalPhases[2].speciesCount, 3);
    EXPECT_EQ(AtomCounts.AtomCapacity, 9800);
    EXPECT_EQ(ReaderSettings.MatchTolerance, 0.99f);
    EXPECT_NEAR(CrystalData.cell(5), 102.97f, 1e-5f);
    fs::rename(dir_ / "job.bin", dir_ / "first.bin");
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(ReadText(dir_ / "job.bin") == first) << "the second write differs from the first";
}

TEST_F(ProjectFile, RunKindCodes) {
    const struct {
        int s1, s2, s3, s4, number;
        int code;
    } cases[] = {{1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 2}, {0, 0, 1, 1, 0, 3}, {0, 0, 1, 0, 4, -4}, {0, 0, 0, 0, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ProjectExtras.Reset();
        ProjectExtras.RunSwitch1 = c.s1;
        ProjectExtras.RunSwitch2 = c.s2;
        ProjectExtras.RunSwitch3 = c.s3;
        ProjectExtras.RunSwitch4 = c.s4;
        ProjectExtras.RunKindNumber = c.number;
        EXPECT_EQ(FoldRunKind(), c.code);
    }
    // Reading code 3 and writing again gives code 2.
    UnfoldRunKind(3);
    EXPECT_EQ(FoldRunKind(), 2);
    UnfoldRunKind(-4);
    EXPECT_EQ(FoldRunKind(), -4);
    EXPECT_EQ(ProjectExtras.RunKindCompanion, 5);
}

TEST_F(ProjectFile, SaveNameAndRestoreCheckTheCopyFirst) {
    EXPECT_EQ(ProjectFileName(2), "job.sav");
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0);
    const std::string bin = ReadText(dir_ / "job.bin");
    // A broken save copy leaves the project file as it was.
    WriteText(dir_ / "job.sav", bin.substr(0, bin.size() / 2));
    RestoreSavedProject(status);
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(ReadText(dir_ / "job.bin") == bin);
    EXPECT_NE(Listing().find("job.sav"), std::string::npos);
    // A whole one replaces it and is read.
    JobTitle.TitleWords = Padded("Saved", 80);
    SaveLoadProject(1, 2, status);
    ASSERT_EQ(status, 0);
    JobTitle.Reset();
    RestoreSavedProject(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Trimmed(JobTitle.TitleWords), "Saved");
    EXPECT_TRUE(ReadText(dir_ / "job.bin") == ReadText(dir_ / "job.sav"));
}

// A save copy whose header cannot be taken in (a symbol that cannot be
// interpreted, a cell that is not one) is refused before the project file
// is replaced: the project file stays as it was and the restore fails.
TEST_F(ProjectFile, SaveCopyWithABadCellOrSymbolLeavesTheProjectFile) {
    int status = 0;
    SymmetryData.SetSymbol("p 21 21 21");
    const float cell[13] = {7.3f, 9.5f, 12.4f, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
    SetCell(cell);
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0);
    const std::string bin = ReadText(dir_ / "job.bin");
    // Record 1: length word, "Head", the title (80), 13 cell values, the symbol (16 words).
    constexpr std::size_t kCellAt = 4 + 4 + 80, kSymbolAt = kCellAt + 13 * 4;
    auto withFloat = [&](std::size_t at, float v) {
        std::string s = bin;
        std::memcpy(s.data() + at, &v, 4);
        return s;
    };
    std::string badSymbol = bin;
    for (std::size_t i = 0; i < 16; ++i) badSymbol[kSymbolAt + 4 * i] = "q 9 zz          "[i];
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"symbol", badSymbol, "record 1 holds the space group \"q 9 zz\", which cannot be interpreted"},
        {"NaN edge", withFloat(kCellAt, std::nanf("")), "record 1 holds a bad cell: cell edge a = nan is not a positive number"},
        {"huge edge", withFloat(kCellAt + 4, 1.0e30f), "cell edge b = 1e+30 is beyond the largest cell a map can hold"},
        {"flat angle", withFloat(kCellAt + 12, 0.0f), "cell angle alpha = 0 is not between 0 and 180 degrees"},
        {"negative edge", withFloat(kCellAt, -3.0f), "cell edge a = -3 is not a positive number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(dir_ / "job.sav", c.bytes);
        std::string error;
        EXPECT_FALSE(CheckProjectFile((dir_ / "job.sav").string(), error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("job.sav"), std::string::npos) << error;
        status = 0;
        RestoreSavedProject(status);
        EXPECT_EQ(status, -1);
        EXPECT_TRUE(ReadText(dir_ / "job.bin") == bin);
        // The run's symmetry is left as it was by the check.
        EXPECT_EQ(SymmetryData.SymbolTrimmed(), "p 21 21 21");
    }
    // Atom counts of a crystal phase beyond any cell (their sum overflowed).
    CrystalPhases[3].countInCell[0] = 2000000000;
    CrystalPhases[3].countInCell[1] = 2000000000;
    SaveLoadProject(1, 2, status);
    ASSERT_EQ(status, 0);
    CrystalPhases[3] = CrystalPhaseRecord{};
    std::string error;
    EXPECT_FALSE(CheckProjectFile((dir_ / "job.sav").string(), error));
    EXPECT_NE(error.find("record 1 holds crystal phase 4 with a species count, an atom count or a wavelength out of range"),
              std::string::npos)
        << error;
    RestoreSavedProject(status);
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(ReadText(dir_ / "job.bin") == bin);
}

TEST_F(ProjectFile, KeptBestTrialsAreWrittenNotRefused) {
    BestTrials.Reset();
    BestTrials.TrialList.resize(3);
    BestTrials.TrialCount = 3;
    int status = 0;
    SaveLoadProject(1, 1, status);
    EXPECT_EQ(status, 0) << Listing();
    EXPECT_TRUE(fs::exists(dir_ / "job.bin"));
    EXPECT_EQ(Listing().find("not available"), std::string::npos);
    BestTrials.Reset();
}

TEST_F(ProjectFile, UnwritableDirectoryIsReported) {
    WorkFileNames.Slot(1) = Padded("nodir/job.bin", 80);
    int status = 0;
    SaveLoadProject(1, 1, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Listing().find("Error writing the project file"), std::string::npos);
}

} // namespace
} // namespace vek::testing

namespace vek::testing {
namespace {

// A value of quantity q of a user limit set: the index slots 8 to 10 hold
// whole numbers.
float UserLimit(std::size_t q) { return q >= 8 && q <= 10 ? -static_cast<float>(q) : 0.25f * static_cast<float>(q); }

int RecordsIn(const std::filesystem::path& path) {
    ProjectFileReader r;
    std::string error;
    EXPECT_TRUE(r.Load(path.string(), error)) << error;
    return r.RecordCount();
}

void FillRefinementState() {
    Weighting.nWeight = 16;
    Weighting.RefineOn = 2;
    Weighting.WeightParCount = 5;
    for (std::size_t j = 1; j <= 7; ++j) Weighting.WeightPar(j) = 0.5f * static_cast<float>(j);
    for (std::size_t s = 1; s <= WeightingBlock::SchemeSlots; ++s) Weighting.SchemeParams(s, 1) = -static_cast<float>(s);
    RefinementListsBlock& rl = RefinementLists;
    RefinementListsBlock::Append(rl.DirectiveCodes, rl.DirectiveLines, 2, "full x y z b[iso]");
    RefinementListsBlock::Append(rl.DirectiveCodes, rl.DirectiveLines, 5, "fix occ all");
    rl.DirectiveCount = 2;
    rl.MatrixMode = 2;
    rl.ConditionsStored = 1;
    RefinementListsBlock::Append(rl.UserFixCodes, rl.UserFixLines, 5, "fixed x c1");
    for (int k = 1; k <= 3; ++k)
        RefinementListsBlock::Append(rl.RestraintCodes, rl.RestraintLines, 11, "dist c" + std::to_string(k) + " o1 1.43 0.02");
    rl.RestraintLineCount = 3;
    DataLimitsBlock& d = DataLimits;
    d.LimitsInitialised = 1;
    d.EquivIndexMin(3) = 1;
    d.EquivIndexMax(1) = 12;
    d.LimitCode(4) = 1;
    d.LimitCode(14) = 0;
    d.OmitClass(16) = 1;
    for (std::size_t q = 1; q <= LimitRangeSet::Quantities; ++q) {
        d.User.Min(q) = UserLimit(q);
        d.Working.Max(q) = 100.0f + static_cast<float>(q);
        d.Observed.Min(q) = -static_cast<float>(q);
    }
    d.OmitCount = 3;
    d.OmitList.assign(3, 3, 0);
    for (std::size_t k = 1; k <= 3; ++k) {
        d.OmitList(1, k) = static_cast<int32_t>(k);
        d.OmitList(3, k) = -static_cast<int32_t>(k);
    }
}

TEST_F(ProjectFile, RefinementStateRoundTripIsByteForByte) {
    FillRefinementState();
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    // Header, second header, weighting, list counts, 2 x (2 + 1) lines (the
    // stored restraint lines are not written without a restraint list),
    // limits, three limit sets, three omitted reflections.
    EXPECT_EQ(RecordsIn(dir_ / "job.bin"), 2 + 1 + 1 + 6 + 1 + 3 + 3);
    const std::string first = ReadText(dir_ / "job.bin");

    Weighting.Reset();
    RefinementLists.Reset();
    DataLimits.Reset();
    SaveLoadProject(2, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(Weighting.nWeight, 16);
    EXPECT_EQ(Weighting.RefineOn, 2);
    EXPECT_EQ(Weighting.WeightParCount, 5);
    EXPECT_EQ(Weighting.WeightPar(7), 3.5f);
    EXPECT_EQ(Weighting.SchemeParams(20, 1), -20.0f);
    EXPECT_EQ(Weighting.WeightsInitialised, 1);
    const RefinementListsBlock& rl = RefinementLists;
    EXPECT_EQ(rl.DirectiveCount, 2);
    EXPECT_EQ(rl.MatrixMode, 2);
    EXPECT_EQ(rl.ConditionsStored, 1);
    EXPECT_EQ(rl.DirectiveCountSaved, 2);
    ASSERT_EQ(rl.DirectiveLines.size(), 2u);
    EXPECT_EQ(rl.DirectiveCodes(2), 5);
    EXPECT_EQ(Trimmed(rl.DirectiveLines(2)), "fix occ all");
    ASSERT_EQ(rl.UserFixLines.size(), 1u);
    EXPECT_EQ(Trimmed(rl.UserFixLines(1)), "fixed x c1");
    EXPECT_TRUE(rl.RestraintLines.empty());
    EXPECT_EQ(RestraintList.RecordCount, 0);
    EXPECT_EQ(rl.RestraintLineCount, 3);
    const DataLimitsBlock& d = DataLimits;
    EXPECT_EQ(d.LimitsInitialised, 1);
    EXPECT_EQ(d.EquivIndexMax(1), 12);
    EXPECT_EQ(d.LimitCode(4), 1);
    EXPECT_EQ(d.LimitCode(14), 0);
    EXPECT_EQ(d.LimitCode(1), -1);
    EXPECT_EQ(d.OmitClass(16), 1);
    EXPECT_EQ(d.OmitClass(1), -1);
    for (std::size_t q = 1; q <= LimitRangeSet::Quantities; ++q) {
        SCOPED_TRACE(q);
        EXPECT_EQ(d.User.Min(q), UserLimit(q));
        EXPECT_EQ(d.Working.Max(q), 100.0f + static_cast<float>(q));
        EXPECT_EQ(d.Observed.Min(q), -static_cast<float>(q));
    }
    ASSERT_EQ(d.OmitList.cols(), 3u);
    EXPECT_EQ(d.OmitList(1, 2), 2);
    EXPECT_EQ(d.OmitList(3, 3), -3);

    fs::rename(dir_ / "job.bin", dir_ / "first.bin");
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(ReadText(dir_ / "job.bin") == first) << "the second write differs from the first";
}

// A weighting scheme outside the table in a project is not taken over:
// the listing says so and the next preparation starts from scheme 6.
TEST_F(ProjectFile, AWeightingSchemeOutsideTheTableIsRefusedOnLoad) {
    FillRefinementState();
    Weighting.nWeight = 25;
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    Weighting.Reset();
    SaveLoadProject(2, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_NE(Listing().find(" Weighting scheme 25 of the project is not allowed (schemes 1 to 18)"), std::string::npos) << Listing();
    EXPECT_EQ(Weighting.nWeight, -100);
    EXPECT_EQ(Weighting.WeightsInitialised, 0);
    EXPECT_EQ(RefinementLists.DirectiveCount, 2);
}

TEST_F(ProjectFile, RefinementStatesWithoutListsOrLimits) {
    // A fresh run: no directive lines yet (count -1), limits not set up.
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(RecordsIn(dir_ / "job.bin"), 2 + 3);
    {
        ProjectFileReader r;
        std::string error;
        ASSERT_TRUE(r.Load((dir_ / "job.bin").string(), error)) << error;
        for (int k = 0; k < 4; ++k) r.Next();
        EXPECT_EQ(r.RecordLength(), 20u);
        EXPECT_EQ(r.GetInt(), -1);
    }

    // Reading it: no lines of an earlier project stay behind, the range
    // sets and the omitted list of the limits keep what they held.
    FillRefinementState();
    SaveLoadProject(2, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    // The file held no directive lines: the default ones are built.
    EXPECT_EQ(RefinementLists.DirectiveCount, 2);
    EXPECT_EQ(RefinementLists.ConditionsStored, 1);
    EXPECT_EQ(RefinementLists.DirectiveCountSaved, 2);
    ASSERT_EQ(RefinementLists.DirectiveLines.size(), 2u);
    EXPECT_EQ(Trimmed(RefinementLists.DirectiveLines(1)), "full");
    EXPECT_EQ(RefinementLists.DirectiveCodes(1), 2);
    EXPECT_EQ(Trimmed(RefinementLists.DirectiveLines(2)), "end");
    EXPECT_EQ(RefinementLists.DirectiveCodes(2), 9);
    EXPECT_EQ(RefinementLists.MatrixMode, 1);
    EXPECT_TRUE(RefinementLists.UserFixLines.empty());
    EXPECT_TRUE(RefinementLists.RestraintLines.empty());
    EXPECT_EQ(Weighting.nWeight, -100);
    EXPECT_EQ(Weighting.WeightsInitialised, 0);
    EXPECT_EQ(DataLimits.LimitsInitialised, 0);
    EXPECT_EQ(DataLimits.OmitCount, 0);
    EXPECT_EQ(DataLimits.LimitCode(4), -1);
    EXPECT_EQ(DataLimits.User.Min(2), 0.5f);
    EXPECT_EQ(DataLimits.OmitList.cols(), 3u);

    // A count whose lines are not stored is written as 0, so the file stays
    // readable.
    RefinementLists.Reset();
    DataLimits.Reset();
    RefinementListsBlock::Append(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines, 2, "full x y z");
    RefinementLists.DirectiveCount = 1;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    SaveLoadProject(2, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(RefinementLists.DirectiveCount, 2); // none read: the default lines
    EXPECT_EQ(RefinementLists.ConditionsStored, 1);
    EXPECT_EQ(Trimmed(RefinementLists.DirectiveLines(1)), "full");
}

TEST_F(ProjectFile, LeastSquaresDirectivesAreWrittenNotRefused) {
    LsqSectionStore.Reset();
    LsqSectionStore.LsqSwitch = 1;
    int status = 0;
    SaveLoadProject(1, 1, status);
    EXPECT_EQ(status, 0) << Listing();
    EXPECT_TRUE(fs::exists(dir_ / "job.bin"));
    EXPECT_EQ(Listing().find("not available"), std::string::npos);
    LsqSectionStore.Reset();
}


// A restraint of the least-squares directives comes back with the project:
// the directive line, the restraint line and the record read from it.
TEST_F(ProjectFile, RestraintsSurviveSaveAndRestore) {
    AtomCounts.AtomCount = 2;
    AllocAtomi(-1);
    AtomCounts.AtomCount = 2;
    for (std::size_t i = 1; i <= 2; ++i) {
        Atomi.AtLabel.Set(i, i == 1 ? "C1" : "C2");
        Atomi.AtThermalKind(i) = 2;
        Atomi.AtPosition(1, i) = 0.1f * static_cast<float>(i);
    }
    RefinementListsBlock& rl = RefinementLists;
    for (const char* l : {"full", "dist 1.6 0.0001 c1 c2", "end"}) RefinementListsBlock::Append(rl.DirectiveCodes, rl.DirectiveLines, 0, l);
    rl.DirectiveCount = 3;
    rl.ConditionsStored = 1;
    RefinementListsBlock::Append(rl.RestraintCodes, rl.RestraintLines, 1, "dist 1.6 0.0001 c1 c2");
    RefinementListsBlock::Append(rl.RestraintCodes, rl.RestraintLines, 10, "end");
    int32_t st = 0;
    RestraintListFromLines(st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(RestraintList.RecordCount, 1);
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    RefinementLists.Reset();
    RestraintList.Reset();
    SaveLoadProject(2, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    ASSERT_EQ(RefinementLists.DirectiveLines.size(), 3u);
    EXPECT_EQ(Trimmed(RefinementLists.DirectiveLines(2)), "dist 1.6 0.0001 c1 c2");
    ASSERT_GE(RefinementLists.RestraintLines.size(), 1u);
    EXPECT_EQ(RefinementLists.RestraintCodes(1), 1);
    ASSERT_EQ(RestraintList.RecordCount, 1);
    const float expect[6] = {1, 2, 0.0001f, 1.6f, 1, 2};
    for (std::size_t w = 1; w <= 6; ++w) EXPECT_FLOAT_EQ(RestraintList.W(w), expect[w - 1]) << "word " << w;
    RestraintList.Reset();
    AllocAtomi(2);
    AtomCounts.Reset();
}

} // namespace
} // namespace vek::testing
