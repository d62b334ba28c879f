#include "core/viewer/CrystalInfo.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/ImportCrystalState.h"
#include "core/model/ImportServices.h"
#include "core/model/ReflectionRecords.h"
#include "core/util/Text.h"
#include "core/viewer/ModelTransfer.h"

#include <algorithm>

namespace vek {

void FillCrystalInfo(CrystalInfoRecord& r, const AtomArray& atoms, int request) {
    const auto& D = CrystalData;
    r.SpeciesCount = std::min(D.nSpecies, 18);
    for (int s = 1; s <= r.SpeciesCount; ++s) {
        r.SpeciesZ[static_cast<std::size_t>(s - 1)] = D.speciesZ(s);
        r.SpeciesInCell[static_cast<std::size_t>(s - 1)] = D.speciesInCell(s);
    }
    for (int k = 1; k <= 6; ++k) r.Cell[static_cast<std::size_t>(k - 1)] = D.cell(k);
    r.Symbol = Padded(Trimmed(SpaceGroupSymbol()), 16).substr(0, 16);
    r.Centric = SymmetryData.centro == 1 ? 1 : 0;
    r.OperatorCount = SymmetryData.generalPositionCount;
    if (request != 1) return;
    r.Volume = CellVolume(r.Cell);
    float count = 0;
    if (!atoms.empty()) {
        for (const AtomRecord& a : atoms)
            if (AtomElementNumber(a) != 1) count += a.Occupancy * a.SiteFactor;
        count *= static_cast<float>(std::max(SymmetryData.generalPositionCount, 1));
    } else {
        for (int s = 1; s <= D.nSpecies; ++s)
            if (Trimmed(D.speciesSymbol(s)) != "H") count += static_cast<float>(D.speciesInCell(s));
    }
    r.VolumePerAtom = count > 0 ? r.Volume / count : 0.0f;
    // R factor against the stored reflections, packed the first time.
    r.RFactor = 0;
    if (!SannelReflections.Allocated()) PackReflectionArray(SannelReflections);
    if (!atoms.empty() && !SannelReflections.empty()) {
        ReflectionStructureFactors(SannelReflections, atoms);
        r.RFactor = ScaledRFactor(SannelReflections);
    }
}

CrystalInfoRecord GetModelCrystalInfo(int request, int n) {
    CrystalInfoRecord r;
    static const AtomArray none;
    FillCrystalInfo(r, n >= 1 && n <= ModelSlotTable::kSlots ? ViewerModelSlots(n).Atoms : none, request);
    return r;
}

} // namespace vek
