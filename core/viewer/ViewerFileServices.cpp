#include "core/viewer/ViewerFileServices.h"

#include "core/crystal/SymmetryData.h"
#include "core/model/StructureExport.h"
#include "core/model/PdbImport.h"
#include "core/model/StructureFiles.h"
#include "core/util/Text.h"
#include "core/viewer/ContactSearch.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/UndoHistory.h"
#include "core/viewer/ViewerServices.h"

#include <cmath>

namespace vek {

int ImportFileIntoModel(const std::string& name, int kind, int n) {
    if (n < 1 || n > ModelSlotTable::kSlots) return 1;
    RecordUndoState(21, 0, n);
    CoreModelSlot& slot = ViewerModelSlots(n);
    int status = 1;
    const std::string file(Trimmed(name));
    // A PDB file brings residues: with a standard one the model is a
    // macromolecule, and its HELIX and SHEET ranges give structure codes.
    PdbResidueOutputs residues;
    const bool pdb = (kind == 0 ? FileKindFromExtension(file) : kind) == KindPdb;
    ImportStructureFile(file, kind, slot.Atoms, slot.Bonds, false, status, pdb ? &residues : nullptr);
    if (status == 0) {
        slot.Macromolecule = pdb && PdbResiduesFound(residues.Residues);
        slot.StructureCodes.clear();
        if (slot.Macromolecule && residues.HelixSheetCount > 0) slot.StructureCodes = PdbStructureCodes(residues);
        RecordUndoState(21, 1, n);
        UpdateViewerModel(n);
        if (n == 1) SyncMainModelToCore(slot.Atoms, slot.Bonds);
    }
    return status;
}

int WriteModelFile(const std::string& name, int n) {
    if (n < 1 || n > ModelSlotTable::kSlots) return 1;
    const int kind = FileKindFromExtension(name);
    const CoreModelSlot& slot = kind == KindPov && IsModelExpanded(n) ? DisplayModelSlot(n) : ViewerModelSlots(n);
    ERROR_TYPE result;
    if (kind == KindPov) {
        const PovViewParameters view = PovrayViewParameters(n);
        result = WriteStructureFile(name, slot.Atoms, &slot.Bonds, 0, "", "", nullptr, &view);
    } else {
        result = WriteStructureFile(name, slot.Atoms, &slot.Bonds, 0);
    }
    // A file that cannot be written, or an unknown kind, is said.
    if (result.error) result.ReportError();
    return result.error ? 1 : 0;
}

void DeleteViewerModel(int n) {
    if (n < 1 || n > ModelSlotTable::kSlots) return;
    for (int k = n; k < ModelSlotTable::kSlots; ++k) ViewerModelSlots(k) = ViewerModelSlots(k + 1);
    auto& count = ModelTransferState.ViewerModelCount;
    if (count > 0) --count;
}

void ResetViewerModelCount() { ModelTransferState.ViewerModelCount = 1; }

std::string SymmetryOperatorText(int k, std::size_t length) {
    const int ops = std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions);
    if (k < 1 || k > ops) return std::string(length, ' ');
    std::string text = SymmetryData.opText(k);
    text.resize(length, ' ');
    return text;
}

ContactSettingsValues GetContactSettings() { return ContactSettingsOf(HBondSettings); }

ContactSettingsValues ContactSettingsOf(const HBondSettingsBlock& s) {
    ContactSettingsValues v;
    for (std::size_t i = 0; i < s.Donors.size(); ++i) {
        v.Donors[2 * i] = s.Donors[i].first;
        v.Donors[2 * i + 1] = s.Donors[i].second;
    }
    for (std::size_t i = 0; i < s.Acceptors.size(); ++i) {
        v.Acceptors[2 * i] = s.Acceptors[i].first;
        v.Acceptors[2 * i + 1] = s.Acceptors[i].second;
    }
    v.TolMin = s.TolMin;
    v.TolMax = s.TolMax;
    v.Words = {s.HPresent, s.Inter, s.Intra, s.NMinBond, 1};
    return v;
}

void SetContactSettings(int n, const ContactSettingsValues& v) {
    HBondSettingsBlock& s = HBondSettings;
    bool changed = false;
    auto take = [&](int32_t& field, int32_t value) {
        if (field != value) field = value, changed = true;
    };
    auto takeReal = [&](float& field, float value) {
        if (!(field == value)) field = value, changed = true; // a NaN counts as a change
    };
    for (std::size_t i = 0; i < s.Donors.size(); ++i) take(s.Donors[i].second, v.Donors[2 * i + 1]);
    for (std::size_t i = 0; i < s.Acceptors.size(); ++i) take(s.Acceptors[i].second, v.Acceptors[2 * i + 1]);
    take(s.HPresent, v.Words[0]);
    take(s.Inter, v.Words[1]);
    take(s.Intra, v.Words[2]);
    if (v.Words[2] != 0) take(s.NMinBond, v.Words[3]);
    takeReal(s.TolMin, v.TolMin);
    takeReal(s.TolMax, v.TolMax);
    if (changed && n >= 1 && n <= ModelSlotTable::kSlots && GetViewerState(n)(8) == 1) UpdateViewerModel(n);
}

} // namespace vek
