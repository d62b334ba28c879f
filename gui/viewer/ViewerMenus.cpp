#include "core/viewer/Overlay.h"
#include "core/viewer/ModelTransfer.h"
#include "gui/viewer/OverlayInfo.h"
#include "gui/viewer/ViewerFiles.h"
#include "gui/viewer/HBondOptions.h"
#include "gui/viewer/GoToAtom.h"
#include "gui/viewer/InfoDialog.h"
#include "gui/viewer/BarChart.h"
#include "gui/viewer/CentroidsWindow.h"
#include "gui/viewer/ViewerDialogs.h"
#include "gui/viewer/PreferencesWindow.h"
#include "gui/viewer/PropertyEditors.h"
#include "gui/viewer/HydrogenLengthsDialog.h"
#include "gui/viewer/TransformDialog.h"
#include "gui/viewer/BondSettingsDialog.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/viewer/ViewerMenus.h"
#include "gui/viewer/MapSurfaces.h"
#include "gui/viewer/SphereDialog.h"
#include "gui/viewer/GeometryTool.h"

#include "core/viewer/ModelActions.h"
#include "core/viewer/ModelOperations.h"
#include "core/viewer/UndoHistory.h"
#include "gui/services/Tables.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "gui/toolkit/FileSelector.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/UiBuilder.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/Pictures.h"
#include "gui/viewer/SceneStl.h"
#include "gui/workbench/ProgramConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace vek {

namespace {

GtkWidget* Window() { return ViewerWindow(); }

ViewerModel* CurrentModel() {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->currentModel < 0 || w->currentModel > 4) return nullptr;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(w->currentModel)];
    return m.inUse ? &m : nullptr;
}

void Redraw() {
    if (GlWindow* w = ViewerGlWindow()) RedrawViewer(*w);
}

bool Active(GtkAction* a) { return a && GTK_IS_TOGGLE_ACTION(a) && gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(a)); }

void SetToggleByName(const char* name, bool on, bool block) {
    if (GtkAction* a = ViewerAction(name)) SetToggleState(a, on, block);
}

// ---- editing actions: one operation of the core each ----

int ModelOperation(int code, const std::vector<int32_t>& atoms, const std::vector<int32_t>& bonds, int parameter,
                   int model, int extra) {
    return DoModelOperation(atoms, bonds, parameter, code, 0.6f, model, extra, "");
}

void AfterEdit(int model) {
    // The operation may have drained events and closed the window: look
    // the window up again.
    GlWindow* w = ViewerGlWindow();
    if (!w || model < 1 || model > 5) return;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(model - 1)];
    m.selectedAtoms.clear();
    m.selectedBonds.clear();
    for (auto& a : m.atoms) a.selected = false;
    for (auto& b : m.bonds) b.selected = false;
    w->measurements.clear();
    UpdateSelectionActions(true, true);
    RefreshAtomInfoDialog();
    RedrawViewer(*w);
}

void RunOnCurrent(int code, int extra = 0) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    const int model = w->currentModel + 1;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(w->currentModel)];
    const std::vector<int32_t> atoms = m.selectedAtoms;
    if (ModelOperation(code, atoms, {}, 0, model, extra) == 0) AfterEdit(model);
}

void OnDeleteSelection(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    const int count = w->modelCount;
    for (int j = 0; j < count; ++j) {
        const ViewerModel& m = ViewerModels[static_cast<std::size_t>(j)];
        const std::vector<int32_t> atoms = m.selectedAtoms, bonds = m.selectedBonds;
        if (ModelOperation(1, atoms, bonds, static_cast<int>(bonds.size()), j + 1, 0) == 0) AfterEdit(j + 1);
        if (!ViewerGlWindow()) return;
    }
}
void OnDeleteBonds(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    const std::vector<int32_t> bonds = ViewerModels[static_cast<std::size_t>(w->currentModel)].selectedBonds;
    if (ModelOperation(1, {}, bonds, static_cast<int>(bonds.size()), w->currentModel + 1, 0) == 0)
        AfterEdit(w->currentModel + 1);
}
void OnOperation(GtkAction*, gpointer code) { RunOnCurrent(static_cast<int>(GPOINTER_TO_INT(code))); }
void OnAddBonds(GtkAction*, gpointer) { RunOnCurrent(2); }
void OnBuildBonds(GtkAction*, gpointer) { RunOnCurrent(4); }
void OnAssemble(GtkAction*, gpointer) { RunOnCurrent(5); }
void OnSortBySpecies(GtkAction*, gpointer) { RunOnCurrent(7); }
void OnEnantiomorph(GtkAction*, gpointer) { RunOnCurrent(11); }
void OnAutomaticH(GtkAction*, gpointer) { RunOnCurrent(12); }
void OnHydrogenKind(GtkAction* a, gpointer) {
    static const char* const names[] = {"Methine C-H", "Methylene Group", "Methyl Group", "Aromatic C-H",
                                        "Hydroxyl O-H", "Terminal X=CH2", "Terminal B-H", "Acetylenic C-H"};
    const char* n = gtk_action_get_name(a);
    for (int k = 0; k < 8; ++k)
        if (std::strcmp(n, names[k]) == 0) RunOnCurrent(13 + k);
}
void OnDuplicateAll(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (w && ModelOperation(29, {}, {}, 0, w->currentModel + 1, 0) == 0) AfterEdit(w->currentModel + 1);
}
void OnDuplicateSelected(GtkAction*, gpointer) { RunOnCurrent(29); }

// ---- tools that ask for a value first ----

GtkWidget* ViewerParent() {
    GlWindow* w = ViewerGlWindow();
    return w && w->drawingArea ? gtk_widget_get_toplevel(w->drawingArea) : nullptr;
}

ViewerModel* CurrentModelIfLoaded() {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->currentModel < 0 || w->currentModel > 4) return nullptr;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(w->currentModel)];
    return m.inUse ? &m : nullptr;
}

bool BlankText(const char* text) {
    for (const char* c = text; c && *c; ++c)
        if (!std::strchr(" \t\r\n", *c)) return false;
    return true;
}

// The bond length of a ring tool: 0.9 to 1.6 Å, 1.39 at first; false on
// Cancel.
bool AskBondLength(const char* title, float& length) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(title, GTK_WINDOW(ViewerParent()), GTK_DIALOG_MODAL, "   _OK",
                                                    GTK_RESPONSE_OK, "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 7);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
    GtkObject* adjustment = gtk_adjustment_new(1.39, 0.9, 1.6, 0.01, 0.1, 0);
    GtkWidget* scale = gtk_hscale_new(GTK_ADJUSTMENT(adjustment));
    gtk_scale_set_digits(GTK_SCALE(scale), 3);
    gtk_scale_set_value_pos(GTK_SCALE(scale), GTK_POS_BOTTOM);
    GtkWidget* frame = gtk_frame_new("Bond Length");
    gtk_container_add(GTK_CONTAINER(frame), scale);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), frame, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(dialog), "scale", scale);
    gtk_widget_show_all(dialog);
    const bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    if (ok) length = static_cast<float>(gtk_range_get_value(GTK_RANGE(scale)));
    gtk_widget_destroy(dialog);
    return ok;
}

// "Complete" (3 to 5 selected atoms) and "Regularize" (3 or more): the
// length goes to the core in thousandths of an ångström.
void RingTool(int code, const char* title) {
    ViewerModel* m = CurrentModelIfLoaded();
    if (!m) return;
    const std::size_t n = m->selectedAtoms.size();
    if (code == 9 && (n < 3 || n > 5)) {
        ShowErrorBox(ViewerParent(), "Sorry. You should select 3, 4 or 5 atoms.");
        return;
    }
    if (code == 10 && n < 3) {
        ShowErrorBox(ViewerParent(), "Sorry. You should select more than 2 atoms.");
        return;
    }
    float length = 1.39f;
    if (!AskBondLength(title, length)) return;
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    const int model = w->currentModel + 1;
    const std::vector<int32_t> atoms = ViewerModels[static_cast<std::size_t>(model - 1)].selectedAtoms;
    if (ModelOperation(code, atoms, {}, static_cast<int>(length * 1000), model, 0) == 0) AfterEdit(model);
}
void OnCompleteRing(GtkAction*, gpointer) { RingTool(9, "Complete"); }
void OnRegularizeRing(GtkAction*, gpointer) { RingTool(10, "Regularize"); }

// "Rename": a new name for the selected atoms.
void OnRename(GtkAction*, gpointer) {
    ViewerModel* m = CurrentModelIfLoaded();
    if (!m) return;
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Rename", GTK_WINDOW(ViewerParent()), GTK_DIALOG_MODAL, "_Close ",
                                                    GTK_RESPONSE_CANCEL, "   _OK", GTK_RESPONSE_OK, nullptr);
    gtk_window_set_default_size(GTK_WINDOW(dialog), 210, 180);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 10);
    std::string names = "Atoms: ";
    for (std::size_t k = 0; k < m->selectedAtoms.size(); ++k) {
        const int a = m->selectedAtoms[k] - 1;
        if (a < 0 || a >= static_cast<int>(m->atoms.size())) continue;
        std::string name = m->atoms[static_cast<std::size_t>(a)].name;
        name.erase(name.find_last_not_of(" \t") + 1);
        names += (k ? ", " : "") + name;
    }
    GtkWidget* label = gtk_label_new(names.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0);
    GtkWidget* row = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("New name"), FALSE, FALSE, 5);
    GtkWidget* entry = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 10);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), label, TRUE, TRUE, 5);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), row, FALSE, FALSE, 5);
    g_object_set_data(G_OBJECT(dialog), "entry", entry);
    gtk_widget_show_all(dialog);
    const bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    const std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
    gtk_widget_destroy(dialog);
    GlWindow* w = ViewerGlWindow();
    if (!ok || BlankText(text.c_str()) || !w) return;
    const int model = w->currentModel + 1;
    const std::vector<int32_t> atoms = ViewerModels[static_cast<std::size_t>(model - 1)].selectedAtoms;
    if (DoModelOperation(atoms, {}, 0, 6, 0.6f, model, 0, text) == 0) AfterEdit(model);
}

void OnUserPrefixToggled(GtkToggleButton* button, gpointer entry) {
    gtk_widget_set_sensitive(GTK_WIDGET(entry), gtk_toggle_button_get_active(button));
}

// "Renumber": consecutive labels from a first number, with the species
// symbol or a prefix of the user's.
void OnRenumber(GtkAction*, gpointer) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("ReNumber", GTK_WINDOW(ViewerParent()), GTK_DIALOG_MODAL, "   _OK",
                                                    GTK_RESPONSE_OK, "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 5);
    GtkWidget* frame = gtk_frame_new("Label prefix");
    GtkWidget* box = gtk_vbox_new(FALSE, 2);
    GtkWidget* species = gtk_radio_button_new_with_label(nullptr, "Atomic species");
    GtkWidget* user = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(species), "User defined string");
    GtkWidget* entry = gtk_entry_new();
    gtk_widget_set_sensitive(entry, FALSE);
    g_signal_connect(user, "toggled", G_CALLBACK(OnUserPrefixToggled), entry);
    gtk_box_pack_start(GTK_BOX(box), species, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), user, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(frame), box);
    GtkWidget* row = gtk_hbox_new(FALSE, 2);
    GtkWidget* spin = gtk_spin_button_new_with_range(1, 10000, 1);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), 1);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new("Initial Sequence Number"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), spin, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), frame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), row, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(dialog), "userdef", user);
    g_object_set_data(G_OBJECT(dialog), "entry", entry);
    g_object_set_data(G_OBJECT(dialog), "spin", spin);
    gtk_widget_show_all(dialog);
    const bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    const int first = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
    const std::string prefix = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(user)) ? gtk_entry_get_text(GTK_ENTRY(entry)) : " ";
    gtk_widget_destroy(dialog);
    GlWindow* w = ViewerGlWindow();
    if (!ok || !w || !CurrentModelIfLoaded()) return;
    const int model = w->currentModel + 1;
    const std::vector<int32_t> atoms = ViewerModels[static_cast<std::size_t>(model - 1)].selectedAtoms;
    if (DoModelOperation(atoms, {}, 0, 8, 0.6f, model, first, prefix) == 0) AfterEdit(model);
}

// "Expand to molecule": the selection grows to the whole molecules of the
// selected atoms (no undo step).
void OnExpandToMolecule(GtkAction*, gpointer) { ExpandSelectionToMolecules(); }

// "Move Atoms": the next picked atom's molecule goes to its symmetry
// position nearest to the rest of the structure.
void OnMoveAtoms(GtkAction*, gpointer) {
    PushViewerStatus("Select atom to minimize distances");
    SetViewerActionState(-99);
    while (gtk_events_pending()) gtk_main_iteration();
    if (!ViewerWindow()) return;
    mouseMode = 4;
    SetViewerCursor(1);
}

// "Delete Duplicate Atoms": the distance below which two atoms are one
// comes from the "Set threshold value" dialog (0.6 Å when it is cancelled
// or its value is no positive number).
void OnDeleteDuplicates(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    float threshold = 0.6f;
    GtkWidget* parent = w->drawingArea ? gtk_widget_get_toplevel(w->drawingArea) : nullptr;
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Set threshold value", parent ? GTK_WINDOW(parent) : nullptr,
                                                    GTK_DIALOG_MODAL, GTK_STOCK_OK, GTK_RESPONSE_OK, GTK_STOCK_CANCEL,
                                                    GTK_RESPONSE_CANCEL, nullptr);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), "0.6");
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), entry, FALSE, FALSE, 4);
    gtk_widget_show_all(dialog);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
        char* end = nullptr;
        const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
        const float v = std::strtof(text, &end);
        if (end != text && v > 0) threshold = v;
    }
    gtk_widget_destroy(dialog);
    w = ViewerGlWindow();
    if (!w) return;
    const int model = w->currentModel + 1;
    if (DoModelOperation({}, {}, 0, 31, threshold, model, 0, "") == 0) AfterEdit(model);
}
void OnUndo(GtkAction*, gpointer) { UndoRedoStep(-1); }
void OnRedo(GtkAction*, gpointer) { UndoRedoStep(1); }

// Actions whose dialogs, lists and tools are not part of this build.
void OnNotAvailable(GtkAction* a, gpointer) {
    const std::string text = std::string(" ") + gtk_action_get_name(a) + ": not available in this build.";
    PushViewerStatus(text.c_str());
}
void DoNothing(GtkAction*, gpointer) {}

// "Screenshot": the frame in a writable image format chosen by the file
// name, optionally with a transparent background.
void OnScreenshot(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    std::vector<std::string> extensions;
    if (WritableImageFormats(&extensions).empty()) return;
    std::string pattern;
    for (const std::string& e : extensions) pattern += (pattern.empty() ? "*." : ",*.") + e;
    bool transparent = false;
    GtkWidget* parent = w->drawingArea ? gtk_widget_get_toplevel(w->drawingArea) : nullptr;
    const std::string path = RunFileChooser(parent, "", 1, pattern.c_str(), true, &transparent, false, nullptr);
    if (Trimmed(path).empty()) {
        RedrawViewer(*w);
        return;
    }
    const std::string message = SaveScreenshotFile(*w, path, transparent);
    if (!message.empty()) PushViewerStatus((" " + message).c_str());
}

// "Import Structure" / "Export Structure": a file read into model 1, or
// model 1 written, in the format of the chosen filter (import) or of the
// file's extension (export).
const char* const kImportFilters =
    "All Readable Files!(*.cif,*.mol,*.mop,*.mol2,*.ml2,*.pdb,*.ent,*.fhz,*.fh,*.fra,*.frac,*.xyz,*.ins,*.res)"
    "@Crystallographic Information File (*.cif)@MDL Molfile (*.mol)@MOPAC Input File Format (*.mop)"
    "@Tripos SYBYL Mol2 File (*.mol2,*.ml2)@Protein Data Bank (*.pdb,*.ent)@Fenske-Hall Z-matrix (*.fhz,*.fh)"
    "@Free Form Fractional (*.fra,*.frac)@XYZ Cartesian Format (*.xyz)@SHELXL file (*.ins,*.res)";
const char* const kExportFilters =
    "All Supported Files (*.cif,*.mop,*.mol,*.pdb,*.ent,*.fhz,*.fh,*.frac,*.xyz,*.ins,*.res,*.pov)"
    "@Crystallographic Information File (*.cif)@MDL Molfile (*.mol)@MOPAC Cartesian Format (*.mop)"
    "@Protein Data Bank (*.pdb,*.ent)@Fenske-Hall Z-matrix (*.fhz,*.fh)@Free Form Fractional (*.frac)"
    "@XYZ Cartesian Format (*.xyz)@SHELXL file (*.ins,*.res)@PovRay Format (*.pov)";

void OnImportStructure(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    GtkWidget* parent = w->drawingArea ? gtk_widget_get_toplevel(w->drawingArea) : nullptr;
    int filter = -1;
    const std::string path = RunFileChooser(parent, "", 0, kImportFilters, false, nullptr, false, &filter);
    if (path.find_first_not_of(" \t\r\n") == std::string::npos) return;
    ImportStructureIntoViewer(path, ImportFormatCode(filter));
}

// "From File": a fragment read from a structure file appended to the
// current model.
void OnAddFragmentFromFile(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    GtkWidget* parent = w->drawingArea ? gtk_widget_get_toplevel(w->drawingArea) : nullptr;
    int filter = -1;
    std::string path;
    {
        KeepWorkingDirectory keep;
        path = RunFileChooser(parent, "", 0, kImportFilters, false, nullptr, false, &filter);
    }
    if (path.find_first_not_of(" \t\r\n") == std::string::npos) return;
    AddFragmentFromFile(path, ImportFormatCode(filter));
}

void OnExportStructure(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    const ViewerModel& first = ViewerModels[0];
    const std::string start = first.inUse ? first.name.substr(first.name.find_last_of('/') + 1) : std::string();
    GtkWidget* parent = w->drawingArea ? gtk_widget_get_toplevel(w->drawingArea) : nullptr;
    int filter = -1;
    const std::string path = RunFileChooser(parent, start, 1, kExportFilters, false, nullptr, false, &filter);
    if (path.find_first_not_of(" \t\r\n") == std::string::npos) return;
    ExportStructureFromViewer(path, ExportFormatCode(filter));
}

// "Overlay Structures": a structure file read into the next model slot and
// laid over model 1; the chooser starts at the last file chosen.
void OnOverlayStructures(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->modelCount == 0) return;
    const ViewerModel& current = ViewerModels[static_cast<std::size_t>(w->currentModel)];
    if (!current.inUse || current.atoms.empty()) return;
    GtkWidget* parent = w->drawingArea ? gtk_widget_get_toplevel(w->drawingArea) : nullptr;
    std::string path;
    {
        KeepWorkingDirectory keep;
        path = RunFileChooser(parent, LastOverlayFile, 0, kImportFilters, false, nullptr, false, nullptr);
    }
    if (Trimmed(path).empty()) return;
    LastOverlayFile = path;
    OverlayStructureFile(path);
}

// "Export scene": every model as closed meshes into a binary STL file and
// an ASCII one beside it.
void OnExportScene(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->modelCount == 0) return;
    const ViewerModel& current = ViewerModels[static_cast<std::size_t>(w->currentModel)];
    std::string suggested;
    if (current.inUse) {
        std::string base = current.name.substr(current.name.find_last_of('/') + 1);
        if (const std::size_t dot = base.find_last_of('.'); dot != std::string::npos) base.resize(dot);
        suggested = base + ".stl";
    }
    GtkWidget* parent = w->drawingArea ? gtk_widget_get_toplevel(w->drawingArea) : nullptr;
    const std::string path =
        RunFileChooser(parent, suggested, 1, "STereoLithography file format (*.stl)", false, nullptr, false, nullptr);
    if (Trimmed(path).empty()) return;
    SceneMesh mesh;
    for (int j = 0; j < w->modelCount; ++j) CollectModelMesh(mesh, ViewerModels[static_cast<std::size_t>(j)], *w);
    const StlResult r = WriteStlFiles(path, mesh);
    if (!r.ok) {
        ShowMessage("Error", r.message, MessageKinds.MsgError);
        return;
    }
    if (r.degenerate > 0)
        PushViewerStatus((" " + std::to_string(r.degenerate) + " facets without area written with a zero normal").c_str());
}

// ---- view and display actions ----

void ResetScale() {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    w->projectionScale = 1;
    for (auto& m : ViewerModels) m.autoFit = true;
    w->pan = {0, 0, 0};
    w->zoom = 1;
    w->clipFront[3] = w->clipBack[3] = w->slabDepth * 1.5;
    RedrawViewer(*w);
    while (gtk_events_pending()) gtk_main_iteration();
}
void OnResetScale(GtkAction*, gpointer) { ResetScale(); }
void OnResetView(GtkAction*, gpointer) {
    ResetScale();
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    if (w->modelCount > 0) w->mapBoxCentre = {ViewerModels[0].centroid[0], ViewerModels[0].centroid[1], ViewerModels[0].centroid[2]};
    for (auto& m : ViewerModels) m.autoFit = true;
    RefreshView(*w, false);
    w->spinQuat = {0, 0, 0, 1};
    w->viewQuat = MatrixToQuaternion(w->homeRotation);
    w->rotation = QuatToMatrix(w->viewQuat);
    ViewAlongDirection(*w, 'L', true);
}
void OnZoom(GtkAction* a, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    const double step = 40.0 / std::max(w->width, 1);
    ZoomPanStep(*w, std::strcmp(gtk_action_get_name(a), "Zoom in") == 0 ? step : -step, 2);
}
void OnRotate(GtkAction* a, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    const std::string n = gtk_action_get_name(a); // "Around X+"
    RotateStep(*w, n.back() == '+' ? 1 : -1, n[7] - 'X');
}
void OnViewPlane(GtkAction* a, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    const std::string n = gtk_action_get_name(a);
    const char code = n == "Least Squares Plane" ? 'L' : n == "Selected Atoms Plane" ? 'S' : n.back();
    ViewAlongDirection(*w, code, true);
    if (code == 'S' && ViewerGlWindow()) {
        if (ViewerModel* m = CurrentModel()) {
            m->selectedAtoms.clear();
            for (auto& x : m->atoms) x.selected = false;
        }
        UpdateSelectionActions(true, true);
        Redraw();
    }
}
// ---- packing of the current model ----

ViewerModel* CurrentLoadedModel() {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->currentModel < 0 || w->currentModel > 4) return nullptr;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(w->currentModel)];
    return m.inUse ? &m : nullptr;
}

void SetPacking(bool on) {
    GlWindow* w = ViewerGlWindow();
    ViewerModel* m = CurrentLoadedModel();
    if (m) m->packed = on;
    SyncPackingControls();
    if (!m || !w) return;
    // The core drops the old packed view and sends the model again.
    UpdateViewerModel(w->currentModel + 1);
    RedrawViewer(*w);
}

void OnPackingToggled(GtkAction* a, gpointer) {
    SetToggleByName("SymmOn", Active(a), true);
    SetPacking(Active(a));
}

void OnSymmToolButton(GtkAction* a, gpointer) {
    SetToggleByName("Packing", Active(a), true);
    SetPacking(Active(a));
}

void OnExpandPacking(GtkAction*, gpointer) {
    ViewerModel* m = CurrentLoadedModel();
    if (!m || !m->packed) return;
    if (*std::min_element(m->packLevels.begin(), m->packLevels.end()) >= 3) return;
    ChangePackingRange(0.1f);
    SetMenuSensitive(ViewerAction("Expand"), *std::min_element(m->packLevels.begin(), m->packLevels.end()) < 3 ? 1 : 0);
}

void OnReducePacking(GtkAction*, gpointer) {
    ViewerModel* m = CurrentLoadedModel();
    if (!m || !m->packed) return;
    if (*std::max_element(m->packLevels.begin(), m->packLevels.end()) <= 0) return;
    ChangePackingRange(-0.1f);
    SetMenuSensitive(ViewerAction("Reduce"), *std::max_element(m->packLevels.begin(), m->packLevels.end()) > 0 ? 1 : 0);
}

// ---- contact and growth toggles ----

// Runs the core's rebuild for every model with atoms; the number of them.
int RebuildModelsWithAtoms(void (*apply)(int)) {
    GlWindow* w = ViewerGlWindow();
    int done = 0;
    for (int k = 1; w && k <= w->modelCount && k <= 5; ++k) {
        if (ViewerModels[static_cast<std::size_t>(k - 1)].atoms.empty()) continue;
        apply(k);
        ++done;
        w = ViewerGlWindow();
    }
    return done;
}

void SyncHangingAction() {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    if (GtkAction* a = ViewerAction("Delete Hanging Contacts")) gtk_action_set_sensitive(a, w->hbondsOn + w->contactsOn != 0);
}

void OnGrowFragment(GtkAction* a, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    w->growFragmentOn = Active(a) ? 1 : 0;
    if (RebuildModelsWithAtoms(ApplyGrowFragmentToggle) == 0) {
        SetToggleState(a, false, true);
        if (ViewerGlWindow()) ViewerGlWindow()->growFragmentOn = 0;
    }
}

void OnHydrogenBondsToggled(GtkAction* a, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    w->hbondsOn = Active(a) ? 1 : 0;
    if (RebuildModelsWithAtoms(ApplyHydrogenBondsToggle) == 0) {
        SetToggleState(a, false, true);
        if (ViewerGlWindow()) ViewerGlWindow()->hbondsOn = 0;
    }
    if (!(w = ViewerGlWindow())) return;
    SyncHangingAction();
    if (w->hbondsOn == 0) {
        SetToggleByName("Delete Hanging Contacts", false, true);
        w->deleteHangingOn = Active(ViewerAction("Delete Hanging Contacts")) ? 1 : 0;
    }
}

void OnShortContactsToggled(GtkAction* a, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    w->contactsOn = Active(a) ? 1 : 0;
    if (RebuildModelsWithAtoms(ApplyShortContactsToggle) == 0) {
        SetToggleState(a, false, true);
        if (ViewerGlWindow()) ViewerGlWindow()->contactsOn = 0;
    }
    if (!(w = ViewerGlWindow())) return;
    SyncHangingAction();
    if (w->contactsOn == 0) {
        SetToggleByName("Delete Hanging Contacts", false, true);
        w->deleteHangingOn = Active(ViewerAction("Delete Hanging Contacts")) ? 1 : 0;
    }
}

// The far atoms of the contacts the search added outside the model are
// hidden while the toggle is on.
void OnDeleteHangingContacts(GtkAction* a, gpointer) {
    GlWindow* w = ViewerGlWindow();
    ViewerModel* m = CurrentLoadedModel();
    if (!w) return;
    w->deleteHangingOn = Active(a) ? 1 : 0;
    if (!m) return;
    for (const std::vector<ViewerBond>* list : {&m->hBonds, &m->shortContacts})
        for (const ViewerBond& b : *list) {
            const int far = std::abs(b.atomJ) - 1;
            if (far >= 0 && far < static_cast<int>(m->atoms.size()))
                m->atoms[static_cast<std::size_t>(far)].hidden = w->deleteHangingOn == 1 && b.hanging;
        }
    RefreshView(*w, false);
    RedrawViewer(*w);
}

// "Polyhedra": the current model's coordination polyhedra shown or not;
// the core builds them with the displayed model.
void OnPolyhedra(GtkAction* a, gpointer) {
    GlWindow* w = ViewerGlWindow();
    ViewerModel* m = CurrentLoadedModel();
    if (!w || !m || m->atoms.empty()) return;
    m->polyhedraShown = Active(a);
    ApplyPolyhedraToggle(w->currentModel + 1);
    if (ViewerGlWindow()) RedrawViewer(*ViewerGlWindow());
}

void OnCellEdges(GtkAction* a, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    const bool on = Active(a);
    if (on != w->showCell) {
        w->showCell = on;
        RefreshView(*w, true);
    }
    RedrawViewer(*w);
}
void SetLabelAllAtoms(bool on, bool clear) {
    ViewerModel* m = CurrentModel();
    if (!m) return;
    if (on != m->labelAll) {
        SetToggleByName("Label All Atoms", on, true);
        SetToggleByName("LabelsOn", on, true);
        m->labelAll = on;
    }
    if (on || clear) {
        m->labelMode = 0;
        SetToggleByName("LabelNonH", false, false);
        SetToggleByName("LabelHeavy", false, false);
    }
    Redraw();
}
void OnLabelAll(GtkAction* a, gpointer) { SetLabelAllAtoms(Active(a), false); }
void OnLabelsOn(GtkAction* a, gpointer) { SetLabelAllAtoms(Active(a), false); }
void OnDeleteLabels(GtkAction*, gpointer) { SetLabelAllAtoms(false, true); }
void OnLabelSubset(GtkAction* a, gpointer) {
    ViewerModel* m = CurrentModel();
    if (!m) return;
    const bool heavy = std::strcmp(gtk_action_get_name(a), "LabelHeavy") == 0;
    if (Active(a)) {
        SetToggleByName("Label All Atoms", false, false);
        SetToggleByName(heavy ? "LabelNonH" : "LabelHeavy", false, false);
    }
    m->labelMode = Active(a) ? (heavy ? 10 : 1) : 0;
    Redraw();
}
void OnLabelType(GtkRadioAction*, GtkRadioAction*, gpointer) {}
void OnShowHide(GtkAction* a, gpointer) {
    ViewerModel* m = CurrentModel();
    if (!m) return;
    const std::string n = gtk_action_get_name(a);
    if (n == "Hide Hydrogens") {
        m->showHydrogens = !Active(a);
    } else {
        if (!Active(a)) return;
        m->showHydrogens = true;
        const bool hideAll = n == "Hide Unselected";
        for (auto& x : m->atoms) x.hidden = hideAll;
        if (n != "Show All")
            for (int i : m->selectedAtoms)
                if (i >= 1 && i <= static_cast<int>(m->atoms.size())) m->atoms[static_cast<std::size_t>(i - 1)].hidden = !hideAll;
    }
    Redraw();
}
void OnExit(GtkAction*, gpointer) { CloseViewerWindow(); }
void OnShowMultipleBonds(GtkAction* a, gpointer) {
    if (GlWindow* w = ViewerGlWindow()) {
        w->showBondOrders = Active(a);
        RedrawViewer(*w);
    }
}

// ---- selection ----

// Sets the selection flag of every atom and every bond of each loaded
// model to what the rule gives from its present flag, rebuilds the
// selection lists in index order, and brings the actions and the picture
// in line.
template <class Rule> void SetSelections(Rule rule, bool clearStatus) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    for (int s = 0; s < w->modelCount; ++s) {
        ViewerModel& m = ViewerModels[static_cast<std::size_t>(s)];
        m.selectedAtoms.clear();
        m.selectedBonds.clear();
        for (std::size_t i = 0; i < m.atoms.size(); ++i)
            if ((m.atoms[i].selected = rule(m.atoms[i].selected))) m.selectedAtoms.push_back(static_cast<int32_t>(i + 1));
        for (std::size_t i = 0; i < m.bonds.size(); ++i)
            if ((m.bonds[i].selected = rule(m.bonds[i].selected))) m.selectedBonds.push_back(static_cast<int32_t>(i + 1));
    }
    RedrawViewer(*w);
    UpdateSelectionActions(true, true);
    if (clearStatus) PushViewerStatus(" ");
}
void OnSelectAll(GtkAction*, gpointer) { SetSelections([](bool) { return true; }, true); }
void OnSelectNone(GtkAction*, gpointer) { SetSelections([](bool) { return false; }, true); }
void OnInvertSelection(GtkAction*, gpointer) { SetSelections([](bool was) { return !was; }, false); }
bool SelectAtomsOfSpecies(int element) {
    ViewerModel* m = CurrentModel();
    if (!m) return false;
    for (auto& a : m->atoms) a.selected = false;
    m->selectedAtoms.clear();
    bool any = false;
    for (std::size_t i = 0; i < m->atoms.size(); ++i)
        if (m->atoms[i].element == element) {
            m->atoms[i].selected = true;
            m->selectedAtoms.push_back(static_cast<int32_t>(i + 1));
            any = true;
        }
    UpdateSelectionActions(true, true);
    Redraw();
    return any;
}
void OnSelectSpecies(GtkAction*, gpointer element) { SelectAtomsOfSpecies(GPOINTER_TO_INT(element)); }
void OnDeleteSpecies(GtkAction*, gpointer element) {
    if (!SelectAtomsOfSpecies(GPOINTER_TO_INT(element))) return;
    OnDeleteSelection(nullptr, nullptr);
}
void OnChangeSpecies(GtkAction*, gpointer element) {
    // A code from the list is the element; the core takes -Z for an
    // element it may not hold yet.
    RunOnCurrent(3, -GPOINTER_TO_INT(element));
}
int newAtomBondOrder = 1;
void OnAddAtom(GtkAction*, gpointer element) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    const std::vector<int32_t> atoms = ViewerModels[static_cast<std::size_t>(w->currentModel)].selectedAtoms;
    if (ModelOperation(32, atoms, {}, newAtomBondOrder, w->currentModel + 1, -GPOINTER_TO_INT(element)) == 0)
        AfterEdit(w->currentModel + 1);
}
void OnBondOrder(GtkAction* a, gpointer) {
    const std::string n = gtk_action_get_name(a);
    newAtomBondOrder = n == "Double" ? 2 : n == "Triple" ? 3 : 1;
}

// Mouse-mode toggles 0-7 (SRFMZDAT).
const char kModeLetters[] = "SRFMZDAT";
bool settingToggles = false;
void OnMouseModeToggle(GtkAction* a, gpointer data) {
    const int index = GPOINTER_TO_INT(data);
    if (!Active(a)) {
        SetMouseModeToggles(static_cast<char>('1' + index), true);
        return;
    }
    static const int modes[] = {20, 23, 21, -1, 24, 12, 13, 14};
    static const int cursors[] = {1, 1, 1, 0, 4, 3, 3, 3};
    if (index >= 5) SetPickMode(modes[index], cursors[index]);
    else {
        mouseMode = modes[index];
        SetViewerCursor(cursors[index]);
    }
    SetMouseModeToggles(kModeLetters[index], false);
}
void OnModeItem(GtkAction* a, gpointer) {
    const std::string n = gtk_action_get_name(a);
    const char letter = n == "Atom" ? 'S' : n == "Rectangular" ? 'R' : n == "Molecule" ? 'F' : n == "Zoom Mode" ? 'Z' : 'M';
    SetMouseModeToggles(letter, true);
}
void OnClickTool(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    bool anyShown = false;
    for (int s = 0; s < w->modelCount; ++s) anyShown = anyShown || (ViewerModels[static_cast<std::size_t>(s)].inUse && ViewerModels[static_cast<std::size_t>(s)].shown);
    if (!anyShown) {
        PushViewerStatus(" Sorry. No visible atoms.");
        return;
    }
    mouseMode = 3;
    SetViewerCursor(1);
    PushViewerStatus("Click on atom to define the center of the plot.");
}

#define A(level, name, label, icon, cb, accel, tip) {level, 1, name, label, tip, icon, G_CALLBACK(cb), accel, -2, 1, 0}
#define T(level, name, label, icon, cb, accel, tip) {level, 3, name, label, tip, icon, G_CALLBACK(cb), accel, -2, 1, 0}
#define R(level, name, label, cb, tip) {level, 2, name, label, tip, nullptr, G_CALLBACK(cb), nullptr, -2, 1, 0}
#define S() {1, 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -2, 1, 0}
#define OP(level, name, label, icon, code, tip) {level, 1, name, label, tip, icon, G_CALLBACK(OnOperation), nullptr, code, 1, 0}
#define NA(level, name, label, icon, tip) A(level, name, label, icon, OnNotAvailable, nullptr, tip)

const UiItemRecord kMenuTable[] = {
    A(0, "File", "_File", nullptr, nullptr, nullptr, "File Operations"),
    A(1, "Import Structure", "_Import Structure", "importb", OnImportStructure, nullptr, "File import"),
    A(1, "Import Fragment", "_Import Fragment", "importb", nullptr, nullptr, "Fragment import"),
    NA(2, "ImportTetra", "_Tetrahedron ", nullptr, "Add tetrahedron"),
    NA(2, "ImportOcta", "_Octahedron ", nullptr, "Add octahedron"),
    NA(2, "ImportSqP", "_Square Plane ", nullptr, "Add sqare plane"),
    NA(2, "ImportIsoAt", "_Isolated Atoms ", nullptr, "Add isolated atoms"),
    S(),
    A(1, "Export Structure", "_Export Structure", "exportb", OnExportStructure, nullptr, "File Export"),
    A(1, "Export scene", "Export scene", nullptr, OnExportScene, nullptr, "Export scene for 3D printing"),
    A(1, "Screenshot", "Screenshot", "camera", OnScreenshot, "<Control>h", "Screenshot "),
    A(1, "Exit", "E_xit", "quit", OnExit, "<Control>q", "Exit"),
    A(0, "Modify", "_Modify", nullptr, nullptr, nullptr, "Modify"),
    A(1, "Undo", "Undo", "undo", OnUndo, "<Control>z", "Undo previous action "),
    A(1, "Redo", "_Redo", "redo", OnRedo, "<Control>y", "Redo"),
    S(),
    A(1, "Delete Selection", "Delete Selected atoms or bonds", "delete", OnDeleteSelection, nullptr, "Delete selected objects"),
    A(1, "Delete Bonds", "Delete Bonds", "bondoff", OnDeleteBonds, nullptr, "Delete selected bonds"),
    A(1, "Delete All Type ...", "Delete All Type ...", "delat", nullptr, nullptr, "Delete all type ..."),
    A(1, "Delete Duplicate Atoms", "Delete Duplicate Atoms", "bondoff", OnDeleteDuplicates, nullptr, "Delete Duplicate Atoms"),
    A(1, "Change Species", "_Change Species", "relabel", nullptr, nullptr, "Change species of selected atoms"),
    A(1, "Rename", "_Rename", "rename_ico", OnRename, nullptr, "Rename selected atoms"),
    A(1, "Renumber", "Re_number", "renumber", OnRenumber, nullptr, "Renumber selected atoms"),
    A(1, "Sort by Species", "_Sort by Species", "sort", OnSortBySpecies, nullptr, "Sort by Species"),
    A(1, "Add Bonds", "_Add Bonds", "bondon", OnAddBonds, nullptr, "Add bonds"),
    A(1, "Properties", "_Properties", "edit", nullptr, nullptr, "Properties"),
    A(2, "Atom Properties", "_Atom Properties", nullptr, OnAtomProperties, nullptr, "Atom Properties"),
    A(2, "Bond Properties", "_Bond Properties", nullptr, OnBondProperties, nullptr, "Bond Properties"),
    A(2, "Angle Properties", "An_gle Properties", nullptr, OnAngleProperties, nullptr, "Angle Properties"),
    A(2, "Torsion Properties", "_Torsion Properties", nullptr, OnTorsionProperties, nullptr, "Torsion Properties"),
    A(1, "Add fragments", "_Add fragments", "importb", nullptr, nullptr, "Add fragments "),
    A(2, "From File", "From File ", nullptr, OnAddFragmentFromFile, nullptr, "Add fragment from file"),
    {2, -1, "From SMILES", "From SMILES ", "Add fragment from SMILES", nullptr, G_CALLBACK(DoNothing), nullptr, -2, 1, 0},
    NA(2, "Add Tetrahedron", "_Tetrahedron ", nullptr, "Add tetrahedron"),
    NA(2, "Add Octahedron", "_Octahedron ", nullptr, "Add octahedron"),
    NA(2, "Add Square Plane", "_Square Plane ", nullptr, "Add square plane"),
    NA(2, "Add Isolated Atoms", "_Isolated Atoms ", nullptr, "Add isolated atoms"),
    A(2, "Duplicate All", "Duplicate All", nullptr, OnDuplicateAll, nullptr, "Duplicate All"),
    A(2, "Duplicate Selected Atoms", "Duplicate Selected Atoms", nullptr, OnDuplicateSelected, nullptr, "Duplicate Selected Atoms"),
    A(1, "Add Atom", "Add Atom", nullptr, nullptr, nullptr, "Add Atom "),
    A(0, "Select", "Select", nullptr, nullptr, nullptr, "Select"),
    A(1, "Selection Mode", "_Selection Mode", "selecton", nullptr, nullptr, "Enter selection mode"),
    A(2, "Atom", "_Atoms or Bonds", nullptr, OnModeItem, nullptr, "Enter atom/bond selection mode"),
    A(2, "Rectangular", "_Rectangular", nullptr, OnModeItem, nullptr, "Enter rectangular selection mode"),
    A(2, "Molecule", "_Molecule", nullptr, OnModeItem, nullptr, "Enter molecule selection mode"),
    A(1, "Zoom Mode", "_Zoom Mode", "preview22", OnModeItem, nullptr, "Exit selection mode"),
    A(1, "Manipulation Mode", "_Manipulation Mode", "selectoff", OnModeItem, nullptr, "Enter manipulation mode"),
    A(1, "Select All", "Select _All", "area", OnSelectAll, nullptr, "Select all objects"),
    A(1, "Select None", "Select _None", "selectnone", OnSelectNone, nullptr, "Unselect all selected objects"),
    A(1, "Invert selection", "_Invert selection", "sel_invert", OnInvertSelection, nullptr, "Invert selection"),
    A(1, "Select Type ...", "Select Type ...", "apply", nullptr, nullptr, "Select type ..."),
    A(1, "Expand to molecule", "Expand to molecule", nullptr, OnExpandToMolecule, nullptr, "Expand selection to whole molecule"),
    A(0, "ViewMenu", "_View", nullptr, nullptr, nullptr, "View"),
    A(1, "Preferences", "Preferences", "advanced", OnPreferences, nullptr, "Modify application settings"),
    A(1, "Go to atom", "Go to atom", "right_arrow", OnGoToAtomAction, nullptr, "Go to atom "),
    A(1, "Symmetry", "Symmetry", "symmon", nullptr, nullptr, "Symmetry "),
    T(2, "Packing", "Packing", nullptr, OnPackingToggled, nullptr, "Symmetry On/Off "),
    A(2, "Expand", "Expand", nullptr, OnExpandPacking, nullptr, "Expand packing range "),
    A(2, "Reduce", "Reduce", nullptr, OnReducePacking, nullptr, "Reduce packing range "),
    T(2, "View Cell Edges", "View Cell Edges", "cellon", OnCellEdges, "e", "Cell Edges On/Off "),
    T(2, "Grow Fragment", "Grow Fragment", nullptr, OnGrowFragment, nullptr, "Grow Fragment On/Off "),
    A(2, "Assemble", "_Assemble", "regroup", OnAssemble, nullptr, "Connectivity"),
    A(2, "Move Atoms", "_Move Atoms", "moveatoms", OnMoveAtoms, nullptr, "Move Atoms "),
    A(1, "Zoom", "Zoom", nullptr, nullptr, nullptr, "Zoom operations"),
    A(2, "Zoom in", "Zoom in", "zoom_in", OnZoom, "Page_Up", "Zoom in"),
    A(2, "Zoom out", "Zoom out", "zoom_out", OnZoom, "Page_Down", "Zoom out"),
    A(2, "Reset Scale", "Reset Scale", "zoom_normal", OnResetScale, "End", "Reset Scale "),
    A(2, "Reset View", "Reset View", "reset", OnResetView, "Home", "Reset view "),
    T(2, "Center on map", "Center on map", nullptr, OnNotAvailable, nullptr, "Center on Map "),
    A(1, "Rotate", "Rotate", "rotate", nullptr, nullptr, "Rotate "),
    A(2, "Around X+", "Around X+", "xplus", OnRotate, "<Control>Up", "Rotate around X(+)"),
    A(2, "Around X-", "Around X-", "xminus", OnRotate, "<Control>Down", "Rotate around X(-)"),
    A(2, "Around Y+", "Around Y+", "yplus", OnRotate, "<Control>Left", "Rotate around Y(+)"),
    A(2, "Around Y-", "Around Y-", "yminus", OnRotate, "<Control>Right", "Rotate around Y(-)"),
    A(2, "Around Z+", "Around Z+", "zplus", OnRotate, "<Control>Page_Up", "Rotate around Z(+)"),
    A(2, "Around Z-", "Around Z-", "zminus", OnRotate, "<Control>Page_Down", "Rotate around Z(-)"),
    A(1, "Label", "Label", "laboff", nullptr, nullptr, "Label"),
    T(2, "Label All Atoms", "All Atoms", "laboff", OnLabelAll, nullptr, "Label All Atoms "),
    A(2, "Delete All Labels", "Delete All Labels", "void", OnDeleteLabels, nullptr, "Delete All Labels"),
    T(2, "LabelNonH", "except Hydrogens", "labh", OnLabelSubset, nullptr, "Label all atoms except hydrogens"),
    T(2, "LabelHeavy", "heavy atoms", "labh", OnLabelSubset, nullptr, "Label heavy atoms only"),
    A(1, "Label Type", "Label Type", "labon", nullptr, nullptr, "Label type"),
    R(2, "Atom name", "Atom name", OnLabelType, "Atom name"),
    R(2, "Atom species", "Atom species", OnLabelType, "Atom species"),
    R(2, "Atom number", "Atom number", OnLabelType, "Atom number"),
    A(1, "Show-Hide", "Show/Hide", "showhide", nullptr, nullptr, "Show/Hide..."),
    R(2, "Show All", "Show All", OnShowHide, "Show all atoms"),
    R(2, "Hide Selected", "Hide Selected", OnShowHide, "Hide selected atoms"),
    R(2, "Hide Unselected", "Hide Unselected", OnShowHide, "Hide unselected atoms"),
    R(2, "Hide Hydrogens", "Hide Hydrogens", OnShowHide, "Hide hydrogens"),
    A(1, "View Plane", "View Plane", nullptr, nullptr, nullptr, "View Plane "),
    A(2, "Normal to a", "Normal to a", nullptr, OnViewPlane, nullptr, "Normal to a "),
    A(2, "Normal to b", "Normal to b", nullptr, OnViewPlane, nullptr, "Normal to b "),
    A(2, "Normal to c", "Normal to c", nullptr, OnViewPlane, nullptr, "Normal to c "),
    A(2, "Least Squares Plane", "Least Squares Plane", nullptr, OnViewPlane, nullptr, "Least Squares Plane"),
    A(2, "Selected Atoms Plane", "Selected Atoms Plane", nullptr, OnViewPlane, nullptr, "Selected Atoms Plane"),
    T(1, "Polyhedra", "Polyhedra", "poly", OnPolyhedra, nullptr, "Polyhedra On/Off "),
    A(1, "Polyhedra Properties", "Polyhedra Properties", "advanced", OnPolyhedraProperties, nullptr, "Polyhedra Properties "),
    T(1, "ShowMB", "Show Multiple Bonds", nullptr, OnShowMultipleBonds, nullptr, "Show Multiple Bonds"),
    A(1, "Contacts", "Contacts", "contacts", nullptr, nullptr, "Contacts"),
    T(2, "Hydrogen Bonds", "Hydrogen _Bonds", nullptr, OnHydrogenBondsToggled, nullptr, "View Hydrogen Bonds"),
    T(2, "Short Contacts", "Short _Contacts", nullptr, OnShortContactsToggled, nullptr, "View Short Contacts"),
    T(2, "Delete Hanging Contacts", "Delete Hanging Contacts", nullptr, OnDeleteHangingContacts, nullptr, "Delete Hanging Contacts"),
    A(2, "Edit H-Bonds", "_Edit H-bonds", nullptr, OnEditHBonds, nullptr, "Edit Hydrogen Bonds"),
    A(0, "Tools", "_Tools", nullptr, nullptr, nullptr, "Tools"),
    A(1, "Add Hydrogens", "Add _Hydrogens", "hydro_ico", nullptr, nullptr, "Add hydrogens"),
    A(2, "Automatic", "Automatic", nullptr, OnAutomaticH, nullptr, "Automatic"),
    A(2, "Methine C-H", "Methine C-H", nullptr, OnHydrogenKind, nullptr, "Methine C-H"),
    A(2, "Methylene Group", "Methylene Group", nullptr, OnHydrogenKind, nullptr, "Methylene Group"),
    A(2, "Methyl Group", "Methyl Group", nullptr, OnHydrogenKind, nullptr, "Methyl Group"),
    A(2, "Aromatic C-H", "Aromatic C-H", nullptr, OnHydrogenKind, nullptr, "Aromatic C-H"),
    A(2, "Hydroxyl O-H", "Hydroxyl O-H", nullptr, OnHydrogenKind, nullptr, "Hydroxyl O-H"),
    A(2, "Terminal X=CH2", "Terminal X=CH2", nullptr, OnHydrogenKind, nullptr, "Terminal X=CH2"),
    A(2, "Terminal B-H", "Terminal B-H", nullptr, OnHydrogenKind, nullptr, "Terminal B-H"),
    A(2, "Acetylenic C-H", "Acetylenic C-H", nullptr, OnHydrogenKind, nullptr, "Acetylenic C-H"),
    A(2, "Normalise Hydrogens", "Normalise Hydrogens", nullptr, OnNormaliseHydrogens, nullptr, "Normalise hydrogens"),
    A(1, "Build Bonds", "_Build Bonds", "skelon", OnBuildBonds, nullptr, "Connectivity"),
    A(1, "Bond Settings", "Bond Settings", "bondsett", OnBondSettings, nullptr, "Bond Settings"),
    A(1, "Complete", "_Complete", "complete", OnCompleteRing, nullptr, "Complete 6-membered ring"),
    A(1, "Regularize", "_Regularize", "regularize", OnRegularizeRing, nullptr, "Regularize 6-membered ring"),
    A(1, "Enantiomorph", "_Enantiomorph", "enan", OnEnantiomorph, nullptr, "Change Enantiomorph"),
    A(1, "Transform", "_Transform", "transform", OnTransformModel, nullptr, "Transform Model"),
    {1, -1, "Optimize Geometry", "Optimize Geometry", "Optimize Geometry", nullptr, nullptr, nullptr, -2, 1, 0},
    {2, 1, "Optimize", "Optimize", "Optimize by molecular mechanics force field", nullptr, G_CALLBACK(DoNothing), nullptr, -2, 1, 0},
    {2, 1, "Optimize Selected Atoms", "Optimize Selected Atoms", "Optimize Selected Atoms", nullptr, G_CALLBACK(DoNothing), nullptr, -2, 1, 0},
    A(1, "Overlay Structures", "_Overlay Structures", "showall", OnOverlayStructures, nullptr, "Overlay structures"),
    A(1, "Overlay Info", "Overlay Info", "info_icon", OnOverlayInfo, nullptr, "Overlay info"),
    A(1, "Delete Model", "Delete Model", "close", nullptr, nullptr, "Delete Model"),
    A(1, "Centroids", "_Centroids", nullptr, OnCentroids, nullptr, "Centroids"),
    A(0, "Info", "_Info", nullptr, nullptr, nullptr, "Info"),
    A(1, "Structure", "Structure", "infostru", OnInfoStructure, nullptr, "Structure Info"),
    A(1, "List of Atoms", "List of Atoms", "numtab", OnListOfAtoms, nullptr, "List of Atoms"),
    A(1, "List of Bonds", "List of Bonds", "bonddist", OnListOfBonds, nullptr, "List of Bonds"),
    A(1, "List of Bonds Angles", "List of Bonds Angles", "angles", OnListOfAngles, nullptr, "List of Bonds Angles"),
    A(1, "List of Torsion Angles", "List of Torsion Angles", "tangles", OnListOfTorsions, nullptr, "List of Torsion Angles"),
    A(1, "Bar Chart", "Bar Chart", "barchart", OnBarChart, nullptr, "View Intensities histogram"),
    A(1, "List of Contacts", "List of Contacts", "contacts", OnListOfContacts, nullptr, "List of hydrogen bonds and/or short contacts"),
    NA(1, "Info on map(s)", "Info on map(s)", "mapinfo", "View info on map(s) "),
    A(1, "Geometry", "_Geometry", "geometry", OnGeometry, nullptr, "Geometric calculations"),
    A(1, "Sphere", "_Sphere", "dist_sfe", OnSphereAction, nullptr, "Compute distances around a atom in a spherical volume."),
};

const UiItemRecord kHToolTable[] = {
    T(0, "LabelsOn", "LabelsOn", "labon", OnLabelsOn, nullptr, "Labels On/Off"),
    T(0, "SymmOn", "SymmOn", "symmon", OnSymmToolButton, nullptr, "Symmetry On/Off"),
    A(0, "Clear Measurements", "Clear Measurements", "eraser", OnClearMeasurementsTool, nullptr,
      "Clear distances, angles and torsion angles "),
};

const UiItemRecord kVToolTable[] = {
    A(0, "Click", "Click", "mirino", OnClickTool, nullptr, "Select new center"),
    {0, 3, "SelectOn", "SelectOn", "Selection Mode", "selecton", G_CALLBACK(OnMouseModeToggle), nullptr, 0, 1, 0},
    {0, -3, "RectSelect", "RectSelect", "Selection Mode", "selecton", G_CALLBACK(OnMouseModeToggle), nullptr, 1, 1, 0},
    {0, -3, "MolSelect", "MolSelect", "Selection Mode", "selecton", G_CALLBACK(OnMouseModeToggle), nullptr, 2, 1, 0},
    {0, 3, "ManipulationOn", "ManipulationOn", "Manipulation Mode", "selectoff", G_CALLBACK(OnMouseModeToggle), nullptr, 3, 1, 1},
    {0, 3, "ZoomOn", "ZoomOn", "Zoom Mode", "preview22", G_CALLBACK(OnMouseModeToggle), nullptr, 4, 1, 0},
    {0, 3, "MeasureD", "MeasureD", "Distances", "distances", G_CALLBACK(OnMouseModeToggle), nullptr, 5, 1, 0},
    {0, 3, "MeasureA", "MeasureA", "Angles", "angles", G_CALLBACK(OnMouseModeToggle), nullptr, 6, 1, 0},
    {0, 3, "MeasureT", "MeasureT", "Torsion Angles", "tangles", G_CALLBACK(OnMouseModeToggle), nullptr, 7, 1, 0},
    {0, 6, "Sigma", "Sigma", "Change value of sigma", nullptr, nullptr, nullptr, -2, 1, 0},
};

const char* kMenuUi =
    "<ui><menubar name='MenuBar'>"
    "<menu action='File'><menuitem action='Import Structure'/><menu action='Import Fragment'>"
    "<menuitem action='ImportTetra'/><menuitem action='ImportOcta'/><menuitem action='ImportSqP'/>"
    "<menuitem action='ImportIsoAt'/></menu><separator/><menuitem action='Export Structure'/><separator/>"
    "<menuitem action='Screenshot'/><separator/><menuitem action='Export scene'/><separator/><menuitem action='Exit'/></menu>"
    "<menu action='Modify' name='Modify'><menuitem action='Undo'/><menuitem action='Redo'/><separator/>"
    "<menuitem action='Delete Selection'/><menuitem action='Delete Bonds'/><placeholder name='Delete All Type ...'/>"
    "<menuitem action='Delete Duplicate Atoms'/><separator/><placeholder name='Change Species'/>"
    "<menuitem action='Rename'/><menuitem action='Renumber'/><menuitem action='Sort by Species'/>"
    "<menuitem action='Add Bonds'/><separator/><menu action='Properties'><menuitem action='Atom Properties'/>"
    "<menuitem action='Bond Properties'/><menuitem action='Angle Properties'/><menuitem action='Torsion Properties'/></menu>"
    "<separator/><menu action='Add fragments'><menuitem action='From File'/><menuitem action='From SMILES'/>"
    "<menuitem action='Add Tetrahedron'/><menuitem action='Add Octahedron'/><menuitem action='Add Square Plane'/>"
    "<menuitem action='Add Isolated Atoms'/><menuitem action='Duplicate All'/><menuitem action='Duplicate Selected Atoms'/>"
    "</menu><separator/><placeholder name='Add Atom'/></menu>"
    "<menu action='Select'><menu action='Selection Mode'><menuitem action='Atom'/><menuitem action='Rectangular'/>"
    "<menuitem action='Molecule'/></menu><menuitem action='Zoom Mode'/><menuitem action='Manipulation Mode'/><separator/>"
    "<menuitem action='Select All'/><menuitem action='Select None'/><menuitem action='Invert selection'/>"
    "<placeholder name='Select Type ...'/><menuitem action='Expand to molecule'/></menu>"
    "<menu action='ViewMenu'><menuitem action='Preferences'/><menuitem action='Go to atom'/><separator/>"
    "<menu action='Symmetry'><menuitem action='Packing'/><menuitem action='Expand'/><menuitem action='Reduce'/>"
    "<menuitem action='View Cell Edges'/><menuitem action='Grow Fragment'/><menuitem action='Assemble'/>"
    "<menuitem action='Move Atoms'/></menu><menu action='Zoom'><menuitem action='Zoom in'/><menuitem action='Zoom out'/>"
    "<menuitem action='Reset Scale'/><menuitem action='Reset View'/><menuitem action='Center on map'/></menu>"
    "<menu action='Rotate'><menuitem action='Around X+'/><menuitem action='Around X-'/><menuitem action='Around Y+'/>"
    "<menuitem action='Around Y-'/><menuitem action='Around Z+'/><menuitem action='Around Z-'/></menu><separator/>"
    "<menu action='Label'><menuitem action='Label All Atoms'/><menuitem action='Delete All Labels'/>"
    "<menuitem action='LabelNonH'/><menuitem action='LabelHeavy'/></menu>"
    "<menu action='Label Type'><menuitem action='Atom name'/><menuitem action='Atom species'/><menuitem action='Atom number'/></menu>"
    "<menu action='Show-Hide'><menuitem action='Show All'/><menuitem action='Hide Selected'/>"
    "<menuitem action='Hide Unselected'/><menuitem action='Hide Hydrogens'/></menu><separator/>"
    "<menu action='View Plane'><menuitem action='Normal to a'/><menuitem action='Normal to b'/><menuitem action='Normal to c'/>"
    "<menuitem action='Least Squares Plane'/><menuitem action='Selected Atoms Plane'/></menu>"
    "<menuitem action='Polyhedra'/><menuitem action='Polyhedra Properties'/><menuitem action='ShowMB'/>"
    "<menu action='Contacts'><menuitem action='Hydrogen Bonds'/><menuitem action='Short Contacts'/>"
    "<menuitem action='Delete Hanging Contacts'/><menuitem action='Edit H-Bonds'/></menu></menu>"
    "<menu action='Tools'><menu action='Add Hydrogens'><menuitem action='Automatic'/><menuitem action='Methine C-H'/>"
    "<menuitem action='Methylene Group'/><menuitem action='Methyl Group'/><menuitem action='Aromatic C-H'/>"
    "<menuitem action='Hydroxyl O-H'/><menuitem action='Terminal X=CH2'/><menuitem action='Terminal B-H'/>"
    "<menuitem action='Acetylenic C-H'/><separator/><menuitem action='Normalise Hydrogens'/></menu><separator/>"
    "<menuitem action='Build Bonds'/><menuitem action='Bond Settings'/><separator/><menuitem action='Complete'/>"
    "<menuitem action='Regularize'/><menuitem action='Enantiomorph'/><menuitem action='Transform'/>"
    "<menu action='Optimize Geometry'><menuitem action='Optimize'/><menuitem action='Optimize Selected Atoms'/></menu>"
    "<separator/><menuitem action='Overlay Structures'/><menuitem action='Overlay Info'/>"
    "<placeholder name='Delete Model'/><separator/><menuitem action='Centroids'/></menu>"
    "<menu action='Info'><menuitem action='Structure'/><menuitem action='List of Atoms'/><menuitem action='List of Bonds'/>"
    "<menuitem action='List of Bonds Angles'/><menuitem action='List of Torsion Angles'/><menuitem action='List of Contacts'/>"
    "<menuitem action='Bar Chart'/><menuitem action='Info on map(s)'/><separator/><menuitem action='Geometry'/>"
    "<menuitem action='Sphere'/></menu></menubar></ui>";

const char* kHToolUi =
    "<ui><toolbar name='HToolBar'><toolitem action='View Cell Edges'/><toolitem action='LabelsOn'/>"
    "<toolitem action='SymmOn'/><toolitem action='Reset Scale'/><toolitem action='Reset View'/>"
    "<toolitem action='Clear Measurements'/></toolbar></ui>";
const char* kVToolUi =
    "<ui><toolbar name='VToolBar'><toolitem action='Click'/><toolitem action='SelectOn'/><toolitem action='RectSelect'/>"
    "<toolitem action='ManipulationOn'/><toolitem action='ZoomOn'/><toolitem action='MeasureD'/>"
    "<toolitem action='MeasureA'/><toolitem action='MeasureT'/><toolitem action='Sigma'/></toolbar></ui>";

std::map<std::string, std::vector<std::string>> builtItems; // submenu -> action names of its last build
int rememberedUndo = 0, rememberedRedo = 0;
bool lockedSinceRemembered = false;

GtkActionGroup* Group() {
    GtkWidget* w = Window();
    return w ? static_cast<GtkActionGroup*>(g_object_get_data(G_OBJECT(w), keys::ActionGroup)) : nullptr;
}
GtkUIManager* Manager() {
    GtkWidget* w = Window();
    return w ? static_cast<GtkUIManager*>(g_object_get_data(G_OBJECT(w), "ui-manager")) : nullptr;
}

// Distinct element codes of the species of the loaded models, sorted (at most 90).
std::vector<int> ElementList() {
    std::set<int> codes;
    GlWindow* w = ViewerGlWindow();
    if (!w) return {};
    for (int s = 0; s < w->modelCount; ++s) {
        const ViewerModel& m = ViewerModels[static_cast<std::size_t>(s)];
        if (!m.inUse) continue;
        for (int k = 0; k < m.speciesCount; ++k) codes.insert(m.speciesElement[static_cast<std::size_t>(k)]);
        if (m.speciesCount == 0)
            for (const auto& a : m.atoms)
                if (a.element >= 1 && a.element <= 300) codes.insert(a.element);
    }
    std::vector<int> list(codes.begin(), codes.end());
    if (list.size() > 90) list.resize(90);
    return list;
}

std::string Symbol(int code) {
    if (code < 1 || code > 300) return "Q";
    std::string s = ElementAt(code).symbol;
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s.empty() ? "Q" : s;
}
std::string Name(int code) {
    if (code < 1 || code > 300) return "Q";
    std::string s = ElementAt(code).name;
    s.erase(s.find_last_not_of(' ') + 1);
    return s.empty() ? Symbol(code) : s;
}

void BuildSpeciesSubmenu(const char* name, const char* parent, bool extraLast, bool bondOrders,
                         const std::vector<int>& codes, GCallback handler) {
    GtkActionGroup* group = Group();
    GtkUIManager* ui = Manager();
    if (!group || !ui || !ViewerAction(name)) return;
    // Every item of the previous build goes, however many there were.
    for (const std::string& old : builtItems[name])
        if (GtkAction* a = gtk_action_group_get_action(group, old.c_str())) gtk_action_group_remove_action(group, a);
    builtItems[name].clear();
    const std::string key = std::string(name) + "actSpec";
    if (guint id = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(ui), key.c_str()))) gtk_ui_manager_remove_ui(ui, id);
    std::string text = std::string(" <ui>   <menubar name='MenuBar'>     <menu action='") + parent +
                       "'>     <placeholder name='" + name + "'>       <menu action='" + name + "'>";
    auto add = [&](const std::string& action, const std::string& label, int code) {
        GtkAction* a = gtk_action_new(action.c_str(), label.c_str(), nullptr, nullptr);
        g_signal_connect(a, "activate", handler, GINT_TO_POINTER(code));
        gtk_action_group_add_action(group, a);
        g_object_unref(a);
        builtItems[name].push_back(action);
        text += "          <menuitem action='" + action + "'/>";
    };
    const std::string extra = extraLast ? "Other" : "Ghosts";
    if (!extraLast) add(std::string(name) + "_00", extra, kPlaceholderColour);
    for (std::size_t j = 0; j < codes.size(); ++j) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%02d", static_cast<int>(j + 1));
        const int code = codes[j];
        add(std::string(name) + suffix, extraLast ? Name(code) : Symbol(code) + " Atoms", code);
    }
    if (extraLast) add(std::string(name) + "_00", extra, kPlaceholderColour);
    if (bondOrders) {
        text += "      <separator/>";
        for (const char* order : {"Single", "Double", "Triple"}) {
            if (GtkAction* a = gtk_action_group_get_action(group, order)) gtk_action_group_remove_action(group, a);
            GtkAction* a = gtk_action_new(order, order, nullptr, nullptr);
            g_signal_connect(a, "activate", G_CALLBACK(OnBondOrder), nullptr);
            gtk_action_group_add_action(group, a);
            g_object_unref(a);
            text += std::string("          <menuitem action='") + order + "'/>";
        }
    }
    text += "      </menu>     </placeholder>     </menu>   </menubar> </ui>";
    GError* error = nullptr;
    const guint id = gtk_ui_manager_add_ui_from_string(ui, text.c_str(), -1, &error);
    if (!id) {
        g_message("building menus failed: %s", error ? error->message : "");
        if (error) g_error_free(error);
    }
    g_object_set_data(G_OBJECT(ui), key.c_str(), GUINT_TO_POINTER(id));
}

GtkWidget* popupMenus[6] = {};

void OnPopupChangeSpecies(GtkMenuItem*, gpointer code) { OnChangeSpecies(nullptr, code); }

void BuildPopupSpeciesMenu(const std::vector<int>& codes) {
    GtkWidget* window = Window();
    if (!window) return;
    GtkWidget* item = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "Popup Change Species"));
    if (!item) return;
    GtkWidget* sub = gtk_menu_new();
    auto add = [&](const std::string& label, int code) {
        GtkWidget* mi = gtk_menu_item_new_with_label(label.c_str());
        g_signal_connect(mi, "activate", G_CALLBACK(OnPopupChangeSpecies), GINT_TO_POINTER(code));
        gtk_menu_shell_append(GTK_MENU_SHELL(sub), mi);
    };
    for (int c : codes) add(Name(c), c);
    add("Other", kPlaceholderColour);
    gtk_widget_show_all(sub);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
}

} // namespace

GtkAction* ViewerAction(const char* name) {
    GtkActionGroup* g = Group();
    return g ? gtk_action_group_get_action(g, name) : nullptr;
}

void BuildViewerMenus(GtkWidget* window, GtkWidget* vbox, GtkWidget* hbox) {
    builtItems.clear();
    BuildActionGroup(window, G_N_ELEMENTS(kMenuTable), kMenuTable, "MenuBar");
    BuildActionGroup(window, G_N_ELEMENTS(kHToolTable), kHToolTable, "HToolBar");
    BuildActionGroup(window, G_N_ELEMENTS(kVToolTable), kVToolTable, "VToolBar");
    GtkUIManager* ui = gtk_ui_manager_new();
    gtk_ui_manager_insert_action_group(ui, Group(), 0);
    g_object_set_data_full(G_OBJECT(window), "ui-manager", ui, g_object_unref);
    gtk_window_add_accel_group(GTK_WINDOW(window), gtk_ui_manager_get_accel_group(ui));
    if (GtkWidget* bar = BuildMenuBar(window, kMenuUi, ui)) {
        gtk_box_pack_start(GTK_BOX(vbox), bar, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(window), "menubar", bar);
    }
    if (GtkWidget* h = BuildToolbar(window, kHToolUi, ui, "HToolBar", false)) {
        gtk_box_pack_start(GTK_BOX(vbox), h, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(window), "toolbar", h);
    }
    GtkWidget* h = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "toolbar"));
    if (GtkWidget* v = BuildToolbar(window, kVToolUi, ui, "VToolBar", true)) {
        gtk_box_pack_start(GTK_BOX(hbox), v, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(window), "vtoolbar", v);
        AddSigmaScale(window, v);
    }
    // The tool-bar builder names the last bar it built "toolbar".
    g_object_set_data(G_OBJECT(window), "toolbar", h);
}

void BuildPopupMenus(GtkWidget* window) {
    for (int kind = 0; kind < 6; ++kind) {
        GtkWidget* menu = gtk_menu_new();
        auto item = [&](const char* label, GCallback cb) {
            GtkWidget* mi = gtk_menu_item_new_with_label(label);
            if (cb) g_signal_connect(mi, "activate", cb, window);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
            g_object_set_data(G_OBJECT(window), (std::string("Popup ") + label).c_str(), mi);
            return mi;
        };
        if (kind == 0) {
            item("Delete Selected atoms or bonds", G_CALLBACK(+[](GtkMenuItem*, gpointer) { OnDeleteSelection(nullptr, nullptr); }));
            item("Change Species", nullptr);
            item("Rename", G_CALLBACK(+[](GtkMenuItem*, gpointer) { OnRename(nullptr, nullptr); }));
            item("Expand Contacts from this Atom", G_CALLBACK(+[](GtkMenuItem*, gpointer) {
                     // The picked object: model + 10 x atom index.
                     const int object = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(popupMenus[0]), "whichObject"));
                     const int model = object % 10 + 1;
                     const int atom = object / 10 + 1;
                     ExpandContacts(atom, model, 1);
                     if (GlWindow* w = ViewerGlWindow()) RedrawViewer(*w);
                 }));
        } else if (kind <= 4) {
            item("Delete Selected atoms or bonds", G_CALLBACK(+[](GtkMenuItem*, gpointer) { OnDeleteSelection(nullptr, nullptr); }));
            item("Delete Selected Bonds", G_CALLBACK(+[](GtkMenuItem*, gpointer) { OnDeleteBonds(nullptr, nullptr); }));
        }
        gtk_widget_show_all(menu);
        g_object_ref_sink(menu);
        g_object_set_data_full(G_OBJECT(window), (std::string("Popup ") + std::to_string(kind)).c_str(), menu,
                               g_object_unref);
        popupMenus[kind] = menu;
    }
}

void ShowPopupMenu(int kind, int object) {
    GtkWidget* window = Window();
    if (!window || kind < 0 || kind > 5) return;
    GtkWidget* menu = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), (std::string("Popup ") + std::to_string(kind)).c_str()));
    if (!menu) return;
    g_object_set_data(G_OBJECT(menu), "whichObject", GINT_TO_POINTER(object));
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, 3, gtk_get_current_event_time());
}

void SetMenuSensitive(gpointer item, int value) {
    if (!item) return;
    GtkWidget* widget = nullptr;
    if (GTK_IS_ACTION(item)) {
        gtk_action_set_sensitive(GTK_ACTION(item), TRUE);
        const char* path = static_cast<const char*>(g_object_get_data(G_OBJECT(item), keys::Path));
        if (GtkUIManager* ui = Manager(); ui && path) widget = gtk_ui_manager_get_widget(ui, path);
        if (!widget) {
            gtk_action_set_sensitive(GTK_ACTION(item), value > 0);
            return;
        }
    } else {
        widget = GTK_WIDGET(item);
        gtk_widget_set_sensitive(widget, TRUE);
    }
    GtkWidget* sub = GTK_IS_MENU_ITEM(widget) ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)) : nullptr;
    if (!sub) {
        if (GTK_IS_ACTION(item)) gtk_action_set_sensitive(GTK_ACTION(item), value > 0);
        else gtk_widget_set_sensitive(widget, value > 0);
        return;
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(sub));
    for (GList* c = children; c; c = c->next) {
        GtkWidget* child = GTK_WIDGET(c->data);
        GtkAction* a = gtk_activatable_get_related_action(GTK_ACTIVATABLE(child));
        if (a) gtk_action_set_sensitive(a, value > 0);
    }
    g_list_free(children);
}

void SetMouseModeToggles(char mode, bool activate) {
    static const char* const names[8] = {"SelectOn", "RectSelect", "MolSelect", "ManipulationOn",
                                         "ZoomOn",   "MeasureD",   "MeasureA",  "MeasureT"};
    if (settingToggles) return;
    bool anyActive = false;
    for (const char* n : names) anyActive = anyActive || Active(ViewerAction(n));
    const char* at = std::strchr(kModeLetters, mode);
    settingToggles = true;
    if (mode != '\0' && at) {
        const int index = static_cast<int>(at - kModeLetters);
        if (activate && ViewerAction(names[index])) SetToggleState(ViewerAction(names[index]), true, false);
        for (int k = 0; k < 8; ++k)
            if (k != index) SetToggleState(ViewerAction(names[k]), false, true);
    } else if (mode >= '1' && mode <= '8') {
        const int index = mode - '1';
        if (!anyActive && ViewerAction(names[index])) {
            settingToggles = false;
            SetToggleState(ViewerAction(names[index]), true, false);
            return;
        }
    }
    settingToggles = false;
    if (activate && at) {
        // The activated toggle's handler ran with the guard up: set its mode.
        static const int modes[] = {20, 23, 21, -1, 24, 12, 13, 14};
        static const int cursors[] = {1, 1, 1, 0, 4, 3, 3, 3};
        mouseMode = modes[at - kModeLetters];
        SetViewerCursor(cursors[at - kModeLetters]);
    }
}

void RebuildSpeciesMenus() {
    const std::vector<int> codes = ElementList();
    BuildSpeciesSubmenu("Select Type ...", "Select", false, false, codes, G_CALLBACK(OnSelectSpecies));
    BuildSpeciesSubmenu("Delete All Type ...", "Modify", false, false, codes, G_CALLBACK(OnDeleteSpecies));
    BuildSpeciesSubmenu("Change Species", "Modify", true, false, codes, G_CALLBACK(OnChangeSpecies));
    BuildSpeciesSubmenu("Add Atom", "Modify", true, true, codes, G_CALLBACK(OnAddAtom));
    BuildPopupSpeciesMenu(codes);
}

std::string SpeciesMenuItems(const char* submenu) {
    std::string out;
    for (const std::string& n : builtItems[submenu]) {
        if (GtkAction* a = ViewerAction(n.c_str())) {
            if (!out.empty()) out += ", ";
            out += gtk_action_get_label(a);
        }
    }
    return out;
}

void UpdateSelectionActions(bool enabled, bool) {
    if (!enabled) return;
    GlWindow* w = ViewerGlWindow();
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(w ? w->currentModel : 0)];
    const std::size_t na = m.selectedAtoms.size(), nb = m.selectedBonds.size();
    static const char* const needAtoms[] = {"Add Atom", "Duplicate Selected Atoms", "Expand to molecule", "Move Atoms",
                                            "Add Bonds", "Change Species", "Rename", "Renumber", "Complete", "Regularize",
                                            "Methine C-H", "Methylene Group", "Methyl Group", "Aromatic C-H",
                                            "Hydroxyl O-H", "Terminal X=CH2", "Terminal B-H", "Acetylenic C-H",
                                            "Selected Atoms Plane", "Optimize Selected Atoms"};
    for (const char* n : needAtoms)
        if (GtkAction* a = ViewerAction(n)) gtk_action_set_sensitive(a, na > 0);
    if (GtkAction* a = ViewerAction("Delete Selection")) gtk_action_set_sensitive(a, na > 0 || nb > 0);
    if (GtkAction* a = ViewerAction("Select None")) gtk_action_set_sensitive(a, na > 0 || nb > 0);
    if (GtkAction* a = ViewerAction("Delete Bonds")) gtk_action_set_sensitive(a, nb > 0);
    if (GtkAction* a = ViewerAction("Enantiomorph")) gtk_action_set_sensitive(a, !m.crystalFlag);
    // The information dialog's table follows the selection of its model.
    if (GtkWidget* info = InfoDialogWindow()) {
        const int shown = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(info), "whichModel"));
        if (w && shown == w->currentModel + 1) SyncListSelections(m);
    }
}

void SetViewerActionState(int state) {
    GtkWidget* window = Window();
    if (!window) return;
    const int s = state == 3 ? 0 : state;
    const int info = state == 3 ? 1 : state;
    // Locking remembers Undo and Redo; the first unlocking call gives them
    // back. Later calls in an unlocked state keep what the undo history
    // last set, so a model reload does not switch Undo and Redo off.
    const int undoNow = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), "status_undo"));
    const int redoNow = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), "status_redo"));
    if (s == 0) {
        if (!lockedSinceRemembered) {
            rememberedUndo = undoNow;
            rememberedRedo = redoNow;
        }
        lockedSinceRemembered = true;
    }
    int undo = undoNow, redo = redoNow;
    if (s == 0) {
        undo = redo = 0;
    } else if (lockedSinceRemembered) {
        undo = rememberedUndo;
        redo = rememberedRedo;
        lockedSinceRemembered = false;
    }
    if (GtkAction* a = ViewerAction("SelectOn")) gtk_action_set_sensitive(a, TRUE);
    if (GtkAction* a = ViewerAction("Selection Mode")) gtk_action_set_sensitive(a, TRUE);
    RebuildSpeciesMenus();
    if (state == -99) {
        SetMenuSensitive(ViewerAction("Modify"), 0);
        SetMenuSensitive(ViewerAction("Select"), 0);
        if (GtkAction* a = ViewerAction("SelectOn")) gtk_action_set_sensitive(a, FALSE);
        if (GtkAction* a = ViewerAction("Selection Mode")) gtk_action_set_sensitive(a, FALSE);
        SetMenuSensitive(ViewerAction("Tools"), 0);
        SetMenuSensitive(ViewerAction("Geometry"), 0);
        SetMouseModeToggles('M', true);
        return;
    }
    if (GtkAction* a = ViewerAction("SelectOn")) gtk_action_set_sensitive(a, s != 0);
    SetMenuSensitive(ViewerAction("Modify"), s);
    SetMenuSensitive(ViewerAction("Select"), s);
    SetMenuSensitive(ViewerAction("Geometry"), 1);
    SetMenuSensitive(ViewerAction("Undo"), undo);
    SetMenuSensitive(ViewerAction("Redo"), redo);
    SetMenuSensitive(ViewerAction("Import Structure"), s);
    SetMenuSensitive(ViewerAction("Import Fragment"), s);
    if (state < 0) {
        SetMenuSensitive(ViewerAction("Add fragments"), 1);
        SetMenuSensitive(ViewerAction("Info"), 0);
        SetMenuSensitive(ViewerAction("Tools"), 0);
        return;
    }
    SetMenuSensitive(ViewerAction("Tools"), s);
    SetMenuSensitive(ViewerAction("Info"), info);
    if (GtkAction* a = ViewerAction("Delete Hanging Contacts"))
        gtk_action_set_sensitive(a, Active(ViewerAction("Short Contacts")) || Active(ViewerAction("Hydrogen Bonds")));
    UpdateSelectionActions(s > 0, true);
}

void CloseViewerWindow() {
    GtkWidget* window = Window();
    if (!window) return;
    StoreViewerPosition();
    gtk_widget_hide(window);
    if (GlWindow* w = ViewerGlWindow()) w->measurements.clear();
    // The window goes at the next idle moment, never inside a handler
    // that is still drawing into it.
    g_idle_add(+[](gpointer win) -> gboolean {
        if (win == ViewerWindow()) gtk_widget_destroy(GTK_WIDGET(win));
        return FALSE;
    }, window);
}

int GetCurrentModelNumber() {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->modelCount == 0) return 0;
    return w->currentModel + 1;
}

void SyncPackingControls() {
    if (!ViewerWindow() || !ViewerAction("Packing")) return;
    ViewerModel* m = CurrentLoadedModel();
    const bool on = m && m->packed;
    SetToggleByName("Packing", on, true);
    const float low = m ? *std::min_element(m->packLevels.begin(), m->packLevels.end()) : 0;
    const float high = m ? *std::max_element(m->packLevels.begin(), m->packLevels.end()) : 0;
    SetMenuSensitive(ViewerAction("Expand"), on && low < 3 ? 1 : 0);
    SetMenuSensitive(ViewerAction("Reduce"), on && high > 0 ? 1 : 0);
    SetToggleByName("SymmOn", on, true);
}

void ChangePackingRange(float step) {
    GlWindow* w = ViewerGlWindow();
    ViewerModel* m = CurrentLoadedModel();
    if (!w || !m || !m->packed) return;
    for (float& level : m->packLevels) {
        level += step;
        if (level > 3) level = 3;
        if (level < 1e-6f) level = 0;
    }
    SetViewerCursor(5);
    while (gtk_events_pending()) gtk_main_iteration();
    if (ViewerGlWindow() != w) return; // closed meanwhile
    UpdateViewerModel(w->currentModel + 1);
    SetViewerCursor(0);
    RedrawViewer(*w);
}

void ExpandSelectionToMolecules() {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->currentModel < 0 || w->currentModel > 4) return;
    ViewerModel* m = &ViewerModels[static_cast<std::size_t>(w->currentModel)];
    if (!m->inUse) return;
    std::vector<int32_t> atoms = m->selectedAtoms;
    ExpandAtomListToMolecules(atoms, w->currentModel + 1);
    for (auto& a : m->atoms) a.selected = false;
    m->selectedAtoms.clear();
    for (int32_t a : atoms) {
        if (a < 1 || a > static_cast<int>(m->atoms.size())) continue;
        m->atoms[static_cast<std::size_t>(a - 1)].selected = true;
        m->selectedAtoms.push_back(a);
    }
    UpdateSelectionActions(true, true);
    RedrawViewer(*w);
}

void MoveAtomsToMinimiseDistances() {
    GlWindow* w = ViewerGlWindow();
    if (!w || w->currentModel < 0 || w->currentModel > 4) return;
    const int model = w->currentModel + 1;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(model - 1)];
    if (!m.inUse) return;
    const std::vector<int32_t> atoms = m.selectedAtoms;
    if (ModelOperation(24, atoms, {}, 0, model, 0) == 0) AfterEdit(model);
}

int AddFragmentFromFile(const std::string& name, int code) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return 1;
    const int model = w->currentModel + 1;
    const int result = DoModelOperation({0}, {}, code, 22, 0.6f, model, 0, name);
    if (result == 0 && ViewerGlWindow()) RedrawViewer(*ViewerGlWindow());
    return result;
}

} // namespace vek
