// Structure-factor terms of single atoms through the 360-entry cosine and
// sine tables: the per-reflection symmetry table (rotated indices and
// phase shifts of the independent operators of SymmetryData) and the
// contribution of one atom with its coordinate derivatives. The
// least-squares core and the model structure-factor cycles sum these.
//
// Reflection columns of the trial least squares (Riflessi): Fc fCalc and
// its copy fCalcWork, the phase phaseCurrent (whole degrees 1..360), the
// map coefficient aux24, the Sim argument X aux26 and the Sim weight
// phaseWeight.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/crystal/SymmetryData.h"

namespace vek {

// cos and sin of k - 1 whole degrees, k = 1..360.
float CosDegreeEntry(int k);
float SinDegreeEntry(int k);
// Table entry of a phase given in cycles: int(frac x 360 + 0.5) + 1, 361
// wrapping to 1 (the fraction is taken of a positive argument).
inline int DegreeEntry(float cycles) {
    const float frac = cycles - static_cast<float>(static_cast<int64_t>(cycles));
    int k = static_cast<int>(frac * 360.0f + 0.5f) + 1;
    if (k > 360)
        k -= 360;
    if (k < 1)
        k += 360;
    return k;
}

// Rotated indices h R_k and phase shifts h t_k + 1000 (cycles) of one
// reflection over the independent operators, with the space group's A
// factor (1 + centro) and B factor (1 - centro).
struct ReflectionSymmetryTable {
    int count = 0;
    std::array<std::array<float, 3>, kMaxIndependentOps> hr{};
    std::array<float, kMaxIndependentOps> shift{};
    float aFactor = 1, bFactor = 1;
};
void FillReflectionSymmetryTable(int h, int k, int l, ReflectionSymmetryTable& table);

// The cosine and sine of 0 .. 359 whole degrees.
struct DegreeTables {
    std::array<float, 360> cosine{}, sine{};
    DegreeTables();
};
inline const DegreeTables& WholeDegreeTables() {
    static const DegreeTables t;
    return t;
}

// A = aFactor sum cos 2 pi (h'.x + t), B = bFactor sum sin over the
// operators. With mode above 1 adds, per operator, -sin h'_k g to dA[k]
// and, for a non-centrosymmetric group, cos h'_k g to dB[k]. Always
// inline: the structure-factor loops call it for every atom and reflection.
[[gnu::always_inline]] inline void AtomContributionAB(const ReflectionSymmetryTable& table, const float x[3], float& a, float& b,
                               float g, int mode, float dA[3], float dB[3]) {
    const DegreeTables& t = WholeDegreeTables();
    float sc = 0, ss = 0;
    const bool derivatives = mode > 1;
    const bool acentric = table.bFactor != 0.0f;
    for (int n = 0; n < table.count; ++n) {
        const auto& q = table.hr[static_cast<std::size_t>(n)];
        const float arg = q[0] * x[0] + q[1] * x[1] + q[2] * x[2] + table.shift[static_cast<std::size_t>(n)];
        const auto e = static_cast<std::size_t>(DegreeEntry(arg) - 1);
        const float c = t.cosine[e], s = t.sine[e];
        sc += c;
        ss += s;
        if (derivatives) {
            for (int k = 0; k < 3; ++k) {
                dA[k] -= s * q[static_cast<std::size_t>(k)] * g;
                if (acentric) dB[k] += c * q[static_cast<std::size_t>(k)] * g;
            }
        }
    }
    a = sc * table.aFactor;
    b = ss * table.bFactor;
}

// Phase of (A, B) as stored in the phase column: int(atan2 + 360 + 0.5)
// mod 360 with 0 written as 360; 360 for |F|^2 at most 1e-6.
int32_t StoredPhase(double a, double b);

// Reflection numbers at the list positions 1..n (zero entries skipped;
// plain: 1..n as they stand) that the scattering table (FillScatteringTable
// first) and the Fo column cover.
std::vector<int> ListedReflections(int n, bool plain = false);

// epsilon(r) sqrt(exp(-2 B s²) sum_s N(s) f_s²): the expected amplitude of
// the cell content at reflection r, the denominator of the Sim argument.
double ExpectedAmplitude(int r, float overallB);

// Fixed chunks of a reflection pass: the number of chunks depends on the
// count only (at least 64 reflections a chunk, at most 32 chunks), so sums
// joined in chunk order do not depend on the threads (0: as many as the
// cores the process is bound to). work(chunk, first, last) runs once per
// chunk, [first, last).
std::size_t ReflectionChunkCount(std::size_t count);
void ForReflectionChunks(
    std::size_t count, int threads,
    const std::function<void(std::size_t chunk, std::size_t first, std::size_t last)>& work);

} // namespace vek
