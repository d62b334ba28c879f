// What a routine writes on a unit (the listing by default), for the tests.
#pragma once

#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace vek {

inline std::string ListingOf(const std::function<void()>& run, int unit = 6) {
    const std::string path = ::testing::TempDir() + "refine_unit_" + std::to_string(unit) + ".txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    AttachUnit(unit, f);
    run();
    AttachUnit(unit, nullptr);
    std::fclose(f);
    std::ifstream t(path);
    return std::string((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
}

} // namespace vek
