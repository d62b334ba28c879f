#include "gui/workbench/PickTool.h"
#include "gui/workbench/HydrogenDialog.h"

#include "core/gui_bridge/FourierEntries.h"
#include "gui/workbench/FourierDialog.h"

#include "core/gui_bridge/GuiActionEntries.h"
#include "core/gui_bridge/PickEntries.h"
#include "core/gui_bridge/PickEntries2D.h"
#include "core/model/Picking2D.h"
#include "gui/workbench/AtomEditDialogs.h"
#include "gui/workbench/OccupancyEditor.h"
#include "core/util/Gateway.h"
#include "gui/services/MessageService.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/GraphicsArea.h"
#include "gui/workbench/GraphicsMouse.h"
#include "gui/workbench/MainWindow.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vek {

PickStateBlock PickState;

namespace {

constexpr const char* PromptColour = "#0000A0";
constexpr const char* OkKey = "ok_mr";
constexpr const char* CancelKey = "cancel_mr";
constexpr const char* DialogKey = "win_dlg";
constexpr const char* ItemKey = "item";

enum Widgets : unsigned {
    EntryOn = 1,        // entry shown, sensitive, emptied
    EntryLocked = 2,    // entry shown, insensitive
    Reconnect = 4,      // entry "activate" goes to this tool
    OkOff = 8,
    OkOn = 16,
    PolygonOn = 32,
    SpinOn = 64,
};
enum CoreCall { NoCall, Operation, Polygon, LsqSelection };

struct ToolRow {
    const char* name;
    const char* prompt;  // nullptr: unchanged
    unsigned widgets;
    CoreCall call;
    int code;
    int clicks;  // -1 unchanged
    int mark;    // -1 unchanged
};

// Matched by containment, in this order: the first row whose name the tool
// name contains wins.
const ToolRow Tools[] = {
    {"Find", "Enter the atom to locate", EntryOn | OkOff | Reconnect, NoCall, 0, -1, -1},
    {"Who", "Info on selected atoms: Click on Atoms ", OkOff, Operation, 1, 1, 1},
    {"Delete Atoms", "Delete atoms: Click on atoms to delete", 0, Operation, 2, 1, 0},
    {"ReName", "Rename: Click on atom to rename and enter new name", EntryLocked | OkOff | Reconnect, Operation, 31, 1, 2},
    {"Add Hydrogen Bond", "Hydrogen Bonds: Click on couples of atoms", OkOff, Operation, 32, 2, 1},
    {"Delete Hydrogen Bond", "Hydrogen Bonds: Click on couples of atoms", OkOff, Operation, 33, 2, 1},
    {"Change species", "Change species: Click on atoms to change the atomic species", 0, Operation, 3, 1, 0},
    {"ReNumber", "ReNumber: Click on atoms to renumber", 0, Operation, 4, 1, 0},
    {"Add Bonds", "Add Bonds: Click on couples of atoms", OkOff, Operation, 5, 2, 1},
    {"Del Bonds", "Delete Bonds: Click on couples of atoms", OkOff, Operation, 6, 2, 1},
    {"Move Atomsp2", "Move Atoms: Select atom to minimize distances", PolygonOn, Operation, 7, 1, 1},
    {"Move Atoms", "Enclose in a polygon the atoms to be moved", PolygonOn | OkOff, Polygon, 7, 1, 0},
    {"Complete", "Complete: Click on 3, 4 or 5 atoms of the ring", 0, Operation, 8, 5, 1},
    {"Regularize", "Regularize: Click on the 6 atoms of the ring", OkOff, Operation, 9, 6, 1},
    {"Tetrahedronp2", "Now click on two vertices of the tetrahedron to complete", 0, Operation, 10, 2, 0},
    {"Octahedronp2", "Now click on two adjacent vertices of the octahedron to complete", 0, Operation, 210, 2, 0},
    {"Tetrahedron", "Tetrahedron: Click on central atom", 0, Operation, 110, 1, 0},
    {"Octahedron", "Octahedron: Click on central atom", 0, Operation, 110, 1, 0},
    {"Add Atom", "Add one atom:  Click on 3 atoms. New atom will be bonded to the first one", OkOff, Operation, 11, 3, 1},
    {"Distances", "Distances: Click on 2 atoms", OkOff, Operation, 12, 2, 1},
    {"Torsion Angles", "Torsion angles: Click on 4 atoms", OkOff, Operation, 14, 4, 1},
    {"Angles", "Angles: Click on 3 atoms", OkOff, Operation, 13, 3, 1},
    {"Sphere", "Sphere: Click on atom(s). Radius of the sphere:", OkOff | SpinOn, Operation, 12, 1, 1},
    {"FourDist", "Info on selected atoms: Click on Atoms ", OkOff, Operation, 24, 1, 0},
    {"delete", "Enclose in a polygon the atoms to delete", PolygonOn | OkOff, Polygon, 1, 1, 0},
    {"hide", "Enclose in a polygon the atoms to hide", PolygonOn | OkOff, Polygon, 2, 1, 0},
    {"display", "Enclose in a polygon the atoms to display", PolygonOn | OkOff, Polygon, 3, 1, 0},
    {"change", "Enclose in a polygon the atoms to assign a color", PolygonOn | OkOff, Polygon, 5, 1, 0},
    {"3-atoms Plane", "Click on 3 atoms to define a plane", PolygonOn | OkOff, Operation, 21, 3, 1},
    {"Single", "Select one atom to add Hydrogen(s)", OkOff, Operation, 25, 1, 1},
    {"Accept hydrogen", "Accept hydrogen: Click on stars to accept", 0, Operation, 35, 1, 0},
    {"Move Labels", "Drag Labels in the preferred position. Drag Labels in the safe to hide them.", OkOff, Operation, 40, 1, 100},
    {"tbg1lsq", nullptr, 0, LsqSelection, 23, 1, 0},
    {"OneAtom", "Select atom as center of contour box", OkOn, Operation, 80, 1, 0},
    {"Site", "Modify site: Click on Atom ", OkOff, Operation, 41, 1, 1},
};

GtkWidget* MainPart(const char* key) { return MainState.window ? GetWidgetData(MainState.window, key) : nullptr; }

// Shows or hides a toolbar widget together with its tool item.
void ShowPart(GtkWidget* toolbar, const char* key, bool show) {
    GtkWidget* w = toolbar ? GetWidgetData(toolbar, key) : nullptr;
    if (!w) w = MainPart(key);
    if (!w) return;
    GtkWidget* item = gtk_widget_get_parent(w);
    if (show) {
        gtk_widget_show(w);
        if (item && GTK_IS_TOOL_ITEM(item)) gtk_widget_show(item);
    } else {
        gtk_widget_hide(item && GTK_IS_TOOL_ITEM(item) ? item : w);
    }
}

void SetPrompt(GtkWidget* toolbar, const char* prompt) {
    GtkWidget* label = toolbar ? GetWidgetData(toolbar, "labelG1") : nullptr;
    if (!label) label = MainPart("labelG1");
    if (label && GTK_IS_LABEL(label)) SetLabelMarkup(label, prompt, 1.1f, PromptColour, false);
}

GtkWidget* GraphicsAreaWidget() { return MainPart(keys::AreaGrafica); }

void SetAreaCursor(GdkCursorType type) {
    GtkWidget* area = GraphicsAreaWidget();
    if (!area || !area->window) return;
    GdkCursor* c = gdk_cursor_new(type);
    gdk_window_set_cursor(area->window, c);
    gdk_cursor_unref(c);
}

// The tool item "/toolbar_g1/iconG1" gets a new picture.
void ReplaceToolIcon(GtkWidget* image) {
    if (!MainState.window || !image) return;
    auto* ui = static_cast<GtkUIManager*>(g_object_get_data(G_OBJECT(MainState.window), keys::UiManager));
    GtkWidget* item = ui ? gtk_ui_manager_get_widget(ui, "/toolbar_g1/iconG1") : nullptr;
    if (!item || !GTK_IS_BIN(item)) {
        if (!gtk_widget_get_parent(image)) gtk_widget_destroy(image);
        return;
    }
    GtkWidget* old = gtk_bin_get_child(GTK_BIN(item));
    if (old == image) {
        gtk_widget_show(image);
        return;
    }
    if (old) gtk_container_remove(GTK_CONTAINER(item), old);
    if (GtkWidget* parent = gtk_widget_get_parent(image)) gtk_container_remove(GTK_CONTAINER(parent), image);
    gtk_container_add(GTK_CONTAINER(item), image);
    gtk_widget_show(image);
    gtk_widget_show(item);
}

GtkWidget* ToolIcon(const char* toolName) {
    std::string key = std::string("icon") + toolName;
    GtkWidget* stored = MainState.window ? GetWidgetData(MainState.window, key.c_str()) : nullptr;
    return stored ? stored : NewImageFromFile("mouse.png");
}

void SetOkItem(const char* name) {
    GtkWidget* ok = MainPart("Ok");
    if (ok) g_object_set_data_full(G_OBJECT(ok), ItemKey, g_strdup(name), g_free);
}

void StoreButtons() {
    if (!MainState.window) return;
    g_object_set_data(G_OBJECT(MainState.window), OkKey, MainPart("Ok"));
    g_object_set_data(G_OBJECT(MainState.window), CancelKey, MainPart("BackG1"));
}

void FreeToolName(gpointer name, GClosure*) { g_free(name); }

void ReconnectEntry(GtkWidget* entry, const char* toolName) {
    if (!entry) return;
    if (PickState.entryHandler) g_signal_handler_disconnect(entry, PickState.entryHandler);
    PickState.entryHandler = g_signal_connect_data(entry, "activate", G_CALLBACK(OnPickEntryActivate), g_strdup(toolName),
                                                   FreeToolName, GConnectFlags(0));
}

GtkWidget* ReturnDialog() { return MainPart(DialogKey); }

void BackToDialog(bool sensitive) {
    GtkWidget* dialog = ReturnDialog();
    if (!dialog) return;
    if (sensitive) gtk_widget_set_sensitive(dialog, TRUE);
    gtk_widget_show(dialog);
    if (dialog->window) gdk_window_raise(dialog->window);
}

void ErrorClose(const char* text) { RunMessageDialog(nullptr, 0, 0, MainState.window, 3, 2, "%s", text); }

// After a core error other than the listed ones: the selection mode goes.
void WrongOperation() {
    ErrorClose("Wrong operation required");
    ClearSelectionMode2D();
}

// The same tool again after an error.
void RearmAfterError() {
    if (MainState.toolbarsInUse) SetUpPickTool(PickState.toolbar, PickState.toolName.c_str());
}

// After success: back to the dialog that opened the tool, when one did.
bool ReturnToOpeningDialog() {
    if (!PickState.returnToDialog) return false;
    PopToolbar(MainState.window);
    BackToDialog(true);
    PickState.returnToDialog = 0;
    return true;
}

void SetEntryText(GtkWidget* entry, const char* text) {
    if (entry && GTK_IS_ENTRY(entry)) gtk_entry_set_text(GTK_ENTRY(entry), text);
}

} // namespace

void ResetPickState(GtkWidget* window) {
    PickState.clicksNeeded = 0;
    PickState.clickCount = 0;
    GtkWidget* top = window ? gtk_widget_get_toplevel(window) : MainState.window;
    GtkWidget* area = top ? GetWidgetData(top, keys::AreaGrafica) : nullptr;
    if (area && area->window)
        gdk_window_set_cursor(area->window, static_cast<GdkCursor*>(g_object_get_data(G_OBJECT(area), keys::DefCursor)));
}

int SetUpPickTool(GtkWidget* toolbar, const char* toolName) {
    GraphicsMouse.labelMoving = 0;
    if (!toolbar || !GetWidgetData(toolbar, "labelG1")) std::printf("attenzione: labchild = NULL\n");
    const std::string name = toolName ? toolName : "";
    const ToolRow* row = nullptr;
    for (const auto& t : Tools)
        if (name.find(t.name) != std::string::npos) {
            row = &t;
            break;
        }
    if (!row) return 0;

    GtkWidget* entry = MainPart("entryG1");
    if (row->prompt && std::strcmp(row->name, "Move Labels") != 0) SetPrompt(toolbar, row->prompt);
    if (row->widgets & (EntryOn | EntryLocked)) {
        ShowPart(toolbar, "entryG1", true);
        if (entry) gtk_widget_set_sensitive(entry, (row->widgets & EntryOn) != 0);
        if (row->widgets & EntryOn) SetEntryText(entry, "");
    }
    if (row->widgets & OkOff) ShowPart(toolbar, "Ok", false);
    if (row->widgets & OkOn) ShowPart(toolbar, "Ok", true);
    if (row->widgets & PolygonOn) ShowPart(toolbar, "Close Polygon", true);
    if (row->widgets & SpinOn) {
        ShowPart(toolbar, "spinG1", true);
        if (GtkWidget* spin = MainPart("spinG1"))
            if (GTK_IS_SPIN_BUTTON(spin))
                MainState.sphereRadius = static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)));
    }
    if (row->widgets & Reconnect) ReconnectEntry(entry, name.c_str());
    if (std::strcmp(row->name, "Find") == 0) return 0;

    if (std::strcmp(row->name, "Single") == 0 && CanAddHydrogens() == 0) return 0;
    if (std::strcmp(row->name, "Move Labels") == 0) {
        MainState.interaction = 1;
        SetBusyStateRunning();
        int hidden = 0;
        const int answer = CountMovableLabels(hidden);
        RestoreBusyState();
        if (answer != 0) {
            int r = RunMessageDialog(nullptr, 0, 0, MainState.window, 1, 2, "%s", "No labels to move!");
            return r != 0 ? r : 1;
        }
        if (GtkWidget* safe = MainPart("icon_cest")) {
            ShowSafeImage(safe, hidden > 0);
            ShowPart(toolbar, "icon_cest", true);
        }
        SetPrompt(toolbar, row->prompt);
        GraphicsMouse.labelMoving = 1;
    }

    switch (row->call) {
    case Operation: SetPickOperation(row->code); break;
    case Polygon:
        PickState.polygonMode = row->code;
        StartPolygonSelection(row->code);
        break;
    case LsqSelection:
        if (PickState.selectionKind == 3) {
            PickState.polygonMode = 8;
            StartPolygonSelection(8);
        } else {
            SetPickOperation(row->code);
        }
        break;
    case NoCall: break;
    }
    if (row->clicks >= 0) PickState.clicksNeeded = row->clicks;
    if (row->mark >= 0) PickState.markMode = row->mark;
    if (std::strcmp(row->name, "OneAtom") == 0) PickState.boxCentre = 1;

    SetAreaCursor(GraphicsMouse.labelMoving ? GDK_HAND1 : GDK_CROSSHAIR);
    PickState.clickCount = 0;
    return 0;
}

void EnterPickTool(GtkWidget*, const char* toolName) {
    if (!MainState.toolbarsInUse || !MainState.window || !toolName) return;
    PickState.toolName = toolName;
    MainState.interaction = 0;
    ReplaceToolIcon(ToolIcon(toolName));
    PickState.toolbar = MainPart("toolbar_g1");
    ShowPart(PickState.toolbar, "icon_cest", false);
    StoreButtons();
    SetOkItem(toolName);
    ShowPart(PickState.toolbar, "Close Polygon", false);
    ShowPart(PickState.toolbar, "Ok", true);
    ShowPart(PickState.toolbar, "entryG1", false);
    ShowPart(PickState.toolbar, "spinG1", false);
    if (SetUpPickTool(PickState.toolbar, toolName) == 0) PushToolbar(MainState.window, "g1");
}

void PickToolCommand(GtkAction*, gpointer toolName) { EnterPickTool(nullptr, static_cast<const char*>(toolName)); }

void ContinuePickTool(gpointer restart) {
    if (!MainState.toolbarsInUse) return;
    std::string& name = PickState.toolName;
    if (restart || name.empty()) {
        SetUpPickTool(PickState.toolbar, name.c_str());
        return;
    }
    auto has = [&](const char* s) { return name.find(s) != std::string::npos; };
    if (has("Atomsp2")) {
        PopToolbar(MainState.window);
        EnterPickTool(nullptr, "Move Atoms");
        return;
    }
    if (has("Move Atoms")) name = "Move Atomsp2";
    else if (has("Tetrahedronp2")) name = "Tetrahedron";
    else if (has("Tetrahedron")) name = "Tetrahedronp2";
    else if (has("Octahedronp2")) name = "Octahedron";
    else if (has("Octahedron")) name = "Octahedronp2";
    SetOkItem(name.c_str());
    SetUpPickTool(PickState.toolbar, name.c_str());
}

void OnPickOk(GtkWidget* button, gpointer) {
    const char* item = button ? static_cast<const char*>(g_object_get_data(G_OBJECT(button), ItemKey)) : nullptr;
    const std::string tool = item ? item : PickState.toolName;
    ResetPickState(button);
    const int r = ApplyPickOperation();
    if (r != 0) {
        switch (r) {
        case 2: ErrorClose("At the least you should click on three atoms!"); break;
        case 5: ErrorClose("No atoms selected!"); break;
        case 8: ErrorClose("No atoms selected to minimize distances!"); break;
        default: WrongOperation(); break;
        }
        RearmAfterError();
        return;
    }
    if (ReturnToOpeningDialog()) return;
    if (tool.find("OneAtom") != std::string::npos) {
        PickState.boxCentre = 0;
        PopToolbar(MainState.window);
        GtkWidget* dialog = ReturnDialog();
        if (dialog) {
            gtk_widget_show(dialog);
            const char* keysC[3] = {"c0", "c1", "c2"};
            for (int i = 0; i < 3; ++i) {
                std::string text = LabelTableText(i + 1);
                if (text.size() > 60) text.resize(60);
                if (!text.empty()) SetEntryText(GetWidgetData(dialog, keysC[i]), text.c_str());
            }
            if (dialog->window) gdk_window_raise(dialog->window);
        }
    } else if (tool.find("Accept hydrogen") != std::string::npos) {
        PopToolbar(MainState.window);
    } else if (tool.find("Single") != std::string::npos) {
        PopToolbar(MainState.window);
        ContinueHydrogenDialog();
    } else {
        ContinuePickTool(nullptr);
    }
}

int ClosePolygonBusy() {
    SetBusyStateRunning();
    const int r = ClosePolygonSelection();
    RestoreBusyState();
    return r;
}

void OnClosePolygon(GtkWidget* button, gpointer) {
    const int r = ClosePolygonBusy();
    ResetPickState(button);
    if (r != 0) {
        if (r == 6) ErrorClose("No polygon!");
        else if (r == 7) ErrorClose("No atoms in the polygon!");
        else WrongOperation();
        RearmAfterError();
        return;
    }
    if (!ReturnToOpeningDialog()) ContinuePickTool(nullptr);
}

void OnPickBack(GtkWidget* button, gpointer) {
    SetStatusText(" ");
    if (MainState.depth == 0) {
        MainState.busyCurrent = MainState.busyPrevious = 1;
        ShowBusyState(1);
    }
    PopToolbar(MainState.window);
    ResetPickState(button);
    if (PickState.returnToDialog) {
        PickState.returnToDialog = 0;
        BackToDialog(true);
    }
    if (PickState.boxCentre) {
        PickState.boxCentre = 0;
        BackToDialog(false);
    }
}

void OnPeaksBack(GtkWidget* button, gpointer quit) {
    const int n = NewPeaksNotLabelled(0);
    if (n > 0) {
        if (RunMessageDialog(nullptr, 0, 0, MainState.window, 2, 4, "%d new peaks not labelled. \nOK to discard them?", n) !=
            GTK_RESPONSE_YES)
            return;
        NewPeaksNotLabelled(-1);
    }
    PopToolbar(MainState.window);
    ResetPickState(button);
    if (GPOINTER_TO_INT(quit) != 0) EndHydrogenPeaksWait();
}

void OnPickEntryActivate(GtkEntry* entry, gpointer toolName) {
    const std::string text = entry ? gtk_entry_get_text(entry) : "";
    if (text.empty()) return;
    const std::string tool = toolName ? static_cast<const char*>(toolName) : "";
    if (tool.find("Find") != std::string::npos) {
        FindAtom2D(text.c_str(), static_cast<int>(text.size()));
    } else if (tool.find("ReName") != std::string::npos && PickState.selectedLabel >= 0) {
        char status[60];
        g_snprintf(status, sizeof status, "Old name: %s          New name: %s", PickState.renameBuffer.c_str(), text.c_str());
        SetStatusText(status);
        DrawCentredLabel(PickState.selectedLabel, PickState.renameBuffer.c_str(), false);
        DrawCentredLabel(PickState.selectedLabel, text.c_str(), true);
        RenameAtom2D(PickState.selectedLabel + 1, text.c_str(), static_cast<int>(text.size()));
        PickState.renameBuffer = text.substr(0, 19);
        gtk_widget_set_sensitive(GTK_WIDGET(entry), FALSE);
    }
}

void EnterSelectionTool(GtkWidget* window, int selectionKind, int returnCode) {
    if (!MainState.toolbarsInUse || !MainState.window) return;
    PickState.toolName = "tbg1lsq";
    PickState.selectionKind = selectionKind;
    GtkWidget* owner = window ? window : MainState.window;
    if (GtkWidget* dialog = GetWidgetData(owner, DialogKey)) {
        g_object_set_data(G_OBJECT(MainState.window), DialogKey, dialog);
        gtk_widget_set_sensitive(dialog, FALSE);
        gtk_widget_hide(dialog);
    }
    const bool polygon = selectionKind == 3;
    MainState.interaction = 0;
    PickState.toolbar = MainPart("toolbar_g1");
    ReplaceToolIcon(NewImageFromFile(polygon ? "select.png" : "selects.png"));
    SetPrompt(PickState.toolbar, polygon ? "Enclose in a polygon the atoms to be selected" : "Click on atom(s) to be selected");
    PushToolbar(MainState.window, "g1");
    StoreButtons();
    SetOkItem("LSQ");
    ShowPart(PickState.toolbar, "icon_cest", false);
    ShowPart(PickState.toolbar, "entryG1", false);
    ShowPart(PickState.toolbar, "spinG1", false);
    if (polygon) {
        ShowPart(PickState.toolbar, "Close Polygon", true);
        ShowPart(PickState.toolbar, "Ok", false);
        PickState.polygonMode = 8;
        StartPolygonSelection(8);
    } else {
        ShowPart(PickState.toolbar, "Close Polygon", false);
        ShowPart(PickState.toolbar, "Ok", true);
        SetPickOperation(23);
    }
    PickState.returnToDialog = returnCode;
    PickState.clicksNeeded = 1;
    PickState.markMode = 0;
    GraphicsMouse.labelMoving = 0;
    SetAreaCursor(GDK_CROSSHAIR);
    PickState.clickCount = 0;
}

gboolean OnGraphicsButtonPress(GtkWidget* area, GdkEventButton* event, gpointer) {
    const int x = static_cast<int>(event->x), y = static_cast<int>(event->y);
    GraphicsMouse.panDrag = 0;
    // While the Fourier cube is shown a drag moves the cube from here.
    if (FourierCubeShown()) MoveFourierCube(x, y, 1);
    int hx = 0, hy = 0;
    if (TranslationHandle(hx, hy) > 0 && std::abs(x - hx) <= 25 && std::abs(y - hy) <= 25) {
        GraphicsMouse.panDrag = 1;
        if (area && area->window) {
            GdkCursor* c = gdk_cursor_new(GDK_FLEUR);
            gdk_window_set_cursor(area->window, c);
            gdk_cursor_unref(c);
        }
    }
    if (PickState.clicksNeeded == 0) return FALSE;
    GtkWidget* top = area ? gtk_widget_get_toplevel(area) : MainState.window;
    GtkWidget* button = top ? GetWidgetData(top, OkKey) : nullptr;
    PickState.selectedLabel = -1;
    GraphicsMouse.labelGrabbed = 0;
    const int picked = PickAtom(x, y);
    if (picked < 0) return FALSE;
    if (PickState.markMode != 2 && PickState.markMode != 100) DrawCrossMarker(x, y, 1 - MainState.area.background);
    ++PickState.clickCount;
    if (PickState.clickCount != PickState.clicksNeeded) return FALSE;
    auto press = [&] {
        if (button && GTK_IS_BUTTON(button)) gtk_button_clicked(GTK_BUTTON(button));
    };
    switch (PickState.markMode) {
    case 0:
        if (PickState.selectionKind > 10) press();
        break;
    case 1: press(); break;
    case 2: {
        press();
        PickState.renameBuffer = CoreAtomLabel(picked).substr(0, 19);
        if (GtkWidget* entry = MainPart("entryG1")) {
            SetEntryText(entry, PickState.renameBuffer.c_str());
            gtk_widget_set_sensitive(entry, TRUE);
        }
        PickState.selectedLabel = picked - 1;
        if (GuiState.LabelToggle) DrawCentredLabel(PickState.selectedLabel, PickState.renameBuffer.c_str(), true);
        break;
    }
    case 100:
        press();
        PickState.selectedLabel = picked - 1;
        GraphicsMouse.labelGrabbed = 1;
        GraphicsMouse.dropX = x;
        GraphicsMouse.dropY = y;
        if (area && area->window) {
            GdkCursor* c = gdk_cursor_new(GDK_HAND2);
            gdk_window_set_cursor(area->window, c);
            gdk_cursor_unref(c);
        }
        break;
    default: break;
    }
    return FALSE;
}

GtkWidget* ShowPickReportWindow(const std::string& title, const std::vector<std::string>& lines) {
    GtkWidget* window = gtk_dialog_new_with_buttons(title.c_str(), MainState.window ? GTK_WINDOW(MainState.window) : nullptr,
                                                    GTK_DIALOG_DESTROY_WITH_PARENT, GTK_STOCK_CLOSE, GTK_RESPONSE_CLOSE,
                                                    nullptr);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_create_tag(buffer, "Monospace", "family", "monospace", nullptr);
    GtkTextIter it;
    gtk_text_buffer_get_end_iter(buffer, &it);
    for (const std::string& line : lines) {
        gtk_text_buffer_insert_with_tags_by_name(buffer, &it, line.c_str(), -1, "Monospace", nullptr);
        gtk_text_buffer_insert(buffer, &it, "\n", -1);
    }
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(window)->vbox), view, TRUE, TRUE, 4);
    g_object_set_data(G_OBJECT(window), "text", view);
    g_signal_connect(window, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show_all(window);
    return window;
}

void InstallPickToolServices() {
    PickDialogServices.ChooseSpecies = [] { return static_cast<int32_t>(std::max(0, ShowReLabelDialog())); };
    PickDialogServices.AskRingCaseAndBondLength = [](int32_t code) {
        return static_cast<int32_t>(AskRingCaseAndBondLength(code));
    };
    PickDialogServices.AskRenumbering = [](std::string& prefix) {
        char buffer[70] = {};
        const int first = ShowReNumberDialog(buffer, static_cast<int>(sizeof buffer));
        prefix = buffer;
        return static_cast<int32_t>(first);
    };
    Pick2DServices.ShowTextWindow = [](const std::string& title, const std::vector<std::string>& lines) {
        if (MainState.guiUp) ShowPickReportWindow(title, lines);
    };
    Pick2DServices.ChooseColour = [](int32_t& colour, int32_t& mode) {
        colour = 0;
        mode = 1;
    };
    PickDialogServices.EditAtomOccupancy = [](const std::string& label, std::array<std::string, 5>& species,
                                              std::array<float, 5>& occupancies) {
        constexpr int field = 5;
        char table[5 * field];
        std::memset(table, ' ', sizeof table);
        int rows = 0;
        for (int k = 0; k < 5; ++k) {
            std::memcpy(table + k * field, species[std::size_t(k)].c_str(), std::min<std::size_t>(species[std::size_t(k)].size(), field));
            if (k == 0 || occupancies[std::size_t(k)] > 0) rows = k + 1;
        }
        float occ[5];
        for (int k = 0; k < 5; ++k) occ[k] = occupancies[std::size_t(k)];
        const int r = EditAtomOccupancies(label.c_str(), table, occ, rows, static_cast<int>(label.size()), field);
        if (r != 1) return static_cast<int32_t>(r);
        for (int k = 0; k < 5; ++k) {
            std::string s(table + k * field, strnlen(table + k * field, field));
            while (!s.empty() && s.back() == ' ') s.pop_back();
            species[std::size_t(k)] = s;
            occupancies[std::size_t(k)] = occ[k];
        }
        return static_cast<int32_t>(r);
    };
}

} // namespace vek
