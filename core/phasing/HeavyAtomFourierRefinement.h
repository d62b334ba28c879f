// The model step of the small-structure DSR: the strategy tables of the
// refinement cycles (peaks taken as atoms and reflections kept per cycle),
// the selection of the reflections of a cycle, the structure factors of a
// peak model with their weights, and HAFR, the heavy-atom Fourier
// refinement that runs these cycles on a reduced, growing reflection set.
#pragma once

#include <array>
#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// Per refinement cycle k (1..45) the peaks to take as atoms and the
// reflections to keep; entries above Cycles are 0.
struct DsrStrategyTables {
    std::array<float, 46> Peaks{};        // index k (0 unused)
    std::array<float, 46> Reflections{};  // index k (0 unused)
    int32_t Cycles = 0;
    float& P(int32_t k) { return Peaks[static_cast<std::size_t>(k)]; }
    float& R(int32_t k) { return Reflections[static_cast<std::size_t>(k)]; }
    void Reset() { *this = DsrStrategyTables{}; }
};

// What the tables are made from.
struct DsrStrategyInputs {
    int32_t NATM = 0;                    // expected number of atoms
    int32_t nstr = 0;                    // strong reflections
    int32_t PhasingReflectionCount = 0;  // reflections of the current phase set
    int32_t DsrPlanMode = 0;
    int32_t Verbose = 0;                 // non-zero: the NATM trace line
};

void DefStrategy_Small(DsrStrategyTables& t, const DsrStrategyInputs& in);
void DefStrategy_Icode(DsrStrategyTables& t, const DsrStrategyInputs& in, int32_t icode);
void DefStrategy_Scaled(DsrStrategyTables& t, const DsrStrategyInputs& in, int32_t code, int32_t numb);
void DefStrategy_Numb(DsrStrategyTables& t, const DsrStrategyInputs& in, int32_t numb);

// Thins the weights of reflections 1..n for cycle k: the ncond largest stay
// (ties kept), the others become 0 (size classes up to 3) or a tenth of
// themselves. Returns the number of weights kept.
int32_t SCELTAREF(DsrContext& ctx, DsrStrategyTables& t, int32_t k, int32_t n, float perc);

// Structure factors of the peak model of Atomi (atoms 1..AtomCount taken
// as the heaviest species, occupancies scaled by their heights, peaks too
// weak to hold one electron left out) give new phases and weights of
// reflections 1..nref (their moduli into ctx.Ecalc); the strongest third
// of the weights is kept. stop
// receives the user's stop code (1 = stop, nothing written). Returns the
// number of atoms used.
int32_t ModelStructureFactorCycle(DsrContext& ctx, int32_t iteration, int32_t nref, int32_t& stop);

// The map of Eobs x weight of reflections 1..n with the current phases in
// the current map; the weights of reflections n+1..phasingCount become 0.
void DsrWeightedMap(DsrContext& ctx, int32_t n, int32_t phasingCount);

// Peaks of the current map, at most limit of them, into Atomi (sorted by
// height, species codes cleared); returns their number. status -2 with
// " *** ERROR: No Peaks Found ***" when there is none.
int32_t MapPeaks(int32_t limit, int32_t sizeClass, int32_t& status);

// The heavy-atom Fourier refinement (the small-structure model step). numb
// in: the caller's reflection count; out: the count the cycles started
// from. status: the peak-search status (-2 no peak). stop: the user's stop.
void HAFR(DsrContext& ctx, int32_t& numb, int32_t& status, int32_t icode, int32_t& stop);

} // namespace vek
