// Core entries of the atom-picking tools of the 2D display: which operation
// the clicks are for, the picks themselves, carrying the operation out and
// the polygon selection. The 2D display installs them in PickOperations;
// until it does, each entry says "<name>: not available in this build." and
// answers a failure (the pointer queries answer "nothing there" silently:
// they come with every click).
#pragma once

#include <string>

namespace vek {

struct PickOperationServices {
    int (*SetPickOperation)(int operation) = nullptr;
    int (*StartPolygonSelection)(int mode) = nullptr;
    // Index (1-based) of the atom at (x, y), negative when none.
    int (*PickAtom)(int x, int y) = nullptr;
    // 0 done; 2 too few atoms, 5 none selected, 8 none to minimise, else wrong.
    int (*ApplyPickOperation)() = nullptr;
    // 0 done; 6 no polygon, 7 no atoms in it, else wrong.
    int (*ClosePolygonSelection)() = nullptr;
    void (*ClearSelectionMode2D)() = nullptr;
    // 0 with labels to move (hidden: how many are in the safe); non-zero
    // when the labels are switched off.
    int (*CountMovableLabels)(int& hidden) = nullptr;
    // Non-zero when the picked atom can take hydrogens (the core explains a no).
    int (*CanAddHydrogens)() = nullptr;
    int (*FindAtom2D)(const char* text, int length) = nullptr;
    int (*RenameAtom2D)(int number, const char* text, int length) = nullptr;
    // mode 0: how many new peaks carry no label; -1: discard them.
    int (*NewPeaksNotLabelled)(int mode) = nullptr;
    // Number of translation handles shown, with the position of the first.
    int (*TranslationHandle)(int& x, int& y) = nullptr;
    // Text i (1-based) of the 2D display's label table (after a "OneAtom"
    // pick the first three hold the atom's coordinates); empty when none.
    std::string (*LabelTableText)(int index) = nullptr;
    // The hydrogen dialog's continuation after a "Single" pick.
    void (*ContinueHydrogenDialog)() = nullptr;
};
extern PickOperationServices PickOperations;

int SetPickOperation(int operation);
int StartPolygonSelection(int mode);
int PickAtom(int x, int y);
int ApplyPickOperation();
int ClosePolygonSelection();
void ClearSelectionMode2D();
int CountMovableLabels(int& hidden);
int CanAddHydrogens();
int FindAtom2D(const char* text, int length);
int RenameAtom2D(int number, const char* text, int length);
int NewPeaksNotLabelled(int mode);
int TranslationHandle(int& x, int& y);
void ContinueHydrogenDialog();
// Nothing (empty) until the 2D display installs its label table.
std::string LabelTableText(int index);

} // namespace vek
