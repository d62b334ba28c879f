// Trial models from peaks and the pair figure of merit by the C-map.
#include "core/phasing/PattersonPeakModels.h"

#include <cmath>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSets.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/PeakSearch.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/phasing/PattersonFourierPairs.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/ReferenceStructure.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

float EquivalentPositions() { return static_cast<float>(std::max(SymmetryData.generalPositionCount, 1)); }

// Atoms of species s per asymmetric unit, rounded.
int32_t ExpectedPerUnit(int32_t s) {
    return static_cast<int32_t>(std::lround(static_cast<float>(CrystalData.speciesInCell(U(s))) / EquivalentPositions()));
}

PattersonDataBlock::CmapAtom ModelAtom(const Vec3f& x, int32_t species) {
    PattersonDataBlock::CmapAtom m;
    m.x = x;
    m.b = ReflectionCounts.WilsonB;
    m.species = species;
    return m;
}

} // namespace

std::vector<int32_t> DealPeakSpecies(int32_t atoms) {
    std::vector<int32_t> species(U(std::max(atoms, 0)), 0);
    int32_t s = CrystalData.nSpecies, k = 0;
    for (int32_t a = 1; a <= atoms && s >= 1; ++a) {
        if (++k > ExpectedPerUnit(s)) {
            --s;
            k = 0;
            if (s < 1) break;
        }
        species[U(a - 1)] = s;
    }
    return species;
}

void ModelFromPeakList() {
    const auto& cd = CrystalData;
    int32_t b = 0;
    std::vector<FortranValue> counts;
    for (int32_t s = 1; s <= cd.nSpecies; ++s) {
        if (cd.speciesZ(U(s)) > 9) b += cd.speciesInCell(U(s));
        counts.emplace_back(cd.speciesInCell(U(s)));
    }
    auto p = static_cast<int32_t>(std::lround(static_cast<float>(b) / EquivalentPositions()));
    std::vector<FortranValue> line{"picchi1 ", b, cd.nSpecies};
    line.insert(line.end(), counts.begin(), counts.end());
    line.emplace_back(p);
    WriteListing(ListWrite(line));
    if (p <= 1 && cd.nSpecies >= 1) p = ExpectedPerUnit(cd.nSpecies);
    WriteListing(ListWrite({"picchi2 ", b, p, AtomCounts.AtomCount}));
    auto& F = FourierSetup;
    const float table = F.PeakCountTable[0];
    const int32_t expected = F.ExpectedAtoms;
    F.PeakCountTable[0] = static_cast<float>(std::max(p, 1));
    F.ExpectedAtoms = std::max(p, 1);
    int32_t reflections = ReflectionCounts.nrefl, status = 0;
    FindFourierPeaks(1, reflections, status);
    F.PeakCountTable[0] = table;
    F.ExpectedAtoms = expected;
    WriteListing(" sono in BuildModelFromCmap");
    const int32_t peaks = status < 0 ? 0 : std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(Atomi.Columns()));
    for (int32_t k = 1; k <= peaks; ++k) Atomi.AtBiso(U(k)) = ReflectionCounts.WilsonB;
    if (ReflectionCounts.PhasesPresent != 0) CompareWithReferenceStructure(0, ReflectionCounts.nrefl);
    const std::vector<int32_t> species = DealPeakSpecies(peaks);
    auto& model = PattersonData.CmapModel;
    model.clear();
    for (int32_t k = 1; k <= peaks && species[U(k - 1)] > 0; ++k)
        model.push_back(ModelAtom(Vec3f(Atomi.AtPosition(1, U(k)), Atomi.AtPosition(2, U(k)), Atomi.AtPosition(3, U(k))),
                                  species[U(k - 1)]));
}

void SetUpPeakModel(float x, float y, float z, int32_t H) {
    if (H < 0) {
        FourierPeakPairModel(Vec3f(x, y, z), H, 0);
    } else if (H > 0) {
        ModelFromPeakList();
    } else {
        PattersonData.CmapModel.assign(1, ModelAtom(Vec3f(x, y, z), std::max(CrystalData.nSpecies, 1)));
    }
}

float PeakPairFigure(const Grid3& a, const Grid3& c, float& cc) {
    cc = 0.0f;
    const std::size_t n = std::min(a.size(), c.size());
    if (n == 0) return 0.0f;
    double sa = 0, sc = 0, saa = 0, scc = 0, sac = 0;
    std::size_t both = 0;
    const float* pa = MapData(a);
    const float* pc = MapData(c);
    for (std::size_t q = 0; q < n; ++q) {
        const double x = pa[q], y = pc[q];
        both += x > 0 && y > 0;
        sa += x;
        sc += y;
        saa += x * x;
        scc += y * y;
        sac += x * y;
    }
    const double m = static_cast<double>(n);
    const double va = saa / m - (sa / m) * (sa / m), vc = scc / m - (sc / m) * (sc / m);
    const double r = va > 0 && vc > 0 ? (sac / m - (sa / m) * (sc / m)) / (std::sqrt(va) * std::sqrt(vc)) : 0.0;
    cc = static_cast<float>(r);
    return static_cast<float>(100.0 * static_cast<double>(both) / m * r);
}

float PeakPairFom(const Vec3f& first, const Vec3f& second) {
    auto& S = PattersonSettings;
    const int32_t verbose = S.Verbose;
    S.Verbose = 0;
    const std::vector<int32_t> species = DealPeakSpecies(2);
    auto& model = PattersonData.CmapModel;
    model.clear();
    model.push_back(ModelAtom(first, std::max(species[0], 1)));
    model.push_back(ModelAtom(second, std::max(species[1], 1)));
    float fom = 0.0f, cc = 0.0f;
    if (PattersonServices.CrossPattersonMap && PattersonServices.CrossPattersonMap()) {
        fom = PeakPairFigure(MapPatterson.Map2, Mappa.MapCurrent, cc);
    }
    S.Verbose = verbose;
    WriteListing("Fom Peak " + FormatF(fom, 15, 4) + FormatF(cc, 8, 3) + FormatF(second(1), 8, 3) +
                 FormatF(second(2), 8, 3) + FormatF(second(3), 8, 3));
    return fom;
}

void BuildModelFromCmapSecond(float x1, float y1, float z1) {
    auto& S = PattersonSettings;
    PattersonData.WantedPeaks = 50.0f;
    int32_t status = 0;
    SearchMapPeaks_Patterson(0, status);
    const int32_t count = std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(Atomi.Columns()));
    if (status < 0 || count < 1) return;
    struct PeakRow {
        Vec3f x;
        float height = 0;
    };
    std::vector<PeakRow> peaks;
    for (int32_t k = 1; k <= count; ++k)
        peaks.push_back({Vec3f(Atomi.AtPosition(1, U(k)), Atomi.AtPosition(2, U(k)), Atomi.AtPosition(3, U(k))),
                         Atomi.AtPosition(4, U(k))});
    // The peak nearest to an equivalent of the given position comes first.
    std::size_t nearest = 0;
    float best = 9999.0f;
    for (std::size_t k = 0; k < peaks.size(); ++k)
        for (const Vec3f& e : Equivalents(Vec3f(x1, y1, z1))) {
            Vec3f diff;
            const float d = ShortestDistance(peaks[k].x, e, diff);
            if (d < best) {
                best = d;
                nearest = k;
            }
        }
    std::swap(peaks[0], peaks[nearest]);
    const Vec3f first = peaks[0].x;
    if (S.Verbose > 0)
        WriteListing(FortranWrite("(A,3F8.3,F15.1)", {"Fourier peak 1", first(1), first(2), first(3), peaks[0].height}));
    // The pair figure of every acceptable second peak.
    const std::vector<Vec3f> images = Equivalents(first);
    const int32_t axis = S.ProjectionAxis;
    std::vector<float> fom(peaks.size(), 0.0f);
    std::vector<bool> computed(peaks.size(), false);
    for (std::size_t k = 1; k < peaks.size(); ++k) {
        const Vec3f q = peaks[k].x;
        Vec3f diff;
        if (SymmetryData.crystalSystem == 1 && ShortestDistance(q, Vec3f(0, 0, 0), diff) < 0.5f) continue;
        bool reject = false;
        float d = 9999.0f;
        for (const Vec3f& e : images) {
            Vec3f v;
            d = std::min(d, ShortestDistance(q, e, v));
            for (int a = 1; a <= 3; ++a)
                if ((axis < 1 || axis > 3 || a != axis) && std::fabs(v(a)) < 0.01f) reject = true;
        }
        if (reject || d < 2.0f) continue;
        fom[k] = PeakPairFom(first, q);
        computed[k] = true;
    }
    float lo = 0.0f, hi = 0.0f;
    bool any = false;
    for (std::size_t k = 0; k < peaks.size(); ++k)
        if (computed[k]) {
            lo = any ? std::min(lo, fom[k]) : fom[k];
            hi = any ? std::max(hi, fom[k]) : fom[k];
            any = true;
        }
    std::vector<PeakRow> kept{peaks[0]};
    for (std::size_t k = 1; k < peaks.size(); ++k) {
        const float scaled = hi > lo ? (fom[k] - lo) / (hi - lo) : 0.0f;
        WriteListing(ListWrite({"occhio", static_cast<int32_t>(k + 1), fom[k], scaled}));
        if (scaled > 0.5f) kept.push_back(peaks[k]);
    }
    // The new peak list.
    const auto m = static_cast<int32_t>(kept.size());
    for (int32_t k = 1; k <= m; ++k) {
        for (int a = 1; a <= 3; ++a) Atomi.AtPosition(U(a), U(k)) = kept[U(k - 1)].x(a);
        Atomi.AtPosition(4, U(k)) = kept[U(k - 1)].height;
        if (S.Verbose > 0)
            WriteListing(FortranWrite("(A,3F8.3,F15.1,I4,F8.3)", {"Fourier peaks", kept[U(k - 1)].x(1), kept[U(k - 1)].x(2),
                                                                   kept[U(k - 1)].x(3), kept[U(k - 1)].height, k, 0.0f}));
    }
    AtomCounts.AtomCount = m;
    WriteListing(ListWrite({"sono in BuildModelFromCmapSecond", m}));
    // The model refined by least squares; a cancelled refinement leaves the
    // positions as they were.
    std::vector<Vec3f> before;
    for (int32_t k = 1; k <= m; ++k) before.push_back(Vec3f(Atomi.AtPosition(1, U(k)), Atomi.AtPosition(2, U(k)), Atomi.AtPosition(3, U(k))));
    const std::vector<int32_t> species = DealPeakSpecies(m);
    for (int32_t k = 1; k <= m; ++k) Atomi.AtCode(U(k)) = std::max(species[U(k - 1)], 0) * 10000;
    if (PattersonServices.LsqRefineModel) {
        float scale = 1.0f;
        int32_t stop = 0;
        if (!PattersonServices.LsqRefineModel(3, 1, 10, ReflectionCounts.nrefl, scale, stop)) {
            for (int32_t k = 1; k <= m; ++k)
                for (int a = 1; a <= 3; ++a) Atomi.AtPosition(U(a), U(k)) = before[U(k - 1)](a);
            if (ReflectionCounts.PhasesPresent != 0) WriteListing(" LSQ annullato");
        }
    }
    if (ReflectionCounts.PhasesPresent != 0 && S.Verbose > 0) CompareWithReferenceStructure(0, ReflectionCounts.nrefl);
    auto& model = PattersonData.CmapModel;
    model.clear();
    for (int32_t k = 1; k <= m && species[U(k - 1)] > 0; ++k)
        model.push_back(ModelAtom(Vec3f(Atomi.AtPosition(1, U(k)), Atomi.AtPosition(2, U(k)), Atomi.AtPosition(3, U(k))),
                                  species[U(k - 1)]));
}

} // namespace vek
