// Modal message box with kinds, button sets and a time-out.
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"

#include <cstdarg>
#include <cstdio>

namespace vek {

namespace {

const char* KindIcon(int kind) {
    switch (kind) {
    case 1: return "warningdialog.png";
    case 2: return "questiondialog.png";
    case 3: return "errordialog.png";
    default: return "infodialog.png";
    }
}

struct TimeoutRecord {
    GtkDialog* dialog;
    int response;
    guint source;
};

gboolean DeliverTimeout(gpointer data) {
    auto* rec = static_cast<TimeoutRecord*>(data);
    rec->source = 0;
    gtk_dialog_response(rec->dialog, rec->response);
    return FALSE;
}

GtkWidget* AddButton(GtkWidget* dialog, const char* label, const char* image, int response) {
    GtkWidget* button = NewImageButton(label, image);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, response);
    GTK_WIDGET_SET_FLAGS(button, GTK_CAN_DEFAULT);
    return button;
}

} // namespace

const char* MessageKindWord(int kind) {
    switch (kind) {
    case 1: return "Warning";
    case 2: return "Question";
    case 3: return "Error";
    default: return "Info";
    }
}

int TimeoutResponse(int buttons, int defaultFlag) {
    switch (buttons) {
    case 0: return GTK_RESPONSE_DELETE_EVENT;
    case 1: return GTK_RESPONSE_OK;
    case 2: return GTK_RESPONSE_CLOSE;
    case 3: return GTK_RESPONSE_CANCEL;
    case 4: return defaultFlag == 1 ? GTK_RESPONSE_YES : GTK_RESPONSE_NO;
    case 5: return defaultFlag == 1 ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL;
    default: return GTK_RESPONSE_NONE;
    }
}

int RunMessageDialogV(const char* title, int timeoutMs, int defaultFlag, GtkWidget* parent, int kind,
                      int buttons, const char* format, va_list args) {
    char* text = format ? g_strdup_vprintf(format, args) : g_strdup("");
    if (!g_utf8_validate(text, -1, nullptr)) {
        char* converted = g_locale_to_utf8(text, -1, nullptr, nullptr, nullptr);
        if (!converted) converted = g_convert(text, -1, "UTF-8", "ISO-8859-1", nullptr, nullptr, nullptr);
        if (converted) {
            g_free(text);
            text = converted;
        }
    }

    if (!gdk_display_get_default()) {
        // No display: the message goes to the console and the box answers
        // as its time-out would.
        std::printf("%s\n%s\n", title ? title : MessageKindWord(kind), text);
        std::fflush(stdout);
        g_free(text);
        return TimeoutResponse(buttons, defaultFlag);
    }
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_title(GTK_WINDOW(dialog), title ? title : MessageKindWord(kind));

    GtkWidget* icon;
    char* iconPath = FindPixmapFile(KindIcon(kind));
    if (iconPath) {
        icon = gtk_image_new_from_file(iconPath);
        g_free(iconPath);
    } else {
        icon = gtk_image_new_from_stock(GTK_STOCK_MISSING_IMAGE, GTK_ICON_SIZE_BUTTON);
    }
    gtk_misc_set_alignment(GTK_MISC(icon), 0.5f, 0.5f);
    GtkWidget* label = gtk_label_new(text);
    g_free(text);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
    gtk_widget_set_name(label, "message-text");

    GtkWidget* hbox = gtk_hbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(hbox), 8);
    gtk_box_pack_start(GTK_BOX(hbox), icon, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(hbox), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), hbox, FALSE, FALSE, 0);
    gtk_widget_show_all(hbox);

    GtkWidget* focus = nullptr;
    switch (buttons) {
    case 1: focus = AddButton(dialog, "_OK", "ok.png", GTK_RESPONSE_OK); break;
    case 2: focus = AddButton(dialog, "_Close", "close.png", GTK_RESPONSE_CLOSE); break;
    case 3: focus = AddButton(dialog, "_Cancel", "cancel.png", GTK_RESPONSE_CANCEL); break;
    case 4: {
        GtkWidget* yes = AddButton(dialog, "_Yes", "apply.png", GTK_RESPONSE_YES);
        GtkWidget* no = AddButton(dialog, "_No", "cancel.png", GTK_RESPONSE_NO);
        focus = defaultFlag == 1 ? yes : no;
        break;
    }
    case 5: {
        GtkWidget* ok = AddButton(dialog, "_OK", "ok.png", GTK_RESPONSE_OK);
        GtkWidget* cancel = AddButton(dialog, "_Cancel", "cancel.png", GTK_RESPONSE_CANCEL);
        focus = defaultFlag == 1 ? ok : cancel;
        break;
    }
    default: break;
    }
    if (focus) {
        gtk_widget_grab_default(focus);
        gtk_widget_grab_focus(focus);
    }
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);

    gboolean parentModal = FALSE;
    bool parentIsDialog = false;
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(parent));
        parentModal = gtk_window_get_modal(GTK_WINDOW(parent));
        if (parentModal) gtk_window_set_modal(GTK_WINDOW(parent), FALSE);
        parentIsDialog = GTK_IS_DIALOG(parent);
        if (parentIsDialog)
            gtk_widget_set_sensitive(parent, FALSE);
        else
            StartBusyAnimation(parent);
    }

    TimeoutRecord record{GTK_DIALOG(dialog), TimeoutResponse(buttons, defaultFlag), 0};
    if (timeoutMs > 0) record.source = g_timeout_add(static_cast<guint>(timeoutMs), DeliverTimeout, &record);

    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (record.source) g_source_remove(record.source);
    gtk_widget_destroy(dialog);

    if (parent) {
        gtk_window_set_modal(GTK_WINDOW(parent), parentModal);
        if (parentIsDialog)
            gtk_widget_set_sensitive(parent, TRUE);
        else
            StopBusyAnimation(parent);
    }
    return response;
}

int RunMessageDialog(const char* title, int timeoutMs, int defaultFlag, GtkWidget* parent, int kind,
                     int buttons, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = RunMessageDialogV(title, timeoutMs, defaultFlag, parent, kind, buttons, format, args);
    va_end(args);
    return r;
}

bool AskYesNo(GtkWidget* parent, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = g_strdup_vprintf(format, args);
    va_end(args);
    int r = RunMessageDialog(nullptr, 0, 0, parent, 2, 4, "%s", text);
    g_free(text);
    return r == GTK_RESPONSE_YES;
}

void ShowErrorBox(GtkWidget* parent, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = g_strdup_vprintf(format, args);
    va_end(args);
    RunMessageDialog(nullptr, 0, 0, parent, 3, 2, "%s", text);
    g_free(text);
}

} // namespace vek
