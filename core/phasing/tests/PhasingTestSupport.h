// Shared set-up of the phasing tests: the listing (unit 6) captured in a
// scratch file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/phasing/TangentAlphas.h"
#include "core/phasing/TangentCycles.h"
#include "core/util/Array.h"

#include "core/util/Listing.h"

namespace vek {

class PhasingListingTest : public ::testing::Test {
protected:
    // Also called again by tests that start over inside a case.
    void SetUp() override {
        if (listing_) std::fclose(listing_);
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        if (listing_) std::fclose(listing_);
        listing_ = nullptr;
    }
    // Everything written to the listing so far.
    std::string Listing() {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        char buf[1024];
        while (std::fgets(buf, sizeof buf, listing_)) s += buf;
        return s;
    }
    std::FILE* listing_ = nullptr;
};

// 12 equal point atoms in P -1 (24 in the cell), the 60 strongest
// reflections with indices up to 4 and their triplets.
struct SyntheticCentric {
    struct Refl {
        int h, k, l;
        double e;
        int phase;
    };
    std::vector<std::array<double, 3>> atoms;
    std::vector<Refl> all;
    std::vector<int32_t> iph, start{0};
    RelationListView view;
    int n = 100;
    float kappa = 1.0f / std::sqrt(24.0f);
    SyntheticCentric() {
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int a = 0; a < 12; ++a) atoms.push_back({u(gen), u(gen), u(gen)});
        for (int h = 0; h <= 6; ++h)
            for (int k = -6; k <= 6; ++k)
                for (int l = -6; l <= 6; ++l) {
                    if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                    double f = 0;
                    for (const auto& x : atoms) f += 2.0 * std::cos(2.0 * M_PI * (h * x[0] + k * x[1] + l * x[2]));
                    all.push_back({h, k, l, std::fabs(f) / std::sqrt(24.0), f >= 0 ? 360 : 180});
                }
        std::sort(all.begin(), all.end(), [](const Refl& a, const Refl& b) { return a.e > b.e; });
        all.resize(static_cast<std::size_t>(n));
        std::map<std::tuple<int, int, int>, int> number;
        for (int i = 0; i < n; ++i) number[{all[i].h, all[i].k, all[i].l}] = i + 1;
        auto find = [&](int h, int k, int l) {
            auto it = number.find({h, k, l});
            if (it != number.end()) return it->second;
            it = number.find({-h, -k, -l});
            return it != number.end() ? -it->second : 0;
        };
        std::vector<std::vector<std::array<int32_t, 4>>> rel(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int s : {1, -1}) {
                    if (j == i) continue;
                    const int m = find(all[i].h - s * all[j].h, all[i].k - s * all[j].k, all[i].l - s * all[j].l);
                    if (m == 0 || std::abs(m) == i + 1) continue;
                    const float g = 2.0f * kappa * static_cast<float>(all[i].e * all[j].e * all[std::abs(m) - 1].e);
                    rel[static_cast<std::size_t>(i)].push_back({s * (j + 1), m, static_cast<int32_t>(std::lround(100 * g)), 0});
                }
        for (const auto& r : rel) {
            for (const auto& t : r) iph.insert(iph.end(), t.begin(), t.end());
            start.push_back(start.back() + static_cast<int32_t>(r.size()));
        }
        iph.push_back(0);
        view.iph = iph.data();
        view.QuartetOffset = static_cast<int32_t>(iph.size());
        view.Start = [this](int32_t list, int32_t h) { return list == 1 ? start[static_cast<std::size_t>(h - 1)] : 0; };
    }
    // Mean phase error (degrees) of the phased reflections at the best of
    // the eight origins of P -1.
    float Error(const Array1<int32_t>& phase, const Array1<float>& weight) const {
        float best = 180.0f;
        for (int o = 0; o < 8; ++o) {
            int wrong = 0, phased = 0;
            for (int i = 1; i <= n; ++i) {
                if (weight(static_cast<std::size_t>(i)) <= 0) continue;
                const Refl& r = all[static_cast<std::size_t>(i - 1)];
                const int shift = 180 * ((o & 1) * r.h + ((o >> 1) & 1) * r.k + ((o >> 2) & 1) * r.l);
                ++phased;
                wrong += ((r.phase + shift) % 360) != (phase(static_cast<std::size_t>(i)) % 360);
            }
            if (phased > 0) best = std::min(best, 180.0f * static_cast<float>(wrong) / static_cast<float>(phased));
        }
        return best;
    }
    TangentColumns Columns() const {
        TangentColumns c;
        c.nrefl = n;
        c.NormAmplitude.assign(static_cast<std::size_t>(n), 0.0f);
        for (int i = 1; i <= n; ++i) c.NormAmplitude(static_cast<std::size_t>(i)) = static_cast<float>(all[static_cast<std::size_t>(i - 1)].e);
        c.PhaseWeight.assign(static_cast<std::size_t>(n), 0.0f);
        c.SigmaA.assign(static_cast<std::size_t>(n), 0.0f);
        c.PhaseCode.assign(static_cast<std::size_t>(n), 13);  // 0 or 180
        c.PhaseDeg.assign(static_cast<std::size_t>(n), 0);
        return c;
    }
};

} // namespace vek
