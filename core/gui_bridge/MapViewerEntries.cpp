#include "core/gui_bridge/MapViewerEntries.h"

#include "core/run/RunMessages.h"

namespace vek {

MapViewerServices MapViewerEntries;

void ShowBestModel(int& difference, int& withMap) {
    if (MapViewerEntries.ShowBestModel) MapViewerEntries.ShowBestModel(difference, withMap);
    else ShowRunMessage("Info", "ShowBestModel: not available in this build.", 1);
}

void MapForViewer(int& difference) {
    if (MapViewerEntries.MapForViewer) MapViewerEntries.MapForViewer(difference);
    else ShowRunMessage("Info", "MapForViewer: not available in this build.", 1);
}

int ShowMapInViewer(int mode, int slot) {
    if (MapViewerEntries.ShowMapInViewer) return MapViewerEntries.ShowMapInViewer(mode, slot);
    ShowRunMessage("Info", "ShowMapInViewer: not available in this build.", 1);
    return -1;
}

} // namespace vek
