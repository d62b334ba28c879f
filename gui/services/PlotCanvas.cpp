// The 2D graphics area: drawing target, colours, repaint, hard copy,
// tooltips, legend table, special figures and the depth-buffered renderer.
#include "gui/services/PlotCanvas.h"

#include "core/util/Gateway.h"
#include "core/util/Messages.h"
#include "gui/services/BoundedText.h"
#include "gui/services/FileSystem.h"
#include "gui/services/Shell.h"
#include "gui/services/Tables.h"
#include "gui/toolkit/Keys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vek {

PlotCanvasRecord* PlotCanvas = nullptr;
GuiFontsBlock GuiFonts;
GuiTableBlock GuiTable;
DepthPictureBlock DepthPicture;

namespace {

std::vector<std::array<float, 4>>& Table() {
    static std::vector<std::array<float, 4>> table;
    if (table.empty()) {
        // Built-in default until the configuration installs its table.
        table.resize(390, {0.0f, 0.0f, 0.0f, 1.0f});
        for (int i = 0; i < 358; ++i) {
            const std::array<float, 4> c = ColourForIndex(i);
            table[static_cast<std::size_t>(i)] = c;
        }
        table[0] = {1.0f, 1.0f, 1.0f, 1.0f};
        table[1] = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    return table;
}

uint16_t Q16(float c) { return static_cast<uint16_t>(std::clamp(c, 0.0f, 1.0f) * 65535.0f); }
int C8(uint16_t c16) { return (c16 + 1) / 257; }

gpointer MainData(const char* key) {
    if (!PlotCanvas || !PlotCanvas->area) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(PlotCanvas->area);
    if (!top) return nullptr;
    return g_object_get_data(G_OBJECT(top), key);
}

int Shade8(int c8, double u) {
    if (u <= 0.99) return static_cast<int>(c8 * (0.7 * u / 0.99 + 0.3));
    return static_cast<int>(((255 - c8) * 0.99 / u + c8) * 0.05 + c8 * 0.95);
}

bool Inside(int x, int y) { return x >= 0 && x < DepthPicture.width && y >= 0 && y < DepthPicture.height; }

int32_t& DepthAt(int x, int y) {
    return DepthPicture.depth[static_cast<std::size_t>(x) * static_cast<std::size_t>(DepthPicture.height) +
                              static_cast<std::size_t>(y)];
}

void PutPixel(int x, int y, int r, int g, int b) {
    uint8_t* p = &DepthPicture.colour[4 * (static_cast<std::size_t>(x) +
                                           static_cast<std::size_t>(y) * static_cast<std::size_t>(DepthPicture.width))];
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
}

void Colour8(int colour, int c[3]) {
    const prim::Rgb16 q = ColourRGB16(colour);
    c[0] = C8(q.r);
    c[1] = C8(q.g);
    c[2] = C8(q.b);
}

void FreeTooltip(gpointer data) {
    auto* rec = static_cast<TooltipRecord*>(data);
    if (rec->region) cairo_region_destroy(rec->region);
    g_free(rec->text);
    delete rec;
}

} // namespace

cairo_t* CurrentContext() { return static_cast<cairo_t*>(MainData(keys::CurrentContext)); }
cairo_surface_t* CurrentSurface() { return static_cast<cairo_surface_t*>(MainData(keys::CurrentPixmap)); }
GdkWindow* CurrentGdkWindow() { return static_cast<GdkWindow*>(MainData(keys::CurrentWindow)); }

void SetColourTable(const std::vector<std::array<float, 4>>& table) { Table() = table; }
const std::vector<std::array<float, 4>>& ColourTable() { return Table(); }

prim::Rgb16 ColourRGB16(int index) {
    const auto& t = Table();
    if (index < 0 || static_cast<std::size_t>(index) >= t.size()) return {};
    const auto& c = t[static_cast<std::size_t>(index)];
    return {Q16(c[0]), Q16(c[1]), Q16(c[2])};
}

void SetPlotColour(int index, cairo_t* cr) {
    if (!cr) return;
    prim::SetSourceRGB16(cr, ColourRGB16(index));
}

std::array<float, 4> ColourRGBA(int index) {
    const prim::Rgb16 q = ColourRGB16(index);
    return {q.r / 65535.0f, q.g / 65535.0f, q.b / 65535.0f, 1.0f};
}

void ColourComponents(int index, float rgb[3]) {
    const std::array<float, 4> c = ColourRGBA(index);
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
}

gboolean RepaintFromOffscreen(GtkWidget* widget, GdkEventExpose* event) {
    if (event && event->count > 1) return TRUE;
    auto* surface = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(widget), keys::Offscreen));
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!surface || !window) return FALSE;
    cairo_t* cr = gdk_cairo_create(window);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return FALSE;
}

cairo_t* ReplaceOffscreen(GtkWidget* area, int w, int h) {
    auto* oldCr = static_cast<cairo_t*>(g_object_get_data(G_OBJECT(area), keys::Context));
    auto* oldS = static_cast<cairo_surface_t*>(g_object_get_data(G_OBJECT(area), keys::Offscreen));
    if (oldCr) cairo_destroy(oldCr);
    if (oldS) cairo_surface_destroy(oldS);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, w), std::max(1, h));
    cairo_t* cr = cairo_create(s);
    cairo_set_line_width(cr, 1);
    g_object_set_data(G_OBJECT(area), keys::Offscreen, s);
    g_object_set_data(G_OBJECT(area), keys::Context, cr);
    return cr;
}

int InvalidatePlotWindow() {
    if (!GuiSide.MainWindowBuilt) return 0;
    if (GdkWindow* w = CurrentGdkWindow()) gdk_window_invalidate_rect(w, nullptr, TRUE);
    return 0;
}

GdkPixbuf* SurfaceToPixbuf(cairo_surface_t* surface) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0) return nullptr;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return nullptr;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    unsigned char* out = gdk_pixbuf_get_pixels(pb);
    const int ostride = gdk_pixbuf_get_rowstride(pb);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        unsigned char* o = out + y * ostride;
        for (int x = 0; x < w; ++x) {
            const uint32_t px = row[x];
            o[3 * x + 0] = static_cast<unsigned char>((px >> 16) & 0xff);
            o[3 * x + 1] = static_cast<unsigned char>((px >> 8) & 0xff);
            o[3 * x + 2] = static_cast<unsigned char>(px & 0xff);
        }
    }
    return pb;
}

void WritePlotPng(const char* name) {
    if (!GuiSide.MainWindowBuilt || !name || !*name) return;
    GdkPixbuf* pb = SurfaceToPixbuf(CurrentSurface());
    if (!pb) return;
    GError* err = nullptr;
    if (!gdk_pixbuf_save(pb, ToUtf8(name).c_str(), "png", &err, nullptr)) {
        std::printf("Cannot save the picture %s: %s\n", name, err ? err->message : "");
        if (err) g_error_free(err);
    }
    g_object_unref(pb);
}

void HardCopy() {
    if (!GuiSide.MainWindowBuilt || !ShellServices.SaveAsSelector) return;
    char dir[256];
    int len = 0, status = 0;
    getPWD(dir, &len, &status);
    char* folder = nullptr;
    char* name = nullptr;
    int transparent = 0;
    const int chosen = ShellServices.SaveAsSelector("*.png", GuiSide.MainWindow, nullptr, &folder, &name, &transparent);
    if (status == 0) (void)ChangeDirectory(dir);
    if (chosen >= 1 && name) {
        const char* dot = std::strrchr(name, '.');
        if (dot && g_ascii_strcasecmp(dot + 1, "png") == 0) {
            if (GdkPixbuf* pb = SurfaceToPixbuf(CurrentSurface())) {
                GdkPixbuf* out = pb;
                if (transparent) {
                    const guchar v = GuiState.BackgroundToggle != 0 ? 255 : 0;
                    out = gdk_pixbuf_add_alpha(pb, TRUE, v, v, v);
                    g_object_unref(pb);
                }
                std::string path = folder ? folder : "";
                if (!path.empty() && path.back() != '/') path += '/';
                path += name;
                (void)gdk_pixbuf_save(out, ToUtf8(path.c_str()).c_str(), "png", nullptr, nullptr);
                g_object_unref(out);
            }
        }
    }
    g_free(folder);
    g_free(name);
}

int ChooseSaveFileName(const char* extension) {
    if (!GuiSide.MainWindowBuilt || !ShellServices.SaveAsSelector) return 0;
    const std::string ext = TrimBlanks(extension ? extension : "");
    const std::string pattern = "*." + ext;
    const std::string start = TrimBlanks(SaveFileName);
    char* folder = nullptr;
    char* name = nullptr;
    int transparent = 0;
    const int chosen =
        ShellServices.SaveAsSelector(pattern.c_str(), GuiSide.MainWindow, start.c_str(), &folder, &name, &transparent);
    int result = 0;
    if (chosen >= 1 && name) {
        char* stem = CutAtAnyOf(name, ".");
        std::string full = folder ? folder : "";
        if (!full.empty() && full.back() != '/') full += '/';
        full += std::string(stem) + "." + (extension ? extension : "");
        g_free(stem);
        if (full.size() < static_cast<std::size_t>(SaveFileNameLength)) {
            SaveFileName.assign(static_cast<std::size_t>(SaveFileNameLength), ' ');
            SaveFileName.replace(0, full.size(), full);
            result = 1;
        } else {
            std::printf("Warning: string too small in CopiaStringa\n");
        }
    }
    g_free(folder);
    g_free(name);
    return result;
}

cairo_region_t* TooltipRegionBox(int x, int y, int w, int h, int colour) {
    cairo_t* cr = CurrentContext();
    SetPlotColour(colour, cr);
    const std::array<float, 4> c = ColourRGBA(colour);
    prim::DrawShadedBox(cr, x, y, w, h, c[0], c[1], c[2], c[3]);
    const cairo_rectangle_int_t rect{x, y, w, h};
    return cairo_region_create_rectangle(&rect);
}

void AddTooltipRegion(int x, int y, int w, int h, int colour, const char* text) {
    cairo_region_t* region = TooltipRegionBox(x, y, w, h, colour);
    GdkWindow* window = PlotCanvas && PlotCanvas->area ? gtk_widget_get_window(PlotCanvas->area) : nullptr;
    if (!window) {
        cairo_region_destroy(region);
        return;
    }
    const int n = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), keys::NReg));
    g_object_set_data(G_OBJECT(window), keys::NReg, GINT_TO_POINTER(n + 1));
    auto* rec = new TooltipRecord{region, g_strdup(text ? text : "")};
    char key[32];
    ScriviStringa(key, sizeof key, "reg%d", n);
    g_object_set_data_full(G_OBJECT(window), key, rec, FreeTooltip);
}

const TooltipRecord* TooltipAt(GdkWindow* window, int n) {
    if (!window) return nullptr;
    char key[32];
    ScriviStringa(key, sizeof key, "reg%d", n);
    return static_cast<const TooltipRecord*>(g_object_get_data(G_OBJECT(window), key));
}

void SplitAtSign(const char* text, char* list[18]) {
    if (!text || !*text) return;
    gchar** pieces = g_strsplit(text, "@", -1);
    for (int i = 0; pieces[i] && i < 18; ++i) {
        g_free(list[i]);
        list[i] = g_strdup(TrimBlanks(pieces[i]).c_str());
    }
    g_strfreev(pieces);
}

void FillGuiTable(int aux, int colour, const int32_t* xs, const int32_t* ys, const char* text) {
    if (aux == 0) {
        GuiTable.rows = colour;
        SplitAtSign(text, GuiTable.first);
        return;
    }
    const int count = std::clamp(GuiTable.rows, 0, 18);
    for (int i = 0; i < 18; ++i) {
        GuiTable.values1[i] = i < count ? xs[i] : 0;
        GuiTable.values2[i] = i < count ? ys[i] : 0;
    }
    SplitAtSign(text, GuiTable.second);
}

void DottedLine(int x1, int y1, int x2, int y2) {
    cairo_t* cr = CurrentContext();
    if (!cr) return;
    const double dx = x2 - x1, dy = y2 - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0.1) return;
    const double c = dx / len, s = dy / len;
    const int g = static_cast<int>(len / 6);
    if (g < 1) return;
    double l = 0;
    for (int group = 0; group < (g + 1) / 2; ++group) {
        for (int k = 0; k < 3; ++k) {
            const double px = std::trunc(x1 + l * c) + 0.5;
            const double py = std::trunc(y1 + l * s);
            cairo_move_to(cr, px, py);
            cairo_line_to(cr, px, py + 1);
            cairo_stroke(cr);
            l += 1;
        }
        l += 9;
    }
}

void PolylineRange(int first, int last, int colour, std::span<const int32_t> ys, std::span<const int32_t> xs) {
    cairo_t* cr = CurrentContext();
    if (!cr || first < 1 || last < first) return;
    const std::size_t end = static_cast<std::size_t>(last);
    if (end > xs.size() || end > ys.size()) return;
    const std::size_t begin = static_cast<std::size_t>(first - 1);
    const std::vector<int> px(xs.begin() + static_cast<std::ptrdiff_t>(begin), xs.begin() + static_cast<std::ptrdiff_t>(end));
    const std::vector<int> py(ys.begin() + static_cast<std::ptrdiff_t>(begin), ys.begin() + static_cast<std::ptrdiff_t>(end));
    SetPlotColour(colour, cr);
    prim::DrawPolylinePrim(cr, px.data(), py.data(), static_cast<int>(px.size()));
}

void DrawStarMarker(int x, int y, int colour) {
    cairo_t* cr = CurrentContext();
    if (!cr) return;
    static const int vx[10] = {7, 9, 13, 9, 12, 7, 2, 5, 1, 5};
    static const int vy[10] = {1, 6, 6, 9, 14, 12, 14, 9, 6, 6};
    auto path = [&] {
        cairo_move_to(cr, x - 7 + vx[0], y - 7 + vy[0]);
        for (int i = 1; i < 10; ++i) cairo_line_to(cr, x - 7 + vx[i], y - 7 + vy[i]);
        cairo_close_path(cr);
    };
    SetPlotColour(PlotCanvas ? PlotCanvas->background : 0, cr);
    path();
    cairo_fill(cr);
    SetPlotColour(colour, cr);
    path();
    cairo_stroke(cr);
}

void DrawDashedFrame(int x, int y, int w, int h) {
    GdkWindow* window = PlotCanvas && PlotCanvas->area ? gtk_widget_get_window(PlotCanvas->area) : nullptr;
    if (!window) return;
    cairo_t* cr = gdk_cairo_create(window);
    cairo_set_line_width(cr, 1.0);
    auto seg = [&](int ax, int ay, int bx, int by) {
        cairo_move_to(cr, ax, ay);
        cairo_line_to(cr, bx, by);
        cairo_stroke(cr);
    };
    for (int xi = x; xi < x + w; xi += 10) {
        seg(xi, y, xi + 3, y);
        seg(xi, y + h - 1, xi + 3, y + h - 1);
    }
    for (int yi = y; yi < y + h; yi += 10) {
        seg(x, yi, x, yi + 3);
        seg(x + w - 1, yi, x + w - 1, yi + 3);
    }
    cairo_destroy(cr);
}

void BeginDepthPicture() {
    const int w = PlotCanvas ? std::max(PlotCanvas->width, 0) : 0;
    const int h = PlotCanvas ? std::max(PlotCanvas->height, 0) : 0;
    DepthPicture.width = w;
    DepthPicture.height = h;
    DepthPicture.depth.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), -1);
    const auto fill = static_cast<uint8_t>(-(PlotCanvas ? PlotCanvas->background : 0));
    DepthPicture.colour.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4 + 1, fill);
}

void FlushDepthPicture(cairo_t* cr) {
    const int w = DepthPicture.width, h = DepthPicture.height;
    if (cr && w > 0 && h > 0 && DepthPicture.active()) {
        cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_surface_flush(img);
        unsigned char* data = cairo_image_surface_get_data(img);
        const int stride = cairo_image_surface_get_stride(img);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &DepthPicture.colour[4 * (static_cast<std::size_t>(x) +
                                                             static_cast<std::size_t>(y) * static_cast<std::size_t>(w))];
                row[x] = 0xff000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
            }
        }
        cairo_surface_mark_dirty(img);
        cairo_save(cr);
        cairo_set_source_surface(cr, img, 0, 0);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_surface_destroy(img);
    }
    DepthPicture = DepthPictureBlock{};
}

void ShadedBallFlat(int x0, int y0, int r, int colour, int z) {
    if (!DepthPicture.active()) return;
    int c[3];
    Colour8(colour, c);
    const int R = std::max(r, 1);
    const long r2 = static_cast<long>(r) * r;
    for (int i = R - 1; i >= -R; --i) {
        const int x = x0 + 1 + i;
        const long rest = r2 - static_cast<long>(i) * i;
        if (rest < 0) continue;
        const int e = static_cast<int>(std::sqrt(static_cast<double>(rest)) + 0.5);
        for (int j = -e; j <= e; ++j) {
            const int y = y0 + 1 + j;
            const long m = rest - static_cast<long>(j) * j;
            if (m <= 0 || !Inside(x, y)) continue;
            const double sm = std::sqrt(static_cast<double>(m));
            const int d = static_cast<int>(std::sqrt(sm) + z);
            if (d < DepthAt(x, y)) continue;
            DepthAt(x, y) = d;
            const double u = std::min(1.0, sm / R);
            PutPixel(x, y, Shade8(c[0], u), Shade8(c[1], u), Shade8(c[2], u));
        }
    }
}

void ShadedBallLit(int x0, int y0, int r, int colour, int lx, int ly, int z) {
    if (!DepthPicture.active()) return;
    int c[3];
    Colour8(colour, c);
    const double hx = -static_cast<double>(lx) * r / 100.0, hy = -static_cast<double>(ly) * r / 100.0;
    double M = std::sqrt(hx * hx + hy * hy) + r;
    if (M < 0.5) M = 1.0;
    const float p = static_cast<float>(std::max(1.0 - 10.0 / M, 0.75));
    const int thx = static_cast<int>(hx), thy = static_cast<int>(hy);
    const long r2 = static_cast<long>(r) * r;
    for (int i = r - 1; i >= -r; --i) {
        const int x = x0 + 1 + i;
        const long rest = r2 - static_cast<long>(i) * i;
        if (rest < 0) continue;
        const int e = static_cast<int>(std::sqrt(static_cast<double>(rest)) + 0.5);
        for (int j = -e; j <= e - 1; ++j) {
            const int y = y0 + 1 + j;
            const long m = rest - static_cast<long>(j) * j;
            if (m <= 0 || !Inside(x, y)) continue;
            const int d = z + static_cast<int>(std::sqrt(static_cast<double>(m)));
            if (d < DepthAt(x, y)) continue;
            DepthAt(x, y) = d;
            const double q = std::hypot(i - thx, j - thy);
            const float t = static_cast<float>(1.0 - q / M);
            PutPixel(x, y, prim::ShadeChannel(c[0], 255, t, p), prim::ShadeChannel(c[1], 255, t, p),
                     prim::ShadeChannel(c[2], 255, t, p));
        }
    }
}

void ShadedStick(int x0, int y0, int x1, int y1, int colourA, int colourB, int s, int zA, int zB, int kindA,
                 int kindB) {
    if (!DepthPicture.active()) return;
    const double t = std::max(s * 0.5, 1.0);
    const bool reversed = zB < zA;
    const int xs = reversed ? x1 : x0, ys = reversed ? y1 : y0;
    const int xe = reversed ? x0 : x1, ye = reversed ? y0 : y1;
    const int zs = std::min(zA, zB), ze = std::max(zA, zB);
    const int colStart = reversed ? colourB : colourA, colEnd = reversed ? colourA : colourB;
    const int kindEnd = reversed ? kindA : kindB;
    const double dx = xe - xs, dy = ye - ys;
    const double B = std::sqrt(dx * dx + dy * dy);
    const double D = B > 0 ? (ze - zs) / B : 0.0;
    if (kindEnd < 2 && t * 0.5 > B) {
        ShadedBallFlat(xe, ye, s / 2, colEnd, ze);
        return;
    }
    const double c = B > 0 ? dx / B : 1.0, sn = B > 0 ? dy / B : 0.0;
    int cs[3], ce[3];
    Colour8(colStart, cs);
    Colour8(colEnd, ce);
    for (double g = -t; g <= B + t; g += 0.5) {
        const double H = g < 0 ? t * t - g * g : g > B ? t * t - (g - B) * (g - B) : t * t;
        const int* col = g < B / 2 ? cs : ce;
        const int J = g <= 0 ? zs : g >= B ? ze : zs + static_cast<int>(g * D);
        const double kmax = std::sqrt(std::max(H, 0.0));
        for (double k = -kmax; k <= kmax; k += 0.5) {
            const int px = static_cast<int>(g * c + xs - k * sn);
            const int py = static_cast<int>(k * c + g * sn + ys);
            if (!Inside(px, py)) continue;
            const double P = std::sqrt(std::fabs(H - k * k));
            const int d = J + static_cast<int>(P);
            if (d <= DepthAt(px, py)) continue;
            DepthAt(px, py) = d;
            const double u = std::min(1.0, P / t);
            PutPixel(px, py, Shade8(col[0], u), Shade8(col[1], u), Shade8(col[2], u));
        }
    }
}

void DottedStick(int x0, int y0, int x1, int y1, int colour) {
    if (!DepthPicture.active()) return;
    const double dx = x1 - x0, dy = y1 - y0;
    const double L = std::sqrt(dx * dx + dy * dy);
    if (L <= 0.1) return;
    const int n = static_cast<int>(L / 10);
    if (n < 1) return;
    int c[3];
    Colour8(colour, c);
    const double cs = dx / L, sn = dy / L;
    double l = 0;
    for (int group = 0; group < (n + 1) / 2; ++group) {
        for (int k = 0; k < 5; ++k) {
            const int px = static_cast<int>(x0 + 0.5 + l * cs);
            const int py = static_cast<int>(y0 + 0.5 + l * sn);
            if (Inside(px, py) && DepthAt(px, py) == -1) PutPixel(px, py, c[0], c[1], c[2]);
            l += 1;
        }
        l += 15;
    }
}

} // namespace vek
