// Model slots: ranking by one value and the record group of the project
// file.
#include "core/model/ModelSlots.h"
#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <deque>

namespace vek {
namespace {

// Records in memory, handed back in order.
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

ModelSlotArray SlotsWithValue1(std::initializer_list<float> values) {
    ModelSlotArray slots;
    int n = 0;
    for (float v : values) {
        ViewerModelSlot s;
        s.SetValue(1, v);
        s.SetValue(7, static_cast<float>(++n)); // marks the original position
        s.Images = {{n, 1, 1555}};
        slots.push_back(s);
    }
    return slots;
}

std::vector<int> Positions(const ModelSlotArray& slots) {
    std::vector<int> p;
    for (const auto& s : slots) p.push_back(static_cast<int>(s.Value(7)));
    return p;
}

TEST(ModelSlots, RankingByOneValue) {
    SlotAtomArray atoms;
    std::array<uint32_t, 10> values{};
    ASSERT_TRUE(TakeBestModelSlot(SlotsWithValue1({5, 2, 2, 7}), 1, atoms, &values));
    EXPECT_EQ(BitsToFloat(values[6]), 2.0f); // the first of the equal minima
    EXPECT_FALSE(TakeBestModelSlot({}, 1, atoms));

    struct {
        float newValue;
        int replaced;
    } cases[] = {{9.0f, 0}, {8.0f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newValue);
        ModelSlotArray slots = SlotsWithValue1({5, 9, 9});
        std::array<uint32_t, 10> v{};
        v[0] = FloatToBits(c.newValue);
        SlotAtomArray one(1);
        EXPECT_EQ(ReplaceWorstModelSlot(slots, one, v, 1, {}), c.replaced);
        if (c.replaced > 0) {
            const ViewerModelSlot& s = slots[static_cast<std::size_t>(c.replaced - 1)];
            EXPECT_EQ(s.Value(1), c.newValue);
            EXPECT_EQ(s.Atoms.size(), 1u);
            ASSERT_EQ(s.Images.size(), 1u); // images stay
            EXPECT_EQ(s.Images[0].AtomNumber, 2);
        } else {
            EXPECT_EQ(Positions(slots), (std::vector<int>{1, 2, 3}));
        }
    }

    ModelSlotArray slots = SlotsWithValue1({3, 1, 2});
    SortModelSlots(slots, 1);
    EXPECT_EQ(Positions(slots), (std::vector<int>{2, 3, 1}));
    slots = SlotsWithValue1({3, 1, 2});
    SortModelSlots(slots, -1);
    EXPECT_EQ(Positions(slots), (std::vector<int>{1, 3, 2}));

    slots = SlotsWithValue1({12.5f, 12.0f});
    EXPECT_EQ(FindModelSlotByValue(slots, 2, 1, 12), 2);
    EXPECT_EQ(FindModelSlotByValue(slots, 1, 1, 12), 0);

    ModelSlotArray target = SlotsWithValue1({1});
    AppendModelSlots(target, SlotsWithValue1({4, 5}), 10);
    EXPECT_EQ(target.size(), 3u);
    AppendModelSlots(target, SlotsWithValue1({4, 5}), 0);
    EXPECT_EQ(target.size(), 3u);
}

TEST(ModelSlots, RecordGroupRoundTripsBitForBit) {
    ModelSlotArray slots(2);
    SlotAtom a;
    a.X = 0.125f;
    a.Uaniso = {1, 2, 3, 4, 5, 6};
    a.Label = "O1              ";
    a.Image = {3, 4, 2565};
    a.Spare = {1u, 0xffffffffu};
    slots[0].Atoms = {a, SlotAtom{}};
    slots[0].Bonds = {{1, 2, 1.43f, 0.3f, 1}};
    slots[0].Images = {{1, 1, 1555}, {2, 1, 1555}};
    slots[1].ValueBits = {0x7fc00001u, 42u, 0, 0, 0, 0, 0, 0, 0, 0x80000000u};

    MemoryRecords file;
    WriteModelSlots(file, slots);
    // Count; slot 1: atoms, bonds; slot 2: counts and values only.
    ASSERT_EQ(file.records.size(), 1u + 5u + 3u);
    EXPECT_EQ(file.records[2].size(), 2 * SlotAtom::Bytes);
    EXPECT_EQ(file.records[2].substr(56, 16), "O1              ");
    EXPECT_EQ(file.records[4].size(), SlotBond::Bytes);

    ModelSlotArray back(5);
    int32_t n = -1;
    ERROR_TYPE error;
    ReadModelSlots(file, back, n, error);
    EXPECT_FALSE(error.error);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Atoms, slots[0].Atoms);
    EXPECT_EQ(back[0].Bonds, slots[0].Bonds);
    EXPECT_TRUE(back[0].Images.empty());
    EXPECT_EQ(back[1].ValueBits, slots[1].ValueBits);

    MemoryRecords empty;
    WriteModelSlots(empty, {});
    ASSERT_EQ(empty.records.size(), 1u);
    ReadModelSlots(empty, back, n, error);
    EXPECT_FALSE(error.error);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(back.empty());
}

TEST(ModelSlots, ShortOrMissingRecordsAreReadErrors) {
    ModelSlotArray slots(1);
    slots[0].Atoms.resize(3);
    MemoryRecords good;
    WriteModelSlots(good, slots);
    for (std::size_t keep = 0; keep < good.records.size(); ++keep) {
        SCOPED_TRACE(keep);
        MemoryRecords cut;
        cut.records.assign(good.records.begin(), good.records.begin() + static_cast<std::ptrdiff_t>(keep));
        ModelSlotArray back;
        int32_t n = 0;
        ERROR_TYPE error;
        ReadModelSlots(cut, back, n, error);
        EXPECT_TRUE(error.error);
        EXPECT_NE(error.message.find("Error on reading structure"), std::string::npos);
    }
    MemoryRecords shortAtoms = good;
    shortAtoms.records[2].resize(2 * SlotAtom::Bytes);
    ModelSlotArray back;
    int32_t n = 0;
    ERROR_TYPE error;
    ReadModelSlots(shortAtoms, back, n, error);
    EXPECT_TRUE(error.error);
    // A damaged slot count is refused at the first missing slot, without
    // making room for the count first.
    MemoryRecords damaged;
    damaged.records.assign(good.records.begin(), good.records.end());
    damaged.records[0].clear();
    AppendInt(damaged.records[0], 2000000000);
    ModelSlotArray few;
    ReadModelSlots(damaged, few, n, error);
    EXPECT_TRUE(error.error);
    EXPECT_EQ(n, 2000000000);
    EXPECT_EQ(few.size(), 2u); // the whole slot read, then the one that failed
}

TEST(ModelSlots, OneStructureRoundTripsBitForBit) {
    // Unallocated atoms and empty bonds: two records holding 0.
    MemoryRecords empty;
    WriteAtomsAndBonds(empty, AtomArray{}, BondArray{});
    ASSERT_EQ(empty.records.size(), 2u);
    AtomArray atoms{AtomRecord{}};
    BondArray bonds{BondRecord{}};
    ERROR_TYPE error;
    EXPECT_TRUE(ReadAtomsAndBonds(empty, atoms, bonds, error));
    EXPECT_FALSE(error.error);
    EXPECT_FALSE(atoms.Allocated());
    EXPECT_FALSE(bonds.Allocated());

    AtomArray a;
    ResizeAtomArray(a, 2);
    a[0].X = 0.123456789f;
    a[0].Uaniso = {0.01f, 0.02f, 0.03f, -0.001f, 0.002f, -0.003f};
    a[0].Label = std::string("C1\xe9\x01xyz") + std::string(9, ' ');
    a[0].Image = {3, 2, 2546};
    a[0].Spare = {0xffffffffu, 0x7fc00001u};
    a[1].SpeciesCode = -999;
    a[1].SigmaXYZ = {0.001f, 0.002f, 0.003f};
    BondArray b{BondRecord{1, 2, 1.54f, 0.03f, 5}};
    MemoryRecords file;
    WriteAtomsAndBonds(file, a, b);
    ASSERT_EQ(file.records.size(), 4u);
    EXPECT_EQ(file.records[1].size(), 2 * AtomRecord::Bytes);
    const MemoryRecords copy = file;
    AtomArray a2;
    BondArray b2;
    EXPECT_TRUE(ReadAtomsAndBonds(file, a2, b2, error));
    EXPECT_EQ(a2, a);
    EXPECT_EQ(b2, b);
    MemoryRecords again;
    WriteAtomsAndBonds(again, a2, b2);
    EXPECT_EQ(again.records, copy.records);
    // A file that ends after the atom count.
    MemoryRecords cut;
    cut.records.push_back(copy.records[0]);
    EXPECT_FALSE(ReadAtomsAndBonds(cut, a2, b2, error));
    EXPECT_TRUE(error.error);
    EXPECT_NE(error.message.find("Error on reading structure"), std::string::npos);
    EXPECT_FALSE(a2.Allocated());
}

TEST(ModelSlots, FillReadAssignAppendAndDrop) {
    ViewerModelSlot slot;
    slot.SetValue(5, 9.0f);
    AtomArray atoms;
    ResizeAtomArray(atoms, 2);
    atoms[1].X = 0.5f;
    const std::vector<float> three{1, 2, 3};
    FillModelSlot(slot, &atoms, nullptr, &three);
    EXPECT_EQ(slot.Value(3), 3.0f);
    EXPECT_EQ(slot.Value(5), 9.0f);
    const std::vector<float> twelve(12, 7.0f);
    FillModelSlot(slot, nullptr, nullptr, &twelve);
    EXPECT_EQ(slot.Value(10), 7.0f);
    AtomArray out;
    ResizeAtomArray(out, 5);
    std::vector<float> four(4, 0.0f);
    ReadModelSlot(slot, &out, nullptr, &four);
    EXPECT_EQ(out, atoms);
    EXPECT_EQ(four, std::vector<float>(4, 7.0f));

    ViewerModelSlot copy;
    AssignModelSlot(slot, copy);
    copy.Atoms[1].X = 0.9f;
    EXPECT_EQ(slot.Atoms[1].X, 0.5f); // independent

    ModelSlotArray table;
    for (int k = 1; k <= 5; ++k) {
        const std::vector<float> v{static_cast<float>(k)};
        AppendModelSlot(table, &atoms, &v);
    }
    ASSERT_EQ(CountModelSlots(table), 5);
    EXPECT_TRUE(table[4].Images.empty());
    DropModelSlot(table, 2);
    EXPECT_EQ(CountModelSlots(table), 5);
    const float expect[5] = {1, 3, 4, 5, 5};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(table[static_cast<std::size_t>(k)].Value(1), expect[k]);
    ModelSlotArray other;
    AssignModelSlotArray(table, other);
    EXPECT_EQ(CountModelSlots(other), 5);
    ResetModelSlotArray(other, 5); // the same count: nothing
    EXPECT_EQ(other[1].Value(1), 3.0f);
    ResetModelSlotArray(other, 2);
    EXPECT_EQ(CountModelSlots(other), 2);
    EXPECT_EQ(other[1].Value(1), 0.0f);
    AppendModelSlots(other, table, 0);
    EXPECT_EQ(CountModelSlots(other), 2);
    AppendModelSlots(other, table, 99);
    EXPECT_EQ(CountModelSlots(other), 7);
}

TEST(ModelSlots, SortWithAFlagMeanAndListing) {
    ModelSlotArray slots(3);
    const float v1[3] = {3, 1, 2}, v2[3] = {1, 0, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        slots[i].SetValue(1, v1[i]);
        slots[i].SetValue(2, v2[i]);
        slots[i].SetValue(7, static_cast<float>(i + 1));
    }
    ModelSlotArray flagged = slots;
    SortModelSlots(flagged, 1, 2);
    EXPECT_EQ(flagged[0].Value(7), 3.0f);
    EXPECT_EQ(flagged[1].Value(7), 1.0f);
    EXPECT_EQ(flagged[2].Value(7), 2.0f); // value 2 of 0.0: last
    EXPECT_FLOAT_EQ(MeanModelSlotValue(slots, 1), 2.0f);
    EXPECT_TRUE(std::isnan(MeanModelSlotValue(ModelSlotArray{}, 1)));
    ModelSlotArray one(1);
    one[0].SetValue(1, 7.9f);
    one[0].SetValue(2, 0.5f);
    one[0].SetValue(3, -1.25f);
    std::FILE* listing = std::tmpfile();
    ASSERT_NE(listing, nullptr);
    AttachUnit(6, listing);
    PrintModelSlotValues(one, 3, {1});
    AttachUnit(6, nullptr);
    std::rewind(listing);
    char buffer[200] = {};
    ASSERT_NE(std::fgets(buffer, sizeof buffer, listing), nullptr);
    std::fclose(listing);
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    EXPECT_EQ(line, "  " + std::string(3 + 9, ' ') + "7" + std::string(3 + 4, ' ') + "0.5000" + std::string(3 + 3, ' ') + "-1.2500");
    EXPECT_EQ(line.size(), 41u);
}

} // namespace
} // namespace vek
