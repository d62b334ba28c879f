// Chart axes: frame lines, major and minor ticks, grid lines and numeric
// labels in the current world window. Tick intervals are 2, 5 or 10 times
// a power of ten; labels are carried as an integer mantissa and a power of
// ten so that they show no floating-point noise.
#include "core/plot/Charts.h"

#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <array>
#include <span>
#include <string>

#include <cmath>
#include <cstdlib>

namespace vek {

TickChoice ChooseTickInterval(float x) {
    if (x == 0.0f || !std::isfinite(x)) return {0.0f, 2};
    // Single precision throughout, so that an exact power of ten such as
    // 0.1 is its own tick.
    const float l = std::log10(std::fabs(x));
    int k = static_cast<int>(l); // towards zero
    if (l < 0) --k;
    const float p = std::pow(10.0f, static_cast<float>(k));
    const float v = std::fabs(x) / p;
    static constexpr float kFactors[3] = {2.0f, 5.0f, 10.0f};
    TickChoice t;
    if (v <= 2.0f) {
        t.interval = kFactors[0] * p;
        t.subdivisions = 2;
    } else if (v <= 5.0f) {
        t.interval = kFactors[1] * p;
        t.subdivisions = 5;
    } else {
        t.interval = kFactors[2] * p;
        t.subdivisions = 5;
    }
    if (x < 0) t.interval = -t.interval;
    return t;
}

void TickIndexRange(float low, float high, float step, int32_t& first, int32_t& last) {
    const float a = low / step, b = high / step;
    first = NearestInt(a);
    if (a > static_cast<float>(first)) ++first;
    last = NearestInt(b);
    if (b < static_cast<float>(last)) --last;
}

void FormatTickNumber(int64_t mantissa, int32_t power, int32_t form, std::string& text, int& length, int capacity) {
    if (mantissa == 0) {
        text = "0";
        length = 1;
        return;
    }
    std::string d = std::to_string(std::llabs(mantissa));
    if (d.size() > 10) d = d.substr(0, 10);
    int P = power;
    while (d.size() > 1 && d.back() == '0') {
        d.pop_back();
        ++P;
    }
    const int D = static_cast<int>(d.size());
    std::string w;
    if (P >= 0 && ((form == 0 && D + P <= 4) || (form == 1 && D + P <= 10))) {
        w = d + std::string(static_cast<std::size_t>(P), '0');
    } else {
        const int N = D + std::min(P, 0);
        if (form != 2 && N > 0 && N < 5 && N < D) {
            w = d.substr(0, static_cast<std::size_t>(N)) + "." + d.substr(static_cast<std::size_t>(N));
        } else {
            int E = P + D - 1;
            w = d;
            if (form != 2 && E == -1) {
                w = "0" + w;
                E = 0;
            } else if (form != 2 && E == -2) {
                w = "00" + w;
                E = 0;
            }
            if (w.size() > 1) w.insert(1, ".");
            if (E != 0) w += "x10^" + std::string(E < 0 ? "-" : "") + std::to_string(std::abs(E));
        }
    }
    if (mantissa < 0) w = "-" + w;
    if (static_cast<int>(w.size()) > capacity) {
        text = "*";
        length = 1;
    } else {
        text = w;
        length = static_cast<int>(w.size());
    }
}

namespace {

constexpr int32_t kMostTicks = 10000;

bool Has(std::string_view options, char letter) { return options.find(letter) != std::string_view::npos; }

// Label value i*t as (mantissa, power): power = trunc(log10 t) - 4.
void LabelScale(float t, int32_t& power, int64_t& mantissa) {
    const double at = std::fabs(static_cast<double>(t));
    power = static_cast<int32_t>(std::log10(at)) - 4;
    mantissa = std::llround(static_cast<double>(t) / std::pow(10.0, power));
}

} // namespace

namespace {

// The box of both axis routines. `frame` selects the rules of DrawAxisFrame:
// automatic y tick from 5 % of the window, caller labels on x, and limits
// mode for a negative y tick.
void DrawAxes(std::string_view xOptions, float xTick, int32_t xSubdivisions, std::string_view yOptions, float yTick,
              int32_t ySubdivisions, std::span<const std::string> labels, bool frame) {
    if (RunFlags.GraphicsWanted == 0) return;
    const auto& C = ChartState;
    const std::size_t s = C.Slot();
    const float c = C.CharHeight;
    const float X1 = C.WorldX1, X2 = C.WorldX2, Y1 = C.WorldY1, Y2 = C.WorldY2;

    // Frame lines.
    if (Has(xOptions, 'A')) DrawWorldLine(X1, Y1, X2, Y1);
    if (Has(xOptions, 'B')) DrawWorldLine(X1, Y2, X2, Y2);
    if (Has(yOptions, 'A')) DrawWorldLine(X1, Y1, X1, Y2);
    if (Has(yOptions, 'B')) DrawWorldLine(X2, Y1, X2, Y2);

    // x axis.
    TickChoice xt{xTick, std::max(xSubdivisions, 1)};
    if (xTick == 0.0f && C.SurfaceWidth[s] != 0.0f) xt = ChooseTickInterval(7.0f * c * (X2 - X1) / C.SurfaceWidth[s]);
    if (X2 > X1 && xt.interval != 0.0f && std::isfinite(xt.interval) && C.ScaleY[s] != 0.0f) {
        const float t = std::fabs(xt.interval);
        const int32_t n = xt.subdivisions;
        const float m = t / static_cast<float>(n);
        int32_t first = 0, last = -1;
        TickIndexRange(X1, X2, t, first, last);
        if (last - first > kMostTicks) last = first - 1; // finer than any surface shows
        float K = -0.55f * c / C.ScaleY[s];
        if (Has(xOptions, 'I')) K = -K;
        const bool minor = Has(xOptions, 'S');
        auto ticksAt = [&](float base, float len) {
            for (int32_t i = first; i <= last; ++i) {
                const float x = static_cast<float>(i) * t;
                DrawWorldLine(x, base, x, base + len);
                if (!minor) continue;
                for (int32_t j = 1; j <= n - 1; ++j) {
                    const float xm = x + static_cast<float>(j) * m;
                    if (xm > X2) break;
                    DrawWorldLine(xm, base, xm, base + len / 2);
                }
                if (i == first)
                    for (int32_t j = 1; j <= n - 1; ++j) {
                        const float xm = x - static_cast<float>(j) * m;
                        if (!(xm > X1)) break;
                        DrawWorldLine(xm, base, xm, base + len / 2);
                    }
            }
        };
        if (Has(xOptions, 'T')) {
            if (Has(xOptions, 'A')) ticksAt(Y1, K);
            if (Has(xOptions, 'B') && Has(xOptions, 'Z')) ticksAt(Y2, -K);
        }
        if (Has(xOptions, 'G'))
            for (int32_t i = first; i <= last; ++i) {
                const float x = static_cast<float>(i) * t;
                DrawWorldLine(x, Y1, x, Y2);
            }
        if (Has(xOptions, 'L')) {
            int32_t k = 0;
            int64_t M = 0;
            LabelScale(t, k, M);
            const float d = Has(xOptions, 'I') ? 1.5f : 1.2f;
            if (frame && !labels.empty()) {
                for (std::size_t i = 1; i <= labels.size(); ++i) {
                    std::string text(Trimmed(labels[i - 1]));
                    if (text.size() > 20) text.resize(20);
                    PlaceChartText("B", d, (static_cast<float>(i) * t - X1) / (X2 - X1), 0.5f, text, 2);
                }
            } else {
                for (int32_t i = first; i <= last; ++i) {
                    std::string text;
                    int len = 0;
                    FormatTickNumber(static_cast<int64_t>(i) * M, k, 0, text, len);
                    PlaceChartText("B", d, (static_cast<float>(i) * t - X1) / (X2 - X1), 0.5f, text, 2);
                }
            }
        }
    }

    // y axis in limits mode: ticks and labels at the window's ends only.
    if (frame && yTick < 0.0f) {
        if (!(Y2 > Y1) || C.ScaleX[s] == 0.0f || C.ScaleY[s] == 0.0f) return;
        std::array<float, 2> ends{Y1, Y2};
        const std::size_t count = NearestInt(std::fabs(yTick)) == 1 ? 1 : 2;
        float R = 0.55f * c / C.ScaleX[s];
        if (Has(yOptions, 'I')) R = -R;
        for (std::size_t e = 0; e < count; ++e) {
            const float y = ends[e];
            if (Has(yOptions, 'T')) {
                if (Has(yOptions, 'A')) DrawWorldLine(X1, y, X1 + R, y);
                if (Has(yOptions, 'B') && Has(yOptions, 'Z')) DrawWorldLine(X2, y, X2 - R, y);
            }
            if (Has(yOptions, 'L')) {
                const auto k = static_cast<int32_t>(std::log10(std::fabs(y) + 0.001f)) - 4;
                int64_t M = std::llround(std::fabs(static_cast<double>(y)) / std::pow(10.0, k));
                if (y < 0) M = -M;
                std::string text;
                int len = 0;
                FormatTickNumber(M, k, 1, text, len);
                const float d = Has(yOptions, 'I') ? 0.7f : 0.4f;
                PlaceChartText("L", d, (y - Y1 + 0.5f * c / C.ScaleY[s]) / (Y2 - Y1), 1.0f, text, 2);
            }
        }
        return;
    }

    // y axis.
    TickChoice yt{yTick, std::max(ySubdivisions, 1)};
    if (yTick == 0.0f && frame) yt = ChooseTickInterval(0.05f * (Y2 - Y1));
    else if (yTick == 0.0f && C.SurfaceHeight[s] != 0.0f)
        yt = ChooseTickInterval(3.0f * c * (Y2 - Y1) / C.SurfaceHeight[s]);
    if (Y2 > Y1 && yt.interval != 0.0f && std::isfinite(yt.interval) && C.ScaleX[s] != 0.0f) {
        const float t = std::fabs(yt.interval);
        const int32_t n = yt.subdivisions;
        const float m = t / static_cast<float>(n);
        int32_t first = 0, last = -1;
        TickIndexRange(Y1, Y2, t, first, last);
        if (last - first > kMostTicks) last = first - 1; // finer than any surface shows
        float R = 0.55f * c / C.ScaleX[s];
        if (Has(yOptions, 'I')) R = -R;
        const bool minor = Has(yOptions, 'S');
        auto ticksAt = [&](float base, float len) {
            for (int32_t i = first; i <= last; ++i) {
                const float y = static_cast<float>(i) * t;
                DrawWorldLine(base, y, base + len, y);
                if (!minor) continue;
                for (int32_t j = 1; j <= n - 1; ++j) {
                    const float ym = y + static_cast<float>(j) * m;
                    if (ym > Y2) break;
                    DrawWorldLine(base, ym, base + len / 2, ym);
                }
                if (i == first)
                    for (int32_t j = 1; j <= n - 1; ++j) {
                        const float ym = y - static_cast<float>(j) * m;
                        if (!(ym > Y1)) break;
                        DrawWorldLine(base, ym, base + len / 2, ym);
                    }
            }
        };
        if (Has(yOptions, 'T')) {
            if (Has(yOptions, 'A')) ticksAt(X1, R);
            if (Has(yOptions, 'B') && Has(yOptions, 'Z')) ticksAt(X2, -R);
        }
        if (Has(yOptions, 'G'))
            for (int32_t i = first; i <= last; ++i) {
                const float y = static_cast<float>(i) * t;
                DrawWorldLine(X1, y, X2, y);
            }
        if (Has(yOptions, 'L') && C.ScaleY[s] != 0.0f) {
            int32_t k = 0;
            int64_t M = 0;
            LabelScale(t, k, M);
            const float d = Has(yOptions, 'I') ? 0.7f : 0.4f;
            for (int32_t i = first; i <= last; ++i) {
                const float y = static_cast<float>(i) * t;
                std::string text;
                int len = 0;
                FormatTickNumber(static_cast<int64_t>(i) * M, k, 1, text, len);
                PlaceChartText("L", d, (y - Y1 + 0.5f * c / C.ScaleY[s]) / (Y2 - Y1), 1.0f, text, 2);
            }
        }
    }
}

} // namespace

void DrawChartAxes(std::string_view xOptions, float xTick, int32_t xSubdivisions, std::string_view yOptions,
                   float yTick, int32_t ySubdivisions) {
    DrawAxes(xOptions, xTick, xSubdivisions, yOptions, yTick, ySubdivisions, {}, false);
}

void DrawAxisFrame(std::string_view xOptions, float xTick, int32_t xSubdivisions, std::string_view yOptions,
                   float yTick, int32_t ySubdivisions, std::span<const std::string> labels) {
    DrawAxes(xOptions, xTick, xSubdivisions, yOptions, yTick, ySubdivisions, labels, true);
}

} // namespace vek
