// Markup rendered into tagged text, files loaded into buffers, page arithmetic.
#include "GtkTestEnv.h"
#include "gui/toolkit/TextViews.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vek;

namespace {
std::string AllText(GtkTextBuffer* b) {
    GtkTextIter s, e;
    gtk_text_buffer_get_bounds(b, &s, &e);
    char* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
    std::string r = t;
    g_free(t);
    return r;
}

// Property values of the tags at a character offset.
struct TagInfo {
    std::string foreground, family, names;
    int size = 0, weight = 0;
};
TagInfo TagsAt(GtkTextBuffer* b, int offset) {
    GtkTextIter it;
    gtk_text_buffer_get_iter_at_offset(b, &it, offset);
    TagInfo info;
    GSList* tags = gtk_text_iter_get_tags(&it);
    for (GSList* l = tags; l; l = l->next) {
        GtkTextTag* t = GTK_TEXT_TAG(l->data);
        gboolean fgSet = FALSE, sizeSet = FALSE, familySet = FALSE, weightSet = FALSE;
        g_object_get(t, "foreground-set", &fgSet, "size-set", &sizeSet, "family-set", &familySet, "weight-set", &weightSet,
                     nullptr);
        if (fgSet) {
            GdkColor* c = nullptr;
            g_object_get(t, "foreground-gdk", &c, nullptr);
            char buf[16];
            g_snprintf(buf, sizeof buf, "%04x%04x%04x", c->red, c->green, c->blue);
            info.foreground = buf;
            gdk_color_free(c);
        }
        if (sizeSet) g_object_get(t, "size", &info.size, nullptr);
        if (weightSet) g_object_get(t, "weight", &info.weight, nullptr);
        if (familySet) {
            char* f = nullptr;
            g_object_get(t, "family", &f, nullptr);
            info.family = f ? f : "";
            g_free(f);
        }
        char* name = nullptr;
        g_object_get(t, "name", &name, nullptr);
        if (name) info.names += std::string(name) + ";";
        g_free(name);
    }
    g_slist_free(tags);
    return info;
}
} // namespace

TEST(TextViews, MarkupRunsAndDefaults) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkTextBuffer* b = gtk_text_buffer_new(nullptr);
    gtk_text_buffer_set_text(b, "old content\nmore\n", -1);
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(b, &it);
    ASSERT_TRUE(InsertMarkupText(b, "<b>R</b> = 0.05", &it));
    EXPECT_EQ(AllText(b), "R = 0.05\n"); // the old content is gone
    TagInfo bold = TagsAt(b, 0), plain = TagsAt(b, 3);
    EXPECT_EQ(bold.weight, 700);
    EXPECT_EQ(bold.foreground, "000000000000");
    EXPECT_EQ(plain.weight, 0);
    EXPECT_EQ(plain.size, 8192);
    EXPECT_EQ(plain.family, "Monospace");
    EXPECT_EQ(plain.foreground, "000000000000");
    gtk_text_buffer_get_start_iter(b, &it);
    EXPECT_FALSE(InsertMarkupText(b, "a < b", &it));
    EXPECT_EQ(AllText(b), "R = 0.05\n");
    g_object_unref(b);
}

TEST(TextViews, GreekAndAngstromEscapes) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkTextBuffer* b = gtk_text_buffer_new(nullptr);
    GtkTextIter it;
    gtk_text_buffer_get_start_iter(b, &it);
    ASSERT_TRUE(InsertMarkupText(b, "<span lang=\"greek\">abQ</span> 1.5<span lang=\"a\">xx</span>", &it));
    EXPECT_EQ(AllText(b), "\xCE\xB1\xCE\xB2\xCE\x98 1.5\xC3\x85\xC3\x85\n"); // αβΘ 1.5ÅÅ
    EXPECT_EQ(GreekFor('s'), "\xCF\x83"); // ordinary small sigma
    g_object_unref(b);
}

TEST(TextViews, LoadFileFlagsAndLongLines) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    fs::path p = fs::temp_directory_path() / ("vektext" + std::to_string(::getpid()) + ".txt");
    std::string longLine(3000, 'x');
    std::ofstream(p) << "first   \n" << longLine << "\n<b>B</b>\n";
    GtkTextBuffer* b = gtk_text_buffer_new(nullptr);
    ASSERT_EQ(LoadTextFile(p.c_str(), b, 0), 0);
    EXPECT_EQ(AllText(b), "first\n" + longLine + "\n<b>B</b>\n");
    EXPECT_EQ(TagsAt(b, 0).names, "Family;");
    ASSERT_EQ(LoadTextFile(p.c_str(), b, 1 | 0x40), 0);
    EXPECT_EQ(TagsAt(b, 0).names, "Wrap;");
    ASSERT_EQ(LoadTextFile(p.c_str(), b, 0x20), 0);
    EXPECT_EQ(AllText(b), "first\n" + longLine + "\nB\n\n");
    EXPECT_EQ(LoadTextFile("", b, 0), -1);
    EXPECT_EQ(LoadTextFile("/nonexistent/x", b, 0), -1);
    EXPECT_EQ(AllText(b), "first\n" + longLine + "\nB\n\n"); // unchanged
    g_object_unref(b);
    fs::remove(p);
}

TEST(TextViews, PageArithmetic) {
    int perPage = PrintLinesPerPage(842, 12);
    EXPECT_EQ(perPage, 67);
    EXPECT_EQ(PrintPageCount(100, perPage), 2);
    EXPECT_EQ(PrintPageCount(67, perPage), 1);
    EXPECT_EQ(PrintPageCount(68, perPage), 2);
}
