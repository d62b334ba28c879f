// The listing of the atomic parameters with their e.s.d.s.
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/refine/LsqRun.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cstdlib>

namespace vek {

namespace {

using Z = std::size_t;

std::string Label8(const std::string& label) { return Padded(label, 8).substr(0, 8); }

std::string SpeciesSymbol(int species) {
    return species >= 0 && species < CrystalData.nSpecies ? Padded(CrystalData.speciesSymbol(static_cast<Z>(species + 1)), 4).substr(0, 4)
                                                          : std::string(4, ' ');
}

} // namespace

void ListAtomicParameters() {
    const auto& A = Atomi;
    const auto& L = LsqRun;
    const int n = A.Exists() ? static_cast<int>(std::min<int64_t>(AtomCounts.AtomCount, A.Columns())) : 0;
    WriteListing("");
    WriteListing(" Atomic parameters");
    WriteListing("");
    const char* const names[5] = {" Scale      :", " Ob[iso]    :", " Extinction :", " Polarity   :", " Twinning   :"};
    const float values[5] = {L.ScaleFactor, L.OverallB, L.Extinction, L.Polarity, L.TwinFraction};
    for (Z k = 0; k < 5; ++k) WriteListing(names[k] + FormatF(values[k], 10, 5) + FormatF(L.OverallEsds[k], 10, 5));
    WriteListing("");
    WriteListing(" Number of atom(s) :" + FormatI(n, 6));
    WriteListing("");
    WriteListing(" Name" + std::string(3, ' ') + " Type" + std::string(2, ' ') + "Serial" + std::string(3, ' ') + " x" +
                 std::string(8, ' ') + " y" + std::string(8, ' ') + " z" + std::string(4, ' ') + "B(iso)/(eq)" +
                 std::string(3, ' ') + " Occ.");
    WriteListing(std::string(21, ' ') + " b(11)" + std::string(4, ' ') + " b(12)" + std::string(4, ' ') + " b(13)" +
                 std::string(4, ' ') + " b(22)" + std::string(4, ' ') + " b(23)" + std::string(4, ' ') + " b(33)");
    bool shared = false;
    for (int i = 1; i <= n; ++i) shared = shared || ModelAtom(static_cast<Z>(i)).parts > 0;
    if (shared) WriteListing(std::string(23, ' ') + "Occ(n)" + std::string(44, ' ') + "Occ(T)");
    WriteListing("");
    std::vector<int> order, counts;
    for (int i = 1; i <= n; ++i) {
        const Z ii = static_cast<Z>(i);
        const SfAtom at = ModelAtom(ii);
        std::array<float, SfColumns> e{};
        if (ii <= L.AtomEsds.size()) e = L.AtomEsds[ii - 1];
        WriteListing(" " + Label8(std::string(Trimmed(A.AtLabel.Get(ii)))) + " " + SpeciesSymbol(at.species) + FormatI(i, 5) +
                     FormatF(at.x[0], 10, 5) + FormatF(at.x[1], 10, 5) + FormatF(at.x[2], 10, 5) + FormatF(EquivalentB(at), 10, 3) +
                     FormatF(at.occupancy, 10, 3));
        WriteListing(std::string(19, ' ') + FormatF(e[SfX], 10, 5) + FormatF(e[SfY], 10, 5) + FormatF(e[SfZ], 10, 5) +
                     FormatF(e[SfB], 10, 3) + FormatF(e[SfOcc], 10, 3));
        std::string b1(19, ' '), b2(19, ' ');
        for (Z j = 0; j < 6; ++j) {
            b1 += FormatF(at.thermal == 1 ? at.beta[j] : 0.0, 10, 5);
            b2 += FormatF(e[SfB11 + j], 10, 5);
        }
        WriteListing(b1);
        WriteListing(b2);
        // The species sharing the site, each with its amount and e.s.d.;
        // the last one with the sum of the amounts.
        double partSum = 0;
        for (int m = 0; m < std::min(at.parts, SfAtom::MaxParts); ++m) partSum += at.partAmount[static_cast<Z>(m)];
        for (int m = 0; m < std::min(at.parts, SfAtom::MaxParts); ++m) {
            const Z mm = static_cast<Z>(m);
            std::string line = std::string(10, ' ') + SpeciesSymbol(at.partSpecies[mm]) + std::string(5, ' ') + FormatF(at.partAmount[mm], 10, 3);
            if (m + 1 == at.parts) line += std::string(40, ' ') + FormatF(partSum, 10, 3);
            WriteListing(line);
            WriteListing(std::string(19, ' ') + FormatF(e[static_cast<Z>(SfOcc1 + m)], 10, 3));
        }
        // Species in order of first appearance (at most 20).
        const auto it = std::find(order.begin(), order.end(), at.species);
        if (it != order.end()) ++counts[static_cast<Z>(it - order.begin())];
        else if (order.size() < 20) {
            order.push_back(at.species);
            counts.push_back(1);
        }
    }
    WriteListing("");
    WriteListing(" statistics:");
    for (Z q = 0; q < order.size(); ++q)
        WriteListing(" " + FormatI(static_cast<long long>(q + 1), 3) + ") species " + SpeciesSymbol(order[q]) + " - no. of atom(s) " +
                     FormatI(counts[q], 5));
    WriteListing("");
    const std::vector<std::string> cells = BondListCells("  !      -   !      ");
    if (cells.empty()) return;
    WriteListing("");
    WriteListing(" connectivity table - bond list ");
    WriteListing(" number of bonds:" + FormatI(static_cast<long long>(cells.size()), 4));
    WriteListing("");
    for (const auto& cell : cells) WriteListing(cell);
}

std::vector<std::string> BondListCells(const std::string& omitted) {
    // The bond list: a count, then (atom 1, atom 2, flag) per bond; an atom
    // stored negative is marked "*", a bond with a negative flag is shown
    // without its atoms.
    const auto& A = Atomi;
    const auto& list = A.AtBondList;
    const int n = A.Exists() ? static_cast<int>(std::min<int64_t>(AtomCounts.AtomCount, A.Columns())) : 0;
    const int64_t nb = list.allocated() && list.size() >= 1 ? std::min<int64_t>(list(1), (static_cast<int64_t>(list.size()) - 1) / 3) : 0;
    auto labelOf = [&](int32_t k) {
        const int32_t m = std::abs(k);
        return m >= 1 && m <= n ? Label8(std::string(Trimmed(A.AtLabel.Get(static_cast<Z>(m))))) : std::string(8, ' ');
    };
    std::vector<std::string> cells;
    for (int64_t b = 1; b <= nb; ++b) {
        const int32_t i = list(static_cast<Z>(3 * b - 1)), j = list(static_cast<Z>(3 * b)), flag = list(static_cast<Z>(3 * b + 1));
        const std::string cell = flag < 0 ? omitted
                                          : " " + std::string(i < 0 ? "*" : " ") + labelOf(i) + "- " + std::string(j < 0 ? "*" : " ") + labelOf(j);
        cells.push_back(Padded(cell, 25));
    }
    return cells;
}

} // namespace vek
