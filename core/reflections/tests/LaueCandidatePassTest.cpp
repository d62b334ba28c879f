// R-int of the candidate Laue groups: hand-worked stores, the merging
// R of python3-cctbx for the lowest candidate, and a literal walk over a
// 26-column store and an index grid for every candidate.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/crystal/SymOps.h"
#include "core/reflections/SgDetermination.h"

using namespace vek;

namespace {

struct Obs {
    int h, k, l;
    float v;
};

void Load(const std::vector<Obs>& obs) {
    SgDetInput.Reset();
    for (const Obs& o : obs) SgDetInput.refl.push_back({o.h, o.k, o.l, o.v, 0.1f});
    SgDetUpdateLimits();
}

std::vector<float> Values(const std::vector<Obs>& obs) {
    std::vector<float> v;
    for (const Obs& o : obs) v.push_back(o.v);
    return v;
}

// Loads the candidates of Laue-system code `code` and runs every pass.
void RunAll(int code, const std::vector<Obs>& obs) {
    SgDet.Reset();
    SgDet.msys = code;
    SetLaueSystemCandidates();
    Load(obs);
    LoadLaueStore();
    const std::vector<float> v = Values(obs);
    for (int g = 1; g <= SgDet.NumLaueClasses; ++g) RunCandidatePass(g, v);
    ReleaseLaueStore();
}

// ---------------------------------------------------------------------
// The walk written out over a store of 26 double-precision columns (1-based
// rows and columns) and a grid of index triples, step by step as the rule
// reads: fill, collect, sort, merge, sort.
struct Walk {
    std::vector<std::array<double, 27>> x; // x[row][column], row 0 unused
    std::map<std::array<int, 3>, float> grid;
    int nacc = 0;
    double S = 0, D = 0;
    std::array<float, 6> rint{}, nref{};

    static double Key(int h, int k, int l) { return (h + 512.0) * 1025.0 * 1025.0 + (k + 512.0) * 1025.0 + (l + 512.0); }
    float Cell(const std::array<int, 3>& p) {
        auto it = grid.find(p);
        return it == grid.end() ? -1.0f : it->second;
    }
    void Sort(int n, int c) {
        int gap = n / 2;
        if (gap < 1) gap = 1;
        while (true) {
            bool any = true;
            while (any) {
                any = false;
                for (int j = 1; j + gap <= n; ++j)
                    if (x[j][c] < x[j + gap][c]) std::swap(x[j], x[j + gap]), any = true;
            }
            if (gap == 1) break;
            gap /= 2;
        }
    }
    std::array<int, 3> Image(int o, int i, int sign) {
        const Mat3i& R = SgDet.LaueOperator(o);
        const Vec3i p = ImageOfIndex(Vec3i{static_cast<int>(x[i][1]), static_cast<int>(x[i][2]), static_cast<int>(x[i][3])}, R);
        return {sign * p(1), sign * p(2), sign * p(3)};
    }
    void Pass(int g) {
        grid.clear();
        S = D = 0;
        for (int i = 1; i <= nacc; ++i) {
            // fill: the whole group of the candidate, each image and its opposite
            std::vector<int> ops;
            for (int o = 1; o <= SgDet.LaueOpLast(1); ++o) ops.push_back(o);
            if (g > 1)
                for (int o = SgDet.LaueOpFirst(g); o <= SgDet.LaueOpLast(g); ++o) ops.push_back(o);
            for (int o : ops)
                for (int sign : {1, -1}) {
                    const auto p = Image(o, i, sign);
                    if (Cell(p) < 0) grid[p] = static_cast<float>(x[i][5 + g]);
                }
            x[i][3 * g + 8] = g == 1 ? 1 : x[i][11];
            if (g == 1 || x[i][13] > 0) {
                std::vector<double> keys;
                double mx = 0, r = 0;
                if (g > 1) keys.push_back(x[i][13]), mx = x[i][13], r = x[i][26];
                int distinct = 0, observed = 0;
                for (int o = SgDet.LaueOpFirst(g); o <= SgDet.LaueOpLast(g); ++o)
                    for (int sign : {1, -1}) {
                        const auto p = Image(o, i, sign);
                        const double key = Key(p[0], p[1], p[2]);
                        bool again = false;
                        for (double k : keys) again = again || k == key;
                        if (again) continue;
                        keys.push_back(key);
                        ++distinct;
                        const float Y = Cell(p);
                        grid[p] = -std::fabs(Y);
                        if (Y > 0.001f && g > 1) S += Y, D += std::fabs(Y - r), ++observed;
                        if (key > mx) mx = key;
                    }
                x[i][3 * g + 10] = mx;
                x[i][3 * g + 9] = distinct / 2;
                if (g > 1) x[i][3 * g + 8] = std::max(1, observed);
            }
        }
        Sort(nacc, 3 * g + 10);
        const int c = 3 * g + 10;
        if (g == 1) {
            int runs = 0, multi = 0;
            double T = 0;
            int i = 1;
            while (i <= nacc && x[i][13] > 0.1) {
                int j = i + 1;
                while (j <= nacc && x[j][13] == x[i][13]) ++j;
                float sum = 0;
                for (int q = i; q < j; ++q) {
                    x[q][26] = x[q][6];
                    sum += static_cast<float>(x[q][6]);
                    if (q > i) x[i][11] += x[q][11], x[q][13] = -std::fabs(x[q][13]);
                }
                if (j - i >= 2) {
                    ++multi;
                    const float mean = sum / static_cast<float>(j - i);
                    x[i][26] = mean;
                    for (int q = i; q < j; ++q) S += x[q][6], D += std::fabs(static_cast<float>(x[q][6]) - mean);
                }
                ++runs;
                T += x[i][12];
                i = j;
            }
            nref[1] = static_cast<float>(runs);
            rint[1] = (T >= 1 && multi > 0 && S > 0) ? static_cast<float>(100 * D / S) : -99.0f;
        } else {
            int i = 1;
            while (i <= nacc && x[i][c] > 0.1) {
                int j = i + 1;
                while (j <= nacc && x[j][c] == x[i][c]) x[i][c - 2] += x[j][c - 2], x[j][c] = -std::fabs(x[j][c]), ++j;
                i = j;
            }
            int unique = 0;
            for (int q = 1; q <= nacc; ++q) unique += x[q][c] > 0 ? 1 : 0;
            nref[g] = static_cast<float>(unique);
            rint[g] = S > 0 ? static_cast<float>(std::min(100.0, 100 * D / S)) : -99.0f;
        }
        Sort(nacc, 13);
        if (g == 1) {
            int live = 0;
            for (int q = 1; q <= nacc; ++q) live += x[q][13] > 0.1 ? 1 : 0;
            nacc = live;
        }
    }
    void Run(const std::vector<Obs>& obs) {
        x.assign(obs.size() + 1, {});
        for (size_t i = 0; i < obs.size(); ++i) {
            auto& r = x[i + 1];
            r[1] = obs[i].h, r[2] = obs[i].k, r[3] = obs[i].l, r[4] = obs[i].v;
            for (int g = 1; g <= 5; ++g) r[5 + g] = obs[i].v;
        }
        nacc = static_cast<int>(obs.size());
        for (int g = 1; g <= SgDet.NumLaueClasses; ++g) Pass(g);
    }
};

// Random data of a Laue group given as index images: every unique value is
// measured 0 to 3 times at random members of its orbit, with noise.
std::vector<Obs> RandomData(int code, int hmax, int lmax, float noise, unsigned seed, int fullCandidate) {
    SgDet.Reset();
    SgDet.msys = code;
    SetLaueSystemCandidates();
    std::mt19937 rng(seed);
    std::exponential_distribution<float> wilson(1.0f);
    std::uniform_int_distribution<int> times(0, 3);
    std::normal_distribution<float> err(0.0f, 1.0f);
    std::vector<int> ops;
    for (int o = 1; o <= SgDet.LaueOpLast(1); ++o) ops.push_back(o);
    if (fullCandidate > 1)
        for (int o = SgDet.LaueOpFirst(fullCandidate); o <= SgDet.LaueOpLast(fullCandidate); ++o) ops.push_back(o);
    std::map<std::array<int, 3>, bool> done;
    std::vector<Obs> out;
    for (int h = -hmax; h <= hmax; ++h)
        for (int k = -hmax; k <= hmax; ++k)
            for (int l = -lmax; l <= lmax; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                if (done.count({h, k, l})) continue;
                std::vector<std::array<int, 3>> orbit;
                for (int o : ops)
                    for (int s : {1, -1}) {
                        const Vec3i p = ImageOfIndex(Vec3i{h, k, l}, SgDet.LaueOperator(o)) * s;
                        orbit.push_back({p(1), p(2), p(3)});
                        done[{p(1), p(2), p(3)}] = true;
                    }
                const float F = std::sqrt(wilson(rng)) * 100;
                const int n = times(rng);
                for (int m = 0; m < n; ++m) {
                    const auto& p = orbit[std::uniform_int_distribution<size_t>(0, orbit.size() - 1)(rng)];
                    out.push_back({p[0], p[1], p[2], std::max(0.0f, F * (1 + noise * err(rng)))});
                }
            }
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

} // namespace

TEST(LaueCandidatePass, HandWorkedTetragonalStores) {
    // (1 2 3) and (2 1 -3) are one reflection of 4/m m m but two of 4/m;
    // (2 1 -3) has the larger merge key (its orbit holds 2 1 3), so it is
    // walked first: its images read its own value, then (1 2 3) reads the
    // value of (2 1 -3): R = |10 - 12| / (2 x 12). A reflection alone in its
    // orbit compares the value written by its first row with its mean; the
    // mirror images of 3 0 1 are members of its own 4/m orbit, read (all
    // but the one of the largest key) with its own value.
    struct Case {
        const char* name;
        std::vector<Obs> obs;
        float rint1, rint2;
        int nref1, nsingle1, nref2;
    };
    const Case cases[] = {
        {"two measurements of one 4/m reflection", {{1, 2, 3, 10}, {-2, 1, 3, 14}}, 100.0f * 4 / 24, 100.0f * 2 / 10, 1, 0, 1},
        {"two 4/m reflections related by the mirror", {{1, 2, 3, 10}, {2, 1, -3, 12}}, -99, 100.0f * 2 / 24, 2, 2, 1},
        {"the same, values exchanged", {{1, 2, 3, 12}, {2, 1, -3, 10}}, -99, 100.0f * 2 / 20, 2, 2, 1},
        {"Friedel mates merge; h 0 l meets its own orbit", {{1, 2, 3, 10}, {-1, -2, -3, 12}, {3, 0, 1, 5}}, 100.0f * 2 / 22, 100.0f * 8 / 115, 2, 1, 2},
        {"h h 0 meets its own orbit", {{2, 2, 0, 10}}, -99, 0, 1, 1, 1},
        {"a single reflection", {{1, 2, 3, 10}}, -99, 0, 1, 1, 1},
        {"no reflections", {}, -99, -99, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunAll(5, c.obs);
        EXPECT_NEAR(SgDet.RintL(1), c.rint1, 1e-3);
        EXPECT_NEAR(SgDet.RintL(2), c.rint2, 1e-3);
        EXPECT_EQ(SgDet.NRefL(1), c.nref1);
        EXPECT_EQ(SgDet.NSingleL(1), c.nsingle1);
        EXPECT_EQ(SgDet.NRefL(2), c.nref2);
        if (c.rint1 == -99) {
            EXPECT_EQ(SgDet.ProbL(1), -99);
        }
    }
}

TEST(LaueCandidatePass, EveryCandidateAsTheWalkReads) {
    // Random data of several Laue systems, noisy, in random order: the pass
    // gives the R-int and unique counts of the literal walk.
    struct Case {
        int code, hmax, lmax, full;
        float noise;
    };
    const Case cases[] = {{5, 6, 6, 2, 0.05f}, {5, 5, 7, 1, 0.1f}, {8, 5, 5, 5, 0.05f}, {8, 4, 6, 3, 0.02f},
                          {9, 4, 4, 2, 0.05f}, {6, 4, 5, 2, 0.05f}, {4, 5, 5, 1, 0.1f},  {0, 3, 3, 1, 0.1f}};
    unsigned seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " full " + std::to_string(c.full));
        const std::vector<Obs> obs = RandomData(c.code, c.hmax, c.lmax, c.noise, seed++, c.full);
        ASSERT_GT(obs.size(), 50u);
        Walk walk;
        walk.Run(obs);
        RunAll(c.code, obs);
        for (int g = 1; g <= SgDet.NumLaueClasses; ++g) {
            SCOPED_TRACE(g);
            EXPECT_NEAR(SgDet.RintL(g), walk.rint[static_cast<size_t>(g)], 1e-3f);
            EXPECT_EQ(SgDet.NRefL(g), static_cast<int>(walk.nref[static_cast<size_t>(g)]));
        }
    }
}

TEST(LaueCandidatePass, DataOfTheHigherGroupAgree) {
    // Exact 4/m m m data measured twice at random orbit members: both
    // candidates find no disagreement; P 4/m data give 4/m m m a large R.
    for (int full : {2, 1}) {
        SCOPED_TRACE(full);
        const std::vector<Obs> obs = RandomData(5, 6, 6, 0.0f, 3, full);
        RunAll(5, obs);
        EXPECT_NEAR(SgDet.RintL(1), 0.0f, 1e-4f);
        if (full == 2) {
            EXPECT_NEAR(SgDet.RintL(2), 0.0f, 1e-4f);
        } else {
            EXPECT_GT(SgDet.RintL(2), 10.0f);
        }
    }
}

TEST(LaueCandidatePass, LowestCandidateIsTheMergingR) {
    // python3-cctbx: merge_equivalents(...).r_merge() of the amplitudes under
    // P 4/m with Friedel mates merged (fixture laue_p4m.txt).
    std::ifstream in(std::string(VEK_SOURCE_DIR) + "/core/reflections/tests/fixtures/laue_p4m.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    double rmerge = -1;
    std::vector<Obs> obs;
    while (std::getline(in, line)) {
        std::istringstream is(line);
        if (line.rfind("r_merge", 0) == 0) {
            std::string word;
            is >> word >> rmerge;
            continue;
        }
        Obs o{};
        if (is >> o.h >> o.k >> o.l >> o.v) obs.push_back(o);
    }
    ASSERT_GT(rmerge, 0);
    ASSERT_GT(obs.size(), 500u);
    RunAll(5, obs);
    EXPECT_NEAR(SgDet.RintL(1), 100 * rmerge, 1e-3 * 100 * rmerge);
    Walk walk;
    walk.Run(obs);
    EXPECT_NEAR(SgDet.RintL(2), walk.rint[2], 1e-3f);
}

TEST(LaueCandidatePass, LaterCandidateComparesItsOwnValues) {
    // Each candidate compares values of one normalisation: scaling the values
    // of a later candidate (E^2 under another epsilon or scale) leaves its
    // R-int as it is.
    for (int code : {5, 8, 9}) {
        SCOPED_TRACE(code);
        const std::vector<Obs> obs = RandomData(code, 5, 5, 0.05f, 21, 1);
        SgDet.Reset();
        SgDet.msys = code;
        SetLaueSystemCandidates();
        Load(obs);
        const std::vector<float> v = Values(obs);
        std::vector<float> half = v;
        for (float& x : half) x *= 0.5f;
        std::array<float, 6> plain{}, scaled{};
        for (int pass = 0; pass < 2; ++pass) {
            LoadLaueStore();
            for (int g = 1; g <= SgDet.NumLaueClasses; ++g) {
                RunCandidatePass(g, pass == 1 && g > 1 ? half : v);
                (pass == 0 ? plain : scaled)[static_cast<size_t>(g)] = SgDet.RintL(g);
            }
            ReleaseLaueStore();
        }
        for (int g = 2; g <= SgDet.NumLaueClasses; ++g) {
            EXPECT_GT(plain[static_cast<size_t>(g)], 1.0f) << g;
            EXPECT_NEAR(scaled[static_cast<size_t>(g)], plain[static_cast<size_t>(g)], 1e-3f) << g;
        }
    }
}
