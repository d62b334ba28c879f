// Sorting routines of the core. Three families with their own gap rules and
// tie behaviour, which callers rely on:
//  - diminishing-gap exchange sorts (SortRowsByColumn, SortReals,
//    SortRealsWithInts, IndexSortCopy): equal keys are never exchanged;
//  - diminishing-gap insertion sorts (IndexSortDescending and friends,
//    SortRecords): one insertion pass per gap;
//  - partition index sorts (indexx_sp, IndexSortInts, SortIndexByKey):
//    median-of-three quicksort with insertion below 16 positions (after
//    Numerical Recipes' indexx).
// Positions in index vectors are 1-based; "n" arguments count elements from
// the start of the span. A span shorter than its n is a programming error.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace vek {

// ---- exchange family ------------------------------------------------------

// Rows r = 1..n of rowLength elements start at element first + (r-1) rowLength
// (1-based). Sorted by column |key|: ascending for key > 0, descending for
// key < 0. Key 0 or beyond the row leaves the table alone.
void SortRowsByColumn(std::span<float> table, int first, int n, int rowLength, int key);
// keys(1..n): ascending for direction >= 0, descending below.
void SortReals(int direction, std::span<float> keys, int n);
// As SortReals, exchanges applied to tags too; pairs starting below
// position first are skipped, so keys(1..first-1) never move.
void SortRealsWithInts(int direction, std::span<float> keys, int first, int n, std::span<std::int32_t> tags);
// Sorts a private copy of keys(1..n), applying every exchange to index.
void IndexSortCopy(int direction, std::span<const float> keys, std::span<std::int32_t> index, int n);

// ---- insertion family -----------------------------------------------------

// Descending sort of a copy of keys(1..n), moves given to index as well.
void IndexSortDescending(int n, std::span<const float> keys, std::span<std::int32_t> index);
// The same with the sorted copy written to sorted.
void IndexSortDescendingCopy(std::span<const float> keys, std::span<std::int32_t> index, std::span<float> sorted,
                             int n);
void SortInt64Descending(std::span<std::int64_t> values, int n);
// n records of recordLength elements, record r at element (r-1) recordLength
// + 1, keyed by element keyItem. direction -1 ascending (equal keys at one
// gap's distance swap), 1 descending; other values do nothing.
void SortRecords(std::span<float> table, int recordLength, int keyItem, int n, int direction);
void SortRecordsDescending(std::span<float> table, int recordLength, int n, int keyItem);
// Ascending sort of keys moving tags along.
void SortRealsMovingInts(std::span<float> keys, std::span<std::int32_t> tags, int n);
// Ascending sort of a copy of integer keys (compared as reals), permuting index.
void IndexSortIntsAscending(std::span<const std::int32_t> keys, std::span<std::int32_t> index, int n);
// Descending sort of integers moving tags along.
void SortIntsMovingInts(std::span<std::int32_t> values, std::span<std::int32_t> tags, int n);

// ---- partition index sorts ------------------------------------------------

// index(i) = the positions 1..n in ascending order of keys; n is the common
// size (a mismatch is fatal). Equal keys end adjacent, in no set order.
void indexx_sp(std::span<const float> keys, std::span<std::int32_t> index);
void IndexSortInts(std::span<const std::int32_t> keys, std::span<std::int32_t> index);

// Sorts records of 42 four-byte fields by the key mode selects: 0 the first
// field (integer), 1 the magnitude of field 36 (real), 2 field 41 (real).
// With a negative direction the order is descending. order, when given,
// receives for each new position the old position of its record. No
// records, or another mode, change nothing.
template <class Record>
void SortIndexByKey(std::vector<Record>& records, int mode, std::optional<int> direction = std::nullopt,
                    std::vector<std::int32_t>* order = nullptr);

// ---- implementation of the template ----------------------------------------

namespace sorting_detail {
template <class T, class Record> T Field(const Record& r, int field) {
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&r) + 4 * (field - 1), 4);
    return v;
}
} // namespace sorting_detail

template <class Record>
void SortIndexByKey(std::vector<Record>& records, int mode, std::optional<int> direction,
                    std::vector<std::int32_t>* order) {
    static_assert(sizeof(Record) == 42 * 4 && std::is_trivially_copyable_v<Record>,
                  "records of 42 four-byte fields");
    const std::size_t n = records.size();
    if (n == 0 || mode < 0 || mode > 2) return;
    std::vector<std::int32_t> index(n);
    if (mode == 0) {
        std::vector<std::int32_t> keys(n);
        for (std::size_t i = 0; i < n; ++i) keys[i] = sorting_detail::Field<std::int32_t>(records[i], 1);
        IndexSortInts(keys, index);
    } else {
        std::vector<float> keys(n);
        for (std::size_t i = 0; i < n; ++i) {
            const float v = sorting_detail::Field<float>(records[i], mode == 1 ? 36 : 41);
            keys[i] = mode == 1 ? (v < 0 ? -v : v) : v;
        }
        indexx_sp(keys, index);
    }
    if (direction && *direction < 0)
        for (std::size_t i = 0, j = n - 1; i < j; ++i, --j) std::swap(index[i], index[j]);
    const std::vector<Record> old = records;
    for (std::size_t i = 0; i < n; ++i) records[i] = old[std::size_t(index[i] - 1)];
    if (order) *order = std::move(index);
}

} // namespace vek
