// Chart state, surfaces, viewports, the world window and the primitive
// world drawing of the chart layer.
#include "core/plot/Charts.h"

#include "core/util/Gateway.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

ChartStateBlock ChartState;
ChartWindowHooksBlock ChartWindowHooks;

int32_t PlotColour() { return MessageColours.Word(1); }
int32_t SeriesColour() { return MessageColours.Word(13); }
int32_t PageColour() { return MessageColours.Word(16); }

int32_t NearestInt(float v) {
    if (!std::isfinite(v)) return 0;
    const float limit = 2.0e9f;
    return static_cast<int32_t>(std::lround(std::clamp(v, -limit, limit)));
}

namespace {

bool Drawing() { return RunFlags.GraphicsWanted != 0; }

// The window services take their text trimmed and NUL-terminated.
std::string ServiceText(std::string_view text) {
    std::string t(Trimmed(text));
    return t.empty() ? std::string(" ") : t;
}

void ImageWindow(int32_t kind, int32_t width, int32_t height, std::string_view text) {
    if (!Drawing() || ChartWindowHooks.ImageWindowService == nullptr) return;
    const std::string t = ServiceText(text);
    ChartWindowHooks.ImageWindowService(kind, width, height, t.c_str());
}

void ChartWindow(int32_t kind, int32_t width, int32_t height, std::string_view text) {
    if (!Drawing() || ChartWindowHooks.ChartWindowService == nullptr) return;
    const std::string t = ServiceText(text);
    ChartWindowHooks.ChartWindowService(kind, width, height, t.c_str());
}

// Kinds 3 to 5 go through the service that opened the page.
void PageService(int32_t kind) {
    if (ChartState.ChartPageMode) ChartWindow(kind, 0, 0, " ");
    else ImageWindow(kind, 0, 0, " ");
}

// Viewport = the whole surface s, world window = the unit square.
void WholeSurface(std::size_t s) {
    auto& C = ChartState;
    C.ViewportLeft[s] = 0;
    C.ViewportBottom[s] = C.SurfaceHeight[s];
    C.ViewportWidth[s] = C.SurfaceWidth[s];
    C.ViewportHeight[s] = -C.SurfaceHeight[s];
    C.ScaleX[s] = C.ViewportWidth[s];
    C.ScaleY[s] = C.ViewportHeight[s];
    C.OffsetX[s] = C.ViewportLeft[s];
    C.OffsetY[s] = C.ViewportBottom[s];
    C.WorldX1 = 0, C.WorldX2 = 1, C.WorldY1 = 0, C.WorldY2 = 1;
}

void FillRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    DrawRectangle(x1, y1, x2, y2, ChartState.BackgroundColour, ChartState.BackgroundColour);
}

} // namespace

void ShowImageWindow(int32_t kind, int32_t width, int32_t height, std::string_view title) {
    ImageWindow(kind, width, height, title);
}

void OpenChartPage(int32_t width, int32_t height, std::string_view title, std::optional<int32_t> pageMode) {
    auto& C = ChartState;
    if (C.ChartWindowOpen != 0) return;
    C.ChartColour = PageColour();
    C.FillColour = -1;
    C.LineStyle = 1;
    C.ChartPageMode = pageMode.has_value() && (*pageMode % 2 != 0);
    if (C.ChartPageMode) ChartWindow(1, width, height, title);
    else ImageWindow(2, width, height, title);
    C.ChartSurface = 1;
    C.SurfaceWidth[1] = static_cast<float>(width);
    C.SurfaceHeight[1] = static_cast<float>(height);
    WholeSurface(1);
}

void CloseChartPage() {
    auto& C = ChartState;
    if (C.ChartWindowOpen != 1) return;
    PageService(5);
    C.ChartWindowOpen = 0;
    C.ChartSurface = 0;
}

void SelectChartSurface(int32_t surface) {
    if (surface == 0) {
        ImageWindow(3, 0, 0, " ");
        ChartState.ChartSurface = 0;
    } else if (surface == 1) {
        PageService(4);
        ChartState.ChartSurface = 1;
    }
}

void SetChartSurfaceSize(int32_t surface, int32_t width, int32_t height) {
    if (surface != 0 && surface != 1) return;
    auto& C = ChartState;
    C.ChartSurface = surface;
    const std::size_t s = C.Slot();
    C.SurfaceWidth[s] = static_cast<float>(width);
    C.SurfaceHeight[s] = static_cast<float>(height);
    WholeSurface(s);
}

void SetViewport(float x1, float x2, float y1, float y2) {
    auto& C = ChartState;
    const std::size_t s = C.Slot();
    const float W = C.SurfaceWidth[s], H = C.SurfaceHeight[s];
    C.ViewportWidth[s] = (x2 - x1) * W;
    C.ViewportHeight[s] = -((y2 - y1) * H);
    C.ViewportLeft[s] = x1 * W;
    C.ViewportBottom[s] = H - y1 * H;
    C.ScaleX[s] = C.ViewportWidth[s];
    C.ScaleY[s] = C.ViewportHeight[s];
    C.OffsetX[s] = C.ViewportLeft[s];
    C.OffsetY[s] = C.ViewportBottom[s];
    C.WorldX1 = 0, C.WorldX2 = 1, C.WorldY1 = 0, C.WorldY2 = 1;
}

void SetWorldWindow(float x1, float x2, float y1, float y2) {
    // A window without width or height has no transform: the last one stays.
    if (x2 == x1 || y2 == y1) return;
    auto& C = ChartState;
    const std::size_t s = C.Slot();
    C.ScaleX[s] = C.ViewportWidth[s] / (x2 - x1);
    C.ScaleY[s] = C.ViewportHeight[s] / (y2 - y1);
    C.OffsetX[s] = C.ViewportLeft[s] - C.ScaleX[s] * x1;
    C.OffsetY[s] = C.ViewportBottom[s] - C.ScaleY[s] * y1;
    C.WorldX1 = x1, C.WorldX2 = x2, C.WorldY1 = y1, C.WorldY2 = y2;
}

void ClearChartPage(int32_t colour) {
    ChartState.BackgroundColour = colour;
    FillChartSurface();
}

void FillChartSurface() {
    if (!Drawing()) return;
    const std::size_t s = ChartState.Slot();
    FillRectangle(0, 0, NearestInt(ChartState.SurfaceWidth[s]), NearestInt(ChartState.SurfaceHeight[s]));
}

void ClearViewport(float x1, float x2, float y1, float y2) {
    SetViewport(x1, x2, y1, y2);
    if (!Drawing()) return;
    const auto& C = ChartState;
    const std::size_t s = C.Slot();
    FillRectangle(NearestInt(C.ViewportLeft[s]), NearestInt(C.ViewportBottom[s]),
                  NearestInt(C.ViewportLeft[s] + C.ViewportWidth[s]),
                  NearestInt(C.ViewportBottom[s] + C.ViewportHeight[s]));
}

void SetChartColour(int32_t colour) { ChartState.ChartColour = colour; }
void SetFillMode(int32_t flag) { ChartState.FillColour = flag != 0 ? ChartState.ChartColour : -1; }
void SetLineStyle(int32_t style) { ChartState.LineStyle = style; }
void SetMarkerSize(int32_t size) { ChartState.MarkerSize = size; }

int32_t WorldToPixelX(float x) {
    const std::size_t s = ChartState.Slot();
    return NearestInt(ChartState.ScaleX[s] * x + ChartState.OffsetX[s]);
}

int32_t WorldToPixelY(float y) {
    const std::size_t s = ChartState.Slot();
    return NearestInt(ChartState.ScaleY[s] * y + ChartState.OffsetY[s]);
}

void DrawWorldLine(float x1, float y1, float x2, float y2) {
    if (!Drawing()) return;
    const int32_t a = WorldToPixelX(x1), b = WorldToPixelY(y1), c = WorldToPixelX(x2), d = WorldToPixelY(y2);
    const int32_t colour = ChartState.ChartColour;
    switch (ChartState.LineStyle) {
    case 1: DrawLine(a, b, c, d, colour); break;
    case 2: DrawDottedLine(a, b, c, d, colour); break;
    case 3: DrawThickLine(a, b, c, d, colour, 1); break;
    default: break;
    }
}

void DrawWorldRectangle(float x1, float x2, float y1, float y2) {
    if (!Drawing()) return;
    DrawRectangle(WorldToPixelX(x1), WorldToPixelY(y1), WorldToPixelX(x2), WorldToPixelY(y2), ChartState.ChartColour,
                  ChartState.FillColour);
}

void DrawPolylinePoints(int32_t first, int32_t count, int32_t colour, const int32_t* xs, const int32_t* ys) {
    if (!Drawing() || first < 1 || count < first) return;
    int32_t i = first;
    while (true) {
        const int32_t n = std::min<int32_t>(count - i + 1, GuiPixelCount);
        for (int32_t k = 0; k < n; ++k) {
            GuiCall.PixelX[static_cast<std::size_t>(k)] = xs[i - 1 + k];
            GuiCall.PixelY[static_cast<std::size_t>(k)] = ys[i - 1 + k];
        }
        int32_t sent = n;
        DrawPolygon(sent, colour, -1);
        if (i + n - 1 >= count) break;
        i += n - 1; // the next piece starts at this one's last point
    }
}

void DrawWorldPolyline(const float* xs, const float* ys, int n) {
    if (!Drawing() || n < 1) return;
    std::vector<int32_t> px(static_cast<std::size_t>(n)), py(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        px[static_cast<std::size_t>(i)] = WorldToPixelX(xs[i]);
        py[static_cast<std::size_t>(i)] = WorldToPixelY(ys[i]);
    }
    DrawPolylinePoints(1, n, ChartState.ChartColour, px.data(), py.data());
}

void DrawWorldVerticalLine(float x) {
    if (!Drawing()) return;
    DrawLine(WorldToPixelX(x), WorldToPixelY(ChartState.WorldY1), WorldToPixelX(x), WorldToPixelY(ChartState.WorldY2),
             ChartState.ChartColour);
}

void DrawWorldText(float x, float y, float justification, std::string_view text, int32_t size) {
    if (!Drawing()) return;
    const auto& C = ChartState;
    const std::size_t s = C.Slot();
    const float w = static_cast<float>(TextWidth(text, size));
    DrawText(NearestInt(C.ScaleX[s] * x + C.OffsetX[s] - w * justification), NearestInt(C.ScaleY[s] * y + C.OffsetY[s]),
             text, C.ChartColour, size);
}

void PlaceChartText(std::string_view side, float displacement, float position, float justification,
                    std::string_view text, int32_t size, std::optional<int32_t> rotate) {
    if (!Drawing()) return;
    const auto& C = ChartState;
    const std::size_t s = C.Slot();
    const float w = static_cast<float>(TextWidth(text, size));
    const float c = C.CharHeight;
    const float left = C.ViewportLeft[s], bottom = C.ViewportBottom[s], width = C.ViewportWidth[s],
                height = C.ViewportHeight[s];
    int32_t x = 0, y = 0;
    if (side.find('L') != std::string_view::npos) {
        x = NearestInt(left - w * justification - displacement * c);
        y = NearestInt(position * height + bottom);
    } else if (side.find('R') != std::string_view::npos) {
        x = NearestInt(left + width - w * justification + displacement * c);
        y = NearestInt(position * height + bottom);
    } else if (side.find('B') != std::string_view::npos) {
        x = NearestInt(position * width + left - w * justification);
        y = NearestInt(bottom + displacement * c);
    } else if (side.find('T') != std::string_view::npos) {
        x = NearestInt(position * width + left - w * justification);
        y = NearestInt(bottom + height - displacement * c);
    }
    if (x < 0) x = 1;
    if (static_cast<float>(x) > C.SurfaceWidth[s]) x = static_cast<int32_t>(C.SurfaceWidth[s] - 1.0f);
    if (y < 0) y = 1;
    if (static_cast<float>(y) > C.SurfaceHeight[s]) y = static_cast<int32_t>(C.SurfaceHeight[s] - 1.0f);
    if (rotate.has_value() && *rotate != 0) DrawVerticalText(x, y, text, C.ChartColour, size);
    else DrawText(x, y, text, C.ChartColour, size);
}

void DrawMarkers(const float* xs, const float* ys, int n, int32_t code) {
    if (!Drawing()) return;
    const auto& C = ChartState;
    const int32_t m = C.MarkerSize, colour = C.ChartColour;
    for (int i = 0; i < n; ++i) {
        const int32_t X = WorldToPixelX(xs[i]), Y = WorldToPixelY(ys[i]);
        switch (code) {
        case 0: DrawMarker(X, Y, m, colour, 1); break;
        case 1: DrawMarker(X, Y, m, colour, 0); break;
        case 2: DrawCircle(X, Y, m, colour, 0, colour); break;
        case 3: DrawCircle(X, Y, m, colour, 1, colour); break;
        case 4: DrawRectangle(X - m, Y - m, X + m, Y + m, colour, -1); break;
        case 5: DrawRectangle(X - m, Y - m, X + m, Y + m, colour, colour); break;
        default: {
            const char ch[2] = {static_cast<char>(code), '\0'};
            DrawText(X, Y, std::string_view(ch, 1), colour, 2);
            break;
        }
        }
    }
}

void DrawMarkerAt(float x, float y, int32_t code) { DrawMarkers(&x, &y, 1, code); }

} // namespace vek
