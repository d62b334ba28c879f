// Widget look-up, object data, the pixmap search path and the image-making
// operations of the widget layer that every program builds its windows with.
#pragma once

#include <gtk/gtk.h>
#include <string>

namespace vek {

// Climbs from a widget to its top level (menus through their attach widget,
// windows without a parent through "GladeParentKey") and returns the object
// data stored there under name; prints "Widget not found: <name>" when none.
GtkWidget* LookupWidget(GtkWidget* widget, const char* name);
// Object data under key when it is a widget; null otherwise or for a null object.
GtkWidget* GetWidgetData(gpointer object, const char* key);
gpointer GetObjectData(gpointer object, const char* key);
gpointer GetObjectText(gpointer object, const char* key);

// Current directory in UTF-8 (g_free the result).
char* GetWorkingDirectory();

// The program-wide pixmap directory list. The GTK start-up puts the
// installation's pixmap directory at its front.
void AddPixmapDirectoryFront(const std::string& dir);
void ClearPixmapDirectories();

// Full path of the first existing file (g_free), or null. A name without
// any '.' is tried as name.png, then name.xpm; directories: the list, then ".".
char* FindPixmapFile(const char* name);
// Never null: a missing or unreadable file gives the built-in image.
GdkPixbuf* LoadPixbuf(const char* name);
GdkPixbufAnimation* LoadAnimation(const char* name);
// The built-in fallback picture (new reference).
GdkPixbuf* FallbackPixbuf();

GtkWidget* NewImageFromFile(const char* name);
GtkWidget* NewImageOnlyButton(const char* name);
GtkWidget* NewImageButton(const char* mnemonic, const char* name);
GtkWidget* NewToolImageButton(const char* icon);
void RegisterStockIcon(const char* name);

// The window that SetMainWindowIcon and the services of the main window use.
void SetToolkitMainWindow(GtkWidget* window);
GtkWidget* ToolkitMainWindow();
void SetMainWindowIcon();
GdkPixmap* LoadSplashPixmap(GtkWidget* widget, GdkBitmap** mask);

void StartBusyAnimation(GtkWidget* window);
void StopBusyAnimation(GtkWidget* window);
gboolean ReturnTrue(...);

// True for null, empty, or only blanks, tabs, vertical tabs, CR and LF.
bool IsBlankOrNull(const char* text);

} // namespace vek
