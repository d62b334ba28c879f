#include "core/gui_bridge/ContourEntries.h"

#include "core/data/ReflectionBlocks.h"
#include "core/model/ModelDisplayStart.h"
#include "core/plot/ContourMap.h"
#include "core/run/RunMessages.h"

namespace vek {

ContourStateBlock ContourState;
ContourServices ContourEntries;

void InitContourMap(std::array<int, 3>& counts, int& status) {
    status = -1;
    if (ReflectionCounts.NStored <= 0) {
        ShowRunMessage("ERROR", "No reflections stored", 8);
        return;
    }
    if (!ContourEntries.InitMap) {
        ShowRunMessage("Info", "InitContourMap: not available in this build.", 1);
        return;
    }
    status = ContourEntries.InitMap(counts);
    if (status == 0) {
        for (int& c : counts)
            if (c < 1) c = 1;
        ContourState.SectionCount = counts;
        ContourState.MapMode = 1;
    }
}

void DrawContourSections() {
    if (ContourEntries.DrawSections) ContourEntries.DrawSections();
}

void ApplyContourLimits() {
    if (ContourEntries.ApplyLimits) ContourEntries.ApplyLimits();
}

void SetContourLevels(const std::array<int, 5>& on, const std::array<int, 5>& values, const std::array<int, 5>& colours) {
    for (std::size_t i = 0; i < 5; ++i) {
        ContourState.LevelOn[i] = on[i];
        ContourState.LevelValue[i] = static_cast<float>(values[i]);
        ContourState.LevelColour[i] = colours[i];
    }
    if (ContourEntries.LevelsChanged) ContourEntries.LevelsChanged();
}

void LeaveContourMode() {
    ContourState.MapMode = 0;
    if (ContourEntries.Leave) ContourEntries.Leave();
}

void InstallContourStart() {
    ModelDisplayServices.StartContourSettings = [](const ContourStartValues& v) {
        auto& c = ContourState;
        if (v.SectionAxis >= 1 && v.SectionAxis <= 3) c.Axis = v.SectionAxis;
        c.First = v.FirstSection;
        c.Last = v.LastSection;
        c.Grid = v.GridOn;
        c.LevelOn = v.SlotOn;
        for (std::size_t i = 0; i < c.LevelValue.size(); ++i) c.LevelValue[i] = v.Levels[i];
        c.LevelColour = v.SlotColour;
        c.LimitsKind = v.WhicLimit;
        c.BoxCentre = v.BoxCentre;
        c.BoxSize = v.BoxSize;
        c.Cells = v.CellCount;
        c.StartCell = v.FirstCell;
        // The contour map's own settings take the same starting values; the
        // map of an earlier view is no longer the one shown.
        auto& s = ContourSettings;
        s.LevelCount = v.LevelCount;
        s.SlotCount = v.SlotCount;
        s.SlotOn = v.SlotOn;
        for (std::size_t i = 0; i < s.Levels.size() && i < v.Levels.size(); ++i) s.Levels[i] = v.Levels[i];
        s.SlotColour = v.SlotColour;
        s.ContourPointCount = v.ContourPointCount;
        if (v.SectionAxis >= 1 && v.SectionAxis <= 3) s.SectionAxis = v.SectionAxis;
        s.FirstSection = v.FirstSection;
        s.LastSection = v.LastSection;
        s.Limits = v.Limits;
        s.BoxCentre = v.BoxCentre;
        s.BoxSize = v.BoxSize;
        s.ModelMode = v.ModelMode;
        s.GridOn = v.GridOn;
        s.WhicLimit = v.WhicLimit;
        s.DisplayOriented = v.DisplayOriented;
        s.CellCount = v.CellCount;
        s.FirstCell = v.FirstCell;
        s.IsoLineCapacity = s.PointListSize - v.OutlineRoom;
        ContourOutline.ContourMapReady = v.ContourMapReady;
    };
}

} // namespace vek
