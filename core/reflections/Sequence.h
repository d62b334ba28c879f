// Cell content of macromolecules: from a number of residues or a molecular
// weight, from a FASTA sequence file, and from hetero groups (ligands,
// cofactors, nucleotides) whose formulas the installation file hetero.txt
// gives; and the residue library with the per-letter residue composition.
//
// The content routines work on a species table of (symbol, atoms) pairs as
// ReadCellContent makes it; the data directives install the table with
// InstallCellContent when it is complete.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vek {

using SpeciesTable = std::vector<std::pair<std::string, int>>;

// Paths of the groups file and of hetero.txt. The run driver fills them
// from its installation file table; blank means the installation data
// directory's Vek.gru and hetero.txt.
struct ResidueFilesBlock {
    std::string GroupsFile;
    std::string HeteroFile;
    std::string GroupsPath() const;
    std::string HeteroPath() const;
    void Reset() { *this = ResidueFilesBlock{}; }
};
extern ResidueFilesBlock ResidueFiles;

// The residue library of the groups file and the fixed residue
// composition table (rows "A".."Y", columns C, N, O, S).
struct ResidueLibraryBlock {
    int32_t Loaded = 0;
    int32_t GroupCount = 0;   // G
    int32_t MaxAtoms = 0;     // M
    std::vector<std::string> GroupNames;  // G texts of 4
    std::vector<std::array<int32_t, 5>> GroupData; // per group: atoms, code character, CA atom number, 0, 0
    std::vector<std::string> GroupTexts;  // G texts of 20
    std::vector<std::string> AtomNames;   // (2 x G x M) texts of 3: name, element letter
    std::vector<float> AtomData;          // 7 x G x M: three reals, three atom numbers, element code
    std::vector<float> TemplateXyz;       // 3 x G x M, filled by the template set-up
    std::vector<int32_t> TemplatePairs;   // 2 x G x 2M, filled by the template set-up
    std::array<std::array<int32_t, 4>, 25> Composition{};
    // Name (i = 1 name, 2 element) of atom a of group g, and data word w.
    std::string& AtomName(int i, int g, int a);
    float& AtomWord(int w, int g, int a);
    void Reset() { *this = ResidueLibraryBlock{}; }
};
extern ResidueLibraryBlock ResidueLibrary;

// Reads the groups file once per run (Loaded set; a second call does
// nothing) and fills the composition table. A missing groups file leaves
// no groups and only the table.
void LoadResidueLibrary();
// C, N, O, S atoms of residue letter ch ('A'..'Z'); zeros outside "A".."Y".
std::array<int32_t, 4> ResidueComposition(char ch);

inline constexpr int kMaxSequenceChains = 100;
inline constexpr int kMaxSequenceLetters = 5000;

// The chains and residue letters of the structure's sequence.
struct SequenceStoreBlock {
    std::string FileName = std::string(256, ' '); // set by the data directives
    int32_t ChainCount = 0;
    std::vector<int32_t> ChainKind;   // 1 residues (protein), 2 nucleic acids
    std::vector<int32_t> ChainLength;
    std::string Letters;              // all chains one after another
    int32_t TotalLetters = 0, NucleicLetters = 0, ProteinLetters = 0;
    // Residues of the content: written by ContentFromResidues (in the cell)
    // and by ReadSequenceFile (letters read, times the molecules).
    int32_t ResidueCount = 0;
    void Reset() { *this = SequenceStoreBlock{}; }
};
extern SequenceStoreBlock SequenceStore;

// What the content routines read of the run: the equivalent positions of
// the space group, the molecules per asymmetric unit, the run mode (1
// adds hydrogens to a residue content), the data kind (1 anomalous) and
// the anomalous-scatterer types. The data directives fill it from the
// section; other callers from their own data.
struct ContentContext {
    float EquivalentPositions = 1;
    int NMolecules = 1;
    int RunMode = 1;
    int DataKind = 0;
    std::vector<std::string> AnomalousTypes;
};
// The context of the current data: symmetry, DataSettings.NMolecules,
// ReflectionStoreSize, ReflectionCounts and the anomalous types.
ContentContext CurrentContentContext();

// size: residues per molecule, or the molecular weight when mode is 1;
// returns holding size x equivalent positions x molecules. The species
// already in the table are taken per asymmetric unit; C, N, O, S (H
// first in run mode 1) are added. perMolecule is sized to the new table
// and zeroed.
void ContentFromResidues(const ContentContext& ctx, float& size, int mode, SpeciesTable& table, std::vector<int>& perMolecule);

// Reads SequenceStore.FileName (FASTA) into SequenceStore and the content.
// flag 1 when the content came from the sequence; status -1 after a
// message naming the file (and the line for a faulty one).
void ReadSequenceFile(const ContentContext& ctx, int& flag, SpeciesTable& table, std::vector<int>& perMolecule, int& status);

// One hetero-group entry: columns 1-3 the code right-justified, 5-60 the
// number of groups as text (blank = 1).
struct HetGroupListBlock {
    std::string Text = std::string(256, ' '); // the data directive's hetg line
    std::vector<std::string> Entries;         // 60 characters each
    void Reset() { *this = HetGroupListBlock{}; }
};
extern HetGroupListBlock HetGroupList;

// count of entries; status -1 when the list text is empty.
void ParseHetGroupList(int& count, int& status);
// Adds the formulas of the first count entries of HetGroupList (mode 1:
// the data section's groups; otherwise the nucleotides of a sequence).
// status -1 after a message; the groups before a failing one stay added.
void AddHetGroups(const ContentContext& ctx, int count, int mode, SpeciesTable& table, int& status);

} // namespace vek
