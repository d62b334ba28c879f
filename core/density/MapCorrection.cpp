#include "core/density/MapCorrection.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/density/LuDecomposition.h"
#include "core/density/RippleCorrectionMap.h"
#include "core/maps/AtomDensityMap.h"
#include "core/maps/Ccp4Maps.h"
#include "core/maps/MapStatistics.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapModification.h"
#include "core/maps/PeakSearch.h"
#include "core/model/AtomLabelMaking.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/ReferenceStructure.h"
#include "core/reflections/DataSection.h"
#include "core/util/Listing.h"
#include "core/util/FortranFormat.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vek {

CorrectionAtomListBlock CorrectionAtoms;
MapCorrectionServicesBlock MapCorrectionServices;
SavedAtomListBlock SavedAtomList;
int32_t CorrectionPassCounter = 0;

namespace {

int32_t AtomTotal() {
    return Atomi.Exists() ? std::clamp<int32_t>(AtomCounts.AtomCount, 0, static_cast<int32_t>(Atomi.Columns())) : 0;
}

int32_t SpeciesZOfCode(int32_t code) {
    const int32_t k = std::abs(code) / 10000;
    return k >= 1 && k <= CrystalData.nSpecies ? CrystalData.speciesZ(static_cast<std::size_t>(k)) : 0;
}

Vec3f PositionOf(int32_t i) {
    const auto u = static_cast<std::size_t>(i);
    return {Atomi.AtPosition(1, u), Atomi.AtPosition(2, u), Atomi.AtPosition(3, u)};
}

// The numbered map written beside the project (nothing without one).
void NumberedMap(int32_t number) {
    if (!Trimmed(DataSectionContext.BinStem).empty()) WriteNumberedMap(Mappa.MapCurrent.data(), number);
}

// The grid and cell constants of the corrections.
void SetCorrectionConstants() {
    auto& T = RippleCorrection;
    const auto& g = MapGrids.MapGrid;
    const auto& c = CrystalData;
    const float rad = std::numbers::pi_v<float> / 180.0f;
    for (std::size_t a = 0; a < 3; ++a) {
        const float edge = c.cell(a + 1);
        T.GridPerAngstrom[a] = edge > 0 ? static_cast<float>(g[a]) / edge : 0.0f;
        T.CellCosines[a] = std::cos(c.cell(a + 4) * rad);
        T.GridStep[a] = g[a] > 0 ? 1.0f / static_cast<float>(g[a]) : 0.0f;
    }
}

// Inversion of the current map into new phases and calculated amplitudes
// of reflections 1..n; the weights are kept.
void InvertKeepingWeights(int32_t n) {
    auto& R = Riflessi;
    std::vector<float> kept(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) kept[static_cast<std::size_t>(i - 1)] = R.phaseWeight(i);
    MapModification.MapModificationType = 0;
    ModifyMapAndInvert(R.phaseCurrent, R.fCalc, n);
    for (int32_t i = 1; i <= n; ++i) R.phaseWeight(i) = kept[static_cast<std::size_t>(i - 1)];
}

// p peaks of the current map into the atom list, each with species code
// 10000; labels over all of them.
void SearchPeaks(int32_t n, int32_t p, int32_t& status) {
    FourierSetup.PeakCountTable[0] = static_cast<float>(p);
    PeakSearchSettings.RecycleCycle = 0;
    int32_t count = n;
    status = 0;
    SearchMapPeaks(-1, 0, count, status);
    for (int32_t i = 1; i <= AtomTotal(); ++i) Atomi.AtCode(static_cast<std::size_t>(i)) = 10000;
}

void LabelAndCompare(int32_t n) {
    if (AtomTotal() > 0) AssignAtomLabels(1, AtomTotal());
    CompareWithReferenceStructure(1, n);
}

// Peaks 1..m take the species code and B of the nearest atom of the
// correction-map atom list (the first of equal distances).
void TransferSpecies(int32_t m) {
    const auto& S = SymmetryData;
    const auto& list = CorrectionAtoms.atoms;
    const int32_t atoms = std::min(m, AtomTotal());
    const int32_t listed = std::min<int32_t>(m, static_cast<int32_t>(list.size()));
    const int centrings = std::max(1, LatticeCentringCount(latticeType));
    const int ops = std::max(1, S.opCount);
    Vec3f diff;
    for (int32_t i = 1; i <= atoms; ++i) {
        const Vec3f x = PositionOf(i);
        float best = 99999.9f;
        int32_t bestJ = 0;
        for (int c = 1; c <= centrings; ++c)
            for (int h = 0; h <= (S.centro == 1 ? 1 : 0); ++h)
                for (int o = 1; o <= ops; ++o) {
                    const Vec3f image = ApplySymmetry(x, o, h == 0 ? 1.0f : -1.0f, c);
                    for (int32_t j = 1; j <= listed; ++j) {
                        const auto& r = list[static_cast<std::size_t>(j - 1)].row;
                        const float d = ShortestDistance(image, Vec3f(r[0], r[1], r[2]), diff);
                        if (d < best) best = d, bestJ = j;
                    }
                }
        if (bestJ == 0) continue;
        const auto& a = list[static_cast<std::size_t>(bestJ - 1)];
        Atomi.AtCode(static_cast<std::size_t>(i)) = a.code;
        Atomi.AtBiso(static_cast<std::size_t>(i)) = a.b;
    }
}

// The ripple correction of the working map around the light atoms 1..m.
void CorrectLightPeaks(int32_t m) {
    auto& T = RippleCorrection;
    if (ReflectionCounts.PhasesPresent > 0) WriteListing(" ***  PERFORMING MAP CORRECTION ...  ***");
    for (int32_t i = 1; i <= std::min(m, AtomTotal()); ++i) {
        const auto u = static_cast<std::size_t>(i);
        if (SpeciesZOfCode(Atomi.AtCode(u)) > 8) continue;
        std::array<float, 3> position{Atomi.AtPosition(1, u), Atomi.AtPosition(2, u), Atomi.AtPosition(3, u)};
        float height = Atomi.AtPosition(4, u);
        T.Radius = LightAtomCorrectionRadius(NearestOwnImageDistance(position), T.RadiusKept);
        AddPeakRippleCorrection(position, height, 0.85f);
    }
}

// The end of a correction: the radius back, the maps and work rows released.
void ReleaseCorrectionWork() {
    auto& T = RippleCorrection;
    T.Radius = T.RadiusKept;
    AllocMappaCorrezione(2);
    auto& c = CorrMod;
    if (c.GridValues1.allocated()) {
        c.GridValues1.Release();
        if (c.GridValues2.allocated()) {
            c.GridValues2.Release();
            if (c.GridPairs.allocated()) {
                c.GridPairs.Release();
                CorrectionAtoms.widthsHeld = false;
            }
        }
    }
}

void CopyMap(Grid3& from, Grid3& to) {
    std::copy(from.data(), from.data() + std::min(from.size(), to.size()), to.data());
}

// Set-up of both corrections: the constants, the maps, the working copy.
bool StartCorrection() {
    if (!Mappa.MapCurrent.allocated()) return false;
    SetCorrectionConstants();
    AllocMappaCorrezione(1);
    auto& work = MappaCorrezione.CorrectionMap2;
    work.fill(0.0f);
    CopyMap(Mappa.MapCurrent, work);
    return true;
}

// The corrected working map becomes the current map (map 20) and is inverted.
void FinishCorrectionPass(int32_t n) {
    CopyMap(MappaCorrezione.CorrectionMap2, Mappa.MapCurrent);
    WriteListing(" ***  DOPO MAPCORRECTION  *** ");
    NumberedMap(20);
    InvertKeepingWeights(n);
}

} // namespace

float NearestOwnImageDistance(const std::array<float, 3>& position) {
    const auto& S = SymmetryData;
    const int centrings = std::max(1, LatticeCentringCount(latticeType));
    const int ops = std::max(1, S.opCount);
    const Vec3f x(position[0], position[1], position[2]);
    Vec3f diff;
    float best = 99999.9f;
    for (int c = 1; c <= centrings; ++c)
        for (int h = 0; h <= (S.centro == 1 ? 1 : 0); ++h)
            for (int o = 1; o <= ops; ++o) {
                const float d = ShortestDistance(x, ApplySymmetry(x, o, h == 0 ? 1.0f : -1.0f, c), diff);
                if (d > 1.0e-5f && d < best) best = d;
            }
    return best;
}

float LightAtomCorrectionRadius(float dmin, float kept) { return dmin < kept ? 0.5f * dmin : kept; }

void CorrectionAtomsFromModel() {
    auto& list = CorrectionAtoms.atoms;
    list.assign(static_cast<std::size_t>(AtomTotal()), CorrectionAtom{});
    for (int32_t i = 1; i <= AtomTotal(); ++i) {
        const auto u = static_cast<std::size_t>(i);
        auto& a = list[u - 1];
        for (std::size_t c = 0; c < 5; ++c) a.row[c] = Atomi.AtPosition(c + 1, u);
        a.b = Atomi.AtBiso(u);
        a.code = Atomi.AtCode(u);
    }
    CorrectionAtoms.widthsHeld = true;
}

void MapCorrection_Driver(int32_t n, int32_t m, int32_t p, int32_t& status) {
    auto& R = Riflessi;
    n = std::min<int32_t>(n, static_cast<int32_t>(R.phaseWeight.size()));
    if (n < 1 || !Mappa.MapCurrent.allocated()) return;
    if (ReflectionCounts.PhasesPresent == 1 && MapCorrectionServices.ShiftPhasesToReferenceOrigin)
        MapCorrectionServices.ShiftPhasesToReferenceOrigin(n);
    Array1<float> coef(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) coef(i) = R.eObs(i) * R.phaseWeight(i);
    FillFftBox(coef, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    NumberedMap(10);
    InvertKeepingWeights(n);
    PhaseErrorVsReference(-888, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), n, 0, &R.phaseWeight(1), 1);
    NumberedMap(15);
    MapCorrection_Peaks(n, m, p, status);
}

void MapCorrection_Peaks(int32_t n, int32_t m, int32_t p, int32_t& status) {
    n = std::min<int32_t>(n, static_cast<int32_t>(Riflessi.phaseWeight.size()));
    if (n < 1 || !StartCorrection()) return;
    SearchPeaks(n, p, status);
    TransferSpecies(m);
    CopyMap(Mappa.MapCurrent, MappaCorrezione.CorrectionMap2);
    LabelAndCompare(n);
    CorrectLightPeaks(m);
    FinishCorrectionPass(n);
    SearchPeaks(n, p, status);
    TransferSpecies(m);
    LabelAndCompare(n);
    ReleaseCorrectionWork();
}

void MapCorrection_Gauss(int32_t n, int32_t m, int32_t p, int32_t& status) {
    n = std::min<int32_t>(n, static_cast<int32_t>(Riflessi.phaseWeight.size()));
    if (n < 1 || !StartCorrection()) return;
    SearchPeaks(n, p, status);
    if (AtomTotal() > 0) AssignAtomLabels(1, AtomTotal());
    // The first m peaks replace the first m atoms of the correction-map list.
    auto& list = CorrectionAtoms.atoms;
    const int32_t taken = std::min(m, AtomTotal());
    if (static_cast<int32_t>(list.size()) < taken) list.resize(static_cast<std::size_t>(taken));
    for (int32_t i = 1; i <= taken; ++i) {
        const auto u = static_cast<std::size_t>(i);
        auto& a = list[u - 1];
        for (std::size_t c = 0; c < 5; ++c) a.row[c] = Atomi.AtPosition(c + 1, u);
        a.code = Atomi.AtCode(u);
        a.b = Atomi.AtBiso(u);
    }
    CompareWithReferenceStructure(1, n);
    CorrectionPassCounter = 1;
    // The ripple correction.
    CorrectLightPeaks(m);
    FinishCorrectionPass(n);
    SearchPeaks(n, p, status);
    LabelAndCompare(n);
    // The Gaussian pass.
    MappaCorrezione.CorrectionMap1.fill(0.0f);
    if (ReflectionCounts.PhasesPresent > 0) WriteListing(" ***  APPLYING GAUSSIAN MODIFICATION ...  ***");
    for (int32_t i = 1; i <= std::min(m, AtomTotal()); ++i) {
        const auto u = static_cast<std::size_t>(i);
        const int32_t z = SpeciesZOfCode(Atomi.AtCode(u));
        const int32_t k = std::abs(Atomi.AtCode(u)) / 10000;
        const float radius = k >= 1 && k <= CrystalData.nSpecies ? CrystalData.speciesCovRadius(static_cast<std::size_t>(k)) : 0.0f;
        if (z > 8 || radius > 0.8f) continue;
        const std::array<float, 3> position{FractionalPart(Atomi.AtPosition(1, u)), FractionalPart(Atomi.AtPosition(2, u)),
                                            FractionalPart(Atomi.AtPosition(3, u))};
        const float height = Atomi.AtPosition(4, u);
        WriteListing(ListWrite({"CONSIDERING ATOM", i, position[0], position[1], position[2], height}));
        if (height < 0) WriteListing(ListWrite({"ERROR, ATOM", i, height}));
        GaussianModification(i, position, height, RippleCorrection.Sigma1);
    }
    Mappa.MapCurrent.fill(0.0f);
    CopyMap(MappaCorrezione.CorrectionMap2, Mappa.MapCurrent);
    InvertKeepingWeights(n);
    SearchPeaks(n, p, status);
    LabelAndCompare(n);
    ++CorrectionPassCounter;
    ReleaseCorrectionWork();
}

bool GaussianModification(int32_t i, std::array<float, 3> position, float height, float width) {
    auto& T = RippleCorrection;
    const auto& S = SymmetryData;
    const auto& g = MapGrids.MapGrid;
    Grid3& work = MappaCorrezione.CorrectionMap2;
    Grid3& model = MappaCorrezione.CorrectionMap1;
    for (float& x : position) x = FractionalPart(x);
    SetCorrectionConstants();
    std::array<int32_t, 3> at{};
    if (!MoveToLocalMaximum(position, at, height)) return false;
    T.HalfWidth = width;
    const float reach = T.FirstNegativeDistance > 0 ? T.FirstNegativeDistance : 2.0f * std::max(width, 0.1f);
    if (ReflectionCounts.PhasesPresent == 1 && i == 1) WriteListing(ListWrite({" Gaussiana - alim", reach, height, width}));
    // The grid points within reach of every image, with their distances.
    struct Point {
        std::size_t index;
        float r2;
    };
    std::vector<Point> points;
    const int centrings = std::max(1, LatticeCentringCount(latticeType));
    const int ops = std::max(1, S.opCount);
    const Vec3f x(position[0], position[1], position[2]);
    Vec3f diff;
    for (int c = 1; c <= centrings; ++c)
        for (int h = 0; h <= (S.centro == 1 ? 1 : 0); ++h)
            for (int o = 1; o <= ops; ++o) {
                const Vec3f raw = ApplySymmetry(x, o, h == 0 ? 1.0f : -1.0f, c);
                const Vec3f e(FractionalPart(raw(1)), FractionalPart(raw(2)), FractionalPart(raw(3)));
                std::array<int32_t, 3> lo{}, hi{};
                for (std::size_t a = 0; a < 3; ++a) {
                    const float centre = static_cast<float>(g[a]) * e(static_cast<int>(a) + 1);
                    const float steps = T.GridPerAngstrom[a] * reach;
                    lo[a] = static_cast<int32_t>(std::floor(centre - steps));
                    hi[a] = static_cast<int32_t>(std::ceil(centre + steps));
                }
                for (int32_t k = lo[2]; k <= hi[2]; ++k)
                    for (int32_t j = lo[1]; j <= hi[1]; ++j)
                        for (int32_t ii = lo[0]; ii <= hi[0]; ++ii) {
                            const int32_t wi = ((ii % g[0]) + g[0]) % g[0], wj = ((j % g[1]) + g[1]) % g[1],
                                          wk = ((k % g[2]) + g[2]) % g[2];
                            const Vec3f q(static_cast<float>(wi) / static_cast<float>(g[0]), static_cast<float>(wj) / static_cast<float>(g[1]),
                                          static_cast<float>(wk) / static_cast<float>(g[2]));
                            const float d = ShortestDistance(e, q, diff);
                            if (d > reach) continue;
                            const std::size_t index = static_cast<std::size_t>(wi) +
                                                      static_cast<std::size_t>(g[0]) *
                                                          (static_cast<std::size_t>(wj) + static_cast<std::size_t>(g[1]) * static_cast<std::size_t>(wk));
                            points.push_back({index, d * d});
                        }
            }
    // Least squares of ln rho = ln a - c r^2 over the positive points.
    double s[2][2] = {{0, 0}, {0, 0}}, t[2] = {0, 0};
    int used = 0;
    for (const Point& pt : points) {
        const float rho = work.data()[pt.index];
        if (!(rho > 0)) continue;
        const double y = std::log(static_cast<double>(rho)), u = -static_cast<double>(pt.r2);
        s[0][0] += 1, s[0][1] += u, s[1][1] += u * u, t[0] += y, t[1] += u * y;
        ++used;
    }
    if (used < 2) return false;
    float a[4] = {static_cast<float>(s[0][0]), static_cast<float>(s[0][1]), static_cast<float>(s[0][1]), static_cast<float>(s[1][1])};
    int32_t pivot[2] = {0, 0}, status = 0;
    float parity = 1;
    LuDecomposition(a, 2, 2, pivot, parity, status);
    if (status != 0) return false;
    // Forward and back substitution on the row-permuted right-hand side.
    float b[2] = {static_cast<float>(t[0]), static_cast<float>(t[1])};
    for (int r = 0; r < 2; ++r) std::swap(b[r], b[pivot[r]]);
    b[1] -= a[1] * b[0];
    b[1] /= a[3];
    b[0] = (b[0] - a[2] * b[1]) / a[0];
    const float amplitude = std::exp(b[0]), c = b[1];
    if (!(c > 0) || !std::isfinite(amplitude)) return false;
    T.HalfWidth = std::sqrt(std::log(2.0f) / c);
    for (const Point& pt : points) {
        const float value = amplitude * std::exp(-c * pt.r2);
        work.data()[pt.index] = value;
        model.data()[pt.index] = value;
    }
    return true;
}

void SubtractModelMap(int32_t n, int32_t& q, int32_t mode, float w) {
    Grid3& current = Mappa.MapCurrent;
    const auto& g = MapGrids.MapGrid;
    if (!current.allocated()) return;
    const std::size_t points = current.size();
    const std::vector<float> reserve(current.data(), current.data() + points);
    float lo = 0, hi = 0, mean = 0, sigma0 = 0;
    MapStatisticsByFlag(0, g[0], g[1], g[2], lo, hi, mean, sigma0, current.data());
    WriteListing(FortranWrite("(A,4F15.3)", {std::string("mappa def     "), lo, hi, mean, sigma0}));
    const int32_t n0 = AtomTotal();
    n = std::clamp(n, 0, n0);
    AtomCounts.AtomCount = n;
    // The model map lives in the correction maps; a call without them has
    // them for its own duration.
    const bool own = !MappaCorrezione.CorrectionMap1.allocated();
    if (own) AllocMappaCorrezione(1);
    Grid3& model = MappaCorrezione.CorrectionMap1;
    model.fill(0.0f);
    if (mode != 0) {
        for (int32_t k = 1; k <= n; ++k) {
            const auto u = static_cast<std::size_t>(k);
            GaussianModification(k, {Atomi.AtPosition(1, u), Atomi.AtPosition(2, u), Atomi.AtPosition(3, u)}, Atomi.AtPosition(4, u), w);
        }
    } else {
        std::vector<std::array<float, 5>> rows(static_cast<std::size_t>(n));
        std::vector<float> b(static_cast<std::size_t>(n));
        std::vector<int32_t> codes(static_cast<std::size_t>(n));
        for (int32_t k = 1; k <= n; ++k) {
            const auto u = static_cast<std::size_t>(k);
            for (std::size_t c = 0; c < 5; ++c) rows[u - 1][c] = Atomi.AtPosition(c + 1, u);
            b[u - 1] = Atomi.AtBiso(u), codes[u - 1] = Atomi.AtCode(u);
        }
        // The density of the kept atoms goes to the model map, the one the
        // subtraction reads.
        MapFromAtoms(0.0f, 2.5f, n, rows, b, codes, model.data());
    }
    auto& saved = SavedAtomList.atoms;
    saved.assign(static_cast<std::size_t>(n), CorrectionAtom{});
    for (int32_t k = 1; k <= n; ++k) {
        const auto u = static_cast<std::size_t>(k);
        for (std::size_t c = 0; c < 5; ++c) saved[u - 1].row[c] = Atomi.AtPosition(c + 1, u);
        saved[u - 1].b = Atomi.AtBiso(u), saved[u - 1].code = Atomi.AtCode(u);
    }
    WriteListing(ListWrite({"ciclo", 1}));
    float mlo = 0, mhi = 0, meanA = 0, sigmaA = 0;
    MapStatisticsByFlag(0, g[0], g[1], g[2], mlo, mhi, meanA, sigmaA, model.data());
    const float factor = sigmaA > 0 ? sigma0 / sigmaA : 0.0f;
    current.fill(0.0f);
    for (std::size_t p = 0; p < points; ++p) current.data()[p] = reserve[p] - (model.data()[p] - meanA) * factor;
    if (own) AllocMappaCorrezione(2);
    const int32_t dropped = n0 - n;
    WriteListing(ListWrite({"occhio", n0, n, dropped}));
    if (dropped >= 21) {
        AtomCounts.AtomCount = dropped;
        FourierSetup.PeakCountTable[0] = static_cast<float>(dropped);
        PeakSearchSettings.RecycleCycle = 0;
        int32_t status = 0;
        SearchMapPeaks(-1, 1, q, status);
        const int32_t found = status == 0 ? std::clamp<int32_t>(AtomCounts.AtomCount, 0, static_cast<int32_t>(Atomi.Columns()) - n) : 0;
        WriteListing(ListWrite({"sono qui", found, n0, n, dropped}));
        for (int32_t k = 1; k <= found; ++k) {
            const auto u = static_cast<std::size_t>(k);
            CorrectionAtom a;
            for (std::size_t c = 0; c < 5; ++c) a.row[c] = Atomi.AtPosition(c + 1, u);
            a.b = ReflectionCounts.WilsonB;
            a.code = 10000;
            saved.push_back(a);
        }
        AtomCounts.AtomCount = n + found;
        for (int32_t k = 1; k <= n + found; ++k) {
            const auto u = static_cast<std::size_t>(k);
            const CorrectionAtom& a = saved[u - 1];
            for (std::size_t c = 0; c < 5; ++c) Atomi.AtPosition(c + 1, u) = a.row[c];
            Atomi.AtBiso(u) = a.b, Atomi.AtCode(u) = a.code;
        }
    }
    std::copy(reserve.begin(), reserve.end(), current.data());
}

} // namespace vek
