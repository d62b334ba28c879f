// The core side of the viewer launches of the main window: the best
// trial's model (with or without a map) and a map for the viewer.
#pragma once

namespace vek {

struct MapViewerServices {
    void (*ShowBestModel)(int& difference, int& withMap) = nullptr;
    void (*MapForViewer)(int& difference) = nullptr;
    int (*ShowMapInViewer)(int mode, int slot) = nullptr;
};
// Installed by the viewer launch; until then each says
// "<name>: not available in this build.".
extern MapViewerServices MapViewerEntries;

void ShowBestModel(int& difference, int& withMap);
void MapForViewer(int& difference);
// The viewer opened; mode 1 also hands it the current map (Mappa) as its
// map 1, in two parts (positive and negative) when slot is 1, the
// difference map. The stand-in answers -1.
int ShowMapInViewer(int mode, int slot);

// The observed (kind 0) or Fobs - Fcalc (kind 1) map of the current data
// for the viewer: phases from the reflection store, or from the structure
// factors of the current model (always for kind 1). Without reflections
// it asks whether to go on ("Starting Viewer:"); without phases or model:
// "No phases available". Answers 0 when the map was handed over.
int ShowCurrentMapInViewer(int kind);
// Makes ShowCurrentMapInViewer the core's MapForViewer.
void InstallCurrentMapViewer();

} // namespace vek
