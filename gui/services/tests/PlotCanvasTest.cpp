#include "GuiTestShell.h"
#include "TestSupport.h"

#include "gui/services/PlotCanvas.h"
#include "gui/services/Primitives.h"

#include <cmath>

using namespace vek;
using namespace vektest;

namespace {
constexpr uint32_t kWhite = 0xffffff;

int PaintedDepthPixels() {
    int n = 0;
    for (int32_t d : DepthPicture.depth) n += d != -1;
    return n;
}
} // namespace

TEST(Shading, ShadeChannelPieces) {
    struct Case {
        int c, top;
        float t, p;
        int expected;
    };
    const Case cases[] = {
        {200, 255, 0.0f, 0.9f, 40},    // darkest edge: 0.2 of the colour
        {200, 255, 0.45f, 0.9f, 120},  // 0.8 * 0.5 + 0.2 = 0.6
        {200, 255, 0.9f, 0.9f, 200},   // full colour at the threshold
        {200, 255, 1.0f, 0.9f, 255},   // white beyond it
        {200, 255, 0.95f, 0.9f, 227},  // halfway to white
        {200, 255, 0.0f, 0.0f, 0},     // p = 0: c t
        {100, 255, 0.5f, 1.0f, 177},   // p = 1: (top - c) t + c
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t << " " << c.p);
        EXPECT_EQ(prim::ShadeChannel(c.c, c.top, c.t, c.p), c.expected);
    }
}

TEST_F(GuiFixture, DottedLinePeriodOfTwelve) {
    ASSERT_EQ(Open(), 0);
    ClearWhite();
    Draw(5, {10, 15}, {50, 50}, 0, 1);
    EXPECT_EQ(CountNot(kWhite), 0) << "a segment of length 5 has no dots";
    Draw(5, {10, 22}, {50, 50}, 0, 1);
    EXPECT_EQ(CountNot(kWhite), 3) << "length 12: one group of three points";
    for (int x : {10, 11, 12}) EXPECT_NE(Pixel(x, 50), kWhite) << x;
    ClearWhite();
    Draw(5, {10, 46}, {50, 50}, 0, 1);
    EXPECT_EQ(CountNot(kWhite), 9) << "length 36: six dots of six, three groups";
    EXPECT_NE(Pixel(22, 50), kWhite);
    EXPECT_EQ(Pixel(13, 50), kWhite);
}

TEST_F(GuiFixture, PolylineThroughARangeOfPoints) {
    ASSERT_EQ(Open(), 0);
    const std::vector<int32_t> xs = {5, 10, 60, 60, 90};
    const std::vector<int32_t> ys = {5, 20, 20, 80, 80};
    // Empty, reversed or out-of-range ranges draw nothing.
    ClearWhite();
    for (auto [first, last] : {std::pair{0, 2}, std::pair{3, 2}, std::pair{4, 6}}) {
        SCOPED_TRACE(testing::Message() << first << ".." << last);
        PolylineRange(first, last, 1, ys, xs);
        EXPECT_EQ(CountNot(kWhite), 0);
    }
    // Points 2 to 4: a horizontal then a vertical segment, nothing towards
    // points 1 and 5.
    PolylineRange(2, 4, 1, ys, xs);
    int onPath = 0, offPath = 0;
    for (int y = 0; y < kAreaHeight; ++y)
        for (int x = 0; x < kAreaWidth; ++x) {
            if (Pixel(x, y) == kWhite) continue;
            const bool horizontal = x >= 9 && x <= 61 && y >= 19 && y <= 21;
            const bool vertical = x >= 59 && x <= 61 && y >= 19 && y <= 81;
            (horizontal || vertical ? onPath : offPath) += 1;
        }
    EXPECT_GT(onPath, 90);
    EXPECT_EQ(offPath, 0);
    EXPECT_EQ(Pixel(7, 12), kWhite);
    EXPECT_EQ(Pixel(75, 80), kWhite);
}

TEST_F(GuiFixture, StarMarkerFilledInTheBackgroundOutlinedInTheColour) {
    ASSERT_EQ(Open(), 0);
    ClearWhite();
    int32_t r = 0;
    DrawCommand(r, 7, {}, 1); // black area
    Draw(40, {50}, {50}, 0, 6);
    EXPECT_EQ(Pixel(50, 51), 0xffffffu) << "the inside takes the background colour index 0 (white)";
    EXPECT_EQ(Pixel(10, 10), 0x000000u);
}

TEST_F(GuiFixture, DepthPictureBallsAndSticks) {
    ASSERT_EQ(Open(), 0);
    ClearWhite();
    Draw(30, {}, {}, 1);
    ASSERT_TRUE(DepthPicture.active());
    EXPECT_EQ(DepthPicture.width, kAreaWidth);
    EXPECT_EQ(DepthPicture.colour[0], 0) << "background index 0 starts black bytes";

    Draw(31, {40, 0, 0}, {40, 10, 0}, 0, 7);
    EXPECT_EQ(PaintedDepthPixels(), 0) << "radius 0 draws nothing";

    Draw(31, {40, 6, 0}, {40, 10, 0}, 0, 7);
    const int ball = PaintedDepthPixels();
    EXPECT_GT(ball, 80);
    EXPECT_LT(ball, 6 * 6 * 4);
    // The centre is the highest point of the ball: depth base + m^(1/4).
    EXPECT_EQ(DepthPicture.depth[41 * kAreaHeight + 41], 10 + static_cast<int>(std::sqrt(6.0)));

    // A nearer ball in front wins, a farther one behind does not.
    const int before = DepthPicture.depth[41 * kAreaHeight + 41];
    Draw(31, {40, 3, 0}, {40, -20, 0}, 0, 8);
    EXPECT_EQ(DepthPicture.depth[41 * kAreaHeight + 41], before);
    Draw(31, {40, 3, 0}, {40, 50, 0}, 0, 8);
    EXPECT_GT(DepthPicture.depth[41 * kAreaHeight + 41], before);

    Draw(30, {}, {}, 0);
    EXPECT_FALSE(DepthPicture.active());
    EXPECT_EQ(Pixel(150, 100), 0x000000u) << "the picture replaces the whole area";
    const uint32_t front = Pixel(41, 41);
    EXPECT_GT((front >> 8) & 0xff, (front >> 16) & 0xff) << "the nearer fluorine-green ball at the centre";
    const uint32_t rim = Pixel(45, 41);
    EXPECT_GT((rim >> 16) & 0xff, (rim >> 8) & 0xff) << "the oxygen-red ball around it";
}

TEST_F(GuiFixture, ShortStickToASmallAtomIsDrawnAsABall) {
    ASSERT_EQ(Open(), 0);
    // Width 8 (t = 4), length 1 < t/2: drawn as a ball of radius 4 at the end.
    Draw(30, {}, {}, 1);
    ShadedStick(50, 50, 51, 50, 6, 7, 8, 5, 9, 1, 1);
    const std::vector<int32_t> stick = DepthPicture.depth;
    Draw(30, {}, {}, 0);
    Draw(30, {}, {}, 1);
    ShadedBallFlat(51, 50, 4, 7, 9);
    EXPECT_EQ(DepthPicture.depth, stick);
    Draw(30, {}, {}, 0);

    // A long stick colours both halves and stays inside the picture.
    Draw(30, {}, {}, 1);
    Draw(32, {20, 180, 0, 3, 0, 2, 2}, {60, 60}, 6, 6, 8);
    EXPECT_GT(DepthPicture.depth[30 * kAreaHeight + 60], -1);
    EXPECT_GT(DepthPicture.depth[170 * kAreaHeight + 60], -1);
    EXPECT_EQ(DepthPicture.depth[100 * kAreaHeight + 80], -1);
    // A dotted stick writes colour only where nothing was drawn.
    Draw(32, {20, 180}, {90, 90}, -1, 7);
    EXPECT_EQ(DepthPicture.depth[20 * kAreaHeight + 90], -1) << "depth unchanged";
    Draw(30, {}, {}, 0);
    EXPECT_NE(Pixel(20, 90), 0x000000u);
    EXPECT_EQ(Pixel(26, 90), 0x000000u) << "gap after five pixels";

    // Figures near the edges never write outside the picture.
    Draw(30, {}, {}, 1);
    Draw(31, {-5, 20, 0}, {-5, 0, 0}, 0, 7);
    Draw(31, {kAreaWidth - 2, 20, 3}, {kAreaHeight - 2, 0, 4}, 0, 7);
    Draw(32, {-50, 400, 0, 0, 0, 2, 2}, {-30, 300}, 10, 6, 6);
    EXPECT_GT(PaintedDepthPixels(), 0);
    Draw(30, {}, {}, 0);
}

TEST(ColourTableLookup, QuantisedComponents) {
    std::vector<std::array<float, 4>> table(3);
    table[0] = {1.0f, 1.0f, 1.0f, 1.0f};
    table[1] = {0.5f, 0.25f, 0.0f, 0.3f};
    table[2] = {0.2f, 0.4f, 0.6f, 1.0f};
    SetColourTable(table);
    const prim::Rgb16 c = ColourRGB16(1);
    EXPECT_EQ(c.r, 32767);
    EXPECT_EQ(c.g, 16383);
    EXPECT_EQ(c.b, 0);
    const std::array<float, 4> rgba = ColourRGBA(1);
    EXPECT_FLOAT_EQ(rgba[0], 32767.0f / 65535.0f);
    EXPECT_FLOAT_EQ(rgba[3], 1.0f);
    float rgb[3];
    ColourComponents(2, rgb);
    EXPECT_FLOAT_EQ(rgb[2], static_cast<float>(static_cast<uint16_t>(0.6f * 65535.0f)) / 65535.0f);
    const prim::Rgb16 none = ColourRGB16(5);
    EXPECT_EQ(none.r + none.g + none.b, 0) << "an index outside the table is black";
    SetColourTable({});
    EXPECT_EQ(ColourTable().size(), 390u) << "an empty table brings the default back";
}

namespace {
int ChooserAnswer(const char* pattern, GtkWidget*, const char* initial, char** folder, char** name, int* transparent) {
    EXPECT_STREQ(pattern, "*.cif");
    EXPECT_STREQ(initial, "/data/old.cif");
    *folder = g_strdup("/data/runs");
    *name = g_strdup("model.v2.txt");
    *transparent = 0;
    return 1;
}
int ChooserCancel(const char*, GtkWidget*, const char*, char**, char**, int*) { return 0; }
} // namespace

TEST_F(GuiFixture, SaveFileChooserWritesTheCoresSaveName) {
    ResetMessageTexts();
    SaveFileName.assign(SaveFileNameLength, ' ');
    SaveFileName.replace(0, 13, "/data/old.cif");
    ShellServices.SaveAsSelector = ChooserAnswer;
    EXPECT_EQ(ChooseSaveFileName(" cif "), 0) << "nothing without the main window";
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(ChooseSaveFileName("cif"), 1);
    EXPECT_EQ(SaveFileName.size(), static_cast<std::size_t>(SaveFileNameLength));
    EXPECT_EQ(SaveFileName.substr(0, 22), "/data/runs/model.cif  ") << "the name cut at its first '.'";
    const std::string before = SaveFileName;
    ShellServices.SaveAsSelector = ChooserCancel;
    EXPECT_EQ(ChooseSaveFileName("cif"), 0);
    EXPECT_EQ(SaveFileName, before);
}

TEST_F(GuiFixture, RepaintSkipsQueuedExposuresAndPngNeedsAWindow) {
    TempDir tmp;
    const std::string png = (tmp.path() / "none.png").string();
    WritePlotPng(png.c_str());
    EXPECT_FALSE(fs::exists(png)) << "no window, no file";
    ASSERT_EQ(Open(), 0);
    WritePlotPng("");
    GdkEventExpose event{};
    event.type = GDK_EXPOSE;
    event.count = 2;
    EXPECT_TRUE(RepaintFromOffscreen(PlotCanvas->area, &event)) << "more repaints follow: handled without drawing";
    event.count = 0;
    EXPECT_FALSE(RepaintFromOffscreen(PlotCanvas->area, &event));
    EXPECT_EQ(InvalidatePlotWindow(), 0);
}

TEST_F(GuiFixture, LitBallIsBrightestTowardsItsHighlight) {
    ASSERT_EQ(Open(), 0);
    Draw(30, {}, {}, 1);
    // Light offsets 50, 50: the highlight sits up and to the left of the centre.
    Draw(31, {60, 20, 50}, {60, 4, 50}, 0, 7);
    EXPECT_EQ(DepthPicture.depth[61 * kAreaHeight + 61], 4 + 20) << "depth base + sqrt(r^2)";
    Draw(30, {}, {}, 0);
    auto brightness = [&](int x, int y) {
        const uint32_t p = Pixel(x, y);
        return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);
    };
    EXPECT_GT(brightness(51, 51), brightness(61, 61));
    EXPECT_GT(brightness(61, 61), brightness(71, 71));
    EXPECT_EQ(Pixel(95, 95), 0x000000u) << "outside the ball the picture keeps its background";
}
