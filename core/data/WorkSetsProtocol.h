// Common steps of the work-array allocation routines (WorkSets*.cpp):
// allocation with the 2^32-byte limit, the ensure form, release in a given
// order and the failure report. Internal to core/data.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/data/Allocation.h"

namespace vek::worksets {

// Arrays of 2^32 bytes or more are refused: their size does not fit the
// 32-bit byte counts of the stored layouts.
inline constexpr uint64_t kByteLimit = uint64_t{1} << 32;

// Bytes of an array with these counts (each taken as 0 when negative),
// saturated at kByteLimit.
inline uint64_t ByteSize(std::initializer_list<int64_t> counts, uint64_t elementSize) {
    for (int64_t c : counts)
        if (c <= 0) return 0;
    uint64_t n = elementSize;
    for (int64_t c : counts) {
        const auto e = static_cast<uint64_t>(c);
        if (n > kByteLimit / e) return kByteLimit;
        n *= e;
    }
    return n;
}

// Allocation status of one array: 0, or non-zero when it cannot be had
// (out of memory, too large, or still allocated).
inline int Allocate(Grid3& g, const std::array<int32_t, 3>& d) {
    if (ByteSize({d[0], d[1], d[2]}, sizeof(float)) >= kByteLimit) return 3;
    return g.Allocate(d[0], d[1], d[2]);
}
template <class T> int Allocate(AllocArray1<T>& a, int64_t n) {
    if (ByteSize({n}, sizeof(T)) >= kByteLimit) return 3;
    return a.Allocate(n);
}
template <class T> int Allocate(AllocArray2<T>& a, int64_t rows, int64_t cols) {
    if (ByteSize({rows, cols}, sizeof(T)) >= kByteLimit) return 3;
    return a.Allocate(rows, cols);
}
template <class T> int Allocate(AllocArray3<T>& a, int64_t n1, int64_t n2, int64_t n3) {
    if (ByteSize({n1, n2, n3}, sizeof(T)) >= kByteLimit) return 3;
    return a.Allocate(n1, n2, n3);
}
inline int Allocate(TextColumn& a, int64_t n) {
    if (ByteSize({n}, a.length()) >= kByteLimit) return 3;
    return a.Allocate(n);
}
inline int Allocate(TextTable& a, int64_t w, int64_t n) {
    if (ByteSize({w, n}, a.column().length()) >= kByteLimit) return 3;
    return a.Allocate(w, n);
}

// Ensure form: an allocated array is kept as it is (status 0).
template <class A, class... N> int Ensure(A& a, N... counts) { return a.allocated() ? 0 : Allocate(a, counts...); }

// Frees the arrays in the order given, stopping at the first failure;
// true when every release went through.
template <class... A> bool ReleaseInOrder(A&... arrays) {
    bool ok = true;
    ((ok = ok && arrays.Release() == 0), ...);
    return ok;
}

// Frees each allocated array of the list, every one attempted; the status of
// each goes to the next word of status (from word `first`). Returns false
// when any release failed.
template <std::size_t N, class... A> bool ReleaseEachAllocated(std::array<int32_t, N>& status, std::size_t first,
                                                              A&... arrays) {
    bool ok = true;
    std::size_t k = first;
    auto one = [&](auto& a) {
        if (a.allocated()) {
            status[k] = a.Release();
            ok = ok && status[k] == 0;
        }
        ++k;
    };
    (one(arrays), ...);
    return ok;
}

template <std::size_t N> int64_t Sum(const std::array<int32_t, N>& s) { return StatusSum(s); }

// The set's message exactly as given, as one free-format line on the unit,
// then the fatal stop with a one-blank text.
[[noreturn]] inline void Fail(std::string_view message, MessageUnit unit = MessageUnit::StandardOutput) {
    ReportAllocationFailure(message, unit);
}
[[noreturn]] inline void AllocationError(std::string_view set, MessageUnit unit = MessageUnit::StandardOutput) {
    ReportAllocationFailure(std::string(set) + " Allocation Error", unit);
}
[[noreturn]] inline void ReleaseError(std::string_view set, MessageUnit unit = MessageUnit::StandardOutput) {
    ReportAllocationFailure(std::string(set) + " DeAllocation Error", unit);
}

} // namespace vek::worksets
