// Stores of phase sets of the best trials: finalPhases keeps per slot the
// trial's figures record and the phase, weight and calculated amplitude of
// every reflection as they stand in Riflessi (phaseCurrent, phaseWeight,
// fCalc); initialPhases keeps per slot the figures and one packed integer
// per reflection (weight x 10^6 x 512 + phase). Slots are numbered from 1.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

inline constexpr int NumTrialFigures = 11;

struct TrialPhaseSet {
    AllocArray1<Word4> figures;          // 11 words, copied bit for bit
    AllocArray1<int32_t> packedPhases;   // nInitialRefl
    AllocArray1<int32_t> phases;         // nFinalRefl, degrees
    AllocArray1<float> weights;          // nFinalRefl
    AllocArray1<float> calcAmplitudes;   // nFinalRefl
};

using TrialFigures = std::array<Word4, NumTrialFigures>;

struct FinalPhasesStore {
    bool allocated = false;
    std::vector<TrialPhaseSet> finalPhases;
    int32_t nFinalRefl = 0;
    AllocArray1<float> keptFom;
    AllocArray1<int32_t> keptSlot;
    int32_t nKeptFinal = 0;
    TrialPhaseSet& Slot(int s) { return finalPhases.at(static_cast<std::size_t>(s - 1)); }
    void Reset();
};
extern FinalPhasesStore FinalPhases;

struct InitialPhasesStore {
    bool allocated = false;
    std::vector<TrialPhaseSet> initialPhases;
    int32_t nInitialRefl = 0;
    AllocArray1<float> keptValue;
    AllocArray1<int32_t> keptOrder;
    int32_t nKeptInitial = 0;
    TrialPhaseSet& Slot(int s) { return initialPhases.at(static_cast<std::size_t>(s - 1)); }
    void Reset();
};
extern InitialPhasesStore InitialPhases;

void AllocFinalPhases(int32_t mode, int32_t nRefl, int32_t nSlots);
void KeepFinalPhases(int32_t mode, int32_t slot, TrialFigures& figures);
void StoreFinalPhaseSet(int32_t slot, TrialFigures& figures, const Array1<float>& weights,
                        const Array1<int32_t>& phases);
void FetchFinalPhaseSet(int32_t slot, TrialFigures& figures, Array1<float>& weights, Array1<int32_t>& phases);
void StoreKeptList(const Array1<float>& fomList, const Array1<int32_t>& slotList, int32_t n);
void FetchKeptList(Array1<float>& fomList, Array1<int32_t>& slotList, int32_t& count);

void AllocInitialPhases(int32_t mode, int32_t nRefl, int32_t nSlots);
// Mode 1: store (weights above 1 are cut to 1 in the caller's list too);
// other modes: fetch.
void KeepTrialPhases(int32_t mode, int32_t slot, TrialFigures& figures, Array1<float>& weights,
                     Array1<int32_t>& phases);
void StoreKeptValues(const Array1<float>& values, const Array1<int32_t>& order, int32_t n);
void FetchKeptValues(Array1<float>& values, Array1<int32_t>& order, int32_t& count);

} // namespace vek
