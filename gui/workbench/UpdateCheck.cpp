// Update check over HTTP with libcurl, the notice, the about box and the greeting.
#include "gui/workbench/UpdateCheck.h"

#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/SmallUtils.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/ProgramConfig.h"
#include "platform/Files.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sys/stat.h>

namespace vek {

UpdateSettingsBlock UpdateSettings;

void UpdateSettingsBlock::Load(const std::string& dataDir) {
    std::ifstream in(dataDir + "/update.cfg");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto take = [&](const char* key, std::string& field) {
            std::size_t n = std::strlen(key);
            if (line.compare(0, n, key) == 0) field = line.substr(n);
        };
        take("version-file=", versionFileUrl);
        take("download-page=", downloadPage);
        take("support=", supportAddress);
        take("web=", webAddress);
    }
}

int ReadVersionFile(const std::string& path, int* version) {
    std::ifstream in(path);
    if (!in) return 0;
    std::string line1, line2, line3;
    if (!std::getline(in, line1) || line1.size() + 1 <= 1) return 0;
    if (!std::getline(in, line2)) return 0;
    int v[2];
    ParseIntegers(line2, " ", 2, v);
    int code = v[0] * 400 + v[1];
    if (version && std::getline(in, line3)) {
        ParseIntegers(line3, ".", 2, v);
        *version = v[0] * 100 + v[1];
    }
    return code;
}

namespace {

struct DownloadRecord {
    std::string path;
    std::FILE* file = nullptr;
    bool writeFailed = false;
    curl_off_t written = 0;
};

size_t WriteDownloadChunk(char* data, size_t size, size_t count, void* user) {
    auto* rec = static_cast<DownloadRecord*>(user);
    if (!rec->file) {
        rec->file = std::fopen(rec->path.c_str(), "wb");
        if (!rec->file) {
            rec->writeFailed = true;
            return 0; // libcurl stops with a write error
        }
    }
    size_t n = std::fwrite(data, size, count, rec->file);
    if (n != count) rec->writeFailed = true;
    rec->written += static_cast<curl_off_t>(n * size);
    return n;
}

void Report(bool quiet, const std::string& text) {
    if (!quiet) RunMessageDialog(nullptr, 0, 0, nullptr, 3, 2, "%s", text.c_str());
}

} // namespace

bool DownloadFile(const std::string& url, const std::string& destination, bool quiet, std::string* errorOut) {
    std::string error;
    bool ok = false;
    if (url.empty()) {
        error = "No address of the version file is set in this installation.\n";
        Report(quiet, error);
        if (errorOut) *errorOut = error;
        return false;
    }
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        error = "Error from CURL: initialisation failed\n";
        Report(quiet, error);
        if (errorOut) *errorOut = error;
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "Error from CURL: no handle\n";
    } else {
        char buffer[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, buffer);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
        CURLcode res = curl_easy_perform(curl);
        curl_off_t length = -1;
        if (res != CURLE_OK) {
            error = std::string("Error from CURL: ") + (buffer[0] ? buffer : curl_easy_strerror(res)) +
                    "\nCheck your internet connection\n";
        } else if ((res = curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length)) != CURLE_OK) {
            error = std::string("Error from CURL: ") + curl_easy_strerror(res) + "\n";
        } else if (length <= 0) {
            error = "Error from CURL: the version file is empty or its size is unknown\n";
        } else {
            curl_easy_reset(curl);
            DownloadRecord rec{destination};
            buffer[0] = '\0';
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, buffer);
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteDownloadChunk);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &rec);
            res = curl_easy_perform(curl);
            bool closed = !rec.file || std::fclose(rec.file) == 0;
            if (res != CURLE_OK) {
                error = std::string("Error from CURL: ") + (buffer[0] ? buffer : curl_easy_strerror(res)) +
                        (rec.writeFailed ? "\nCannot write " + destination : std::string()) + "\n";
            } else if (rec.writeFailed || !closed) {
                error = "Cannot write " + destination + "\n";
            } else if (rec.written != length) {
                error = "Error from CURL: partial download (" + std::to_string(rec.written) + " of " +
                        std::to_string(length) + " bytes)\n";
            } else {
                ok = true;
            }
            if (!ok) std::remove(destination.c_str());
        }
        curl_easy_cleanup(curl);
    }
    curl_global_cleanup();
    if (!ok) Report(quiet, error);
    if (errorOut) *errorOut = error;
    return ok;
}

int FetchUpdateInfo(bool quiet, int* version) {
    std::string destination = HomeDirectoryPath() + "/tmp.tmp";
    int result = 0;
    if (DownloadFile(UpdateSettings.versionFileUrl, destination, quiet)) result = ReadVersionFile(destination, version);
    std::remove(destination.c_str());
    return result;
}

int CheckForUpdates(ProgramConfig& config, GtkWidget* window, bool quiet, int* version, bool statusBar) {
    UpdateSettings.Load(config.DataFilesDir());
    std::string instdate = config.DataFilesDir() + "/.instdate";
    std::string status = std::string("Contacting ") + config.shortName + " server, please wait...";
    GtkWidget* bar = statusBar ? GetWidgetData(window, keys::StatusBar) : nullptr;
    auto show = [&](const std::string& text) {
        if (bar) {
            gtk_statusbar_push(GTK_STATUSBAR(bar), 1, text.c_str());
            while (gtk_events_pending()) gtk_main_iteration();
        } else {
            std::printf("%s\n", text.c_str());
        }
    };
    show(status);
    int local = ReadVersionFile(instdate, nullptr);
    int server = FetchUpdateInfo(quiet, version);
    int result;
    if (server == 0) {
        result = -1;
        status += " failed.";
    } else {
        result = server > local ? 1 : 0;
        status += " done.";
    }
    show(status);
    return result;
}

std::string UpdateNoticeText(int result, const char* version) {
    char buf[512];
    if (result >= 1) {
        if (version)
            std::snprintf(buf, sizeof buf, "It's time to update to %s version. Please download it from", version);
        else
            std::snprintf(buf, sizeof buf, "It's time to update. Please download the latest version of the program from %s",
                          UpdateSettings.downloadPage.c_str());
    } else if (result == 0) {
        if (version) std::snprintf(buf, sizeof buf, "The program is up-to-date to the latest version '%s'.", version);
        else std::snprintf(buf, sizeof buf, "The program is up-to-date.");
    } else {
        std::snprintf(buf, sizeof buf, "Sorry. No internet connection.");
    }
    return buf;
}

void UpdateNotice(GtkWidget* parent, int result, int& automaticCheck, const char* version) {
    UpdateNoticeDialog(parent, automaticCheck, UpdateNoticeText(result, version).c_str());
}

void UpdateNoticeDialog(GtkWidget* parent, int& automaticCheck, const char* text) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Info");
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    GtkWidget* ok = NewImageButton("_OK", "ok.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), ok, GTK_RESPONSE_OK);
    GtkWidget* hbox = gtk_hbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(hbox), 8);
    gtk_box_pack_start(GTK_BOX(hbox), NewImageFromFile("infodialog.png"), FALSE, FALSE, 0);
    GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
    GtkWidget* label = gtk_label_new(text);
    gtk_widget_set_name(label, "message-text");
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5f);
    gtk_box_pack_start(GTK_BOX(vbox), label, FALSE, FALSE, 0);
    if (std::strstr(text, "download") && !UpdateSettings.downloadPage.empty()) {
        GtkWidget* link = NewLinkLabel(UpdateSettings.downloadPage.c_str(), nullptr);
        gtk_box_pack_start(GTK_BOX(vbox), link, FALSE, FALSE, 4);
    }
    GtkWidget* check = gtk_check_button_new_with_label("Automatically check for updates\nat program start");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), automaticCheck != 0);
    gtk_box_pack_start(GTK_BOX(vbox), check, FALSE, FALSE, 8);
    gtk_box_pack_start(GTK_BOX(hbox), vbox, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), hbox, TRUE, TRUE, 0);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(parent));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_widget_show_all(dialog);
    gtk_dialog_run(GTK_DIALOG(dialog));
    automaticCheck = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check)) ? 1 : 0;
    gtk_widget_destroy(dialog);
}

std::string AboutHeadline(const char* displayName, const char* version, const std::string& dateText,
                          const std::string& bits, const char* aboutText) {
    int major = std::atoi(version);
    const char* dot = std::strchr(version, '.');
    int minor = dot ? std::atoi(dot + 1) : 0;
    char minorText[32];
    std::snprintf(minorText, sizeof minorText, std::strstr(version, "beta") ? "%2.2d beta" : "%2.2d", minor);
    char* escapedAbout = g_markup_escape_text(aboutText, -1);
    char* escapedDate = g_markup_escape_text(dateText.c_str(), -1);
    char* text = g_strdup_printf("<span foreground=\"blue\" size=\"xx-large\">%s </span> Version %d.%s\n%s\n%s\n%s\n\nSupport: %s",
                                 displayName, major, minorText, escapedDate, bits.c_str(), escapedAbout,
                                 UpdateSettings.supportAddress.c_str());
    std::string r = text;
    g_free(text);
    g_free(escapedAbout);
    g_free(escapedDate);
    return r;
}

std::string FormatFileDate(const char* path) {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (!path) {
        std::ifstream in(WorkbenchConfig.DataFilesDir() + "/.instdate");
        std::string line;
        std::getline(in, line);
        return "Created on " + line;
    }
    struct stat st {};
    if (::stat(path, &st) != 0) return "Created on ?";
    std::tm tm{};
    gmtime_r(&st.st_mtime, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "Created on %d %s %d", tm.tm_year + 1900, months[tm.tm_mon], tm.tm_mday);
    return buf;
}

void ShowAboutBox(GtkWidget* parent) {
    static GtkWidget* about = nullptr;
    if (about) {
        gtk_window_present(GTK_WINDOW(about));
        return;
    }
    const ProgramConfig& c = WorkbenchConfig;
    UpdateSettings.Load(c.DataFilesDir());
    std::string program = c.programDir + "/korvan";
    std::string headline = AboutHeadline(c.displayName, c.version, FormatFileDate(program.c_str()),
                                         sizeof(void*) == 8 ? "Compiled on 64 bit" : "Compiled on 32 bit", c.aboutText);
    about = gtk_dialog_new();
    char* title = g_strdup_printf("About %s", c.displayName);
    gtk_window_set_title(GTK_WINDOW(about), title);
    g_free(title);
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(about), GTK_WINDOW(parent));
    GtkWidget* box = gtk_vbox_new(FALSE, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 10);
    gtk_box_pack_start(GTK_BOX(box), NewImageFromFile(c.aboutImage), FALSE, FALSE, 0);
    GtkWidget* head = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(head), headline.c_str());
    gtk_widget_set_name(head, "about-headline");
    gtk_box_pack_start(GTK_BOX(box), head, FALSE, FALSE, 0);
    char* gtkLine = g_strdup_printf("Graphical User Interface based on GTK libraries (V. %d.%d)", 2, 24);
    char* cairoLine = g_strdup_printf("Cairo libraries (V. %d.%d)", 1, 10);
    for (const char* line : {static_cast<const char*>(gtkLine), static_cast<const char*>(cairoLine), "and OpenGL libraries "})
        gtk_box_pack_start(GTK_BOX(box), gtk_label_new(line), FALSE, FALSE, 0);
    g_free(gtkLine);
    g_free(cairoLine);
    if (!UpdateSettings.webAddress.empty())
        gtk_box_pack_start(GTK_BOX(box), NewLinkLabel(UpdateSettings.webAddress.c_str(), c.browser.c_str()), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(about)->vbox), box, TRUE, TRUE, 0);
    GtkWidget* close = NewImageButton("_Close", "close.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(about), close, GTK_RESPONSE_CLOSE);
    g_signal_connect(about, "response", G_CALLBACK(gtk_widget_hide), nullptr);
    g_signal_connect(about, "delete_event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    gtk_widget_show_all(about);
    gtk_window_present(GTK_WINDOW(about));
}

std::string GreetingFor(int hour, const std::string& user, const std::string& text) {
    const char* word = (hour >= 14 && hour <= 17)   ? "Good afternoon"
                       : (hour >= 18 && hour <= 23) ? "Good evening"
                       : (hour >= 3 && hour <= 13)  ? "Good morning"
                                                    : "Good night";
    return std::string(word) + ", " + user + ". " + text;
}

void ShowGreeting(GtkWidget* statusBar, const char* text) {
    if (!statusBar) return;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::string g = GreetingFor(tm.tm_hour, g_get_user_name(), text ? text : "");
    gtk_statusbar_push(GTK_STATUSBAR(statusBar), 1, g.c_str());
}

gboolean RefreshGreeting(gpointer data) {
    auto* pair = static_cast<std::pair<GtkWidget*, std::string>*>(data);
    ShowGreeting(pair->first, pair->second.c_str());
    return TRUE;
}

} // namespace vek
