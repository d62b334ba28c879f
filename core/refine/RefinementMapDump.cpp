// The refinement map, column by column, on the listing.
#include "core/refine/LsqRun.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

using Z = std::size_t;

constexpr const char* kColumnNames[SfColumns] = {"    X ", "    Y ", "    Z ", "B[iso]", "    11", "    12",
                                                 "    13", "    22", "    23", "    33", "   Occ",
                                                 "  Occ1", "  Occ2", "  Occ3", "  Occ4"};
constexpr const char* kOverallLabels[5] = {" Scale", " BOver", " Extin", " Polar", " Twin "};

std::string I6(long long v) { return FormatI(v, 6); }

} // namespace

void DumpRefinementMap(const SfParamMap& map, const LsqMapInput& in) {
    const int out = UnitNumbers.Output;
    const int overall[5] = {map.scale, map.overallB, map.extinction, map.polarity, map.twinFraction};
    auto blockOf = [&](int p) { return p >= 0 && static_cast<Z>(p) < map.block.size() ? map.block[static_cast<Z>(p)] + 1 : 0; };
    for (Z k = 0; k < 5; ++k) {
        WriteListing(kOverallLabels[k]);
        WriteListing(FormatI(blockOf(overall[k]), 5));
    }
    // The owner of each place: the first atom column numbered with it; a
    // column sharing another's place follows it.
    std::vector<std::pair<int, int>> owner(static_cast<Z>(std::max(map.count, 0)), {-1, -1});
    for (Z a = 0; a < map.index.size(); ++a)
        for (int c = 0; c < SfColumns; ++c) {
            const int p = map.index[a][static_cast<Z>(c)];
            if (p >= 0 && owner[static_cast<Z>(p)].first < 0) owner[static_cast<Z>(p)] = {static_cast<int>(a), c};
        }
    auto masterOf = [&](Z a, int c) {
        const int p = map.index[a][static_cast<Z>(c)];
        if (p < 0) return std::pair<int, int>{-1, -1};
        const auto o = owner[static_cast<Z>(p)];
        return o.first == static_cast<int>(a) && o.second == c ? std::pair<int, int>{-1, -1} : o;
    };
    for (Z a = 0; a < map.index.size(); ++a) {
        const std::string name = a < in.labels.size() ? in.labels[a] : std::string();
        const bool aniso = a < in.atoms.size() && in.atoms[a].thermal == 1;
        std::string head(9, ' '), links = Padded(name, 8).substr(0, 8) + (aniso ? "A" : "I"), rows = "iEquiv(A)",
                                  cols = "iEquiv(P)", fix = "kFix     ", blocks = "nParBl   ";
        const int columns = a < in.atoms.size() ? SfOcc + 1 + std::clamp(in.atoms[a].parts, 0, SfAtom::MaxParts) : SfOcc + 1;
        for (int c = 0; c < columns; ++c) {
            const auto m = masterOf(a, c);
            head += kColumnNames[c];
            links += I6(std::lround(1000.0 * map.factor[a][static_cast<Z>(c)]));
            rows += I6(m.first + 1);
            cols += I6(m.second + 1);
            fix += I6(a < in.fixed.size() ? (in.fixed[a][static_cast<Z>(c)] ? 1 : 0) : (c == SfOcc ? 1 : 0));
            blocks += I6(blockOf(map.index[a][static_cast<Z>(c)]));
        }
        for (const auto& line : {head, links, rows, cols, fix, blocks}) WriteListing(line);
        WriteListing(" ");
    }
    for (Z a = 0; a < map.index.size(); ++a)
        for (int c = 0; c < SfColumns; ++c) {
            const auto m = masterOf(a, c);
            if (m.first < 0) continue;
            const std::string master = static_cast<Z>(m.first) < in.labels.size() ? in.labels[static_cast<Z>(m.first)] : std::string();
            const std::string self = a < in.labels.size() ? in.labels[a] : std::string();
            WriteFormatted(out, "(' Equivalence : ',A8,A7,' = ',A8,A7,' * ',F8.3)",
                           {Padded(master, 16), std::string(kColumnNames[m.second]), Padded(self, 16), std::string(kColumnNames[c]),
                            static_cast<double>(map.factor[a][static_cast<Z>(c)])});
        }
}

} // namespace vek
