#include "core/model/ModelRecordAtoms.h"

#include "core/data/ZubiModel.h"
#include "core/model/AnnealingServices.h"

namespace vek {

namespace {

using Z = std::size_t;

bool HaveRecord() {
    return CurrentModel >= 1 && Z(CurrentModel) <= ZubiModel.ModelRecords.size() &&
           ZubiModel.Record(CurrentModel).Allocated();
}

// The atom index a(i) of position i, or i when the companion list has none
// inside the record.
Z AtomIndex(const ModelRecord& r, Z i) {
    const Z w = r.MrAtomLabel.size();
    if (ZubiModel.PairsAllocated && Z(CurrentModel) <= ZubiModel.ModelAtomPairs.size()) {
        const auto& serial = ZubiModel.Pair(CurrentModel).MrSerial;
        if (serial.allocated() && i <= serial.size()) {
            const int32_t a = serial(i);
            if (a >= 1 && Z(a) <= w) return Z(a);
        }
    }
    return i;
}

std::array<float, 6> PackedTerms(const ModelRecord& r, Z a) {
    std::array<float, 6> t{};
    if (r.MrAtomLayer6a.allocated() && a <= r.MrAtomLayer6a.extent(2))
        for (Z k = 1; k <= 6; ++k) t[k - 1] = r.MrAtomLayer6a(k, a, 1);
    return t;
}

} // namespace

void CopyTrialModelAtoms(AtomArray& atoms) {
    if (atoms.empty() || !HaveRecord()) return;
    const ModelRecord& r = ZubiModel.Record(CurrentModel);
    const Z w = std::min(r.MrAtomLayer5.extent(2), r.MrAtomLabel.size());
    for (Z i = 1; i <= std::min(atoms.size(), w); ++i) {
        AtomRecord& atom = atoms[i - 1];
        const Z a = AtomIndex(r, i);
        atom.X = r.MrAtomLayer5(1, i, 1);
        atom.Y = r.MrAtomLayer5(2, i, 1);
        atom.Z = r.MrAtomLayer5(3, i, 1);
        atom.Biso = r.MrAtomLayerB(a, 1);
        atom.Uaniso = UnpackAnisoTerms(PackedTerms(r, i));
        atom.Occupancy = 1.0f;
        atom.SiteFactor = r.MrAtomLayer5(5, i, 1);
        atom.ZCode = r.MrAtomLayer5(4, i, 1);
        atom.SpeciesCode = r.MrAtomLayerA(a, 1);
        atom.Label = std::string(r.MrAtomLabel.Get(a));
        atom.Label.resize(16, ' ');
        atom.Image = {0, 0, 0};
        atom.BParam = 0;
        atom.AnnealFlag = 0;
    }
}

void ModelAtomAniso(int32_t i, std::array<float, 6>& terms) {
    terms = {};
    if (!HaveRecord() || i < 1) return;
    const ModelRecord& r = ZubiModel.Record(CurrentModel);
    if (Z(i) > r.MrAtomLabel.size()) return;
    terms = PackedTerms(r, AtomIndex(r, Z(i)));
}

void SetCurrentModel(int32_t n) { CurrentModel = n; }

int32_t MapKindCode(const int32_t* values, std::size_t count) {
    if (!values || count == 0) return 0;
    return values[0] == 4 ? 4 : values[0] == 6 ? 8 : 0;
}

} // namespace vek
