// The least-squares directive lines of the project file: the group written
// and read back, the lines handed to the scratch file, and a short group
// refused without a change.
#include "core/refine/LsqDirectives.h"

#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <deque>

namespace vek {
namespace {

struct MemoryRecords : RecordSink, RecordSource {
    std::deque<std::string> records;
    void PutRecord(const std::string& payload) override { records.push_back(payload); }
    bool GetRecord(std::string& payload) override {
        if (records.empty()) return false;
        payload = records.front();
        records.pop_front();
        return true;
    }
};

TEST(LsqDirectives, GroupRoundTripsAndFeedsTheScratchFile) {
    LsqSectionStore.Reset();
    LsqSectionStore.LsqSwitch = 1;
    LsqSectionStore.Lines.assign(2);
    LsqSectionStore.Lines(1) = Padded("full", 80);
    LsqSectionStore.Lines(2) = Padded("end", 80);
    LsqSectionStore.Settings[0] = 3;
    LsqSectionStore.Settings[99] = 0x3f800000u;
    MemoryRecords file;
    int32_t status = -1;
    SaveLsqDirectives(1, &file, nullptr, status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(file.records.size(), 4u);
    EXPECT_EQ(file.records[0].size(), 8u);
    EXPECT_EQ(file.records[1].size(), 400u);
    EXPECT_EQ(file.records[3].size(), 80u);

    // A group cut short changes nothing.
    MemoryRecords cut = file;
    cut.records.pop_back();
    LsqSectionStore.Reset();
    SaveLsqDirectives(2, nullptr, &cut, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(LsqSectionStore.LsqSwitch, 0);
    EXPECT_EQ(LsqSectionStore.Lines.size(), 0u);

    SaveLsqDirectives(2, nullptr, &file, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(LsqSectionStore.LsqSwitch, 1);
    ASSERT_EQ(LsqSectionStore.Lines.size(), 2u);
    EXPECT_EQ(Trimmed(LsqSectionStore.Lines(1)), "full");
    EXPECT_EQ(LsqSectionStore.Settings[99], 0x3f800000u);
    std::string line;
    ASSERT_EQ(ReadRecord(LsqSectionStoreBlock::ScratchUnit, line), 0);
    EXPECT_EQ(Trimmed(line), "full");
    ASSERT_EQ(ReadRecord(LsqSectionStoreBlock::ScratchUnit, line), 0);
    EXPECT_EQ(Trimmed(line), "end");
    CloseUnit(LsqSectionStoreBlock::ScratchUnit);
    LsqSectionStore.Reset();
}

} // namespace
} // namespace vek
