#include "core/refine/SetupListings.h"

#include "core/crystal/CrystalData.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vek {

namespace {

using Z = std::size_t;

constexpr const char* kOverallNames[5] = {"scale", "ob(iso)", "extinction", "polarity", "twinning"};
constexpr const char* kCodeNames[SfColumns] = {"x", "y", "z", "b(iso)", "b(11)", "b(12)", "b(13)", "b(22)",
                                               "b(23)", "b(33)", "occ", "occ1", "occ2", "occ3", "occ4"};
constexpr const char* kMasterColumns[SfColumns] = {"x   ", "y   ", "z   ", "b(is", "(11)", "(12)", "(13)", "(22)",
                                                   "(23)", "(33)", "occ ", "occ1", "occ2", "occ3", "occ4"};

std::string Cut(const std::string& s, Z w) { return Padded(s, w).substr(0, w); }

std::string SpeciesSymbol(int species) {
    return species >= 0 && species < CrystalData.nSpecies ? Cut(CrystalData.speciesSymbol(static_cast<Z>(species + 1)), 4)
                                                          : std::string(4, ' ');
}

// No owner.
constexpr std::pair<int, int> kNone{-100, -100};

// The owner (atom from 0, column; an overall parameter k as (-1 - k, 0)) of
// every place: the overall parameter, else the first atom column numbered
// with it; another column numbered with that place follows it.
std::vector<std::pair<int, int>> Owners(const SfParamMap& map) {
    std::vector<std::pair<int, int>> owner(static_cast<Z>(std::max(map.count, 0)), kNone);
    const int overall[5] = {map.scale, map.overallB, map.extinction, map.polarity, map.twinFraction};
    for (int k = 0; k < 5; ++k)
        if (overall[k] >= 0 && overall[k] < map.count) owner[static_cast<Z>(overall[k])] = {-1 - k, 0};
    for (Z a = 0; a < map.index.size(); ++a)
        for (int c = 0; c < SfColumns; ++c) {
            const int p = map.index[a][static_cast<Z>(c)];
            if (p >= 0 && p < map.count && owner[static_cast<Z>(p)] == kNone) owner[static_cast<Z>(p)] = {static_cast<int>(a), c};
        }
    return owner;
}

// The master of column c of atom a: the owner of its place when that is
// another column; kNone when it follows nobody.
std::pair<int, int> MasterOf(const SfParamMap& map, const std::vector<std::pair<int, int>>& owner, Z a, int c) {
    const int p = map.index[a][static_cast<Z>(c)];
    if (p < 0 || static_cast<Z>(p) >= owner.size()) return kNone;
    const auto o = owner[static_cast<Z>(p)];
    return o == std::pair<int, int>{static_cast<int>(a), c} ? kNone : o;
}

// The block (from 1) and place (from 1) of every parameter.
void Places(const SfParamMap& map, std::vector<int>& block, std::vector<int>& place, std::vector<int>& blocks) {
    blocks = map.block;
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    block.assign(static_cast<Z>(std::max(map.count, 0)), 0);
    place.assign(block.size(), 0);
    std::vector<int> filled(blocks.size(), 0);
    for (Z p = 0; p < block.size() && p < map.block.size(); ++p) {
        const Z b = static_cast<Z>(std::lower_bound(blocks.begin(), blocks.end(), map.block[p]) - blocks.begin());
        block[p] = static_cast<int>(b + 1);
        place[p] = ++filled[b];
    }
}

int Columns(const LsqMapInput& in, Z a) {
    return SfOcc + 1 + (a < in.atoms.size() ? std::clamp(in.atoms[a].parts, 0, SfAtom::MaxParts) : 0);
}

} // namespace

std::pair<std::string, std::string> ParameterName(int a, int c, const LsqMapInput& in) {
    if (a < 0) return {-1 - a < 5 ? kOverallNames[-1 - a] : "", ""};
    const std::string owner = static_cast<Z>(a) < in.labels.size() ? std::string(Trimmed(in.labels[static_cast<Z>(a)])) : "";
    return {owner, c >= 0 && c < SfColumns ? kCodeNames[c] : ""};
}

void ListRefinementSetup(const SfParamMap& map, const LsqMapInput& in, const LsqRunBlock& run) {
    const auto owner = Owners(map);
    std::vector<int> block, place, blocks;
    Places(map, block, place, blocks);
    auto blockOf = [&](int p) { return p >= 0 && static_cast<Z>(p) < block.size() ? block[static_cast<Z>(p)] : 0; };
    WriteListing("");
    WriteListing(" number of atom(s)    :" + FormatI(static_cast<long long>(in.atoms.size()), 6));
    WriteListing(" number of group(s)   :" + FormatI(0, 6));
    for (const char* l : {" format : parameters", "          no. of block", "          weight", "          atom equivalent",
                          "          parameter equivalent", ""})
        WriteListing(l);
    WriteListing("     Scale    Ob[iso]    Extinc  Polarity  Twinning");
    WriteListing("");
    WriteListing(" " + FormatF(run.ScaleFactor, 10, 5) + FormatF(run.OverallB, 10, 5) + FormatF(run.Extinction, 10, 3) +
                 FormatF(run.Polarity, 10, 3) + FormatF(run.TwinFraction, 10, 3));
    const int overall[5] = {map.scale, map.overallB, map.extinction, map.polarity, map.twinFraction};
    std::string blocksLine = FormatI(blockOf(overall[0]), 8);
    for (int k = 1; k < 5; ++k) blocksLine += FormatI(blockOf(overall[k]), 10);
    WriteListing(blocksLine);
    WriteListing("");
    WriteListing(" name   type  serial     x         y         z      b(iso)     b(11)     b(12)");
    WriteListing(std::string(23, ' ') + " b(13)    " + " b(22)    " + " b(23)    " + " b(33)     " + " occ");
    WriteListing(" ");
    // Five lines for a run of columns of atom a.
    auto lines = [&](Z a, int from, int to, std::string head, const std::vector<double>& values) {
        std::string v = std::move(head), b(20, ' '), w(20, ' '), m(24, ' '), mc(22, ' ');
        for (int c = from; c <= to; ++c) {
            const int p = map.index[a][static_cast<Z>(c)];
            v += FormatF(values[static_cast<Z>(c)], 10, 5);
            b += FormatI(blockOf(p), 10);
            w += FormatF(map.factor[a][static_cast<Z>(c)], 10, 2);
            const auto o = MasterOf(map, owner, a, c);
            m += "  " + (o != kNone ? Cut(ParameterName(o.first, o.second, in).first, 8) : std::string(8, ' '));
            mc += std::string(4, ' ') + (o.first >= 0 ? std::string(kMasterColumns[o.second]) : std::string(4, ' ')) + "  ";
        }
        for (const auto& l : {v, b, w, m, mc}) WriteListing(l);
    };
    for (Z a = 0; a < in.atoms.size() && a < map.index.size(); ++a) {
        const SfAtom& at = in.atoms[a];
        std::vector<double> values(SfColumns, 0.0);
        for (Z j = 0; j < 3; ++j) values[j] = at.x[j];
        values[SfB] = at.b;
        for (Z j = 0; j < 6; ++j) values[SfB11 + j] = at.beta[j];
        values[SfOcc] = at.occupancy;
        for (int m = 0; m < std::clamp(at.parts, 0, SfAtom::MaxParts); ++m) values[static_cast<Z>(SfOcc1 + m)] = at.partAmount[static_cast<Z>(m)];
        const std::string head = " " + Cut(a < in.labels.size() ? in.labels[a] : "", 8) + " " + SpeciesSymbol(at.species) +
                                 FormatI(static_cast<long long>(a + 1), 6);
        lines(a, SfX, SfB12, head, values);
        lines(a, SfB13, SfOcc, std::string(19, ' '), values);
        for (int m = 0; m < std::clamp(at.parts, 0, SfAtom::MaxParts); ++m) {
            const Z mm = static_cast<Z>(m);
            WriteListing(std::string(10, ' ') + SpeciesSymbol(at.partSpecies[mm]) + FormatF(at.partAmount[mm], 16, 5));
            // The block, weight and master lines of the component's column.
            const int c = SfOcc1 + m;
            const int p = map.index[a][static_cast<Z>(c)];
            const auto o = MasterOf(map, owner, a, c);
            WriteListing(std::string(20, ' ') + FormatI(blockOf(p), 10));
            WriteListing(std::string(20, ' ') + FormatF(map.factor[a][static_cast<Z>(c)], 10, 2));
            WriteListing(std::string(24, ' ') + "  " + (o != kNone ? Cut(ParameterName(o.first, o.second, in).first, 8) : std::string(8, ' ')));
            WriteListing(std::string(22, ' ') + std::string(4, ' ') + (o.first >= 0 ? std::string(kMasterColumns[o.second]) : std::string(4, ' ')) + "  ");
        }
    }
}

void ListBlockStructure(const SfParamMap& map, const LsqMapInput& in, int step) {
    const auto owner = Owners(map);
    std::vector<int> block, place, blocks;
    Places(map, block, place, blocks);
    auto names = [&](int a, int c) {
        const auto n = ParameterName(a, c, in);
        return Cut(n.first, 8) + "  " + Cut(n.second, 8);
    };
    WriteListing("");
    WriteListing("");
    WriteListing(" absolute address of the derivative");
    WriteListing("");
    WriteListing("");
    WriteListing(" parameter" + std::string(15, ' ') + "block" + std::string(10, ' ') + "address" + std::string(6, ' ') + "(step=" +
                 FormatI(step, 2) + ")");
    WriteListing("");
    const int overall[5] = {map.scale, map.overallB, map.extinction, map.polarity, map.twinFraction};
    for (int k = 0; k < 5; ++k) {
        const int p = overall[k];
        if (p < 0 || p >= map.count) continue;
        WriteListing(" " + Cut(kOverallNames[k], 8) + "  " + std::string(8, ' ') + FormatI(block[static_cast<Z>(p)], 10) +
                     FormatI(place[static_cast<Z>(p)], 15));
    }
    for (Z a = 0; a < map.index.size(); ++a)
        for (int c = 0; c < Columns(in, a); ++c) {
            const int p = map.index[a][static_cast<Z>(c)];
            if (p < 0 || p >= map.count) continue;
            WriteListing(" " + names(static_cast<int>(a), c) + FormatI(block[static_cast<Z>(p)], 10) + FormatI(place[static_cast<Z>(p)], 15));
        }
    WriteListing("");
    WriteListing(" Numero di blocchi:" + FormatI(static_cast<long long>(blocks.size()), 3));
    for (Z b = 1; b <= blocks.size(); ++b) {
        for (int p = 0; p < map.count; ++p) {
            if (block[static_cast<Z>(p)] != static_cast<int>(b)) continue;
            const auto& o = owner[static_cast<Z>(p)];
            WriteListing(FormatI(static_cast<long long>(b), 10) + FormatI(place[static_cast<Z>(p)], 10) + std::string(5, ' ') + names(o.first, o.second));
        }
        WriteListing(" ");
        for (Z a = 0; a < map.index.size(); ++a)
            for (int c = 0; c < Columns(in, a); ++c) {
                const int p = map.index[a][static_cast<Z>(c)];
                if (p < 0 || p >= map.count || block[static_cast<Z>(p)] != static_cast<int>(b)) continue;
                const auto o = MasterOf(map, owner, a, c);
                if (o == kNone) continue;
                WriteListing(" " + names(static_cast<int>(a), c) + "  =  " + names(o.first, o.second));
            }
    }
}

} // namespace vek
