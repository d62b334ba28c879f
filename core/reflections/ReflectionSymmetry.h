// Symmetry services of single reflections: the stored representative of a
// reflection with its phase shift and phase-restriction code, the
// statistical weight epsilon and the multiplicity, the packed index key,
// and the systematic-absence test. All read the current space group of
// SymmetryData (operators 1..opCount, identity first; centro = 1 when the
// inversion at the origin completes the group) and the reciprocal metric
// of CrystalData.
#pragma once

#include <cstdint>

namespace vek {

// Shared limits and ranges of the reflection routines.
struct ReflectionLimitsState {
    float S2Limit = 1.0e8f;  // upper limit of (sin theta / lambda)^2
    float MaxS2 = 0.0f;      // largest s^2 seen by the recording mode / the loader
    int32_t ExpandToP1 = 0;  // 1 while the data are handled expanded to P1
    // Operators of the true space group while the working description is
    // P 1 (0: the current description is the true one).
    int32_t KeptOperatorCount = 0;
    void Reset() { *this = ReflectionLimitsState{}; }
};
extern ReflectionLimitsState ReflLimits;

// Operators of the true space group: the kept count while the working
// description is P 1, else the current one.
int32_t TrueOperatorCount();

inline constexpr int32_t kHklKeyOffset = 512;
inline constexpr int32_t kHklKeyRadix = 1025;
inline constexpr int64_t kHklKeyRadix2 = 1025LL * 1025LL;

// True when |h|, |k|, |l| are all at most 512 (the packed key needs it).
bool IndexFitsKey(int h, int k, int l);

// key = (h+512)*1025^2 + (k+512)*1025 + (l+512); h, k, l are raised by 512
// in place. The caller checks IndexFitsKey first; indices outside the range
// are a programming error.
void PackHklKey(int32_t& key, int& h, int& k, int& l);
int32_t HklKey(int h, int k, int l);
void UnpackHklKey(int32_t key, int& h, int& k, int& l);

// Brings (h, k, l) to its stored representative. mode 1 (the readers and
// the merging) also raises ReflectionCounts.HklMax and ReflLimits.MaxS2.
// shift: phase shift in degrees (multiple of 15) carrying a phase given
// with the input indices to the representative as ((phi + shift) * sign)
// mod 360; code: phase-restriction code (1 acentric, 2..13 centric);
// same (mode 0): 1 when the representative equals the input; outside: 1
// when s2 >= S2Limit (then nothing else is set and h, k, l are kept).
void ReflectionSymmetryInfo(int mode, int& h, int& k, int& l, int& shift, int& code, int& sign, int& same, float& s2,
                            int& outside);

// Statistical weight epsilon and the number of distinct equivalents
// (Friedel mates counted once). dataState is the DataState of the counts:
// anomalous or derivative data in a centrosymmetric group halve the
// operator count.
void ReflectionEpsilon(const int hkl[3], float& eps, int& mult, int dataState);
void ReflectionEpsilon(const int hkl[3], float& eps, int& mult);

// s^2 = (sin theta / lambda)^2 from the reciprocal metric of CrystalData.
float ReflectionS2Of(int h, int k, int l);

// Lattice types: 1 P, 2 A, 3 B, 4 C, 5 I, 6 F, 7 R (obverse, hexagonal axes).
int LatticeTypeFromSymbol();
// 1 when (h, k, l) is systematically absent in the current space group
// (lattice centring or a screw axis / glide plane), else 0; (0,0,0) is absent.
int SystematicAbsenceTest(int h, int k, int l);

} // namespace vek
