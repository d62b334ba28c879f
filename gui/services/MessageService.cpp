// GUI side of the messages: dialogs by kind, timed notices, progress and
// status bars; the GUI-side state and the shell's service table.
#include "gui/services/MessageService.h"

#include "core/util/Messages.h"
#include "gui/services/BoundedText.h"
#include "gui/services/Shell.h"
#include "gui/toolkit/Keys.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace vek {

GuiSideBlock GuiSide;
ShellServicesBlock ShellServices;

namespace {

DialogResponder& Responder() {
    static DialogResponder r;
    return r;
}

struct TimeoutState {
    GtkDialog* dialog = nullptr;
    int response = 0;
    guint source = 0;
};

gboolean AnswerOnTimeout(gpointer data) {
    auto* st = static_cast<TimeoutState*>(data);
    st->source = 0;
    gtk_dialog_response(st->dialog, st->response);
    return FALSE;
}

const char* KindTitle(int kind) {
    switch (kind) {
    case 1: return "Warning";
    case 2: return "Question";
    case 3: return "Error";
    default: return "Info";
    }
}

// The plain message dialog used when the shell has not registered its own.
int PlainMessageDialog(const char* title, int timeoutMs, int defaultFirst, GtkWidget* parent, int kind, int buttons,
                       const char* text) {
    const GtkMessageType type = kind == 1   ? GTK_MESSAGE_WARNING
                                : kind == 2 ? GTK_MESSAGE_QUESTION
                                : kind == 3 ? GTK_MESSAGE_ERROR
                                            : GTK_MESSAGE_INFO;
    GtkWidget* d = gtk_message_dialog_new(parent ? GTK_WINDOW(parent) : nullptr,
                                          GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                          GTK_BUTTONS_NONE, "%s", text ? text : "");
    gtk_window_set_title(GTK_WINDOW(d), title ? title : KindTitle(kind));
    int first = GTK_RESPONSE_NONE, second = GTK_RESPONSE_NONE;
    switch (buttons) {
    case 1: first = GTK_RESPONSE_OK; gtk_dialog_add_button(GTK_DIALOG(d), GTK_STOCK_OK, first); break;
    case 2: first = GTK_RESPONSE_CLOSE; gtk_dialog_add_button(GTK_DIALOG(d), GTK_STOCK_CLOSE, first); break;
    case 3: first = GTK_RESPONSE_CANCEL; gtk_dialog_add_button(GTK_DIALOG(d), GTK_STOCK_CANCEL, first); break;
    case 4:
        first = GTK_RESPONSE_YES;
        second = GTK_RESPONSE_NO;
        gtk_dialog_add_buttons(GTK_DIALOG(d), GTK_STOCK_YES, first, GTK_STOCK_NO, second, nullptr);
        break;
    case 5:
        first = GTK_RESPONSE_OK;
        second = GTK_RESPONSE_CANCEL;
        gtk_dialog_add_buttons(GTK_DIALOG(d), GTK_STOCK_OK, first, GTK_STOCK_CANCEL, second, nullptr);
        break;
    default: break;
    }
    const int def = (defaultFirst || second == GTK_RESPONSE_NONE) ? first : second;
    if (def != GTK_RESPONSE_NONE) gtk_dialog_set_default_response(GTK_DIALOG(d), def);

    TimeoutState timeout;
    timeout.dialog = GTK_DIALOG(d);
    timeout.response = def == GTK_RESPONSE_NONE ? GTK_RESPONSE_DELETE_EVENT : def;
    if (timeoutMs > 0) timeout.source = g_timeout_add(static_cast<guint>(timeoutMs), AnswerOnTimeout, &timeout);
    if (parent) gtk_widget_set_sensitive(parent, FALSE);
    const int response = RunDialogModal(GTK_DIALOG(d));
    if (parent) gtk_widget_set_sensitive(parent, TRUE);
    if (timeout.source) g_source_remove(timeout.source);
    gtk_widget_destroy(d);
    return response;
}

std::string Formatted(const char* format, va_list args) {
    gchar* s = g_strdup_vprintf(format, args);
    std::string r = s ? s : "";
    g_free(s);
    return r;
}

} // namespace

int RunDialogModal(GtkDialog* dialog) {
    if (Responder()) return Responder()(dialog);
    return gtk_dialog_run(dialog);
}

void SetDialogResponder(DialogResponder responder) { Responder() = std::move(responder); }

GtkWidget* MainWindowPart(const char* name) {
    if (!GuiSide.MainWindow || !name) return nullptr;
    gpointer p = g_object_get_data(G_OBJECT(GuiSide.MainWindow), name);
    return (p && GTK_IS_WIDGET(p)) ? GTK_WIDGET(p) : nullptr;
}

void DrainPendingEvents() {
    while (gtk_events_pending()) gtk_main_iteration();
}

int ShellMessageDialog(const char* title, int timeoutMs, int defaultFirst, GtkWidget* parent, int kind, int buttons,
                       const char* text) {
    if (ShellServices.MessageDialog)
        return ShellServices.MessageDialog(title, timeoutMs, defaultFirst, parent, kind, buttons, text);
    return PlainMessageDialog(title, timeoutMs, defaultFirst, parent, kind, buttons, text);
}

void SetMessageKinds() {
    MessageKinds.MsgInfo = 1;
    MessageKinds.MsgOkCancel = 2;
    MessageKinds.MsgOkCancel2 = 3;
    MessageKinds.MsgYesNo = 4;
    MessageKinds.MsgYesNo2 = 5;
    MessageKinds.MsgWarning = 7;
    MessageKinds.MsgError = 8;
    MessageKinds.MsgFatal = 9;
}

int ShowMessageDialog(const char* text, int kind) {
    const std::size_t len = text ? std::strlen(text) : 0;
    std::vector<char> wrapped(len + 50);
    WrapText(wrapped.data(), wrapped.size(), text);

    if (kind < 0 || !GuiSide.MainWindowBuilt) {
        if (gtk_init_check(nullptr, nullptr)) {
            GtkWidget* d = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                                  GTK_BUTTONS_CLOSE, "%s", wrapped.data());
            (void)RunDialogModal(GTK_DIALOG(d));
            gtk_widget_destroy(d);
        }
        return 1;
    }
    // The shell's dialog shows the text as it stands, so the '%' signs need
    // no doubling here (EscapePercent serves callers that format).
    GtkWidget* parent = GuiSide.MainWindow;
    switch (kind) {
    case 2:
    case 3:
        return ShellMessageDialog(nullptr, 0, 1, parent, 2, 5, wrapped.data()) == GTK_RESPONSE_OK ? 1 : 2;
    case 4:
    case 5:
        return ShellMessageDialog(nullptr, 0, 1, parent, 2, 4, wrapped.data()) == GTK_RESPONSE_YES ? 1 : 2;
    case 7: return ShellMessageDialog(nullptr, 0, 1, parent, 1, 1, wrapped.data());
    case 8:
    case 9: return ShellMessageDialog(nullptr, 0, 1, parent, 3, 2, wrapped.data());
    default: return ShellMessageDialog(nullptr, 0, 1, parent, 0, 1, wrapped.data());
    }
}

int MessageDialogBridge(const char* /*title*/, const char* text, const int* kind, int* answer, int, int) {
    const int r = ShowMessageDialog(text, kind ? *kind : 1);
    if (answer) *answer = r;
    return r;
}

void TimedNotice(const char* title, const char* text, const int* /*kind*/, const int* milliseconds) {
    if (!GuiSide.MainWindowBuilt) return;
    (void)ShellMessageDialog(title, milliseconds ? *milliseconds : 0, 0, GuiSide.MainWindow, 0, 2, text);
}

int ProgressService(void* /*unused*/, const int* op, const int* i, const int* n, const char* text) {
    if (!GuiSide.MainWindowBuilt || !op) return 0;
    if (GuiSide.EventPumping) DrainPendingEvents();
    GtkWidget* bar = MainWindowPart(keys::ProgressBar);
    switch (*op) {
    case 1:
        if (bar && i && n) {
            float f = *n != 0 ? static_cast<float>(*i) / static_cast<float>(*n) : 0.0f;
            f = std::clamp(f, 0.0f, 1.0f);
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), f);
        }
        break;
    case 2:
        if (bar) {
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), 0.0);
            gtk_widget_show(bar);
        }
        break;
    case 3:
        if (bar) gtk_widget_hide(bar);
        break;
    case 4: SetStatusText(text); break;
    default: break;
    }
    return 0;
}

void SetStatusText(const char* text) {
    GtkWidget* sb = MainWindowPart(keys::StatusBar);
    if (!sb || !GTK_IS_STATUSBAR(sb)) return;
    gtk_statusbar_pop(GTK_STATUSBAR(sb), 1);
    gtk_statusbar_push(GTK_STATUSBAR(sb), 1, ToUtf8(text ? text : "").c_str());
}

char* EscapePercent(const char* text) {
    if (!text) return nullptr;
    return DoublePercentSigns(text);
}

int MessageDialogf(GtkWidget* parent, int kind, int buttons, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    return ShellMessageDialog(nullptr, 0, 0, parent, kind, buttons, text.c_str());
}

int TitledMessageDialogf(const char* title, GtkWidget* parent, int kind, int buttons, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Formatted(format, args);
    va_end(args);
    return ShellMessageDialog(title, 0, 0, parent, kind, buttons, text.c_str());
}

} // namespace vek
