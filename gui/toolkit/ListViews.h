// List views in a few layouts chosen by one format code, editable tables,
// filling and selection by row number, and number formats for cells.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace vek {

struct PixText {
    GdkPixbuf* image;
    char* text;
};
struct PixNum {
    int number;
    GdkPixbuf* image;
};
GType PixTextGetType();
GType PixNumGetType();

// Codes: 1/3 image and text, 2 text + "Defined", 4 "Selected" + text,
// other: markup text; +10 adds a horizontal scroll bar.
GtkWidget* NewListView(gpointer owner, GtkWidget* parent, const char* title, const char* key, int code,
                       const char* titleColour);
using CellEditedHandler = void (*)(GtkCellRendererText* renderer, gchar* path, gchar* text, gpointer store);
GtkWidget* NewEditableTable(gpointer owner, GtkWidget* parent, const char* key, int n, const char* const* titles,
                            const int* widths, const GType* types, const int* precisions, const int* editable,
                            CellEditedHandler edited);

// The chain tree of the viewer's model dialogs: chains as top-level rows of
// a one-column tree store (markup text), their residues below them; one
// branch open at a time. A selection change goes to the installed
// chain-selection handler with the data object (no handler: nothing happens).
using ChainSelectionHandler = void (*)(GtkTreeSelection* selection, gpointer data);
void SetChainSelectionHandler(ChainSelectionHandler handler);
GtkWidget* NewChainTree(gpointer owner, GtkWidget* parent, gpointer data);

void ClearListView(GtkWidget* view);
void AppendListRow(GtkWidget* view, const char* value);
void FillListFromList(GtkWidget* view, const std::vector<std::string>& texts);
void FillListFromTwoLists(GtkWidget* view, const std::vector<std::string>& texts, const std::vector<int>& values);
void FillListFromArray(GtkWidget* view, const char* const* texts, int count);

int CountTreeRows(GtkWidget* view);
int GetSelectedRow(GtkTreeSelection* selection);
int GetSelectedRowIndex(GtkWidget* view);
char* GetSelectedRowText(GtkWidget* view);
char* GetRowText(GtkWidget* view, GtkTreePath* path);
std::string GetSelectedPathText(GtkWidget* view);
void GetSelectedRowFlags(GtkWidget* view, int* flags);
void SelectTreeRow(GtkWidget* view, int row, bool block);
void UnselectAllRows(GtkWidget* view, bool block);
void DeleteSelectedRows(GtkWidget* view);

std::string FormatFixedLeft(int decimals, float value);
std::string FormatFixedRight(int decimals, float value);

} // namespace vek
