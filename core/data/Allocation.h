// Allocatable arrays of the program-wide array sets. Each array knows
// whether it is allocated (an allocated array may have extent 0), every
// allocation and release returns a status (0 success) that the set's
// allocation routine sums into its status table, and a failure ends the run
// through ReportAllocationFailure. Items are numbered from 1; map grids use
// Grid3 (bounds from 0).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <cassert>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/Array.h"

namespace vek {

// Test seam: the k-th allocation (or release) attempted from now fails
// (k = 1 the next one). 0 disables. Production never sets these.
struct AllocationFaultsBlock {
    int32_t FailAllocationAt = 0;
    int32_t FailReleaseAt = 0;
    void Reset() { *this = AllocationFaultsBlock{}; }
};
extern AllocationFaultsBlock AllocationFaults;

namespace detail {
bool InjectedAllocationFault();
bool InjectedReleaseFault();

// The ALLOCATE of an allocatable: 1 when it is allocated already or a fault
// is injected, 2 when fill cannot have its storage; otherwise fill has run
// and the allocatable is marked allocated.
template <class Fill> int AllocateWith(bool& allocated, Fill&& fill) {
    if (allocated || InjectedAllocationFault()) return 1;
    try {
        fill();
    } catch (const std::bad_alloc&) {
        return 2;
    } catch (const std::length_error&) {
        return 2;
    }
    allocated = true;
    return 0;
}

// The DEALLOCATE: 1 when it is not allocated or a fault is injected;
// otherwise clear runs and the mark goes.
template <class Clear> int ReleaseWith(bool& allocated, Clear&& clear) {
    if (!allocated || InjectedReleaseFault()) return 1;
    clear();
    allocated = false;
    return 0;
}
} // namespace detail

// Extent of a count: the count, or 0 when it is below 0.
inline std::size_t Extent(int64_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// One-dimensional allocatable array, indexed 1..size().
template <class T> class AllocArray1 : public Array1<T> {
public:
    bool allocated() const { return allocated_; }
    // 0 on success; non-zero when the storage cannot be had or the array is
    // allocated already (as a second ALLOCATE would be refused).
    int Allocate(int64_t n, const T& v = T()) {
        return detail::AllocateWith(allocated_, [&] { this->assign(Extent(n), v); });
    }
    // 0 on success; non-zero when the array was not allocated.
    int Release() {
        return detail::ReleaseWith(allocated_, [&] { this->clear(); });
    }

private:
    bool allocated_ = false;
};

// Two-dimensional allocatable array (rows x cols, column-major, 1-based).
template <class T> class AllocArray2 : public Array2<T> {
public:
    bool allocated() const { return allocated_; }
    int Allocate(int64_t rows, int64_t cols, const T& v = T()) {
        return detail::AllocateWith(allocated_, [&] { this->assign(Extent(rows), Extent(cols), v); });
    }
    int Release() {
        return detail::ReleaseWith(allocated_, [&] { this->clear(); });
    }
    std::size_t size() const { return this->rows() * this->cols(); }

private:
    bool allocated_ = false;
};

// Three-dimensional allocatable array (n1 x n2 x n3, first index fastest,
// 1-based).
template <class T> class AllocArray3 {
public:
    bool allocated() const { return allocated_; }
    int Allocate(int64_t n1, int64_t n2, int64_t n3, const T& v = T()) {
        return detail::AllocateWith(allocated_, [&] {
            d_.assign(Extent(n1) * Extent(n2) * Extent(n3), v);
            n1_ = Extent(n1);
            n2_ = Extent(n2);
            n3_ = Extent(n3);
        });
    }
    int Release() {
        return detail::ReleaseWith(allocated_, [&] {
            d_.clear();
            d_.shrink_to_fit();
            n1_ = n2_ = n3_ = 0;
        });
    }
    T& operator()(std::size_t i, std::size_t j, std::size_t k) { return d_[index(i, j, k)]; }
    const T& operator()(std::size_t i, std::size_t j, std::size_t k) const { return d_[index(i, j, k)]; }
    std::size_t extent(int dim) const { return dim == 1 ? n1_ : dim == 2 ? n2_ : n3_; }
    std::size_t size() const { return d_.size(); }
    void fill(const T& v) { std::fill(d_.begin(), d_.end(), v); }
    T* data() { return d_.data(); }
    const T* data() const { return d_.data(); }
    std::vector<T>& vec() { return d_; }
    const std::vector<T>& vec() const { return d_; }

private:
    std::size_t index(std::size_t i, std::size_t j, std::size_t k) const {
        assert(i >= 1 && i <= n1_ && j >= 1 && j <= n2_ && k >= 1 && k <= n3_);
        return ((k - 1) * n2_ + (j - 1)) * n1_ + (i - 1);
    }
    bool allocated_ = false;
    std::size_t n1_ = 0, n2_ = 0, n3_ = 0;
    std::vector<T> d_;
};

// A column of fixed-length blank-padded texts in one contiguous buffer
// (the GUI side reads some of them in place). Entry i is Get(i); Set pads
// or cuts to the declared length.
class TextColumn {
public:
    explicit TextColumn(std::size_t length) : len_(length) {}
    bool allocated() const { return allocated_; }
    std::size_t length() const { return len_; }
    std::size_t size() const { return len_ ? buf_.size() / len_ : 0; }
    int Allocate(int64_t n);
    int Release();
    std::string_view Get(std::size_t i) const;
    std::string operator()(std::size_t i) const { return std::string(Get(i)); }
    void Set(std::size_t i, std::string_view text);
    void FillBlank() { std::fill(buf_.begin(), buf_.end(), ' '); }
    char* data() { return buf_.data(); }
    const char* data() const { return buf_.data(); }

private:
    std::size_t len_;
    bool allocated_ = false;
    std::vector<char> buf_;
};

// Where a set's allocation message goes.
enum class MessageUnit { StandardOutput, Listing, StandardError };

// Writes " <message>" as one record on the unit and calls FatalStop with
// the text. Never returns.
[[noreturn]] void ReportAllocationFailure(std::string_view message, MessageUnit unit,
                                          std::string_view fatalText = " ");

// Sum of the absolute values of a status table.
template <class Table> int64_t StatusSum(const Table& t) {
    int64_t s = 0;
    for (auto v : t) s += v < 0 ? -static_cast<int64_t>(v) : v;
    return s;
}

} // namespace vek

namespace vek {

// A table of fixed-length texts with two indices (w x a, first index
// fastest), held as one text column.
class TextTable {
public:
    explicit TextTable(std::size_t length) : col_(length) {}
    bool allocated() const { return col_.allocated(); }
    int Allocate(int64_t w, int64_t a) {
        const int st = col_.Allocate(static_cast<int64_t>(Extent(w) * Extent(a)));
        if (st == 0) {
            w_ = Extent(w);
            a_ = Extent(a);
        }
        return st;
    }
    int Release() {
        const int st = col_.Release();
        if (st == 0) w_ = a_ = 0;
        return st;
    }
    std::size_t extent(int dim) const { return dim == 1 ? w_ : a_; }
    std::string_view Get(std::size_t i, std::size_t c) const { return col_.Get((c - 1) * w_ + i); }
    void Set(std::size_t i, std::size_t c, std::string_view t) { col_.Set((c - 1) * w_ + i, t); }
    void FillBlank() { col_.FillBlank(); }
    TextColumn& column() { return col_; }
    const TextColumn& column() const { return col_; }

private:
    TextColumn col_;
    std::size_t w_ = 0, a_ = 0;
};

// A 3-D grid with bounds 0..n1-1, 0..n2-1, 0..n3-1 (first index fastest),
// the layout of the map and transform grids.
template <class T> class BasicGrid3 {
public:
    bool allocated() const { return allocated_; }
    int Allocate(int64_t n1, int64_t n2, int64_t n3) {
        return detail::AllocateWith(allocated_, [&] {
            const int64_t a = static_cast<int64_t>(Extent(n1)), b = static_cast<int64_t>(Extent(n2)),
                          c = static_cast<int64_t>(Extent(n3));
            d_.assign(static_cast<std::size_t>(a * b * c), T{});
            n1_ = a;
            n2_ = b;
            n3_ = c;
        });
    }
    int Release() {
        return detail::ReleaseWith(allocated_, [&] {
            d_.clear();
            d_.shrink_to_fit();
            n1_ = n2_ = n3_ = 0;
        });
    }
    T& operator()(int64_t i, int64_t j, int64_t k) { return d_[index(i, j, k)]; }
    const T& operator()(int64_t i, int64_t j, int64_t k) const { return d_[index(i, j, k)]; }
    int64_t extent(int dim) const { return dim == 1 ? n1_ : dim == 2 ? n2_ : n3_; }
    void fill(const T& v) { std::fill(d_.begin(), d_.end(), v); }
    T* data() { return d_.data(); }
    std::size_t size() const { return d_.size(); }

private:
    std::size_t index(int64_t i, int64_t j, int64_t k) const {
        assert(i >= 0 && i < n1_ && j >= 0 && j < n2_ && k >= 0 && k < n3_);
        return static_cast<std::size_t>((k * n2_ + j) * n1_ + i);
    }
    bool allocated_ = false;
    int64_t n1_ = 0, n2_ = 0, n3_ = 0;
    std::vector<T> d_;
};
using Grid3 = BasicGrid3<float>;

} // namespace vek
