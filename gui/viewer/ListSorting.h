// Column sorting of the viewer's tables (information dialog, bond editor):
// a click on a column header orders the rows by that column, ascending on
// the first click and descending on the next. Only the rows move: each
// keeps its entry number, and the picked rows stay picked.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// Makes every header of the table clickable. keys, one per column, name the
// store column a header sorts by (null: each column by itself); a column
// starts with "set_order" -1 and "father" the table.
void MakeColumnsSortable(GtkWidget* table, const int* keys = nullptr);
// The "clicked" handler of a header: its user data is the sort key.
void OnListColumnClicked(GtkTreeViewColumn* column, gpointer key);
// Orders the table's rows by store column key: ascending when order > 0,
// descending otherwise. Numbers and reals compare by value, texts ASCII
// case-insensitively; the rows picked before are picked afterwards, with
// the selection's "hnd" handler blocked.
void SortTableRows(GtkWidget* table, int key, int order);

} // namespace vek
