// Exchange with the outside refinement program refmac5: the keyword file,
// a script the user can run again (every path quoted), the run itself
// from an argument vector with redirected standard streams, and the
// results read back (phases, weights and amplitudes from its MTZ file, R
// factors from its log).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vek {

struct RefmacStateBlock {
    int32_t PhaseMode = -1;          // <0 start from <stem>_start.mtz; 0 restrain to PHIC/FOM; >0 no phases
    bool RidgeRestraints = false;
    bool RestraintsWritten = false;
    std::array<float, 4> RValues{-1, -1, -1, -1}; // initial R, final R, initial Rfree, final Rfree; -1 not known
    std::string ResultText = "R = n.a.  (Rfree = n.a.)";
    std::string MtzFileName;         // the MTZ file the next run reads
    void Reset() { *this = RefmacStateBlock{}; }
};
extern RefmacStateBlock RefmacState;

// Writes <stem>_refmac.inp and <stem>_run_refmac.sh, removes the outputs
// of an earlier run, runs refmac5 in workdir and checks its exit status
// and its output MTZ file. status 0, or -1 after a message.
void RunRefmac(const std::string& stem, const std::string& workdir, const std::string& modelFile, int cycles, int& status);

// Runs refmac5 and reads its results: PHIC_ALL / FOM / FC_ALL (mapColumns
// 0) or PHDELWT / FOM / DELFWT into the working set, then the log.
void ReadRefmacResults(const std::string& stem, const std::string& workdir, const std::string& modelFile, int cycles,
                       int mapColumns, int print, int& status);

// The final R factors of a log; values not found stay "n.a." (-1).
void ReadRefmacLog(const std::string& logFile, int print);

// The script and keyword file of a refinement run that the caller starts
// itself: <stem>_run_refmac.sh (paths quoted) and <stem>_refmac.inp;
// xyzout may be empty. scriptName receives "run_refmac.sh".
void WriteRefmacScript(const std::string& stem, const std::string& workdir, std::string& scriptName, const std::string& log,
                       int cycles, const std::string& hklin, const std::string& xyzin, const std::string& hklout,
                       const std::string& xyzout);

// The text of a POSIX shell word that stands for s whatever it contains.
std::string ShellQuoted(const std::string& s);

} // namespace vek
