// Menus and toolbars from UI-manager descriptions and tables of item
// records, and the item operations that work alike on actions, menu items,
// tool buttons and toggle buttons.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// One record of an item table.
struct UiItemRecord {
    int level;            // depth under the menu bar; 0 for toolbar items
    int kind;             // 1 action, 2 radio, 3 toggle, 4 separator, 80 plain action without callback,
                          // other: custom tool item slot; negative: hidden; +100: also an icon image
    const char* name;     // action name (null/blank: nothing)
    const char* label;
    const char* tooltip;
    const char* icon;     // image name / stock id; extra data for kinds 5, 6, 47
    GCallback callback;
    const char* accelerator;
    intptr_t data;        // -2 the window, -1 the item's own name, else passed unchanged
    int sensitive;
    int active;
};

// The action type whose toolbar proxy is an empty tool item.
GType GenericItemActionGetType();

GtkActionGroup* BuildActionGroup(GtkWidget* window, int count, const UiItemRecord* table, const char* root);
GtkWidget* BuildMenuBar(GtkWidget* window, const char* description, GtkUIManager* manager);
GtkWidget* BuildToolbar(GtkWidget* window, const char* description, GtkUIManager* manager, const char* name,
                        bool vertical);
void SetProxyTooltips(GtkWidget* window, int count, const UiItemRecord* table);
GtkWidget* FindActionProxy(GtkAction* action, GtkWidget* window);

bool GetToggleState(gpointer item);
void SetToggleState(gpointer item, bool active, bool block);
char* GetItemLabel(gpointer item); // g_free
void SetItemLabel(gpointer item, const char* text);
bool GetItemVisible(gpointer item);
void SetItemVisible(gpointer item, bool visible);
void ShowItem(gpointer item);
void HideItem(gpointer item);
bool GetItemSensitive(gpointer item);
void SetItemSensitive(gpointer item, bool sensitive);
void ActivateItem(gpointer item);

} // namespace vek
