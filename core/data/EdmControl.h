// EdmControl: the program-wide switches, parameters and last statistics of
// electron-density modification. Zero at program start; each procedure's
// set-up gives the fields it uses their values before its first map, and
// the statistics fields hold the last evaluation only.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

struct EdmControlBlock {
    float FZero = 0;                 // 1: F(000) (electrons) put at the origin of every synthesis; 0 leaves it out
    float InvScale = 0;              // 2: scale of the inverted amplitudes, sum DiffAmp / sum Fcalc
    float SolventContent = 0;        // 3: solvent fraction of the cell, 1 - 1.23/Vm
    float ProteinFraction = 0;       // 4: macromolecule fraction of the cell, 1.23/Vm (1 for small structures)
    float MatthewsVm = 0;            // 5: Vm (Å³/Da)
    float EnvelopeSphereRadius = 0;  // 6: radius of the envelope's averaging sphere (Å)
    float SolventFraction = 0;       // 7: 1 - ProteinFraction as the real-space free R uses it
    float MaskWeight = 0;            // 8: weight of the grid points coded 200
    float ProteinSphereRadius = 0;   // 9: free protein sphere (Å)
    float SolventSphereRadius = 0;   // 10: free solvent sphere (Å)
    std::array<float, 3> ProteinSphereCentre{}; // 11-13: Cartesian Å; x < -900000 not chosen yet
    std::array<float, 3> SolventSphereCentre{}; // 14-16
    int32_t WeightOption = 0;        // 17: 9 keeps the best 70 % of the weights; in the final EDM recycling the
                                     //     second perturbation switch (1: the sigmaA step combines with the starting phases)
    int32_t FreeRMode = 0;           // 18: > 0 free set per macrocycle; 1 also the shell-scaled R-free
    int32_t SigmaAMode = 0;          // 19: > 3 skips the sigmaA step of the recycling
    int32_t RecyclingOption = 0;     // 20: perturbation switch; 1 with WeightOption 1: perturbation and gamma
                                     //     correction in the first macrocycle of the final EDM recycling
    int32_t RealSpaceFreeR = 0;      // 21: > 0 free spheres and mask statistics every macrocycle
    int32_t RecyclingStage = 0;      // 22: stop strategy 0..4 of the final EDM recycling
    int32_t SigmaASet = 0;           // 23: reflection counts handed to the sigmaA step
    int32_t HistogramMatchingSwitch = 0; // 24: > 0 histogram matching runs
    int32_t EdmMapMode = 0;          // 25: mode of the solvent-mask application
    float TestMapCC = 0;             // 26
    float MaskTestCC = 0;            // 27
    float PhaseErrMean = 0;          // 28: degrees
    float PhaseErrWeighted = 0;      // 29: degrees
    float PhaseShiftMean = 0;        // 30: degrees
    float ProteinPointCount = 0;     // 31: protein grid points of the last histogram matching
    float RFree = 0;                 // 32
    std::array<float, 6> MacrocycleStatistics{}; // 33-38
    float FreeSolventResidual = 0;   // 39: e/Å³
    float FreeProteinResidual = 0;   // 40: e/Å³
    float RPercent = 0;              // 41
    int32_t PhaseErrCount = 0;       // 42
    int32_t PhaseShiftCount = 0;     // 43
    int32_t EdmCycleIndex = 0;       // 44: current cycle of the macrocycle (1: first)
    // Quality of the last final-EDM cycle (PhaseShiftMean is its dphi,
    // PhaseShiftCount the reflections compared).
    float Rt = 0;                    // sum |P - k Fc| / sum P
    float CCAmp = 0;                 // correlation of P and k Fc, d > 4 Å
    float QualityRatio = 0;          // Q
    float QualityRatioFirst = 0;     // Q of the first cycle of the macrocycle
    float CCWeakFirst = 0, CCStrongFirst = 0;
    float QualityIndex = 0;          // change of the weak correlation since the first cycle
    float QualityProduct = 0;        // Q CC_amp / Rt
    // Final EDM recycling: macrocycle tables and switches.
    static constexpr int32_t kMaxMacrocycles = 10;
    int32_t MacrocycleCount = 0;
    std::array<int32_t, kMaxMacrocycles + 1> MacrocycleCycles{};  // cycles of macrocycle m (1-based)
    std::array<float, kMaxMacrocycles + 1> MacrocycleFraction{};  // protein points kept from macrocycle 2 on
    int32_t GeneratedSetSelector = 0; // -1, 0, 1: counts handed to the sigmaA estimation
    float PerturbMaskWeight = 0;     // mask weight of the perturbed map
    int32_t HeavyAtomRoute = 0;      // set by the ab-initio phasing directive check
    int32_t PhasedCount = 0;         // reflections with a positive weight
    float SigmaAScaleFactor = 0;     // its square scales every damped shell sigmaA^2 (SigmaAWeightsFromShells mode 2)

    // A sphere centre with x below this has not been chosen.
    static constexpr float kCentreNotChosen = -900000.0f;
    void Reset() { *this = EdmControlBlock{}; }
};
extern EdmControlBlock EdmControl;

// F(000) of a cell whose protein part (fraction p) has 0.43 e/Å³ and whose
// solvent has 0.32 e/Å³: ((1 - p) 0.32 + 0.43 p) V.
float EdmFZeroEstimate(float proteinFraction, float volume);

} // namespace vek
