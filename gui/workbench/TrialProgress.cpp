// Trial progress panel of the main window.
#include "gui/workbench/TrialProgress.h"

#include "core/data/ReflectionBlocks.h"
#include "core/run/RunState.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/StyledText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace vek {

namespace {

constexpr const char* HeadingKey = "intestazione";
constexpr const char* ListKey = "listacom";
constexpr const char* BarKey = "phase_preview";
constexpr const char* CounterKey = "dati_trial";

struct PanelState {
    GtkWidget* panel = nullptr;  // held with an extra reference while it lives
    GdkPixbuf* empty = nullptr;  // "vuoto.png"
    GdkPixbuf* done = nullptr;   // "corrente.png"
    GtkWidget *heading = nullptr, *list = nullptr, *bar = nullptr, *counter = nullptr;
};
PanelState Panel;

void Drain() {
    while (gtk_events_pending()) gtk_main_iteration();
}

GtkWidget* MainPart(const char* key) { return MainState.window ? GetWidgetData(MainState.window, key) : nullptr; }

// The panel's widgets hang on the main window it was built for.
void StoreParts(GtkWidget* window, GtkWidget* heading, GtkWidget* list, GtkWidget* bar, GtkWidget* counter) {
    g_object_set_data(G_OBJECT(window), HeadingKey, heading);
    g_object_set_data(G_OBJECT(window), ListKey, list);
    g_object_set_data(G_OBJECT(window), BarKey, bar);
    g_object_set_data(G_OBJECT(window), CounterKey, counter);
}

// When the window that holds the panel goes, the panel goes with it: the
// next mode 0 builds a new one.
void OnPanelDestroyed(GtkWidget* panel, gpointer) {
    if (Panel.panel != panel) return;
    Panel.panel = nullptr;
    Panel.heading = Panel.list = Panel.bar = Panel.counter = nullptr;
    if (MainState.window && GetWidgetData(MainState.window, HeadingKey))
        StoreParts(MainState.window, nullptr, nullptr, nullptr, nullptr);
    g_object_unref(panel);
}

void PlotFont(GtkWidget* frame) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(frame));
    if (label && GuiFonts.PlotFont) gtk_widget_modify_font(label, GuiFonts.PlotFont);
}

void PackIntoBox(GtkWidget* boxScr, GtkWidget* panel) {
    gtk_box_pack_start(GTK_BOX(boxScr), panel, FALSE, FALSE, 4);
    gtk_box_reorder_child(GTK_BOX(boxScr), panel, 0);
}

void LineRange(GtkTextBuffer* b, int line, GtkTextIter* start, GtkTextIter* end) {
    gtk_text_buffer_get_iter_at_line(b, start, line);
    *end = *start;
    gtk_text_iter_forward_line(end); // the next line's start, or the buffer's end
}

void InsertTagged(GtkTextBuffer* b, GtkTextIter* at, GdkPixbuf* icon, const std::string& text, const char* tag) {
    GtkTextMark* mark = gtk_text_buffer_create_mark(b, nullptr, at, TRUE);
    if (icon) gtk_text_buffer_insert_pixbuf(b, at, icon);
    gtk_text_buffer_insert(b, at, text.c_str(), -1);
    GtkTextIter start;
    gtk_text_buffer_get_iter_at_mark(b, &start, mark);
    gtk_text_buffer_apply_tag_by_name(b, tag, &start, at);
    gtk_text_buffer_delete_mark(b, mark);
}

void MarkStep(GtkWidget* view, int n, const char* caption) {
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    const int w = n - 1;
    GtkTextIter start, end;
    // Steps before the current one are done.
    gtk_text_buffer_get_start_iter(b, &start);
    gtk_text_buffer_get_iter_at_line(b, &end, w);
    gtk_text_buffer_remove_tag_by_name(b, "yellow_foreground", &start, &end);
    gtk_text_buffer_apply_tag_by_name(b, "gray_foreground", &start, &end);
    // The step just left gets the other icon.
    if (w >= 1) {
        LineRange(b, w - 1, &start, &end);
        gchar* text = gtk_text_buffer_get_text(b, &start, &end, FALSE);
        const std::string line = text ? text : "";
        g_free(text);
        gtk_text_buffer_delete(b, &start, &end);
        InsertTagged(b, &start, Panel.done, line, "gray_foreground");
    }
    // The current step: the caption in blue.
    LineRange(b, w, &start, &end);
    gtk_text_buffer_delete(b, &start, &end);
    InsertTagged(b, &start, Panel.empty, std::string(caption ? caption : "") + "\n", "blue_foreground");
    gtk_text_buffer_get_bounds(b, &start, &end);
    gtk_text_buffer_apply_tag_by_name(b, "wide_margins", &start, &end);
    gtk_text_buffer_apply_tag_by_name(b, "font_p", &start, &end);
}

} // namespace

GtkWidget* TrialProgressPanelWidget() { return Panel.panel; }

GdkPixbuf* TrialPanelIcon(bool current) { return current ? Panel.done : Panel.empty; }

const char* TrialCounterText(int32_t trial, int32_t trialCount, int32_t block, int32_t blockCount,
                             int32_t kindFlag, char* buffer, int size) {
    const char* w1 = kindFlag == 0 ? "Block" : "Trial";
    const char* w2 = kindFlag == 0 ? "Phasing" : "Cycle";
    const auto n = static_cast<std::size_t>(std::max(size, 1));
    if (block != 0 && trial != 0)
        std::snprintf(buffer, n, "%s #%d of %d\n%s\n%d of %d", w1, block, blockCount, w2, trial, trialCount);
    else if (block != 0)
        std::snprintf(buffer, n, "%s #%d of %d\n", w1, block, blockCount);
    else if (trial != 0)
        std::snprintf(buffer, n, "%s\n%d of %d", w2, trial, trialCount);
    else
        std::snprintf(buffer, n, "\n");
    return buffer;
}

GtkWidget* NewTrialProgressPanel(const char* heading, int32_t kindFlag) {
    (void)kindFlag; // the counter words are chosen with each count
    if (!Panel.empty) Panel.empty = LoadPixbuf("vuoto.png");
    if (!Panel.done) Panel.done = LoadPixbuf("corrente.png");
    GtkWidget* frame = gtk_frame_new(nullptr);
    GtkWidget* vbox = gtk_vbox_new(FALSE, 4);
    gtk_container_add(GTK_CONTAINER(frame), vbox);

    GtkWidget* title = NewTitledFrame("");
    SetButtonText(title, heading);
    PlotFont(title);
    gtk_box_pack_start(GTK_BOX(vbox), title, FALSE, FALSE, 0);

    GtkWidget* list = NewStyledTextView(vbox);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(list), FALSE);
    if (MainState.window) {
        GtkStyle* style = gtk_widget_get_style(MainState.window);
        for (int s = GTK_STATE_NORMAL; s <= GTK_STATE_INSENSITIVE; ++s) {
            gtk_widget_modify_base(list, static_cast<GtkStateType>(s), &style->bg[GTK_STATE_NORMAL]);
            gtk_widget_modify_bg(list, static_cast<GtkStateType>(s), &style->bg[GTK_STATE_NORMAL]);
        }
    }

    GtkWidget* align = gtk_alignment_new(0.5f, 0.0f, 0.0f, 1.0f);
    gtk_container_set_border_width(GTK_CONTAINER(align), 10);
    GtkWidget* bar = gtk_progress_bar_new();
    gtk_widget_set_name(bar, "myprogress");
    gtk_progress_bar_set_orientation(GTK_PROGRESS_BAR(bar), GTK_PROGRESS_BOTTOM_TO_TOP);
    GdkColor fill;
    gdk_color_parse("#008050", &fill);
    gtk_widget_modify_bg(bar, GTK_STATE_PRELIGHT, &fill);
    gtk_container_add(GTK_CONTAINER(align), bar);
    gtk_box_pack_start(GTK_BOX(vbox), align, TRUE, TRUE, 0);

    GtkWidget* counter = NewTitledFrame("");
    SetButtonText(counter, "Block #00:\nPhasing\n00 of 100 Trials");
    PlotFont(counter);
    gtk_box_pack_start(GTK_BOX(vbox), counter, FALSE, FALSE, 0);

    gtk_widget_show(vbox);
    gtk_widget_show(align);
    Panel.panel = frame;
    Panel.heading = title, Panel.list = list, Panel.bar = bar, Panel.counter = counter;
    g_object_ref_sink(frame); // our reference: the panel outlives its moves out of the box
    g_signal_connect(frame, "destroy", G_CALLBACK(OnPanelDestroyed), nullptr);
    if (MainState.window) {
        StoreParts(MainState.window, title, list, bar, counter);
        if (GtkWidget* boxScr = MainPart(keys::BoxScr)) PackIntoBox(boxScr, frame);
    }
    return frame;
}

void FillSectionList(GtkWidget* view) {
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(b, "", 0);
    GtkTextIter at;
    gtk_text_buffer_get_end_iter(b, &at);
    const int count = std::min<int>(SectionProgram.SectionCount, SectionProgramBlock::SectionCapacity);
    for (int i = 1; i <= count; ++i) {
        const int code = SectionProgram.SectionCodes(static_cast<std::size_t>(i));
        if (code == 10) continue; // graphics
        std::string word(SectionWord(code));
        while (!word.empty() && word.back() == ' ') word.pop_back();
        while (!word.empty() && word.front() == ' ') word.erase(word.begin());
        if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
        GtkTextMark* mark = gtk_text_buffer_create_mark(b, nullptr, &at, TRUE);
        if (Panel.empty) gtk_text_buffer_insert_pixbuf(b, &at, Panel.empty);
        gtk_text_buffer_insert(b, &at, (word + "\n").c_str(), -1);
        GtkTextIter start;
        gtk_text_buffer_get_iter_at_mark(b, &start, mark);
        for (const char* tag : {"yellow_foreground", "wide_margins", "font_p"})
            gtk_text_buffer_apply_tag_by_name(b, tag, &start, &at);
        gtk_text_buffer_delete_mark(b, mark);
    }
}

void ShowTrialProgress(int32_t mode, int32_t trial, int32_t trialCount, int32_t block, int32_t blockCount,
                   int32_t kindFlag, const char* caption) {
    if (!MainState.guiUp || !MainState.window) return;
    if (MainState.busyFlag) Drain();
    switch (mode) {
    case 0: {
        GtkWidget* boxScr = MainPart(keys::BoxScr);
        if (!Panel.panel) {
            NewTrialProgressPanel(caption, kindFlag);
        } else if (!gtk_widget_get_parent(Panel.panel) && boxScr) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(boxScr));
            if (g_list_length(children) > 1) gtk_container_remove(GTK_CONTAINER(boxScr), GTK_WIDGET(children->data));
            g_list_free(children);
            PackIntoBox(boxScr, Panel.panel);
            StoreParts(MainState.window, Panel.heading, Panel.list, Panel.bar, Panel.counter);
        }
        SetButtonText(MainPart(HeadingKey), caption);
        GtkWidget* list = MainPart(ListKey);
        if (!list) {
            std::printf("Non dovrei essere qui!!\n");
            return;
        }
        FillSectionList(list);
        gtk_widget_show(list);
        if (GtkWidget* c = MainPart(CounterKey)) gtk_widget_hide(c);
        if (GtkWidget* bar = MainPart(BarKey)) gtk_widget_hide(bar);
        gtk_widget_show(Panel.panel);
        return;
    }
    case -3:
        if (GtkWidget* bar = MainPart(BarKey)) gtk_widget_hide(bar);
        if (GtkWidget* c = MainPart(CounterKey)) gtk_widget_hide(c);
        return;
    case -2: {
        char text[160];
        TrialCounterText(trial, trialCount, block, blockCount, kindFlag, text, sizeof text);
        if (GtkWidget* c = MainPart(CounterKey)) {
            SetButtonText(c, text);
            gtk_widget_show(c);
        }
        if (GtkWidget* bar = MainPart(BarKey)) {
            // A count of 0 shows an empty bar.
            double f = trialCount != 0 ? static_cast<double>(trial) / static_cast<double>(trialCount) : 0.0;
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), std::clamp(f, 0.0, 1.0));
            gtk_widget_show(bar);
        }
        return;
    }
    case -1:
        if (Panel.panel) {
            if (GtkWidget* parent = gtk_widget_get_parent(Panel.panel))
                gtk_container_remove(GTK_CONTAINER(parent), Panel.panel);
        }
        return;
    default: {
        if (mode < 1) return; // no such step
        GtkWidget* list = MainPart(ListKey);
        if (!list) {
            std::printf("Non dovrei essere qui!!\n");
            return;
        }
        MarkStep(list, mode, caption);
        return;
    }
    }
}

void UpdateTrialProgressHook(int32_t mode, int32_t a, int32_t b, int32_t c, int32_t d, const char* caption) {
    std::string text = caption ? caption : "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    ShowTrialProgress(mode, a, b, c, d, SolveOptions.VldRun, text.c_str());
}

} // namespace vek
