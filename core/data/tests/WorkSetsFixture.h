// Fixture of the work-array set tests: every set and count block back to
// its start, the fatal stop throwing, and the listing on a scratch file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSetsLsq.h"
#include "core/data/WorkSetsMr.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/data/ZubiModel.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "TestSupport.h"

namespace vek::testing_support {

inline void DropAllWorkSets() {
    LsqCounts.Reset();
    LsqStuff = LsqStuffSet{};
    LsqStuff22 = LsqStuff22Set{};
    LsqStuff12_Sav = LsqStuff12_SavSet{};
    LsqStuff12 = LsqStuff12Set{};
    LsqStuff12_byUser = LsqStuff12_byUserSet{};
    LsqRestraint = LsqRestraintSet{};
    LsqStuff12_RT = LsqStuff12_RTSet{};
    Groups = GroupsSet{};
    HydroStuff = HydroStuffSet{};
    HistoStuff = HistoStuffSet{};
    IndexCodeCounts.Reset();
    Isr = AllocArray1<int32_t>{};
    InvarStuff = InvarStuffSet{};
    PhaseStuff = PhaseStuffSet{};
    MAD = MADSet{};
    ShellCounts.Reset();
    Arrays = ShellArraysSet{};
    Arrays_Mr = ShellArraysSet{};
    PseudoStuff = PseudoStuffSet{};
    MrCounts.Reset();
    RuotaRiflessi = RuotaRiflessiSet{};
    AllocaTraslaSolution = AllocaTraslaSolutionSet{};
    Solutions = SolutionsSet{};
    Finale = FinaleSet{};
    FinalSolution = FinalSolutionSet{};
    ModModel = ModModelSet{};
    Riflessi_c = Riflessi_cSet{};
    Riflessi_mio = Riflessi_mioSet{};
    Riflessi_App = Riflessi_AppSet{};
}

class WorkSetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        AllocationFaults.Reset();
        DropAllWorkSets();
        ReflectionCounts.Reset();
        ReflectionStoreSize.Reset();
        SymmetryData.Reset();
        SymmetryData.opCount = 1;
        ImportState.Reset();
        ModelCopyCount.Reset();
        listing_ = std::tmpfile();
        ASSERT_NE(listing_, nullptr);
        AttachUnit(6, listing_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        AllocationFaults.Reset();
        DropAllWorkSets();
        SymmetryData.Reset();
        ImportState.Reset();
        ModelCopyCount.Reset();
    }
    // Everything written to the listing so far.
    std::string Listing() {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        for (int c; (c = std::fgetc(listing_)) != EOF;) s += static_cast<char>(c);
        std::fseek(listing_, 0, SEEK_END);
        return s;
    }
    std::FILE* listing_ = nullptr;
};

} // namespace vek::testing_support
