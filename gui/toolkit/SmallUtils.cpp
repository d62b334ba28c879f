// Small helpers of the widget layer.
#include "gui/toolkit/SmallUtils.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace vek {

void BlockWidgetHandler(gpointer widget) {
    if (!widget) return;
    gulong id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(widget), keys::Handler));
    if (id) g_signal_handler_block(widget, id);
}

void UnblockWidgetHandler(gpointer widget) {
    if (!widget) return;
    gulong id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(widget), keys::Handler));
    if (id) g_signal_handler_unblock(widget, id);
}

gboolean CursorToStart(GtkWidget* editable, GdkEventFocus*, gpointer) {
    gtk_editable_set_position(GTK_EDITABLE(editable), 0);
    return FALSE;
}

std::string UrlForOpening(const std::string& address) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"  (RFC 3986, 3.1);
    // one letter before ':' is a drive letter, not a scheme.
    std::size_t i = 0;
    if (!address.empty() && std::isalpha(static_cast<unsigned char>(address[0]))) {
        i = 1;
        while (i < address.size() && (std::isalnum(static_cast<unsigned char>(address[i])) || address[i] == '+' ||
                                      address[i] == '-' || address[i] == '.'))
            ++i;
        if (i >= 2 && i < address.size() && address[i] == ':') return address;
    }
    std::string path = address;
    if (!g_path_is_absolute(path.c_str())) {
        char* cwd = g_get_current_dir();
        char* abs = g_build_filename(cwd, path.c_str(), nullptr);
        path = abs;
        g_free(abs);
        g_free(cwd);
    }
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string r = uri ? uri : "file://" + path;
    g_free(uri);
    return r;
}

bool OpenUrl(const char* address, const char* browserCommand) {
    if (!address) return false;
    std::string url = UrlForOpening(address);
    std::string error;
    // The configured browser first (a program, run with the address as its
    // one argument), then the system's.
    if (browserCommand && *browserCommand && SpawnCommand(browserCommand, {url}, error) == 0) return true;
    const char* browser = std::getenv("BROWSER");
    std::string program = (browser && *browser) ? browser : "xdg-open";
    return SpawnCommand(program, {url}, error) == 0;
}

namespace {
struct LinkRecord {
    GtkWidget* label;
    std::string browser;
};

gboolean OnLinkPress(GtkWidget*, GdkEventButton*, gpointer data) {
    auto* rec = static_cast<LinkRecord*>(data);
    OpenUrl(gtk_label_get_text(GTK_LABEL(rec->label)), rec->browser.c_str());
    return TRUE;
}
} // namespace

GtkWidget* NewLinkLabel(const char* text, const char* browserCommand) {
    GtkWidget* box = gtk_event_box_new();
    GtkWidget* label = gtk_label_new(nullptr);
    char* markup = g_markup_printf_escaped("<u><span foreground=\"blue\">%s</span></u>", text ? text : "");
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_container_add(GTK_CONTAINER(box), label);
    gtk_widget_show(label);
    auto* rec = new LinkRecord{label, browserCommand ? browserCommand : ""};
    g_object_set_data_full(G_OBJECT(box), "link", rec, [](gpointer p) { delete static_cast<LinkRecord*>(p); });
    g_object_set_data(G_OBJECT(box), keys::Label, label);
    gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(box, "button_press_event", G_CALLBACK(OnLinkPress), rec);
    return box;
}

int SpawnCommand(const std::string& executable, const std::vector<std::string>& args, std::string& error) {
    if (executable.empty()) {
        error = "no executable provided";
        return -1;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    GError* gerror = nullptr;
    gboolean ok = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &gerror);
    if (!ok) {
        std::string line;
        for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
            char* q = g_shell_quote(argv[i]);
            if (i) line += ' ';
            line += q;
            g_free(q);
        }
        error = "Failed to execute the following command : " + line +
                "\nCHECK SETTINGS!\nError message from glib : \n" + (gerror ? gerror->message : "");
        if (gerror) g_error_free(gerror);
        return -1;
    }
    return 0;
}

std::vector<std::string> SplitToList(const std::string& text, const char* delimiters) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos = text.find_first_not_of(delimiters, pos);
        if (pos == std::string::npos) break;
        std::size_t end = text.find_first_of(delimiters, pos);
        out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        pos = end == std::string::npos ? text.size() : end;
    }
    return out;
}

void ParseIntegers(const std::string& text, const char* delimiters, int n, int* values) {
    for (int i = 0; i < n; ++i) values[i] = 0;
    auto tokens = SplitToList(text, delimiters);
    for (int i = 0; i < n && i < static_cast<int>(tokens.size()); ++i)
        values[i] = static_cast<int>(std::strtol(tokens[static_cast<std::size_t>(i)].c_str(), nullptr, 10));
}

void ParseFloats(const std::string& text, const char* delimiters, int n, float* values) {
    for (int i = 0; i < n; ++i) values[i] = 0.0f;
    auto tokens = SplitToList(text, delimiters);
    for (int i = 0; i < n && i < static_cast<int>(tokens.size()); ++i)
        values[i] = static_cast<float>(g_ascii_strtod(tokens[static_cast<std::size_t>(i)].c_str(), nullptr));
}

int SplitToArray(const std::string& text, const char* delimiters, int n, std::vector<std::string>& out) {
    out.assign(static_cast<std::size_t>(std::max(n, 0)), std::string());
    auto tokens = SplitToList(text, delimiters);
    int m = std::min(n, static_cast<int>(tokens.size()));
    for (int i = 0; i < m; ++i) out[static_cast<std::size_t>(i)] = tokens[static_cast<std::size_t>(i)];
    return m;
}

void SplitByComma(const std::string& text, std::vector<std::string>& pieces) {
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

std::string GetExtension(const std::string& fileName) {
    std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
}

int IndexOfExtension(const std::vector<std::string>& extensions, const std::string& fileName) {
    std::string ext = GetExtension(fileName);
    if (IsBlankOrNull(ext.c_str())) return -1;
    for (std::size_t i = 0; i < extensions.size(); ++i)
        if (g_ascii_strcasecmp(extensions[i].c_str(), ext.c_str()) == 0) return static_cast<int>(i);
    return -1;
}

std::string FilterExtensions(const std::string& description) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (int k = 0; k < 20; ++k) {
        std::size_t at = description.find('@', start);
        entries.push_back(description.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    std::string out;
    for (const auto& e : entries) {
        std::size_t a = e.find('*');
        if (a == std::string::npos) a = 0;
        std::size_t b = e.find(')', a);
        std::string part = e.substr(a, b == std::string::npos ? std::string::npos : b - a);
        std::vector<std::string> pats;
        SplitByComma(part, pats);
        if (pats.size() > 20) pats.resize(20);
        for (const auto& p : pats) out += (p == "*.*" ? std::string("*") : p) + ",";
    }
    if (!out.empty()) out.pop_back();
    std::string clean;
    for (char c : out)
        if (c != '.' && c != '*') clean += c;
    return clean;
}

} // namespace vek

namespace vek {

namespace {
void WriteActiveIndex(GtkComboBox* combo, gpointer index) { *static_cast<int*>(index) = gtk_combo_box_get_active(combo) + 1; }
} // namespace

int CountComboItems(GtkWidget* combo) {
    return gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(combo)), nullptr);
}

void FillComboFromList(GtkWidget* combo, const std::vector<std::string>& texts) {
    for (int n = CountComboItems(combo); n > 0; --n) gtk_combo_box_remove_text(GTK_COMBO_BOX(combo), 0);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        gtk_combo_box_insert_text(GTK_COMBO_BOX(combo), static_cast<int>(i), texts[i].c_str());
        g_object_set_data_full(G_OBJECT(combo), std::to_string(i).c_str(), g_strdup(texts[i].c_str()), g_free);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), 0);
    for (std::size_t i = 0; i < texts.size(); ++i)
        g_object_set_data(G_OBJECT(combo), texts[i].c_str(), GSIZE_TO_POINTER(i));
}

void FillComboFromListQuietly(GtkWidget* combo, const std::vector<std::string>& texts) {
    BlockWidgetHandler(combo);
    FillComboFromList(combo, texts);
    UnblockWidgetHandler(combo);
}

void FillComboFromArray(GtkWidget* combo, const char* const* texts, int n, int active) {
    for (int i = 0; i < n; ++i) gtk_combo_box_remove_text(GTK_COMBO_BOX(combo), 0);
    for (int i = 0; i < n; ++i) {
        gtk_combo_box_insert_text(GTK_COMBO_BOX(combo), i, texts[i]);
        const char* rest = texts[i] && *texts[i] ? texts[i] + 1 : "";
        g_object_set_data_full(G_OBJECT(combo), std::to_string(i).c_str(), g_strdup(rest), g_free);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active - 1);
}

GtkWidget* NewComboBox(GtkWidget* parent, const char* const* texts, int n, int active, int* index, GCallback handler,
                       bool entry) {
    GtkWidget* combo = entry ? gtk_combo_box_entry_new_text() : gtk_combo_box_new_text();
    g_object_set_data(G_OBJECT(combo), keys::Entry, entry ? gtk_bin_get_child(GTK_BIN(combo)) : combo);
    GtkWidget* align = gtk_alignment_new(0, 0.5f, 0, 0);
    gtk_container_add(GTK_CONTAINER(align), combo);
    gtk_widget_show(align);
    g_object_set_data(G_OBJECT(combo), keys::Parent, align);
    if (parent) {
        if (GTK_IS_BOX(parent)) gtk_box_pack_start(GTK_BOX(parent), align, FALSE, FALSE, 0);
        else if (!GTK_IS_TABLE(parent)) gtk_container_add(GTK_CONTAINER(parent), align);
    }
    if (n != 0) FillComboFromArray(combo, texts, n, active);
    if (index) {
        g_signal_connect(combo, "changed", G_CALLBACK(WriteActiveIndex), index);
    } else if (handler) {
        gulong id = g_signal_connect(combo, "changed", handler, nullptr);
        g_object_set_data(G_OBJECT(combo), keys::Handler, GSIZE_TO_POINTER(id));
    }
    return combo;
}

void SelectComboItem(GtkWidget* combo, int item) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), -1);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), item - 1);
}

int GetComboActive(GtkWidget* combo) { return gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) + 1; }

char* GetComboText(GtkWidget* w) {
    if (GTK_IS_COMBO_BOX(w)) {
        char* t = gtk_combo_box_get_active_text(GTK_COMBO_BOX(w));
        return t ? t : g_strdup("");
    }
    return gtk_editable_get_chars(GTK_EDITABLE(w), 0, -1);
}

GtkWidget* ShowImageDialog(const char* path, GtkWidget* parent) {
    if (!path || !g_file_test(path, G_FILE_TEST_EXISTS)) return nullptr;
    GtkWidget* d = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(d), "FOMs Statistics");
    GdkColor white = {0, 65535, 65535, 65535};
    gtk_widget_modify_bg(d, GTK_STATE_NORMAL, &white);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->vbox), gtk_image_new_from_file(path), TRUE, TRUE, 0);
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(d), GTK_WINDOW(parent));
    gtk_widget_show_all(d);
    return d;
}

int ListWritableImageFormats(std::vector<std::string>& names, std::vector<std::string>& extensions, std::string& filter) {
    names.clear();
    extensions.clear();
    filter.clear();
    GSList* formats = gdk_pixbuf_get_formats();
    int count = 0;
    for (GSList* l = formats; l; l = l->next) {
        auto* f = static_cast<GdkPixbufFormat*>(l->data);
        if (!gdk_pixbuf_format_is_writable(f)) continue;
        char* n = gdk_pixbuf_format_get_name(f);
        std::string name = n;
        g_free(n);
        std::string ext = name.find("tiff") != std::string::npos   ? "tif"
                          : name.find("jpeg") != std::string::npos ? "jpg"
                                                                   : name;
        if (name.find("png") != std::string::npos) {
            names.insert(names.begin(), name);
            extensions.insert(extensions.begin(), ext);
            filter = "*." + ext + (count > 0 ? "," : "") + filter;
        } else {
            names.push_back(name);
            extensions.push_back(ext);
            filter += (count > 0 ? ",*." : "*.") + ext;
        }
        ++count;
    }
    g_slist_free(formats);
    return count;
}

} // namespace vek
