// Shared fixture pieces of the data-module tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Allocation.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"
#include "core/util/Messages.h"

namespace vek::testing_support {

// Runs f, expecting the fatal stop; returns what f wrote on standard output.
inline std::string ExpectFatalStop(const std::function<void()>& f, const std::string& fatalText = " ") {
    ::testing::internal::CaptureStdout();
    bool stopped = false;
    try {
        f();
    } catch (const FatalStopCalled& e) {
        stopped = true;
        EXPECT_EQ(e.text, fatalText);
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(stopped) << "no fatal stop";
    return out;
}

// The fatal stop throwing, no allocation fault pending, the atoms, model
// copies and bonds released, and the crystal data, symmetry, atom counts,
// import state and reflection blocks reset.
inline void ResetModelStores() {
    ThrowOnFatalStop();
    AllocationFaults.Reset();
    AllocAtomi(2);
    AllocZubiModel(2);
    AllocConnectivity(99);
    CrystalData.Reset();
    ResetSymmetryState();
    AtomCounts.Reset();
    ImportState.Reset();
    ResetReflectionBlocks();
}

} // namespace vek::testing_support
