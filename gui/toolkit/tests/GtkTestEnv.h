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
class Responder {
public:
    using Action = std::function<void(GtkWindow*)>;
    explicit Responder(Action action, guint delayMs = 50);
    ~Responder();
    bool Fired() const { return fired_; }
    std::string SeenTitle() const { return title_; }

private:
    static gboolean Tick(gpointer self);
    Action action_;
    guint source_ = 0;
    bool fired_ = false;
    std::string title_;
    std::string key_;
};

// Text of the first label named "message-text" inside a widget tree.
std::string FindMessageText(GtkWidget* root);
// Clicks the button whose label (mnemonic removed) equals text.
bool ClickButton(GtkWidget* root, const std::string& text);
// Processes pending events.
void Drain();

} // namespace vek::test
