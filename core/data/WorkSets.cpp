// Allocation of the work-array sets of single procedures.
#include "core/data/WorkSets.h"

#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/WorkSetsProtocol.h"
#include "core/data/ReflectionBlocks.h"
#include "core/util/RunFlags.h"

namespace vek {

MapPattersonSet MapPatterson;
RfacMatrixSet RfacMatrix;
MapContSet MapCont;
MapPrintSet MapPrint;
MappaCorrezioneSet MappaCorrezione;
MapShiSet MapShi;
CorrModSet CorrMod;
C_EDMSet C_EDM;
ContornoSet Contorno;

namespace {

using namespace worksets;

const std::array<int32_t, 3>& Grid() { return MapGrids.MapGrid; }

// nx ny nz, or 0 when the product is not positive.
int64_t GridPoints() {
    const auto& d = Grid();
    const int64_t n = static_cast<int64_t>(d[0]) * d[1] * d[2];
    return n > 0 ? n : 0;
}

} // namespace

void AllocMapPatterson(int32_t mode) {
    auto& s = MapPatterson;
    if (mode == 1) {
        s.Status = {};
        s.Status[0] = Ensure(s.Map1, Grid());
        s.Status[1] = Ensure(s.Map2, Grid());
        s.Status[2] = Ensure(s.Map3, Grid());
        s.Status[3] = Ensure(s.Map4, Grid());
        s.Status[4] = Ensure(s.Map5, Grid());
        s.Status[5] = Ensure(s.Map6, Grid());
        s.Status[6] = Ensure(s.Map7, Grid());
        if (Sum(s.Status) != 0) AllocationError("MapPatterson");
        for (Grid3* m : {&s.Map3, &s.Map4, &s.Map5, &s.Map6, &s.Map7}) m->fill(0.0f);
        return;
    }
    if (!s.Map1.allocated()) return;
    if (!ReleaseInOrder(s.Map1, s.Map2, s.Map3, s.Map4, s.Map5, s.Map6, s.Map7)) ReleaseError("MapPatterson");
}

void AllocRfacMatrix(int32_t mode) {
    auto& s = RfacMatrix;
    if (mode == 1) {
        // Freed and allocated again at the current counts. An array whose
        // release was attempted counts as freed; one left allocated because
        // an earlier release failed makes its allocation fail.
        if (s.TrialChartTable.allocated()) {
            if (s.TrialChartTable.Release() != 0)
                s.TrialChartTable = AllocArray3<float>{};
            else if (s.SavedChartTable.Release() != 0)
                s.SavedChartTable = AllocArray3<float>{};
        }
        s.Status = {};
        s.Status[0] = Allocate(s.TrialChartTable, 8, s.ntrial, s.nblock);
        s.Status[1] = Allocate(s.SavedChartTable, 8, s.ntrial, s.nblock);
        if (Sum(s.Status) != 0) AllocationError("RfacMatrix", MessageUnit::Listing);
        return;
    }
    if (!s.TrialChartTable.allocated()) return;
    if (!ReleaseInOrder(s.TrialChartTable, s.SavedChartTable)) ReleaseError("RfacMatrix", MessageUnit::Listing);
}

void AllocMapCont(int32_t mode) {
    if (RunFlags.GuiUp == 0) return;
    auto& s = MapCont;
    if (mode == 1) {
        s.Status = {};
        s.Status[0] = Ensure(s.ContourMap, Grid());
        if (s.Status[0] != 0) AllocationError("MapCont");
        s.ContourMap.fill(0.0f);
        return;
    }
    if (!s.ContourMap.allocated()) return;
    if (!ReleaseInOrder(s.ContourMap)) ReleaseError("MapCont");
}

void AllocContorno(int32_t mode) {
    if (RunFlags.GuiUp == 0) return;
    auto& s = Contorno;
    s.ContourCapacity = 380000;
    if (mode == 1) {
        s.Status = {};
        s.Status[0] = Ensure(s.ContourPoints, 4, s.ContourCapacity);
        if (s.Status[0] != 0) AllocationError("Contorno");
        s.ContourPoints.fill(0.0f);
        return;
    }
    if (!s.ContourPoints.allocated()) return;
    if (!ReleaseInOrder(s.ContourPoints)) ReleaseError("Contorno");
}

void AllocMapPrint(int32_t mode) {
    auto& s = MapPrint;
    if (mode == 1) {
        s.Status = {};
        s.Status[0] = Ensure(s.PrintMap, Grid());
        if (s.Status[0] != 0) AllocationError("MapPrint");
        s.PrintMap.fill(0.0f);
        return;
    }
    if (!s.PrintMap.allocated()) return;
    if (!ReleaseInOrder(s.PrintMap)) ReleaseError("MapPrint");
}

void AllocMappaCorrezione(int32_t mode) {
    auto& s = MappaCorrezione;
    if (mode == 1) {
        s.Status = {};
        s.Status[0] = Ensure(s.CorrectionMap1, Grid());
        s.Status[1] = Ensure(s.CorrectionMap2, Grid());
        if (Sum(s.Status) != 0) AllocationError("MappaCorrezione");
        s.CorrectionMap1.fill(0.0f);
        s.CorrectionMap2.fill(0.0f);
        return;
    }
    if (!s.CorrectionMap1.allocated()) return;
    if (!ReleaseInOrder(s.CorrectionMap1, s.CorrectionMap2)) ReleaseError("MappaCorrezione");
}

void AllocMapShi(int32_t mode) {
    auto& s = MapShi;
    if (mode == 1) {
        s.Status = {};
        s.Status[0] = Ensure(s.ShiftMap1, Grid());
        s.Status[1] = Ensure(s.ShiftMap2, Grid());
        s.Status[2] = Ensure(s.ShiftMap3, Grid());
        s.Status[3] = Ensure(s.ShiftMap4, Grid());
        if (Sum(s.Status) != 0) AllocationError("MapShi");
        for (Grid3* m : {&s.ShiftMap1, &s.ShiftMap2, &s.ShiftMap3, &s.ShiftMap4}) m->fill(0.0f);
        return;
    }
    if (!s.ShiftMap1.allocated()) return;
    if (!ReleaseInOrder(s.ShiftMap1, s.ShiftMap2, s.ShiftMap3, s.ShiftMap4)) ReleaseError("MapShi");
}

void AllocCorrMod(int32_t mode) {
    auto& s = CorrMod;
    if (mode == 1) {
        const int64_t ngrid = GridPoints();
        s.Status[0] = Ensure(s.GridValues1, ngrid);
        s.Status[1] = Ensure(s.GridValues2, ngrid);
        s.Status[2] = Ensure(s.GridPairs, 2, ngrid);
        if (s.Status[0] != 0 || s.Status[1] != 0 || s.Status[2] != 0) AllocationError("CorrMod");
        s.GridValues1.fill(0.0f);
        s.GridValues2.fill(0.0f);
        s.GridPairs.fill(0.0f);
        return;
    }
    if (mode == 3) {
        const int64_t atoms = Atomi.Columns();
        const int64_t nrefl = ReflectionCounts.nrefl;
        s.Status[3] = Ensure(s.AtomWords, atoms);
        s.Status[4] = Ensure(s.ReflectionPairs1, 2, nrefl);
        s.Status[5] = Ensure(s.ReflectionPairs2, 2, nrefl);
        s.Status[6] = Ensure(s.ReflectionWords, nrefl);
        if (s.Status[3] != 0 || s.Status[4] != 0 || s.Status[5] != 0 || s.Status[6] != 0) AllocationError("CorrMod");
        s.AtomWords.fill(Word4{});
        s.ReflectionPairs1.fill(Word4{});
        s.ReflectionPairs2.fill(Word4{});
        s.ReflectionWords.fill(Word4{});
        return;
    }
    if (s.GridValues1.allocated() && !ReleaseInOrder(s.GridValues1, s.GridValues2, s.GridPairs))
        ReleaseError("CorrMod");
    if (s.AtomWords.allocated() &&
        !ReleaseInOrder(s.AtomWords, s.ReflectionPairs1, s.ReflectionPairs2, s.ReflectionWords))
        ReleaseError("CorrMod");
}

void AllocC_EDM(int32_t mode) {
    auto& s = C_EDM;
    if (mode == 1) {
        const int64_t n = ReflectionStoreSize.nreflDim;
        s.Status = {};
        s.Status[0] = Ensure(s.SavedRestriction, n);
        s.Status[1] = Ensure(s.IndexList, n);
        s.Status[2] = Ensure(s.FirstWeight, n);
        s.Status[3] = Ensure(s.KeptWeight, n);
        s.Status[4] = Ensure(s.NewWeight, n);
        s.Status[5] = Ensure(s.TrialWeight, n);
        s.Status[6] = Ensure(s.FixedTarget, n);
        s.Status[7] = Ensure(s.Target, n);
        s.Status[8] = Ensure(s.XSave, n);
        s.Status[9] = Ensure(s.Selected, n);
        s.Status[10] = Ensure(s.PattSave, Grid());
        if (Sum(s.Status) != 0) AllocationError("C_EDM");
        s.SavedRestriction.fill(0);
        s.IndexList.fill(0);
        for (AllocArray1<float>* a : {&s.FirstWeight, &s.KeptWeight, &s.NewWeight, &s.TrialWeight, &s.FixedTarget,
                                      &s.Target, &s.XSave, &s.Selected})
            a->fill(0.0f);
        s.PattSave.fill(0.0f);
        return;
    }
    if (!s.FirstWeight.allocated()) return;
    if (!ReleaseInOrder(s.FirstWeight, s.KeptWeight, s.NewWeight, s.TrialWeight, s.FixedTarget, s.Target, s.XSave,
                        s.Selected, s.SavedRestriction, s.IndexList, s.PattSave))
        ReleaseError("C_EDM");
}

} // namespace vek
