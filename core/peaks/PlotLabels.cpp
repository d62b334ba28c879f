#include "core/peaks/PlotLabels.h"

#include <algorithm>
#include <span>

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Sorting.h"

namespace vek {

void PlaceLineLabels(std::vector<float>& labels, int n, int peakCount, std::string& line) {
    n = std::clamp(n, 0, static_cast<int>(labels.size() / 2));
    line.resize(80, ' ');
    if (n > 0)
        SortRowsByColumn(std::span<float>(labels), 1, n, 2, -1);
    int limit = 78;
    for (int i = 0; i < n; ++i) {
        const int c = static_cast<int>(labels[static_cast<std::size_t>(2 * i)]);
        const int m = static_cast<int>(labels[static_cast<std::size_t>(2 * i + 1)]);
        const int w = (m > peakCount || m < 10) ? 1 : (m <= 99 ? 2 : 3);
        const int start = std::min(c, limit);
        limit = start - w;
        if (start < 1)
            continue; // no room left at the left edge
        std::string text = "*";
        if (m <= peakCount) {
            const std::string three = FormatI(m, 3);
            text = three.substr(three.size() >= static_cast<std::size_t>(w) ? three.size() - static_cast<std::size_t>(w) : 0);
        }
        for (std::size_t k = 0; k < text.size() && static_cast<std::size_t>(start - 1) + k < line.size(); ++k)
            line[static_cast<std::size_t>(start - 1) + k] = text[k];
    }
    WriteFormatted(UnitNumbers.Output, "(A)", {line});
}

} // namespace vek
