// MTZ files written through the CCP4 library: the work file of the
// measured data (H, K, L, F, SIGF, FreeR_flag) with the program's own
// symmetry operators in the header, and the free-R flags, drawn once per
// data section and kept with each reflection so every file carries the
// same flag.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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
// (expand 0), or one row per distinct symmetry equivalent (expand != 0;
// the caller switches the header's group to P 1 first). status 0, or -1 after a message when the file could not be
// written.
void WriteStartMtz(const std::string& stem, int expand, int& status, std::string* writtenName = nullptr);

// Writes one MTZ file: the header (title, the cell of the crystal data,
// the base data set with H K L and one data set of the other columns, the
// program's own operators with its space-group name), then the rows of the
// table (row-major, labels.size() values a row). A value at or below -998
// in the column amplitudeColumn (0-based; -1 none) marks it and the next
// column (its sigma) missing. status -1 after a message when the file could
// not be written; a half-written file is removed.
void WriteMtzTable(const std::string& name, const std::string& title, const std::string& crystalName,
                   const std::string& datasetName, const std::vector<std::string>& labels, const std::vector<std::string>& types,
                   const std::vector<float>& table, int amplitudeColumn, int& status);

// The space group as the MTZ headers carry it: the upper-case symbol (with
// ":2" for the second origin choice), its number (0 when unknown), the
// operators (rows of R with t in the fourth column, 4 x 4 row-major), their
// number and the primitive number, and the lattice letter.
void GetLibrarySymmetry(std::string& name, int& number, int& nsymp, int& nsym, std::vector<std::array<float, 16>>& ops, char& lattice);

// The 13-column file of observed and calculated amplitudes, phases,
// weights and phase-probability coefficients (F SIGF FreeR_flag FC PHIC
// FOM HLA..HLD) of working reflections 1..nrefl, with the same free-R
// flags as every other file of the data section.
void WriteFcalcPhasesMtz(const std::string& fileName, const std::string& stem, const std::string& jobName, int print, int& status);

// The data with the free-R flags (and, in mode 0 with known phases, the
// column PUB) as <stem>_0_vek.mtz; with mode > 0 and trial >= 1 also the
// current phase set (FC PHIC FOM and HLA..HLD) as <stem>_<mode>_<trial>_vek.mtz.
// Generated reflections carry F and SIGF missing unless the input was
// phased (PhaseSetSwitches.PhasedInput); with generated reflections the
// current set takes the extrapolated layout (F_FL SIGF_FL FWT PHI_FL WT_FL,
// or PHIC FOM in place of the last two in molecular replacement), except
// for model building, which reads FC PHIC FOM and gets the file's name in
// AmbDataFile and its labels as the wanted MTZ labels. The data-set name
// ends ": known phases to test the program" (trial 0), ": Zubi" (molecular
// replacement) or ": Ab Initio". With setCount > 0 the kept trial sets are
// stored instead (StoreKeptPhaseSetsMtz, PhaseSetMtz.h).
//
// A negative mode writes the EDM set (mode -99: PHI_EDM WT_EDM; other
// negative modes: the set by the layout rules) into the file whose name
// the caller left in LineBuffers.line(2). printTable 1 prints the closing
// line of the procedure (" End of ..."), or, for the data alone, the
// " Known phases stored" lines; -88 as mode suppresses the closing line.
// With a non-zero mode the rows are written with their indices in the
// reciprocal asymmetric unit (MapRowsToAsymmetricUnit).
void StorePhaseSetsMtz(const std::string& stem, const std::string& jobName, int mode, int trial, int setCount,
                       int printTable, int& status, std::string* writtenName = nullptr);

// The columns of one phase set in a row table (0-based): its phase, its
// weight and the first of its four Hendrickson-Lattman coefficients.
struct PhaseSetColumns {
    std::size_t phase = 0, weight = 0, hl = 0;
};

// Brings the indices of every row (row-major, nc values a row, indices in
// columns 0..2) into the reciprocal asymmetric unit of the space group
// and carries each phase column along: for h' = s hR with the operator
// (R, t) of the group (x' = Rx + t) and s = +1 or -1 (Friedel mate),
// phi(h') = s (phi(h) - 360 h.t). A phase of 0 (no phase) stays 0; a
// shifted phase of 0 is written 360. Nothing moves when the library does
// not know the group of the operators.
void MapRowsToAsymmetricUnit(std::vector<float>& table, std::size_t nc, const std::vector<std::size_t>& phaseColumns);

// Fills the four coefficient columns of each set on rows 1..n of the table
// (row i holds working reflection i) from the set's weight and phase and
// the reflection's phase-restriction code; a weight below 0.001 becomes 0.
void FillHLCoefficients(std::vector<float>& table, std::size_t nc, const std::vector<PhaseSetColumns>& sets);

} // namespace vek
