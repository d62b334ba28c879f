// File chooser with typed filters and checks.
#include "gui/toolkit/FileSelector.h"

#include "gui/toolkit/Labels.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/SmallUtils.h"
#include "gui/toolkit/Widgets.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vek {

namespace {
int RememberedSave = 0, RememberedOpen = 0;
TextEditorOpener EditorOpener = nullptr;

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r\n\v");
    if (a == std::string::npos) return "";
    std::size_t b = s.find_last_not_of(" \t\r\n\v");
    return s.substr(a, b - a + 1);
}

struct SelectorContext {
    FileSelectorRequest* request;
    std::string startName;
};

void OnFileTypeChanged(GtkComboBox* combo, gpointer data) {
    auto* ctx = static_cast<SelectorContext*>(data);
    int item = gtk_combo_box_get_active(combo);
    if (item < 0 || ctx->startName.empty()) return;
    std::string name = ctx->startName;
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    ctx->request->filterIndex = item;
    std::string suffix = GetFilterSuffix(ctx->request->filterSpec, item);
    if (!IsBlankOrNull(suffix.c_str())) name += "." + suffix;
    GtkWidget* dialog = gtk_widget_get_toplevel(GTK_WIDGET(combo));
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
}

bool ConnectFirstCombo(GtkWidget* container, SelectorContext* ctx) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(container));
    bool connected = false;
    for (GList* l = children; l; l = l->next) {
        GtkWidget* child = GTK_WIDGET(l->data);
        if (GTK_IS_COMBO_BOX(child)) {
            g_signal_connect(child, "changed", G_CALLBACK(OnFileTypeChanged), ctx);
            connected = true;
            break;
        }
        if (GTK_IS_CONTAINER(child) && ConnectFirstCombo(child, ctx)) connected = true;
    }
    g_list_free(children);
    return connected;
}

int ActiveFilterIndex(GtkWidget* dialog) {
    GtkFileFilter* active = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog));
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
    int index = active ? g_slist_index(filters, active) : -1;
    g_slist_free(filters);
    return index;
}

GtkWidget* FindLocationEntry(GtkWidget* w) {
    if (g_str_equal(G_OBJECT_TYPE_NAME(w), "GtkFileChooserEntry")) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* l = children; l && !found; l = l->next) found = FindLocationEntry(GTK_WIDGET(l->data));
    g_list_free(children);
    return found;
}

// The chooser answers no file name while its folder is still loading: the
// typed name in the current folder then.
std::string SaveNameFromEntry(GtkWidget* dialog) {
    GtkWidget* entry = FindLocationEntry(dialog);
    char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
    std::string r;
    if (entry && folder) {
        std::string typed = gtk_entry_get_text(GTK_ENTRY(entry));
        if (!IsBlankOrNull(typed.c_str())) r = typed[0] == '/' ? typed : std::string(folder) + "/" + typed;
    }
    g_free(folder);
    return r;
}

void ShowOverDialog(GtkWidget* dialog, const std::string& text) {
    gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
    ShowErrorBox(dialog, "%s", text.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
}
} // namespace

void SetTextEditorOpener(TextEditorOpener opener) { EditorOpener = opener; }
void ResetRememberedFilters() { RememberedSave = RememberedOpen = 0; }

std::vector<FilterEntry> ParseFilterSpec(const std::string& filterText) {
    std::vector<FilterEntry> out;
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (entries.size() < 20) {
        std::size_t at = filterText.find('@', start);
        entries.push_back(filterText.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    for (const auto& e : entries) {
        if (e.empty()) continue;
        FilterEntry f;
        std::size_t bang = e.find('!');
        f.name = bang == std::string::npos ? e : e.substr(0, bang);
        std::size_t star = e.find('*');
        std::size_t close = e.rfind(')');
        std::size_t from = star == std::string::npos ? 0 : star;
        std::string part = e.substr(from, close == std::string::npos || close < from ? std::string::npos : close - from);
        std::vector<std::string> pats;
        SplitByComma(part, pats);
        if (pats.size() > 20) pats.resize(20);
        for (auto& p : pats) f.patterns.push_back(Trim(p) == "*.*" ? std::string("*") : Trim(p));
        out.push_back(f);
    }
    return out;
}

std::string GetFilterSuffix(const std::string& filterText, int filterIndex) {
    auto entries = ParseFilterSpec(filterText);
    std::size_t i = filterIndex < 0 ? 0 : static_cast<std::size_t>(filterIndex);
    if (i >= entries.size() || entries[i].patterns.empty()) return "";
    std::string p = entries[i].patterns[0];
    if (p == "*" || p == "*.*") return "";
    std::string r;
    for (char c : p)
        if (c != '.' && c != '*') r += c;
    return r;
}

std::string CompleteSaveName(const std::string& name, const std::string& filterText, int filterIndex) {
    std::string tipo = FilterExtensions(filterText);
    if (IsBlankOrNull(tipo.c_str()) || tipo == "*") return name;
    std::vector<std::string> exts;
    SplitByComma(tipo, exts);
    if (IndexOfExtension(exts, name) >= 0) return name;
    std::string r = name;
    if (tipo.find("prj") != std::string::npos) r += "_vek";
    std::string suffix = GetFilterSuffix(filterText, filterIndex);
    if (!IsBlankOrNull(suffix.c_str())) r += "." + suffix;
    return r;
}

std::string PatternFromFileName(const std::string& fileName) {
    std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? "*.*" : "*" + fileName.substr(dot);
}

std::string CheckChosenPath(const std::string& path, bool save, bool directory, bool& askOverwrite) {
    askOverwrite = false;
    bool exists = fs::exists(path);
    bool rw = ::access(path.c_str(), R_OK | W_OK) == 0;
    if (save) {
        if (exists && !rw) return "The selection '" + path + "' is write-protected";
        askOverwrite = exists;
        return "";
    }
    if (!exists) return "The selection '" + path + "' does not exist";
    if (directory && !rw) return "The selection '" + path + "' is write-protected";
    if (!directory && !fs::is_regular_file(path)) return "Please select an existing filename";
    return "";
}

void AddFileFilters(GtkWidget* dialog, const std::string& filterText, bool allFiles, int activeIndex) {
    auto entries = ParseFilterSpec(filterText);
    int i = 0;
    for (const auto& e : entries) {
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, e.name.c_str());
        for (const auto& p : e.patterns) gtk_file_filter_add_pattern(f, p.c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), f);
        if (i++ == activeIndex) gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(dialog), f);
    }
    if (allFiles) {
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, "All files");
        gtk_file_filter_add_pattern(f, "*");
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), f);
    }
}

GtkWidget* BuildFileSelectorDialog(GtkFileChooserAction mode, GtkWidget* parent, bool previewButton) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new("File", parent ? GTK_WINDOW(parent) : nullptr, mode,
                                                    static_cast<const char*>(nullptr), nullptr);
    g_object_set_data(G_OBJECT(dialog), "chooser", dialog);
    GtkWidget* row = gtk_hbox_new(FALSE, 4);
    GtkWidget* alpha = NewCheckButton("_Transparent");
    gtk_box_pack_start(GTK_BOX(row), alpha, FALSE, FALSE, 8);
    GtkWidget* label = NewMnemonicLabel("_Output Filename", nullptr);
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5f);
    gtk_box_pack_start(GTK_BOX(row), label, FALSE, FALSE, 8);
    GtkWidget* entry = gtk_entry_new();
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), entry);
    gtk_box_pack_start(GTK_BOX(row), entry, TRUE, TRUE, 2);
    gtk_widget_show(row);
    gtk_file_chooser_set_extra_widget(GTK_FILE_CHOOSER(dialog), row);
    g_object_set_data(G_OBJECT(dialog), "alphacheck", alpha);
    g_object_set_data(G_OBJECT(dialog), "labelo", label);
    g_object_set_data(G_OBJECT(dialog), "out_txt", entry);
    struct B { const char* key; const char* label; const char* image; int response; bool shown; };
    const B buttons[] = {{"ok_filesel", "   _OK", "ok.png", GTK_RESPONSE_OK, true},
                         {"go_filesel", nullptr, "go.png", 2, false},
                         {"cancel_filesel", "  _Cancel", "cancel.png", GTK_RESPONSE_CANCEL, true},
                         {"edit_filesel", "  _Edit", "edit.png", 1, true}};
    for (const auto& b : buttons) {
        GtkWidget* button = NewImageButton(b.label, b.image);
        GTK_WIDGET_SET_FLAGS(button, GTK_CAN_DEFAULT);
        gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, b.response);
        if (!b.shown) gtk_widget_hide(button);
        g_object_set_data(G_OBJECT(dialog), b.key, button);
    }
    if (previewButton) {
        GtkWidget* button = NewImageButton("Preview", "preview.png");
        GTK_WIDGET_SET_FLAGS(button, GTK_CAN_DEFAULT);
        gtk_widget_set_tooltip_text(button, "Click to preview");
        gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, 3);
        g_object_set_data(G_OBJECT(dialog), "preview", button);
    }
    GtkWidget* area = GTK_DIALOG(dialog)->action_area;
    g_object_set_data(G_OBJECT(dialog), "bottoni", area);
    if (GTK_IS_BUTTON_BOX(area)) gtk_button_box_set_layout(GTK_BUTTON_BOX(area), GTK_BUTTONBOX_SPREAD);
    return dialog;
}

std::vector<std::string> GetChosenFileNames(GtkWidget* dialog) {
    std::vector<std::string> out;
    GSList* list = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* l = list; l; l = l->next) {
        out.emplace_back(static_cast<char*>(l->data));
        g_free(l->data);
    }
    g_slist_free(list);
    return out;
}

void RunFileSelector(FileSelectorRequest& r, bool transparencyAllowed) {
    GtkFileChooserAction mode = r.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                : r.save    ? GTK_FILE_CHOOSER_ACTION_SAVE
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    int& remembered = r.save ? RememberedSave : RememberedOpen;
    GtkWidget* dialog = BuildFileSelectorDialog(mode, r.parent, r.previewButton);
    SelectorContext ctx{&r, std::string()};
    if (r.save) ConnectFirstCombo(GTK_DIALOG(dialog)->vbox, &ctx);
    gtk_window_set_title(GTK_WINDOW(dialog), r.title.c_str());
    std::string tipo = FilterExtensions(r.filterSpec);
    GtkWidget* alpha = GetWidgetData(dialog, "alphacheck");
    r.transparent = false;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(alpha), FALSE);
    if (r.save && r.filterSpec.find("png") != std::string::npos && transparencyAllowed) gtk_widget_show(alpha);
    else gtk_widget_hide(alpha);

    // Filters first: choosing the active filter must not clear a start name set below.
    AddFileFilters(dialog, r.filterSpec, r.allFiles, remembered);
    std::string startDir = r.directoryPath.empty() ? GetWorkingDirectory() : r.directoryPath;
    if (r.startNameGiven && !IsBlankOrNull(r.fileName.c_str())) {
        fs::path p(r.fileName);
        if (p.is_relative()) p = fs::path(startDir) / p;
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), p.parent_path().c_str());
        if (r.save) {
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), p.filename().c_str());
            ctx.startName = p.filename().string();
        } else {
            gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(dialog), p.c_str());
        }
    } else {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), startDir.c_str());
    }
    if (!r.editButton) gtk_widget_hide(GetWidgetData(dialog, "edit_filesel"));
    if (!r.outputField) {
        gtk_widget_hide(GetWidgetData(dialog, "labelo"));
        gtk_widget_hide(GetWidgetData(dialog, "out_txt"));
    }
    GtkWidget* ok = GetWidgetData(dialog, "ok_filesel");
    GtkWidget* go = GetWidgetData(dialog, "go_filesel");
    if (r.goMode) {
        gtk_widget_hide(ok);
        gtk_widget_show(go);
        gtk_widget_grab_focus(go);
    } else {
        gtk_widget_hide(go);
        gtk_widget_grab_focus(ok);
    }
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), r.multiple);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    if (r.parent) StartBusyAnimation(r.parent);
    r.status = 0;
    std::string chosen;
    while (r.status == 0) {
        int response = gtk_dialog_run(GTK_DIALOG(dialog));
        char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        chosen = name ? name : "";
        g_free(name);
        if (chosen.empty() && r.save) chosen = SaveNameFromEntry(dialog);
        r.filterIndex = ActiveFilterIndex(dialog);
        if (r.filterIndex >= 0) remembered = r.filterIndex;
        if (response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_DELETE_EVENT) {
            r.status = -1;
            gtk_widget_hide(dialog);
            break;
        }
        if (IsBlankOrNull(chosen.c_str())) continue;
        if (r.save && !IsBlankOrNull(tipo.c_str())) {
            fs::path p(chosen);
            chosen = (p.parent_path() / CompleteSaveName(p.filename().string(), r.filterSpec, r.filterIndex)).string();
        }
        if (response == GTK_RESPONSE_OK || response == 2) {
            r.status = 1;
            bool ask = false;
            std::string problem = CheckChosenPath(chosen, r.save, r.directory, ask);
            if (!problem.empty()) {
                ShowOverDialog(dialog, problem);
                r.status = 0;
            } else if (ask) {
                gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
                if (!AskYesNo(dialog, "The file '%s' already exists. Do you want to overwrite it?", chosen.c_str()))
                    r.status = 0;
                gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
            }
            if (r.status == 1) gtk_widget_hide(dialog);
        } else if (response == 1 || response == 3) {
            if (response == 1 && ::access(chosen.c_str(), R_OK | W_OK) != 0) {
                ShowOverDialog(dialog, "The selection '" + chosen + "' is write-protected");
                continue;
            }
            if (response == 3) gtk_widget_hide(dialog);
            if (EditorOpener)
                EditorOpener(dialog, PatternFromFileName(chosen).c_str(), response == 1 ? 3 : 19, chosen.c_str(),
                             chosen.c_str());
        }
    }
    if (r.status == 1) {
        fs::path p(chosen);
        r.fileName = p.filename().string();
        if (r.directory) r.directoryPath = chosen;
        else if (r.multiple) r.chosenFiles = GetChosenFileNames(dialog);
        else r.directoryPath = p.parent_path().string() + "/";
        if (r.outputField) r.outputName = Trim(gtk_entry_get_text(GTK_ENTRY(GetWidgetData(dialog, "out_txt"))));
        if (transparencyAllowed) r.transparent = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(alpha));
    }
    if (r.parent) StopBusyAnimation(r.parent);
    gtk_widget_destroy(dialog);
}

std::string RunFileChooser(GtkWidget* parent, const std::string& startPath, int kind, const char* filter,
                           bool transparencyAllowed, bool* transparent, bool allFiles, int* filterIndex) {
    FileSelectorRequest r;
    r.parent = parent;
    r.filterSpec = filter ? filter : "*.*";
    r.allFiles = allFiles;
    switch (kind) {
    case 0: r.title = "Select file to read from"; break;
    case 1: r.title = "Select file to write to"; r.save = true; break;
    case 4: r.title = "Select executable file"; break;
    default: r.title = "Select directory"; r.directory = true; transparencyAllowed = false; break;
    }
    if (!startPath.empty()) {
        if (kind == 2) {
            r.directoryPath = startPath;
        } else {
            fs::path p(startPath);
            r.directoryPath = p.parent_path().string();
            r.fileName = p.filename().string();
            r.startNameGiven = true;
        }
    }
    if (!r.directoryPath.empty() && ::chdir(r.directoryPath.c_str()) != 0) r.directoryPath.clear();
    RunFileSelector(r, transparencyAllowed);
    if (transparent) *transparent = r.transparent;
    if (filterIndex) *filterIndex = r.filterIndex;
    if (r.status != 1) return "";
    if (r.directory) return r.directoryPath;
    return r.directoryPath + r.fileName;
}

FileSelectorRequest NewSaveAsSelector(GtkWidget* parent, const std::string& filterText, const char* startName, bool allFiles) {
    FileSelectorRequest r;
    r.title = "Save As";
    r.save = true;
    r.parent = parent;
    r.filterSpec = filterText;
    r.allFiles = allFiles;
    if (startName) {
        r.fileName = startName;
        r.startNameGiven = true;
    }
    RunFileSelector(r, true);
    return r;
}

} // namespace vek
