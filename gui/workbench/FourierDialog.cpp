#include "gui/workbench/FourierDialog.h"

#include "core/gui_bridge/FourierEntries.h"
#include "core/gui_bridge/ViewPan.h"
#include "core/model/Display2D.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/HelpAndReports.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"

#include <cstdio>

namespace vek {

namespace {

GtkWidget* Dialog = nullptr;

GtkWidget* Spin(GtkWidget* box) { return GetWidgetData(box, keys::Spin); }

void Redraw() {
    DrawFourierCube();
    if (!Refresh2DModel()) (void)InvalidatePlotWindow();
}

void OnTypeToggled(GtkToggleButton* button, gpointer type) {
    if (gtk_toggle_button_get_active(button)) FourierRequest.Type = GPOINTER_TO_INT(type);
}

void OnCubeToggled(GtkToggleButton* button, gpointer) {
    Display2DState.RegionMode = gtk_toggle_button_get_active(button) ? 1 : -1;
    Display2DState.CubeShiftX = Display2DState.CubeShiftY = 0;
    Redraw();
}

void OnEdgeChanged(GtkSpinButton* spin, gpointer) {
    Display2DState.CubeEdge = static_cast<float>(gtk_spin_button_get_value(spin));
    Display2DState.RegionMode = 0;
    Redraw();
}

void CloseDialog(GtkWidget* d) {
    gtk_widget_hide(d);
    PopWindow();
}

void OnGo(GtkButton*, gpointer d) {
    GtkWidget* dialog = static_cast<GtkWidget*>(d);
    FourierRequest.Peaks = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(Spin(GetWidgetData(dialog, "add"))));
    // Fixed point, rounded half up: a level of 2.0 arrives as 20.
    FourierRequest.Level =
        static_cast<int32_t>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(Spin(GetWidgetData(dialog, "level")))) * 10.0 + 0.5);
    FourierRequest.ViewMap = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(GetWidgetData(dialog, "ifViewmap"))) ? 1 : 0;
    FourierRequest.Region = Display2DState.RegionMode;
    FourierRequest.Last = 0;
    FourierRequest.GridStep =
        static_cast<int32_t>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(Spin(GetWidgetData(dialog, "step")))) * 100.0 + 0.5);
    CloseDialog(dialog);
    SetBusyStateRunning();
    MainState.interaction = 0;
    int32_t status = 0;
    RunFourierFromDialog(status, FourierRequest);
    MainState.interaction = 1;
    Display2DState.RegionMode = -1;
    // The Fourier procedure leaves the indicator alone: it comes back here
    // whatever the outcome.
    RestoreBusyState();
    (void)status;
    Redraw();
}

void OnCancel(GtkButton*, gpointer d) {
    CloseDialog(static_cast<GtkWidget*>(d));
    Display2DState.RegionMode = -1;
    Redraw();
}

void OnHelp(GtkButton*, gpointer) { ShowHelpPage("Refine.html#fourier"); }

GtkWidget* TypeRadio(GtkWidget* dialog, GtkWidget* box, GtkWidget* group, const char* label, const char* key, int type) {
    GtkWidget* b = group ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group), label)
                         : gtk_radio_button_new_with_label(nullptr, label);
    gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(dialog), key, b);
    g_signal_connect(b, "toggled", G_CALLBACK(OnTypeToggled), GINT_TO_POINTER(type));
    return b;
}

FrameStyle FourierFrameStyle() {
    FrameStyle style;
    style.styled = true;
    style.left = style.right = style.top = style.bottom = 6;
    return style;
}

} // namespace

GtkWidget* NewFourierTypeFrame(GtkWidget* d) {
    GtkWidget* typeFrame = NewStyledFrame("Fourier type", FourierFrameStyle());
    GtkWidget* types = gtk_vbox_new(FALSE, 2);
    gtk_container_add(GTK_CONTAINER(GetWidgetData(typeFrame, keys::Align)), types);
    GtkWidget* obs = TypeRadio(d, types, nullptr, "Observed", "obs", 1);
    GtkWidget* two = TypeRadio(d, types, obs, "2*Fobs - Fcalc", "2fobs", 2);
    TypeRadio(d, types, obs, "Fobs - Fcalc", "fobs", 3);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(two), TRUE);
    return typeFrame;
}

GtkWidget* NewFourierConditionsFrame(GtkWidget* d) {
    GtkWidget* condFrame = NewStyledFrame("Fourier conditions", FourierFrameStyle());
    GtkWidget* conds = gtk_vbox_new(FALSE, 2);
    gtk_container_add(GTK_CONTAINER(GetWidgetData(condFrame, keys::Align)), conds);
    GtkSizeGroup* labels = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
    GtkWidget* add = NewLabelledSpinButton("Peaks to add", 0, false, 1, 3000, 1, 1);
    GtkWidget* level = NewLabelledSpinButton("Level (electrons / Ang^3)", 1, false, 0, 100, 2, 0.1);
    for (GtkWidget* row : {add, level}) {
        gtk_size_group_add_widget(labels, GetWidgetData(row, keys::Label));
        gtk_box_pack_start(GTK_BOX(conds), row, FALSE, FALSE, 0);
    }
    g_object_unref(labels);
    g_object_set_data(G_OBJECT(d), "add", add);
    g_object_set_data(G_OBJECT(d), "level", level);
    return condFrame;
}

namespace {

GtkWidget* BuildFourierDialog() {
    GtkWidget* d = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(d), "Fourier Synthesis");
    gtk_container_set_border_width(GTK_CONTAINER(d), 10);
    GtkWidget* content = GTK_DIALOG(d)->vbox;
    gtk_container_set_border_width(GTK_CONTAINER(content), 4);

    GtkWidget* info = gtk_label_new(" ");
    gtk_misc_set_alignment(GTK_MISC(info), 0, 0.5f);
    gtk_box_pack_start(GTK_BOX(content), info, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(d), "info", info);

    GtkWidget* hbox1 = gtk_hbox_new(FALSE, 10);
    gtk_box_pack_start(GTK_BOX(content), hbox1, FALSE, FALSE, 20);
    g_object_set_data(G_OBJECT(d), "hbox1", hbox1);
    gtk_box_pack_start(GTK_BOX(hbox1), NewFourierTypeFrame(d), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(hbox1), NewFourierConditionsFrame(d), TRUE, TRUE, 0);

    const FrameStyle style = FourierFrameStyle();
    GtkWidget* frame2 = NewStyledFrame("Fourier space", style);
    g_object_set_data(G_OBJECT(d), "frame2", frame2);
    GtkWidget* table = gtk_table_new(2, 3, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 10);
    gtk_container_add(GTK_CONTAINER(GetWidgetData(frame2, keys::Align)), table);
    GtkWidget* cell = gtk_radio_button_new_with_label(nullptr, "Unit Cell");
    GtkWidget* cube = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(cell), "Cube");
    GtkWidget* viewMap = gtk_check_button_new_with_label("View Fourier map");
    GtkWidget* edge = NewLabelledSpinButton("Cube edge", 2, false, 0.1, 10, 2, 0.01);
    GtkWidget* step = NewLabelledSpinButton("Grid Step", 2, false, 0.1, 0.5, 0.2, 0.01);
    gtk_entry_set_width_chars(GTK_ENTRY(Spin(edge)), 6);
    gtk_entry_set_width_chars(GTK_ENTRY(Spin(step)), 6);
    gtk_table_attach_defaults(GTK_TABLE(table), cell, 0, 1, 0, 1);
    gtk_table_attach_defaults(GTK_TABLE(table), cube, 0, 1, 1, 2);
    gtk_table_attach_defaults(GTK_TABLE(table), viewMap, 2, 3, 0, 1);
    gtk_table_attach_defaults(GTK_TABLE(table), edge, 2, 3, 1, 2);
    gtk_table_attach_defaults(GTK_TABLE(table), step, 1, 2, 1, 2);
    g_object_set_data(G_OBJECT(d), "unitcell", cell);
    g_object_set_data(G_OBJECT(d), "ifcubo", cube);
    g_object_set_data(G_OBJECT(d), "ifViewmap", viewMap);
    g_object_set_data(G_OBJECT(d), "edge", edge);
    g_object_set_data(G_OBJECT(d), "step", step);
    gtk_widget_set_sensitive(edge, FALSE);
    gtk_widget_set_sensitive(step, FALSE);
    g_signal_connect(cube, "toggled", G_CALLBACK(SensitiveWhenActive), edge);
    g_signal_connect(cube, "toggled", G_CALLBACK(SensitiveWhenActive), step);
    g_signal_connect(cube, "toggled", G_CALLBACK(OnCubeToggled), nullptr);
    g_signal_connect(Spin(edge), "value-changed", G_CALLBACK(OnEdgeChanged), nullptr);
    gtk_box_pack_start(GTK_BOX(content), frame2, FALSE, FALSE, 0);

    GtkWidget* buttons = gtk_hbutton_box_new();
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_SPREAD);
    GtkWidget* help = NewImageButton("   _Help", "help.png");
    GtkWidget* go = NewImageButton(nullptr, "go.png");
    GtkWidget* cancel = NewImageButton("_Cancel", "cancel.png");
    for (GtkWidget* b : {help, go, cancel}) gtk_box_pack_start(GTK_BOX(buttons), b, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->action_area), buttons, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(d), "button3", help);
    g_object_set_data(G_OBJECT(d), "button1", go);
    g_object_set_data(G_OBJECT(d), "button2", cancel);
    g_object_set_data(G_OBJECT(d), "cancel_button", cancel);
    g_signal_connect(help, "clicked", G_CALLBACK(OnHelp), nullptr);
    g_signal_connect(go, "clicked", G_CALLBACK(OnGo), d);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnCancel), d);
    g_signal_connect(d, "delete_event", G_CALLBACK(ClickStoredButtonOnDelete), const_cast<char*>("cancel_button"));
    gtk_widget_show_all(content);
    gtk_widget_show_all(GTK_DIALOG(d)->action_area);
    return d;
}

} // namespace

GtkWidget* FourierDialogWindow() { return Dialog; }

bool FourierCubeFrame(int& x, int& y, int& width, int& height) {
    const auto& D = Display2D;
    if (!FourierCubeShown() || D.PlotScaleX <= 0 || D.PlotScaleY <= 0) return false;
    width = static_cast<int>(Display2DState.CubeEdge * D.PlotScaleX + 0.5f);
    height = static_cast<int>(Display2DState.CubeEdge * D.PlotScaleY + 0.5f);
    x = (D.DeviceRect[0] + D.DeviceRect[2]) / 2 + Display2DState.CubeShiftX - width / 2;
    y = (D.DeviceRect[1] + D.DeviceRect[3]) / 2 + Display2DState.CubeShiftY - height / 2;
    return true;
}

void DrawFourierCube() { SetFourierCubeOverlay(FourierCubeShown() ? 1 : 0); }

bool FourierCubeShown() { return Dialog && GTK_WIDGET_VISIBLE(Dialog) && Display2DState.RegionMode >= 0; }

void OpenFourierDialog() {
    int32_t atoms = 0, peaks = 0, status = 0;
    PrepareFourier(atoms, peaks, status);
    if (status != 0) return;
    if (!Dialog) {
        Dialog = BuildFourierDialog();
        g_object_add_weak_pointer(G_OBJECT(Dialog), reinterpret_cast<gpointer*>(&Dialog));
    }
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(Dialog), GTK_WINDOW(MainState.window));
    const bool shown = GTK_WIDGET_VISIBLE(Dialog);
    gtk_widget_show(Dialog);
    gtk_window_present(GTK_WINDOW(Dialog));
    if (!shown) PushWindow(Dialog);
    char text[64];
    std::snprintf(text, sizeof text, "Info: %d atoms in current model", atoms);
    gtk_label_set_text(GTK_LABEL(GetWidgetData(Dialog, "info")), text);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Spin(GetWidgetData(Dialog, "add"))), peaks);
    GtkSpinButton* edge = GTK_SPIN_BUTTON(Spin(GetWidgetData(Dialog, "edge")));
    const double longest = MaxCellEdge();
    gtk_spin_button_set_range(edge, 0.1, longest > 0.1 ? longest : 0.1);
    const int32_t region = Display2DState.RegionMode;
    gtk_spin_button_set_value(edge, Display2DState.CubeEdge);
    Display2DState.RegionMode = region; // setting the edge is no user change
    GtkWidget* choice = GetWidgetData(Dialog, region > 0 ? "ifcubo" : "unitcell");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(choice), TRUE);
}

void InstallFourierDialog() { ProcedureDialogs.FourierDialog = OpenFourierDialog; }

} // namespace vek
