// The viewer services the core calls: a table of entries that the viewer
// (gui/viewer) installs at start-up. Unset, every service behaves as "no
// window": batch runs and core tests call them freely.
#pragma once

#include "core/model/ModelRecords.h"
#include "core/model/ModelSlots.h"
#include "core/model/PovScene.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// Nine values the viewer reports for one model (1-based in the core):
// 1 cell edges shown, 2 symmetry shown, 3 style + 1, 4 labels shown,
// 5 always 0, 6 polyhedra flag, 7 Grow Fragment, 8 Hydrogen Bonds,
// 9 Short Contacts. All 0 without a window.
struct ViewerState {
    std::array<int32_t, 9> Values{};
    int32_t operator()(int i) const { return Values[static_cast<std::size_t>(i - 1)]; }
};

// One structure handed to the viewer for one model slot.
struct ModelTransfer {
    AtomArray Atoms;                 // displayed atoms
    BondArray Bonds;                 // bonds between them (atom numbers from 1)
    int32_t OwnAtomCount = 0;        // atoms of the model itself (the first ones)
    int32_t CoreBondCount = 0;       // bonds of the model itself
    std::vector<AtomImage> Images;   // per displayed atom: atom number, operator, symmetry code
    int32_t Model = 1;               // 1..5
    int32_t ModelCount = 1;          // models the viewer holds after the load
    int32_t LoadMode = 1;            // 1: the pending orientation applies
    int32_t Macromolecule = 0;
    std::vector<char> StructureCodes; // per displayed atom ('H', 'S', 'W', blank); empty: none given
    std::string Title;               // trimmed; blank: the project's name or "Untitled"
    std::array<float, 6> Cell{};     // a, b, c (Å), alpha, beta, gamma (degrees)
    std::string SpaceGroup;          // symbol, trimmed
    int32_t SymOpCount = 1;
    int32_t Centric = 0;
    // Species of the cell content (at most 18).
    std::vector<int32_t> SpeciesElement;  // atomic numbers
    std::vector<int32_t> SpeciesCount;    // atoms in the cell
    std::vector<std::string> SpeciesSymbol;
    std::vector<float> BallRadius, VdwRadius; // Å
};

// Contact records: first atom, second atom (sign kept), length, tolerance, flag.
struct ContactRecord {
    int32_t Atom1 = 0, Atom2 = 0;
    float Length = 0, Tolerance = 0.3f;
    int32_t Flag = 0;
};

struct ViewerServiceTable {
    void (*CreateViewer)() = nullptr;
    void (*CloseViewer)() = nullptr;
    int (*ViewerWindowShown)() = nullptr;
    void (*SetViewerMode)(int state) = nullptr;
    void (*SetViewerTitle)(const char* text) = nullptr;
    void (*SetViewerStatusText)(const char* text) = nullptr;
    // Snapshot mode: the next viewer window is a bare one of the snapshot
    // size whose first frame is saved as a PNG file under the name.
    void (*SetSnapshotMode)(int on, const char* name) = nullptr;
    void (*SetSnapshotSize)(int width, int height) = nullptr;
    void (*SetUndoRedoLabel)(int kind, int count, const char* text) = nullptr;
    void (*GetViewerState)(ViewerState& state, int model) = nullptr;
    void (*SetCellEdgesShown)(int on) = nullptr;
    void (*SetModelPacking)(int on, float level, int model) = nullptr;
    void (*GetModelPacking)(std::array<float, 3>& levels, int& fitOption, int model) = nullptr;
    void (*SetNewModelStyle)(int style, int model) = nullptr;
    void (*SetDefaultModelStyle)(int style) = nullptr;
    void (*SetNewModelColourMode)(int mode) = nullptr;
    void (*SetViewerOrientation)(const std::array<float, 9>& matrix) = nullptr;
    void (*LoadModelFromCore)(const ModelTransfer& model) = nullptr;
    void (*SetModelFileName)(const char* text, int model) = nullptr;
    void (*SetModelPolyhedra)(int model, int count, const int32_t* records) = nullptr;
    void (*SetModelContacts)(int model, const ContactRecord* records, int count, int kind) = nullptr;
    void (*SetModelAngleList)(int model, const int32_t* records, int count) = nullptr;   // 5 words each
    void (*SetModelTorsionList)(int model, const int32_t* records, int count) = nullptr; // 5 words each
    void (*SetMapVolumeExtent)(float a, float b, float c) = nullptr;
    void (*SetPolyhedraShown)(int on) = nullptr;
    void (*SetGrowFragment)(int on) = nullptr;
    void (*SetContactToggles)(int on) = nullptr;
    void (*SetModelLabelsShown)(int on, int model) = nullptr;
    void (*RefreshViewerNow)() = nullptr;
    void (*ClearMeasurementMarks)() = nullptr;
    // The species colours of model n, the cell colour, whether the cell is
    // shown and the view rotation, for a ray-tracer scene.
    void (*GetPovrayViewParameters)(PovViewParameters& view, int model) = nullptr;
    // The atoms of a sphere search (1-based numbers, Å, symmetry codes).
    void (*ShowSphereAtoms)(int count, const int32_t* atoms, const float* distances, const int32_t* codes) = nullptr;
    // The ring centroids of the current model: cleared, one each (number
    // from 1, fractional position, ring atoms from 1), then shown.
    void (*ClearCentroids)() = nullptr;
    void (*AddCentroid)(int index, const float* position, int count, const int32_t* atoms) = nullptr;
    void (*EndCentroids)() = nullptr;
};

// Installs the viewer's table (a null pointer: no viewer).
void InstallViewerServices(const ViewerServiceTable* table);
// The installed table; an empty one when none is installed.
const ViewerServiceTable& Viewer();

// The services, each answering "no window" while the viewer is absent.
void CreateViewer();
void CloseViewerService();
int ViewerWindowShown();
void SetViewerModeService(int state);
void SetViewerTitle(const std::string& text);
void SetViewerStatusText(const std::string& text);
void SetUndoRedoLabel(int kind, int count, const char* text);
ViewerState GetViewerState(int model);
// The packing levels along a, b, c and the fit option (1 to 4) the viewer
// keeps for a model; 0, 0, 0 and 1 without a viewer.
void GetModelPacking(std::array<float, 3>& levels, int& fitOption, int model);
void SetNewModelStyleService(int style, int model);
void SetViewerOrientation(const std::array<float, 9>& matrix);
void LoadModelFromCore(const ModelTransfer& model);
void SetModelFileName(const std::string& text, int model);
void SetModelPolyhedra(int model, int count, const int32_t* records);
void SetModelContacts(int model, const ContactRecord* records, int count, int kind);
void RefreshViewerNow();
void ClearMeasurementMarks();
void SetPolyhedraShown(int on);
void SetModelAngleList(int model, const int32_t* records, int count);
void ShowSphereAtoms(int count, const int32_t* atoms, const float* distances, const int32_t* codes);
void SetModelTorsionList(int model, const int32_t* records, int count);
void SetGrowFragment(int on);
void SetContactToggles(int on);
void SetModelLabelsShown(int on, int model);
// The viewer's scene parameters of model n; the defaults of
// PovViewParameters without a viewer.
PovViewParameters PovrayViewParameters(int model);
void SetSnapshotMode(int on, const std::string& name);
void SetSnapshotSize(int width, int height);

// What the last snapshot came to: the viewer reports it when the mode ends
// (saved, or why not, also written to the listing).
struct SnapshotOutcomeBlock {
    int32_t Ended = 0, Saved = 0;
    std::string Message;
    void Reset() { *this = SnapshotOutcomeBlock{}; }
};
extern SnapshotOutcomeBlock SnapshotOutcome;
void ReportSnapshotOutcome(bool saved, const std::string& message);

} // namespace vek
