#include "core/refine/CloseAtoms.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/KeptAtomList.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

namespace {

using Z = std::size_t;

int AtomCount() {
    return std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(Atomi.Columns())));
}

Vec3f Position(const Array2<float>& record, int i) {
    return Vec3f(record(1, static_cast<Z>(i)), record(2, static_cast<Z>(i)),
                 record(3, static_cast<Z>(i)));
}

} // namespace

std::vector<Vec3f> SymmetryImages(const Vec3f& p) {
    const SymmetryDataBlock& g = SymmetryData;
    std::vector<Vec3f> out;
    const int centring = std::max(1, SymmetryMatrices.cenCount);
    const int ops = std::max(1, g.opCount);
    for (int m = 1; m <= centring; ++m)
        for (int hand = 0; hand <= (g.centro != 0 ? 1 : 0); ++hand)
            for (int n = 1; n <= ops; ++n)
                out.push_back(g.opCount >= 1 ? ApplySymmetry(p, n, hand == 0 ? 1.0f : -1.0f, m)
                                             : p);
    return out;
}

namespace {

float NearestImageDistance(const std::vector<Vec3f>& images, const Vec3f& q) {
    float best = 9999.0f;
    for (const Vec3f& im : images)
        best = std::min(best, ShortestDistance(q, im));
    return best;
}

std::string Symbol(int species) {
    if (species < 1 || species > CrystalData.nSpecies)
        return "  ";
    std::string s = CrystalData.speciesSymbol(species);
    s.resize(2, ' ');
    return s;
}

float Radius(int species) {
    return species >= 1 && species <= CrystalData.nSpecies ? CrystalData.speciesCovRadius(species)
                                                           : 0.0f;
}

} // namespace

void RejectCloseAtoms() {
    auto& A = Atomi;
    const int n = AtomCount();
    const int print = LsqCycleState.PrintLevel;
    for (int i = 1; i < n; ++i) {
        const int32_t ci = A.AtCode(static_cast<Z>(i));
        if (ci == 0)
            continue;
        const int si = std::abs(ci) / 10000;
        const std::vector<Vec3f> images = SymmetryImages(Position(A.AtPosition, i));
        float dmin = 9999.0f;
        int partner = 0;
        for (int j = i + 1; j <= n; ++j) {
            if (A.AtCode(static_cast<Z>(j)) == 0)
                continue;
            const float d = NearestImageDistance(images, Position(A.AtPosition, j));
            if (d < dmin) {
                dmin = d;
                partner = j;
            }
        }
        float limit = 0;
        std::string field(8, ' ');
        int sj = 0;
        if (partner != 0) {
            sj = std::abs(A.AtCode(static_cast<Z>(partner))) / 10000;
            limit = Radius(si) + Radius(sj) - 0.5f;
            if (dmin < limit) {
                A.AtCode(static_cast<Z>(partner)) = 0;
                field = "rejected";
            }
        }
        if (print > 0)
            WriteListing(FortranWrite("(2(' ',A2,I4),2F10.4,2X,A8)",
                                      {Symbol(si), i, Symbol(sj), partner, limit, dmin, field}));
    }
    if (print > 0 && n > 0) {
        std::vector<FortranValue> v;
        for (int i = 1; i <= n; ++i) {
            v.emplace_back(i);
            v.emplace_back(A.AtCode(static_cast<Z>(i)));
        }
        WriteListing(FortranWrite("(5(I4,')',I5,5X))", v));
    }
}

void MatchKeptAtoms(int32_t mode) {
    if (mode != 0)
        return;
    auto& A = Atomi;
    auto& L = LsqCycleState;
    const int n = AtomCount();
    int32_t kept = 0, f1 = 0, f2 = 0;
    LoadKeptAtomList(kept, f1, f2);
    std::vector<int32_t> keptCode(static_cast<Z>(kept) + 1, 0);
    for (int k = 1; k <= kept; ++k)
        keptCode[static_cast<Z>(k)] = A.AtOldCode(static_cast<Z>(k));
    const int print = L.PrintLevel;
    auto listAtoms = [&](const char* title, int count, const Array2<float>& rec, auto code,
                         auto label) {
        WriteListing(ListWrite({title}));
        for (int i = 1; i <= count; ++i) {
            const Z iz = static_cast<Z>(i);
            const int s = std::abs(code(i)) / 10000;
            if (s == 0)
                WriteListing(FortranWrite("(2X,2X,I5,F8.1,3F10.3)",
                                          {i, rec(4, iz), rec(1, iz), rec(2, iz), rec(3, iz)}));
            else
                WriteListing(FortranWrite(
                    "(2X,I5,2X,A8,I3,F8.1,3F10.3)",
                    {i, label(i).substr(0, 8), s, rec(4, iz), rec(1, iz), rec(2, iz), rec(3, iz)}));
        }
    };
    if (print > 2) {
        listAtoms(
            " vecchia lista ", kept, A.AtOldPosition,
            [&](int i) { return keptCode[static_cast<Z>(i)]; },
            [&](int i) { return std::string(A.AtOldLabel.Get(static_cast<Z>(i))); });
        listAtoms(
            " nuova lista ", n, A.AtPosition, [&](int i) { return A.AtCode(static_cast<Z>(i)); },
            [&](int i) { return std::string(A.AtLabel.Get(static_cast<Z>(i))); });
    }
    std::vector<float> match(static_cast<Z>(n) + 1, 0.0f),
        newB(static_cast<Z>(n) + 1, L.ModelMeanB);
    for (int k = 1; k <= kept; ++k) {
        if (A.AtOldCode(static_cast<Z>(k)) == 0)
            continue;
        const int ks = std::abs(A.AtOldCode(static_cast<Z>(k))) / 10000;
        A.AtOldCode(static_cast<Z>(k)) = ks;
        const std::vector<Vec3f> images = SymmetryImages(Position(A.AtOldPosition, k));
        float dmin = 9999.0f;
        int partner = 0;
        for (int j = 1; j <= n; ++j) {
            if (A.AtCode(static_cast<Z>(j)) == 0 || match[static_cast<Z>(j)] >= 0.5f)
                continue;
            const float d = NearestImageDistance(images, Position(A.AtPosition, j));
            if (d < dmin && d < L.CoincidenceTolerance) {
                dmin = d;
                partner = j;
            }
        }
        if (partner == 0)
            continue;
        match[static_cast<Z>(partner)] = static_cast<float>(k);
        const int sj = std::abs(A.AtCode(static_cast<Z>(partner))) / 10000;
        if (ks == sj || ks == 0) {
            // The kept atom's own refined B.
            newB[static_cast<Z>(partner)] = A.AtOldColumn31(static_cast<Z>(k)).f();
        } else if (print > 2) {
            WriteListing(FortranWrite(
                "(' Era ',I4,2X,A8,I5,'  e sara'' ',I4,2X,A8,I5)",
                {k, std::string(A.AtOldLabel.Get(static_cast<Z>(k))).substr(0, 8), ks, partner,
                 std::string(A.AtLabel.Get(static_cast<Z>(partner))).substr(0, 8), sj}));
        }
    }
    if (print > 2)
        for (int i = 1; i <= n; ++i) {
            const Z iz = static_cast<Z>(i);
            if (A.AtCode(iz) == 0)
                continue;
            const int s = std::abs(A.AtCode(iz)) / 10000;
            const int m = static_cast<int>(std::lround(match[iz]));
            std::vector<FortranValue> v = {Symbol(s),           i,
                                           A.AtPosition(1, iz), A.AtPosition(2, iz),
                                           A.AtPosition(3, iz), newB[iz]};
            if (m >= 1) {
                const Z mz = static_cast<Z>(m);
                const int ks = A.AtOldCode(mz);
                v.insert(v.end(), {FortranValue(ks == 0 ? std::string("Q ") : Symbol(ks)),
                                   FortranValue(m), A.AtOldPosition(1, mz), A.AtOldPosition(2, mz),
                                   A.AtOldPosition(3, mz), A.AtOldColumn31(mz).f()});
            }
            WriteListing(FortranWrite("(2X,A2,I4,4F10.3,10X,A2,I4,4F10.3,10X)", v));
        }
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        A.AtBiso(iz) = newB[iz];
        const int m = static_cast<int>(match[iz]);
        if (m < 1)
            continue;
        const Z mz = static_cast<Z>(m);
        for (Z r = 1; r <= 3; ++r)
            A.AtPosition(r, iz) = A.AtOldPosition(r, mz);
        if (L.SubstructurePhasing == 0)
            A.AtPosition(5, iz) = A.AtOldPosition(5, mz);
    }
}

} // namespace vek
