// MTZ files written through the CCP4 library: the work file of the
// measured data (H, K, L, F, SIGF, FreeR_flag) with the program's own
// symmetry operators in the header, and the free-R flags, drawn once per
// data section and kept with each reflection so every file carries the
// same flag.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace vek {

struct FreeRFlagsState {
    // Flag (0..19) of each reflection by the packed key of its indices.
    std::unordered_map<int32_t, int32_t> byKey;
    int32_t seed = 67543;
    int32_t fromFile = 0; // 1 when the reflection file supplied the flags
    void Reset() { *this = FreeRFlagsState{}; }
};
extern FreeRFlagsState FreeRFlags;

// Gives every working reflection 1..n its flag in Riflessi.freeFlag: the
// flag it already has in FreeRFlags, or int(20 r) with r the next RANDU
// number, drawn in store order.
void AssignFreeRFlags(int n);

// Writes <stem>_start.mtz: one row per working reflection 1..NWorkSize
// (expand 0). status 0, or -1 after a message when the file could not be
// written.
void WriteStartMtz(const std::string& stem, int expand, int& status, std::string* writtenName = nullptr);

// The 13-column file of observed and calculated amplitudes, phases,
// weights and phase-probability coefficients (F SIGF FreeR_flag FC PHIC
// FOM HLA..HLD) of working reflections 1..nrefl, with the same free-R
// flags as every other file of the data section.
void WriteFcalcPhasesMtz(const std::string& fileName, const std::string& stem, const std::string& jobName, int print, int& status);

// The data with the free-R flags (and, in mode 0 with known phases, the
// column PUB) as <stem>_0_vek.mtz; with mode > 0 and trial >= 1 also the
// current phase set (FC PHIC FOM and HLA..HLD) as <stem>_<mode>_<trial>_vek.mtz.
// Generated reflections carry F and SIGF missing. Kept trial sets are not
// available in this build (setCount > 0 is refused with a message).
void StorePhaseSetsMtz(const std::string& stem, const std::string& jobName, int mode, int trial, int setCount,
                       int& status, std::string* writtenName = nullptr);

} // namespace vek
