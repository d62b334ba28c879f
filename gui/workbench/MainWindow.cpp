// The workbench's main window and the services around it.
#include "gui/workbench/MainWindow.h"

#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/SmallUtils.h"
#include "gui/toolkit/UiBuilder.h"
#include "gui/toolkit/Widgets.h"
#include "core/data/PlotSets.h"
#include "core/gui_bridge/ProjectActions.h"
#include "core/gui_bridge/LeastSquaresLaunch.h"
#include "core/model/Display2D.h"
#include "core/run/RunDriver.h"
#include "gui/workbench/Artwork.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/MainWindowTables.h"
#include "gui/workbench/KeyboardShortcuts.h"
#include "core/util/Gateway.h"
#include "gui/workbench/GraphicsMouse.h"
#include "gui/workbench/PickTool.h"
#include "gui/workbench/ContourMap.h"
#include "gui/workbench/MapViewerLaunch.h"
#include "gui/workbench/MessageArea.h"
#include "gui/workbench/UpdateCheck.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/services/PlotCanvas.h"
#include "gui/services/Shell.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vek {

MainWindowStateBlock MainState;

void MainWindowStateBlock::Reset() {
    for (auto*& a : indicator)
        if (a) {
            g_object_unref(a);
            a = nullptr;
        }
    if (welcome) cairo_surface_destroy(welcome);
    *this = MainWindowStateBlock{};
}

namespace {

void Drain() {
    while (gtk_events_pending()) gtk_main_iteration();
}

GtkWidget* Part(const char* key) { return MainState.window ? GetWidgetData(MainState.window, key) : nullptr; }

GtkActionGroup* Actions() {
    return MainState.window
               ? static_cast<GtkActionGroup*>(g_object_get_data(G_OBJECT(MainState.window), keys::ActionGroup))
               : nullptr;
}

GtkAction* ActionNamed(const char* name) {
    GtkActionGroup* g = Actions();
    return (g && name) ? gtk_action_group_get_action(g, name) : nullptr;
}

void LogToConsole(const gchar*, GLogLevelFlags, const gchar* message, gpointer) { std::printf("%s\n", message); }

int MeasureWidth(const PangoFontDescription* font, const char* text) {
    PangoContext* ctx = gdk_pango_context_get();
    PangoLayout* layout = pango_layout_new(ctx);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text, -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    g_object_unref(ctx);
    return w;
}

std::string CurrentToolbarName() { return MainState.toolbarNames[static_cast<std::size_t>(MainState.toolbarTop)]; }

GtkWidget* ToolbarBox(const std::string& name) {
    GtkWidget* tb = Part(name.c_str());
    return tb ? GetWidgetData(tb, keys::HBox) : nullptr;
}

const char* ActionNameOf(GtkWidget* proxy) {
    GtkAction* a = gtk_widget_get_action(proxy);
    return a ? gtk_action_get_name(a) : nullptr;
}

// Code t for one top-level menu item.
int TopLevelCode(const char* name, int c) {
    if (c != 1) return c;
    if (std::strstr(name, "Solve") && MainState.runDisplayMode != 2) return 2;
    if (std::strstr(name, "View") && MainState.runDisplayMode == 2) return 2;
    return -1;
}

// Sets an action by code and advances the index when the action exists.
void ApplyActionSensitivity(int code, GtkWidget* item, int& index) {
    const char* name = ActionNameOf(item);
    GtkAction* action = ActionNamed(name);
    if (!action) return;
    bool s = false;
    std::size_t i = static_cast<std::size_t>(std::min(index, 149));
    switch (code) {
    case -3: s = MainState.toolbarStackVector[i]; break;
    case -2: s = MainState.menuLevels[static_cast<std::size_t>(std::clamp(MainState.depth, 0, 4))][i]; break;
    case -1: s = MainState.menuLevels[0][i]; break;
    case 0: s = false; break;
    default: s = code >= 2; break;
    }
    gtk_action_set_sensitive(action, s);
    ++index;
}

std::vector<GtkWidget*> Children(GtkWidget* container) {
    std::vector<GtkWidget*> out;
    if (!container || !GTK_IS_CONTAINER(container)) return out;
    GList* list = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* l = list; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return out;
}

void OnBusyIconPressImpl() {
    GtkWidget* top = MainState.windowStack[static_cast<std::size_t>(std::clamp(MainState.depth, 0, 4))];
    if (!top) top = MainState.window;
    if (top) gtk_window_present(GTK_WINDOW(top));
}

gboolean OnBusyIconPress(GtkWidget*, GdkEventButton*, gpointer) {
    OnBusyIconPressImpl();
    return TRUE;
}

gboolean OnMainWindowState(GtkWidget*, GdkEventWindowState* event, gpointer) {
    const int bits = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
    if (event->changed_mask & bits) WorkbenchConfig.maximised = (event->new_window_state & bits) ? 1 : 0;
    return FALSE;
}

gboolean OnMainWindowDelete(GtkWidget*, GdkEvent*, gpointer) {
    ExitCommand(nullptr, const_cast<char*>("forced"));
    return TRUE;
}

void OnQuitButton(GtkButton*, gpointer) {
    MainState.exitFromButton = true;
    ExitCommand(nullptr, const_cast<char*>("Exit"));
}

void OnGuiButton(GtkButton*, gpointer) {
    MainState.runDisplayMode = 0;
    if (GtkWidget* w = Part(keys::CloseBox)) gtk_widget_hide(w);
    if (GtkWidget* w = Part(keys::HBoxSotto)) gtk_widget_show(w);
    if (GtkWidget* w = Part(keys::MenuBar)) gtk_widget_show(w);
    if (GtkWidget* w = ToolbarBox("toolbar_main")) gtk_widget_show(w);
    MainState.toolbarsInUse = 1;
    if (MainState.window) gtk_widget_queue_draw(MainState.window);
}

void OnCommandButton(GtkButton* button, gpointer) {
    RunMessageDialog(nullptr, 0, 0, MainState.window, 0, 1, "%s is not available in this build.",
                     gtk_widget_get_name(GTK_WIDGET(button)));
}

void OnSwitchImages(GtkWidget* box, GdkEventButton*, gpointer pressed) {
    auto* image = GTK_IMAGE(gtk_bin_get_child(GTK_BIN(box)));
    auto* icon = static_cast<GdkPixbuf*>(g_object_get_data(G_OBJECT(box), GPOINTER_TO_INT(pressed) ? keys::Icon2 : keys::Icon1));
    if (icon) gtk_image_set_from_pixbuf(image, icon);
}

} // namespace

gboolean ClickStoredButtonOnDelete(GtkWidget* dialog, GdkEvent*, gpointer key) {
    if (GtkWidget* b = GetWidgetData(dialog, static_cast<const char*>(key))) gtk_button_clicked(GTK_BUTTON(b));
    return TRUE;
}

std::string ArtworkDirectory(const ProgramConfig& c) {
    std::string base = c.configDir.empty() ? UserConfigDirectory() : c.configDir;
    return base + "/pixmaps-" + c.version;
}


// ---------------------------------------------------------------- commands

void ContourToolbarCommand(GtkAction*, gpointer) { PushToolbar(MainState.window, "contour"); }
void UpdateCheckCommand(GtkAction*, gpointer) {
    int version = 0;
    int result = CheckForUpdates(WorkbenchConfig, MainState.window, false, &version, true);
    char text[32] = "17.10";
    if (result > 0 && version > 0) g_snprintf(text, sizeof text, "%d.%2.2d", version / 100, version % 100);
    int automatic = WorkbenchConfig.autoUpdate;
    UpdateNotice(MainState.window, result, automatic, text);
    WorkbenchConfig.autoUpdate = automatic;
    WorkbenchConfig.SaveSettingsLine();
}

void AboutCommand(GtkAction*, gpointer) { ShowAboutBox(MainState.window); }

void LeastSquaresMenuCommand(GtkAction*, gpointer) { LeastSquaresCommand(); }

void PickSpinChanged(GtkSpinButton* spin, gpointer) {
    MainState.sphereRadius = static_cast<float>(gtk_spin_button_get_value(spin));
}

int ExitCommand(GtkAction*, gpointer callerWord) {
    const char* caller = static_cast<const char*>(callerWord);
    char* title = g_strdup_printf("%s Exit", WorkbenchConfig.displayName);
    int answer = RunMessageDialog(title, 0, 0, MainState.window, 2, 4, "%s",
                                  "\nDo you really want\nstop the program?\n");
    g_free(title);
    if (answer != GTK_RESPONSE_YES) return answer;
    if (DisplayKeys.rotationActive) { // the continuous 2D rotation ends at its next poll
        DisplayKeys.rotationActive = 0;
        GuiState.RunActionCode = 1;
    }
    if (MainState.window) {
        int x = -1, y = -1;
        gtk_window_get_position(GTK_WINDOW(MainState.window), &x, &y);
        if (x >= 0 && y >= 0) {
            WorkbenchConfig.windowX = x;
            WorkbenchConfig.windowY = y;
            WorkbenchConfig.SaveSettingsLine();
        }
    }
    GtkWidget* closeBox = Part(keys::CloseBox);
    bool closeBoxVisible = closeBox && GTK_WIDGET_VISIBLE(closeBox);
    if (caller && std::strstr(caller, "forced") && !closeBoxVisible &&
        (!MainState.toolbarsInUse || CurrentToolbarName().find("main") == std::string::npos)) {
        CoreExit();
        std::remove("tmp.tmp");
        std::printf("Program killed by user\n");
        std::fflush(stdout);
        std::exit(1);
    }
    int status = 0;
    CloseCurrentProject(status);
    GuiSide.GuiCommand = status;
    if (status == 0 && gtk_main_level() > 0) gtk_main_quit();
    return answer;
}

// ---------------------------------------------------------------- start-up

int InitGui(ProgramConfig& config) {
    std::vector<char*> argv;
    for (auto& a : config.gtkArgv) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(config.gtkArgv.size());
    char** argvp = argv.data();
    if (!gtk_init_check(&argc, &argvp)) {
        std::printf("GUI cannot be inizialized\n");
        return -1;
    }
    g_log_set_handler("Gtk", G_LOG_LEVEL_WARNING, LogToConsole, nullptr);
    g_log_set_handler("GLib-GObject", G_LOG_LEVEL_WARNING, LogToConsole, nullptr);
    gtk_widget_set_default_colormap(gdk_screen_get_system_colormap(gdk_screen_get_default()));
    PangoFontDescription* system = GetSystemFont();
    char* systemText = pango_font_description_to_string(system);
    gtk_settings_set_string_property(gtk_settings_get_default(), "gtk-font-name", systemText, "XProperty");
    std::string rcFile = std::filesystem::path(config.programDir).parent_path().string() + "/etc/gtk-2.0/gtkrc";
    if (std::filesystem::exists(rcFile)) gtk_rc_parse(rcFile.c_str());
    char* rc = g_strdup_printf("style \"user-font\" { font_name=\"%s\" \n} \nclass \"*\" style \"user-font\"", systemText);
    gtk_rc_parse_string(rc);
    g_free(rc);
    g_type_class_unref(g_type_class_ref(GTK_TYPE_BUTTON));
    g_type_class_unref(g_type_class_ref(GTK_TYPE_IMAGE_MENU_ITEM));
    g_object_set(gtk_settings_get_default(), "gtk-button-images", TRUE, "gtk-menu-images", TRUE, nullptr);
    int iw = 16, ih = 16;
    if (gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &iw, &ih)) {
        config.menuIconWidth = iw;
        config.menuIconHeight = ih;
    }
    // Text font: kept when fixed-width ("m" and "l" equally wide).
    PangoFontDescription* mono = pango_font_description_copy(system);
    pango_font_description_set_family(mono, "Monospace");
    std::string text = config.textFont;
    if (text.size() < 2 || text == "*") {
        text = pango_font_description_to_string(mono);
    } else {
        PangoFontDescription* f = pango_font_description_from_string(text.c_str());
        if (MeasureWidth(f, "m") != MeasureWidth(f, "l")) {
            char* m = pango_font_description_to_string(mono);
            text = m;
            g_free(m);
        }
        pango_font_description_free(f);
    }
    config.textFont = text;
    std::string plot = config.plotFont;
    if (plot.size() <= 1 || plot == "*") {
        PangoFontDescription* p = pango_font_description_copy(system);
        pango_font_description_set_size(p, 10240);
        pango_font_description_set_weight(p, PANGO_WEIGHT_BOLD);
        char* s = pango_font_description_to_string(p);
        plot = s;
        g_free(s);
        pango_font_description_free(p);
    }
    config.plotFont = plot;
    config.uiFont = systemText;
    config.SaveFontLines();
    pango_font_description_free(mono);

    std::string art = ArtworkDirectory(config);
    if (EnsureArtwork(art)) AddPixmapDirectoryFront(art);
    std::string installed = config.installDataDir + "/pixmaps";
    if (std::filesystem::is_directory(installed)) AddPixmapDirectoryFront(installed);

    gtk_rc_parse_string("style \"vek-window\" {    bg[NORMAL] = \"#e6e6e6\"\n   bg[INSENSITIVE] = \"#b6b6b6\"\n"
                        "   bg[PRELIGHT] = \"#f6f6f6\"\n   fg[PRELIGHT] = \"#000000\"\n   bg[SELECTED] = \"#f6f6f6\"\n"
                        "   bg[ACTIVE] = \"#f6f6f6\"\n}\nclass \"GtkWidget\" style \"vek-window\"");
    gtk_rc_parse_string("style \"vek-window-liste\" {    base[SELECTED] = \"#004080\"\n   text[SELECTED] = \"#ffffff\"\n"
                        "   base[PRELIGHT] = \"#004080\"\n   text[PRELIGHT] = \"#ffffff\"\n"
                        "   base[ACTIVE] = \"#004080\"\n   text[ACTIVE] = \"#ffffff\"\n}\n"
                        "class \"GtkTreeView\" style \"vek-window-liste\"");
    rc = g_strdup_printf("style \"user-font\" { font_name=\"%s\" \n} \nclass \"*\" style \"user-font\"",
                         config.uiFont.c_str());
    gtk_rc_parse_string(rc);
    g_free(rc);
    g_free(systemText);
    pango_font_description_free(system);
    return 0;
}

int InitGui() { return InitGui(WorkbenchConfig); }

void ReloadFontByRole(char role) {
    auto reload = [](PangoFontDescription*& font, const std::string& text, int* width, int* height) {
        if (font) pango_font_description_free(font);
        font = pango_font_description_from_string(text.c_str());
        if (width && height) GetFontCharSize(font, width, height);
    };
    switch (role) {
    case 'N': reload(GuiFonts.FixedFont, WorkbenchConfig.textFont, &GuiFonts.FixedCharWidth, &GuiFonts.FixedLineHeight); break;
    case 'P': reload(GuiFonts.PlotFont, WorkbenchConfig.plotFont, &GuiFonts.PlotCharWidth, &GuiFonts.PlotLineHeight); break;
    case 'U': {
        PangoFontDescription* f = pango_font_description_from_string(WorkbenchConfig.uiFont.c_str());
        SetInterfaceFont(f);
        pango_font_description_free(f);
        break;
    }
    default: break;
    }
}

std::string GetFixedFontName() { return WorkbenchConfig.textFont; }
std::string GetInterfaceFontName() { return WorkbenchConfig.uiFont; }

// ---------------------------------------------------------------- construction

void UpdateRecentProjects(GtkWidget* window) {
    auto* group = static_cast<GtkActionGroup*>(g_object_get_data(G_OBJECT(window), keys::ActionGroup));
    if (!group) return;
    for (int i = 1; i <= WorkbenchConfig.recentCount && i <= 5; ++i) {
        std::string name = "recent" + std::to_string(i);
        GtkAction* a = gtk_action_group_get_action(group, name.c_str());
        if (!a) continue;
        const std::string& p = WorkbenchConfig.recentProjects[static_cast<std::size_t>(i - 1)];
        char* utf8 = g_utf8_validate(p.c_str(), -1, nullptr) ? g_strdup(p.c_str())
                                                              : g_convert(p.c_str(), -1, "UTF-8", "ISO-8859-1",
                                                                          nullptr, nullptr, nullptr);
        g_object_set(a, "label", utf8, nullptr);
        g_free(utf8);
        gtk_action_set_visible(a, TRUE);
    }
}

void UpdateRecentProjectsIfUp() {
    if (MainState.guiUp && MainState.window) UpdateRecentProjects(MainState.window);
}

void DrawWelcomePictureIfUp() {
    if (MainState.guiUp) DrawWelcomePicture();
}

static void BuildToolItems(const ToolbarTable& table, GtkUIManager* ui, GtkWidget* window, GtkWidget* toolbar) {
    std::string path = std::string("/") + table.name + "/";
    for (int i = 0; i < table.count; ++i) {
        const UiItemRecord& r = table.items[i];
        if (IsBlankOrNull(r.name)) continue;
        GtkWidget* item = gtk_ui_manager_get_widget(ui, (path + r.name).c_str());
        if (!item || !GTK_IS_TOOL_ITEM(item)) continue;
        int kind = std::abs(r.kind);
        if (kind > 100) kind -= 100;
        gpointer data = r.data == -2 ? static_cast<gpointer>(window)
                        : r.data == -1 ? const_cast<char*>(r.name) : reinterpret_cast<gpointer>(r.data);
        GtkWidget* widget = nullptr;
        GtkWidget* stored = nullptr;
        switch (kind) {
        case 5: {
            std::vector<std::string> parts;
            SplitByComma(r.icon ? r.icon : "", parts);
            double v[5] = {0, 0, 0, 1, 1};
            for (std::size_t k = 0; k < 5 && k < parts.size(); ++k) v[k] = g_ascii_strtod(parts[k].c_str(), nullptr);
            GtkObject* adj = gtk_adjustment_new(v[1], v[2], v[3], v[4], v[4] * 10, 0);
            widget = gtk_spin_button_new(GTK_ADJUSTMENT(adj), v[4], 2);
            gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(widget), TRUE);
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(widget), v[1]);
            if (v[0] > 0) gtk_widget_set_size_request(widget, 80, 24);
            if (r.callback) {
                gulong id = g_signal_connect(widget, "value-changed", r.callback, data);
                g_object_set_data(G_OBJECT(widget), keys::Handler, GSIZE_TO_POINTER(id));
            }
            break;
        }
        case 7: {
            widget = NewImageButton(r.label, r.icon);
            gtk_button_set_relief(GTK_BUTTON(widget), GTK_RELIEF_NONE);
            GTK_WIDGET_UNSET_FLAGS(widget, GTK_CAN_FOCUS);
            if (r.tooltip) gtk_widget_set_tooltip_text(widget, r.tooltip);
            gtk_widget_set_name(widget, r.name);
            if (r.callback) g_signal_connect(widget, "clicked", r.callback, data);
            break;
        }
        case 12: {
            widget = NewStyledLabel(r.label ? r.label : " ", nullptr, 1.1f, false);
            break;
        }
        case 13: widget = gtk_entry_new(); break;
        case 47: {
            std::vector<std::string> parts;
            SplitByComma(r.icon ? r.icon : "", parts);
            GdkPixbuf* a = LoadPixbuf(parts.size() > 0 ? parts[0].c_str() : nullptr);
            GdkPixbuf* b = LoadPixbuf(parts.size() > 1 ? parts[1].c_str() : nullptr);
            widget = gtk_event_box_new();
            gtk_container_set_border_width(GTK_CONTAINER(widget), 0);
            gtk_container_add(GTK_CONTAINER(widget), gtk_image_new_from_pixbuf(a));
            g_object_set_data_full(G_OBJECT(widget), keys::Icon1, a, g_object_unref);
            g_object_set_data_full(G_OBJECT(widget), keys::Icon2, b, g_object_unref);
            gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
            if (r.tooltip) gtk_widget_set_tooltip_text(widget, r.tooltip);
            GCallback handler = r.callback ? r.callback : G_CALLBACK(OnSwitchImages);
            g_signal_connect(widget, "button_press_event", handler, GINT_TO_POINTER(1));
            g_signal_connect(widget, "button_release_event", handler, GINT_TO_POINTER(0));
            break;
        }
        case 50: widget = NewImageFromFile(r.icon); break;
        case 52: {
            widget = NewTitledFrame(" ");
            stored = GetWidgetData(widget, keys::Label);
            PangoFontDescription* f = GetSystemFont();
            pango_font_description_set_weight(f, static_cast<PangoWeight>(900));
            gtk_widget_modify_font(stored, f);
            pango_font_description_free(f);
            break;
        }
        case 80: gtk_tool_item_set_expand(GTK_TOOL_ITEM(item), TRUE); break;
        default: break;
        }
        if (!widget) continue;
        gtk_widget_show_all(widget);
        gtk_widget_set_visible(item, r.kind > 0);
        gtk_container_add(GTK_CONTAINER(item), widget);
        if (!stored) stored = widget;
        g_object_set_data(G_OBJECT(window), r.name, stored);
        g_object_set_data(G_OBJECT(toolbar), r.name, stored);
    }
}

GtkWidget* CreateMainWindow(int width, int height) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    MainState.window = window;
    SetToolkitMainWindow(window);
    g_object_set_data(G_OBJECT(window), keys::MainWindow, window);
    gtk_window_set_title(GTK_WINDOW(window), "Korvan");
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), vbox);
    g_object_set_data(G_OBJECT(window), keys::VBox, vbox);
    gtk_widget_show(vbox);
    GtkWidget* menuFrame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(menuFrame), GTK_SHADOW_ETCHED_IN);
    gtk_box_pack_start(GTK_BOX(vbox), menuFrame, FALSE, FALSE, 0);
    gtk_widget_show(menuFrame);

    BuildActionGroup(window, MenuBarItemCount, MenuBarItems, "MenuBar");
    for (const auto& t : Toolbars) BuildActionGroup(window, t.count, t.items, t.name);
    GtkUIManager* ui = gtk_ui_manager_new();
    gtk_ui_manager_insert_action_group(ui, GTK_ACTION_GROUP(g_object_get_data(G_OBJECT(window), keys::ActionGroup)), 0);
    gtk_window_add_accel_group(GTK_WINDOW(window), gtk_ui_manager_get_accel_group(ui));
    g_object_set_data_full(G_OBJECT(window), keys::UiManager, ui, g_object_unref);
    GtkWidget* menubar = BuildMenuBar(window, MenuBarDescription, ui);
    SetProxyTooltips(window, MenuBarItemCount, MenuBarItems);

    std::vector<GtkWidget*> bars;
    for (const auto& t : Toolbars) {
        GtkWidget* tb = BuildToolbar(window, t.description, ui, t.name, false);
        if (!tb) continue;
        g_object_set_data(G_OBJECT(window), t.name, tb);
        g_object_set_data(G_OBJECT(tb), keys::Tb, tb);
        BuildToolItems(t, ui, window, tb);
        g_object_set_data(G_OBJECT(window), t.name, tb);
        bars.push_back(tb);
    }

    UpdateRecentProjects(window);
    for (int i = 1; i <= 5; ++i) {
        std::string name = "recent" + std::to_string(i);
        GtkAction* a = ActionNamed(name.c_str());
        if (!a) continue;
        g_signal_connect(a, "activate", G_CALLBACK(OpenProjectFile), const_cast<char*>("recprj"));
        if (i > WorkbenchConfig.recentCount) gtk_action_set_visible(a, FALSE);
    }
    if (menubar) {
        SaveMenuSensitivity(menubar, MainState.menuLevels[0]);
        g_object_set_data(G_OBJECT(menubar), keys::MainWindow, window);
        gtk_widget_show(menubar);
        gtk_container_add(GTK_CONTAINER(menuFrame), menubar);
        g_object_set_data(G_OBJECT(window), keys::MenuBar, menubar);
    }

    GtkWidget* tbFrame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(tbFrame), GTK_SHADOW_ETCHED_IN);
    gtk_box_pack_start(GTK_BOX(vbox), tbFrame, FALSE, FALSE, 0);
    GtkWidget* tbBox = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(tbFrame), tbBox);
    gtk_widget_show(tbBox);
    gtk_widget_show(tbFrame);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        GtkWidget* hbox = gtk_hbox_new(FALSE, 0);
        g_object_set_data(G_OBJECT(bars[i]), keys::HBox, hbox);
        g_object_set_data(G_OBJECT(window), keys::HBox, hbox);
        gtk_box_pack_start(GTK_BOX(hbox), bars[i], TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(tbBox), hbox, FALSE, FALSE, 0);
        gtk_widget_show(bars[i]);
        if (i == 0) SaveToolbarSensitivity(bars[i], MainState.toolbarLevels[0]);
    }

    // The trial progress panel goes beside the graphics area, at the start of this box.
    GtkWidget* boxScr = gtk_hbox_new(FALSE, 0);
    g_object_set_data(G_OBJECT(window), keys::BoxScr, boxScr);
    gtk_box_pack_start(GTK_BOX(vbox), boxScr, TRUE, TRUE, 0);
    GtkWidget* dabox = gtk_vpaned_new();
    g_object_set_data(G_OBJECT(window), keys::DABox, dabox);
    gtk_box_pack_end(GTK_BOX(boxScr), dabox, TRUE, TRUE, 0);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, 200, 200);
    g_object_set_data(G_OBJECT(area), keys::Offscreen, nullptr);
    g_object_set_data(G_OBJECT(window), keys::AreaGrafica, area);
    gtk_paned_pack1(GTK_PANED(dabox), area, TRUE, FALSE);
    GtkWidget* messages = BuildMessageArea(window);
    gtk_paned_pack2(GTK_PANED(dabox), messages, TRUE, TRUE);
    gtk_widget_show(area);
    gtk_widget_show(dabox);
    gtk_widget_show(boxScr);

    GtkWidget* bottomFrame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(bottomFrame), GTK_SHADOW_ETCHED_IN);
    gtk_box_pack_start(GTK_BOX(vbox), bottomFrame, FALSE, FALSE, 0);
    GtkWidget* sotto = gtk_hbox_new(FALSE, 0);
    g_object_set_data(G_OBJECT(window), keys::HBoxSotto, sotto);
    gtk_container_add(GTK_CONTAINER(bottomFrame), sotto);
    GtkWidget* iconFrame = gtk_frame_new(nullptr);
    GtkWidget* ebox = gtk_event_box_new();
    gtk_widget_set_tooltip_text(ebox, "Click to raise the obscured window");
    gtk_widget_set_events(ebox, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(ebox, "button_press_event", G_CALLBACK(OnBusyIconPress), nullptr);
    g_object_set_data(G_OBJECT(window), keys::EBox, ebox);
    GtkWidget* smiley = gtk_image_new();
    gtk_widget_set_size_request(smiley, 40, 20);
    gtk_misc_set_alignment(GTK_MISC(smiley), 0.5f, 0.5f);
    g_object_set_data(G_OBJECT(window), keys::Smiley, smiley);
    gtk_container_add(GTK_CONTAINER(ebox), smiley);
    gtk_container_add(GTK_CONTAINER(iconFrame), ebox);
    gtk_box_pack_start(GTK_BOX(sotto), iconFrame, FALSE, FALSE, 0);
    GtkWidget* status = gtk_statusbar_new();
    g_object_set_data(G_OBJECT(window), keys::StatusBar, status);
    if (!WorkbenchConfig.uiFont.empty()) {
        PangoFontDescription* f = pango_font_description_from_string(WorkbenchConfig.uiFont.c_str());
        gtk_widget_modify_font(GTK_STATUSBAR(status)->label, f);
        SetInterfaceFont(f);
        pango_font_description_free(f);
    }
    gtk_box_pack_start(GTK_BOX(sotto), status, TRUE, TRUE, 2);
    GtkWidget* progress = gtk_progress_bar_new();
    gtk_widget_set_size_request(progress, width / 4, 18);
    g_object_set_data(G_OBJECT(window), keys::ProgressBar, progress);
    gtk_box_pack_start(GTK_BOX(sotto), progress, FALSE, FALSE, 2);
    gtk_widget_show_all(bottomFrame);

    GtkWidget* closeBox = gtk_hbutton_box_new();
    gtk_button_box_set_layout(GTK_BUTTON_BOX(closeBox), GTK_BUTTONBOX_SPREAD);
    gtk_box_set_spacing(GTK_BOX(closeBox), 10);
    g_object_set_data(G_OBJECT(window), keys::CloseBox, closeBox);
    gtk_box_pack_start(GTK_BOX(vbox), closeBox, FALSE, FALSE, 4);
    struct Button { const char* label; const char* image; const char* key; GCallback cb; const char* tip; };
    const Button buttons[] = {
        {"B_est Model", "ovix.png", "ovix_button", G_CALLBACK(BestModelCommand), "View Best Model in Ovix"},
        {"O_utput File", "output.png", "output_button", G_CALLBACK(OnCommandButton), "View Output file"},
        {"S_ummary", "summary.png", "summary_button", G_CALLBACK(OnCommandButton), "View Summary"},
        {"G_UI", "model_settings.png", "gui_button", G_CALLBACK(OnGuiButton), "Start Graphical User Interface"},
        {"   _Quit", "quit.png", "close_button", G_CALLBACK(OnQuitButton), "Exit Korvan"},
    };
    for (const auto& b : buttons) {
        GtkWidget* button = NewImageButton(b.label, b.image);
        gtk_widget_set_name(button, b.key);
        gtk_widget_set_tooltip_text(button, b.tip);
        g_signal_connect(button, "clicked", b.cb, nullptr);
        g_object_set_data(G_OBJECT(window), b.key, button);
        gtk_container_add(GTK_CONTAINER(closeBox), button);
    }

    g_signal_connect(area, "configure_event", G_CALLBACK(OnGraphicsAreaConfigure), nullptr);
    g_signal_connect(area, "expose_event", G_CALLBACK(OnGraphicsAreaExpose), nullptr);
    gtk_widget_add_events(window, GDK_KEY_PRESS_MASK);
    gtk_widget_set_events(area, GDK_BUTTON_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_STRUCTURE_MASK | GDK_SCROLL_MASK);
    g_signal_connect(window, "window_state_event", G_CALLBACK(OnMainWindowState), nullptr);
    g_signal_connect(window, "delete_event", G_CALLBACK(OnMainWindowDelete), const_cast<char*>("forced"));
    g_signal_connect(window, "key_press_event", G_CALLBACK(OnMainKeyPress), nullptr);
    g_signal_connect(area, "button_press_event", G_CALLBACK(OnGraphicsButtonPress), nullptr);
    g_signal_connect(area, "motion_notify_event", G_CALLBACK(OnGraphicsMotion), nullptr);
    g_signal_connect(area, "button_release_event", G_CALLBACK(OnGraphicsButtonRelease), nullptr);
    g_signal_connect(area, "scroll-event", G_CALLBACK(OnGraphicsScroll), nullptr);
    return window;
}

void InitWelcomeAndIndicator() {
    GtkWidget* status = Part(keys::StatusBar);
    if (status) gtk_statusbar_push(GTK_STATUSBAR(status), 1, " Welcome to Korvan V.17.10");
    if (MainState.welcome) cairo_surface_destroy(MainState.welcome);
    MainState.welcome = nullptr;
    if (char* path = FindPixmapFile("korvanini.png")) {
        cairo_surface_t* s = cairo_image_surface_create_from_png(path);
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) MainState.welcome = s;
        else cairo_surface_destroy(s);
        g_free(path);
    }
    GtkWidget* area = Part(keys::AreaGrafica);
    GdkColor bg = WorkbenchConfig.background ? GdkColor{0, 65535, 65535, 65535} : GdkColor{0, 0, 0, 0};
    for (int s = 0; s < 5 && area; ++s) gtk_widget_modify_bg(area, static_cast<GtkStateType>(s), &bg);
    GtkWidget* dabox = Part(keys::DABox);
    if (dabox) gtk_paned_set_position(GTK_PANED(dabox), MainState.window->allocation.height);
    GtkWidget* p2 = Part(keys::Paned2);
    if (p2) gtk_paned_set_position(GTK_PANED(p2), MainState.window->allocation.width / 2);
    for (int i = 0; i < 6; ++i) {
        if (MainState.indicator[i]) g_object_unref(MainState.indicator[i]);
        std::string name = "smil" + std::to_string(i) + ".gif";
        MainState.indicator[i] = LoadAnimation(name.c_str());
    }
    ShowBusyState(1);
    GtkWidget* ebox = Part(keys::EBox);
    if (ebox) gtk_widget_set_has_tooltip(ebox, FALSE);
}

GtkWidget* BuildMainWindow() {
    ProgramConfig& c = WorkbenchConfig;
    // The window never asks for more than monitor 0 minus a 50-pixel margin.
    if (GdkScreen* screen = gdk_screen_get_default()) {
        GdkRectangle geometry{};
        gdk_screen_get_monitor_geometry(screen, 0, &geometry);
        if (geometry.width > 50 && c.width > geometry.width - 50) c.width = geometry.width - 50;
        if (geometry.height > 50 && c.height > geometry.height - 50) c.height = geometry.height - 50;
    }
    GtkWidget* window = CreateMainWindow(c.width, c.height);
    MainState.area.area = Part(keys::AreaGrafica);
    MainState.area.configWidth = c.width;
    MainState.area.configHeight = c.height;
    MainState.area.background = c.background;
    g_object_set_data(G_OBJECT(MainState.area.area), keys::Struct, &MainState.area);
    if (c.maximised) gtk_window_maximize(GTK_WINDOW(window));
    else if (c.windowX != -99 && c.windowY != -99) gtk_window_move(GTK_WINDOW(window), c.windowX, c.windowY);
    gtk_widget_show(window);
    if (MainState.hidden) gtk_widget_hide(window);
    gtk_window_set_icon_name(GTK_WINDOW(window), "Korvan");
    SetMainWindowIcon();
    MainState.guiUp = 1;
    InitWelcomeAndIndicator();
    MainState.area.window = MainState.area.area->window;
    MainState.area.offscreen = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(MainState.area.area), keys::Offscreen));
    MainState.area.context = static_cast<cairo_t*>(g_object_get_data(G_OBJECT(MainState.area.area), keys::Context));
    if (MainState.inputGiven) {
        ApplyMenuSensitivity(window, 0);
        MainState.interaction = 0;
        ShowBusyState(3);
        MainState.busyCurrent = 3;
    }
    if (MainState.toolbarsInUse) {
        if (GtkWidget* b = ToolbarBox("toolbar_main")) gtk_widget_show(b);
        if (GtkWidget* m = Part(keys::MenuBar)) gtk_widget_show(m);
    }
    Drain();
    if (c.autoUpdate) {
        int version = 0;
        int result = CheckForUpdates(c, window, true, &version, true);
        if (result > 0) {
            char text[32];
            g_snprintf(text, sizeof text, "%d.%2.2d", version / 100, version % 100);
            int automatic = c.autoUpdate;
            UpdateNotice(window, result, automatic, text);
            c.autoUpdate = automatic;
        } else if (result < 0) {
            c.autoUpdate = 0; // a failed check is not repeated at every start
        }
        if (result != 0) c.SaveSettingsLine();
        if (GtkWidget* status = Part(keys::StatusBar))
            gtk_statusbar_push(GTK_STATUSBAR(status), 1, " Welcome to Korvan V.17.10");
    }
    return window;
}

void CloseMainWindow(int exitFlag) {
    if (!MainState.guiUp) return;
    MainState.guiUp = 0;
    GuiSide.MainWindowBuilt = 0;
    if (exitFlag) {
        std::remove("tmp.tmp");
        std::exit(0);
    }
    if (MainState.window) gtk_widget_destroy(MainState.window);
    MainState.window = nullptr;
    SetToolkitMainWindow(nullptr);
    Drain();
    if ((MainState.waiting || GuiSide.Waiting) && gtk_main_level() > 0) gtk_main_quit();
}

// ---------------------------------------------------------------- wait loop

int PrepareForCommand(int aux) {
    if (MainState.guiUp) {
        RestoreBusyState();
    }
    if (aux != 0) return 0;
    if (MainState.guiUp && MainState.toolbarsInUse && MainState.toolbarTop > 0) {
        if (GtkWidget* b = ToolbarBox(CurrentToolbarName())) gtk_widget_hide(b);
        --MainState.toolbarTop;
        if (GtkWidget* b = ToolbarBox("toolbar_main")) {
            gtk_widget_set_sensitive(b, TRUE);
            gtk_widget_show(b);
        }
    }
    if (MainState.guiUp) {
        int c = MainState.programStateCode;
        if (c != 0) {
            ApplyMenuSensitivity(MainState.window, c);
            ApplyToolbarSensitivity(Part("toolbar_main"), c);
            MainState.interaction = c >= 2 ? c - 1 : 0;
        } else {
            ApplyMenuSensitivity(MainState.window, -1);
            ApplyToolbarSensitivity(Part("toolbar_main"), -1);
            MainState.interaction = 0;
        }
    }
    return 1;
}

int WaitForGuiCommand() {
    MainState.waiting = 1;
    OpenRequestedAnnealingDialog();
    gtk_main();
    MainState.waiting = 0;
    return GuiSide.GuiCommand;
}

int WaitCommand(int aux, int& result) {
    if (MainState.waiting) return 0;
    MainState.waiting = 1;
    if (PrepareForCommand(aux) == 1) result = WaitForGuiCommand();
    else result = GuiSide.GuiCommand;
    MainState.waiting = 0;
    return 0;
}

int ReadStructureName(const std::string& fileName, std::string& name) {
    if (fileName.find(".vek") == std::string::npos) {
        name = fileName.substr(0, fileName.find('.'));
        return 0;
    }
    std::ifstream in(fileName);
    if (!in) {
        RunMessageDialog(nullptr, 0, 0, MainState.guiUp ? MainState.window : nullptr, 3, 2, "Error in open file: %s",
                         fileName.c_str());
        return -1;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::string t = line;
        while (!t.empty() && (t.back() == '\r' || t.back() == '\n' || t.back() == ' ' || t.back() == '\t')) t.pop_back();
        std::size_t s = t.find_first_not_of(" \t");
        if (s == std::string::npos) continue;
        t = t.substr(s);
        if (t.size() >= 5 && g_ascii_strncasecmp(t.c_str(), "%stru", 5) == 0) {
            auto words = SplitToList(t, " ");
            if (words.size() >= 2) name = words[1];
            return 0;
        }
    }
    return 0;
}

void SetProjectInputFile(const char* text) {
    MainState.pendingNewProject = 0;
    MainState.inputGiven = 1;
    std::string t = text ? text : "";
    if (t == "newproj") {
        MainState.pendingNewProject = 1;
        return;
    }
    if (t.find(".vek") == std::string::npos && t.find(".ins") == std::string::npos) t += ".vek";
    MainState.projectInputName = t;
    std::string dir = std::filesystem::path(t).parent_path().string();
    if (dir.empty()) dir = ".";
    if (::chdir(dir.c_str()) != 0) std::printf("Warning: cannot change to %s\n", dir.c_str());
    std::string base = std::filesystem::path(t).filename().string();
    std::string name = base;
    if (ReadStructureName(base, name) != 0) {
        CoreExit();
        std::remove("tmp.tmp");
        std::printf("Program killed by user\n");
        std::exit(-1);
    }
    MainState.projectBinName = name + ".bin";
    SetBusyStateRunning();
}

// ---------------------------------------------------------------- sensitivity

void SaveMenuSensitivity(GtkWidget* menubar, std::array<int, 150>& vector) {
    auto items = Children(menubar);
    int index = 0;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        GtkAction* a = ActionNamed(ActionNameOf(items[i]));
        if (!a) continue;
        if (index < 150) vector[static_cast<std::size_t>(index++)] = gtk_action_get_sensitive(a);
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(items[i]));
        for (GtkWidget* s : Children(sub)) {
            GtkAction* sa = ActionNamed(ActionNameOf(s));
            if (sa && index < 150) vector[static_cast<std::size_t>(index++)] = gtk_action_get_sensitive(sa);
        }
    }
}

void ApplyMenuSensitivity(GtkWidget* window, int c) {
    GtkWidget* menubar = window ? GetWidgetData(window, keys::MenuBar) : nullptr;
    if (!menubar) return;
    auto items = Children(menubar);
    int index = 0;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        const char* top = ActionNameOf(items[i]);
        if (!ActionNamed(top)) continue;
        int t = TopLevelCode(top, c);
        ApplyActionSensitivity(t, items[i], index);
        if (c == 0) continue;
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(items[i]));
        for (GtkWidget* s : Children(sub)) {
            const char* name = ActionNameOf(s);
            if (!ActionNamed(name)) continue;
            bool mode2 = MainState.runDisplayMode == 2;
            if ((std::strstr(name, "Save") || std::strstr(name, "Export")) && c > 0 && !mode2) {
                gtk_action_set_sensitive(ActionNamed(name), TRUE);
                ++index;
            } else if (std::strstr(name, "Ovix") && c > 0 && mode2) {
                ApplyActionSensitivity(2, s, index);
            } else if (std::strstr(name, "Select among") || std::strstr(name, "Simulated Annealing")) {
                ApplyActionSensitivity(c, s, index);
            } else if (mode2 && c == 1 && std::strstr(top, "File")) {
                bool on = std::strstr(name, "View output") || std::strstr(name, "Exit") || std::strstr(name, "HardCopy");
                ApplyActionSensitivity(on ? 2 : 1, s, index);
            } else {
                ApplyActionSensitivity(t, s, index);
            }
        }
    }
    if (MainState.atomCount > 3000)
        if (GtkAction* r = ActionNamed("Refine")) gtk_action_set_sensitive(r, FALSE);
    if (GtkAction* h = ActionNamed("Help")) gtk_action_set_sensitive(h, TRUE);
}

void SaveToolbarSensitivity(GtkWidget* toolbar, std::array<int, 51>& vector) {
    if (!toolbar) return;
    auto items = Children(toolbar);
    for (std::size_t i = 0; i < items.size() && i < 50; ++i) vector[i] = GTK_WIDGET_SENSITIVE(items[i]) ? 1 : 0;
    GtkWidget* box = GetWidgetData(toolbar, keys::HBox);
    vector[50] = box ? (GTK_WIDGET_SENSITIVE(box) ? 1 : 0) : 1;
}

void ApplyToolbarSensitivity(GtkWidget* toolbar, int c) {
    if (!toolbar) return;
    if (MainState.toolbarsInUse && CurrentToolbarName().find("main") != std::string::npos &&
        !WorkbenchConfig.interactive)
        if (GtkAction* t = ActionNamed("terminal")) gtk_action_set_visible(t, FALSE);
    std::size_t depth = static_cast<std::size_t>(std::clamp(MainState.depth, 0, 5));
    GtkWidget* box = GetWidgetData(toolbar, keys::HBox);
    if (box) {
        bool s = c == -2 ? MainState.toolbarLevels[depth][50] : c == -1 ? MainState.toolbarLevels[0][50] : c != 0;
        gtk_widget_set_sensitive(box, s);
    }
    auto items = Children(toolbar);
    for (std::size_t i = 0; i < items.size() && i < 50; ++i) {
        const char* name = ActionNameOf(items[i]);
        if (!ActionNamed(name)) continue;
        bool s;
        if (c == -2) s = MainState.toolbarLevels[depth][i];
        else if (c == -1) s = MainState.toolbarLevels[0][i];
        else if (c == 1) {
            if (std::strstr(name, "Load") || std::strstr(name, "New") || std::strstr(name, "Old") ||
                std::strstr(name, "Save") || std::strstr(name, "Restore"))
                s = false;
            else if (std::strcmp(name, "View") == 0 && MainState.runDisplayMode == 2) s = true;
            else s = MainState.toolbarLevels[0][i];
        } else s = c >= 2;
        gtk_widget_set_sensitive(items[i], s);
    }
}

void PushWindow(GtkWidget* window) {
    if (MainState.depth < 0) {
        gdk_beep();
        std::printf("win_stack error\n");
        CoreExit();
        std::remove("tmp.tmp");
        std::printf("Program killed by user\n");
        std::exit(-1);
    }
    if (MainState.depth >= 4) {
        // Room for four stacked windows: a fifth shares the last level.
        MainState.windowStack[4] = window;
        return;
    }
    ++MainState.depth;
    std::size_t d = static_cast<std::size_t>(MainState.depth);
    MainState.windowStack[d] = window;
    if (GtkWidget* m = Part(keys::MenuBar)) SaveMenuSensitivity(m, MainState.menuLevels[d]);
    ApplyMenuSensitivity(MainState.window, 0);
    if (MainState.toolbarsInUse) {
        GtkWidget* tb = Part(CurrentToolbarName().c_str());
        SaveToolbarSensitivity(tb, MainState.toolbarLevels[d]);
        ApplyToolbarSensitivity(tb, 0);
    }
    if (MainState.busyCurrent != 5) MainState.busyPrevious = MainState.busyCurrent;
    MainState.busyCurrent = 5;
    ShowBusyState(5);
}

void PopWindow() {
    ApplyMenuSensitivity(MainState.window, -2);
    if (MainState.toolbarsInUse) ApplyToolbarSensitivity(Part(CurrentToolbarName().c_str()), -2);
    --MainState.depth;
    if (MainState.depth == 0) MainState.busyCurrent = MainState.busyPrevious;
    else if (MainState.depth > 0) MainState.busyCurrent = 5;
    else MainState.busyCurrent = 4;
    ShowBusyState(MainState.busyCurrent);
}

void OnCloseDialog(GtkWidget* widget, gpointer modeData) {
    int mode = GPOINTER_TO_INT(modeData);
    bool leave = mode >= 20;
    if (leave) mode -= 20;
    bool destroy = mode >= 10;
    if (destroy) mode -= 10;
    if (mode % 2 == 1) PopWindow();
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (destroy) gtk_widget_destroy(top);
    else gtk_widget_hide(top);
    if (leave && gtk_main_level() > 0) gtk_main_quit();
}

void ShowBusyState(int s) {
    if (s < 0 || s > 5) return;
    GtkWidget* smiley = Part(keys::Smiley);
    if (smiley && MainState.indicator[s]) {
        GdkPixbufAnimation* a = MainState.indicator[s];
        if (gdk_pixbuf_animation_is_static_image(a))
            gtk_image_set_from_pixbuf(GTK_IMAGE(smiley), gdk_pixbuf_animation_get_static_image(a));
        else
            gtk_image_set_from_animation(GTK_IMAGE(smiley), a);
    }
    if (GtkWidget* ebox = Part(keys::EBox)) gtk_widget_set_has_tooltip(ebox, s == 5);
}

void SetBusyStateRunning() {
    if (!MainState.guiUp) return;
    if (MainState.busyCurrent != 5) MainState.busyPrevious = MainState.busyCurrent;
    MainState.busyCurrent = 3;
    ShowBusyState(3);
    MainState.busyFlag = 1;
}

void RestoreBusyState() {
    if (!MainState.guiUp) return;
    MainState.busyCurrent = MainState.busyPrevious == 3 ? 1 : MainState.busyPrevious;
    ShowBusyState(MainState.busyCurrent);
    MainState.busyFlag = 0;
}

void RunModeOn(int flag) {
    if (MainState.guiUp && flag) {
        if (GtkWidget* b = ToolbarBox(CurrentToolbarName())) gtk_widget_set_sensitive(b, FALSE);
        ApplyMenuSensitivity(MainState.window, 0);
    }
    SetBusyStateRunning();
}

void RunModeOff(int flag) {
    if (MainState.guiUp && flag) {
        if (GtkWidget* b = ToolbarBox(CurrentToolbarName())) gtk_widget_set_sensitive(b, TRUE);
        int c = MainState.programStateCode;
        ApplyMenuSensitivity(MainState.window, c);
        if (CurrentToolbarName().find("main") != std::string::npos) ApplyToolbarSensitivity(Part("toolbar_main"), c);
        MainState.interaction = c >= 2 ? c - 1 : 0;
    }
    RestoreBusyState();
}

void SetMainWindowBusy() {
    if (GtkWidget* t = Part("toolbar_main")) gtk_widget_set_sensitive(t, FALSE);
    if (GtkWidget* m = Part(keys::MenuBar)) gtk_widget_set_sensitive(m, FALSE);
    if (MainState.guiUp) {
        ShowBusyState(3);
        if (MainState.busyCurrent != 5) MainState.busyPrevious = MainState.busyCurrent;
        MainState.busyCurrent = 3;
        MainState.busyFlag = 1;
    }
    GtkWidget* area = Part(keys::AreaGrafica);
    if (area && area->window) {
        GdkCursor* watch = gdk_cursor_new(GDK_WATCH);
        gdk_window_set_cursor(area->window, watch);
        gdk_cursor_unref(watch);
    }
}

void SetMainWindowIdle() {
    if (MainState.guiUp) {
        MainState.busyCurrent = MainState.busyPrevious == 3 ? 1 : MainState.busyPrevious;
        ShowBusyState(MainState.busyCurrent);
        MainState.busyFlag = 0;
    }
    GtkWidget* area = Part(keys::AreaGrafica);
    if (area && area->window) gdk_window_set_cursor(area->window, nullptr);
    if (GtkWidget* t = Part("toolbar_main")) gtk_widget_set_sensitive(t, TRUE);
    if (GtkWidget* m = Part(keys::MenuBar)) gtk_widget_set_sensitive(m, TRUE);
}

void SetMainWindowBusyMode(int mode) {
    if (!MainState.guiUp) return;
    if (mode == 1) SetMainWindowBusy();
    else SetMainWindowIdle();
}

void MarkBusyFailure() {
    MainState.busyPrevious = MainState.busyCurrent;
    MainState.busyCurrent = 2;
    GtkWidget* smiley = Part(keys::Smiley);
    if (smiley && MainState.indicator[2]) {
        GdkPixbufAnimation* a = MainState.indicator[2];
        if (gdk_pixbuf_animation_is_static_image(a))
            gtk_image_set_from_pixbuf(GTK_IMAGE(smiley), gdk_pixbuf_animation_get_static_image(a));
        else
            gtk_image_set_from_animation(GTK_IMAGE(smiley), a);
    }
    if (GtkWidget* ebox = Part(keys::EBox)) gtk_widget_set_has_tooltip(ebox, FALSE);
}

void EnableRunStop() {
    if (!MainState.guiUp || !MainState.toolbarsInUse) return;
    GtkWidget* run = Part("toolbar_run");
    ApplyToolbarSensitivity(run, 2);
    if (GtkWidget* stop = run ? GetWidgetData(run, "Stop") : nullptr) gtk_widget_set_sensitive(stop, TRUE);
}

void RestoreStopItem() {
    if (!MainState.guiUp || !MainState.window) return;
    HideItem(g_object_get_data(G_OBJECT(MainState.window), "Stopping"));
    ShowItem(g_object_get_data(G_OBJECT(MainState.window), "Stop"));
}

// ---------------------------------------------------------------- toolbar stack

int PushToolbar(GtkWidget* window, const char* word) {
    if (!MainState.toolbarsInUse || !window || !word) return 0;
    std::string name = std::string("toolbar_") + word;
    GtkWidget* box = ToolbarBox(name);
    if (name.find("four") != std::string::npos) SetToggleState(g_object_get_data(G_OBJECT(window), "LabTogF"), MainState.labelsOn, true);
    if (name.find("idro") != std::string::npos) SetToggleState(g_object_get_data(G_OBJECT(window), "LabTogH"), MainState.labelsOn, true);
    if (name.find("contour") != std::string::npos && EnterContourMap() != 0) return -1; // no map: nothing pushed
    if (box) gtk_widget_show(box);
    if (GtkWidget* current = ToolbarBox(CurrentToolbarName())) gtk_widget_hide(current);
    if (MainState.toolbarTop == 0)
        if (GtkWidget* m = Part(keys::MenuBar)) SaveMenuSensitivity(m, MainState.toolbarStackVector);
    ApplyMenuSensitivity(window, 0);
    if (MainState.toolbarTop < 4) ++MainState.toolbarTop;
    MainState.toolbarNames[static_cast<std::size_t>(MainState.toolbarTop)] = name;
    gtk_window_present(GTK_WINDOW(window));
    return 0;
}

void PopToolbar(GtkWidget* window) {
    if (!MainState.toolbarsInUse) return;
    if (GtkWidget* b = ToolbarBox(CurrentToolbarName())) gtk_widget_hide(b);
    if (MainState.toolbarTop > 0) --MainState.toolbarTop;
    if (GtkWidget* b = ToolbarBox(CurrentToolbarName())) {
        gtk_widget_set_sensitive(b, TRUE);
        gtk_widget_show(b);
    }
    if (MainState.toolbarTop == 0) ApplyMenuSensitivity(window, -3);
    if (CurrentToolbarName() != "toolbar_g1") MainState.interaction = 1;
}

void SetRunInfoText(GtkWidget* window, const char* text) {
    if (!MainState.guiUp || !MainState.toolbarsInUse || !window) return;
    std::string top = CurrentToolbarName();
    GtkWidget* tb = Part(top.c_str());
    GtkWidget* w = tb ? GetWidgetData(tb, top.find("run2") != std::string::npos ? "entryRun2" : "entry") : nullptr;
    if (!w) return;
    char* utf8 = g_utf8_validate(text ? text : "", -1, nullptr)
                     ? g_strdup(text ? text : "")
                     : g_convert(text, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
    if (GTK_IS_LABEL(w)) gtk_label_set_text(GTK_LABEL(w), utf8);
    else if (GTK_IS_STATUSBAR(w)) gtk_statusbar_push(GTK_STATUSBAR(w), 1, utf8);
    g_free(utf8);
}

int SetRunToolbar(int mode, const char* text) {
    if (!MainState.guiUp) return 0;
    if (mode == 1) PushToolbar(MainState.window, "run");
    else if (mode == 2) PopToolbar(MainState.window);
    else if (mode == 3) SetRunInfoText(MainState.window, text);
    Drain();
    return 0;
}

void PushToolbarByName(const char* word) {
    if (MainState.guiUp) PushToolbar(MainState.window, word);
}

void ShowMainToolbars(int flag) {
    if (!MainState.guiUp) return;
    GtkWidget* box = ToolbarBox("toolbar_main");
    GtkWidget* menu = Part(keys::MenuBar);
    if (flag) {
        if (box && MainState.toolbarTop == 0) gtk_widget_show(box);
        if (menu) gtk_widget_show(menu);
        MainState.toolbarsInUse = 1;
    } else {
        if (box) gtk_widget_hide(box);
        if (menu) gtk_widget_hide(menu);
        MainState.toolbarsInUse = 0;
    }
}

// ---------------------------------------------------------------- graphics area

void SelectDrawingTarget(GtkWidget* area) {
    if (!MainState.window || !area) return;
    g_object_set_data(G_OBJECT(MainState.window), keys::CurrentPixmap, g_object_get_data(G_OBJECT(area), keys::Offscreen));
    g_object_set_data(G_OBJECT(MainState.window), keys::CurrentWindow, area->window);
    g_object_set_data(G_OBJECT(MainState.window), keys::CurrentContext, g_object_get_data(G_OBJECT(area), keys::Context));
}

void SelectMainDrawingTarget() { SelectDrawingTarget(Part(keys::AreaGrafica)); }

gboolean OnGraphicsAreaConfigure(GtkWidget* area, GdkEventConfigure*, gpointer) {
    GraphicsAreaRecord& r = MainState.area;
    int w = area->allocation.width, h = area->allocation.height;
    if (std::abs(w - r.lastWidth) <= 5 && std::abs(h - r.lastHeight) <= 5 && r.forceRedraw == 0) {
        g_signal_stop_emission_by_name(area, "configure_event");
        return TRUE;
    }
    cairo_t* cr = ReplaceOffscreen(area, w, h);
    cairo_surface_t* s = cairo_get_target(cr);
    r.area = area;
    SelectDrawingTarget(area);
    r.offscreen = s;
    r.context = cr;
    r.window = area->window;
    r.lastWidth = w;
    r.lastHeight = h;
    // The core lays out its progress pictures on the area's size.
    PlotPanels.GraphicsAreaWidth = w;
    PlotPanels.GraphicsAreaHeight = h;
    Display2D.DeviceRect = {0, 0, w, h};
    Display2D.Display2DOn = 1;
    if (PlotCanvas) {
        PlotCanvas->area = area;
        PlotCanvas->context = cr;
        PlotCanvas->offscreen = s;
        PlotCanvas->window = area->window;
    }
    double v = WorkbenchConfig.background ? 1.0 : 0.0;
    cairo_set_source_rgb(cr, v, v, v);
    cairo_paint(cr);
    // Nothing of a trial model is drawn in this build: the welcome picture.
    DrawWelcomePicture();
    r.forceRedraw = 0;
    if (MainState.window) {
        WorkbenchConfig.width = MainState.window->allocation.width;
        WorkbenchConfig.height = MainState.window->allocation.height;
        WorkbenchConfig.SaveSettingsLine();
    }
    return TRUE;
}

gboolean OnGraphicsAreaExpose(GtkWidget* area, GdkEventExpose* event, gpointer) {
    return RepaintFromOffscreen(area, event);
}

void DrawWelcomePicture() {
    if (MainState.guiUp) HideMessageArea();
    GtkWidget* area = Part(keys::AreaGrafica);
    if (!area) return;
    auto* cr = static_cast<cairo_t*>(g_object_get_data(G_OBJECT(area), keys::Context));
    if (!cr) return;
    int w = area->allocation.width, h = area->allocation.height;
    cairo_save(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0.05, 55 / 255.0, 3 / 255.0, 9 / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 0.95, 1, 0, 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, w / 2, h / 2, std::max(w, h), 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    if (MainState.welcome) {
        int iw = cairo_image_surface_get_width(MainState.welcome);
        int ih = cairo_image_surface_get_height(MainState.welcome);
        int x = w / 2 - iw / 2, y = h / 2 - ih / 2;
        cairo_set_source_surface(cr, MainState.welcome, x, y);
        cairo_rectangle(cr, x, y, iw, ih);
        cairo_fill(cr);
        int major = 17, minor = 10;
        std::sscanf(WorkbenchConfig.version, "%d.%d", &major, &minor);
        char version[32];
        g_snprintf(version, sizeof version, std::strstr(WorkbenchConfig.version, "beta") ? "%d.%2.2d beta" : "%d.%2.2d",
                   major, minor);
        PangoFontDescription* f = GetSystemFont();
        pango_font_description_set_size(f, pango_font_description_get_size(f) * 3);
        pango_font_description_set_weight(f, static_cast<PangoWeight>(900));
        pango_font_description_set_style(f, PANGO_STYLE_OBLIQUE);
        PangoLayout* layout = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(layout, f);
        pango_layout_set_text(layout, version, -1);
        int tw = 0, th = 0;
        pango_layout_get_pixel_size(layout, &tw, &th);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_move_to(cr, x + iw - tw, y + ih - th);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        pango_font_description_free(f);
    }
    cairo_restore(cr);
    gtk_widget_queue_draw(area);
}

GdkPixbuf* CaptureMainWindow() {
    if (!MainState.window || !MainState.window->window) return nullptr;
    Drain();
    gdk_window_process_all_updates();
    int w = 0, h = 0;
    gdk_drawable_get_size(MainState.window->window, &w, &h);
    return gdk_pixbuf_get_from_drawable(nullptr, MainState.window->window, nullptr, 0, 0, 0, 0, w, h);
}

} // namespace vek
