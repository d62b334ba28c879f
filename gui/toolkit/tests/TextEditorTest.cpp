// Searching forwards and backwards with and without case, and the editor's
// closing question on a changed text.
#include "GtkTestEnv.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/TextEditor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vek;

TEST(TextEditor, FindInTextTable) {
    const std::string text = "Alpha beta ALPHA gamma alpha";
    struct Case { const char* pattern; int from; bool forward, matchCase; int start; };
    const Case cases[] = {
        {"alpha", 0, true, false, 0},   {"alpha", 5, true, false, 11}, {"alpha", 16, true, false, 23},
        {"alpha", 28, true, false, -1}, {"alpha", 0, false, false, 23}, {"alpha", 16, false, false, 11},
        {"alpha", 0, true, true, 23},   {"ALPHA", 0, true, true, 11},  {"delta", 0, true, false, -1},
        {"", 0, true, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " from " << c.from << (c.forward ? " fwd" : " back"));
        TextMatch m = FindInText(text, c.pattern, c.from, c.forward, c.matchCase);
        EXPECT_EQ(m.start, c.start);
        if (m.found()) {
            EXPECT_EQ(m.end - m.start, static_cast<int>(std::string(c.pattern).size()));
        }
    }
}

TEST(TextEditor, FindDialogWalksThroughTheText) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* view = gtk_text_view_new();
    GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(b, "one two one", -1);
    GtkWidget* dialog = BuildFindDialog();
    GtkWidget* entry = GTK_WIDGET(g_object_get_data(G_OBJECT(dialog), keys::Entry));
    g_object_set_data(G_OBJECT(entry), "testo", view);
    GtkWidget* status = GTK_WIDGET(g_object_get_data(G_OBJECT(dialog), keys::StatusBar));
    auto selection = [&]() {
        GtkTextIter a, z;
        if (!gtk_text_buffer_get_selection_bounds(b, &a, &z)) return std::make_pair(-1, -1);
        return std::make_pair(gtk_text_iter_get_offset(&a), gtk_text_iter_get_offset(&z));
    };
    auto statusText = [&]() { return std::string(gtk_label_get_text(GTK_LABEL(GTK_STATUSBAR(status)->label))); };
    gtk_entry_set_text(GTK_ENTRY(entry), "ONE");
    FindText(entry, 1);
    EXPECT_EQ(selection(), std::make_pair(0, 3));
    FindText(entry, 1);
    EXPECT_EQ(selection(), std::make_pair(8, 11));
    FindText(entry, 1);
    EXPECT_EQ(statusText(), "Passed the end of file");
    FindText(entry, 1); // starts again from the top
    EXPECT_EQ(selection(), std::make_pair(0, 3));
    gtk_entry_set_text(GTK_ENTRY(entry), "three");
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(b, &start);
    gtk_text_buffer_move_mark_by_name(b, "current_pos", &start);
    FindText(entry, 1);
    EXPECT_EQ(statusText(), "String not found");
    gtk_widget_destroy(dialog);
    g_object_ref_sink(view);
    g_object_unref(view);
}

TEST(TextEditor, QuitAsksAboutChangesAndSaveWrites) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    fs::path p = fs::temp_directory_path() / ("vekedit" + std::to_string(::getpid()) + ".txt");
    std::ofstream(p) << "line one\n";
    // Changed text, Quit, answer No: the file is untouched.
    std::string question;
    std::unique_ptr<test::Responder> ask;
    test::Responder edit([&](GtkWindow* w) {
        auto* buffer = GTK_TEXT_BUFFER(g_object_get_data(G_OBJECT(w), "buffer"));
        gtk_text_buffer_set_text(buffer, "changed\n", -1);
        ask = std::make_unique<test::Responder>([&](GtkWindow* q) {
            question = test::FindMessageText(GTK_WIDGET(q));
            test::ClickButton(GTK_WIDGET(q), "No");
        });
        gtk_dialog_response(GTK_DIALOG(w), 7);
    });
    ShowTextEditor(nullptr, p.c_str(), "*.txt", EditorSaveButton, "test", 0, 0);
    EXPECT_EQ(question, "Save changes to file '" + p.string() + "' before closing?");
    std::ifstream in1(p);
    std::string line;
    std::getline(in1, line);
    EXPECT_EQ(line, "line one");
    // Save then Quit: written, and no question.
    bool asked = false;
    std::unique_ptr<test::Responder> none;
    test::Responder save([&](GtkWindow* w) {
        auto* buffer = GTK_TEXT_BUFFER(g_object_get_data(G_OBJECT(w), "buffer"));
        gtk_text_buffer_set_text(buffer, "saved text\n", -1);
        gtk_dialog_response(GTK_DIALOG(w), 3);
        g_idle_add([](gpointer d) -> gboolean {
            gtk_dialog_response(GTK_DIALOG(d), 7);
            return FALSE;
        }, w);
        none = std::make_unique<test::Responder>([&](GtkWindow* q) {
            asked = true;
            test::ClickButton(GTK_WIDGET(q), "No");
        }, 400);
    });
    ShowTextEditor(nullptr, p.c_str(), "*.txt", EditorSaveButton, "test", 0, 0);
    EXPECT_FALSE(asked);
    std::ifstream in2(p);
    std::getline(in2, line);
    EXPECT_EQ(line, "saved text");
    fs::remove(p);
}
