// The "Hydrogens" dialog: after the "Single" pick tool's Ok the picked
// atom's analysis (bond lengths and angles, the proposed hybridisation and
// X-H distance) is shown, the user chooses the hybridisation (or the number
// of hydrogens) and the hydrogens are placed by geometry or from a
// difference Fourier synthesis around the atom. Every request ends with the
// "Single" tool armed again, which prepares the procedure afresh.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// The candidates the dialog works on: every atom the procedure classified
// as a parent (one to four neighbours and a proposal).
struct HydrogenCandidatesBlock {
    std::vector<int32_t> atoms;          // model atoms
    std::vector<std::string> definedAs;  // text of the defined choice
    std::vector<std::string> labels;
    std::vector<int32_t> chosen;         // choice accepted (1..9)
    std::vector<int32_t> definedChoice;
    std::vector<float> distance;         // H distance accepted
    std::vector<int32_t> colour;         // 1 accepted as defined, 2 with another choice
    // Per model atom ([i - 1]): the count subtracted from a choice's
    // hydrogens (its neighbours) and the proposed number of hydrogens.
    std::vector<int32_t> subtracted, proposed;
    int32_t current = 0, processed = 0, listMode = 0, stop = 0;
    void Reset() { *this = HydrogenCandidatesBlock{}; }
};
extern HydrogenCandidatesBlock HydrogenCandidates;

// The candidates from the procedure's summary of the current model.
void FillHydrogenCandidates();

// The hydrogens of choice k (1..9) for an element of atomic number z, less
// the atom's neighbours; 0 for "No hydrogens", a negative count or an
// element other than B, C, N, O.
int32_t HydrogenCountOfChoice(int32_t z, int32_t choice, int32_t subtracted);

// The request for one atom; the core's analysis result, -1 when the atom
// is not a candidate.
int PlaceHydrogensOnAtom(int atom);

// The dialog (built on first use; nullptr before).
GtkWidget* HydrogenDialogWindow();

// After a placement by Fourier the dialog waits in a nested main loop while
// the user takes the new peaks on the hydrogen peak toolbar; the toolbar's
// Back ends that wait (and nothing else).
bool WaitingForHydrogenPeaks();
void EndHydrogenPeaksWait();

// The "Single" tool's continuation: the atom it picked goes to the dialog.
void InstallHydrogenDialog();

} // namespace vek
