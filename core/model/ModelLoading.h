// Loading a structure model from a file into the reference (test) model:
// the run's model file after the data section, the reference structure of
// the comparisons and peak interpretation. The file's atoms are read by the
// structure import (which settles cell, space group and content where the
// run has none), hydrogen atoms dropped unless asked to keep them, the
// model copied into the core's atom arrays and the test-model arrays
// filled with positions, labels, species, Cartesian coordinates, residue
// classes and the bond pairs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

// The run settings the loader reads. The run driver fills them from the
// %coordinates directive ("coordinates <file> [hyd...]").
struct ModelLoadSettingsBlock {
    std::string ModelFileName = std::string(256, ' '); // blank: no model file
    int32_t KeepHydrogens = 0;                          // 1: hydrogen atoms are kept
    float ImportParameter = 0.6f;                       // real parameter of the import procedures
    // 0 while loading, 1 once the model is set up, 2 once the first display
    // list after the load took the model from its record.
    int32_t ModelLoaded = 0;
    void Reset() { *this = ModelLoadSettingsBlock{}; }
};
extern ModelLoadSettingsBlock ModelLoadSettings;

// Counts of the test model the last load filled.
struct TestModelCountsBlock {
    int32_t AtomCount = 0;
    int32_t BondCount = 0;   // pairs in TestModel.TmPairs
    int32_t CAlphaCount = 0; // atoms of residue class 3
    void Reset() { *this = TestModelCountsBlock{}; }
};
extern TestModelCountsBlock TestModelCounts;

// Kind codes of model files.
enum ModelFileKindCode : int32_t {
    ModelFileFragment = 20, // any name not recognised below
    ModelFileShelx = 22,    // .ins .res
    ModelFilePdb = 23,      // .pdb .ent
    ModelFileCif = 24,      // .cif
};
int32_t ModelFileKindOf(std::string_view name);

// Residue class of a label from its part before the first '_', upper-
// cased: "CA" 3; "C", "N", "CB" 2; anything else, or no '_', 1.
int32_t ResidueClassOfLabel(std::string_view label);

// The run's entry: with a model file name of more than one character,
// loads it (LoadModelFile with the name's kind, the settings' parameter and
// keep-hydrogens switch). status < 0 after a failure ("Cannot load <name>
// file", "Open file error"); otherwise the atom, connectivity and model-slot
// arrays are released and the model stays in the test-model arrays. A
// blank or one-character name does nothing and leaves status as it is.
void LoadStructureFile(int32_t& status);

// The loader proper. The file is prefix + name, or name alone when the
// prefix is blank. status -1 when the file cannot be opened or read (the
// message is shown); 0 otherwise.
void LoadModelFile(std::string_view name, std::string_view prefix, int32_t kind, int32_t& status, float parameter,
                   int32_t keepHydrogens);

// Per-species serial numbers of the atoms of the current model slot
// (copy 1): an atom with a species (|code| / 10000 > 0) gets one more than
// the atoms of its species before it, in MrAtomA.
void NumberAtomsBySpecies();

// The secondary-structure letter of an atom of the current model slot
// (copy 1): "H" helix, "E" strand, "W" atom without residue name, blank
// otherwise; blank for an atom number outside the model.
void AtomStructureLetter(int32_t atom, char& letter);

} // namespace vek
