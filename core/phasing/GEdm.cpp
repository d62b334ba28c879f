#include "core/phasing/GEdm.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/OriginEquivalentPositions.h"
#include "core/density/WeightBalance.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapInversion.h"
#include "core/maps/MapModification.h"
#include "core/maps/MapStatistics.h"
#include "core/maps/PeakSearch.h"
#include "core/phasing/DsrSigmaA.h"
#include "core/phasing/DsrState.h"
#include "core/phasing/DsrWeights.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/util/BinnedFits.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vek {

GEdmServicesBlock GEdmServices;
GEdmStateBlock GEdmState;

void SetCentrosymmetricP1(int32_t mode) {
    auto& S = SymmetryData;
    if (mode == 1) {
        S.opCount = 1;
        S.rot(1) = Mat3i::Identity();
        S.trans(1) = Vec3f(0, 0, 0);
        S.centro = 1;
        CompactSymmetryRotations();
        S.generalPositionCount = static_cast<int32_t>(2.0f * S.latticeMultiplicity);
    } else {
        int status = 0;
        InterpretSpaceGroupSymbol(status);
    }
}

struct CentrosymmetricP1Scope::Saved {
    SymmetryDataBlock symmetry;
    std::vector<int32_t> codes;
};

CentrosymmetricP1Scope::CentrosymmetricP1Scope(int32_t n) : saved_(new Saved{SymmetryData, {}}) {
    auto& c = Riflessi.phaseCode;
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(c.size()));
    saved_->codes.assign(c.data(), c.data() + n);
    SetCentrosymmetricP1(1);
    for (int32_t i = 1; i <= n; ++i) c(static_cast<std::size_t>(i)) = 1;
}

CentrosymmetricP1Scope::~CentrosymmetricP1Scope() {
    // The structure's own symmetry, exactly as it was (the interpreted
    // symbol would give the same tables, and leave the other words alone).
    SymmetryData = saved_->symmetry;
    auto& c = Riflessi.phaseCode;
    const std::size_t n = std::min(saved_->codes.size(), c.size());
    std::copy(saved_->codes.begin(), saved_->codes.begin() + static_cast<std::ptrdiff_t>(n), c.data());
    delete saved_;
}

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// The columns one G-EDM run works on, reflections 1..n.
struct Columns {
    int32_t n = 0;
    bool test = false;          // reference phases known: the tables and comparisons
    int32_t sizeClass = 2;
    Array1<float>* ecalc = nullptr;   // A, the calculated moduli
    Array1<float>* mapCoef = nullptr;
    Array1<float>* weightAlt = nullptr;
    std::function<bool()> sigmaAWeights; // size classes 4 to 7: new weights, the arguments in SigmaAColumnA
    // Correlation of the map of reflections 1..n with the reference map
    // (test mode); unset: -99.9.
    std::function<float(int32_t n)> referenceCc;
    float ReferenceCc(int32_t count) const { return referenceCc ? referenceCc(count) : -99.9f; }
};

std::vector<float> SortedDescending(const float* v, int32_t n) {
    std::vector<float> s(v, v + std::max(n, 0));
    std::sort(s.begin(), s.end(), std::greater<float>());
    return s;
}

// x(1..n) carried onto the distribution of y(1..n) by equal-count bins of
// at least minPerBin values.
void MatchOnto(std::vector<float>& x, const std::vector<float>& y, int32_t n, int32_t minPerBin) {
    const int32_t bins = std::min(n / std::max(minPerBin, 1), 498);
    EqualCountBinFit(std::span<float>(x.data(), U(n)), std::span<const float>(y.data(), U(n)), n, std::max(bins, 1),
                     minPerBin, 1);
}

void Table(const Columns& c, const std::string& label, const float* values, const Array1<int32_t>& phases,
           const float* weights, int request) {
    if (!c.test || c.n < 1) return;
    auto& R = Riflessi;
    std::string l = label;
    l.resize(11, ' ');
    PherrDisNew(l, values, &R.hkl(1, 1), &R.phaseCode(1), c.n, 0, &phases(1), &R.phase2(1), weights, 10, 0.0f, request);
}

void Compare(const Columns& c, int code, const Array1<int32_t>& phases, const float* weights) {
    if (!c.test || c.n < 1) return;
    auto& R = Riflessi;
    PhaseErrorVsReference(code, &R.phaseCode(1), &R.hkl(1, 1), &phases(1), &R.phase2(1), c.n, 0, weights, 1);
}


void PrintLargest(const std::string& head, int32_t count, const float* values, int32_t n, bool minimum) {
    WriteListing(ListWrite({count, head}));
    const std::vector<float> s = SortedDescending(values, n);
    for (int32_t k = 0; k < count && k < n; k += 10) {
        std::string line;
        for (int32_t j = k; j < std::min({k + 10, count, n}); ++j) line += FormatF(s[U(j)], 7, 3);
        WriteListing(line);
    }
    if (minimum && n >= 1) WriteListing(FortranWrite("(A,F10.5)", {std::string("minimo = "), s[U(n - 1)]}));
}

void MapCoefficientsToBox(const Array1<float>& coef, Array1<int32_t>& phases, int32_t n, int32_t phaseless) {
    FillFftBox(coef, phases, n, phaseless, Mappa.MapCurrent, MapFftPlans.Main);
}

void SetModification(int32_t type, float perc, float percNeg) {
    auto& M = MapModification;
    M.MapModificationType = type;
    M.PercMap = perc;
    if (percNeg >= 0) M.PercMap_Neg = percNeg;
}

// The default size of the strong set: the reflections before the first
// |E| below 1.2.
int32_t DefaultStrongCount(int32_t n) {
    if (n < 1) return 0;
    for (int32_t i = 1; i <= n; ++i)
        if (Riflessi.eObs(U(i)) < 1.2f) return i - 1;
    return n;
}

bool Refuse(const std::string& what) {
    WriteListing(" G-EDM: " + what + "; the step is not run.");
    return true;
}

// Counts a G-EDM run cannot work with.
bool BadCounts(int32_t n, int32_t strong, int32_t strongLimit, int32_t keepRank) {
    if (n < 30) return Refuse("fewer than 30 reflections (" + std::to_string(n) + ")");
    if (strong < 10) return Refuse("strong set of " + std::to_string(strong) + " reflections, at least 10 are needed");
    if (strong > strongLimit) return Refuse("strong set of " + std::to_string(strong) + " reflections exceeds " + std::to_string(strongLimit));
    if (keepRank < 1 || keepRank > n) return Refuse("weight rank " + std::to_string(keepRank) + " outside 1.." + std::to_string(n));
    return false;
}

void MapFourierLine(int32_t k, float cc) {
    WriteListing(FortranWrite("(/,' ',15('-'),' Mappa Fourier # ',I2,' CC_MAP=',F6.3,' ',15('-'),/)", {k, cc}));
}

void FinalLine(int32_t k, float cc) {
    WriteListing(FortranWrite("(/,I5,' GEDM  MODULE FINAL CC_MAP =',F7.3,' ERR ',F5.2,' (',F5.2,')')",
                              {k, cc, PhaseErrorResult.MeanPhaseError, PhaseErrorResult.WeightedPhaseError}));
}

void CycleLine(int32_t r) { WriteListing(FortranWrite("(/,' ',25('-'),' Ciclo # ',I2,' ',25('-'),/)", {r})); }

// The map modification of the zero-phase syntheses: coefficients c of
// reflections 1..n with every phase 0.
void ZeroPhaseSynthesis(const Array1<float>& coef, int32_t n, bool damp) {
    auto& phases = Riflessi.phaseCurrent;
    for (std::size_t i = 1; i <= phases.size(); ++i) phases(i) = 0;
    MapCoefficientsToBox(coef, phases, n, 1);
    if (damp) OriginEquivalentPositions(1);
}

// Weights of the first map of a cycle: |E|calc matched onto |E|obs (size
// classes 1 to 3; the matched values into ep) and the Bessel weights of
// scale Eobs Ep, or the sigmaA weights (larger structures). x receives the
// argument X.
void FirstWeights(const Columns& c, float scale, int32_t minPerBin, std::vector<float>& ep, std::vector<float>& x) {
    auto& R = Riflessi;
    const int32_t n = c.n;
    if (c.sizeClass < 4) {
        std::vector<float> a(U(n)), b(U(n));
        for (int32_t i = 1; i <= n; ++i) a[U(i - 1)] = (*c.ecalc)(U(i)), b[U(i - 1)] = R.eObs(U(i));
        MatchOnto(a, b, n, minPerBin);
        for (int32_t i = 1; i <= n; ++i) {
            ep[U(i - 1)] = a[U(i - 1)];
            x[U(i - 1)] = 2.0f * R.eObs(U(i)) * ep[U(i - 1)];
            R.phaseWeight(U(i)) = BesselRatio(scale * R.eObs(U(i)) * ep[U(i - 1)]);
        }
    } else {
        if (c.sigmaAWeights) c.sigmaAWeights();
        const auto& A = SigmaASettings.SigmaAColumnA;
        for (int32_t i = 1; i <= n; ++i) x[U(i - 1)] = U(i) <= A.size() ? A(U(i)) : 0.0f;
    }
}

// Weights below the keepRank-th largest become 0 (ties stay); the table
// "G-EDM 00" of test mode.
void CutWeights(const Columns& c, int32_t keepRank) {
    auto& R = Riflessi;
    const std::vector<float> s = SortedDescending(R.phaseWeight.data(), c.n);
    const float t = s[U(keepRank - 1)];
    for (int32_t i = 1; i <= c.n; ++i)
        if (R.phaseWeight(U(i)) < t) R.phaseWeight(U(i)) = 0;
    Table(c, "G-EDM 00", R.phaseWeight.data(), R.phaseCurrent, R.phaseWeight.data(), 0);
}

// The opening map of a pass: Eobs w at the current phases with 5 % of the
// grid kept, inverted into new phases (copied into phaseKeep) and moduli;
// then the weights and the arguments X (capped at cap for size classes 1
// to 3, 3X capped at 12 otherwise), the weights copied into kept, and the
// test-mode comparison (compareCode, 0 none) and tables.
void OpeningMap(const Columns& c, Array1<float>& coef, float scale, int32_t minPerBin, float cap, int compareCode,
                int weightTableRequest, Array1<int32_t>& phaseKeep, std::vector<float>& ep, std::vector<float>& x,
                std::vector<float>& kept) {
    auto& R = Riflessi;
    const int32_t n = c.n;
    for (int32_t i = 1; i <= n; ++i) coef(U(i)) = R.eObs(U(i)) * R.phaseWeight(U(i));
    MapCoefficientsToBox(coef, R.phaseCurrent, n, 0);
    SetModification(1, 0.05f, -1);
    ModifyMapAndInvert(R.phaseCurrent, *c.ecalc, n);
    for (int32_t i = 1; i <= n; ++i) phaseKeep(U(i)) = R.phaseCurrent(U(i));
    FirstWeights(c, scale, minPerBin, ep, x);
    if (compareCode != 0) Compare(c, compareCode, phaseKeep, R.phaseWeight.data());
    for (int32_t i = 1; i <= n; ++i) {
        float& v = x[U(i - 1)];
        v = c.sizeClass < 4 ? std::min(v, cap) : std::min(3.0f * v, 12.0f);
        kept[U(i - 1)] = R.phaseWeight(U(i));
    }
    Table(c, "X-Stat 0", x.data(), phaseKeep, R.phaseWeight.data(), 0);
    Table(c, "WT 0", R.phaseWeight.data(), phaseKeep, R.phaseWeight.data(), weightTableRequest);
}

Columns DsrColumns(DsrContext& ctx, int32_t n) {
    ctx.FitColumns();
    Columns c;
    c.n = n;
    c.test = ctx.Settings.TestMode != 0;
    c.sizeClass = ctx.Settings.SizeClass;
    c.ecalc = &ctx.Ecalc, c.mapCoef = &ctx.MapCoef, c.weightAlt = &ctx.WeightAlt;
    c.sigmaAWeights = [&ctx] {
        const Array1<float>* kept = SigmaASettings.CalcColumn;
        SigmaASettings.CalcColumn = &ctx.Ecalc;
        DsrSigmaAInputs(ctx);
        const bool ok = ComputeSigmaAWeights(-2, 0);
        SigmaASettings.CalcColumn = kept;
        return ok;
    };
    // The trial's own correlation with the reference map.
    if (ctx.Services.MapCorrelation)
        c.referenceCc = [&ctx](int32_t count) {
            float cc = -99.9f;
            ctx.Services.MapCorrelation(count, cc);
            return cc;
        };
    return c;
}

int32_t PhaseSetCount(const DsrContext& ctx) { return std::clamp(ctx.Settings.nActive, 0, DsrStoreCount()); }

} // namespace

int32_t G_EDM(DsrContext& ctx, int32_t& done, int32_t keepRank, int32_t& nStrong, int32_t stopAfter, float scale) {
    auto& R = Riflessi;
    const int32_t n = PhaseSetCount(ctx);
    if (nStrong < 0) nStrong = DefaultStrongCount(n);
    const int32_t S = nStrong;
    if (BadCounts(n, S, n / 2, keepRank)) return -1;
    Columns c = DsrColumns(ctx, n);
    auto& Ec = *c.ecalc;
    auto& coef = *c.mapCoef;
    done = 1;
    GEdmState.Reset();
    if (c.test) WriteListing(ListWrite({" ++++++++++ G-EDM Procedure ++++++++++"}));
    for (std::size_t i = 1; i <= Ec.size(); ++i) Ec(i) = 0;
    std::vector<float> ep(U(n), 0.0f), x(U(n), 0.0f), kept(U(n)), target(U(n)), newWeight(U(n)), selected(U(n), 0.0f);
    // 2. Only the largest weights enter the first map.
    CutWeights(c, keepRank);
    float cc = c.ReferenceCc(n);
    if (c.test) MapFourierLine(1, cc);
    // 4. The first map, modified and inverted.
    Array1<int32_t> phaseKeep(U(n));
    OpeningMap(c, coef, scale, S / 10, 12.0f, 1111, 0, phaseKeep, ep, x, kept);
    {
        CentrosymmetricP1Scope p1(n);
        // 8. The strong set: large |E|obs that agree with the expected value.
        const std::vector<float> sorted = SortedDescending(R.eObs.data(), n);
        float t = sorted[U(S - 1)];
        const float t2 = sorted[U(std::min(2 * S, n) - 1)];
        int32_t count = 0;
        auto scan = [&](bool agree) {
            count = 0;
            for (int32_t i = 1; i <= n && count < S; ++i) {
                const float e = R.eObs(U(i));
                const bool take = e > t && (!agree || 0.3f * e > std::abs(e - ep[U(i - 1)]));
                selected[U(i - 1)] = take ? 1.0f : 0.0f;
                count += take ? 1 : 0;
            }
        };
        for (;;) {
            scan(true);
            if (count >= S) break;
            t *= 0.9f;
            if (!(t2 <= t)) break;
        }
        if (count < S / 2) scan(false);
        GEdmState.strongMarked = count;
        // 9. Targets X' and the provisional weights.
        for (int32_t i = 1; i <= n; ++i) {
            float xv = 0, m = 0;
            InvertXD1(x[U(i - 1)], xv, m);
            const float sel = selected[U(i - 1)];
            target[U(i - 1)] = xv;
            coef(U(i)) = xv * m * sel;
            R.phaseWeight(U(i)) = m * sel;
            (*c.weightAlt)(U(i)) = m * sel;
        }
        Compare(c, 1122, phaseKeep, R.phaseWeight.data());
        Table(c, "X*D1(X)", target.data(), phaseKeep, R.phaseWeight.data(), 0);
        Table(c, "WT", R.phaseWeight.data(), phaseKeep, R.phaseWeight.data(), 0);
        // 10. P: the Patterson-like map of the strong E^2.
        Array1<float> pc(U(n));
        for (int32_t i = 1; i <= n; ++i) pc(U(i)) = 2.0f * R.eObs(U(i)) * R.eObs(U(i)) * selected[U(i - 1)];
        ZeroPhaseSynthesis(pc, n, true);
        SetModification(3, 0.3f, 0.1f);
        ModifyMapByPercentage();
        Grid3 pattSave = Mappa.MapCurrent;
        // 11. Cp: the targets.
        for (int32_t i = 1; i <= n; ++i) coef(U(i)) = target[U(i - 1)] * R.phaseWeight(U(i));
        if (c.test) CycleLine(1);
        ZeroPhaseSynthesis(coef, n, true);
        SetModification(3, 0.3f, 0.1f);
        ModifyMapByPercentage();
        // 12-13. Cq = P - Cp modified and folded positive, Cp2 = P - Cq inverted.
        float* m = Mappa.MapCurrent.data();
        const float* p = pattSave.data();
        const std::size_t points = Mappa.MapCurrent.size();
        for (std::size_t q = 0; q < points; ++q) m[q] = p[q] - m[q];
        ModifyMapByPercentage();
        for (std::size_t q = 0; q < points; ++q)
            if (m[q] < -1e-8f) m[q] = std::abs(m[q]);
        for (std::size_t q = 0; q < points; ++q) m[q] = p[q] - m[q];
        SetModification(1, 0.3f, -1);
        ModifyMapAndInvert(R.phaseCurrent, Ec, n);
        PrintLargest(" largest values for QnD1(Qn)", 20, Ec.data(), n, true);
        // 15. Qn matched onto the targets, new weights of the strong set.
        std::vector<float> a(U(n)), b(U(n));
        for (int32_t i = 1; i <= n; ++i) a[U(i - 1)] = Ec(U(i)), b[U(i - 1)] = target[U(i - 1)];
        MatchOnto(a, b, n, S / 10);
        for (int32_t i = 1; i <= n; ++i) {
            Ec(U(i)) = a[U(i - 1)];
            if (selected[U(i - 1)] > 0.5f) {
                float xv = 0, mw = 0;
                InvertXD1(Ec(U(i)), xv, mw);
                coef(U(i)) = xv;
                newWeight[U(i - 1)] = std::max(mw, 0.2f);
            } else {
                coef(U(i)) = 0, newWeight[U(i - 1)] = 0;
            }
        }
        Compare(c, 1133, phaseKeep, newWeight.data());
        Table(c, FortranWrite("('X*D1(X) ',I3)", {1}), Ec.data(), phaseKeep, newWeight.data(), 0);
        Table(c, FortranWrite("('WT      ',I3)", {1}), newWeight.data(), phaseKeep, newWeight.data(), 0);
        if (ctx.Settings.TestMode == 1) Compare(c, 1144, phaseKeep, newWeight.data());
        // 17. The phases of the first map; the strong set takes its new weights.
        for (int32_t i = 1; i <= n; ++i) {
            const float sel = selected[U(i - 1)];
            coef(U(i)) *= newWeight[U(i - 1)] * sel;
            R.phaseCurrent(U(i)) = phaseKeep(U(i));
            if (sel > 0.5f) kept[U(i - 1)] = newWeight[U(i - 1)];
            R.phaseWeight(U(i)) = kept[U(i - 1)];
        }
    }
    Compare(c, 1155, R.phaseCurrent, R.phaseWeight.data());
    Table(c, "WT n", R.phaseWeight.data(), phaseKeep, R.phaseWeight.data(), 0);
    cc = c.ReferenceCc(n);
    GEdmState.lastCc = cc;
    GEdmState.cyclesRun = 1;
    if (c.test) FinalLine(1, cc);
    return stopAfter == 1 ? 1 : 0;
}

int32_t G_EDM_CS(DsrContext& ctx, int32_t nCycles, int32_t& done, int32_t& nStrong, int32_t stopAfter, int32_t useStored) {
    auto& R = Riflessi;
    auto& C = ReflectionCounts;
    const int32_t phaseSet = PhaseSetCount(ctx);
    const int32_t n = useStored != 0 ? DsrStoreCount() : phaseSet;
    if (nStrong < 0) nStrong = phaseSet / 4;
    const int32_t S = nStrong;
    if (BadCounts(n, S, n, 1)) return -1;
    const int32_t nstr = std::max(ctx.Settings.nstr, 20);
    const int32_t binDivisor = std::max(nstr / 20, 1);
    // The generated-reflection count of the run, put back on every exit.
    struct GeneratedCount {
        int32_t saved;
        ~GeneratedCount() { ReflectionCounts.numbgen = saved; }
    } generated{C.numbgen};
    C.numbgen = useStored != 0 ? std::max(n - C.nrefl, 0) : 0;
    Columns c = DsrColumns(ctx, n);
    auto& Ec = *c.ecalc;
    auto& coef = *c.mapCoef;
    WriteListing(ListWrite({" ++++++++++ G-EDM Procedure ++++++++++"}));
    WriteListing(ListWrite({"         Procedura C.S. "}));
    done = 1;
    GEdmState.Reset();
    for (std::size_t i = 1; i <= Ec.size(); ++i) Ec(i) = 0;
    std::vector<float> ecCopy(U(n), 0.0f), x(U(n), 0.0f), first(U(n)), kept(U(n)), newWeight(U(n)), target(U(n));
    std::vector<float> fixedTarget(U(n), -99.0f), selected(U(n), 0.0f), trial(U(n));
    Array1<int32_t> phaseKeep(U(n)), indexList(U(n));
    Table(c, "G-EDM 00", R.phaseWeight.data(), R.phaseCurrent, R.phaseWeight.data(), 0);
    float cc = c.ReferenceCc(n);
    for (int32_t k = 1; k <= nCycles; ++k) {
        std::fill(selected.begin(), selected.end(), 0.0f);
        std::fill(fixedTarget.begin(), fixedTarget.end(), -99.0f);
        MapFourierLine(k, cc);
        for (int32_t i = 1; i <= n; ++i) coef(U(i)) = R.eObs(U(i)) * R.phaseWeight(U(i));
        MapCoefficientsToBox(coef, R.phaseCurrent, n, 0);
        SetModification(1, 0.05f, -1);
        ModifyMapAndInvert(R.phaseCurrent, Ec, n);
        for (int32_t i = 1; i <= n; ++i) {
            if (c.sizeClass < 4) Ec(U(i)) = std::min(Ec(U(i)), 4.5f);
            ecCopy[U(i - 1)] = Ec(U(i));
            phaseKeep(U(i)) = R.phaseCurrent(U(i));
        }
        if (c.sizeClass < 4) {
            for (int32_t i = 1; i <= n; ++i) x[U(i - 1)] = 2.0f * R.eObs(U(i)) * ecCopy[U(i - 1)];
            WeightsFromECalc(ctx, n, n, 0.5f, 1);
        } else {
            if (c.sigmaAWeights) c.sigmaAWeights();
            const auto& A = SigmaASettings.SigmaAColumnA;
            for (int32_t i = 1; i <= n; ++i) x[U(i - 1)] = std::min(3.0f * (U(i) <= A.size() ? A(U(i)) : 0.0f), 12.0f);
        }
        // 5. Later cycles keep the weight distribution of the first.
        if (k == 1) {
            for (int32_t i = 1; i <= n; ++i) first[U(i - 1)] = R.phaseWeight(U(i));
        } else {
            std::vector<float> w(R.phaseWeight.data(), R.phaseWeight.data() + n);
            const int32_t bins = std::min(n / binDivisor, 498);
            EqualCountBinFit(std::span<float>(w), std::span<const float>(first), n, std::max(bins, 1), 15, 1);
            for (int32_t i = 1; i <= n; ++i) R.phaseWeight(U(i)) = w[U(i - 1)];
        }
        for (int32_t i = 1; i <= n; ++i) kept[U(i - 1)] = R.phaseWeight(U(i));
        Table(c, "X-Stat 0", x.data(), phaseKeep, R.phaseWeight.data(), 0);
        Table(c, "WT 0", R.phaseWeight.data(), phaseKeep, R.phaseWeight.data(), 1);
        {
            CentrosymmetricP1Scope p1(n);
            WriteListing(FortranWrite("(/,' ',25('-'),' Batch # ',I1,' ',25('-'),/)", {1}));
            // 8. The batch: the largest Eobs Ecalc.
            std::vector<float> prod(U(n));
            for (int32_t i = 1; i <= n; ++i) prod[U(i - 1)] = R.eObs(U(i)) * ecCopy[U(i - 1)];
            const float t = SortedDescending(prod.data(), n)[U(S - 1)];
            int32_t count = 0;
            for (int32_t i = 1; i <= n; ++i) {
                const bool take = prod[U(i - 1)] > t;
                selected[U(i - 1)] = take ? 1.0f : 0.0f;
                count += take && fixedTarget[U(i - 1)] < 0 ? 1 : 0;
            }
            GEdmState.strongMarked = count;
            WriteListing(ListWrite({20, " largest values for Eobs, total =", count, t}));
            std::vector<float> shown(U(n));
            for (int32_t i = 1; i <= n; ++i) shown[U(i - 1)] = R.eObs(U(i)) * selected[U(i - 1)];
            {
                const std::vector<float> s = SortedDescending(shown.data(), n);
                std::string line;
                for (int32_t j = 0; j < std::min(20, n); ++j) {
                    line += FormatF(s[U(j)], 7, 3);
                    if (j % 10 == 9) WriteListing(line), line.clear();
                }
            }
            WriteListing(ListWrite({20, " largest values for Ep, total =", count}));
            for (int32_t i = 1; i <= n; ++i) shown[U(i - 1)] = ecCopy[U(i - 1)] * selected[U(i - 1)];
            {
                const std::vector<float> s = SortedDescending(shown.data(), n);
                std::string line;
                for (int32_t j = 0; j < std::min(20, n); ++j) {
                    line += FormatF(s[U(j)], 7, 3);
                    if (j % 10 == 9) WriteListing(line), line.clear();
                }
            }
            // 10. Batch coefficients.
            for (int32_t i = 1; i <= n; ++i) {
                if (fixedTarget[U(i - 1)] < 0) {
                    const float xv = x[U(i - 1)];
                    coef(U(i)) = xv * BesselRatio(xv) * selected[U(i - 1)];
                } else {
                    float xv = 0, m = 0;
                    InvertXD1(fixedTarget[U(i - 1)], xv, m);
                    coef(U(i)) = xv * m;
                }
                target[U(i - 1)] = coef(U(i));
                R.phaseWeight(U(i)) *= selected[U(i - 1)];
            }
            Table(c, "X*D1(X)", target.data(), phaseKeep, R.phaseWeight.data(), 0);
            Table(c, "WT", R.phaseWeight.data(), phaseKeep, R.phaseWeight.data(), 1);
            // 11. Six inner cycles of zero-phase syntheses.
            for (int32_t r = 1; r <= 6; ++r) {
                CycleLine(r);
                ZeroPhaseSynthesis(coef, n, r == 1);
                SetModification(3, 0.25f, 0.01f);
                ModifyMapAndInvert(R.phaseCurrent, Ec, n);
                PrintLargest(" largest values for QnD1(Qn)", 30, Ec.data(), n, true);
                std::vector<float> a, b;
                std::vector<int32_t> index;
                for (int32_t i = 1; i <= n; ++i)
                    if (selected[U(i - 1)] > 0.5f) a.push_back(Ec(U(i))), b.push_back(target[U(i - 1)]), index.push_back(i);
                const auto m = static_cast<int32_t>(a.size());
                if (m >= 1) {
                    const int32_t bins = std::min(m / binDivisor, 498);
                    EqualCountBinFit(std::span<float>(a), std::span<const float>(b), m, std::max(bins, 1), 15, 1);
                    for (int32_t j = 0; j < m; ++j) Ec(U(index[U(j)])) = a[U(j)];
                }
                for (int32_t i = 1; i <= n; ++i) {
                    float xv = 0, mw = 0, v = 0;
                    if (fixedTarget[U(i - 1)] > 0) {
                        InvertXD1(fixedTarget[U(i - 1)], xv, mw);
                        coef(U(i)) = xv, v = mw;
                    } else if (selected[U(i - 1)] > 0.5f) {
                        InvertXD1(Ec(U(i)), xv, mw);
                        coef(U(i)) = xv;
                        v = R.phaseCurrent(U(i)) > 90 ? 0.2f : std::max(mw, 0.2f);
                    } else {
                        coef(U(i)) = 0;
                    }
                    trial[U(i - 1)] = v;
                }
                Array1<float> weights(U(n)), mask(U(n)), scratch(U(n));
                for (int32_t i = 1; i <= n; ++i) weights(U(i)) = trial[U(i - 1)], mask(U(i)) = selected[U(i - 1)];
                Table(c, FortranWrite("('X*D1(X) ',I3)", {r}), Ec.data(), phaseKeep, weights.data(), 0);
                Table(c, FortranWrite("('WT      ',I3)", {r}), weights.data(), phaseKeep, weights.data(), 1);
                int32_t changed = 0;
                BalanceWeightHistogram(n, Ec, mask, indexList, weights, scratch, changed, 0);
                if (changed == 1) Table(c, FortranWrite("('WT Mod  ',I3)", {r}), weights.data(), phaseKeep, weights.data(), 1);
                if (ctx.Settings.TestMode == 1) Compare(c, 1144, phaseKeep, weights.data());
                for (int32_t i = 1; i <= n; ++i) {
                    newWeight[U(i - 1)] = weights(U(i));
                    coef(U(i)) *= newWeight[U(i - 1)];
                }
            }
            for (int32_t i = 1; i <= n; ++i)
                if (selected[U(i - 1)] > 0.5f) fixedTarget[U(i - 1)] = Ec(U(i)), kept[U(i - 1)] = newWeight[U(i - 1)];
        }
        for (int32_t i = 1; i <= n; ++i) R.phaseCurrent(U(i)) = phaseKeep(U(i)), R.phaseWeight(U(i)) = kept[U(i - 1)];
        Compare(c, 1155, R.phaseCurrent, R.phaseWeight.data());
        Table(c, "WT n", R.phaseWeight.data(), phaseKeep, R.phaseWeight.data(), 0);
        for (int32_t i = 1; i <= n; ++i) coef(U(i)) = R.eObs(U(i)) * R.phaseWeight(U(i));
        MapCoefficientsToBox(coef, R.phaseCurrent, n, 0);
        cc = c.ReferenceCc(n);
        GEdmState.lastCc = cc;
        GEdmState.cyclesRun = k;
        FinalLine(k, cc);
    }
    return stopAfter == 1 ? 1 : 0;
}

int32_t GEdmProcedure(int32_t& resultCode, int32_t keepCount, int32_t& strongCount, int32_t stopSwitch, float besselScale,
                      int32_t n) {
    auto& R = Riflessi;
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(std::min({R.eObs.size(), R.fCalc.size(), R.phaseWeight.size()})));
    if (strongCount < 0) strongCount = DefaultStrongCount(n);
    resultCode = 2;
    const int32_t S = strongCount;
    if (BadCounts(n, S, n, keepCount)) return -1;
    Columns c;
    c.n = n;
    c.test = ReflectionCounts.PhasesPresent == 1;
    c.sizeClass = ReflectionCounts.SizeClass;
    c.ecalc = &R.fCalc;
    Array1<float> coef(U(n)), weightAlt(U(n));
    c.mapCoef = &coef, c.weightAlt = &weightAlt;
    c.sigmaAWeights = [] { return ComputeSigmaAWeights(-2, 0); };
    c.referenceCc = GEdmServices.ReferenceMapCorrelation;
    WriteListing(ListWrite({" ++++++++++ G-EDM Procedure ++++++++++"}));
    GEdmState.Reset();
    std::vector<float> x(U(n), 0.0f), ep(U(n), 0.0f), first(U(n)), xCopy(U(n)), cycle(U(n)), selected(U(n));
    for (int32_t i = 1; i <= n; ++i) R.fCalc(U(i)) = 0;
    Array1<int32_t> saved(U(n)), indexList(U(n));
    for (int32_t mc = 1; mc <= 2; ++mc) {
        std::fill(selected.begin(), selected.end(), 0.0f);
        CutWeights(c, keepCount);
        float cc = c.ReferenceCc(n);
        MapFourierLine(mc, cc);
        OpeningMap(c, coef, besselScale, S / 10, 8.0f, 0, 1, saved, ep, x, first);
        {
            CentrosymmetricP1Scope p1(n);
            const float s = SortedDescending(R.eObs.data(), n)[U(S - 1)];
            int32_t k = 0;
            for (int32_t i = 1; i <= n; ++i) {
                selected[U(i - 1)] = R.eObs(U(i)) > s ? 1.0f : 0.0f;
                k += R.eObs(U(i)) > s ? 1 : 0;
            }
            GEdmState.strongMarked = k;
            std::vector<float> shown(U(n));
            for (int32_t i = 1; i <= n; ++i) shown[U(i - 1)] = R.eObs(U(i)) * selected[U(i - 1)];
            WriteListing(ListWrite({20, " largest values for Eobs, total =", k, s}));
            auto twenty = [&](const std::vector<float>& v) {
                const std::vector<float> sv = SortedDescending(v.data(), n);
                std::string line;
                for (int32_t j = 0; j < std::min(20, n); ++j) {
                    line += FormatF(sv[U(j)], 7, 3);
                    if (j % 10 == 9) WriteListing(line), line.clear();
                }
            };
            twenty(shown);
            WriteListing(ListWrite({20, " largest values for Ep, total =", k}));
            for (int32_t i = 1; i <= n; ++i) shown[U(i - 1)] = ep[U(i - 1)] * selected[U(i - 1)];
            twenty(shown);
            for (int32_t i = 1; i <= n; ++i) {
                xCopy[U(i - 1)] = x[U(i - 1)];
                const float d = BesselRatio(x[U(i - 1)]);
                coef(U(i)) = x[U(i - 1)] * d * selected[U(i - 1)];
                R.phaseWeight(U(i)) = d * selected[U(i - 1)];
            }
            Table(c, "X*D1(X)", xCopy.data(), saved, R.phaseWeight.data(), 0);
            Table(c, "WT", R.phaseWeight.data(), saved, R.phaseWeight.data(), 1);
            for (int32_t j = 1; j <= 3; ++j) {
                CycleLine(j);
                ZeroPhaseSynthesis(coef, n, true);
                SetModification(3, 0.25f, 0.01f);
                ModifyMapAndInvert(R.phaseCurrent, R.fCalc, n);
                PrintLargest(" largest values for QnD1(Qn)", 30, R.fCalc.data(), n, true);
                std::vector<float> a(R.fCalc.data(), R.fCalc.data() + n);
                MatchOnto(a, xCopy, n, S / 10);
                Array1<float> weights(U(n)), mask(U(n)), scratch(U(n));
                for (int32_t i = 1; i <= n; ++i) {
                    R.fCalc(U(i)) = a[U(i - 1)];
                    mask(U(i)) = selected[U(i - 1)];
                    if (selected[U(i - 1)] > 0.5f) {
                        float xv = 0, w = 0;
                        InvertXD1(a[U(i - 1)], xv, w);
                        coef(U(i)) = xv, weights(U(i)) = std::max(w, 0.2f);
                    } else {
                        coef(U(i)) = 0, weights(U(i)) = 0;
                    }
                }
                Table(c, FortranWrite("('X*D1(X) ',I3)", {j}), R.fCalc.data(), saved, weights.data(), 0);
                Table(c, FortranWrite("('WT      ',I3)", {j}), weights.data(), saved, weights.data(), 1);
                int32_t changed = 0;
                BalanceWeightHistogram(n, R.fCalc, mask, indexList, weights, scratch, changed, 0);
                if (changed == 1) Table(c, FortranWrite("('WT Mod  ',I3)", {j}), weights.data(), saved, weights.data(), 1);
                if (c.test) Compare(c, 1144, saved, weights.data());
                for (int32_t i = 1; i <= n; ++i) {
                    cycle[U(i - 1)] = weights(U(i));
                    coef(U(i)) *= cycle[U(i - 1)] * selected[U(i - 1)];
                }
            }
            for (int32_t i = 1; i <= n; ++i) {
                R.phaseCurrent(U(i)) = saved(U(i));
                if (selected[U(i - 1)] > 0.5f) first[U(i - 1)] = cycle[U(i - 1)];
                R.phaseWeight(U(i)) = first[U(i - 1)];
            }
        }
        Compare(c, 1155, R.phaseCurrent, R.phaseWeight.data());
        Table(c, "WT n", R.phaseWeight.data(), saved, R.phaseWeight.data(), 0);
        cc = c.ReferenceCc(n);
        GEdmState.lastCc = cc;
        GEdmState.cyclesRun = mc;
        FinalLine(mc, cc);
    }
    // Reflections beyond the phase set end with phase 0.
    for (std::size_t i = U(n) + 1; i <= R.phaseCurrent.size(); ++i) R.phaseCurrent(i) = 0;
    return stopSwitch == 1 ? 1 : 0;
}

void TranslateMap(const std::array<float, 3>& shift) {
    const auto& g = MapGrids.MapGrid;
    const int32_t nx = g[0], ny = g[1], nz = g[2];
    Grid3& map = Mappa.MapCurrent;
    if (nx < 1 || ny < 1 || nz < 1 || !map.allocated()) return;
    auto wrap = [](int64_t i, int32_t m) { return static_cast<int32_t>(((i % m) + m) % m); };
    const int32_t gx = wrap(std::lround(nx * shift[0]), nx), gy = wrap(std::lround(ny * shift[1]), ny),
                  gz = wrap(std::lround(nz * shift[2]), nz);
    std::vector<float> moved(map.size());
    const float* m = map.data();
    for (int32_t k = 0; k < nz; ++k)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) {
                const std::size_t to = (static_cast<std::size_t>((k + gz) % nz) * ny + static_cast<std::size_t>((j + gy) % ny)) * nx +
                                       static_cast<std::size_t>((i + gx) % nx);
                moved[to] = m[(static_cast<std::size_t>(k) * ny + static_cast<std::size_t>(j)) * nx + static_cast<std::size_t>(i)];
            }
    std::copy(moved.begin(), moved.end(), map.data());
}

void PowerPositiveMap(float p) {
    float* m = Mappa.MapCurrent.data();
    for (std::size_t q = 0; q < Mappa.MapCurrent.size(); ++q) m[q] = m[q] > 0 ? std::pow(m[q], p) : 0.0f;
}

namespace {

// The current map cleared within d (Å) of every symmetry image of the
// fractional position p: every operator, both signs of the inversion in a
// centrosymmetric structure, every centring vector.
void ZeroAroundImages(const Vec3f& p, float d) {
    const auto& g = MapGrids.MapGrid;
    const int32_t nx = g[0], ny = g[1], nz = g[2];
    Grid3& map = Mappa.MapCurrent;
    if (nx < 1 || ny < 1 || nz < 1 || !map.allocated()) return;
    const auto& S = SymmetryData;
    const auto& D = CrystalData;
    std::vector<Vec3f> images;
    for (int32_t o = 1; o <= std::max(S.opCount, 1); ++o)
        for (int32_t sign = 1; sign >= (S.centro == 1 ? -1 : 1); sign -= 2)
            for (int32_t v = 1; v <= std::max(S.latticePointCount, 1); ++v) {
                const Mat3i& R = S.rot(U(o));
                Vec3f q;
                for (int a = 1; a <= 3; ++a) {
                    float r = 0;
                    for (int b = 1; b <= 3; ++b) r += static_cast<float>(R(a, b)) * p(b);
                    q(a) = static_cast<float>(sign) * r + S.trans(U(o))(a) + S.centringVectors(U(v))(a);
                    q(a) -= std::floor(q(a));
                }
                images.push_back(q);
            }
    const int32_t hx = static_cast<int32_t>(d * nx / D.cell(1)) + 1, hy = static_cast<int32_t>(d * ny / D.cell(2)) + 1,
                  hz = static_cast<int32_t>(d * nz / D.cell(3)) + 1;
    float* m = map.data();
    const auto& M = D.directQuadCoef;
    const auto w = [](int32_t q, int32_t len) { return static_cast<std::size_t>(((q % len) + len) % len); };
    for (const Vec3f& c : images) {
        const int32_t cx = static_cast<int32_t>(std::lround(c(1) * nx)), cy = static_cast<int32_t>(std::lround(c(2) * ny)),
                      cz = static_cast<int32_t>(std::lround(c(3) * nz));
        for (int32_t k = cz - hz; k <= cz + hz; ++k)
            for (int32_t j = cy - hy; j <= cy + hy; ++j)
                for (int32_t i = cx - hx; i <= cx + hx; ++i) {
                    Vec3f e(static_cast<float>(i) / nx - c(1), static_cast<float>(j) / ny - c(2), static_cast<float>(k) / nz - c(3));
                    for (int a = 1; a <= 3; ++a) e(a) -= std::round(e(a));
                    const float d2 = M(1) * e(1) * e(1) + M(2) * e(1) * e(2) + M(3) * e(1) * e(3) + M(4) * e(2) * e(2) +
                                     M(5) * e(2) * e(3) + M(6) * e(3) * e(3);
                    if (d2 > d * d) continue;
                    m[(w(k, nz) * static_cast<std::size_t>(ny) + w(j, ny)) * static_cast<std::size_t>(nx) + w(i, nx)] = 0.0f;
                }
    }
}

} // namespace

void AzzeraPicco(int32_t& status) {
    WriteListing(ListWrite({"Subroutine AzzeraPicco"}));
    WriteListing(ListWrite({"distanza limite", 1.5f}));
    status = 0;
    ZeroAroundImages(Vec3f(0, 0, 0), 1.5f);
}

void ZeroGeneralPeak(int32_t& status) {
    status = 0;
    const auto& g = MapGrids.MapGrid;
    if (!Mappa.MapCurrent.allocated() || g[0] < 1 || g[1] < 1 || g[2] < 1) {
        status = -2;
        return;
    }
    // The search on the whole cell with the symmetry reduced to the identity.
    auto& S = SymmetryData;
    const int32_t ops = S.opCount, centro = S.centro, lattice = S.latticePointCount, general = S.generalPositionCount;
    S.opCount = 1, S.centro = 0, S.latticePointCount = 1, S.generalPositionCount = 1;
    int32_t count = 0;
    SearchHighestMapPeaks(Mappa.MapCurrent.data(), g[0], g[1], g[2], 1, 100, 0.0f, count);
    S.opCount = ops, S.centro = centro, S.latticePointCount = lattice, S.generalPositionCount = general;
    if (count < 1) {
        WriteListing(" *** ERROR: No Peaks Found ***");
        status = -2;
        return;
    }
    auto special = [](float x) {
        const int32_t c = std::abs(static_cast<int32_t>(std::lround(100.0f * x)));
        return c == 0 || c == 50 || c == 100;
    };
    int32_t pick = 1;
    for (int32_t k = 1; k <= count; ++k) {
        const auto e = U(k);
        if (!special(Atomi.AtPosition(1, e)) && !special(Atomi.AtPosition(2, e)) && !special(Atomi.AtPosition(3, e))) {
            pick = k;
            break;
        }
    }
    const Vec3f p(Atomi.AtPosition(1, U(pick)), Atomi.AtPosition(2, U(pick)), Atomi.AtPosition(3, U(pick)));
    WriteListing("  ***  PERFORMING MAP CORRECTION ...  ***" + FormatI(pick, 5) + FormatF(p(1), 10, 3) + FormatF(p(2), 10, 3) +
                 FormatF(p(3), 10, 3));
    ZeroAroundImages(p, 2.0f);
}

void ClearFlag(int32_t& flag) { flag = 0; }

void ClearResultFlag(int32_t, int32_t, int32_t, int32_t, float, int32_t& result) { result = 0; }

void TruncateMapAndInvert(Array1<int32_t>& phases, Array1<float>& amplitudes, int32_t n) {
    const auto& g = MapGrids.MapGrid;
    float lo = 0, hi = 0, mean = 0, rms = 0;
    MapStatisticsByFlag(1, g[0], g[1], g[2], lo, hi, mean, rms, Mappa.MapCurrent.data());
    const float level = mean + 1.5f * rms;
    float* m = Mappa.MapCurrent.data();
    for (std::size_t q = 0; q < Mappa.MapCurrent.size(); ++q)
        if (m[q] < level) m[q] = 0.0f;
    MapToStructureFactors(phases, amplitudes, n, g[0], g[1], g[2], MapFftPlans.Main, Mappa.MapCurrent);
}

} // namespace vek
