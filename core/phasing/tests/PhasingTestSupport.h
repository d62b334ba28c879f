// Shared set-up of the phasing tests: the listing (unit 6) captured in a
// scratch file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/util/Listing.h"

namespace vek {

class PhasingListingTest : public ::testing::Test {
protected:
    // Also called again by tests that start over inside a case.
    void SetUp() override {
        if (listing_) std::fclose(listing_);
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        if (listing_) std::fclose(listing_);
        listing_ = nullptr;
    }
    // Everything written to the listing so far.
    std::string Listing() {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        char buf[1024];
        while (std::fgets(buf, sizeof buf, listing_)) s += buf;
        return s;
    }
    std::FILE* listing_ = nullptr;
};

} // namespace vek
