#include "core/util/Messages.h"
#include "core/util/Sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

using namespace vek;

namespace {

std::vector<float> RandomKeys(int n, unsigned seed, int distinct) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(0, distinct - 1);
    std::vector<float> k(static_cast<std::size_t>(n));
    for (float& v : k) v = float(d(rng)) * 0.5f - 3;
    return k;
}

std::vector<std::int32_t> Iota(int n) {
    std::vector<std::int32_t> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 1);
    return v;
}

// index is a permutation of 1..n that orders keys as asked.
void ExpectIndexOrders(const std::vector<float>& keys, const std::vector<std::int32_t>& index, bool ascending) {
    std::vector<std::int32_t> seen = index;
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen, Iota(int(keys.size())));
    for (std::size_t i = 1; i < index.size(); ++i) {
        const float a = keys[std::size_t(index[i - 1] - 1)], b = keys[std::size_t(index[i] - 1)];
        ASSERT_TRUE(ascending ? a <= b : a >= b) << "at " << i;
    }
}

struct PeakRecord {
    std::int32_t id;
    float f[41]; // fields 2..42; field 36 is f[34], field 41 is f[39]
};

} // namespace

TEST(ExchangeSorts, SortRealsDirectionsAndTrivialSizes) {
    struct Case { int dir; std::vector<float> in; int n; std::vector<float> out; } cases[] = {
        {1, {3, 1, 2}, 3, {1, 2, 3}},
        {-1, {3, 1, 2}, 3, {3, 2, 1}},
        {0, {3, 1, 2}, 3, {1, 2, 3}},
        {1, {3, 1, 2}, 1, {3, 1, 2}},
        {1, {3, 1, 2}, 0, {3, 1, 2}},
        {1, {5, 4, 3, 2, 1}, 3, {3, 4, 5, 2, 1}}, // only the first n
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "dir " << c.dir << " n " << c.n);
        SortReals(c.dir, c.in, c.n);
        EXPECT_EQ(c.in, c.out);
    }
    for (int n : {2, 10, 100, 1001}) {
        SCOPED_TRACE(n);
        std::vector<float> k = RandomKeys(n, unsigned(n), 37), want = k;
        SortReals(-1, k, n);
        std::sort(want.begin(), want.end(), std::greater<>());
        EXPECT_EQ(k, want);
    }
}

TEST(ExchangeSorts, TagsFollowTheirKeysAndThePrefixStays) {
    std::vector<float> keys = {9, 8, 5, 1, 4, 2, 7, 3};
    std::vector<std::int32_t> tags = {90, 80, 50, 10, 40, 20, 70, 30};
    SortRealsWithInts(1, keys, 3, 8, tags);
    EXPECT_EQ(keys, (std::vector<float>{9, 8, 1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(tags, (std::vector<std::int32_t>{90, 80, 10, 20, 30, 40, 50, 70}));

    const std::vector<float> k = RandomKeys(300, 5, 50);
    std::vector<float> sorted = k;
    std::vector<std::int32_t> t = Iota(300);
    SortRealsWithInts(-1, sorted, 1, 300, t);
    for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(sorted[i], k[std::size_t(t[i] - 1)]);
    ExpectIndexOrders(k, t, false);

    std::vector<std::int32_t> index = Iota(300);
    IndexSortCopy(1, k, index, 300);
    ExpectIndexOrders(k, index, true);
}

TEST(ExchangeSorts, RowsMoveWholeByOneColumn) {
    // Two leading elements that are not part of the table, then 4 rows of 3.
    std::vector<float> t = {-1, -2, 1, 10, 100, 2, 40, 200, 3, 20, 300, 4, 30, 400};
    const int key = -2;
    SortRowsByColumn(t, 3, 4, 3, key);
    EXPECT_EQ(t, (std::vector<float>{-1, -2, 2, 40, 200, 4, 30, 400, 3, 20, 300, 1, 10, 100}));
    SortRowsByColumn(t, 3, 4, 3, 3);
    EXPECT_EQ(t, (std::vector<float>{-1, -2, 1, 10, 100, 2, 40, 200, 3, 20, 300, 4, 30, 400}));
    const std::vector<float> before = t;
    SortRowsByColumn(t, 3, 4, 3, 0); // no column 0
    SortRowsByColumn(t, 3, 4, 3, 4); // beyond the row
    EXPECT_EQ(t, before);
}

TEST(InsertionSorts, IndexSortDescendingLeavesKeys) {
    const std::vector<float> keys = {1, 5, 3};
    std::vector<std::int32_t> index = {1, 2, 3};
    IndexSortDescending(3, keys, index);
    EXPECT_EQ(index, (std::vector<std::int32_t>{2, 3, 1}));
    EXPECT_EQ(keys, (std::vector<float>{1, 5, 3}));
    std::vector<float> sorted(3);
    index = {1, 2, 3};
    IndexSortDescendingCopy(keys, index, sorted, 3);
    EXPECT_EQ(sorted, (std::vector<float>{5, 3, 1}));
    EXPECT_EQ(index, (std::vector<std::int32_t>{2, 3, 1}));
}

// The routine-owned work area once held 4224 keys; larger sorts must not
// write past it.
TEST(InsertionSorts, MoreKeysThanTheOldWorkArea) {
    for (int n : {4224, 4225, 20000}) {
        SCOPED_TRACE(n);
        const std::vector<float> keys = RandomKeys(n, 11, 1000);
        std::vector<std::int32_t> index = Iota(n);
        IndexSortDescending(n, keys, index);
        ExpectIndexOrders(keys, index, false);

        std::vector<std::int32_t> ikeys(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) ikeys[i] = std::int32_t(keys[i] * 2);
        index = Iota(n);
        IndexSortIntsAscending(ikeys, index, n);
        ExpectIndexOrders(keys, index, true);
    }
}

TEST(InsertionSorts, Int64DescendingBeyond32Bits) {
    std::vector<std::int64_t> v = {5, -7000000000LL, 9000000000LL, 0, 5, 4294967296LL, -1};
    SortInt64Descending(v, 7);
    EXPECT_EQ(v, (std::vector<std::int64_t>{9000000000LL, 4294967296LL, 5, 5, 0, -1, -7000000000LL}));
}

TEST(InsertionSorts, RecordsMoveWholeAndTiesFollowTheDirectionRule) {
    // Records of 3: key item 2.
    std::vector<float> t = {1, 5, 10, 2, 1, 20, 3, 9, 30, 4, 1, 40, 5, 7, 50};
    SortRecords(t, 3, 2, 5, -1);
    std::vector<float> keys, ids;
    for (int r = 0; r < 5; ++r) {
        keys.push_back(t[std::size_t(3 * r + 1)]);
        ids.push_back(t[std::size_t(3 * r)]);
        EXPECT_EQ(t[std::size_t(3 * r + 2)], 10 * t[std::size_t(3 * r)]) << "record " << r + 1 << " split";
    }
    EXPECT_EQ(keys, (std::vector<float>{1, 1, 5, 7, 9}));
    SortRecords(t, 3, 2, 5, 1);
    EXPECT_EQ(t[1], 9.f);
    EXPECT_EQ(t[13], 1.f);

    struct Case { const char* name; int dir; bool descendingOnly; std::vector<float> out; } ties[] = {
        {"ascending swaps equal keys", -1, false, {2, 5, 1, 5}},
        {"descending swaps equal keys", 1, false, {2, 5, 1, 5}},
        {"strict descending keeps them", 0, true, {1, 5, 2, 5}},
    };
    for (const auto& c : ties) {
        SCOPED_TRACE(c.name);
        std::vector<float> two = {1, 5, 2, 5};
        if (c.descendingOnly)
            SortRecordsDescending(two, 2, 2, 2);
        else
            SortRecords(two, 2, 2, 2, c.dir);
        EXPECT_EQ(two, c.out);
    }
    std::vector<float> one = {3, 1};
    SortRecords(one, 2, 2, 1, -1);
    SortRecords(one, 2, 2, 0, -1);
    EXPECT_EQ(one, (std::vector<float>{3, 1}));
}

TEST(InsertionSorts, RecordsLongerThanTheOldWorkRecord) {
    const int len = 14, n = 40;
    std::vector<float> t(std::size_t(len * n));
    const std::vector<float> keys = RandomKeys(n, 3, 17);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < len; ++c) t[std::size_t(r * len + c)] = c == 12 ? keys[std::size_t(r)] : float(r * 100 + c);
    SortRecordsDescending(t, len, n, 13);
    for (int r = 0; r < n; ++r) {
        const int origin = int(t[0 + std::size_t(r * len)]) / 100;
        EXPECT_EQ(t[std::size_t(r * len + 13)], float(origin * 100 + 13));
        if (r > 0) {
            EXPECT_GE(t[std::size_t((r - 1) * len + 12)], t[std::size_t(r * len + 12)]);
        }
    }
}

TEST(InsertionSorts, UnusedMembersStillSort) {
    const std::vector<float> k = RandomKeys(97, 8, 20);
    std::vector<float> keys = k;
    std::vector<std::int32_t> tags = Iota(97);
    SortRealsMovingInts(keys, tags, 97);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i], k[std::size_t(tags[i] - 1)]);

    std::vector<std::int32_t> ints(97);
    for (std::size_t i = 0; i < ints.size(); ++i) ints[i] = std::int32_t(k[i] * 2);
    const std::vector<std::int32_t> orig = ints;
    tags = Iota(97);
    SortIntsMovingInts(ints, tags, 97);
    EXPECT_TRUE(std::is_sorted(ints.begin(), ints.end(), std::greater<>()));
    for (std::size_t i = 0; i < ints.size(); ++i) ASSERT_EQ(ints[i], orig[std::size_t(tags[i] - 1)]);
}

TEST(PartitionSorts, AscendingPermutationAcrossTheInsertionLimit) {
    for (int n : {0, 1, 2, 15, 16, 17, 100, 5000}) {
        for (int distinct : {3, 100000}) {
            SCOPED_TRACE(testing::Message() << n << " keys, " << distinct << " values");
            const std::vector<float> keys = RandomKeys(n, unsigned(n + distinct), distinct);
            std::vector<std::int32_t> index(keys.size(), 0);
            indexx_sp(keys, index);
            ExpectIndexOrders(keys, index, true);
            std::vector<std::int32_t> ikeys(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i) ikeys[i] = -std::int32_t(keys[i] * 2);
            IndexSortInts(ikeys, index);
            ExpectIndexOrders(keys, index, false);
        }
    }
    // Already ordered and reversed inputs.
    std::vector<float> up(1000), down(1000);
    std::iota(up.begin(), up.end(), 0.f);
    std::iota(down.rbegin(), down.rend(), 0.f);
    std::vector<std::int32_t> index(1000);
    indexx_sp(up, index);
    EXPECT_EQ(index, Iota(1000));
    indexx_sp(down, index);
    ExpectIndexOrders(down, index, true);
}

TEST(PartitionSorts, SizeMismatchStops) {
    ThrowOnFatalStop();
    const std::vector<float> keys(5, 1.f);
    std::vector<std::int32_t> index(4);
    testing::internal::CaptureStdout();
    try {
        indexx_sp(keys, index);
        ADD_FAILURE() << "no stop";
    } catch (const FatalStopCalled& s) {
        EXPECT_EQ(s.text, "program terminated by assert_eq2");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " nrerror: an assert_eq failed with this tag:indexx_sp\n");
    const std::vector<std::int32_t> ikeys(3, 1);
    testing::internal::CaptureStdout();
    EXPECT_THROW(IndexSortInts(ikeys, index), FatalStopCalled);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("tag:indexx_sp"), std::string::npos);
    SetFatalStopHandler(nullptr);
}

TEST(SortIndexByKey, ModesDirectionAndOrder) {
    static_assert(sizeof(PeakRecord) == 168);
    const float f36[] = {-4, 1, 3, -0.5f, 2};
    const float f41[] = {10, -1, 7, 8, 0};
    const std::int32_t ids[] = {30, 10, 50, 20, 40};
    std::vector<PeakRecord> base(5);
    for (std::size_t i = 0; i < 5; ++i) {
        base[i] = PeakRecord{};
        base[i].id = ids[i];
        base[i].f[34] = f36[i];
        base[i].f[39] = f41[i];
    }
    struct Case { int mode; std::optional<int> dir; std::vector<std::int32_t> order; } cases[] = {
        {0, std::nullopt, {2, 4, 1, 5, 3}},
        {0, -1, {3, 5, 1, 4, 2}},
        {1, -1, {1, 3, 5, 2, 4}}, // by |field 36|
        {2, 1, {2, 5, 3, 4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        std::vector<PeakRecord> r = base;
        std::vector<std::int32_t> order = {99};
        SortIndexByKey(r, c.mode, c.dir, &order);
        EXPECT_EQ(order, c.order);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r[i].id, base[std::size_t(order[i] - 1)].id);
    }
    std::vector<PeakRecord> none;
    std::vector<std::int32_t> order = {7, 8};
    SortIndexByKey(none, 1, -1, &order);
    EXPECT_EQ(order, (std::vector<std::int32_t>{7, 8}));
    std::vector<PeakRecord> r = base;
    SortIndexByKey(r, 2);
    EXPECT_EQ(r[0].id, 10);
}

// Callers rely on where equal keys end up. Expected orders from an
// independent transcription of the gap and partition rules (Python).
TEST(TieOrder, FollowsTheGapAndPartitionRules) {
    const std::vector<float> keys = {4, 2, 2, 4, 0, 3, 1, 0, 1, 0, 2, 3, 1, 3, 4, 0, 4, 1, 0, 1, 3, 2, 1};
    struct Case { int dir; std::vector<int> ids; } cases[] = {
        {-1, {8, 10, 16, 5, 19, 20, 7, 13, 18, 9, 23, 2, 3, 22, 11, 12, 14, 6, 21, 1, 4, 15, 17}},
        {1, {15, 4, 1, 17, 12, 14, 21, 6, 2, 3, 22, 11, 13, 9, 23, 7, 18, 20, 16, 19, 10, 8, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        std::vector<float> t;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            t.push_back(keys[i]);
            t.push_back(float(i + 1));
        }
        SortRecords(t, 2, 1, int(keys.size()), c.dir);
        std::vector<int> ids;
        for (std::size_t i = 0; i < keys.size(); ++i) ids.push_back(int(t[2 * i + 1]));
        EXPECT_EQ(ids, c.ids);
    }
    struct Exchange { int dir; std::vector<std::int32_t> tags; } exchanges[] = {
        {1, {16, 19, 8, 10, 5, 13, 7, 23, 9, 18, 20, 22, 11, 2, 3, 14, 12, 6, 21, 15, 4, 17, 1}},
        {-1, {1, 4, 15, 17, 14, 12, 6, 21, 3, 2, 11, 22, 13, 9, 18, 23, 20, 7, 19, 16, 10, 5, 8}},
    };
    for (const auto& c : exchanges) {
        SCOPED_TRACE(testing::Message() << "exchange " << c.dir);
        std::vector<float> k = keys;
        std::vector<std::int32_t> tags = Iota(int(keys.size()));
        SortRealsWithInts(c.dir, k, 1, int(k.size()), tags);
        EXPECT_EQ(tags, c.tags);
        std::vector<std::int32_t> index = Iota(int(keys.size()));
        IndexSortCopy(c.dir, keys, index, int(keys.size()));
        EXPECT_EQ(index, c.tags);
    }
    const std::vector<float> k2 = {3, 1, 0, 1, 4, 4, 3, 1, 1, 0, 0, 1, 1, 1, 1, 2, 2, 1, 4, 5,
                                   5, 1, 1, 5, 1, 3, 2, 0, 2, 3, 1, 1, 2, 0, 2, 2, 4, 4, 0, 4};
    std::vector<std::int32_t> index(k2.size());
    indexx_sp(k2, index);
    EXPECT_EQ(index, (std::vector<std::int32_t>{3,  39, 28, 34, 10, 11, 23, 14, 22, 2,  18, 15, 12, 13,
                                                 25, 9,  8,  31, 32, 4,  29, 27, 33, 17, 35, 36, 16, 26,
                                                 30, 7,  1,  37, 38, 40, 19, 6,  5,  24, 21, 20}));
}

namespace {

// The record sort as one insertion pass per gap moving whole records, the
// order every caller has seen: the reference for where equal keys go.
void RecordInsertionPasses(std::vector<float>& t, int len, int item, int n, bool descending, bool liftOnEqual) {
    auto key = [&](int r) { return t[std::size_t((r - 1) * len + item - 1)]; };
    auto before = [&](float a, float b) { return descending ? a > b : a < b; };
    auto rec = [&](int r) { return t.begin() + std::ptrdiff_t((r - 1) * len); };
    int b = 1;
    while (2 * b < n) b *= 2;
    if (b < 2) b = 2;
    std::vector<float> lifted(static_cast<std::size_t>(len));
    for (int g = std::min(3 * b / 2 - 1, n) / 2; g >= 1; g /= 2) {
        for (int i = 1; i <= n - g; ++i) {
            const float a = key(i + g), c = key(i);
            if (!(liftOnEqual ? (a == c || before(a, c)) : before(a, c))) continue;
            std::copy(rec(i + g), rec(i + g) + len, lifted.begin());
            std::copy(rec(i), rec(i) + len, rec(i + g));
            int j = i - g;
            while (j >= 1 && before(lifted[std::size_t(item - 1)], key(j))) {
                std::copy(rec(j), rec(j) + len, rec(j + g));
                j -= g;
            }
            std::copy(lifted.begin(), lifted.end(), rec(j + g));
        }
    }
}

} // namespace

// Whole records end where the record-moving passes put them, with equal
// keys, zeros of both signs and NaN keys among them, in both directions and
// for the descending sort that never lifts an equal key.
TEST(SortRecordsOrder, SameAsRecordMovingPasses) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* name; int n, len, item, distinct; bool zeros, nans; } cases[] = {
        {"distinct", 3000, 4, 1, 1 << 30, false, false},
        {"many ties", 3000, 4, 1, 40, false, false},
        {"few ties", 2500, 4, 2, 100000, false, false},
        {"signed zeros", 500, 3, 3, 7, true, false},
        {"NaN keys", 500, 5, 4, 1000, false, true},
        {"two records", 2, 4, 1, 2, false, false},
    };
    for (const auto& c : cases) {
        std::mt19937 rng(unsigned(c.n + c.item));
        std::uniform_int_distribution<int> d(0, c.distinct - 1);
        std::vector<float> start(std::size_t(c.n * c.len));
        for (int r = 0; r < c.n; ++r)
            for (int e = 0; e < c.len; ++e) start[std::size_t(r * c.len + e)] = float(r * c.len + e);
        for (int r = 0; r < c.n; ++r) {
            float& k = start[std::size_t(r * c.len + c.item - 1)];
            k = c.distinct >= (1 << 30) ? float(r) * 0.37f - 100 : float(d(rng)) * 0.25f;
            if (c.zeros && k == 0) k = (r % 2) ? -0.f : 0.f;
            if (c.nans && r % 50 == 7) k = nan;
        }
        std::shuffle(start.begin(), start.end(), rng); // keys and tags mixed over the items
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(testing::Message() << c.name << " mode " << mode);
            std::vector<float> got = start, want = start;
            if (mode == 2) {
                SortRecordsDescending(got, c.len, c.n, c.item);
                RecordInsertionPasses(want, c.len, c.item, c.n, true, false);
            } else {
                SortRecords(got, c.len, c.item, c.n, mode == 0 ? -1 : 1);
                RecordInsertionPasses(want, c.len, c.item, c.n, mode == 1, true);
            }
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(float)));
        }
    }
}
