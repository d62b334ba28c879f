// Chains and residues of a macromolecule in the viewer, read from atom
// labels of the form atom_residue_number_chain (CA_ALA_12_A), and the
// residue entries the trace styles and the blob surface draw from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/viewer/SecondaryStructure.h"

namespace vek {

struct ViewerModel;

// One residue of `residues`: the atom the band follows (CA, or P of a
// nucleotide), the atom that sets the band's direction (O, or OP1/O5'),
// two auxiliary atoms (-1 when unused), the chain ordinal, the label and
// the residue's atoms (0-based, label order). The ribbon drawing writes
// the ribbon guide point back.
struct TraceResidue {
    int32_t guideAtom = -1;
    int32_t directionAtom = -1;
    int32_t auxAtom1 = -1;
    int32_t residueType = 27; // 1-21 amino acids, 22-26 nucleotides, 27 other, 500/600 backbone-like others
    int32_t auxAtom2 = -1;
    int32_t chainOrdinal = 0;
    std::string label; // chain, residue name and number run together (AALA12)
    bool chainBreak = false; // no link to the next residue
    bool selected = false;
    bool aminoAcid = true;
    std::array<float, 3> ribbonPoint{};
    std::vector<int32_t> atoms;
};

struct ResidueChain {
    std::string name;
    int32_t residueCount = 0; // entries of `residues` in this chain
    bool nucleic = false;
};

// One residue of a chain as the lists show it: every residue, with or
// without a backbone atom, in order of first appearance.
struct ViewerResidue {
    int32_t serialInChain = 0; // position in chainResidues + 1
    std::string numberText;    // compared as text: 12 and 12A differ
    std::string residueName;
    char structureCode = ' ';
    std::vector<int32_t> residueAtoms; // 0-based, label order
    int32_t backboneAtom = -1;
    int32_t residueType = 27; // 1-21 amino acids, 22-26 nucleotides, 27 other, 500/600 backbone-like others
    bool traceBreak = false;
};

// One chain: its identifier as written in the labels and its residues.
struct ViewerChain {
    std::string chainName;
    int32_t backboneResidueCount = 0; // residues with a backbone atom
    bool isNucleic = false, isRna = false;
    std::vector<ViewerResidue> chainResidues;
};

// The text without blanks, tabs and line ends at either end.
std::string StripBlanks(const std::string& s);
// Parts of a label; empty when the label lacks the underscores.
std::string LabelChainId(const std::string& label);       // after the last "_"
std::string LabelResidueNumber(const std::string& label); // between the last two "_"
std::string LabelResidueName(const std::string& label);   // between the first and second "_"
std::string LabelAtomName(const std::string& label);      // before the first "_"

// Builds the model's chains and residues from its atom names: 1 when
// the labels are in residue form (residueCount > 0 means residues with a
// backbone atom were found), 0 when they are not (the model keeps no
// residues). A residue after which the CA-CA (P-P) distance leaves the
// trace window (2.5-4.3 Å, 4.0-8.0 Å) or the chain ends is marked as a
// chain break. Nucleotide residues get the structure code 'D' where their
// atoms carry none. Also builds the chain-trace bonds (consecutive guide
// atoms of unbroken chains) and the backbone bonds (the model's bonds
// between atoms with backbone names).
int BuildResidueModel(ViewerModel& m);

// A copy of residue r of chain c (its atom list copied too); false, with
// the record left empty, when either number is outside the model's tables.
bool GetResidueCopy(ViewerResidue& out, const ViewerModel& m, int chain, int residue);

// The base pairs of the nucleic-acid chains: for each DA or DG with an N1,
// per nucleic chain (its own only when RNA), the DC, DT or U whose N3 lies
// closest to that N1 within 5 Å and closer than any partner found before;
// the two residues' P (or O5') atoms are listed as a pair.
void BuildBasePairList(ViewerModel& m);

// The model's bonds with both atoms (ligandBonds) or exactly one atom
// (ligandLinkBonds) in a ligand group.
void BuildLigandBondLists(ViewerModel& m);

// The secondary-structure code of a residue: the code of its guide
// atom's group, blank when there is none.
char ResidueStructureCode(const ViewerModel& m, const TraceResidue& r);
// The backbone residues with their codes, as the secondary-structure
// summary lists them.
std::vector<SsResidue> StructureSummaryResidues(const ViewerModel& m);
bool IsHelixCode(char c);
bool IsStrandCode(char c);

} // namespace vek
