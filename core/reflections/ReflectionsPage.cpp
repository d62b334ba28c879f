#include "core/reflections/ReflectionsPage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/util/Text.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Plotting.h"

namespace vek {

void DrawReflectionPlanes(int hSeen, int kSeen, int lSeen) {
    auto& R = ReadingStatistics;
    auto& X = CrystalData;
    float cell[6];
    for (int j = 0; j < 6; ++j) cell[j] = X.cell(j + 1);
    SetCellMetrics(cell);
    auto points = R.PlotPoints;
    float fmax = -3.4e38f;
    for (const auto& p : points) fmax = std::max(fmax, p[3]);
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a[3] > b[3]; });
    std::vector<int> planes;
    if (lSeen == 0) {
        R.ProjectionAxis = 3;
        planes = {3};
    } else if (kSeen == 0) {
        R.ProjectionAxis = 2;
        planes = {2};
    } else if (hSeen == 0) {
        R.ProjectionAxis = 1;
        planes = {1};
    } else {
        R.ProjectionAxis = 0;
        planes = {1, 2, 3};
    }
    // Per plane: horizontal index, oblique index, zero index (0-based h k l)
    // and the cell angle between them.
    const int axes[4][3] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 1}, {0, 1, 2}};
    const char* labels[4] = {"", "0kl", "h0l", "hk0"};
    const char letters[3] = {'a', 'b', 'c'};
    for (int plane : planes) {
        const int ih = axes[plane][0], io = axes[plane][1], iz = axes[plane][2];
        const float hstar = X.recipCell(ih + 1), ostar = X.recipCell(io + 1);
        const float xw = static_cast<float>(ReflectionCounts.HklMax[ih]) * hstar;
        const float yw = static_cast<float>(ReflectionCounts.HklMax[io]) * ostar;
        // The oblique axis makes the reciprocal angle with the horizontal one.
        const float angle = X.cell(iz + 4);
        float cosT = 0.0f, sinT = 1.0f;
        if (std::fabs(angle - 90.0f) >= 0.001f) {
            cosT = std::cos(X.recipCell(iz + 4));
            sinT = std::sin(X.recipCell(iz + 4));
        }
        // World window (-X - X/25, -Y - Y/25) .. (X + X/25, Y + Y/25) on 799 pixels.
        const float xlo = -xw - xw / 25.0f, xhi = xw + xw / 25.0f, ylo = -yw - yw / 25.0f, yhi = yw + yw / 25.0f;
        PlotScale.sx = xhi > xlo ? 799.0f / (xhi - xlo) : 1.0f;
        PlotScale.sy = yhi > ylo ? 799.0f / (yhi - ylo) : 1.0f;
        PlotScale.x0 = -xlo;
        PlotScale.y0 = -ylo;
        PlotScale.H = 799;
        DrawRectangle(0, 0, 800, 800, 16, 1);
        DrawLine(PlotPixelX(-xw), PlotPixelY(0), PlotPixelX(xw), PlotPixelY(0), 1);
        DrawText(PlotPixelX(xw) - 30, PlotPixelY(0) + 20, std::string("<big><b>") + letters[ih] + "*</b></big>", 1, 1);
        DrawLine(PlotPixelX(-yw * cosT), PlotPixelY(-yw * sinT), PlotPixelX(yw * cosT), PlotPixelY(yw * sinT), 1);
        DrawText(PlotPixelX(yw * cosT) - 40, PlotPixelY(yw * sinT) + 10, std::string("<big><b>") + letters[io] + "*</b></big>", 1, 1);
        DrawText(PlotPixelX(-xw), PlotPixelY(-yw), "<big><b>" + std::string(Trimmed(DataSectionContext.JobName)) + " - Reflections " +
                                                         labels[plane] + "</b></big>", 1, 0);
        struct Drawn {
            int px, py, r;
        };
        std::vector<Drawn> drawn;
        int number = 0;
        for (const auto& p : points) {
            if (std::lround(p[static_cast<std::size_t>(iz)]) != 0) continue;
            const float x = p[static_cast<std::size_t>(ih)] * hstar + cosT * (p[static_cast<std::size_t>(io)] * ostar);
            const float y = sinT * (p[static_cast<std::size_t>(io)] * ostar);
            const int r = p[3] > 0.01f && fmax > 0 ? static_cast<int>(std::lround(10.0f * p[3] / fmax)) : -1;
            drawn.push_back({PlotPixelX(x), PlotPixelY(y), r});
            WriteRecord(6, FormatI(++number, 5) + ")  " + FormatI(std::lround(p[0]), 4) + FormatI(std::lround(p[1]), 4) +
                               FormatI(std::lround(p[2]), 4) + FormatF(p[3], 10, 3));
        }
        number = 0;
        for (const Drawn& d : drawn) {
            if (d.r < 0) {
                DrawLine(d.px - 2, d.py, d.px + 2, d.py, 8);
                DrawLine(d.px, d.py - 2, d.px, d.py + 2, 8);
            } else {
                DrawCircle(d.px, d.py, std::max(d.r, 1), 1, 1, 1);
            }
            WriteRecord(6, FormatI(++number, 5) + ")  " + FormatI(d.px, 5) + FormatI(d.py, 5) + FormatI(d.r, 5));
        }
        RefreshPlot();
    }
}

} // namespace vek
