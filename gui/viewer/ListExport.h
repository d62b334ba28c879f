// The information dialog's "_Export": the Structure page as text, and a
// table page as a fixed-width text table of the columns the user ticks.
#pragma once

#include <gtk/gtk.h>

#include <ostream>
#include <string>
#include <vector>

namespace vek {

// One cell of a collected list row: the member of the column's type.
struct ListCell {
    int number = 0;
    float value = 0;
    std::string text;
};
// One column of a list to write: header, store type, decimals, chosen.
struct ListColumn {
    std::string title;
    GType type = G_TYPE_STRING;
    int precision = 0;
    bool chosen = true;
};

// The rows of a list view, ten cells each (cells past the columns empty).
std::vector<ListCell> CollectListRows(GtkWidget* view);
// The columns of a list view in order: header text, store type and the
// column's "precision".
std::vector<ListColumn> ListColumns(GtkWidget* view);
// The title line and one line per row, each chosen column in a field of 12
// (a float column's title placed over its right-aligned value).
void WriteListTable(const std::vector<ListColumn>& columns, const std::vector<ListCell>& cells,
                    std::ostream& out);
// The "Details selection" dialog: one check button per title, all ticked
// as the flags say; true when confirmed (the flags then say which columns
// to write), false with every flag set back.
bool RunColumnChooser(const std::vector<std::string>& titles, std::vector<bool>& flags);
// The file an export writes: the folder, then the chosen name cut before
// its first "." and ".txt".
std::string ExportFilePath(const std::string& folder, const std::string& name);
// Writes page p of the information dialog to the file (0 the summary
// without colours; a table page its chosen columns); false when the file
// cannot be written or the page has no list.
bool WriteInfoPage(GtkWidget* dialog, int page, const std::vector<bool>& chosen,
                   const std::string& path);
// "_Export": asks for the columns and the file and writes the shown page.
void OnInfoSaveClicked(GtkWidget* dialog);

} // namespace vek
