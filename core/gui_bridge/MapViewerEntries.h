// The core side of the viewer launches of the main window: the best
// trial's model (with or without a map) and a map for the viewer.
#pragma once

namespace vek {

struct MapViewerServices {
    void (*ShowBestModel)(int& difference, int& withMap) = nullptr;
    void (*MapForViewer)(int& difference) = nullptr;
};
// Installed by the viewer launch; until then each says
// "<name>: not available in this build.".
extern MapViewerServices MapViewerEntries;

void ShowBestModel(int& difference, int& withMap);
void MapForViewer(int& difference);

} // namespace vek
