// The R-int pass of one candidate Laue group over the determination's
// reflection store.
//
// The first candidate of a Laue system (its lowest Laue group) merges the
// reflections into unique ones: rows with the same merge key (the largest
// packed key of the orbit) form a run, and R-int = 100 sum|v - <v>| / sum v
// over the runs of two rows or more. Every later candidate walks the unique
// rows of the first in order of decreasing key: the orbit of the row under
// the candidate's whole group is written into a grid of index triples
// (only cells that are free or already read take the value), and the cells
// of the images under the candidate's added operators are read and marked
// as read. Each image holding an observed value (above 0.001) adds the value
// to S and its distance from the row's mean over its first-candidate run (of
// the values of this candidate) to D;
// R-int = 100 D / S. Rows are reordered only by the diminishing-gap exchange
// sort below, which decides which member of a run stands for the unique
// reflection.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/crystal/SymOps.h"
#include "core/reflections/SgDetermination.h"

namespace vek {

namespace {

struct StoreRow {
    int src = 0;                   // reflection of SgDetInput (0-based)
    Vec3i hkl;
    std::array<float, 6> value{};  // [g]: value compared for candidate g
    std::array<int, 6> observed{}; // [g]: observed equivalents (runs summed)
    std::array<int, 6> half{};     // [g]: distinct positions visited / 2
    std::array<int64_t, 6> key{};  // [g]: merge key, negated for the further rows of a run
    std::array<float, 6> reference{}; // [g]: mean of the values of candidate g over the row's first-candidate run
};

struct LaueStore {
    std::vector<StoreRow> rows;
    std::vector<int> order; // position -> row
    int count = 0;          // rows loaded
    int nacc = 0;           // live positions
    bool loaded = false;
} gStore;

int64_t PackedKey(const Vec3i& h) {
    return (static_cast<int64_t>(h(1)) + 512) * 1025 * 1025 + (static_cast<int64_t>(h(2)) + 512) * 1025 +
           (static_cast<int64_t>(h(3)) + 512);
}

// One value per index triple; a cell that was never written reads -1.
// Dense over the index box when that is small, hashed otherwise.
class SphereGrid {
public:
    void Reset(const Vec3i& bound) {
        bound_ = bound;
        const int64_t cells = static_cast<int64_t>(2 * bound(1) + 1) * (2 * bound(2) + 1) * (2 * bound(3) + 1);
        isDense_ = cells <= (int64_t{1} << 24);
        sparse_.clear();
        if (isDense_) dense_.assign(static_cast<size_t>(cells), -1.0f);
        else dense_.clear();
    }
    void Clear() {
        if (isDense_) std::fill(dense_.begin(), dense_.end(), -1.0f);
        else sparse_.clear();
    }
    float Get(const Vec3i& p) const {
        if (isDense_) {
            const int64_t i = Index(p);
            return i < 0 ? -1.0f : dense_[static_cast<size_t>(i)];
        }
        auto it = sparse_.find(PackedKey(p));
        return it == sparse_.end() ? -1.0f : it->second;
    }
    void Set(const Vec3i& p, float v) {
        if (isDense_) {
            const int64_t i = Index(p);
            if (i >= 0) dense_[static_cast<size_t>(i)] = v;
        } else {
            sparse_[PackedKey(p)] = v;
        }
    }

private:
    int64_t Index(const Vec3i& p) const {
        for (int c = 1; c <= 3; ++c)
            if (p(c) < -bound_(c) || p(c) > bound_(c)) return -1;
        return (static_cast<int64_t>(p(1) + bound_(1)) * (2 * bound_(2) + 1) + (p(2) + bound_(2))) * (2 * bound_(3) + 1) +
               (p(3) + bound_(3));
    }
    Vec3i bound_;
    bool isDense_ = true;
    std::vector<float> dense_;
    std::unordered_map<int64_t, float> sparse_;
} gGrid;

// Descending sort of positions 1..n by a key: gaps n/2, n/4, ..., 1, each
// gap passed over until a pass exchanges nothing.
template <class KeyOf> void SortByKeyDescending(int n, KeyOf keyOf) {
    auto& order = gStore.order;
    int gap = std::max(1, n / 2);
    for (;;) {
        bool swapped;
        do {
            swapped = false;
            for (int j = 0; j + gap < n; ++j)
                if (keyOf(gStore.rows[static_cast<size_t>(order[static_cast<size_t>(j)])]) <
                    keyOf(gStore.rows[static_cast<size_t>(order[static_cast<size_t>(j + gap)])])) {
                    std::swap(order[static_cast<size_t>(j)], order[static_cast<size_t>(j + gap)]);
                    swapped = true;
                }
        } while (swapped);
        if (gap == 1) break;
        gap /= 2;
    }
}

// The rotations of candidate g's whole Laue group (the inversion aside):
// those of the first candidate and those the candidate adds.
std::vector<Mat3i> CandidateGroup(int g) {
    const auto& s = SgDet;
    std::vector<Mat3i> ops;
    for (int o = 1; o <= s.LaueOpLast(1); ++o) ops.push_back(s.LaueOperator(o));
    if (g > 1)
        for (int o = s.LaueOpFirst(g); o <= s.LaueOpLast(g); ++o) ops.push_back(s.LaueOperator(o));
    return ops;
}

// Half-extents of the index box that holds every image of every loaded
// reflection under the candidate table.
Vec3i GridBound() {
    const auto& s = SgDet;
    const int* m = SgDetInput.hklMax;
    int hmax[3] = {0, 0, 0};
    for (const auto& r : SgDetInput.refl) {
        hmax[0] = std::max(hmax[0], std::abs(r.h));
        hmax[1] = std::max(hmax[1], std::abs(r.k));
        hmax[2] = std::max(hmax[2], std::abs(r.l));
    }
    for (int c = 0; c < 3; ++c) hmax[c] = std::max(hmax[c], m[c]);
    int last = 1;
    for (int g = 1; g <= s.NumLaueClasses; ++g) last = std::max(last, s.LaueOpLast(g));
    Vec3i bound{hmax[0], hmax[1], hmax[2]};
    for (int o = 1; o <= last; ++o) {
        const Mat3i& R = s.LaueOperator(o);
        for (int i = 1; i <= 3; ++i) {
            // component i of h R is sum_j h_j R(j, i)
            const int b = std::abs(R(1, i)) * hmax[0] + std::abs(R(2, i)) * hmax[1] + std::abs(R(3, i)) * hmax[2];
            bound(i) = std::max(bound(i), b);
        }
    }
    return bound;
}

void FillOrbit(const Vec3i& h, float value, const std::vector<Mat3i>& group) {
    for (const Mat3i& R : group) {
        const Vec3i p = ImageOfIndex(h, R);
        if (gGrid.Get(p) < 0) gGrid.Set(p, value);
        const Vec3i q = p * -1;
        if (gGrid.Get(q) < 0) gGrid.Set(q, value);
    }
}

void CollectEquivalents(StoreRow& row, int g, double& S, double& D) {
    const auto& s = SgDet;
    std::vector<int64_t> seen;
    int64_t maxKey = 0;
    if (g > 1) seen.push_back(row.key[1]), maxKey = row.key[1];
    int distinct = 0, observed = 0;
    for (int o = s.LaueOpFirst(g); o <= s.LaueOpLast(g); ++o) {
        const Vec3i image = ImageOfIndex(row.hkl, s.LaueOperator(o));
        for (int sign = 1; sign >= -1; sign -= 2) {
            const Vec3i p = image * sign;
            const int64_t key = PackedKey(p);
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
            seen.push_back(key);
            ++distinct;
            const float Y = gGrid.Get(p);
            gGrid.Set(p, -std::fabs(Y));
            if (Y > 0.001f && g > 1) {
                S += Y;
                D += std::fabs(Y - row.reference[static_cast<size_t>(g)]);
                ++observed;
            }
            maxKey = std::max(maxKey, key);
        }
    }
    row.key[static_cast<size_t>(g)] = maxKey;
    row.half[static_cast<size_t>(g)] = distinct / 2;
    if (g > 1) row.observed[static_cast<size_t>(g)] = std::max(1, observed);
}

StoreRow& RowAt(int position) { return gStore.rows[static_cast<size_t>(gStore.order[static_cast<size_t>(position)])]; }

void MergeFirstCandidate(double S, double D) {
    auto& s = SgDet;
    const int n = gStore.nacc;
    int runs = 0, singles = 0;
    bool multi = false;
    long long T = 0;
    int p = 0;
    while (p < n) {
        StoreRow& first = RowAt(p);
        if (first.key[1] <= 0) break;
        int q = p + 1;
        while (q < n && RowAt(q).key[1] == first.key[1]) ++q;
        float sum = 0;
        for (int r = p; r < q; ++r) {
            StoreRow& row = RowAt(r);
            row.reference[1] = row.value[1];
            sum += row.value[1];
            if (r > p) {
                first.observed[1] += row.observed[1];
                row.key[1] = -std::llabs(row.key[1]);
            }
        }
        if (q - p == 1) {
            ++singles;
        } else {
            multi = true;
            const float mean = sum / static_cast<float>(q - p);
            first.reference[1] = mean;
            for (int r = p; r < q; ++r) {
                const float v = RowAt(r).value[1];
                S += v;
                D += std::fabs(v - mean);
            }
        }
        ++runs;
        T += first.half[1];
        p = q;
    }
    s.NRefL(1) = runs;
    s.NSingleL(1) = singles;
    if (T >= 1 && multi && S > 0) {
        s.RintL(1) = static_cast<float>(100 * D / S);
    } else {
        s.RintL(1) = -99;
        s.ProbL(1) = -99;
    }
}

void MergeNextCandidate(int g, double S, double D) {
    auto& s = SgDet;
    const auto G = static_cast<size_t>(g);
    const int n = gStore.nacc;
    SortByKeyDescending(n, [G](const StoreRow& r) { return r.key[G]; });
    int singles = 0;
    int p = 0;
    while (p < n) {
        StoreRow& first = RowAt(p);
        if (first.key[G] <= 0) break;
        int q = p + 1;
        while (q < n && RowAt(q).key[G] == first.key[G]) {
            StoreRow& row = RowAt(q);
            first.observed[G] += row.observed[G];
            row.key[G] = -std::llabs(row.key[G]);
            ++q;
        }
        // a unique reflection of the candidate measured once
        if (q - p == 1 && first.observed[1] == 1) ++singles;
        p = q;
    }
    int unique = 0;
    for (int r = 0; r < n; ++r)
        if (RowAt(r).key[G] > 0) ++unique;
    s.NRefL(g) = unique;
    s.NSingleL(g) = singles;
    if (S > 0) {
        s.RintL(g) = static_cast<float>(std::min(100.0, 100 * D / S));
    } else {
        s.RintL(g) = -99;
        s.ProbL(g) = -99;
    }
}

} // namespace

void LoadLaueStore() {
    const auto& refl = SgDetInput.refl;
    gStore.rows.assign(refl.size(), StoreRow{});
    gStore.order.resize(refl.size());
    for (size_t i = 0; i < refl.size(); ++i) {
        StoreRow& r = gStore.rows[i];
        r.src = static_cast<int>(i);
        r.hkl = Vec3i{refl[i].h, refl[i].k, refl[i].l};
        gStore.order[i] = static_cast<int>(i);
    }
    gStore.count = static_cast<int>(refl.size());
    gStore.nacc = gStore.count;
    gStore.loaded = true;
    gGrid.Reset(GridBound());
}

void ReleaseLaueStore() {
    gStore = LaueStore{};
    gGrid.Reset(Vec3i{0, 0, 0});
}

void RunCandidatePass(int g, const std::vector<float>& values) {
    if (g < 1 || g > 5) return;
    if (!gStore.loaded || gStore.count != static_cast<int>(SgDetInput.refl.size())) LoadLaueStore();
    if (g == 1) gStore.nacc = gStore.count;
    gGrid.Reset(GridBound()); // the table may have changed since the store was loaded
    const auto G = static_cast<size_t>(g);
    const std::vector<Mat3i> group = CandidateGroup(g);
    double S = 0, D = 0;
    if (g > 1) {
        // The reference of a unique reflection is the mean of this
        // candidate's own values over its first-candidate run: values
        // normalised under another candidate (E^2 with another epsilon)
        // are not compared with them.
        std::unordered_map<int64_t, std::pair<float, int>> runs;
        for (StoreRow& row : gStore.rows) {
            row.value[G] = static_cast<size_t>(row.src) < values.size() ? values[static_cast<size_t>(row.src)] : 0.0f;
            auto& r = runs[std::llabs(row.key[1])];
            r.first += row.value[G];
            ++r.second;
        }
        for (StoreRow& row : gStore.rows) {
            const auto& r = runs[std::llabs(row.key[1])];
            row.reference[G] = r.first / static_cast<float>(std::max(1, r.second));
        }
    }
    for (int p = 0; p < gStore.nacc; ++p) {
        StoreRow& row = RowAt(p);
        row.value[G] = static_cast<size_t>(row.src) < values.size() ? values[static_cast<size_t>(row.src)] : 0.0f;
        FillOrbit(row.hkl, row.value[G], group);
        row.observed[G] = g == 1 ? 1 : row.observed[1];
        if (g == 1 || row.key[1] > 0) CollectEquivalents(row, g, S, D);
    }
    SortByKeyDescending(gStore.nacc, [G](const StoreRow& r) { return r.key[G]; });
    if (g == 1) MergeFirstCandidate(S, D);
    else MergeNextCandidate(g, S, D);
    SortByKeyDescending(gStore.nacc, [](const StoreRow& r) { return r.key[1]; });
    if (g == 1) {
        int live = 0;
        for (int p = 0; p < gStore.nacc; ++p)
            if (RowAt(p).key[1] > 0) ++live;
        gStore.nacc = live;
    }
}

} // namespace vek
