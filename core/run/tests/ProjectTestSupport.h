// The stores a project file is written from and read into, released and
// reset, so that nothing an earlier test or run left behind is written into
// a file or taken for what a file held; a run directory for the tests of
// the project file.
#pragma once

#include "RunTestSupport.h"

#include "core/crystal/SymmetryData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ModelSets.h"
#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/data/TrialPhases.h"
#include "core/data/ZubiModel.h"
#include "core/refine/BestTrials.h"
#include "core/refine/LsqDirectives.h"
#include "core/refine/RefineState.h"
#include "core/refine/Restraints.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunState.h"

#include <cstddef>
#include <cstdio>
#include <string>

namespace vek::testing {

inline void ReleaseProjectStores() {
    PlotPanels.Reset();
    AllocRiflessiNew(2);
    AllocRiflessi(2);
    AllocTestModel(2);
    AllocFinalPhases(2, 0, 0);
    AllocZubiModel(2);
    AllocConnectivity(99);
    AllocAtomi(2);
    ModelCopyCount.Reset();
    CurrentModel = 1;
    KeptModel.Reset();
    CurrentModelState.Reset();
    AtomCounts.Reset();
    ImportState.Reset();
    ReflectionStoreSize.Reset();
    ResetReflectionBlocks();
    ResetCrystalPhases();
    ProjectExtras.Reset();
    FinalPhases.Reset();
    SolveOptions.Reset();
    Weighting.Reset();
    RefinementLists.Reset();
    DataLimits.Reset();
    BestTrials.Reset();
    LsqSectionStore.Reset();
    RestraintList.Reset();
}

// A run directory with the project stores released (before and after each
// test), job.bin as the project file and the listing in listing.txt.
class ProjectRun : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        // Models, atoms and reflections an earlier run left behind would be
        // written into every file of these tests.
        ReleaseProjectStores();
        SymmetryData.Reset(); // the default directive lines follow the polar axes
        WorkFileNames.Slot(1) = Padded("job.bin", 80);
        AttachUnit(6, std::fopen("listing.txt", "w"));
    }
    void TearDown() override {
        if (std::FILE* f = UnitStream(6); f && f != stdout) std::fclose(f);
        ReleaseProjectStores();
        TempRun::TearDown();
    }
    std::string Listing() {
        std::fflush(UnitStream(6));
        return ReadText("listing.txt");
    }
    // The listing with the boxes of its messages joined into one line.
    std::string JoinedListing() {
        std::string joined;
        for (char ch : Listing()) {
            if (ch == '*' || ch == '\n') ch = ' ';
            if (ch != ' ' || joined.empty() || joined.back() != ' ') joined += ch;
        }
        return joined;
    }
    // Writes job.bin from the stores and checks that it reads; its bytes in
    // `bytes`.
    void SaveReadableFile(std::string& bytes) {
        int status = 0;
        SaveLoadProject(1, 1, status);
        ASSERT_EQ(status, 0) << Listing();
        bytes = ReadText(dir_ / "job.bin");
        ProjectFileReader r;
        std::string error;
        ASSERT_TRUE(r.Load((dir_ / "job.bin").string(), error)) << error;
    }
};

// Where the payload of a file's first record ends: its 4-byte length word
// and the payload.
inline std::size_t FirstPayloadEnd(const std::string& bytes) {
    return 4 + static_cast<std::size_t>(static_cast<unsigned char>(bytes[0]) |
                                        (static_cast<unsigned char>(bytes[1]) << 8) |
                                        (static_cast<unsigned char>(bytes[2]) << 16));
}

} // namespace vek::testing
