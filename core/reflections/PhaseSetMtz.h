// Phase sets of the kept trials of a phasing procedure in one MTZ file,
// with the trial list file that the launcher reads and the trial table of
// the listing.
#pragma once

#include <cstdint>
#include <string>

namespace vek {

// Run switches the phasing procedures set before they store their sets.
struct PhaseSetSwitchesBlock {
    int32_t ZubiRun = 0;     // molecular replacement is running
    int32_t AmbProgram = 0;  // automated model building requested (0 none)
    int32_t PhantomRun = 0;  // phantom-derivative procedure (1, or -5 in some stages)
    int32_t PhasedInput = 0; // generated reflections keep their amplitudes in F and SIGF
    std::string AmbDataFile; // the data file named in the model-building scripts
    void Reset() { *this = PhaseSetSwitchesBlock{}; }
};
extern PhaseSetSwitchesBlock PhaseSetSwitches;

// Writes the data (H K L F SIGF FreeR_flag) and one group of columns per
// kept trial (setCount of them, in kept-list order: calculated amplitude,
// phase and weight or the extrapolated layout, then HLA..HLD) to
// <stem>_vek.mtz (or _abi_FL, _zubi, _phantom; with a negative mode the
// file the caller named in LineBuffers.line(2)), and, for native data
// outside molecular replacement, <stem>_Vek200x.pha. printTable 1 prints
// the table of the stored sets and the closing line. status is 0 on
// return, also when the MTZ file could not be written (after a message).
void StoreKeptPhaseSetsMtz(const std::string& stem, const std::string& jobName, int mode, int setCount, int printTable,
                           int& status, std::string* writtenName = nullptr);

// The label of a set column: base label, set j (1..), trial t, the number
// of kept sets and whether the layout is extrapolated (for HLA..HLD).
std::string PhaseSetLabel(const std::string& base, int j, int t, int setCount, bool zubi, bool hlExtrapolated);

} // namespace vek
