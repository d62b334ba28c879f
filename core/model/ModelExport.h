// Writers of the current model (the shared atom arrays Atomi, the crystal
// data, the cell content and the reflection counts) as text files: a SHELX
// instruction file, a CRYSTALS atom file (list 5) and the list of the
// loaded reflections appended to a structure file. Each writer writes
// records on a unit its caller has connected (Listing.h) and leaves it
// connected; none of them reports file errors of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// What the writers print of the run: the project's .bin work-file name
// (the structure name is the text before its first ".bin") and the job
// name (the title). The program name and the date come from the message
// and timer utilities.
struct ExportIdentity {
    std::string BinName;  // 80 characters, blank-padded
    std::string JobName;  // 80 characters, blank-padded
};

// Symmetry cards: one 55-character text per operator and centring vector,
// rebuilt by WriteShelxIns ("SYMM" in cards 2..N, the centring vectors
// after the last operator).
struct SymmetryCardsBlock {
    static constexpr int Capacity = 192;
    static constexpr std::size_t CardLength = 55;
    std::array<std::string, Capacity> Card;
    int32_t Count = 0; // cards filled by the last rebuild
    SymmetryCardsBlock() { Reset(); }
    std::string& operator()(int i) { return Card.at(static_cast<std::size_t>(i - 1)); }
    const std::string& operator()(int i) const { return Card.at(static_cast<std::size_t>(i - 1)); }
    void Reset();
};
extern SymmetryCardsBlock SymmetryCards;

// The species of the last structure file read or written: a 4-character
// symbol and the atoms per cell, at most 18. WriteShelxIns leaves its SFAC
// order here.
struct ReadSpeciesListBlock {
    static constexpr int Capacity = 18;
    int32_t Count = 0;
    std::array<std::string, Capacity> Symbol;
    std::array<float, Capacity> PerCell{};
    ReadSpeciesListBlock() { Reset(); }
    void Reset();
};
extern ReadSpeciesListBlock ReadSpeciesList;

// Above this many atoms a model is written isotropic.
inline constexpr int32_t kShelxAnisotropicAtomLimit = 500;

// Species of the cell content in SFAC order: carbon first, then hydrogen,
// then every other species in cell-content order. Element k is the
// cell-content position of SFAC number k + 1.
std::vector<int> ShelxSfacOrder();

// LATT number of a lattice type (1 P, 2 A, 3 B, 4 C, 5 I, 6 F, 7 R),
// positive for a centrosymmetric group; 1 (or -1) for any other type.
int ShelxLattNumber(int latticeType, bool centrosymmetric);

// The 55-character card of operator j (columns 1-5 blank, the operator
// from column 6: rows separated by ",", a row starting with its
// translation as a fraction of sixths, quarters, thirds or halves, then
// the signs and letters of its non-zero coefficients).
std::string ShelxOperatorCard(int j);

// The current model as a SHELX instruction file on the unit: remarks,
// TITL, CELL, ZERR, LATT, SYMM, SFAC, UNIT, fixed refinement lines, the
// atoms, HKLF and END, then the map peaks (species 0) labelled Q and their
// list position. With a current model record present its atoms are copied
// into Atomi first, an atom with a positive first anisotropic term taking
// its U matrix from the record's terms (U11, 2 U12, 2 U13, U22, 2 U23,
// U33, as the shared arrays keep them); without one every atom is written
// isotropic. Leaves the rebuilt symmetry cards and the SFAC order in
// ReadSpeciesList.
void WriteShelxIns(int unit, const ExportIdentity& identity);

// The current model as a CRYSTALS atom file (comment header, "#list 5",
// overall scale 1/sqrt(K), one line per atom with a species, "end").
// Atoms without serial numbers are numbered species by species first.
// flag is set to 0.
void WriteCrystalsAtomFile(int unit, const ExportIdentity& identity, int32_t& flag);

// Appends the loaded reflections to the structure file on the unit: mode
// -1 as a CIF _refln_ loop with its header, mode 0 as plain records; both
// end with the record of indices 512 512 512. The working reflection
// arrays are refilled from the stored list (every entry whose status is
// not negative); callers that need their earlier contents reload them.
void WriteReflectionList(int mode, int unit);

// The structure name of a .bin work-file name: the text before its first
// ".bin" (empty when it has none or starts with it).
std::string StructureNameOfBin(const std::string& binName);

} // namespace vek
