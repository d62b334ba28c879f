// The core's side of the viewer: open and close it, hand it a structure
// for one of its model slots, lock its actions, preset its display and
// read its display state back.
#pragma once

#include "core/model/ModelRecords.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vek {

// One bond triple: two atom numbers and a third value; a negative third
// value gives no bond.
struct BondTriple {
    int32_t Atom1 = 0, Atom2 = 0, Value = 0;
};

// Opens (or shows again) the viewer, empties the undo history and blanks
// the Undo and Redo labels; a given name retitles the window and names
// model 1 (an all-blank name gives empty texts).
void OpenViewerWindow(const std::optional<std::string>& name = std::nullopt);
void CloseViewer();
bool ViewerIsVisible();
// 1 normal, 0 locked, 3 locked with Info, negative fragment mode, -99 all off.
void SetViewerMode(int state);
// Stores the structure in model slot n (1 by default) and shows it; with
// neither bonds nor triples the slot keeps what it holds. Nothing happens
// while the viewer is not shown. orient false: the viewer keeps its view.
void ShowStructureInViewer(const AtomArray& atoms, const BondArray* bonds = nullptr,
                           const std::vector<BondTriple>* triples = nullptr, int n = 1, bool orient = true);
// Bonds of the triples whose third value is not negative.
BondArray BuildBondArray(const std::vector<BondTriple>& triples);
void SetCellEdgesShown(int on);
// Refills the bond-distance table with its built-in entries (the workbench
// runs it before it hands trial models and previews to the viewer).
void ResetBondDistanceTable();
void SetModelPacking(int on, float level, int model);
void SetNewModelStyle(int style, int model);
// Item 1..9 of the viewer's state of the model; 0 without a window.
int GetViewerStateItem(int item, int model);
bool IsPolyhedraShown(int model);
bool IsGrowFragmentOn(int model);
bool IsSymmetryShown(int model);
bool IsHydrogenBondsOn(int model);
bool IsShortContactsOn(int model);

} // namespace vek
