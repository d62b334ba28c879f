// The observed or difference map of the current data set, computed for
// the 3D viewer.
#include "core/gui_bridge/MapViewerEntries.h"

#include "core/data/Atomi.h"
#include "core/data/ColumnCopies.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/refine/FinalRStatistics.h"
#include "core/reflections/StoredList.h"
#include "core/util/Messages.h"

#include <algorithm>

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// The reflections loaded into the working arrays.
int32_t LoadedCount() {
    const auto& R = Riflessi;
    if (!R.fObs.allocated() || !R.phaseCurrent.allocated()) return 0;
    return std::max(0, std::min({ReflectionCounts.nrefl, static_cast<int32_t>(R.fObs.size()),
                                 static_cast<int32_t>(R.phaseCurrent.size())}));
}

// Structure factors and R statistics of the current model, their
// calculated amplitudes and weights kept in the stored list.
void ModelPhases() {
    RStatistics(1, 0);
    auto& R = Riflessi;
    if (R.fCalc.allocated() && R.phaseWeight.allocated()) CopyReflectionColumn(R.fCalc, R.phaseWeight);
}

} // namespace

int ShowCurrentMapInViewer(int kind) {
    auto& R = Riflessi;
    const bool atoms = AtomCounts.AtomCount > 0 && Atomi.Exists();
    bool reflections = ReflectionCounts.NStored > 0 || ReflectionCounts.nrefl > 0;
    if (!reflections) {
        int32_t answer = 0;
        ShowMessage("Starting Viewer:", "Impossible to create the map: no reflections loaded.\nContinue?", MessageKinds.MsgYesNo, answer);
        if (answer != 1) return -1;
    } else {
        bool phasesReady = false;
        if (!R.fObs.allocated()) {
            AllocRiflessi(1);
            int status = 0;
            LoadReflectionArrays(status, 4);
            int64_t sum = 0;
            for (int32_t i = 1; i <= LoadedCount(); ++i) sum += R.phaseCurrent(U(i));
            if (sum != 0 && kind == 0) {
                phasesReady = true;
            } else if (atoms) {
                ModelPhases();
            } else {
                ShowMessage("Starting Viewer:", "No phases available", 8);
                return -1;
            }
        }
        // A difference map always uses the current model.
        if (!phasesReady && kind == 1 && atoms) ModelPhases();
    }
    double observed = 0;
    for (int32_t i = 1; i <= LoadedCount(); ++i) observed += R.fObs(U(i));
    if (reflections && observed < 0.01) {
        int status = 0;
        LoadReflectionArrays(status, 4);
    }
    if (!Mappa.MapCurrent.allocated()) {
        ChooseFftGrid();
        AllocMappa(1);
    }
    const int32_t n = std::min(LoadedCount(), R.aux24.allocated() ? static_cast<int32_t>(R.aux24.size()) : 0);
    if (n > 0) {
        double fo = 0, fc = 0;
        if (kind == 1)
            for (int32_t i = 1; i <= n; ++i) fo += R.fObs(U(i)), fc += R.fCalc.allocated() ? R.fCalc(U(i)) : 0.0f;
        const float k = fo > 0 ? static_cast<float>(fc / fo) : 0.0f;
        for (int32_t i = 1; i <= n; ++i)
            R.aux24(U(i)) = kind == 1 ? k * R.fObs(U(i)) - (R.fCalc.allocated() ? R.fCalc(U(i)) : 0.0f) : R.fObs(U(i));
        FillFftBox(R.aux24, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    }
    return ShowMapInViewer(1, kind) < 0 ? -1 : 0;
}

void InstallCurrentMapViewer() {
    MapViewerEntries.MapForViewer = [](int& difference) { ShowCurrentMapInViewer(difference); };
}

} // namespace vek
