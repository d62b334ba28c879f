// The chooser of every readable structure format and the hand-over of the
// chosen file to the 3D viewer (a recording double of the core's import).
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/gui_bridge/ProjectActions.h"
#include "gui/workbench/ProjectCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vek;

namespace {
std::vector<std::string> Imported;
void RecordImport(const ImportRecord& r) {
    Imported.push_back(r.Folder.substr(0, static_cast<std::size_t>(r.FolderLength)) + "|" +
                       r.FileName.substr(0, static_cast<std::size_t>(r.FileLength)));
}
} // namespace

TEST(ImportStructureDialog, ChooserFiltersCancelAndHandOver) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const auto root = test::MakeScratchHome("vekimportdlg");
    MainState.Reset();
    ASSERT_TRUE(test::StartWorkbenchWindow());
    Imported.clear();
    SetImportIntoViewerHook(RecordImport);

    std::string title, firstFilter;
    int filters = 0;
    {
        test::Responder r(
            [&](GtkWindow* w) {
                title = gtk_window_get_title(w);
                GSList* list = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(w));
                filters = static_cast<int>(g_slist_length(list));
                if (list) firstFilter = gtk_file_filter_get_name(GTK_FILE_FILTER(list->data));
                g_slist_free(list);
                gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
            },
            50, [](GtkWindow* w) { return GTK_IS_FILE_CHOOSER(w); });
        EXPECT_EQ(ImportFragmentDialog(), -1);
    }
    EXPECT_EQ(title, "Import fragment");
    EXPECT_EQ(firstFilter, "All Readable Files");
    EXPECT_GE(filters, 10);
    EXPECT_TRUE(Imported.empty());

    // The chosen file reaches the viewer's import with its folder; the busy
    // indicator comes back.
    ImportIntoViewer("sucrose.cif", "/data/work/");
    EXPECT_EQ(Imported, std::vector<std::string>{"/data/work/|sucrose.cif"});
    EXPECT_EQ(MainState.busyCurrent, 1);

    SetImportIntoViewerHook(nullptr);
    gtk_widget_destroy(MainState.window);
    MainState.Reset();
    test::Drain();
    std::filesystem::remove_all(root);
}
