#include "gui/workbench/AtomEditDialogs.h"

#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdio>
#include <cstring>
#include <string>

namespace vek {

namespace {

struct Question {
    GtkWidget* dialog = nullptr;
    int result = -1;
    bool done = false;
};

void Finish(Question& q) {
    if (q.done) return;
    q.done = true;
    PopWindow();
    gtk_widget_destroy(q.dialog);
    gtk_main_quit();
}

// "   _OK" and "  _Cancel" in a spread box; closing the window clicks Cancel.
void AddButtons(Question& q, GCallback ok, GCallback cancel) {
    GtkWidget* box = gtk_hbutton_box_new();
    gtk_button_box_set_layout(GTK_BUTTON_BOX(box), GTK_BUTTONBOX_SPREAD);
    GtkWidget* okButton = NewImageButton("   _OK", "ok.png");
    GtkWidget* cancelButton = NewImageButton("  _Cancel", "cancel.png");
    gtk_container_add(GTK_CONTAINER(box), okButton);
    gtk_container_add(GTK_CONTAINER(box), cancelButton);
    g_signal_connect(okButton, "clicked", ok, &q);
    g_signal_connect(cancelButton, "clicked", cancel, &q);
    g_signal_connect(q.dialog, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer b) -> gboolean {
                         gtk_button_clicked(GTK_BUTTON(b));
                         return TRUE;
                     }),
                     cancelButton);
    g_object_set_data(G_OBJECT(q.dialog), "ok", okButton);
    g_object_set_data(G_OBJECT(q.dialog), "cancel", cancelButton);
    gtk_box_pack_end(GTK_BOX(GTK_DIALOG(q.dialog)->action_area), box, TRUE, TRUE, 0);
    GTK_WIDGET_SET_FLAGS(okButton, GTK_CAN_DEFAULT);
    gtk_widget_grab_focus(okButton);
}

void Run(Question& q) {
    gtk_widget_show_all(q.dialog);
    for (GtkWidget* w : {static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(q.dialog), "hidden"))})
        if (w) gtk_widget_hide(w);
    PushWindow(q.dialog);
    gtk_main();
}

// ---- ReLabel ----
struct ReLabel : Question {
    GtkWidget* chosen = nullptr;
};

void OnSpeciesToggled(GtkToggleButton* toggle, gpointer data) {
    auto* q = static_cast<ReLabel*>(data);
    GtkWidget* pix = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(toggle), "pix"));
    if (!gtk_toggle_button_get_active(toggle)) {
        if (pix) gtk_widget_hide(pix);
        if (q->chosen == GTK_WIDGET(toggle)) q->chosen = nullptr;
        return;
    }
    if (q->chosen && q->chosen != GTK_WIDGET(toggle)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(q->chosen), FALSE);
    q->chosen = GTK_WIDGET(toggle);
    if (pix) gtk_widget_show(pix);
}

// ---- ReNumber ----
struct ReNumber : Question {
    GtkWidget* userdef = nullptr;
    GtkWidget* entry = nullptr;
    GtkWidget* spin = nullptr;
    bool userDefined = false;
    std::string text;
};

} // namespace

int ShowReLabelDialog() {
    ReLabel q;
    q.dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(q.dialog), "ReLabel");
    gtk_container_set_border_width(GTK_CONTAINER(q.dialog), 5);
    const int rows = std::min(GuiTable.rows, 18);
    GtkWidget* table = gtk_table_new(static_cast<guint>(std::max(rows, 1)), 2, TRUE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 5);
    std::vector<GtkWidget*> pixes;
    for (int i = 0; i < rows; ++i) {
        GtkWidget* toggle = gtk_toggle_button_new_with_label(GuiTable.first[i] ? GuiTable.first[i] : "");
        GtkWidget* pix = NewImageFromFile("indica2.png");
        g_object_set_data(G_OBJECT(toggle), "pix", pix);
        g_object_set_data(G_OBJECT(toggle), "n", GINT_TO_POINTER(i));
        g_signal_connect(toggle, "toggled", G_CALLBACK(OnSpeciesToggled), &q);
        gtk_table_attach_defaults(GTK_TABLE(table), toggle, 0, 1, static_cast<guint>(i), static_cast<guint>(i + 1));
        gtk_table_attach_defaults(GTK_TABLE(table), pix, 1, 2, static_cast<guint>(i), static_cast<guint>(i + 1));
        char key[16];
        std::snprintf(key, sizeof key, "species%d", i + 1);
        g_object_set_data(G_OBJECT(q.dialog), key, toggle);
        pixes.push_back(pix);
    }
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(q.dialog)->vbox), table, TRUE, TRUE, 0);
    AddButtons(q,
               G_CALLBACK(+[](GtkButton*, gpointer data) {
                   auto* r = static_cast<ReLabel*>(data);
                   if (!r->chosen) return; // nothing chosen yet
                   r->result = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(r->chosen), "n")) + 1;
                   Finish(*r);
               }),
               G_CALLBACK(+[](GtkButton*, gpointer data) {
                   auto* r = static_cast<ReLabel*>(data);
                   r->result = -1;
                   Finish(*r);
               }));
    gtk_widget_show_all(q.dialog);
    for (GtkWidget* p : pixes) gtk_widget_hide(p);
    PushWindow(q.dialog);
    gtk_main();
    return q.result;
}

int ShowReNumberDialog(char* prefix, int length) {
    ReNumber q;
    q.dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(q.dialog), "ReNumber");
    gtk_container_set_border_width(GTK_CONTAINER(q.dialog), 5);
    GtkWidget* frame = gtk_frame_new("Label prefix");
    GtkWidget* box = gtk_vbox_new(FALSE, 2);
    GtkWidget* species = gtk_radio_button_new_with_label(nullptr, "Atomic species");
    q.userdef = gtk_radio_button_new_with_label(gtk_radio_button_get_group(GTK_RADIO_BUTTON(species)), "User defined string");
    q.entry = gtk_entry_new();
    gtk_widget_set_sensitive(q.entry, FALSE);
    g_signal_connect(q.userdef, "toggled", G_CALLBACK(+[](GtkToggleButton* t, gpointer e) {
                         gtk_widget_set_sensitive(GTK_WIDGET(e), gtk_toggle_button_get_active(t));
                     }),
                     q.entry);
    gtk_box_pack_start(GTK_BOX(box), species, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), q.userdef, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), q.entry, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(frame), box);
    GtkObject* adjustment = gtk_adjustment_new(1, 1, 10000, 1, 10, 0);
    q.spin = gtk_spin_button_new(GTK_ADJUSTMENT(adjustment), 1, 0);
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(q.spin), TRUE);
    gtk_spin_button_set_update_policy(GTK_SPIN_BUTTON(q.spin), GTK_UPDATE_IF_VALID);
    GtkWidget* content = GTK_DIALOG(q.dialog)->vbox;
    gtk_box_pack_start(GTK_BOX(content), frame, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), gtk_label_new("Initial Sequence Number"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), q.spin, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(q.dialog), "userdef", q.userdef);
    g_object_set_data(G_OBJECT(q.dialog), "entry", q.entry);
    g_object_set_data(G_OBJECT(q.dialog), "spin", q.spin);
    AddButtons(q,
               G_CALLBACK(+[](GtkButton*, gpointer data) {
                   auto* r = static_cast<ReNumber*>(data);
                   gtk_spin_button_update(GTK_SPIN_BUTTON(r->spin));
                   r->result = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(r->spin));
                   r->userDefined = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(r->userdef));
                   r->text = gtk_entry_get_text(GTK_ENTRY(r->entry));
                   if (r->text.size() > 69) r->text.resize(69);
                   Finish(*r);
               }),
               G_CALLBACK(+[](GtkButton*, gpointer data) {
                   auto* r = static_cast<ReNumber*>(data);
                   r->result = -1;
                   Finish(*r);
               }));
    Run(q);
    if (prefix && length > 0) {
        const std::string out = q.userDefined ? q.text : std::string();
        std::snprintf(prefix, static_cast<std::size_t>(length), "%s", out.c_str());
    }
    return q.result;
}

namespace {

int RingCase = 0; // kept between the calls

struct CaseQuestion : Question {};
struct LengthQuestion : Question {
    GtkWidget* scale = nullptr;
};

void AskRingCase(int code) {
    CaseQuestion q;
    q.dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(q.dialog), "Select the case");
    gtk_container_set_border_width(GTK_CONTAINER(q.dialog), 7);
    gtk_window_set_position(GTK_WINDOW(q.dialog), GTK_WIN_POS_MOUSE);
    GtkWidget* row = gtk_hbox_new(TRUE, 4);
    struct Picture {
        const char* file;
        int ringCase;
    };
    const std::vector<Picture> pictures = code == 2 ? std::vector<Picture>{{"ring12.png", 4}, {"ring22.png", 5}}
                                                    : std::vector<Picture>{{"ring13.png", 1}, {"ring23.png", 2}, {"ring33.png", 3}};
    static int chosen = 0;
    chosen = 7;
    for (const Picture& p : pictures) {
        GtkWidget* b = NewImageOnlyButton(p.file);
        g_object_set_data(G_OBJECT(b), "case", GINT_TO_POINTER(p.ringCase));
        g_signal_connect(b, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                             chosen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), "case"));
                             Finish(*static_cast<CaseQuestion*>(data));
                         }),
                         &q);
        gtk_box_pack_start(GTK_BOX(row), b, TRUE, TRUE, 0);
        g_object_set_data(G_OBJECT(q.dialog), p.file, b);
    }
    GtkWidget* cancel = NewImageButton("  _Cancel", "cancel.png");
    g_signal_connect(cancel, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         chosen = 7;
                         Finish(*static_cast<CaseQuestion*>(data));
                     }),
                     &q);
    g_signal_connect(q.dialog, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer b) -> gboolean {
                         gtk_button_clicked(GTK_BUTTON(b));
                         return TRUE;
                     }),
                     cancel);
    gtk_box_pack_start(GTK_BOX(row), cancel, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(q.dialog), "cancel", cancel);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(q.dialog)->vbox), row, TRUE, TRUE, 0);
    Run(q);
    RingCase = chosen;
}

} // namespace

int AskRingCaseAndBondLength(int code) {
    if (code == 0) return 0;
    if (code == 2 || code == 3) {
        AskRingCase(code);
        if (RingCase == 7) return 0;
    } else if (code == 1) {
        RingCase = 6;
    } else if (code == -1) {
        RingCase = 0;
    } else if (RingCase == 7) {
        return 0;
    }
    LengthQuestion q;
    q.dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(q.dialog), "Set Bond length");
    gtk_container_set_border_width(GTK_CONTAINER(q.dialog), 7);
    gtk_window_set_position(GTK_WINDOW(q.dialog), GTK_WIN_POS_MOUSE);
    GtkWidget* frame = gtk_frame_new("Bond Length");
    gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
    GtkObject* adjustment = gtk_adjustment_new(1.39, 0.9, 1.6, 0.01, 0.1, 0);
    q.scale = gtk_hscale_new(GTK_ADJUSTMENT(adjustment));
    gtk_scale_set_digits(GTK_SCALE(q.scale), 3);
    gtk_scale_set_value_pos(GTK_SCALE(q.scale), GTK_POS_BOTTOM);
    gtk_container_add(GTK_CONTAINER(frame), q.scale);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(q.dialog)->vbox), frame, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(q.dialog), "frame", frame);
    g_object_set_data(G_OBJECT(q.dialog), "hscale", q.scale);
    q.result = 0;
    AddButtons(q,
               G_CALLBACK(+[](GtkButton*, gpointer data) {
                   auto* r = static_cast<LengthQuestion*>(data);
                   const double length = gtk_range_get_value(GTK_RANGE(r->scale));
                   r->result = RingCase + 10 * static_cast<int>(std::trunc(1000.0 * length + 1e-6));
                   Finish(*r);
               }),
               G_CALLBACK(+[](GtkButton*, gpointer data) {
                   auto* r = static_cast<LengthQuestion*>(data);
                   r->result = 0;
                   Finish(*r);
               }));
    Run(q);
    return q.result;
}

} // namespace vek
