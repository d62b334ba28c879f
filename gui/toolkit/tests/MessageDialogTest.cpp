// The message box: button sets, time-out answers, parent state, literal text.
#include "GtkTestEnv.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/MessageDialog.h"

#include <gtest/gtest.h>

using namespace vek;

TEST(MessageDialog, TimeoutAnswerPerButtonSet) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    struct Case { int buttons, defaultFlag, expected; };
    const Case cases[] = {
        {0, 0, GTK_RESPONSE_DELETE_EVENT}, {1, 0, GTK_RESPONSE_OK}, {2, 0, GTK_RESPONSE_CLOSE},
        {3, 0, GTK_RESPONSE_CANCEL},       {4, 0, GTK_RESPONSE_NO}, {4, 1, GTK_RESPONSE_YES},
        {5, 0, GTK_RESPONSE_CANCEL},       {5, 1, GTK_RESPONSE_OK}, {9, 1, GTK_RESPONSE_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << " default " << c.defaultFlag);
        EXPECT_EQ(RunMessageDialog(nullptr, 30, c.defaultFlag, nullptr, 0, c.buttons, "t"), c.expected);
    }
}

TEST(MessageDialog, TitleAndTextShownLiterally) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    std::string text;
    test::Responder r([&](GtkWindow* w) {
        text = test::FindMessageText(GTK_WIDGET(w));
        test::ClickButton(GTK_WIDGET(w), "OK");
    });
    int answer = RunMessageDialog(nullptr, 0, 0, nullptr, 7, 1, "a < b & %d%%", 5);
    EXPECT_TRUE(r.Fired());
    EXPECT_EQ(r.SeenTitle(), "Info"); // unknown kind 7 counts as info
    EXPECT_EQ(text, "a < b & 5%");
    EXPECT_EQ(answer, GTK_RESPONSE_OK);
}

TEST(MessageDialog, AnsweredBeforeTimeoutKeepsTheButton) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    test::Responder r([](GtkWindow* w) { test::ClickButton(GTK_WIDGET(w), "Yes"); });
    EXPECT_EQ(RunMessageDialog("Q", 60000, 0, nullptr, 2, 4, "Go?"), GTK_RESPONSE_YES);
    // The cancelled time-out must not act on anything later.
    test::Drain();
}

TEST(MessageDialog, ParentDialogInsensitiveWhileUp) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* parent = gtk_dialog_new();
    gtk_window_set_modal(GTK_WINDOW(parent), TRUE);
    gtk_widget_show(parent);
    bool sensitiveMeanwhile = true;
    bool modalMeanwhile = true;
    test::Responder r([&](GtkWindow* w) {
        sensitiveMeanwhile = GTK_WIDGET_SENSITIVE(parent);
        modalMeanwhile = gtk_window_get_modal(GTK_WINDOW(parent));
        test::ClickButton(GTK_WIDGET(w), "Close");
    });
    EXPECT_EQ(RunMessageDialog(nullptr, 0, 0, parent, 3, 2, "bad"), GTK_RESPONSE_CLOSE);
    EXPECT_FALSE(sensitiveMeanwhile);
    EXPECT_FALSE(modalMeanwhile);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(parent));
    EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(parent)));
    gtk_widget_destroy(parent);
}

TEST(MessageDialog, AskYesNoKeepsPercentSigns) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    std::string text;
    test::Responder r([&](GtkWindow* w) {
        text = test::FindMessageText(GTK_WIDGET(w));
        test::ClickButton(GTK_WIDGET(w), "No");
    });
    EXPECT_FALSE(AskYesNo(nullptr, "%s", "100%s done"));
    EXPECT_EQ(text, "100%s done");
    test::Responder r2([](GtkWindow* w) { test::ClickButton(GTK_WIDGET(w), "Yes"); });
    EXPECT_TRUE(AskYesNo(nullptr, "sure?"));
}
