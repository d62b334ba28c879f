// Shared set-up of the map tests: a cell, a space group given by its
// operators, point-atom structures and their structure factors computed
// directly from the atoms in double precision.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "core/crystal/CellSetup.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/Summary.h"
#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace mapstest {

using namespace vek;

struct Op {
    Mat3i r;
    Vec3f t;
};

// x, y, z; the space groups used by the tests.
inline std::vector<Op> OpsP1() { return {{Mat3i::Identity(), {0, 0, 0}}}; }
// P 1 21 1: x, y, z; -x, y+1/2, -z.
inline std::vector<Op> OpsP21() {
    return {{Mat3i::Identity(), {0, 0, 0}}, {Mat3i::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, -1), {0, 0.5f, 0}}};
}
// P 1 21/c 1 without the inversion half: x, y, z; -x, y+1/2, -z+1/2.
inline std::vector<Op> OpsP21c() {
    return {{Mat3i::Identity(), {0, 0, 0}}, {Mat3i::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, -1), {0, 0.5f, 0.5f}}};
}
// P 21 21 21: x,y,z; -x+1/2,-y,z+1/2; -x,y+1/2,-z+1/2; x+1/2,-y+1/2,-z.
inline std::vector<Op> OpsP212121() {
    return {{Mat3i::Identity(), {0, 0, 0}},
            {Mat3i::FromRows(-1, 0, 0, 0, -1, 0, 0, 0, 1), {0.5f, 0, 0.5f}},
            {Mat3i::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, -1), {0, 0.5f, 0.5f}},
            {Mat3i::FromRows(1, 0, 0, 0, -1, 0, 0, 0, -1), {0.5f, 0.5f, 0}}};
}

// P 41: x,y,z; -y,x,z+1/4; -x,-y,z+1/2; y,-x,z+3/4.
inline std::vector<Op> OpsP41() {
    return {{Mat3i::Identity(), {0, 0, 0}},
            {Mat3i::FromRows(0, -1, 0, 1, 0, 0, 0, 0, 1), {0, 0, 0.25f}},
            {Mat3i::FromRows(-1, 0, 0, 0, -1, 0, 0, 0, 1), {0, 0, 0.5f}},
            {Mat3i::FromRows(0, 1, 0, -1, 0, 0, 0, 0, 1), {0, 0, 0.75f}}};
}

inline void SetOperators(const std::vector<Op>& ops, int centro) {
    auto& S = SymmetryData;
    S.opCount = static_cast<int32_t>(ops.size());
    S.centro = centro;
    for (std::size_t j = 0; j < ops.size(); ++j) {
        S.rot(static_cast<int>(j + 1)) = ops[j].r;
        S.trans(static_cast<int>(j + 1)) = ops[j].t;
    }
}

inline void SetCellEdges(float a, float b, float c, float alpha = 90, float beta = 90, float gamma = 90) {
    float p[13] = {a, b, c, alpha, beta, gamma};
    SetCell(p);
}

// The group of a symbol from the installation's table, with its real
// symmetry tables and the metric of the current cell.
inline void InterpretGroup(const char* symbol) {
    SymmetryData.SetSymbol(symbol);
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    ASSERT_EQ(status, 0) << symbol;
    SetUpSymmetryTables();
    metricMarker = -1;
    SetupCellMetric();
}

// Every block the map routines read, at its start value; the listing goes
// to a scratch file.
class MapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSymmetryState();
        CrystalData.Reset();
        ReflectionCounts.Reset();
        ReflectionStoreSize.Reset();
        ReflLimits.Reset();
        ResolutionStatistics.Reset();
        MapModule.Reset();
        MapGridInputs.Reset();
        EdmControl.Reset();
        MapGrids.Reset();
        ThrowOnFatalStop();
        SetSpaceGroupTablePath(std::string(VEK_SOURCE_DIR) + "/data/Vek.spg");
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
    }
    void TearDown() override {
        AllocMappa(2);
        DestroyFftPlans();
        if (Riflessi.hkl.allocated()) Riflessi.hkl.Release();
        for (auto* a : {&Riflessi.fCalc, &Riflessi.phaseWeight})
            if (a->allocated()) a->Release();
        for (auto* a : {&Riflessi.phaseCurrent, &Riflessi.phaseCode})
            if (a->allocated()) a->Release();
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        SetSpaceGroupTablePath("");
        SetFatalStopHandler({});
    }
    std::string Listing() const {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        char buf[512];
        std::size_t k;
        while ((k = std::fread(buf, 1, sizeof buf, listing_)) > 0) s.append(buf, k);
        return s;
    }
    std::FILE* listing_ = nullptr;
};

struct Atom {
    double x, y, z, f;
};

// All images of the atoms under the operators, their negations when the
// group is centrosymmetric.
inline std::vector<Atom> Expand(const std::vector<Atom>& atoms, const std::vector<Op>& ops, bool centro) {
    std::vector<Atom> out;
    for (const Atom& a : atoms)
        for (const Op& o : ops)
            for (int sign : centro ? std::vector<int>{1, -1} : std::vector<int>{1}) {
                double p[3];
                for (int i = 1; i <= 3; ++i)
                    p[i - 1] = sign * (o.r(i, 1) * a.x + o.r(i, 2) * a.y + o.r(i, 3) * a.z + o.t(i));
                out.push_back({p[0], p[1], p[2], a.f});
            }
    return out;
}

// F(h) = sum f exp(2 pi i h.x) over the atoms of the cell.
inline std::complex<double> StructureFactor(const std::vector<Atom>& cell, int h, int k, int l) {
    std::complex<double> sum = 0;
    for (const Atom& a : cell) sum += a.f * std::polar(1.0, 2.0 * M_PI * (h * a.x + k * a.y + l * a.z));
    return sum;
}

inline std::vector<Atom> RandomAtoms(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0), z(3.0, 9.0);
    std::vector<Atom> atoms;
    for (int i = 0; i < n; ++i) atoms.push_back({u(gen), u(gen), u(gen), z(gen)});
    return atoms;
}

// One representative per orbit {hR, -hR} of the index cube |h|, |k|, |l| <= m
// (the largest triple of the orbit), (0, 0, 0) left out.
inline std::vector<Vec3i> UniqueIndices(const std::vector<Op>& ops, int m) {
    std::vector<Vec3i> reps;
    for (int h = -m; h <= m; ++h)
        for (int k = -m; k <= m; ++k)
            for (int l = -m; l <= m; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                std::set<std::tuple<int, int, int>> orbit;
                for (const Op& o : ops) {
                    const Vec3i e{h * o.r(1, 1) + k * o.r(2, 1) + l * o.r(3, 1), h * o.r(1, 2) + k * o.r(2, 2) + l * o.r(3, 2),
                                  h * o.r(1, 3) + k * o.r(2, 3) + l * o.r(3, 3)};
                    orbit.insert({e(1), e(2), e(3)});
                    orbit.insert({-e(1), -e(2), -e(3)});
                }
                if (*orbit.rbegin() == std::tuple<int, int, int>{h, k, l}) reps.push_back({h, k, l});
            }
    return reps;
}

// Whole degrees 0..359 of a complex number.
inline int32_t WholeDegrees(std::complex<double> f) {
    long d = std::lround(std::arg(f) * 180.0 / M_PI);
    return static_cast<int32_t>(((d % 360) + 360) % 360);
}

// Riflessi indices for the list and the amplitude / phase columns.
inline void LoadReflections(const std::vector<Vec3i>& hkl, std::vector<std::complex<double>>& f,
                            const std::vector<Atom>& cell, Array1<float>& amp, Array1<int32_t>& phase) {
    const std::size_t n = hkl.size();
    if (Riflessi.hkl.allocated()) Riflessi.hkl.Release();
    Riflessi.hkl.Allocate(3, static_cast<int64_t>(n));
    amp.assign(n);
    phase.assign(n);
    f.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        for (int c = 1; c <= 3; ++c) Riflessi.hkl(static_cast<std::size_t>(c), i + 1) = hkl[i](c);
        f[i] = StructureFactor(cell, hkl[i](1), hkl[i](2), hkl[i](3));
        amp(i + 1) = static_cast<float>(std::abs(f[i]));
        phase(i + 1) = WholeDegrees(f[i]);
    }
}

// Distance (Å) from p to the nearest image of the atoms; which receives
// the index of that atom.
inline float NearestAtomImage(const Vec3f& p, const std::vector<Atom>& atoms, std::size_t& which) {
    float best = 1e9f;
    for (std::size_t a = 0; a < atoms.size(); ++a)
        for (int n = 1; n <= SymmetryData.generalPositionCount; ++n) {
            const Vec3f y = ApplySymmetryOperator(n, static_cast<float>(atoms[a].x), static_cast<float>(atoms[a].y),
                                                  static_cast<float>(atoms[a].z));
            Vec3f diff;
            const float d = ShortestDistance(y, p, diff);
            if (d < best) {
                best = d;
                which = a;
            }
        }
    return best;
}

// The atom table as a peak list of n entries, and its release.
inline void AllocPeakTable(int n) {
    Atomi.AtPosition.Allocate(5, n);
    Atomi.AtCode.Allocate(n);
    AtomCounts.AtomCapacity = n;
}
inline void ReleasePeakTable() {
    if (Atomi.AtPosition.allocated()) Atomi.AtPosition.Release();
    if (Atomi.AtCode.allocated()) Atomi.AtCode.Release();
    AtomCounts.Reset();
}

} // namespace mapstest
