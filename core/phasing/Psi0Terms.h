// The psi-zero terms of the tangent cycles: the estimate of each weak
// reflection's psi-zero sum from the current phases, and the correction
// that a strong reflection's tangent sums receive from the weak
// reflections it is tied to. The relation lists are the psi-zero index of
// AlphaTables (Psi0Codes, Psi0Start, Psi0Index) built with the table of
// estimated alphas; reflections 1..nPhased are the reflections to phase,
// nPhased + w the weak reflection w.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

// The estimates of one trial, per weak reflection w at [w - 1]: the phase
// of the sum (1..360, 0 = no estimate), its modulus q, the modulus
// expected by chance e = b rho, the spread rho (r.m.s. of the terms) and
// the copy of q kept for reports.
struct Psi0Estimates {
    std::vector<int32_t> Phase;
    std::vector<float> Modulus, Expected, Spread, ModulusCopy;
    void Size(int32_t nWeak);
    int32_t WeakCount() const { return static_cast<int32_t>(Phase.size()); }
};

// The phases (degrees, 0 = not determined) and weights of the reflections
// to phase at [i - 1], i = 1..nPhased, and |E| of the same reflections.
struct Psi0PhaseView {
    int32_t nPhased = 0;
    const int32_t* phases = nullptr;
    const float* weights = nullptr;
    const float* amplitudes = nullptr;
};

// A psi-zero relation unpacked and oriented: indices i1 (weak reflection),
// i2, i3 in entries 0..2 (signed: a negative index negates the phase), the
// rest 0, and the shift code (15 degrees each).
struct Psi0Relation {
    std::array<int32_t, 8> Index{};
    int32_t Shift = 0;
};

// Unpacks the relation whose two codes start at Psi0Codes position
// `position` (1-based) and, for h != 0, orients it to reflection h.
// Returns false when the relation does not hold h (an inconsistency of the
// psi-zero index).
bool OrientPsi0Relation(int32_t h, int32_t position, Psi0Relation& relation);

// Amplitude factor c and chance factor b of the sums: 2a and 0.886 in
// non-centrosymmetric groups, a and 0.798 in centrosymmetric ones, with a
// the scale of the cell content.
void Psi0Factors(float& c, float& b);

// Estimate of weak reflection w from the current phases.
void Psi0Moduli(int32_t w, const Psi0PhaseView& view, Psi0Estimates& est);

// Psi0Moduli over every weak reflection, the report copies cleared first.
void UpdatePsi0Moduli(const Psi0PhaseView& view, Psi0Estimates& est);

// The psi-zero correction of strong reflection h: the sums S, C of its
// relations to weak reflections with an estimate; count and modulus are
// written. When the modulus reaches f sqrt(threshold) (f 0.25 in a
// primitive lattice, 0.1 in a centred one) S and C are subtracted from
// sinSum and cosSum. Returns false on an inconsistent relation.
bool Psi0TangentTerms(int32_t h, float& sinSum, float& cosSum, int32_t& count, float& modulus, float threshold,
                      const Psi0PhaseView& view, const Psi0Estimates& est);

// Unpacks and orients every relation of the index once for the cycles of
// a solve (the terms then read the prepared lists while the index stays
// the same). False when a relation does not hold the reflection it is
// listed under.
bool PreparePsi0Terms(int32_t nPhased);

// True when the psi-zero terms can be used: the switch is on and the
// index holds relations.
bool Psi0TermsReady();

} // namespace vek
