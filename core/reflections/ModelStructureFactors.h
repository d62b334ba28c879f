// Structure factors of the current model (Atomi: species index in the
// code column, B, x y z and site factor of the five-value record) for the
// listed reflections: amplitudes and phases, the scale and R against Fo,
// the R of five reflection subsets in substructure phasing, map
// coefficients, normalised calculated amplitudes and Sim weights.
// Columns as in AtomContribution.h; the normalised calculated amplitude
// goes to the Fc copy (fCalcWork).
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

// Coordinate derivatives accumulated by CalcStructureFactors in derivative
// mode: dA/dx, dA/dy, dA/dz and dB/dx, dB/dy, dB/dz per atom (3 x atom
// count, atom i at 3(i-1)).
struct StructureFactorDerivativesBlock {
    std::vector<float> dA, dB;
    void Reset() { *this = StructureFactorDerivativesBlock{}; }
};
extern StructureFactorDerivativesBlock StructureFactorDerivatives;

// derivativeMode: 2 or more also accumulates the coordinate derivatives.
// cycle: above 1 polls the stop code (1 returns at once); 1 resets the
// program-wide scale. n: list positions 1..n (zero entries skipped).
// scale: sum Fc / sum Fo. coefficientKind: 1 k Fo, 2 2k Fo - Fc, 3 k Fo -
// Fc, -1 |E|, 0 or below -1 none, above 3 zeros. Without a listed
// reflection (sum Fo = 0) the scale, R and the program-wide scale stand.
void CalcStructureFactors(int32_t derivativeMode, int32_t cycle, int32_t n, float& scale,
                          int32_t& stop, int32_t coefficientKind);

// The same for the reflections 1..n as they stand (no list, no subsets,
// nothing cleared first); the observed amplitudes are copied into the Fo
// backup column (aux21), from which the coefficients are formed; kinds 0
// and below -1 leave the coefficients alone. mode 1 resets the scale,
// above 1 polls the stop code.
void StructureFactorsAndMapCoefficients(int32_t derivativeMode, int32_t mode, int32_t n,
                                        float& scale, int32_t& stop, int32_t coefficientKind);

// Threads of the reflection pass (0: the hardware's count); the sums are
// joined in a fixed chunk order.
void SetModelStructureFactorThreads(int threads);

} // namespace vek
