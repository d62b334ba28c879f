// Help menu, report viewer, run tool bar actions and the message-dialog
// builder of the main window.
#include "gui/workbench/HelpAndReports.h"

#include "core/gui_bridge/ProjectActions.h"
#include "core/gui_bridge/Reports.h"
#include "core/run/ProgramBlocks.h"
#include "core/util/Gateway.h"
#include "core/util/Text.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/TextEditor.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/ComparisonWindow.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/RunReportPage.h"
#include "platform/Process.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vek {

namespace {

GtkWidget* HelpNotice = nullptr;
guint HelpNoticeTimer = 0;

gboolean OnNoticeTimeout(gpointer) {
    HelpNoticeTimer = 0;
    if (HelpNotice) gtk_widget_hide(HelpNotice);
    return FALSE;
}

gboolean OnMessageDialogDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    for (const char* key : {"button3", "button2", "button1"})
        if (GtkWidget* b = GetWidgetData(dialog, key)) {
            gtk_button_clicked(GTK_BUTTON(b));
            return TRUE;
        }
    gtk_widget_hide(dialog);
    return TRUE;
}

// Starts the browser on a local file: the configured program, else the
// system's (an argument vector either way).
bool OpenInBrowser(const std::string& path) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    const std::string address = uri ? uri : path;
    g_free(uri);
    std::string error;
    const std::string browser = WorkbenchConfig.GetBrowserPath();
    bool ok = !browser.empty() && StartProcess({browser, address}, {}, &error);
    if (!ok) ok = OpenUrl(address, &error);
    if (!ok)
        RunMessageDialog(nullptr, 0, 0, MainState.window, 3, 2, "Cannot start the internet browser on %s:\n%s",
                         path.c_str(), error.c_str());
    return ok;
}

int ShowResultFileHook(const char* title, const char* fileName, int mode) { return ShowResultFile(title, fileName, mode); }

} // namespace

GtkWidget* NewMessageDialog(GtkWidget* parent, const MessageDialogSetup& setup) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 7);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    const char* title = setup.title ? setup.title : "";
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    g_object_set_data(G_OBJECT(dialog), title, dialog);
    if (parent) {
        g_object_set_data(G_OBJECT(dialog), "mainwindow", parent);
        gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(parent));
    }
    GtkWidget* vbox = GTK_DIALOG(dialog)->vbox;
    GtkWidget* row = gtk_hbox_new(FALSE, 10);
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), setup.markup ? setup.markup : "");
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_widget_set_name(label, "message-text");
    if (setup.image) {
        GtkWidget* image = NewImageFromFile(setup.image);
        gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    if (setup.layout == 1) {
        gtk_box_pack_start(GTK_BOX(vbox), row, TRUE, TRUE, 0);
    } else {
        GtkWidget* inner = gtk_vbox_new(FALSE, 0);
        gtk_box_pack_end(GTK_BOX(inner), row, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(vbox), inner, TRUE, TRUE, 0);
    }
    const int n = std::clamp(setup.buttonCount, 0, 3);
    for (int i = 0; i < n; ++i) {
        GtkWidget* b = NewImageButton(setup.buttonLabel[i] ? setup.buttonLabel[i] : "",
                                      setup.buttonImage[i] ? setup.buttonImage[i] : "");
        gtk_dialog_add_action_widget(GTK_DIALOG(dialog), b, i + 1);
        const std::string key = "button" + std::to_string(i + 1);
        g_object_set_data(G_OBJECT(dialog), key.c_str(), b);
        if (setup.handler[i]) g_signal_connect_after(b, "clicked", setup.handler[i], setup.data[i]);
        if (setup.focus == i + 1) {
            GTK_WIDGET_SET_FLAGS(b, GTK_CAN_DEFAULT);
            gtk_widget_grab_focus(b);
        }
    }
    if (n > 0) gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnMessageDialogDelete), nullptr);
    gtk_widget_show_all(vbox);
    return dialog;
}

std::string HelpContentPath() { return WorkbenchConfig.GetShareDir() + "/" + std::string(WorkbenchConfig.displayName) + ".htm"; }

GtkWidget* HelpNoticeWindow() { return HelpNotice; }

void ShowHelpContent(GtkAction*, gpointer) {
    const std::string path = HelpContentPath();
    if (!HelpNotice) {
        char* text = g_markup_printf_escaped("Starting Internet Browser on:\n %s", path.c_str());
        MessageDialogSetup setup;
        setup.title = "Browser Info";
        setup.markup = text;
        setup.image = "helponline.png";
        setup.buttonCount = 1;
        setup.buttonImage[0] = "ok.png";
        setup.buttonLabel[0] = "   _OK";
        setup.focus = 1;
        setup.handler[0] = G_CALLBACK(OnCloseDialog);
        setup.data[0] = GINT_TO_POINTER(0);
        HelpNotice = NewMessageDialog(MainState.window, setup);
        g_signal_connect(HelpNotice, "destroy", G_CALLBACK(gtk_widget_destroyed), &HelpNotice);
        g_free(text);
    }
    gtk_widget_show(HelpNotice);
    gtk_window_present(GTK_WINDOW(HelpNotice));
    if (HelpNoticeTimer) g_source_remove(HelpNoticeTimer);
    HelpNoticeTimer = g_timeout_add(12000, OnNoticeTimeout, nullptr);
    OpenInBrowser(path);
}

void ShowHelpPage(const char* name) {
    OpenInBrowser(WorkbenchConfig.GetShareDir() + "/files/" + (name ? name : ""));
}

namespace {
KeyboardHelpService KeyboardHelpWindow = nullptr;
} // namespace

void SetKeyboardHelpService(KeyboardHelpService service) { KeyboardHelpWindow = service; }

std::string KeyboardHelpFile() { return WorkbenchConfig.GetShareDir() + "/" + WorkbenchConfig.shortName + ".kbd"; }

void ShowKeyboardHelp(GtkAction*, gpointer) {
    // The keyboard help window is the 3D viewer's; the program installs it.
    if (KeyboardHelpWindow) KeyboardHelpWindow(KeyboardHelpFile(), MainState.window);
    else RunMessageDialog(nullptr, 0, 0, MainState.window, 0, 1, "Keyboard: not available in this build.");
}

int ShowResultFile(const char* title, const char* fileName, int mode) {
    if (!MainState.guiUp || !MainState.window) return 0;
    if (MainState.busyFlag)
        while (gtk_events_pending()) gtk_main_iteration();
    const std::string file = fileName ? fileName : "";
    std::error_code ec;
    if (mode == 1) {
        // The summary page is written from the run's log, then shown.
        std::string folder(Trimmed(RunPaths.WorkDirectory));
        if (folder.empty()) folder = std::filesystem::current_path(ec).string();
        std::string error;
        const std::string page =
            WriteRunReportPage(folder, RunReportJobName(std::string(Trimmed(MainState.projectBinName))), error);
        if (page.empty()) RunMessageDialog(nullptr, 0, 0, MainState.window, 3, 2, "%s", error.c_str());
        else OpenInBrowser(std::filesystem::absolute(page, ec).string());
        return 0;
    }
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        RunMessageDialog(nullptr, 0, 0, MainState.window, 3, 2, "The report file %s does not exist.", file.c_str());
        return 0;
    }
    if (mode == -1) {
        ShowComparisonResults(MainState.window, file.c_str(), "*.txt", 0, title);
        return 0;
    }
    // The editor's file pattern: "*." and the name before its first dot.
    std::string pattern = "*." + file.substr(0, file.find('.'));
    if (pattern.size() > 5) pattern.resize(5);
    if (pattern.find(".tmp") != std::string::npos) pattern = "*.txt";
    int flags = EditorReadOnly | (mode == 5 ? 0 : EditorSaveAsButton);
    ShowTextEditor(MainState.window, file.c_str(), pattern.c_str(), flags, title ? title : file.c_str(), 700, 500);
    return 0;
}

void ReportCommand(GtkAction*, gpointer code) { ShowReport(GPOINTER_TO_INT(code)); }

void RunActionCommand(GtkAction*, gpointer code) { GuiState.RunActionCode = GPOINTER_TO_INT(code); }

void NewProjectCommand(GtkAction*, gpointer) {
    int status = 0;
    NewProjectReset(1, status);
    if (status < 0) return;
    MainState.programStateCode = ProjectSession.ProgramStateCode = 0;
    if (MainState.window) {
        ApplyMenuSensitivity(MainState.window, -1);
        if (MainState.toolbarsInUse)
            ApplyToolbarSensitivity(GetWidgetData(MainState.window, "toolbar_main"), -1);
        DrawWelcomePicture();
    }
    RunMessageDialog(nullptr, 0, 0, MainState.window, 0, 1, "New project wizard: not available in this build.");
}

void InstallReportServices() { ReportHooks.ShowResultFile = ShowResultFileHook; }

} // namespace vek
