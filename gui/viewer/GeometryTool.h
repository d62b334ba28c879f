// The viewer's geometric calculations: distances, bond angles and torsion
// angles between clicked atoms, their dialog, and the measurement records
// the scene draws.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <string>
#include <utility>

namespace vek {

struct GlWindow;

// The atoms picked for the measurement under way: (model, atom index) in
// four slots, and how many are picked.
struct PickedAtomsBlock {
    std::array<std::pair<int, int>, 4> Slots{};
    int Count = 0;
    void Reset() { *this = PickedAtomsBlock{}; }
};
extern PickedAtomsBlock PickedAtoms;

// Mouse mode (12 distance, 13 angle, 14 torsion, 11 single atom) and cursor
// kind; kind 3 starts a measurement afresh.
void SetPickMode(int mode, int cursorKind);
// A click (origin bottom left) in a measuring mode: true when a
// measurement was completed (or a single atom picked).
bool OnMeasurePick(int x, int y, GlWindow& w);
// "Distance (C1, C2) = 1.5432 Å" for the picked atoms; appended to the
// dialog's results when it is open.
std::string AppendMeasurementResult(float value, int count);
void SetGeometryHint(const char* text);
// The "Geometry" item of the Info menu, and "Clear Measurements".
void OnGeometry(GtkAction*, gpointer);
void OnClearMeasurementsTool(GtkAction*, gpointer);

} // namespace vek
