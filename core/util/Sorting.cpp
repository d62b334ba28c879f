// Sorting routines of the core (see Sorting.h).
#include "core/util/Sorting.h"

#include "core/util/NumericalAssert.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

namespace vek {

namespace {

// Diminishing gaps n div 2^k (at least 1), ending with the first k for which
// n div 2^k <= 1; passes with one gap repeat until none exchanges anything.
template <class OutOfOrder, class Exchange>
void ExchangeSort(int n, int first, OutOfOrder outOfOrder, Exchange exchange) {
    if (n < 2) return;
    const int start = first < 1 ? 1 : first;
    for (int k = 1; k < 32; ++k) {
        const int q = n >> k;
        const int g = q < 1 ? 1 : q;
        bool exchanged;
        do {
            exchanged = false;
            for (int i = start; i <= n - g; ++i)
                if (outOfOrder(i, i + g)) {
                    exchange(i, i + g);
                    exchanged = true;
                }
        } while (exchanged);
        if (q <= 1) break;
    }
}

// Gaps of the insertion family: b the smallest power of two with 2b >= n
// (at least 2), s = min(3b/2 - 1, n), then s div 2, halved down to 1.
std::vector<int> InsertionGaps(int n) {
    int b = 1;
    while (2 * b < n) b *= 2;
    if (b < 2) b = 2;
    const int s = std::min(3 * b / 2 - 1, n);
    std::vector<int> gaps;
    for (int g = s / 2; g >= 1; g /= 2) gaps.push_back(g);
    return gaps;
}

// One insertion pass per gap. Ops supplies, with 1-based positions:
//   liftTest(i, j): element j must be lifted out past element i;
//   lift(j); moveTest(j): element j is out of order with the lifted one;
//   move(from, to); place(pos).
template <class Ops> void GapInsertionSort(int n, Ops& ops) {
    for (int g : InsertionGaps(n)) {
        for (int i = 1; i <= n - g; ++i) {
            if (!ops.liftTest(i, i + g)) continue;
            ops.lift(i + g);
            ops.move(i, i + g);
            int j = i - g;
            while (j >= 1 && ops.moveTest(j)) {
                ops.move(j, j + g);
                j -= g;
            }
            ops.place(j + g);
        }
    }
}

// Scalar keys with an optional companion vector (tags or index).
template <class Key, class Before> struct KeyOps {
    Key* keys;
    std::int32_t* tags; // may be null
    Before before;      // before(a, b): a must come before b (strict)
    Key liftedKey{};
    std::int32_t liftedTag = 0;
    bool liftTest(int i, int j) { return before(keys[j - 1], keys[i - 1]); }
    void lift(int j) {
        liftedKey = keys[j - 1];
        if (tags) liftedTag = tags[j - 1];
    }
    bool moveTest(int j) { return before(liftedKey, keys[j - 1]); }
    void move(int from, int to) {
        keys[to - 1] = keys[from - 1];
        if (tags) tags[to - 1] = tags[from - 1];
    }
    void place(int pos) {
        keys[pos - 1] = liftedKey;
        if (tags) tags[pos - 1] = liftedTag;
    }
};
template <class Key, class Before> KeyOps<Key, Before> MakeKeyOps(Key* keys, std::int32_t* tags, Before before) {
    return KeyOps<Key, Before>{keys, tags, before};
}

// The routine-owned work areas: grown on demand, never overrun.
std::vector<float>& DescendingWork() {
    static std::vector<float> w(4224);
    return w;
}
std::vector<float>& AscendingIntWork() {
    static std::vector<float> w(4224);
    return w;
}
float* Grown(std::vector<float>& w, int n) {
    if (w.size() < std::size_t(n)) w.resize(std::size_t(n));
    return w.data();
}

bool Fits(std::size_t size, long long needed) { return needed <= 0 || std::size_t(needed) <= size; }

void DescendingIndexSort(float* work, std::span<const float> keys, std::span<std::int32_t> index, int n) {
    if (n < 1) return;
    assert(Fits(keys.size(), n) && Fits(index.size(), n));
    for (int i = 0; i < n; ++i) work[i] = keys[std::size_t(i)];
    auto ops = MakeKeyOps(work, index.data(), [](float a, float b) { return a > b; });
    GapInsertionSort(n, ops);
}

// Partition index sort after Numerical Recipes' indexx: median of three,
// insertion below 16 positions, the larger part pushed and the smaller
// sorted first, on a stack of 50 bounds.
template <class Key> void PartitionIndexSort(std::span<const Key> keys, std::span<std::int32_t> index) {
    const int n = assert_eq2(std::int32_t(keys.size()), std::int32_t(index.size()), "indexx_sp");
    constexpr int NStack = 50;
    int stack[NStack + 1];
    int jstack = 0;
    auto ix = [&](int i) -> std::int32_t& { return index[std::size_t(i - 1)]; };
    auto key = [&](int i) -> Key { return keys[std::size_t(ix(i) - 1)]; };
    auto order = [&](int a, int b) {
        if (key(b) < key(a)) std::swap(ix(a), ix(b));
    };
    for (int i = 1; i <= n; ++i) ix(i) = i;
    int l = 1, r = n;
    for (;;) {
        if (r - l < 15) {
            for (int j = l + 1; j <= r; ++j) {
                const std::int32_t lifted = ix(j);
                const Key a = keys[std::size_t(lifted - 1)];
                int i = j - 1;
                for (; i >= l; --i) {
                    if (!(key(i) > a)) break;
                    ix(i + 1) = ix(i);
                }
                ix(i + 1) = lifted;
            }
            if (jstack == 0) return;
            r = stack[jstack];
            l = stack[jstack - 1];
            jstack -= 2;
        } else {
            const int k = (l + r) / 2;
            std::swap(ix(k), ix(l + 1));
            order(l, r);
            order(l + 1, r);
            order(l, l + 1);
            int i = l + 1, j = r;
            const std::int32_t pivot = ix(l + 1);
            const Key a = keys[std::size_t(pivot - 1)];
            for (;;) {
                do ++i;
                while (key(i) < a);
                do --j;
                while (key(j) > a);
                if (j < i) break;
                std::swap(ix(i), ix(j));
            }
            ix(l + 1) = ix(j);
            ix(j) = pivot;
            jstack += 2;
            if (jstack > NStack) nrerror("indexx: NSTACK too small");
            if (r - i + 1 >= j - l) {
                stack[jstack] = r;
                stack[jstack - 1] = i;
                r = j - 1;
            } else {
                stack[jstack] = j - 1;
                stack[jstack - 1] = l;
                l = i;
            }
        }
    }
}

} // namespace

// ---- exchange family ------------------------------------------------------

void SortRowsByColumn(std::span<float> table, int first, int n, int rowLength, int key) {
    const int col = std::abs(key);
    if (n < 2 || col == 0 || col > rowLength) return;
    assert(first >= 1 && Fits(table.size(), (long long)first - 1 + (long long)n * rowLength));
    auto at = [&](int row, int c) -> float& {
        return table[std::size_t(first - 1 + (row - 1) * rowLength + c - 1)];
    };
    const bool ascending = key > 0;
    ExchangeSort(
        n, 1,
        [&](int i, int j) { return ascending ? at(i, col) > at(j, col) : at(i, col) < at(j, col); },
        [&](int i, int j) {
            for (int c = 1; c <= rowLength; ++c) std::swap(at(i, c), at(j, c));
        });
}

void SortReals(int direction, std::span<float> keys, int n) {
    if (n < 2) return;
    assert(Fits(keys.size(), n));
    ExchangeSort(
        n, 1,
        [&](int i, int j) { return direction >= 0 ? keys[i - 1] > keys[j - 1] : keys[i - 1] < keys[j - 1]; },
        [&](int i, int j) { std::swap(keys[i - 1], keys[j - 1]); });
}

void SortRealsWithInts(int direction, std::span<float> keys, int first, int n, std::span<std::int32_t> tags) {
    if (n < 2) return;
    assert(Fits(keys.size(), n) && Fits(tags.size(), n));
    ExchangeSort(
        n, first,
        [&](int i, int j) { return direction >= 0 ? keys[i - 1] > keys[j - 1] : keys[i - 1] < keys[j - 1]; },
        [&](int i, int j) {
            std::swap(keys[i - 1], keys[j - 1]);
            std::swap(tags[i - 1], tags[j - 1]);
        });
}

void IndexSortCopy(int direction, std::span<const float> keys, std::span<std::int32_t> index, int n) {
    if (n < 2) return;
    assert(Fits(keys.size(), n) && Fits(index.size(), n));
    std::vector<float> copy(keys.begin(), keys.begin() + n);
    ExchangeSort(
        n, 1,
        [&](int i, int j) { return direction >= 0 ? copy[i - 1] > copy[j - 1] : copy[i - 1] < copy[j - 1]; },
        [&](int i, int j) {
            std::swap(copy[i - 1], copy[j - 1]);
            std::swap(index[i - 1], index[j - 1]);
        });
}

// ---- insertion family -----------------------------------------------------

void IndexSortDescending(int n, std::span<const float> keys, std::span<std::int32_t> index) {
    DescendingIndexSort(Grown(DescendingWork(), n), keys, index, n);
}

void IndexSortDescendingCopy(std::span<const float> keys, std::span<std::int32_t> index, std::span<float> sorted,
                             int n) {
    assert(Fits(sorted.size(), n));
    DescendingIndexSort(sorted.data(), keys, index, n);
}

void SortInt64Descending(std::span<std::int64_t> values, int n) {
    if (n < 1) return;
    assert(Fits(values.size(), n));
    auto ops = MakeKeyOps(values.data(), nullptr, [](std::int64_t a, std::int64_t b) { return a > b; });
    GapInsertionSort(n, ops);
}

namespace {

// The records' keys with their starting record numbers: the sort moves
// these pairs, and the records are put in the pairs' final order once.
struct KeyedRecord {
    float key;
    std::int32_t record;
};

struct KeyedRecordOps {
    KeyedRecord* pairs;
    bool descending, liftOnEqual;
    KeyedRecord lifted{};
    bool Before(float a, float b) const { return descending ? a > b : a < b; }
    bool liftTest(int i, int j) const {
        const float a = pairs[j - 1].key, b = pairs[i - 1].key;
        return liftOnEqual ? (a == b || Before(a, b)) : Before(a, b);
    }
    void lift(int j) { lifted = pairs[j - 1]; }
    bool moveTest(int j) const { return Before(lifted.key, pairs[j - 1].key); }
    void move(int from, int to) { pairs[to - 1] = pairs[from - 1]; }
    void place(int pos) { pairs[pos - 1] = lifted; }
};

std::vector<KeyedRecord>& KeyedRecordWork() {
    thread_local std::vector<KeyedRecord> w;
    return w;
}
std::vector<KeyedRecord>& SortedKeyWork() {
    thread_local std::vector<KeyedRecord> w;
    return w;
}
std::vector<float>& RecordCopyWork() {
    thread_local std::vector<float> w;
    return w;
}

// Records of length len, keyed by element item, in the order of one
// insertion pass per gap. When no two keys are equal (and none is NaN) that
// order is the one sorted order, found by a partition sort; otherwise the
// passes are made, on the keys alone. Either way the records move once.
void RecordSort(std::span<float> table, int len, int item, int n, bool descending, bool liftOnEqual) {
    if (n < 2 || len < 1 || item < 1 || item > len) return;
    assert(Fits(table.size(), (long long)n * len));
    std::vector<KeyedRecord>& pairs = KeyedRecordWork();
    pairs.resize(std::size_t(n));
    bool distinct = true;
    for (int r = 0; r < n; ++r) {
        const float key = table[std::size_t(r) * len + item - 1];
        if (std::isnan(key)) distinct = false;
        pairs[std::size_t(r)] = {key, r};
    }
    if (distinct) {
        std::vector<KeyedRecord>& sorted = SortedKeyWork();
        sorted.assign(pairs.begin(), pairs.end());
        std::sort(sorted.begin(), sorted.end(), [descending](const KeyedRecord& a, const KeyedRecord& b) {
            return descending ? a.key > b.key : a.key < b.key;
        });
        for (int r = 1; r < n && distinct; ++r)
            if (sorted[std::size_t(r)].key == sorted[std::size_t(r - 1)].key) distinct = false;
        if (distinct) pairs.swap(sorted);
    }
    if (!distinct) {
        KeyedRecordOps ops{pairs.data(), descending, liftOnEqual};
        GapInsertionSort(n, ops);
    }
    std::vector<float>& copy = RecordCopyWork();
    copy.assign(table.begin(), table.begin() + std::ptrdiff_t(n) * len);
    for (int r = 0; r < n; ++r) {
        const float* from = copy.data() + std::size_t(pairs[std::size_t(r)].record) * len;
        std::copy(from, from + len, table.data() + std::size_t(r) * len);
    }
}

} // namespace

void SortRecords(std::span<float> table, int recordLength, int keyItem, int n, int direction) {
    if (direction != 1 && direction != -1) return;
    RecordSort(table, recordLength, keyItem, n, direction == 1, true);
}

void SortRecordsDescending(std::span<float> table, int recordLength, int n, int keyItem) {
    RecordSort(table, recordLength, keyItem, n, true, false);
}

void SortRealsMovingInts(std::span<float> keys, std::span<std::int32_t> tags, int n) {
    if (n < 1) return;
    assert(Fits(keys.size(), n) && Fits(tags.size(), n));
    auto ops = MakeKeyOps(keys.data(), tags.data(), [](float a, float b) { return a < b; });
    GapInsertionSort(n, ops);
}

void IndexSortIntsAscending(std::span<const std::int32_t> keys, std::span<std::int32_t> index, int n) {
    if (n < 1) return;
    assert(Fits(keys.size(), n) && Fits(index.size(), n));
    float* work = Grown(AscendingIntWork(), n);
    for (int i = 0; i < n; ++i) work[i] = float(keys[std::size_t(i)]);
    auto ops = MakeKeyOps(work, index.data(), [](float a, float b) { return a < b; });
    GapInsertionSort(n, ops);
}

void SortIntsMovingInts(std::span<std::int32_t> values, std::span<std::int32_t> tags, int n) {
    if (n < 1) return;
    assert(Fits(values.size(), n) && Fits(tags.size(), n));
    auto ops = MakeKeyOps(values.data(), tags.data(), [](std::int32_t a, std::int32_t b) { return a > b; });
    GapInsertionSort(n, ops);
}

// ---- partition index sorts ------------------------------------------------

void indexx_sp(std::span<const float> keys, std::span<std::int32_t> index) { PartitionIndexSort(keys, index); }

void IndexSortInts(std::span<const std::int32_t> keys, std::span<std::int32_t> index) {
    PartitionIndexSort(keys, index);
}

} // namespace vek
