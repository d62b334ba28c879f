// Shared fixture pieces of the data-module tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/data/Allocation.h"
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

} // namespace vek::testing_support
