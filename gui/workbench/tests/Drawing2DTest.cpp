// 2D primitives drawn on image surfaces and read back pixel by pixel.
#include "gui/workbench/Drawing2D.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace vek::cairo2d;

namespace {

struct Canvas {
    explicit Canvas(int w = 40, int h = 40) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    }
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    uint32_t At(int x, int y) {
        cairo_surface_flush(surface);
        auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v & 0xFFFFFF;
    }
    bool Lit(int x, int y) { return At(x, y) != 0; }
    // Leftmost and rightmost lit columns.
    std::pair<int, int> InkColumns() {
        int lo = 1 << 30, hi = -1;
        for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
                if (Lit(x, y)) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        return {lo, hi};
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

} // namespace

TEST(Drawing2D, OddCircleUsesTruncatedHalves) {
    Canvas c;
    DrawCircle(c.cr, true, 0, 0, 7); // radius 3 centred at (3, 3)
    EXPECT_TRUE(c.Lit(3, 3));
    auto [lo, hi] = c.InkColumns();
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 5); // the disc covers x in [0, 6)
}

TEST(Drawing2D, PieQuarterIsUpperRight) {
    Canvas c;
    DrawPieArc(c.cr, true, 0, 0, 20, 0, 90);
    struct P { int x, y; bool lit; };
    for (const auto& p : {P{15, 5, true}, P{5, 5, false}, P{5, 15, false}, P{15, 15, false}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(c.Lit(p.x, p.y), p.lit);
    }
}

TEST(Drawing2D, EllipseOutlineStartsAtTheBoxCorner) {
    Canvas c;
    DrawEllipseArc(c.cr, false, 0, 0, 30, 20, 0, 360);
    // The straight piece from (0, 0) to the rightmost point (30, 10).
    EXPECT_TRUE(c.Lit(15, 5));
    EXPECT_TRUE(c.Lit(15, 0) || c.Lit(15, 1)); // top of the ellipse
    EXPECT_FALSE(c.Lit(8, 12));                // inside, off the outline
}

TEST(Drawing2D, ShadeRamp) {
    struct Case { int a, b; double x, d; int expected; };
    const Case cases[] = {{100, 40, 0.25, 0.5, 60}, {100, 40, 0.75, 0.5, 70}, {100, 40, 0.0, 0.5, 20},
                          {100, 40, 0.5, 0.5, 100}, {100, 40, 1.0, 0.5, 40}, {100, 40, 0.5, 0.0, 50},
                          {100, 40, 0.5, 1.0, 70}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << c.x << " d=" << c.d);
        EXPECT_EQ(ShadeRampValue(c.a, c.b, c.x, c.d), c.expected);
    }
}

TEST(Drawing2D, CentredImageExtent) {
    Canvas c(300, 300);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 60);
    int extent[2] = {0, 0};
    DrawCentredImage(c.cr, img, 10, 100, extent);
    EXPECT_EQ(extent[0], 20);
    EXPECT_EQ(extent[1], 130);
    DrawCentredImage(c.cr, img, 200, 20, extent);
    EXPECT_EQ(extent[0], 250);
    EXPECT_EQ(extent[1], 40);
    cairo_surface_destroy(img);
}

TEST(Drawing2D, RgbaBufferByteOrder) {
    Canvas c(2, 1);
    auto* buf = static_cast<unsigned char*>(std::malloc(8));
    const unsigned char px[8] = {255, 0, 0, 7, 0, 0, 255, 7}; // red, blue
    std::memcpy(buf, px, 8);
    PaintRgbaBuffer(c.cr, buf, 2, 1);
    EXPECT_EQ(c.At(0, 0), 0xFF0000u);
    EXPECT_EQ(c.At(1, 0), 0x0000FFu);
}

TEST(Drawing2D, DashesRemovedByReset) {
    Canvas c;
    SetDashed(c.cr);
    EXPECT_EQ(cairo_get_dash_count(c.cr), 2);
    ResetLineStyle(c.cr);
    EXPECT_EQ(cairo_get_dash_count(c.cr), 0);
}

TEST(Drawing2D, TextMarkupOrLiteral) {
    PangoFontDescription* font = pango_font_description_from_string("Sans 12");
    GdkColour white{0, 65535, 65535, 65535};
    auto width = [&](const char* text) {
        Canvas c(300, 40);
        DrawTextBox(c.cr, 0, 0, text, font, white, nullptr, 0);
        auto [lo, hi] = c.InkColumns();
        return hi < 0 ? 0 : hi - lo + 1;
    };
    int bold = width("<b>B</b>");
    int plain = width("B");
    int tags = width("&lt;b&gt;B&lt;/b&gt;"); // the tags drawn as characters
    EXPECT_GT(bold, 0);
    EXPECT_LT(bold, plain * 2);
    EXPECT_GT(tags, bold * 3);
    EXPECT_GT(width("a < b"), width("a")); // not valid markup: drawn as it stands
    pango_font_description_free(font);
}

TEST(Drawing2D, ShadedBallStaysInItsCircle) {
    Canvas c;
    DrawShadedBall(c.cr, 20, 20, 10, GdkColour{0, 0, 40000, 0});
    EXPECT_TRUE(c.Lit(20, 20));
    EXPECT_FALSE(c.Lit(20, 5));
    EXPECT_FALSE(c.Lit(5, 20));
    // The dark edge has the hue of the colour at a lower value.
    GdkColour dark = ScaleValue(GdkColour{0, 0, 40000, 0}, 0.65);
    EXPECT_EQ(dark.green, 26000);
    EXPECT_EQ(dark.red, 0);
}
