// Action groups, menu bars and toolbars from item tables and descriptions.
#include "gui/toolkit/UiBuilder.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vek {

namespace {

GtkWidget* CreateEmptyToolItem(GtkAction*) { return GTK_WIDGET(gtk_tool_item_new()); }

void GenericItemActionClassInit(gpointer klass, gpointer) {
    GTK_ACTION_CLASS(klass)->create_tool_item = CreateEmptyToolItem;
}

} // namespace

GType GenericItemActionGetType() {
    static GType type = 0;
    if (!type) {
        GTypeInfo info{};
        info.class_size = sizeof(GtkActionClass);
        info.class_init = GenericItemActionClassInit;
        info.instance_size = sizeof(GtkAction);
        type = g_type_register_static(GTK_TYPE_ACTION, "GenericItemAction", &info, GTypeFlags(0));
    }
    return type;
}

GtkActionGroup* BuildActionGroup(GtkWidget* window, int count, const UiItemRecord* table, const char* root) {
    auto* group = static_cast<GtkActionGroup*>(g_object_get_data(G_OBJECT(window), keys::ActionGroup));
    if (!group) {
        group = gtk_action_group_new("AppWindowActions");
        g_object_set_data_full(G_OBJECT(window), keys::ActionGroup, group, g_object_unref);
    }
    for (int i = 0; i < count; ++i) {
        const UiItemRecord& r = table[i];
        int k = std::abs(r.kind) > 100 ? std::abs(r.kind) - 100 : std::abs(r.kind);
        k = r.kind < 0 ? -k : k;
        if (!IsBlankOrNull(r.icon) && k != 5 && k != 6 && k != 47 && !gtk_icon_factory_lookup_default(r.icon))
            RegisterStockIcon(r.icon);
    }
    std::string path = std::string("/") + root + "/";
    int previousLevel = 0;
    GSList* radioGroup = nullptr;
    int radioValue = 0;
    for (int i = 0; i < count; ++i) {
        const UiItemRecord& r = table[i];
        if (IsBlankOrNull(r.name) || gtk_action_group_get_action(group, r.name)) continue;
        bool hidden = r.kind < 0;
        int kind = std::abs(r.kind);
        if (kind > 100) {
            char* file = IsBlankOrNull(r.icon) ? nullptr : FindPixmapFile(r.icon);
            GtkWidget* image = file ? gtk_image_new_from_file(file)
                                    : gtk_image_new_from_stock(GTK_STOCK_MISSING_IMAGE, GTK_ICON_SIZE_BUTTON);
            g_free(file);
            g_object_ref_sink(image);
            g_object_set_data_full(G_OBJECT(window), (std::string("icon") + r.name).c_str(), image, g_object_unref);
            kind -= 100;
        }
        int d = previousLevel - r.level;
        previousLevel = r.level;
        if (d < 0) {
            radioGroup = nullptr;
            radioValue = 0;
        } else {
            for (int c = 0; c < d + 1; ++c) {
                std::size_t slash = path.rfind('/');
                if (slash != std::string::npos) path.erase(slash);
            }
        }
        path += std::string("/") + r.name;
        const char* stock = IsBlankOrNull(r.icon) || kind == 5 || kind == 6 || kind == 47 ? nullptr : r.icon;
        GtkAction* action = nullptr;
        switch (kind) {
        case 1:
        case 80: action = gtk_action_new(r.name, r.label, r.tooltip, stock); break;
        case 2: {
            GtkRadioAction* radio = gtk_radio_action_new(r.name, r.label, r.tooltip, stock, radioValue++);
            gtk_radio_action_set_group(radio, radioGroup);
            radioGroup = gtk_radio_action_get_group(radio);
            action = GTK_ACTION(radio);
            break;
        }
        case 3: {
            GtkToggleAction* toggle = gtk_toggle_action_new(r.name, r.label, r.tooltip, stock);
            gtk_toggle_action_set_active(toggle, r.active != 0);
            action = GTK_ACTION(toggle);
            break;
        }
        default:
            action = GTK_ACTION(g_object_new(GenericItemActionGetType(), "name", r.name, "label", r.label,
                                             "tooltip", r.tooltip, nullptr));
            break;
        }
        g_object_set_data(G_OBJECT(window), r.name, action);
        g_object_set_data(G_OBJECT(action), keys::MainWindow, window);
        if (r.accelerator)
            gtk_action_group_add_action_with_accel(group, action, r.accelerator);
        else
            gtk_action_group_add_action(group, action);
        g_object_set_data_full(G_OBJECT(action), keys::Path, g_strdup(path.c_str()), g_free);
        if (kind >= 1 && kind <= 3 && r.callback) {
            gpointer data = r.data == -2   ? static_cast<gpointer>(window)
                            : r.data == -1 ? const_cast<char*>(r.name)
                                           : reinterpret_cast<gpointer>(r.data);
            gulong id = g_signal_connect(action, "activate", r.callback, data);
            g_object_set_data(G_OBJECT(action), keys::Handler, GSIZE_TO_POINTER(id));
        }
        gtk_action_set_sensitive(action, r.sensitive != 0);
        gtk_action_set_visible(action, !hidden);
        g_object_unref(action);
    }
    return group;
}

GtkWidget* BuildMenuBar(GtkWidget* window, const char* description, GtkUIManager* manager) {
    GError* error = nullptr;
    if (!gtk_ui_manager_add_ui_from_string(manager, description, -1, &error)) {
        g_message("building menu/toolbar failed: %s", error ? error->message : "");
        if (error) g_error_free(error);
    }
    GtkWidget* bar = gtk_ui_manager_get_widget(manager, "/MenuBar");
    if (!bar) return nullptr;
    gtk_widget_show(bar);
    g_object_set_data(G_OBJECT(window), keys::MenuBar, bar);
    GtkWidget* help = gtk_ui_manager_get_widget(manager, "/MenuBar/Help");
    if (help) gtk_menu_item_set_right_justified(GTK_MENU_ITEM(help), TRUE);
    g_object_set_data(G_OBJECT(bar), keys::MainWin, window);
    return bar;
}

GtkWidget* BuildToolbar(GtkWidget* window, const char* description, GtkUIManager* manager, const char* name,
                        bool vertical) {
    GError* error = nullptr;
    if (!gtk_ui_manager_add_ui_from_string(manager, description, -1, &error)) {
        g_message("building menu/toolbar failed: %s", error ? error->message : "");
        if (error) g_error_free(error);
    }
    GtkWidget* bar = gtk_ui_manager_get_widget(manager, (std::string("/") + name).c_str());
    if (!bar) return nullptr;
    g_object_set_data(G_OBJECT(window), keys::Toolbar, bar);
    gtk_toolbar_set_style(GTK_TOOLBAR(bar), GTK_TOOLBAR_ICONS);
    gtk_toolbar_set_orientation(GTK_TOOLBAR(bar), vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL);
    return bar;
}

GtkWidget* FindActionProxy(GtkAction* action, GtkWidget* window) {
    if (!action) return nullptr;
    if (!window) window = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(action), keys::MainWindow));
    auto* manager = window ? static_cast<GtkUIManager*>(g_object_get_data(G_OBJECT(window), keys::UiManager)) : nullptr;
    const char* path = static_cast<const char*>(g_object_get_data(G_OBJECT(action), keys::Path));
    GtkWidget* w = (manager && path) ? gtk_ui_manager_get_widget(manager, path) : nullptr;
    if (w && (GTK_IS_MENU_ITEM(w) || GTK_IS_TOOL_ITEM(w))) return w;
    std::printf("Warning. Item not found: %s\n", path ? path : "");
    return nullptr;
}

void SetProxyTooltips(GtkWidget* window, int count, const UiItemRecord* table) {
    auto* group = static_cast<GtkActionGroup*>(g_object_get_data(G_OBJECT(window), keys::ActionGroup));
    if (!group) return;
    for (int i = 0; i < count; ++i) {
        if (IsBlankOrNull(table[i].name)) continue;
        GtkAction* action = gtk_action_group_get_action(group, table[i].name);
        if (!action) continue;
        GtkWidget* proxy = FindActionProxy(action, window);
        if (proxy && table[i].tooltip) gtk_widget_set_tooltip_text(proxy, table[i].tooltip);
    }
}

bool GetToggleState(gpointer item) {
    if (!item) return false;
    if (GTK_IS_TOGGLE_ACTION(item)) return gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(item));
    if (GTK_IS_CHECK_MENU_ITEM(item)) return gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
    if (GTK_IS_TOGGLE_TOOL_BUTTON(item)) return gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(item));
    if (GTK_IS_TOGGLE_BUTTON(item)) return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(item));
    return false;
}

void SetToggleState(gpointer item, bool active, bool block) {
    if (!item) return;
    gulong id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), keys::Handler));
    bool blockActivation = block && !id && GTK_IS_ACTION(item);
    if (block && id) g_signal_handler_block(item, id);
    if (blockActivation) gtk_action_block_activate(GTK_ACTION(item));
    if (GTK_IS_TOGGLE_ACTION(item)) gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(item), active);
    if (GTK_IS_CHECK_MENU_ITEM(item)) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), active);
    if (GTK_IS_TOGGLE_TOOL_BUTTON(item)) gtk_toggle_tool_button_set_active(GTK_TOGGLE_TOOL_BUTTON(item), active);
    if (GTK_IS_TOGGLE_BUTTON(item)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(item), active);
    if (blockActivation) gtk_action_unblock_activate(GTK_ACTION(item));
    if (block && id) g_signal_handler_unblock(item, id);
}

char* GetItemLabel(gpointer item) {
    if (!item) return g_strdup(" ");
    if (GTK_IS_ACTION(item)) {
        const char* l = gtk_action_get_label(GTK_ACTION(item));
        return g_strdup(l ? l : " ");
    }
    if (GTK_IS_MENU_ITEM(item)) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
        if (child && GTK_IS_LABEL(child)) return g_strdup(gtk_label_get_text(GTK_LABEL(child)));
        GtkWidget* label = GetWidgetData(item, keys::Label);
        if (label && GTK_IS_LABEL(label)) return g_strdup(gtk_label_get_text(GTK_LABEL(label)));
    }
    return g_strdup(" ");
}

void SetItemLabel(gpointer item, const char* text) {
    if (!item || !text) return;
    if (GTK_IS_ACTION(item)) {
        g_object_set(item, "label", text, nullptr);
        return;
    }
    if (GTK_IS_MENU_ITEM(item)) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
        if (child && GTK_IS_LABEL(child)) {
            gtk_label_set_text(GTK_LABEL(child), text);
            return;
        }
        GtkWidget* label = GetWidgetData(item, keys::Label);
        if (label && GTK_IS_LABEL(label)) gtk_label_set_text(GTK_LABEL(label), text);
    }
}

bool GetItemVisible(gpointer item) {
    if (!item) return false;
    if (GTK_IS_ACTION(item)) return gtk_action_get_visible(GTK_ACTION(item));
    return GTK_WIDGET_VISIBLE(GTK_WIDGET(item));
}

void SetItemVisible(gpointer item, bool visible) {
    if (!item) return;
    if (GTK_IS_ACTION(item)) gtk_action_set_visible(GTK_ACTION(item), visible);
    else if (visible) gtk_widget_show(GTK_WIDGET(item));
    else gtk_widget_hide(GTK_WIDGET(item));
}

void ShowItem(gpointer item) { SetItemVisible(item, true); }
void HideItem(gpointer item) { SetItemVisible(item, false); }

bool GetItemSensitive(gpointer item) {
    if (!item) return false;
    if (GTK_IS_WIDGET(item)) return GTK_WIDGET_SENSITIVE(GTK_WIDGET(item));
    if (GTK_IS_ACTION(item)) return gtk_action_get_sensitive(GTK_ACTION(item));
    return false;
}

void SetItemSensitive(gpointer item, bool sensitive) {
    if (!item) return;
    if (GTK_IS_WIDGET(item)) gtk_widget_set_sensitive(GTK_WIDGET(item), sensitive);
    else if (GTK_IS_ACTION(item)) gtk_action_set_sensitive(GTK_ACTION(item), sensitive);
}

void ActivateItem(gpointer item) {
    if (!item) return;
    if (GTK_IS_ACTION(item)) {
        gtk_action_set_sensitive(GTK_ACTION(item), TRUE);
        gtk_action_activate(GTK_ACTION(item));
    } else if (GTK_IS_MENU_ITEM(item)) {
        gtk_menu_item_activate(GTK_MENU_ITEM(item));
    }
}

} // namespace vek
