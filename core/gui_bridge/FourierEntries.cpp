#include "core/gui_bridge/FourierEntries.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/ReflectionBlocks.h"
#include "core/fourier/FourierProcedure.h"
#include "core/gui_bridge/ViewPan.h"
#include "core/maps/MapArea.h"
#include "core/model/AtomDeletion.h"
#include "core/model/Display2D.h"
#include "core/model/ModelRecords.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cmath>

namespace vek {

FourierRequestBlock FourierRequest;
Display2DStateBlock Display2DState;
FourierEntryServices FourierEntryHooks;

namespace {

void Redraw() {
    if (!Refresh2DModel()) DrawModel2D(0);
}

} // namespace

void PrepareFourier(int32_t& atoms, int32_t& peaks, int32_t& status) {
    status = 0;
    atoms = 0;
    peaks = 0;
    if (ReflectionCounts.nrefl <= 0) {
        ShowMessage("ERROR", "Fourier cannot be used, no reflections supplied.", 8);
        status = -1;
        return;
    }
    // Peaks (atoms without a species) leave the model before the count.
    AtomArray model;
    BondArray bonds;
    PackSharedAtomsWithBonds(model, bonds);
    const auto peak = [](const AtomRecord& a) { return a.SpeciesCode == 0; };
    if (std::any_of(model.begin(), model.end(), peak)) {
        std::vector<int32_t> flags;
        for (const AtomRecord& a : model) flags.push_back(peak(a) ? 1 : 0);
        DeleteFlaggedAtoms(model, flags, 1, &bonds);
        Display2D.SelectionList.clear();
        Display2D.SelectionCount = 0;
        if (model.empty()) {
            UnpackAtomsToShared(model, &bonds);
            ResetModelDisplay2D(Display2D.CurrentStyle, 0);
        } else {
            SyncMainModelToCore(model, bonds);
        }
    }
    atoms = static_cast<int32_t>(model.size());
    // Atoms per cell: operators x (centre + 1) x lattice points.
    const auto& S = SymmetryData;
    const float m = static_cast<float>(std::max(S.opCount, 1)) * static_cast<float>(S.centro + 1) *
                    std::max(S.latticeMultiplicity, 1.0f);
    float inModel = 0;
    for (const AtomRecord& a : model) inModel += a.Occupancy * m;
    float inContent = 0;
    const auto& C = CrystalData;
    for (int i = 1; i <= std::min(C.nSpecies, kMaxSpecies); ++i) {
        if (i == 1 && C.radiationKind == 0 && C.speciesZ(1) == 1) continue; // hydrogen with X-rays
        inContent += static_cast<float>(C.speciesInCell(i));
    }
    peaks = std::max(5, static_cast<int32_t>(std::lround((inContent - inModel) / m)));
    Redraw();
}

float MaxCellEdge() { return std::max({CrystalData.cell(1), CrystalData.cell(2), CrystalData.cell(3)}); }

void MoveFourierCube(int32_t x, int32_t y, int32_t mode) {
    auto& D = Display2DState;
    const int32_t dx = x - D.LastX, dy = y - D.LastY;
    D.LastX = x;
    D.LastY = y;
    if (mode != 2) return;
    D.RegionMode = 2;
    D.CubeShiftX += dx;
    D.CubeShiftY += dy;
    DragOverlayPoints2D(dx, dy);
}

void SetFourierCubeOverlay(int32_t shown) {
    auto& d = Display2D;
    auto& S = Display2DState;
    if (shown == 0) {
        // Only the cube's own box is taken away.
        if (S.CubeOverlay == 1) d.BoxState = -1;
        S.CubeOverlay = 0;
        return;
    }
    const float edge = Display2DState.CubeEdge > 0 ? Display2DState.CubeEdge : d.BoxHalfWidth;
    if (S.CubeOverlay == 1 && d.BoxState >= 0 && edge == d.BoxHalfWidth) return;
    S.CubeOverlay = 1;
    // The box's edge is BoxHalfWidth Å along each cell axis.
    d.BoxHalfWidth = edge;
    if (d.PlotScaleX > 0 && d.PlotScaleY > 0) {
        const float px = static_cast<float>(d.DeviceRect[0] + d.DeviceRect[2]) / 2 + static_cast<float>(Display2DState.CubeShiftX);
        const float py = static_cast<float>(d.DeviceRect[1] + d.DeviceRect[3]) / 2 + static_cast<float>(Display2DState.CubeShiftY);
        d.BoxCentre = {px / d.PlotScaleX - d.PlotOffsetX, (static_cast<float>(d.DeviceRect[3]) - py) / d.PlotScaleY - d.PlotOffsetY,
                       0.0f};
    } else {
        d.BoxCentre = {10000.0f, 10000.0f, 10000.0f}; // the centre of the atoms
    }
    d.BoxState = 0;
}

void DragOverlayPoints2D(int32_t dx, int32_t dy) {
    auto& S = Display2DState;
    if (S.OverlayDragging != 0) {
        DrawModel2D(0);
        return;
    }
    S.OverlayDragging = 1;
    auto& d = Display2D;
    if (d.PlotScaleX > 0 && d.PlotScaleY > 0) {
        const Vec3f shift(static_cast<float>(dx) / d.PlotScaleX, -static_cast<float>(dy) / d.PlotScaleY, 0.0f);
        const int32_t base = d.DisplayAtomCount + d.ExtraPointCount;
        if (d.BoxState == 0) {
            // Not placed yet: its centre moves.
            for (int k = 0; k < 3; ++k) d.BoxCentre[static_cast<std::size_t>(k)] += shift(k + 1);
        } else if (d.BoxState > 0 && Molcom.Exists() && base + 9 <= Molcom.MolcomCapacity) {
            for (int32_t k = 1; k <= 9; ++k) SetItemXYZ(base + k, ItemXYZ(base + k) + shift);
        }
    }
    const int32_t view = d.ViewChange, quick = d.QuickRedraw;
    d.QuickRedraw = 1;
    Redraw();
    d.QuickRedraw = quick;
    d.ViewChange = view;
    S.OverlayDragging = 0;
}

void RunFourierFromDialog(int32_t& status, const FourierRequestBlock& request) {
    if (FourierEntryHooks.RunFourier) {
        FourierEntryHooks.RunFourier(status, request);
        Display2DState.CubeShiftX = Display2DState.CubeShiftY = 0;
        return;
    }
    auto& F = FourierSettings;
    if (Display2DState.CubeEdge > 0) F.RegionSize = Display2DState.CubeEdge;
    int32_t region = request.Region;
    if (request.Last == 1) region = 2;             // around the atom being treated
    else if (region >= 0) region = 1;              // the cube of the display
    // A cube moved by the pointer: its centre is the display's centre moved
    // by the drag, so the window is moved with it for the synthesis.
    auto& D = Display2D;
    const std::array<float, 4> window = D.ViewWindow;
    const bool moved = request.Last != 1 && request.Region == 2 && D.PlotScaleX > 0 && D.PlotScaleY > 0;
    if (moved) {
        const float sx = static_cast<float>(Display2DState.CubeShiftX) / D.PlotScaleX;
        const float sy = -static_cast<float>(Display2DState.CubeShiftY) / D.PlotScaleY; // device y grows downwards
        D.ViewWindow = {window[0] + sx, window[1] + sy, window[2] + sx, window[3] + sy};
    }
    FourierFromDialog(status, {request.Type, request.Peaks, request.Level, request.ViewMap, region, request.GridStep});
    if (moved) D.ViewWindow = window;
    Display2DState.CubeShiftX = Display2DState.CubeShiftY = 0;
}

} // namespace vek
