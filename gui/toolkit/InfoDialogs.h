// The information dialog (image, marked-up lines and link lines), the
// chain button, the list dialogs the numerical core opens, and item-number
// helpers for sortable lists.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace vek {

struct InfoDialogContent {
    const char* title = nullptr;
    const char* markup[5] = {};
    const char* link[5] = {};
    const char* image = nullptr;
    const char* browser = nullptr;
};
GtkWidget* NewInfoDialog(GtkWidget* parent, const InfoDialogContent& content);

// The chain button: shows a closed or broken chain and toggles on each click.
GType mr_chain_button_get_type();
GtkWidget* mr_chain_button_new();
void mr_chain_button_set_active(GtkWidget* button, int active);
int mr_chain_button_get_active(GtkWidget* button);

// List dialogs. Callback codes (n rows, r row from 0): 0 created, -(r+1)
// row selected, r+n+1 / -(r+n+1) boolean cell of row r on / off, 1 OK, 2 other.
using ListDialogCallback = void (*)(int* code);
// typeCodes: 'B' boolean, 'I' integer, 'R' real (3 decimals), other text.
void OpenListDialog(int tag, int columns, int rows, const std::vector<char>& typeCodes,
                    const std::vector<std::string>& titles, const char* windowTitle, const char* message, int buttons,
                    int selectedRow, ListDialogCallback callback);
// Column from 1; filling the last column runs the dialog (returns when it ends).
void FillListColumn(int tag, int column, const std::vector<int>& integers, const std::vector<float>& reals,
                    const std::vector<std::string>& texts);
void UnregisterListDialog(int tag);
// The list dialog of a tag (null when none is open).
GtkWidget* ListDialogWindow(int tag);
// Height request of the list for a row count and line height.
int ListDialogHeight(int rows, int lineHeight);

void RowsByItemNumber(GtkWidget* view, std::vector<int>& map);
void GetSelectedItemNumbers(GtkWidget* view, std::vector<int>& items);
void SelectItemNumbers(GtkWidget* view, int n, const std::vector<int>& items);
// Data: a pair (owner widget, key) allocated by the caller with new.
void CloseAndForget(GtkWidget* widget, gpointer ownerAndKey);

} // namespace vek
