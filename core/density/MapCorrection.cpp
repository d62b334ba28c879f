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
#include <functional>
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
        std::array<float, 3> at = position;
        float density = height;
        GaussianPeakModification(i, at, density, RippleCorrection.Sigma1);
    }
    Mappa.MapCurrent.fill(0.0f);
    CopyMap(MappaCorrezione.CorrectionMap2, Mappa.MapCurrent);
    InvertKeepingWeights(n);
    SearchPeaks(n, p, status);
    LabelAndCompare(n);
    ++CorrectionPassCounter;
    ReleaseCorrectionWork();
}

bool GaussianPeakModification(int32_t ordinal, std::array<float, 3>& position, float& peakDensity, float startWidth) {
    auto& T = RippleCorrection;
    Grid3& work = MappaCorrezione.CorrectionMap2;
    Grid3& model = MappaCorrezione.CorrectionMap1;
    if (!work.allocated() || !model.allocated()) return false;
    SetCorrectionConstants();
    const float r = T.FirstNegativeDistance;
    if (ReflectionCounts.PhasesPresent == 1 && ordinal == 1) WriteListing(ListWrite({" Gaussiana - alim", r}));
    for (float& x : position) x = FractionalPart(x);
    std::array<int32_t, 3> at{};
    peakDensity = 0;
    if (!MoveToLocalMaximum(position, at, peakDensity)) return false;
    const float rho0 = peakDensity;
    T.HalfWidth = startWidth;
    // The grid points within r of every equivalent of the peak, each with
    // its distance, in the same order for the sampling and the writing.
    auto forEachPoint = [&](const std::function<void(std::size_t index, float d)>& visit) {
        ForEachGridPointNearImages(position, r, visit);
    };
    // The radial profile: samples sorted by distance, equal distances
    // merged pairwise into their running mean.
    std::vector<std::array<float, 2>> rows;
    forEachPoint([&](std::size_t index, float d) { rows.push_back({d, work.data()[index]}); });
    auto byDistance = [](const std::array<float, 2>& a, const std::array<float, 2>& b) { return a[0] < b[0]; };
    std::stable_sort(rows.begin(), rows.end(), byDistance);
    const int32_t n = static_cast<int32_t>(rows.size());
    bool marked = false;
    for (int32_t b = 0, i = 1; i < n; ++i) {
        auto& base = rows[static_cast<std::size_t>(b)];
        auto& row = rows[static_cast<std::size_t>(i)];
        if (std::abs(row[0] - base[0]) < 0.001f) {
            base[1] = 0.5f * (base[1] + row[1]);
            row[0] = 1000.0f;
            marked = true;
        } else {
            b = i;
        }
    }
    std::stable_sort(rows.begin(), rows.end(), byDistance);
    int32_t m = 0;
    if (marked)
        for (int32_t i = 1; i <= n; ++i)
            if (rows[static_cast<std::size_t>(i - 1)][0] > 100.0f) {
                m = i - 1;
                break;
            }
    auto d = [&](int32_t i) { return rows[static_cast<std::size_t>(i - 1)][0]; };
    auto rho = [&](int32_t i) { return rows[static_cast<std::size_t>(i - 1)][1]; };
    int32_t k = 0, i0 = 0, i1 = 0;
    for (int32_t i = 1; i <= m && i0 == 0; ++i)
        if (rho(i) < 1.0e-10f) i0 = i;
    if (i0 > 1) {
        k = i0 - 1;
    } else {
        for (int32_t i = 1; i <= m && i1 == 0; ++i)
            if (d(i) > r) i1 = i;
        k = i1 > 0 ? i1 - 1 : m;
    }
    if (k == 0) {
        WriteListing(ListWrite({"PROBLEM ... isav ", k}));
        return false;
    }
    float rhoMax = -std::numeric_limits<float>::max();
    for (int32_t i = 1; i <= k; ++i) rhoMax = std::max(rhoMax, rho(i));
    if (d(k) < 1.0e-10f || rhoMax <= 1.0e-10f) return false;
    // Start values and the weighted least-squares fit of A and sigma.
    const float root2Pi = std::sqrt(2.0f * std::numbers::pi_v<float>);
    float sigma = startWidth;
    for (int32_t i = 1; i <= k; ++i)
        if (rho(i) < 0.5f * rhoMax) {
            if (i - 1 > 1) sigma = d(i - 1);
            break;
        }
    float amplitude = root2Pi * sigma * rho0;
    float best = 9999999.0f, previous = sigma;
    for (int iteration = 1; iteration <= 10; ++iteration) {
        double n11 = 0, n12 = 0, n22 = 0, b1 = 0, b2 = 0;
        for (int32_t i = 1; i <= k; ++i) {
            if (!(rho(i) > 1.0e-10f)) continue;
            const double w = 1.0 / rho(i);
            const double e = std::exp(-static_cast<double>(d(i)) * d(i) / (2.0 * sigma * sigma));
            const double gA = e / (root2Pi * sigma);
            const double rc = amplitude * gA;
            const double gS = rc * (static_cast<double>(d(i)) * d(i) / (sigma * sigma) - 1.0) / sigma;
            const double delta = rho(i) - rc;
            n11 += w * gA * gA, n12 += w * gA * gS, n22 += w * gS * gS, b1 += w * delta * gA, b2 += w * delta * gS;
        }
        float a[4] = {static_cast<float>(n11), static_cast<float>(n12), static_cast<float>(n12), static_cast<float>(n22)};
        int32_t pivot[2] = {0, 1}, status = 0;
        float parity = 1;
        LuDecomposition(a, 2, 2, pivot, parity, status);
        if (status == 0) {
            float y[2] = {static_cast<float>(b1), static_cast<float>(b2)};
            for (int row = 0; row < 2; ++row) std::swap(y[row], y[pivot[row]]);
            y[1] -= a[1] * y[0];
            const float dS = y[1] / a[3];
            const float dA = (y[0] - a[2] * dS) / a[0];
            const float a2 = amplitude + dA, s2 = sigma + dS;
            if (a2 > 0.1f && s2 > 0.05f && s2 < 1.1f * previous) amplitude = a2, sigma = s2;
        }
        double num = 0, den = 0;
        for (int32_t i = 1; i <= k; ++i) {
            const double rc = amplitude / (root2Pi * sigma) * std::exp(-static_cast<double>(d(i)) * d(i) / (2.0 * sigma * sigma));
            num += std::abs(rho(i) - rc), den += rho(i);
        }
        const auto residual = static_cast<float>(den != 0 ? num / den : 0.0);
        if (!(residual < best)) break;
        best = residual, previous = sigma;
    }
    // The sharpened Gaussian written into the working and the model map.
    const float sigmaW = 0.8f * sigma;
    const float amplitudeW = 0.9f * root2Pi * sigma * rho0;
    T.HalfWidth = sigmaW;
    const float dk = d(k);
    forEachPoint([&](std::size_t index, float dist) {
        if (dist > dk) return;
        const float v = amplitudeW / (root2Pi * sigmaW) * std::exp(-dist * dist / (2.0f * sigmaW * sigmaW));
        work.data()[index] = v;
        model.data()[index] = v;
    });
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
            std::array<float, 3> position{Atomi.AtPosition(1, u), Atomi.AtPosition(2, u), Atomi.AtPosition(3, u)};
            float height = Atomi.AtPosition(4, u);
            GaussianPeakModification(k, position, height, w);
        }
    } else {
        // The density of the kept atoms goes to the model map, the one the
        // subtraction reads.
        MapFromModelAtoms(n, model.data());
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
