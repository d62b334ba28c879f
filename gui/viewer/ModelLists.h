// The model side of the viewer's list windows: the text lines of a
// model's atoms, the core's atom records of its asymmetric unit, the angle
// and torsion lists handed in, and the atoms the snapshot orientation uses.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

struct ViewerModel;

// One line per atom: the name in 16 characters, " (x,y,z) ", the site
// occupation factor and B (or U = B / 8 pi^2 when the dialog's "iso_combo"
// has a non-zero active entry), numbers "%7.3f".
std::vector<std::string> FormatAtomLines(const ViewerModel& m, GtkWidget* dialog = nullptr);
// Clears the view's list store and appends one row (column 0) per
// non-empty line.
void FillTextList(GtkWidget* view, const std::vector<std::string>& lines);
// What the list windows keep of the model they show: its bonds and atom
// names, the species table (names and their element codes) the atom lists
// read species from, and the height of one list row in pixels.
struct ListSpeciesEntry {
    std::string name;
    int32_t code = 0;
};
struct ListWindowTablesBlock {
    BondArray bonds;
    std::vector<std::string> atomNames; // one per model atom
    std::vector<ListSpeciesEntry> species;
    int rowHeight = 16;
    void Reset() { *this = ListWindowTablesBlock{}; }
};
extern ListWindowTablesBlock ListWindowTables;
// The tables taken from a model: its own bonds, its atom names, and its
// species (symbol and element number).
void SetListWindowTables(const ViewerModel& m);

// The chain tree: a row "Chain <name>" per chain, under it one row
// "<chain> <number> <residue name>" per residue (A 12 ALA).
void FillChainResidueTree(const ViewerModel& m, GtkWidget* treeView);
// The dialog's chain page: for a model with residues "frame_PDB" shown
// with its "Chains" tree filled and the first residue selected; otherwise
// "frame_noPDB" shown with "atoms_o" listing the first atom of every group,
// at most ten rows high.
void FillChainList(const ViewerModel& m, GtkWidget* dialog);
// The atom lines of residue r of chain c in the dialog's "atoms_PDB".
void FillResidueAtomList(const ViewerModel& m, GtkWidget* dialog, int chain, int residue);
// The code of the first species of the list windows' table whose name
// equals the text without regard to case; 0 when none.
int SpeciesCodeFromName(const std::string& name);
// One atom record per row of an atom list (columns: 0 number, 1 name,
// 2 species name, 4-6 coordinates, 7 B, 8 occupancy); the reading ends at
// a row whose number exceeds the list's length.
AtomArray AtomRecordsFromList(GtkWidget* listView, int* count);
// The list windows' bond table; from a bond list, with each numbered
// row's length (column 4) taken into its bond.
BondArray BondRecordsFromModel();
BondArray BondRecordsFromList(GtkWidget* listView);
// The atom names (trimmed) and the value of each numbered row: bonds in
// columns 2, 3 and 4, angles 2-4 and 5, torsions 2-5 and 6.
void FillBondListNames(GtkWidget* listView);
void FillAngleListNames(const ViewerModel& m, GtkWidget* listView);
void FillTorsionListNames(const ViewerModel& m, GtkWidget* listView);
// Five-word records: atoms from the model's angle or torsion list, the
// value from each numbered row (column 5 or 6).
std::vector<std::array<int32_t, 5>> AngleRecordsFromList(const ViewerModel& m, GtkWidget* listView);
std::vector<std::array<int32_t, 5>> TorsionRecordsFromList(const ViewerModel& m, GtkWidget* listView);

// One zero-filled record per atom; the first atom of every group carries
// its coordinates, B, occupancy, site factor, element and name.
AtomArray AsymmetricAtomRecords(const ViewerModel& m);
// The model's angle or torsion list replaced by the five-word records.
void SetModelAngles(ViewerModel& m, int count, const int32_t* records);
void SetModelTorsions(ViewerModel& m, int count, const int32_t* records);
// selectedAtoms becomes the numbers (from 1) of the atoms of a known
// element; the atoms' selected flags are not touched.
void SelectKnownElementAtoms(ViewerModel& m);

} // namespace vek
