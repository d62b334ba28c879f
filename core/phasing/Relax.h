// RELAX: the phases of one trial refined without symmetry in P 1, the
// origin of the P 1 solution found back by the translation search, and the
// result kept when its figure of merit beats the trial's own. The data
// always end in the true space group, whatever way the procedure ends.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/phasing/RelaxTranslation.h"

namespace vek {

// The trial phase set handed to RELAX, its work copies of the P 1
// refinement and the records of the translation examination.
inline constexpr int32_t RelaxTrialCapacity = 8000;
struct RelaxStateBlock {
    // The trial's phases (degrees) and weights in store order, filled by the
    // caller (at most RelaxTrialCapacity are used).
    std::vector<float> TrialPhases, TrialWeights;
    // The P 1 phases and weights left by the P 1 refinement.
    std::vector<int32_t> P1Phases;
    std::vector<float> P1Weights;
    // Set once the translation search has examined its peaks.
    int32_t PeakExaminationDone = 0;
    // Translations of the candidate in test (count 0, 1 or 2), the applied one.
    int32_t TranslationCount = 0;
    std::array<std::array<float, 3>, 2> Translations{};
    std::array<float, 3> Applied{0, 0, 0};
    // The result of the examination: best weighted figure and its translation.
    float BestFom = -9999.0f;
    std::array<float, 3> BestTranslation{0, 0, 0};
    int32_t Analysed = 0;
    // 1 in an analysis run: the reference comparison stays on in P 1.
    int32_t AnalysisMode = 0;
    void Reset() { *this = RelaxStateBlock{}; }
};
extern RelaxStateBlock RelaxState;

// Procedures RELAX calls that live with the run; unset entries take the
// program's own (the DSR of the current trial, the map figures of merit,
// the post-DSR refinement of large structures).
struct RelaxServicesBlock {
    // Refines the phases and weights of the store (in P 1); stop 1 when the
    // user stopped, status negative on failure.
    std::function<void(int32_t& stop, int32_t& status)> RefineInP1;
    // The figure of merit of the phases and weights of the store in the
    // true group; false when it cannot be computed.
    std::function<bool(float& fom)> PhaseSetFom;
    // The post-DSR refinement (correlation, stop, status).
    std::function<void(float& cc, int32_t& stop, int32_t& status)> PostDsr;
    void Reset() { *this = RelaxServicesBlock{}; }
};
extern RelaxServicesBlock RelaxServices;

// The phases and weights of a P 1 phase set moved by a translation, back in
// the true group, with their figure of merit.
struct TranslatedPhaseSet {
    std::array<float, 3> T{0, 0, 0};
    float Fom = -9999.0f;
    std::vector<int32_t> Phases;
    std::vector<float> Weights;
};

// The P 1 work copies of RELAX shifted by t (phi - 360 h.t), their map in
// P 1, the move back to the true group, the inversion of the map there,
// the weights from the inverted amplitudes and the figure of merit; the
// store is left in the true group with those phases and weights. False
// when the data cannot be moved or no map can be made.
bool PhaseSetAtTranslation(const std::array<float, 3>& t, TranslatedPhaseSet& out);

// The current map (Mappa.MapCurrent) inverted in the group in force into
// the phases of reflections 1..n of the store, with weights from the
// inverted amplitudes matched to the observed E.
void InvertMapIntoStore(int32_t n);

// The figure of merit RELAX compares: the map figures of large structures,
// else the kernel correlation over the reference correlation of the DSR.
bool DefaultPhaseSetFom(float& fom);

// The trial phase set from the first n phases and weights of the store.
void FillRelaxTrialSet(int32_t n);

// status: negative on entry skips the refinement and the search; out: its
// entry value, or -1 when the search met an inconsistent P 1 list or the
// data could not be moved (a failed refinement in P 1 only keeps the
// trial as it was). fom: left unchanged. improved: 1 when RELAX improved the
// figure of merit (unchanged on a stop). stop: 1 when the user stopped.
void Relax(int32_t& status, float& fom, int32_t& improved, int32_t& stop);

// The translation search on the P 1 data of the store and the examination
// of its peaks, which leaves the data in the true group with the phases of
// the best candidate. abort becomes -1 when the P 1 list is inconsistent
// (the data are then still in P 1). mode 1 (RELAX).
void Traslas(int32_t& abort, int32_t mode);

// The examination of the translation peaks (highest first): the candidates
// to test, each applied to the P 1 work copies, mapped in P 1 and inverted
// in the true group; the best weighted figure wins. analysed: the number
// of candidates tested.
void ExamineTranslationPeaks(const std::vector<TranslationPeak>& peaks, int32_t& analysed);

} // namespace vek
