// GTK for the widget tests: started once for the test program, and an
// in-process responder that answers modal dialogs from a timer callback.
#pragma once

#include <gtk/gtk.h>
#include <functional>
#include <string>

namespace vek::test {

// True when GTK could open the display.
bool GtkReady();

// Runs the action on the first visible top-level dialog (other than the
// windows listed as already open) from a timer, once, while a modal loop runs.
// With a readiness test the action waits until the window passes it (a file
// chooser, for one, loads its folder after it is shown). With a target the
// responder acts on that window only, once it is visible and ready.
class Responder {
public:
    using Action = std::function<void(GtkWindow*)>;
    using Ready = std::function<bool(GtkWindow*)>;
    explicit Responder(Action action, guint delayMs = 50, Ready ready = nullptr);
    Responder(GtkWindow* target, Action action, Ready ready = nullptr, guint delayMs = 50);
    ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    bool Fired() const { return fired_; }
    std::string SeenTitle() const { return title_; }

private:
    static gboolean Tick(gpointer self);
    Action action_;
    Ready ready_;
    GtkWindow* target_ = nullptr;
    guint source_ = 0;
    bool fired_ = false;
    std::string title_;
    std::string key_;
};

// Fails the running test when it is still alive after the given time and
// then answers every visible dialog with a frame close (again every tenth of
// a second), so that a dialog nobody answers ends its modal loop instead of
// blocking the test program.
class Watchdog {
public:
    explicit Watchdog(guint ms = 15000);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    bool Bitten() const { return bitten_; }

private:
    static gboolean Bite(gpointer self);
    guint source_ = 0;
    bool bitten_ = false;
};

// Text of the first label named "message-text" inside a widget tree.
std::string FindMessageText(GtkWidget* root);
// Clicks the button, closes the first window it opens (a message box) and
// returns that window's message text ("" when none opened).
std::string ClickAndCloseBox(GtkWidget* button);
// Clicks the button whose label (mnemonic removed) equals text.
bool ClickButton(GtkWidget* root, const std::string& text);
// Processes pending events.
void Drain();

} // namespace vek::test
