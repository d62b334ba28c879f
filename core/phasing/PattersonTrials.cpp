// The trials of the Patterson route: ClearSMF turns the superposition map
// around a pivot into starting phases, Riciclo3d refines them by
// Patterson-Fourier cycles (with the FF figure of MappaFF), and
// PattersonProcedure runs one trial per selected Patterson peak.
#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/density/LineFit.h"
#include "core/density/SigmaACycles.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapModification.h"
#include "core/phasing/PattersonFourierPairs.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/PattersonUtilities.h"
#include "core/phasing/PhaseError.h"
#include "core/util/CoreBlocks.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"

namespace vek {

namespace {

int32_t Nx() { return MapGrids.MapGrid[0]; }
int32_t Ny() { return MapGrids.MapGrid[1]; }
int32_t Nz() { return MapGrids.MapGrid[2]; }

int32_t HeaviestZ() {
    const int32_t nsp = CrystalData.nSpecies;
    return nsp >= 1 ? CrystalData.speciesZ(HeaviestSpecies()) : 0;
}

// The E-statistics weights of the calculated amplitudes; without that
// service the weights stay as the inversion left them.
void EStatisticsWeights(int32_t n, float t) {
    if (PattersonServices.WeightsFromECalc) PattersonServices.WeightsFromECalc(0, n, t, 1);
}

// Weights for the larger structures and substructures: all 1 (the sigmaA
// weighting runs through its own service when installed).
void UnitWeights(int32_t n) {
    for (int32_t i = 1; i <= n; ++i) Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 1.0f;
}

// Fourier synthesis of EObs x Weight with the current phases into the
// working map.
void WeightedSynthesis(int32_t n) {
    auto& R = Riflessi;
    Array1<float> coef(static_cast<std::size_t>(std::max<int64_t>(R.Capacity(), 1)), 0.0f);
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        coef(ii) = R.eObs(ii) * R.phaseWeight(ii);
    }
    FillFftBox(coef, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
}

// Powers of the working map. rule 0: v >= 0 -> v^e, v < 0 -> 0; rule 1:
// v > 0.001 -> v^e, else 0; rule 2: the sign kept, |v|^e.
void PowerMap(float e, int rule) {
    float* d = Mappa.MapCurrent.data();
    for (std::size_t q = 0; q < Mappa.MapCurrent.size(); ++q) {
        float& v = d[q];
        if (rule == 2) v = v >= 0 ? std::pow(v, e) : -std::pow(-v, e);
        else if (rule == 1) v = v > 0.001f ? std::pow(v, e) : 0.0f;
        else v = v >= 0 ? std::pow(v, e) : 0.0f;
    }
}

// The value at x of the line through (x1, y1) and (x2, y2), clamped to
// the ends.
float Interp(float x, float x1, float y1, float x2, float y2) {
    float y = 0;
    LinearInterpClamped(x, x1, x2, y, y1, y2);
    return y;
}

} // namespace

void PhaseErrorSpecialGeneral(int32_t n) {
    auto& R = Riflessi;
    const auto& special = PattersonData.SpecialFlags;
    if (!R.phase2.allocated() || ReflectionCounts.PhasesPresent != 1) return;
    n = std::min<int32_t>(n, static_cast<int32_t>(special.size()));
    const int32_t nstr = std::min(ReflectionCounts.NPhasing > 0 ? ReflectionCounts.NPhasing : n, n);
    std::vector<float> w(static_cast<std::size_t>(std::max(n, 1)), 0.0f);
    const auto compare = [&](int label, int32_t last) {
        PhaseErrorVsReference(label, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), last, 0,
                              w.data(), 0);
    };
    for (int32_t flag : {1, 0}) {
        WriteListing(flag == 1 ? " special reflections" : " general reflections");
        bool any = false;
        for (int32_t i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            w[ii - 1] = special[ii - 1] == flag ? R.phaseWeight(ii) : 0.0f;
            any = any || special[ii - 1] == flag;
        }
        if (flag == 1 && !any) continue;
        compare(flag == 1 ? 31 : 51, n);
        compare(flag == 1 ? 21 : 41, nstr);
    }
}

float MappaFF() {
    auto& R = Riflessi;
    const int32_t nstr = std::min(ReflectionCounts.NPhasing > 0 ? ReflectionCounts.NPhasing : ReflectionCounts.nrefl, ReflectionCounts.nrefl);
    std::vector<int32_t> keptPhase(static_cast<std::size_t>(std::max(nstr, 0)));
    std::vector<float> keptWeight(keptPhase.size());
    Array1<float> coef(static_cast<std::size_t>(std::max<int64_t>(R.Capacity(), 1)), 0.0f);
    for (int32_t i = 1; i <= nstr; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        keptPhase[ii - 1] = R.phaseCurrent(ii);
        keptWeight[ii - 1] = R.phaseWeight(ii);
        R.phaseCurrent(ii) = (2 * R.phaseCurrent(ii)) % 360;
        const float w = R.phaseCode(ii) == 1 ? 1.0f : 0.0f;
        R.phaseWeight(ii) = w;
        coef(ii) = R.eObs(ii) * R.eObs(ii) * w;
    }
    // The symmetry phase shifts are doubled with the phases for this one
    // synthesis; the constant comes back on every way out.
    {
        const float keep = MathConstants.TwoPi;
        MathConstants.TwoPi = 2.0f * keep;
        FillFftBox(coef, R.phaseCurrent, nstr, 0, Mappa.MapCurrent, MapFftPlans.Main);
        MathConstants.TwoPi = keep;
    }
    const MapStatisticsValues s = MapDensityStatistics(1);
    const float figure = s.rms > 0 ? (s.maximum - s.mean) / s.rms : 0.0f;
    if (PattersonSettings.Verbose > 0)
        WriteListing(FortranWrite("(A,3F10.1,F8.2)", {"Mappa FF ", s.maximum, s.mean, s.rms, figure}));
    for (int32_t i = 1; i <= nstr; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        R.phaseCurrent(ii) = keptPhase[ii - 1];
        R.phaseWeight(ii) = keptWeight[ii - 1];
    }
    return figure;
}

void ClearSMF(float& x, float& y, float& z, int32_t harkerKind, int32_t& status) {
    const auto& S = PattersonSettings;
    auto& D = PattersonData;
    auto& R = Riflessi;
    Grid3& work = Mappa.MapCurrent;
    Grid3& mark = Mappa.MapSecond;
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    const int32_t jsys = SymmetryData.crystalSystem;
    const int32_t n = ReflectionCounts.nrefl;
    const int32_t zHeavy = HeaviestZ();
    CopyMap(MapPatterson.Map4, work);
    CopyMap(MapPatterson.Map2, MapPatterson.Map1);
    const Vec3f pivot(x, y, z);
    // Harker-section clearing of the pivot's origin images.
    if (jsys > 1 && S.SizeClass <= 3 && S.ProjectionAxis == 0) {
        if (S.Verbose > 0) WriteListing(" ClearSMF");
        std::vector<Vec3f> list;
        for (int32_t o = 1; o <= D.SmfEquivalentCount && list.size() < static_cast<std::size_t>(MaxPeakImages); ++o) {
            const Vec3f e = ApplySymmetryOperator(o, x, y, z);
            for (int32_t t = 0; t < D.SmfOriginCount && list.size() < static_cast<std::size_t>(MaxPeakImages); ++t) {
                Vec3f v;
                for (int a = 1; a <= 3; ++a) v(a) = a == harkerKind ? 0.0f : FractionalPart(e(a) + D.SmfShifts[static_cast<std::size_t>(t)](a));
                list.push_back(v);
            }
        }
        if (S.Verbose > 0)
            for (std::size_t i = 0; i < list.size(); ++i)
                WriteListing(ListWrite({"pik ", static_cast<int64_t>(i + 1), list[i](1), list[i](2), list[i](3)}));
        mark.fill(0.0f);
        ScaleAroundEquivalents(pivot, -1.0f);
        for (std::size_t i = 1; i < list.size(); ++i) ScaleAroundEquivalents(list[i], 0.0f);
    }
    if (harkerKind == 0) {
        if (jsys == 3) {
            ZeroOriginImages(pivot);
        } else {
            AverageMapOverEquivalents(0.7f);
        }
    }
    // One atom of the heaviest species at the pivot.
    if (Atomi.Exists() && Atomi.Columns() >= 1) {
        Atomi.AtPosition(1, 1) = x;
        Atomi.AtPosition(2, 1) = y;
        Atomi.AtPosition(3, 1) = z;
        Atomi.AtPosition(4, 1) = 1.0f;
        Atomi.AtPosition(5, 1) = 1.0f;
        if (Atomi.AtBiso.allocated()) Atomi.AtBiso(1) = ReflectionCounts.WilsonB;
    }
    const int32_t K = std::max(1, S.CmapSwitch);
    for (int32_t k = 1; k <= K; ++k) {
        if (k == 1) {
            AtomCounts.AtomCount = 1;
            float scale = 1.0f;
            int32_t stop = 0;
            // Without least squares the trial goes on from the unrefined pivot.
            if (PattersonServices.LsqRefineModel && Atomi.Exists()) {
                PattersonServices.LsqRefineModel(0, 0, 1, n, scale, stop);
                if (zHeavy > 20) {
                    const Vec3f saved(Atomi.AtPosition(1, 1), Atomi.AtPosition(2, 1), Atomi.AtPosition(3, 1));
                    if (!PattersonServices.LsqRefineModel(3, 1, 10, n, scale, stop)) {
                        Atomi.AtPosition(1, 1) = saved(1);
                        Atomi.AtPosition(2, 1) = saved(2);
                        Atomi.AtPosition(3, 1) = saved(3);
                        if (S.TestMode > 0) WriteListing(" LSQ annullato");
                    }
                }
            }
            if (Atomi.Exists()) {
                x = Atomi.AtPosition(1, 1);
                y = Atomi.AtPosition(2, 1);
                z = Atomi.AtPosition(3, 1);
            }
        }
        if (S.CmapSwitch > 0) BuildModelFromCmap(Vec3f(x, y, z), -1, harkerKind);
        // The stored Patterson map shifted to the atom.
        mark.fill(0.0f);
        const auto ga = GridPointOf(Vec3f(x, y, z));
        const Grid3& P = MapPatterson.Map1;
        for (int32_t kk = 0; kk < nz; ++kk)
            for (int32_t j = 0; j < ny; ++j)
                for (int32_t i = 0; i < nx; ++i) {
                    const float v = P(i, j, kk);
                    if (std::fabs(v) > 0)
                        mark(PositiveModulo(i + ga[0], nx), PositiveModulo(j + ga[1], ny), PositiveModulo(kk + ga[2], nz)) = v;
                }
        bool any = false;
        const Grid3& sup = MapPatterson.Map4;
        for (std::size_t q = 0; q < work.size(); ++q) {
            const float v = std::max(0.0f, std::min(MapData(sup)[q], mark.data()[q]));
            work.data()[q] = v;
            if (v > 0) any = true;
        }
        if (!any) {
            WriteListing(" zero map for this peak");
            return;
        }
        if (jsys != 1) AverageMapOverEquivalents(jsys == 2 ? 0.3f : 0.7f);
        for (std::size_t q = 0; q < work.size(); ++q) {
            float& v = work.data()[q];
            v = v < 0 ? 0.0f : std::pow(v, 1.3f);
        }
        D.MapPower = 1.3f;
        if (S.SnipSwitch == 1) {
            SnipMap(work, 2);
        } else {
            MapModification.MapModificationType = 10;
            const MapStatisticsValues s = MapDensityStatistics(1);
            const float t = (S.ProjectionAxis == 0 ? 0.666f : 0.5f) * s.rms;
            const int64_t changed = ThresholdMapByType(t, s.minimum);
            if (S.Verbose > 0) {
                const float G = static_cast<float>(work.size());
                WriteListing(FortranWrite("(A,3F15.2,F8.3,A)", {"change section ", s.maximum, s.mean, s.rms,
                                                                100.0f * (G - static_cast<float>(changed)) / G, "%"}));
            }
        }
        if (S.SizeClass == 7 && S.LowRes == 0 && zHeavy > 20) {
            HeavyAtomPeakModification(-99, status);
            if (status < 0) return;
        }
        MapModification.MapModificationType = 0;
        if (ModifyMapAndInvert(R.phaseCurrent, R.fCalc, n) < 0) {
            status = -1;
            return;
        }
        for (int32_t i = 1; i <= n; ++i) R.fCalc(static_cast<std::size_t>(i)) = std::sqrt(std::max(0.0f, R.fCalc(static_cast<std::size_t>(i))));
        if (S.Substructure == 1 || S.SizeClass > 3) {
            if (S.SizeClass > 3 && S.Substructure != 1 && S.TestMode > 0) WriteListing(" Sigmaa di DoFourier");
            UnitWeights(n);
        } else {
            EStatisticsWeights(n, 0.5f);
        }
        if (k < K) {
            WeightedSynthesis(n);
            BuildModelFromCmap(Vec3f(x, y, z), -k, harkerKind);
        } else if (S.Verbose > 0 && S.TestMode == 1) {
            // Special reflections: those whose seminvariant products are all
            // multiples of 192 (none in the triclinic system).
            D.SpecialFlags.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
            if (jsys != 1)
                for (int32_t i = 1; i <= n; ++i) {
                    const auto ii = static_cast<std::size_t>(i);
                    D.SpecialFlags[ii - 1] = ShiftProductTest(R.hkl(1, ii), R.hkl(2, ii), R.hkl(3, ii)) == 0 ? 1 : 0;
                }
            PhaseErrorSpecialGeneral(n);
        }
    }
}

int32_t RecyclingCycles() {
    const auto& S = PattersonSettings;
    int32_t n = (HeaviestZ() <= 20 || S.LowRes != 0) ? 8 : 10;
    if (S.Substructure == 0 && S.SizeClass <= 3) n = 40;
    else if (S.Substructure == 1) n = 12;
    else if (S.Substructure == 2) n = 8;
    return n;
}

float RecyclingPercMap(int32_t c, int32_t n) {
    const auto& S = PattersonSettings;
    static const float T[10] = {1.5f, 2.5f, 3.6f, 5.0f, 1.5f, 2.5f, 1.5f, 5.0f, 5.0f, 7.5f};
    if (S.Substructure != 0 || S.SizeClass > 3) return 0.025f;
    if (c < 10) return T[c] / 100.0f;
    if (S.SizeClass <= 2 || c < 20) return (c / 5) % 2 == 1 ? 0.075f : 0.025f;
    const float x = static_cast<float>(c);
    if (c <= 24) return Interp(x, 20.0f, 0.015f, static_cast<float>(n - 16), 0.02f);
    if (c <= 29) return Interp(x, 25.0f, 0.01f, static_cast<float>(n - 11), 0.075f);
    if (c <= 34) return Interp(x, 30.0f, 0.01f, static_cast<float>(n - 6), 0.075f);
    return Interp(x, 35.0f, 0.01f, static_cast<float>(n - 1), 0.075f);
}

void Riciclo3d(int32_t harkerKind) {
    const auto& S = PattersonSettings;
    auto& D = PattersonData;
    auto& R = Riflessi;
    const int32_t zHeavy = HeaviestZ();
    const int32_t n = ReflectionCounts.nrefl;
    const int32_t N = RecyclingCycles();
    const bool threeD = SymmetryData.centro == 0 && S.ProjectionAxis == 0;
    float ff = 0;
    if (threeD) {
        ff = MappaFF();
        CopyMap(Mappa.MapCurrent, MapPatterson.Map3);
    }
    for (int32_t c = 0; c < N; ++c) {
        const int32_t p = c % 2, h = c / 2;
        if (S.Verbose > 0) WriteListing("============  Riciclo n.  " + FormatI(c + 1, 5) + " ============");
        WeightedSynthesis(n);
        float e = 1.0f;
        if (S.Substructure != 0) {
            if (c == 2) FourierImageSelect(0.0f);
            else if (p == 0 && c != 0) {
                if (S.Verbose > 0) WriteListing(FortranWrite("(A,F8.2)", {"esponent", 1.2f}));
                PowerMap(1.2f, 0);
                e = 1.2f;
            }
        } else if (S.SizeClass > 3) {
            if (p == 0) {
                if (S.Iwei < 1) {
                    FourierPairOverlap(harkerKind);
                } else {
                    float q = SymmetryData.crystalSystem > 1 ? 0.8f : 0.0f;
                    if (S.SizeClass == 7 && zHeavy <= 20) q = 0.0f;
                    FourierPairDensity(harkerKind, q);
                    if (c == 2) FourierImageSelect(q);
                }
                e = 1.0f;
            } else if (S.DataResolution < 1.25f) {
                e = 1.0f;
            } else {
                e = zHeavy >= 20 ? 1.3f : 1.4f;
                if (S.EffectiveResolution > 1.59f && D.CurrentSerial > 10) e = 1.5f;
                if (S.TestMode == 1) WriteListing(FortranWrite("(A,2I4,F8.2)", {"PATT-ESP", p, h, e}));
                if (ReflectionCounts.RadiationKind == 1) PowerMap(e, 2);
                else SnipMap(Mappa.MapCurrent, 2);
            }
        } else {
            e = c < 10 ? 0.8f : ((c / 5) % 2 == 1 ? 0.8f : 1.2f);
            if (p == 0) {
                if (c == 0) FourierPairDensity(harkerKind, 0.8f);
                if (c == 2) FourierImageSelect(0.8f);
                if (c > 3) {
                    if (S.Verbose > 0) WriteListing(FortranWrite("(A,F8.2)", {"esponent", e}));
                    PowerMap(e, 0);
                }
            } else {
                if (S.Verbose > 0) WriteListing(FortranWrite("(A,F8.2)", {"esponent", e}));
                PowerMap(e, 1);
            }
        }
        if (S.SizeClass == 7 && S.LowRes == 0 && zHeavy > 20) {
            int32_t st = 0;
            HeavyAtomPeakModification(c, st);
            if (st < 0) return;
        }
        MapModification.MapModificationType = 1;
        const float perc = RecyclingPercMap(c, N);
        if (S.Verbose > 0 && S.Substructure == 0 && S.SizeClass <= 3)
            WriteListing(" iciclo+1" + FormatI(c + 1, 5) + " percMap =" + FormatF(perc, 8, 5));
        MapModification.PercMap = perc;
        if (ReflectionCounts.RadiationKind == 1) {
            MapModification.PercMap_Neg = 1.2f * perc;
            MapModification.MapModificationType = 3;
        }
        if (ModifyMapAndInvert(R.phaseCurrent, R.fCalc, n) < 0) return;
        if (S.Substructure == 1) {
            UnitWeights(n);
        } else if (S.SizeClass <= 3) {
            const float t = Interp(static_cast<float>(c), 0.0f, 0.3f, static_cast<float>(N - 1), 1.0f);
            EStatisticsWeights(n, t);
        } else {
            if (S.TestMode == 1) WriteListing(" Sigmaa di Riciclo3d");
            UnitWeights(n);
        }
        if (p == 1) {
            ff = MappaFF();
            CopyMap(Mappa.MapCurrent, MapPatterson.Map3);
            if (!threeD) ff = 0;
        }
        if (S.TestMode == 1 && S.Verbose > 0) PhaseErrorSpecialGeneral(n);
    }
    D.FFFigure = ff;
}

namespace {

// The pivot line; in verbose mode with the shortest distance to its own
// images and the volume figure v of the sphere of that radius.
void PivotListing(int32_t serial, float height, const Vec3f& p) {
    const std::string base = FormatI(serial, 5) + FormatF(height, 11, 1) + FormatF(p(1), 10, 4) + FormatF(p(2), 10, 4) +
                             FormatF(p(3), 10, 4);
    if (PattersonSettings.Verbose <= 0) {
        WriteListing("  PEAK" + base);
        return;
    }
    float delta = 999.0f;
    for (int32_t k = 2; k <= SymmetryData.generalPositionCount; ++k) {
        Vec3f diff;
        delta = std::min(delta, ShortestDistance(p, ApplySymmetryOperator(k, p(1), p(2), p(3)), diff));
    }
    const float d = PattersonSettings.EffectiveResolution > 0 ? PattersonSettings.EffectiveResolution : 1.0f;
    const float m = static_cast<float>(std::max(1, SymmetryMatrices.cenCount));
    const float t = 2.0f * MathConstants.Pi * delta / d;
    const float G = t > 0.01f ? 3.0f * (std::sin(t) - t * std::cos(t)) / (t * t * t) : 0.0f;
    const float v = 4.0f * MathConstants.Pi * CrystalData.volume / (3.0f * m * d * d * d) * G;
    WriteListing("PEAK" + base + FormatF(delta, 10, 2) + FormatF(v, 10, 2));
}

void NoPeaksMessage(const std::string& text, bool first) {
    WriteListing(" " + std::string(78, '-'));
    WriteListing(" " + text);
    WriteListing("");
    if (RunFlags.GraphicsWanted) {
        if (first) ShowMessage("ERROR", text, 8);
        else ShowTimedWarning(text);
    }
}

} // namespace

int32_t TrialsForBlock(int32_t& status) {
    auto& S = PattersonSettings;
    const int32_t b = std::clamp(S.CurrentBlock, 1, 30);
    int32_t earlier = 0;
    for (int32_t k = 1; k < b; ++k) earlier += S.BlockTrials[static_cast<std::size_t>(k - 1)];
    const int32_t available = static_cast<int32_t>(PattersonData.PattersonPeaks.size()) - earlier;
    auto& trials = S.BlockTrials[static_cast<std::size_t>(b - 1)];
    if (available < trials) {
        trials = std::max(available, 0);
        auto& explored = S.BlockExplored[static_cast<std::size_t>(b - 1)];
        explored = std::min(explored, trials);
    }
    if (available < 1) {
        if (b == 1) {
            NoPeaksMessage("No Patterson peaks available. Program aborted.", true);
            status = -3;
        } else {
            NoPeaksMessage("No more Patterson peaks available. Program stops.", false);
            status = -2;
        }
        return 0;
    }
    return trials;
}

void PattersonProcedure(int32_t& firstSerial, int32_t& lastSerial, int32_t& status) {
    auto& S = PattersonSettings;
    auto& D = PattersonData;
    ShowStatus("Starting Patterson procedure");
    SetProgress(4, 0, 0, "Compute starting phases by means of Patterson procedure");
    AllocMappa(2);
    AllocMappa(1);
    {
        // Room for the peaks of the maps: twice the atom limit of the block.
        const int32_t n = static_cast<int32_t>(std::lround(1.5f * S.ExpectedAtoms));
        const int32_t limit = S.SizeClass > 3 ? n + 20 : 3 * n + 60;
        AllocAtomi(2);
        AtomCounts.AtomCount = 2 * limit;
        AllocAtomi(-1);
    }
    AllocMapPatterson(2);
    AllocMapPatterson(1);
    const int32_t keepRouteFlag = MapGridInputs.PattersonRouteFlag;
    MapGridInputs.PattersonRouteFlag = 1;
    struct Restore {
        int32_t flag;
        ~Restore() {
            MapGridInputs.PattersonRouteFlag = flag;
            AllocMapPatterson(2);
            AtomCounts.AtomCount = 0;
        }
    } restore{keepRouteFlag};
    if (S.CurrentBlock == 1) {
        WriteListing("");
        WriteListing(" " + std::string(78, '-'));
        WriteListing("");
        WriteListing(" Patterson deconvolution strategy:");
        if (S.SnipSwitch >= 0 && S.CmapSwitch >= 0)
            WriteListing(std::string(" SNIP Procedure ") + (S.SnipSwitch > 0 ? "ON" : "OFF") + " - CMAP Procedure " +
                         (S.CmapSwitch > 0 ? "ON" : "OFF"));
    }
    PumpGuiEvents();
    int32_t harkerKind = 0;
    ComputePattersonMap(harkerKind, status);
    if (status < 0) return;
    if (S.CmapSwitch > 0 && !PattersonServices.CrossPattersonMap)
        WriteListing(" CMAP model building: not available in this build");
    const int32_t trials = TrialsForBlock(status);
    if (status < 0) return;
    const int32_t b = std::clamp(S.CurrentBlock, 1, 30);
    int32_t earlier = 0;
    for (int32_t k = 1; k < b; ++k) earlier += S.BlockTrials[static_cast<std::size_t>(k - 1)];
    WriteListing("");
    WriteListing(" " + std::string(78, '-'));
    WriteListing("");
    WriteListing(" List of the Patterson peaks used as pivot");
    WriteListing("");
    WriteListing("       Serial   Height      X         Y         Z");
    const float h1 = D.PattersonPeaks.front()[3];
    float scale = 10.0f;
    for (int32_t e = 5; e >= 1; --e) {
        const float p = std::pow(10.0f, static_cast<float>(e));
        if (static_cast<int64_t>(h1 / p) >= 1) {
            scale = p;
            break;
        }
    }
    for (int32_t k = 1; k <= trials; ++k) {
        ++D.RunningTrial;
        int32_t serial = k;
        if (S.RequestedCount > 0) serial = S.RequestedTrials[static_cast<std::size_t>(std::min(k, 10) - 1)];
        else if (S.RequestedCount < 0) {
            serial = S.StartNumber;
            S.RequestedCount = 0;
        }
        if (S.StartAtMode != 0) serial = S.StartNumber + k - 1;
        serial += earlier;
        const std::string label = (trials == 1 || S.PattersonStrategy != 0)
                                      ? FormatI(serial, 3)
                                      : FormatI(k + earlier, 3) + "/" + FormatI(earlier + trials, 3);
        std::string compact;
        for (char ch : label)
            if (ch != ' ') compact += ch;
        SetProgress(4, k, trials, "Compute starting phases for" + FormatI(ReflectionCounts.NPhasing, 5) +
                                      " reflections in Patterson trial " + compact);
        if (serial > static_cast<int32_t>(D.PattersonPeaks.size()) || serial < 1) {
            WriteListing(ListWrite({"peak ", serial, " not found within", static_cast<int64_t>(D.PattersonPeaks.size()), " peaks"}));
            break;
        }
        if (k == 1) firstSerial = serial;
        if (k == trials) lastSerial = serial;
        const auto& pk = D.PattersonPeaks[static_cast<std::size_t>(serial - 1)];
        Vec3f p(FractionalPart(pk[0]), FractionalPart(pk[1]), FractionalPart(pk[2]));
        const float height = pk[3];
        D.CurrentSerial = serial;
        if (S.ForcedPivot == 1) {
            p = S.ForcedPosition;
            S.ForcedPivot = 2;
        }
        PivotListing(serial, height, p);
        PumpGuiEvents();
        // Every trial starts the sigmaA weighting afresh: whatever power and
        // envelope sphere the previous trial's refinement left behind must not
        // leak into this one. (The DSR steps keep their envelope radius in a
        // context made anew for each trial.)
        SigmaAControl.Power = 2.0f;
        EdmControl.EnvelopeSphereRadius = 0.0f;
        float x = p(1), y = p(2), z = p(3);
        ClearSMF(x, y, z, harkerKind, status);
        if (status < 0) {
            status = -1;
            return;
        }
        Riciclo3d(harkerKind);
        PumpGuiEvents();
        const float fom = S.ListMode != 0 ? 11.0f - static_cast<float>(D.RunningTrial) : height / scale;
        if (PattersonServices.RecordTrial) PattersonServices.RecordTrial(D.RunningTrial, serial, fom);
        if (PattersonServices.StopAfterTrial && PattersonServices.StopAfterTrial()) break;
    }
}

} // namespace vek
