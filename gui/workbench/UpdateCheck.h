// The update check (the maker's version file compared with the installation
// date), its notice, the about box and the greeting on the status bar.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vek {

class ProgramConfig;

// Where the version file and the download page are. Installation settings:
// read from "update.cfg" of the installation data directory (lines
// "version-file=<url>" and "download-page=<url>"); empty when not set.
struct UpdateSettingsBlock {
    std::string versionFileUrl;
    std::string downloadPage;
    std::string supportAddress;
    std::string webAddress;
    void Load(const std::string& dataDir);
    void Reset() { *this = UpdateSettingsBlock{}; }
};
extern UpdateSettingsBlock UpdateSettings;

// Date code of line 2 (year × 400 + day); 0 when the file cannot be read or
// line 1 or 2 is missing. With version, line 3 "major.minor" as major × 100 + minor.
int ReadVersionFile(const std::string& path, int* version);
// Downloads the address to the destination. False, with the reason in
// error, for any failure: no connection, an HTTP error, a file that cannot
// be written, or fewer bytes than announced.
bool DownloadFile(const std::string& url, const std::string& destination, bool quiet, std::string* error = nullptr);
// The server's date code, 0 on any failure.
int FetchUpdateInfo(bool quiet, int* version);
// -1 failed, 0 up to date, 1 a newer release exists.
int CheckForUpdates(ProgramConfig& config, GtkWidget* window, bool quiet, int* version, bool statusBar);
// The notice text for a result and a version text (null: none).
std::string UpdateNoticeText(int result, const char* version);
void UpdateNotice(GtkWidget* parent, int result, int& automaticCheck, const char* version);
void UpdateNoticeDialog(GtkWidget* parent, int& automaticCheck, const char* text);

// The about box's headline for a display name, version text, date text,
// word size line and about text.
std::string AboutHeadline(const char* displayName, const char* version, const std::string& dateText,
                          const std::string& bits, const char* aboutText);
void ShowAboutBox(GtkWidget* parent);
// "Good morning" ... by the hour of the day.
std::string GreetingFor(int hour, const std::string& user, const std::string& text);
void ShowGreeting(GtkWidget* statusBar, const char* text);
gboolean RefreshGreeting(gpointer data);
// "Created on 2026 Dec 17" from the file's time (UTC), or the installation date text.
std::string FormatFileDate(const char* path);

} // namespace vek
