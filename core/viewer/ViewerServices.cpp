#include "core/viewer/ViewerServices.h"

#include "core/util/Listing.h"

namespace vek {

namespace {
const ViewerServiceTable kNoViewer{};
const ViewerServiceTable* installed = nullptr;
} // namespace

void InstallViewerServices(const ViewerServiceTable* table) { installed = table; }
const ViewerServiceTable& Viewer() { return installed ? *installed : kNoViewer; }

void CreateViewer() {
    if (Viewer().CreateViewer) Viewer().CreateViewer();
}
void CloseViewerService() {
    if (Viewer().CloseViewer) Viewer().CloseViewer();
}
int ViewerWindowShown() { return Viewer().ViewerWindowShown ? Viewer().ViewerWindowShown() : 0; }
void SetViewerModeService(int state) {
    if (Viewer().SetViewerMode) Viewer().SetViewerMode(state);
}
void SetViewerTitle(const std::string& text) {
    if (Viewer().SetViewerTitle) Viewer().SetViewerTitle(text.c_str());
}
SnapshotOutcomeBlock SnapshotOutcome;

void SetSnapshotMode(int on, const std::string& name) {
    if (on != 0) SnapshotOutcome.Reset();
    if (Viewer().SetSnapshotMode) Viewer().SetSnapshotMode(on, name.c_str());
}
void SetSnapshotSize(int width, int height) {
    if (Viewer().SetSnapshotSize) Viewer().SetSnapshotSize(width, height);
}
void ReportSnapshotOutcome(bool saved, const std::string& message) {
    SnapshotOutcome.Ended = 1;
    SnapshotOutcome.Saved = saved ? 1 : 0;
    SnapshotOutcome.Message = message;
    if (!saved && !message.empty()) WriteListing(" " + message);
}

void SetViewerStatusText(const std::string& text) {
    if (Viewer().SetViewerStatusText) Viewer().SetViewerStatusText(text.c_str());
}
void SetUndoRedoLabel(int kind, int count, const char* text) {
    if (Viewer().SetUndoRedoLabel) Viewer().SetUndoRedoLabel(kind, count, text);
}
ViewerState GetViewerState(int model) {
    ViewerState s;
    // Model numbers outside 1..5 never reach the viewer: nine zeros.
    if (model < 1 || model > 5) return s;
    if (Viewer().GetViewerState) Viewer().GetViewerState(s, model);
    return s;
}
void GetModelPacking(std::array<float, 3>& levels, int& fitOption, int model) {
    levels = {0, 0, 0};
    fitOption = 1;
    if (model >= 1 && model <= 5 && Viewer().GetModelPacking) Viewer().GetModelPacking(levels, fitOption, model);
}
void SetNewModelStyleService(int style, int model) {
    if (Viewer().SetNewModelStyle) Viewer().SetNewModelStyle(style, model);
}
void SetViewerOrientation(const std::array<float, 9>& matrix) {
    if (Viewer().SetViewerOrientation) Viewer().SetViewerOrientation(matrix);
}
void ShowSphereAtoms(int count, const int32_t* atoms, const float* distances, const int32_t* codes) {
    if (Viewer().ShowSphereAtoms) Viewer().ShowSphereAtoms(count, atoms, distances, codes);
}
void LoadModelFromCore(const ModelTransfer& model) {
    if (Viewer().LoadModelFromCore) Viewer().LoadModelFromCore(model);
}
void SetModelFileName(const std::string& text, int model) {
    if (Viewer().SetModelFileName) Viewer().SetModelFileName(text.c_str(), model);
}
void SetModelPolyhedra(int model, int count, const int32_t* records) {
    if (model < 1 || model > 5) return;
    if (Viewer().SetModelPolyhedra) Viewer().SetModelPolyhedra(model, count, records);
}
void SetModelContacts(int model, const ContactRecord* records, int count, int kind) {
    if (model < 1 || model > 5) return;
    if (Viewer().SetModelContacts) Viewer().SetModelContacts(model, records, count, kind);
}
void RefreshViewerNow() {
    if (Viewer().RefreshViewerNow) Viewer().RefreshViewerNow();
}
PovViewParameters PovrayViewParameters(int model) {
    PovViewParameters view;
    if (Viewer().GetPovrayViewParameters) Viewer().GetPovrayViewParameters(view, model);
    return view;
}
void ClearMeasurementMarks() {
    if (Viewer().ClearMeasurementMarks) Viewer().ClearMeasurementMarks();
}
void SetPolyhedraShown(int on) {
    if (Viewer().SetPolyhedraShown) Viewer().SetPolyhedraShown(on);
}
void SetModelAngleList(int model, const int32_t* records, int count) {
    if (model < 1 || model > 5) return;
    if (Viewer().SetModelAngleList) Viewer().SetModelAngleList(model, records, count);
}
void SetModelTorsionList(int model, const int32_t* records, int count) {
    if (model < 1 || model > 5) return;
    if (Viewer().SetModelTorsionList) Viewer().SetModelTorsionList(model, records, count);
}
void SetGrowFragment(int on) {
    if (Viewer().SetGrowFragment) Viewer().SetGrowFragment(on);
}
void SetContactToggles(int on) {
    if (Viewer().SetContactToggles) Viewer().SetContactToggles(on);
}
void SetModelLabelsShown(int on, int model) {
    if (Viewer().SetModelLabelsShown) Viewer().SetModelLabelsShown(on, model);
}

} // namespace vek
