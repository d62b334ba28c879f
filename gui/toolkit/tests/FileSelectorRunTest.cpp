// Whole runs of the file selector, answered in process: a file chosen, a
// run cancelled, an overwrite refused and then confirmed, a save name
// completed from the filter, and the filter remembered per mode.
#include "GtkTestEnv.h"
#include "gui/toolkit/FileSelector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using namespace vek;

namespace {

// The chooser loads its folder after it is shown; answer only once it
// reports the expected path as its choice.
test::Responder::Ready Chooses(const fs::path& path) {
    return [path](GtkWindow* w) {
        char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w));
        bool ok = name && path == name;
        g_free(name);
        return ok;
    };
}

int ActiveFilter(GtkWindow* w) {
    GtkFileFilter* active = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(w));
    GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(w));
    int index = active ? g_slist_index(filters, active) : -1;
    g_slist_free(filters);
    return index;
}

class FileSelectorRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        cwd_ = fs::current_path();
        dir_ = fs::path(::testing::TempDir()) / "selector";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "f.txt") << "x\n";
        ResetRememberedFilters();
    }
    void TearDown() override {
        if (!cwd_.empty()) fs::current_path(cwd_);
    }
    fs::path cwd_, dir_;
    test::Watchdog watchdog_;
};

} // namespace

TEST_F(FileSelectorRun, OpenAcceptsTheChosenFile) {
    const fs::path file = dir_ / "f.txt";
    test::Responder r([](GtkWindow* w) { test::ClickButton(GTK_WIDGET(w), "OK"); }, 50, Chooses(file));
    int filterIndex = -7;
    std::string got = RunFileChooser(nullptr, file.string(), 0, nullptr, false, nullptr, false, &filterIndex);
    EXPECT_TRUE(r.Fired());
    EXPECT_EQ(r.SeenTitle(), "Select file to read from");
    EXPECT_EQ(got, file.string());
    EXPECT_EQ(filterIndex, 0); // the one "*.*" filter
    EXPECT_EQ(fs::current_path(), dir_); // the run starts in the start directory
}

TEST_F(FileSelectorRun, CancelLeavesTheBuffersAndReturnsNothing) {
    FileSelectorRequest req;
    req.title = "Pick";
    req.fileName = "f.txt";
    req.startNameGiven = true;
    req.directoryPath = dir_.string();
    test::Responder r([](GtkWindow* w) { test::ClickButton(GTK_WIDGET(w), "Cancel"); }, 50,
                      Chooses(dir_ / "f.txt"));
    RunFileSelector(req, false);
    EXPECT_TRUE(r.Fired());
    EXPECT_EQ(req.status, -1);
    EXPECT_EQ(req.fileName, "f.txt");
    EXPECT_EQ(req.directoryPath, dir_.string());

    test::Responder r2([](GtkWindow* w) { test::ClickButton(GTK_WIDGET(w), "Cancel"); });
    EXPECT_EQ(RunFileChooser(nullptr, (dir_ / "f.txt").string(), 1, nullptr, false, nullptr, false, nullptr), "");
    EXPECT_TRUE(r2.Fired());
}

// OK on an existing file asks before overwriting: No keeps the selector
// open, Yes at the second OK accepts the file.
TEST_F(FileSelectorRun, OverwriteIsConfirmed) {
    const fs::path file = dir_ / "f.txt";
    GtkWindow* selector = nullptr;
    std::unique_ptr<test::Responder> question1, again, question2;
    std::string asked1, asked2;
    test::Responder first(
        [&](GtkWindow* w) {
            selector = w;
            question1 = std::make_unique<test::Responder>([&](GtkWindow* q) {
                asked1 = test::FindMessageText(GTK_WIDGET(q));
                // Back in the selector (modal again once the question is gone): OK once more.
                again = std::make_unique<test::Responder>(
                    selector,
                    [&](GtkWindow* s) {
                        question2 = std::make_unique<test::Responder>([&](GtkWindow* q2) {
                            asked2 = test::FindMessageText(GTK_WIDGET(q2));
                            test::ClickButton(GTK_WIDGET(q2), "Yes");
                        });
                        test::ClickButton(GTK_WIDGET(s), "OK");
                    },
                    [](GtkWindow* s) { return gtk_window_get_modal(s) != FALSE; });
                test::ClickButton(GTK_WIDGET(q), "No");
            });
            test::ClickButton(GTK_WIDGET(w), "OK");
        },
        50, Chooses(file));
    FileSelectorRequest req = NewSaveAsSelector(nullptr, "*.*", file.c_str(), false);
    const std::string question = "The file '" + file.string() + "' already exists. Do you want to overwrite it?";
    EXPECT_EQ(asked1, question);
    ASSERT_TRUE(again && again->Fired()) << "the selector did not run again after No";
    EXPECT_EQ(asked2, question);
    EXPECT_EQ(req.status, 1);
    EXPECT_EQ(req.fileName, "f.txt");
    EXPECT_EQ(req.directoryPath, dir_.string() + "/");
    EXPECT_FALSE(watchdog_.Bitten());
}

// A new name without the filter's extension gets it; no question is asked
// for a file that does not exist.
TEST_F(FileSelectorRun, SaveNameTakesTheFilterExtension) {
    fs::current_path(dir_);
    test::Responder r([](GtkWindow* w) { test::ClickButton(GTK_WIDGET(w), "OK"); }, 50, Chooses(dir_ / "plot"));
    FileSelectorRequest req = NewSaveAsSelector(nullptr, "PNG image (*.png)", "plot", false);
    EXPECT_EQ(r.SeenTitle(), "Save As");
    EXPECT_EQ(req.status, 1);
    EXPECT_EQ(req.fileName, "plot.png");
    EXPECT_EQ(req.directoryPath, dir_.string() + "/");
    EXPECT_FALSE(req.transparent);
}

// The filter active when a save selector closes is preselected by the next
// save selector; open selectors keep their own.
TEST_F(FileSelectorRun, FilterRememberedPerMode) {
    const char* filterText = "Text (*.txt)@Data (*.dat)";
    int seen = -1;
    test::Responder pick(
        [](GtkWindow* w) {
            GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(w));
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(w), GTK_FILE_FILTER(g_slist_nth_data(filters, 1)));
            g_slist_free(filters);
            test::ClickButton(GTK_WIDGET(w), "Cancel");
        },
        50, Chooses(dir_ / "a.txt"));
    int index = -1;
    RunFileChooser(nullptr, (dir_ / "a.txt").string(), 1, filterText, false, nullptr, false, &index);
    EXPECT_EQ(index, 1);

    test::Responder save([&](GtkWindow* w) {
        seen = ActiveFilter(w);
        test::ClickButton(GTK_WIDGET(w), "Cancel");
    });
    RunFileChooser(nullptr, (dir_ / "b").string(), 1, filterText, false, nullptr, false, nullptr);
    EXPECT_EQ(seen, 1);

    test::Responder open([&](GtkWindow* w) {
        seen = ActiveFilter(w);
        test::ClickButton(GTK_WIDGET(w), "Cancel");
    });
    RunFileChooser(nullptr, (dir_ / "f.txt").string(), 0, filterText, false, nullptr, false, nullptr);
    EXPECT_EQ(seen, 0);
}

// Another file type in a save selector brings back the start name with
// that type's extension, whatever was typed since.
TEST_F(FileSelectorRun, FileTypeChangeRenamesFromTheStartName) {
    fs::current_path(dir_);
    std::string nameAfter;
    test::Responder r(
        [&](GtkWindow* w) {
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(w), "typed");
            GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(w));
            gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(w), GTK_FILE_FILTER(g_slist_nth_data(filters, 1)));
            g_slist_free(filters);
            test::Drain();
            char* n = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w));
            nameAfter = n ? fs::path(n).filename().string() : "";
            g_free(n);
            test::ClickButton(GTK_WIDGET(w), "OK");
        },
        50, Chooses(dir_ / "plot.txt"));
    FileSelectorRequest req = NewSaveAsSelector(nullptr, "Text (*.txt)@Data (*.dat)", "plot.txt", false);
    EXPECT_EQ(nameAfter, "plot.dat");
    EXPECT_EQ(req.status, 1);
    EXPECT_EQ(req.fileName, "plot.dat");
    EXPECT_EQ(req.filterIndex, 1);
}
