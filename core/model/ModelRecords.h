// Atom and bond records of a structure model, and the model routines that
// work on whole arrays of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct AtomRecord {
    float X = 0, Y = 0, Z = 0;            // fractional coordinates
    float ZCode = 0;                      // atomic number x 10000
    float SiteFactor = 1.0f;
    float Occupancy = 1.0f;
    int32_t SpeciesCode = 0;              // species number (cell content) x 10000; 0 none
    float Biso = 0;                       // Å²
    std::array<float, 6> Uaniso{};        // U11 U22 U33 U12 U13 U23 (Å²); all zero for isotropic atoms
    std::string Label = std::string(16, ' ');
};

struct BondRecord {
    int32_t Atom1 = 0, Atom2 = 0;         // atom numbers from 1
    int32_t Order = 1;
};

using AtomArray = std::vector<AtomRecord>;
using BondArray = std::vector<BondRecord>;

void CopyAtomArray(const AtomArray& from, AtomArray& to);
void CopyBondArray(const BondArray& from, BondArray& to);

// Element letters of a label: its leading letters (at most two).
std::string LabelElementLetters(const std::string& label);

// Every atom whose label repeats an earlier one gets the element letters of
// its label followed by one more than the highest number already used with
// those letters. Returns the number of atoms renamed.
int RenameDuplicateLabels(AtomArray& atoms);

// The model of the core's shared structure arrays as records (atoms
// 1..AtomCount of Atomi).
void PackSharedAtoms(AtomArray& atoms);
// The bonds of the shared bond list.
void PackSharedBonds(BondArray& bonds);

// Copies the model into the core's shared structure arrays (Atomi), with
// the bond list rebuilt from the bonds. The arrays are sized for the new
// atom count; an empty atom array changes nothing.
void SyncMainModelToCore(const AtomArray& atoms, const BondArray& bonds);

} // namespace vek
