// The sigmaA engine of the phase-refinement drivers: per-shell sigmaA from
// the shell table SigmaAShells, Newton cycles, a straight-line fit against
// sin(theta)/lambda, figures of merit and the combination of the
// calculated phases with initial phases.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// Power of the R-based sigmaA (kept from call to call) and the unit-error
// switch the callers set before every call.
struct SigmaAControlBlock {
    float Power = 2.0f;  // "EXP"
    int32_t UnitErrors = 0; // 1: every reflection's error term is 1
    float CombinedMeanFom = 0; // "Combine:" mean figure of merit of the last SigmaAEstimation report
    void Reset() { *this = SigmaAControlBlock{}; }
};
extern SigmaAControlBlock SigmaAControl;

// Straight line of the final shell sigmaA against sin(theta)/lambda over all
// shells of the last call, and the mean R-based sigmaA of that call.
struct SigmaALineBlock {
    float Intercept = 0, Slope = 0, MeanSigmaA = 0;
    void Reset() { *this = SigmaALineBlock{}; }
};
extern SigmaALineBlock SigmaALine;

// What the power and floor rules and the reports read of the phasing state.
// The procedures that own these values (phasing options, DSR state, trial
// state, cell-content analysis) fill them here until their blocks carry them.
struct SigmaAInputsBlock {
    int32_t PowerFromScale = 0;    // A1: 1 selects the power from the second scale
    int32_t HeaviestZ = 0;         // Z_h: atomic number of the heaviest species of the cell
    int32_t EquivalentAtoms = 0;   // NQ
    int32_t SizeClass = 0;         // SZ, 1..7
    float ProteinFraction = 1.0f;  // PK: cell fraction of the structure
    int32_t Cycle = -999;          // K: phase-refinement cycle, -999 outside them
    float Coverage = 1.0f;         // CP
    float PhasingThreshold = 1.59f; // DV (Å)
    int32_t LowResolution = 0;     // LR
    float PreviousWeight = 0;      // WP, "PESO PRECED"
    float V1 = 0, V2 = 0;
    int32_t P1 = 0, P2 = 0, P3 = 0, CycleCount = 0; // P1, P2, P3, NC
    int32_t StructureKind = 0;     // KD
    int32_t PhantomCode = 0;       // SCH
    int32_t TrialSwitch = 0;       // FL
    int32_t StructureFactorMode = 0; // 0, 1 (sigma(Fo) on the E scale), 2
    int32_t PhaseErrorSwitch = 0;  // 0 prints the trace line in test mode
    float ResolutionLimit = 0;     // d_min (Å)
    int32_t Method = 0;            // method slot: |mode| during a call, the method used after
    int32_t EdmKind = 0;           // K: 0 outside density modification
    int32_t UnitScale = 0;         // 1: the model factor of SigmaAEstimation is 1
    int32_t FirstShellSwitch = 0;  // > 0 guards the first shell's sigmaA
    int32_t PhasingSwitch = 0;     // > 5: acentric factor 1.75 (else 1.7) of the shell-statistics weights
    // Indexed-list mode: list entry i is store position StorePosition(i).
    bool IndexedList = false;
    const Array1<int32_t>* StorePosition = nullptr;
    void Reset() { *this = SigmaAInputsBlock{}; }
};
extern SigmaAInputsBlock SigmaAInputs;

// One call of the engine over reflections 1..n of the list. mode < 1: the
// amplitudes are normalised (E mode), otherwise structure-factor amplitudes;
// |mode| is the method asked for (1 <Eo2Ec2> with Newton cycles, 2 R-based,
// 3 <Eo-Ec>, other 0). Store-sized arrays (epsFactor, phaseRef, phaseCur)
// are indexed by store position. Returns 0, or -1 when every shell sigmaA
// came out zero (" !!!!! errore sum(sigmaA)=0 " is printed, every shell gets
// the floor and the weights are still written).
int32_t SigmaACycles(int32_t mode, const Array1<float>& fObs, const Array1<float>& sigObs, const Array1<float>& eObs,
                     const Array1<int32_t>& phaseCode, const Array1<float>& epsFactor, const Array1<float>& fCalc,
                     const Array1<int32_t>& phaseRef, Array1<int32_t>& phaseCur, Array1<float>& weightCur,
                     const Array1<int32_t>& phaseInit, const Array1<float>& fomInit, Array1<float>& sigmaWeight,
                     Array1<float>& fomComb, Array1<float>& shellD, Array1<float>& besselArg, int32_t storeCount,
                     int32_t n, int32_t combine, int32_t printLevel, int32_t applyFit);

} // namespace vek
