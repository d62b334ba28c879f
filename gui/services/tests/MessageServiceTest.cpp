#include "GuiTestShell.h"
#include "TestSupport.h"

#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "gui/services/MessageService.h"

#include <string>
#include <vector>

using namespace vek;
using namespace vektest;

namespace {

struct DialogCall {
    std::string title;
    int timeout = 0, defaultFirst = 0, kind = 0, buttons = 0;
    bool parentIsMain = false;
    std::string text;
};
std::vector<DialogCall> gDialogs;
int gResponse = GTK_RESPONSE_OK;

int RecordingDialog(const char* title, int timeoutMs, int defaultFirst, GtkWidget* parent, int kind, int buttons,
                    const char* text) {
    gDialogs.push_back({title ? title : "<none>", timeoutMs, defaultFirst, kind, buttons,
                        parent != nullptr && parent == GuiSide.MainWindow, text ? text : ""});
    return gResponse;
}

class MessageFixture : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        gDialogs.clear();
        gResponse = GTK_RESPONSE_OK;
        ShellServices.MessageDialog = RecordingDialog;
    }
};

std::string StatusText() {
    GtkWidget* sb = MainWindowPart(keys::StatusBar);
    GtkWidget* area = gtk_statusbar_get_message_area(GTK_STATUSBAR(sb));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    std::string text = children ? gtk_label_get_text(GTK_LABEL(children->data)) : "";
    g_list_free(children);
    return text;
}

} // namespace

TEST(MessageKinds, GuiSideWritesTheEightWords) {
    MessageKinds.MsgWarning = 0;
    MessageKinds.MsgFatal = 0;
    SetMessageKinds();
    const int expected[8] = {1, 2, 3, 4, 5, 7, 8, 9};
    const int got[8] = {MessageKinds.MsgInfo,  MessageKinds.MsgOkCancel, MessageKinds.MsgOkCancel2,
                        MessageKinds.MsgYesNo, MessageKinds.MsgYesNo2,   MessageKinds.MsgWarning,
                        MessageKinds.MsgError, MessageKinds.MsgFatal};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], expected[i]) << "word " << i + 1;
}

TEST_F(MessageFixture, DialogByKindAndTheAnswerItGives) {
    ASSERT_EQ(Open(), 0);
    struct Case {
        int kind;
        int response;
        int dialogKind, buttons;
        int answer;
    };
    const Case cases[] = {
        {2, GTK_RESPONSE_OK, 2, 5, 1},      {3, GTK_RESPONSE_CANCEL, 2, 5, 2},
        {4, GTK_RESPONSE_YES, 2, 4, 1},     {5, GTK_RESPONSE_NO, 2, 4, 2},
        {4, GTK_RESPONSE_DELETE_EVENT, 2, 4, 2},
        {7, GTK_RESPONSE_OK, 1, 1, GTK_RESPONSE_OK},
        {8, GTK_RESPONSE_CLOSE, 3, 2, GTK_RESPONSE_CLOSE},
        {9, GTK_RESPONSE_CLOSE, 3, 2, GTK_RESPONSE_CLOSE},
        {1, GTK_RESPONSE_OK, 0, 1, GTK_RESPONSE_OK},
        {6, GTK_RESPONSE_OK, 0, 1, GTK_RESPONSE_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        gDialogs.clear();
        gResponse = c.response;
        int answer = -100;
        EXPECT_EQ(MessageDialogBridge("ignored title", "Reflections read: 100% done", &c.kind, &answer), c.answer);
        EXPECT_EQ(answer, c.answer);
        ASSERT_EQ(gDialogs.size(), 1u);
        EXPECT_EQ(gDialogs[0].kind, c.dialogKind);
        EXPECT_EQ(gDialogs[0].buttons, c.buttons);
        EXPECT_EQ(gDialogs[0].defaultFirst, 1);
        EXPECT_EQ(gDialogs[0].title, "<none>") << "the dialog is titled by its kind";
        EXPECT_TRUE(gDialogs[0].parentIsMain);
        EXPECT_EQ(gDialogs[0].text, "Reflections read: 100% done\n");
    }
}

TEST_F(MessageFixture, LongTextsAreWrappedAtFortyColumns) {
    ASSERT_EQ(Open(), 0);
    const int kind = 1;
    int answer = 0;
    MessageDialogBridge("", "The space group could not be determined from the systematic absences", &kind, &answer);
    ASSERT_EQ(gDialogs.size(), 1u);
    EXPECT_EQ(gDialogs[0].text, "The space group could not be determined\nfrom the systematic absences\n");
}

TEST_F(MessageFixture, WithoutTheMainWindowAPlainErrorDialogAnswersOne) {
    std::vector<std::string> shown;
    SetDialogResponder([&](GtkDialog* d) {
        gchar* text = nullptr;
        g_object_get(d, "text", &text, nullptr);
        shown.push_back(text ? text : "");
        g_free(text);
        return GTK_RESPONSE_CLOSE;
    });
    const int kind = 4;
    int answer = 0;
    EXPECT_EQ(MessageDialogBridge("", "No reflections supplied !!!", &kind, &answer), 1);
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "No reflections supplied !!!\n");
    EXPECT_TRUE(gDialogs.empty()) << "the shell's dialog needs the main window";
}

TEST_F(MessageFixture, TimedNoticeOnlyWithTheMainWindow) {
    const int kind = 7, ms = 6000;
    TimedNotice("Warning", "Low completeness", &kind, &ms);
    EXPECT_TRUE(gDialogs.empty());
    ASSERT_EQ(Open(), 0);
    TimedNotice("Warning", "100% low completeness", &kind, &ms);
    ASSERT_EQ(gDialogs.size(), 1u);
    EXPECT_EQ(gDialogs[0].title, "Warning");
    EXPECT_EQ(gDialogs[0].timeout, 6000);
    EXPECT_EQ(gDialogs[0].defaultFirst, 0);
    EXPECT_EQ(gDialogs[0].kind, 0);
    EXPECT_EQ(gDialogs[0].buttons, 2);
    EXPECT_EQ(gDialogs[0].text, "100% low completeness");
}

TEST_F(MessageFixture, PlainDialogClosesItselfWhenItsTimeRunsOut) {
    ShellServices.MessageDialog = nullptr; // the plain fallback
    ASSERT_EQ(Open(), 0);
    SetDialogResponder([](GtkDialog* d) { return gtk_dialog_run(d); });
    EXPECT_EQ(ShellMessageDialog("Warning", 30, 0, GuiSide.MainWindow, 0, 2, "closes by itself"), GTK_RESPONSE_CLOSE);
    EXPECT_EQ(ShellMessageDialog(nullptr, 30, 1, nullptr, 2, 4, "question"), GTK_RESPONSE_YES);
    EXPECT_EQ(ShellMessageDialog(nullptr, 30, 0, nullptr, 2, 5, "question"), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(gtk_widget_is_sensitive(GuiSide.MainWindow)) << "the parent comes back";
}

TEST_F(MessageFixture, ProgressAndStatusBars) {
    const int op1 = 1, op2 = 2, op3 = 3, op4 = 4;
    int i = 7, n = 5;
    EXPECT_EQ(ProgressService(nullptr, &op1, &i, &n, " "), 0) << "nothing without the main window";
    ASSERT_EQ(Open(), 0);
    GtkWidget* bar = MainWindowPart(keys::ProgressBar);
    ASSERT_NE(bar, nullptr);
    ProgressService(nullptr, &op3, &i, &n, " ");
    EXPECT_FALSE(gtk_widget_get_visible(bar));
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), 0.5);
    ProgressService(nullptr, &op2, &i, &n, " ");
    EXPECT_TRUE(gtk_widget_get_visible(bar));
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)), 0.0);
    struct Case {
        int i, n;
        double fraction;
    };
    for (const Case c : {Case{7, 5, 1.0}, Case{-1, 5, 0.0}, Case{2, 8, 0.25}, Case{3, 0, 0.0}}) {
        SCOPED_TRACE(c.i);
        ProgressService(nullptr, &op1, &c.i, &c.n, " ");
        EXPECT_NEAR(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar)), c.fraction, 1e-6);
    }
    ProgressService(nullptr, &op4, &i, &n, "Cycle 3 of 10");
    EXPECT_EQ(StatusText(), "Cycle 3 of 10");
    ProgressService(nullptr, &op4, &i, &n, " ");
    EXPECT_EQ(StatusText(), " ");
}

TEST_F(MessageFixture, CoreMessagesReachTheDialogThroughTheHooks) {
    ASSERT_EQ(Open(), 0);
    gResponse = GTK_RESPONSE_YES;
    int32_t answer = 0;
    const std::string listing = StdoutOf([&] { ShowMessage("Question", "Continue with the next trial?", MessageKinds.MsgYesNo, answer); });
    EXPECT_EQ(answer, 1);
    ASSERT_EQ(gDialogs.size(), 1u);
    EXPECT_EQ(gDialogs[0].text, "Continue with the next trial?\n");

    gDialogs.clear();
    RunFlags.AutomaticRun = 1;
    answer = 5;
    (void)StdoutOf([&] { ShowMessage("Question", "Continue?", MessageKinds.MsgYesNo, answer); });
    EXPECT_EQ(answer, 5) << "the notice leaves the answer alone";
    ASSERT_EQ(gDialogs.size(), 1u);
    EXPECT_EQ(gDialogs[0].title, "Warning");
    EXPECT_EQ(gDialogs[0].timeout, 6000);
}

TEST(EscapePercent, DoublesEverySign) {
    struct Case {
        const char *in, *out;
    };
    for (const Case c : {Case{"100%", "100%%"}, Case{"%d%%", "%%d%%%%"}, Case{"none", "none"}, Case{"", ""}}) {
        SCOPED_TRACE(c.in);
        char* r = EscapePercent(c.in);
        EXPECT_STREQ(r, c.out);
        g_free(r);
    }
    EXPECT_EQ(EscapePercent(nullptr), nullptr);
}
