// One-based arrays for the items the crystallographic core numbers from 1
// (atoms, reflections, operators, columns). Array2 is column-major, as the
// core's matrices and tables are stored.
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

namespace vek {

template <class T> class Array1 {
public:
    Array1() = default;
    explicit Array1(std::size_t n, const T& v = T()) : d_(n, v) {}

    T& operator()(std::size_t i) {
        assert(i >= 1 && i <= d_.size());
        return d_[i - 1];
    }
    const T& operator()(std::size_t i) const {
        assert(i >= 1 && i <= d_.size());
        return d_[i - 1];
    }
    std::size_t size() const { return d_.size(); }
    bool empty() const { return d_.empty(); }
    void assign(std::size_t n, const T& v = T()) { d_.assign(n, v); }
    void resize(std::size_t n, const T& v = T()) { d_.resize(n, v); }
    void clear() { d_.clear(); d_.shrink_to_fit(); }
    void fill(const T& v) { std::fill(d_.begin(), d_.end(), v); }
    T* data() { return d_.data(); }
    const T* data() const { return d_.data(); }
    std::vector<T>& vec() { return d_; }
    const std::vector<T>& vec() const { return d_; }

private:
    std::vector<T> d_;
};

template <class T> class Array2 {
public:
    Array2() = default;
    Array2(std::size_t rows, std::size_t cols, const T& v = T()) : r_(rows), c_(cols), d_(rows * cols, v) {}

    T& operator()(std::size_t i, std::size_t j) {
        assert(i >= 1 && i <= r_ && j >= 1 && j <= c_);
        return d_[(j - 1) * r_ + (i - 1)];
    }
    const T& operator()(std::size_t i, std::size_t j) const {
        assert(i >= 1 && i <= r_ && j >= 1 && j <= c_);
        return d_[(j - 1) * r_ + (i - 1)];
    }
    std::size_t rows() const { return r_; }
    std::size_t cols() const { return c_; }
    bool empty() const { return d_.empty(); }
    void assign(std::size_t rows, std::size_t cols, const T& v = T()) {
        r_ = rows;
        c_ = cols;
        d_.assign(rows * cols, v);
    }
    void clear() { r_ = c_ = 0; d_.clear(); d_.shrink_to_fit(); }
    void fill(const T& v) { std::fill(d_.begin(), d_.end(), v); }
    T* data() { return d_.data(); }
    const T* data() const { return d_.data(); }

private:
    std::size_t r_ = 0, c_ = 0;
    std::vector<T> d_;
};

} // namespace vek
