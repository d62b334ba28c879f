// CMAP model building of the ClearSMF cycles: a one- or two-atom model from
// the Fourier peaks near the current heavy-atom position, refined when least
// squares is available, and the cross Patterson map of that model, scaled to
// the Patterson map, in place of the stored Patterson map.
#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSets.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/PattersonFourierPairs.h"
#include "core/phasing/PattersonRoute.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

// Expected atoms of species s in the asymmetric unit.
int32_t ExpectedOfSpecies(int32_t s) {
    const int32_t neq = std::max(1, SymmetryData.generalPositionCount);
    return static_cast<int32_t>(std::lround(static_cast<float>(CrystalData.speciesInCell(s)) / static_cast<float>(neq)));
}

void SwapPeaks(int32_t a, int32_t b) {
    for (std::size_t q = 1; q <= 4; ++q) std::swap(Atomi.AtPosition(q, static_cast<std::size_t>(a)), Atomi.AtPosition(q, static_cast<std::size_t>(b)));
}

Vec3f Peak(int32_t i) {
    const auto ii = static_cast<std::size_t>(i);
    return Vec3f(Atomi.AtPosition(1, ii), Atomi.AtPosition(2, ii), Atomi.AtPosition(3, ii));
}

} // namespace

void FourierPeakPairModel(const Vec3f& p, int32_t mode, int32_t harkerKind) {
    auto& D = PattersonData;
    auto& S = PattersonSettings;
    const int32_t n = std::min(2, -mode);
    const int32_t keepVerbose = S.Verbose;
    D.CmapModel.clear();
    D.WantedPeaks = 50.0f;
    int32_t st = 0;
    SearchMapPeaks_Patterson(0, st);
    const int32_t count = AtomCounts.AtomCount;
    // No peak: nothing to build a model from.
    if (count < 1 || n < 1) return;
    // The peak nearest to an equivalent of p becomes peak 1.
    const auto eqP = Equivalents(p);
    float best = 9999.0f;
    int32_t nearest = 1;
    for (int32_t i = 1; i <= count; ++i)
        for (const auto& e : eqP) {
            Vec3f diff;
            const float d = ShortestDistance(Peak(i), e, diff);
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
    SwapPeaks(1, nearest);
    if (S.Verbose > 0) {
        const Vec3f a = Peak(1);
        WriteListing(FortranWrite("(A,3F8.3,F15.1)", {"Fourier peak 1", a(1), a(2), a(3), Atomi.AtPosition(4, 1)}));
    }
    int32_t atoms = 1;
    if (n == 2 && count >= 2) {
        atoms = 2;
        const Vec3f first = Peak(1);
        const auto eq1 = Equivalents(first);
        float t = 0;
        if (harkerKind >= 1 && harkerKind <= 3)
            for (int32_t o = 1; o <= SymmetryData.opCount; ++o) {
                const float v = FractionalPart(-SymmetryData.trans(o)(harkerKind));
                if (v > 0) t = v;
            }
        const int32_t axis = S.ProjectionAxis;
        int32_t accepted = count + 1;
        float last = 0;
        for (int32_t i = 2; i <= count; ++i) {
            const Vec3f q = Peak(i);
            Vec3f diff;
            if (SymmetryData.crystalSystem == 1 && ShortestDistance(q, Vec3f(0, 0, 0), diff) < 0.5f) continue;
            bool reject = false;
            float dmin = 9999.0f;
            for (const auto& e : eq1) {
                Vec3f v;
                const float d = ShortestDistance(q, e, v);
                last = d;
                for (int a = 1; a <= 3; ++a)
                    if (a != axis && std::fabs(v(a)) < 0.01f) reject = true;
                if (harkerKind >= 1 && harkerKind <= 3 && std::fabs(FractionalPart(v(harkerKind)) - t) < 0.001f) reject = true;
                if (reject) break;
                dmin = std::min(dmin, d);
            }
            if (reject || dmin < 2.0f) continue;
            if (i != 2)
                for (std::size_t c = 1; c <= 5; ++c) Atomi.AtPosition(c, 2) = Atomi.AtPosition(c, static_cast<std::size_t>(i));
            accepted = i;
            break;
        }
        if (S.Verbose > 0) {
            const Vec3f a = Peak(2);
            WriteListing(FortranWrite("(A,3F8.3,F15.1,I4,F8.3)", {"Fourier peak 2", a(1), a(2), a(3), Atomi.AtPosition(4, 2), accepted, last}));
        }
    }
    std::vector<Vec3f> saved;
    for (int32_t a = 1; a <= atoms; ++a) {
        if (Atomi.AtBiso.allocated()) Atomi.AtBiso(static_cast<std::size_t>(a)) = ReflectionCounts.WilsonB;
        saved.push_back(Peak(a));
        Atomi.AtPosition(4, static_cast<std::size_t>(a)) = 1.0f;
        Atomi.AtPosition(5, static_cast<std::size_t>(a)) = 1.0f;
    }
    // Species from the heaviest down by the expected counts; the atoms of
    // species lighter than calcium are not refined. The species index stays
    // within 1..nsp when the expected counts run out.
    const int32_t nsp = CrystalData.nSpecies;
    std::vector<int32_t> species(static_cast<std::size_t>(atoms), std::max(nsp, 1));
    int32_t refined = 0;
    {
        int32_t s = nsp, k = 0;
        for (int32_t a = 1; a <= atoms && s >= 1; ++a) {
            const int32_t q = ExpectedOfSpecies(s);
            if (q < k + 1) {
                if (s == 1) break;
                --s;
            }
            k = k + 1 <= q ? k + 1 : 0;
            if (CrystalData.speciesZ(s) < 20) break;
            species[static_cast<std::size_t>(a - 1)] = s;
            ++refined;
        }
    }
    AtomCounts.AtomCount = refined;
    if (refined > 0 && PattersonServices.LsqRefineModel) {
        float scale = 1.0f;
        int32_t stop = 0;
        if (!PattersonServices.LsqRefineModel(3, 1, 10, ReflectionCounts.nrefl, scale, stop)) {
            if (S.TestMode > 0) WriteListing(" LSQ annullato");
            for (int32_t a = 1; a <= atoms; ++a)
                for (int c = 1; c <= 3; ++c) Atomi.AtPosition(static_cast<std::size_t>(c), static_cast<std::size_t>(a)) = saved[static_cast<std::size_t>(a - 1)](c);
        }
    }
    AtomCounts.AtomCount = atoms;
    // The model: species codes from the heaviest down, kept within 1..nsp.
    int32_t s = std::max(nsp, 1), k = 0;
    for (int32_t a = 1; a <= atoms; ++a) {
        if (ExpectedOfSpecies(s) < k + 1 && s > 1) {
            --s;
            k = 0;
        } else {
            ++k;
        }
        PattersonDataBlock::CmapAtom m;
        m.x = Peak(a);
        m.b = Atomi.AtBiso.allocated() ? Atomi.AtBiso(static_cast<std::size_t>(a)) : ReflectionCounts.WilsonB;
        m.species = s;
        D.CmapModel.push_back(m);
    }
    S.Verbose = keepVerbose;
}

void BuildModelFromCmap(const Vec3f& p, int32_t mode, int32_t harkerKind) {
    Grid3& work = Mappa.MapCurrent;
    Grid3& saved = MapPatterson.Map6;
    std::copy(work.data(), work.data() + work.size(), saved.data());
    if (mode < 0) {
        FourierPeakPairModel(p, mode, harkerKind);
    } else {
        PattersonDataBlock::CmapAtom m;
        m.x = p;
        m.b = ReflectionCounts.WilsonB;
        m.species = std::max(CrystalData.nSpecies, 1);
        PattersonData.CmapModel.assign(1, m);
    }
    if (PattersonServices.CrossPattersonMap && PattersonServices.CrossPattersonMap()) {
        float sp = 0, sw = 0;
        for (std::size_t q = 0; q < work.size(); ++q) {
            sp += std::max(0.0f, MapPatterson.Map2.data()[q]);
            sw += std::max(0.0f, work.data()[q]);
        }
        // A cross map without positive values leaves the stored Patterson map.
        if (sw > 0) {
            const float f = sp / sw;
            for (std::size_t q = 0; q < work.size(); ++q) MapPatterson.Map1.data()[q] = work.data()[q] * f;
        }
    }
    std::copy(MapData(saved), MapData(saved) + saved.size(), work.data());
}

} // namespace vek
