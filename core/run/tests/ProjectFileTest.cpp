// The project binary file: framing, byte-for-byte round trips, refusal of
// files that do not fit their size.
#include "RunTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/data/ModelCounts.h"
#include "core/run/ProjectFile.h"
#include "core/util/Errors.h"

namespace vek::testing {
namespace {

class ProjectFile : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        ProjectExtras.Reset();
        ResetCrystalPhases();
        SolveOptions.Reset();
        AtomCounts.Reset();
        ImportState.Reset();
        WorkFileNames.Slot(1) = Padded("job.bin", 80);
        AttachUnit(6, std::fopen("listing.txt", "w"));
    }
    void TearDown() override {
        if (std::FILE* f = UnitStream(6); f && f != stdout) std::fclose(f);
        TempRun::TearDown();
    }
    std::string Listing() {
        std::fflush(UnitStream(6));
        return ReadText("listing.txt");
    }
};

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

TEST_F(ProjectFile, DataThisBuildCannotSaveIsRefusedNotLost) {
    ProjectExtras.BestTrialCount = 3;
    int status = 0;
    SaveLoadProject(1, 1, status);
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(fs::exists(dir_ / "job.bin"));
    EXPECT_NE(Listing().find("kept best trials"), std::string::npos);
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
