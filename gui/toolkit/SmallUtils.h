// Small helpers of the widget layer: handler blocking, links, starting
// outside programs, token parsing and file-name extensions.
#pragma once

#include <gtk/gtk.h>
#include <string>
#include <vector>

namespace vek {

void BlockWidgetHandler(gpointer widget);
void UnblockWidgetHandler(gpointer widget);
gboolean CursorToStart(GtkWidget* editable, GdkEventFocus* event, gpointer data);

// The address as handed to the browser: a text that begins with a URI scheme
// ("http:", "file:", "mailto:" ...) unchanged, any other text taken as a
// path (relative to the current directory) and turned into a file URI.
std::string UrlForOpening(const std::string& address);
// Opens the address with the browser command (a program path or name; none
// or one that cannot start: $BROWSER, else xdg-open), through an argument
// vector.
bool OpenUrl(const char* address, const char* browserCommand);
GtkWidget* NewLinkLabel(const char* text, const char* browserCommand);

// Starts the program without waiting; every argument reaches it whole.
// 0 when it started, -1 with the error text set otherwise.
int SpawnCommand(const std::string& executable, const std::vector<std::string>& args, std::string& error);

std::vector<std::string> SplitToList(const std::string& text, const char* delimiters);
void ParseIntegers(const std::string& text, const char* delimiters, int n, int* values);
void ParseFloats(const std::string& text, const char* delimiters, int n, float* values);
int SplitToArray(const std::string& text, const char* delimiters, int n, std::vector<std::string>& out);
void SplitByComma(const std::string& text, std::vector<std::string>& pieces);
std::string GetExtension(const std::string& fileName);
int IndexOfExtension(const std::vector<std::string>& extensions, const std::string& fileName);
std::string FilterExtensions(const std::string& description);

} // namespace vek

namespace vek {

// Text combo boxes; item numbers count from 1, 0 meaning none.
int CountComboItems(GtkWidget* combo);
void FillComboFromList(GtkWidget* combo, const std::vector<std::string>& texts);
void FillComboFromListQuietly(GtkWidget* combo, const std::vector<std::string>& texts);
void FillComboFromArray(GtkWidget* combo, const char* const* texts, int n, int active);
GtkWidget* NewComboBox(GtkWidget* parent, const char* const* texts, int n, int active, int* index, GCallback handler,
                       bool entry);
void SelectComboItem(GtkWidget* combo, int item);
int GetComboActive(GtkWidget* combo);
char* GetComboText(GtkWidget* widget); // g_free
// A dialog titled "FOMs Statistics" showing the image; null when the file does not exist.
GtkWidget* ShowImageDialog(const char* path, GtkWidget* parent);
// Writable image formats (png first): names, extensions and the filter text.
int ListWritableImageFormats(std::vector<std::string>& names, std::vector<std::string>& extensions, std::string& filter);

} // namespace vek
