// Known phases from a structure model: the model's structure factors at
// every stored reflection become the reference phases, calculated
// amplitudes and weights of the data, with the agreement statistics of
// the calculation.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vek {

struct KnownPhasesBlock {
    float PdbB = -1.0f;        // bpdb: temperature factor given to every model atom when above 0
    float RFactor = 0.0f;      // R (%) of the last calculation over the measured reflections
    int32_t AtomsRead = 0;     // atoms of the last model
    int32_t AtomsKept = 0;     // of them neither water nor hydrogen
    void Reset() { *this = KnownPhasesBlock{}; }
};
extern KnownPhasesBlock KnownPhases;

struct FormFactorRecord;

// One atom of a model file as the file gives it.
struct ModelFileAtom {
    std::string label;            // the atom's name in the file
    float x[3] = {0, 0, 0};       // fractional (SHELX) or orthogonal in Å, X along a, Z along c* (PDB)
    float occupancy = 1.0f;       // site occupancy (SHELX: after the free variable)
    float b = 0.0f;               // isotropic B (Å²); for anisotropic atoms from the mean of U11, U22, U33
    bool anisotropic = false;
    float u[6] = {0, 0, 0, 0, 0, 0}; // U11 U22 U33 U23 U13 U12 (Å²) of anisotropic atoms
    const FormFactorRecord* element = nullptr;
    bool waterOrHydrogen = false;
};

// What a model file says of its crystal: the cell (CELL or CRYST1; all
// zero when the file has none) and, for PDB, the space-group symbol of
// CRYST1.
struct ModelFileCrystal {
    std::array<float, 6> cell{};
    std::string spaceGroup;
};

// The atoms of a PDB file (ATOM and HETATM records) and of a SHELX
// instruction or result file. false after a message naming the file and
// the line.
bool ReadPdbModel(const std::string& file, std::vector<ModelFileAtom>& atoms, ModelFileCrystal& crystal);
bool ReadShelxModel(const std::string& file, std::vector<ModelFileAtom>& atoms, ModelFileCrystal& crystal);

// Reads the model file (PDB or SHELX; the kind goes by the last three
// letters of the name), computes its structure factors for the working entries
// 1..NWorkSize in the current cell and space group, prints the statistics
// and stores phases, calculated amplitudes and weights in the stored list
// (with calcReport 1 the calculated amplitudes also become the observed
// ones). status 0, or -1 after a message naming the file (and the line).
// refineReport 1 asks for the outside refinement program's calculation
// (a run of it without refinement cycles on a PDB copy of the model); when
// it fails, or a SHELX model cannot be copied, the structure factors are
// computed here.
void PhasesFromModel(std::string& file, int calcReport, int refineReport, int& status);

// The writer that turns the model slots into a PDB file (the model library
// installs WritePdbModelFile). With it, a SHELX model goes to the outside
// refinement program as a PDB copy; without it its phases are computed
// here.
void SetPdbModelFileWriter(std::function<bool(const std::string& file)> writer);

// The agreement of Fobs and Fcalc of the working entries: scale k =
// sum Fobs / sum Fcalc, and R over all entries (with generated ones), the
// measured entries of positive weight, and those with Fobs/sigma above 3
// and above 4.
void PrintSfStatistics();

} // namespace vek
