// GTK start-up for the widget tests and the dialog responder.
#include "GtkTestEnv.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vek::test {

namespace {
bool Ready = false;

class GtkEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Recently used files and other user data go to this process's
        // scratch directory, never to the user's own.
        const std::string data = ::testing::TempDir() + "user-data";
        g_mkdir_with_parents(data.c_str(), 0700);
        g_setenv("XDG_DATA_HOME", data.c_str(), TRUE);
        int argc = 0;
        char** argv = nullptr;
        Ready = gtk_init_check(&argc, &argv);
    }
};

const auto* Registered = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

GtkWidget* FindWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& test) {
    if (test(root)) return root;
    if (GTK_IS_CONTAINER(root)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(root));
        GtkWidget* found = nullptr;
        for (GList* l = children; l && !found; l = l->next) found = FindWidget(GTK_WIDGET(l->data), test);
        g_list_free(children);
        return found;
    }
    return nullptr;
}
} // namespace

bool GtkReady() { return Ready; }

// Windows present at construction are marked with a key of this responder;
// a window made later (even at a freed window's address) has no mark.
Responder::Responder(Action action, guint delayMs, Ready ready)
    : action_(std::move(action)), ready_(std::move(ready)) {
    key_ = "responder-seen-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) g_object_set_data(G_OBJECT(l->data), key_.c_str(), GINT_TO_POINTER(1));
    g_list_free(all);
    source_ = g_timeout_add(delayMs, Tick, this);
}

Responder::Responder(GtkWindow* target, Action action, Ready ready, guint delayMs)
    : action_(std::move(action)), ready_(std::move(ready)), target_(target) {
    g_object_add_weak_pointer(G_OBJECT(target_), reinterpret_cast<gpointer*>(&target_));
    source_ = g_timeout_add(delayMs, Tick, this);
}

Responder::~Responder() {
    if (target_) g_object_remove_weak_pointer(G_OBJECT(target_), reinterpret_cast<gpointer*>(&target_));
    if (source_) g_source_remove(source_);
}

gboolean Responder::Tick(gpointer data) {
    auto* self = static_cast<Responder*>(data);
    GtkWindow* target = nullptr;
    if (!self->key_.empty()) {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next) {
            auto* w = GTK_WINDOW(l->data);
            if (g_object_get_data(G_OBJECT(w), self->key_.c_str())) continue;
            if (GTK_WIDGET_VISIBLE(GTK_WIDGET(w)) && gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL) {
                target = w;
                break;
            }
        }
        g_list_free(all);
    } else if (self->target_ && GTK_WIDGET_VISIBLE(GTK_WIDGET(self->target_))) {
        target = self->target_;
    }
    if (!target) return TRUE; // try again at the next tick
    if (self->ready_ && !self->ready_(target)) return TRUE;
    self->fired_ = true;
    const char* t = gtk_window_get_title(target);
    self->title_ = t ? t : "";
    self->source_ = 0;
    self->action_(target);
    return FALSE;
}

Watchdog::Watchdog(guint ms) { source_ = g_timeout_add(ms, Bite, this); }

Watchdog::~Watchdog() {
    if (source_) g_source_remove(source_);
}

gboolean Watchdog::Bite(gpointer data) {
    auto* self = static_cast<Watchdog*>(data);
    const bool first = !self->bitten_;
    if (first) {
        ADD_FAILURE() << "a dialog was still waiting for an answer when the watchdog ran out";
        self->bitten_ = true;
        self->source_ = g_timeout_add(100, Bite, self);
    }
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (GTK_IS_DIALOG(l->data) && GTK_WIDGET_VISIBLE(GTK_WIDGET(l->data)))
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_DELETE_EVENT);
    g_list_free(all);
    return first ? FALSE : TRUE;
}

std::string ClickAndCloseBox(GtkWidget* button) {
    std::string text;
    Responder r([&](GtkWindow* w) {
        text = FindMessageText(GTK_WIDGET(w));
        gtk_widget_destroy(GTK_WIDGET(w));
    });
    gtk_button_clicked(GTK_BUTTON(button));
    Drain();
    return text;
}

std::string FindMessageText(GtkWidget* root) {
    GtkWidget* label = FindWidget(root, [](GtkWidget* w) {
        return GTK_IS_LABEL(w) && std::string(gtk_widget_get_name(w)) == "message-text";
    });
    return label ? gtk_label_get_text(GTK_LABEL(label)) : std::string();
}

bool ClickButton(GtkWidget* root, const std::string& text) {
    GtkWidget* button = FindWidget(root, [&](GtkWidget* w) {
        if (!GTK_IS_BUTTON(w)) return false;
        const char* l = gtk_button_get_label(GTK_BUTTON(w));
        if (!l) return false;
        std::string s;
        for (const char* p = l; *p; ++p)
            if (*p != '_') s += *p;
        std::size_t a = s.find_first_not_of(' ');
        s = a == std::string::npos ? std::string() : s.substr(a);
        return s == text;
    });
    if (!button) return false;
    gtk_button_clicked(GTK_BUTTON(button));
    return true;
}

void Drain() {
    while (gtk_events_pending()) gtk_main_iteration();
}

} // namespace vek::test
