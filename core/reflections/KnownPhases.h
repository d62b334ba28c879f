// Known phases from a structure model: the model's structure factors at
// every stored reflection become the reference phases, calculated
// amplitudes and weights of the data, with the agreement statistics of
// the calculation.
#pragma once

#include <cstdint>
#include <string>

namespace vek {

struct KnownPhasesBlock {
    float PdbB = -1.0f;        // bpdb: temperature factor given to every model atom when above 0
    float RFactor = 0.0f;      // R (%) of the last calculation over the measured reflections
    int32_t AtomsRead = 0;     // atoms of the last model
    int32_t AtomsKept = 0;     // of them neither water nor hydrogen
    void Reset() { *this = KnownPhasesBlock{}; }
};
extern KnownPhasesBlock KnownPhases;

// Reads the model file (PDB or SHELX; the kind goes by the last three
// letters of the name), computes its structure factors for the working entries
// 1..NWorkSize in the current cell and space group, prints the statistics
// and stores phases, calculated amplitudes and weights in the stored list
// (with calcReport 1 the calculated amplitudes also become the observed
// ones). status 0, or -1 after a message naming the file (and the line).
// refineReport 1 asks for the outside refinement program's calculation;
// this build computes the structure factors itself in every case.
void PhasesFromModel(std::string& file, int calcReport, int refineReport, int& status);

// The agreement of Fobs and Fcalc of the working entries: scale k =
// sum Fobs / sum Fcalc, and R over all entries (with generated ones), the
// measured entries of positive weight, and those with Fobs/sigma above 3
// and above 4.
void PrintSfStatistics();

} // namespace vek
