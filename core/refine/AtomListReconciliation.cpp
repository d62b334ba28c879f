#include "core/refine/AtomListReconciliation.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

namespace {

using Z = std::size_t;

struct ListAtom {
    std::string label;
    int32_t code = 0;
    float row[5]{};
    float b = 0;
};

std::string Element(int32_t species) {
    if (species < 1 || species > CrystalData.nSpecies) return "Q ";
    return Padded(std::string(Trimmed(CrystalData.speciesSymbol(static_cast<Z>(species)))), 2).substr(0, 2);
}

void PrintList(const std::vector<ListAtom>& list) {
    const int out = UnitNumbers.Output;
    for (Z i = 0; i < list.size(); ++i) {
        const auto& a = list[i];
        const int n = static_cast<int>(i + 1);
        if (a.code != 0)
            WriteFormatted(out, "(2X,I5,2X,A8,I3,F8.1,3F10.3)",
                           {n, Padded(a.label, 16), std::abs(a.code) / 10000, a.row[3], a.row[0], a.row[1], a.row[2]});
        else
            WriteFormatted(out, "(2X,2X,I5,F8.1,3F10.3)", {n, a.row[3], a.row[0], a.row[1], a.row[2]});
    }
}

} // namespace

void ReconcileAtomLists(int32_t mode, float newB, int32_t printLevel) {
    auto& A = Atomi;
    const int out = UnitNumbers.Output;
    const int nNew = A.Exists() ? static_cast<int>(std::min<int64_t>(AtomCounts.AtomCount, A.Columns())) : 0;
    const int nOld = A.Exists() && A.AtKeptPosition.allocated()
                         ? static_cast<int>(std::min<int64_t>(AtomCounts.KeptAtomCount, static_cast<int64_t>(A.AtKeptPosition.cols())))
                         : 0;
    if (nNew < 1) return;
    std::vector<ListAtom> oldList(static_cast<Z>(nOld)), newList(static_cast<Z>(nNew));
    for (int i = 1; i <= nOld; ++i) {
        auto& a = oldList[static_cast<Z>(i - 1)];
        const Z ii = static_cast<Z>(i);
        a.label = std::string(Trimmed(A.AtKeptLabel.Get(ii)));
        a.code = A.AtKeptColumn34(ii).i();
        for (Z r = 0; r < 5; ++r) a.row[r] = A.AtKeptPosition(r + 1, ii);
        a.b = A.AtKeptColumn36.allocated() ? A.AtKeptColumn36(ii).f() : newB;
    }
    for (int i = 1; i <= nNew; ++i) {
        auto& a = newList[static_cast<Z>(i - 1)];
        const Z ii = static_cast<Z>(i);
        a.label = std::string(Trimmed(A.AtLabel.Get(ii)));
        a.code = A.AtCode(ii);
        for (Z r = 0; r < 5; ++r) a.row[r] = A.AtPosition(r + 1, ii);
        a.b = A.AtBiso(ii);
    }
    if (printLevel >= 3) {
        WriteListing(" vecchia lista ");
        PrintList(oldList);
        WriteListing(" nuova lista ");
        PrintList(newList);
    }
    std::vector<int> match(static_cast<Z>(nNew), 0);
    std::vector<float> give(static_cast<Z>(nNew), newB);
    const auto& S = SymmetryData;
    const int ops = std::max(1, S.opCount);
    const int centring = std::max(1, S.generalPositionCount / std::max(1, (S.centro == 1 ? 2 : 1) * ops));
    for (int d = 1; d <= nOld; ++d) {
        const auto& od = oldList[static_cast<Z>(d - 1)];
        if (od.code == 0 && mode != 1) continue;
        const int oldSpecies = std::abs(od.code) / 10000;
        const Vec3f p{od.row[0], od.row[1], od.row[2]};
        float best = 9999.0f;
        int found = 0;
        for (int h = 1; h <= nNew; ++h) {
            const auto& nh = newList[static_cast<Z>(h - 1)];
            if (nh.code == 0 || match[static_cast<Z>(h - 1)] != 0) continue;
            const Vec3f x{nh.row[0], nh.row[1], nh.row[2]};
            for (int n = 1; n <= ops; ++n)
                for (float hand : {1.0f, -1.0f}) {
                    if (hand < 0 && S.centro != 1) continue;
                    for (int m = 1; m <= centring; ++m) {
                        Vec3f diff;
                        const float dist = ShortestDistance(x, ApplySymmetry(p, n, hand, m), diff);
                        if (dist < best && dist < kAtomMatchDistance) {
                            best = dist;
                            found = h;
                        }
                    }
                }
        }
        if (found == 0) continue;
        const Z r = static_cast<Z>(found - 1);
        match[r] = d;
        const int newSpecies = std::abs(newList[r].code) / 10000;
        if (newSpecies != oldSpecies && od.code != 0) {
            give[r] = newB;
            if (printLevel >= 3)
                WriteFormatted(out, "(' Era ',I4,2X,A8,I5,'  e sara',I4,2X,A8,I5)",
                               {d, Padded(od.label, 16), od.code, found, Padded(newList[r].label, 16), newSpecies});
        } else {
            // The old atom's own B (the kept model's).
            give[r] = od.b;
        }
    }
    if (printLevel >= 3)
        for (int h = 1; h <= nNew; ++h) {
            const Z r = static_cast<Z>(h - 1);
            const auto& a = newList[r];
            if (a.code == 0) continue;
            const std::string el = Element(std::abs(a.code) / 10000);
            if (match[r] == 0) {
                WriteFormatted(out, "(2X,A2,I4,4F10.3,10X)", {el, h, a.row[0], a.row[1], a.row[2], give[r]});
            } else {
                const auto& o = oldList[static_cast<Z>(match[r] - 1)];
                const float bAt = match[r] <= nNew ? newList[static_cast<Z>(match[r] - 1)].b : 0.0f;
                WriteFormatted(out, "(2X,A2,I4,4F10.3,10X,A2,I4,4F10.3,10X)",
                               {el, h, a.row[0], a.row[1], a.row[2], give[r], Element(std::abs(o.code) / 10000), match[r],
                                o.row[0], o.row[1], o.row[2], bAt});
            }
        }
    const bool substructure = DataStatusFlags(FlagSubstructure) > 0;
    for (int f = 1; f <= nNew; ++f) {
        const Z r = static_cast<Z>(f - 1), ff = static_cast<Z>(f);
        A.AtBiso(ff) = give[r];
        const int d = match[r];
        if (d != 0) {
            const auto& o = oldList[static_cast<Z>(d - 1)];
            for (Z k = 1; k <= 3; ++k) A.AtPosition(k, ff) = o.row[k - 1];
            if (mode == 1) A.AtCode(ff) = o.code;
            if (!substructure) A.AtPosition(5, ff) = o.row[4];
        } else if (mode == 1) {
            A.AtCode(ff) = 0;
        }
    }
}

} // namespace vek
