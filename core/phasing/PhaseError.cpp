// Mean phase error against the reference phases: every permitted origin
// shift and both hands; in polar groups the origin along the free
// directions from the maximum of the Fourier sum of the phase differences.
#include "core/phasing/PhaseError.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/Fft.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

PhaseErrorResultBlock PhaseErrorResult;
std::string LineText(780, ' ');
PhaseComparisonSwitchesBlock PhaseComparisonSwitches;

namespace {

constexpr std::size_t kPolarGridCapacity = 2097152; // 128^3

struct Shift {
    float x = 0, y = 0, z = 0;
};

// Statistics of one hand at one shift.
struct HandStatistics {
    int count = 0;
    double weight = 0, sumD = 0, sumD2 = 0, sumWD = 0, sumWD2 = 0;
    int nAcentric = 0, nCentric = 0, zeroCentric = 0;
    double acD = 0, acWD = 0, acW = 0, ceD = 0, ceWD = 0, ceW = 0;
    float Mean() const { return count > 0 ? static_cast<float>(sumD / count) : 0.0f; }
    float Rms() const { return count > 0 ? static_cast<float>(std::sqrt(sumD2 / count)) : 0.0f; }
    float WeightedMean() const { return weight > 0 ? static_cast<float>(sumWD / weight) : 0.0f; }
    float WeightedRms() const { return weight > 0 ? static_cast<float>(std::sqrt(sumWD2 / weight)) : 0.0f; }
};

struct Inputs {
    const int32_t* codes;
    const int32_t* hkl;
    const int32_t* phases;
    const int32_t* refPhases;
    const float* weights;
    int first, last;
};

float PhaseDifference(const Inputs& in, int i, const Shift& t, float hand) {
    const auto b = static_cast<std::size_t>(3 * (i - 1));
    const float a = 360.0f * (static_cast<float>(in.hkl[b]) * t.x + static_cast<float>(in.hkl[b + 1]) * t.y +
                              static_cast<float>(in.hkl[b + 2]) * t.z) +
                    static_cast<float>(in.phases[i - 1]) - hand * static_cast<float>(in.refPhases[i - 1]);
    float d = std::fabs(std::fmod(a, 360.0f));
    if (d > 180.0f) d = 360.0f - d;
    return d;
}

HandStatistics Evaluate(const Inputs& in, const Shift& t, float hand) {
    HandStatistics s;
    for (int i = in.first + 1; i <= in.last; ++i) {
        const float w = in.weights[i - 1];
        if (!(w > 0.0f)) continue;
        const double d = PhaseDifference(in, i, t, hand);
        ++s.count;
        s.weight += w;
        s.sumD += d;
        s.sumD2 += d * d;
        s.sumWD += w * d;
        s.sumWD2 += w * d * d;
        if (in.codes[i - 1] == 1) {
            ++s.nAcentric;
            s.acD += d;
            s.acWD += w * d;
            s.acW += w;
        } else {
            ++s.nCentric;
            s.ceD += d;
            s.ceWD += w * d;
            s.ceW += w;
            if (d == 0.0) ++s.zeroCentric;
        }
    }
    return s;
}

void PutText(std::size_t at, const std::string& text) {
    if (LineText.size() < 780) LineText.resize(780, ' ');
    for (std::size_t k = 0; k < text.size() && at + k < LineText.size(); ++k) LineText[at + k] = text[k];
}

std::string ShiftText(const Shift& t) { return FormatF(t.x, 5, 2) + FormatF(t.y, 5, 2) + FormatF(t.z, 5, 2); }

// The hand's part of the line, the results of the hand and the tracking.
void RecordHand(int label, int handIndex, const Shift& t, const HandStatistics& s) {
    auto& R = PhaseErrorResult;
    const auto h = static_cast<std::size_t>(handIndex);
    R.HandMeanError[h] = s.Mean();
    R.HandWeightedError[h] = s.WeightedMean();
    R.HandShift[h] = {t.x, t.y, t.z};
    const bool wide = ReflectionCounts.DerivativeKind != 0;
    if (ReflectionStoreSize.ProgramKind == 1) {
        const int w = wide ? 11 : 8, d = wide ? 5 : 2;
        if (handIndex == 0)
            PutText(0, FormatI(label, 5) + ") " + ShiftText(t) + FormatF(s.Mean(), w, d) + FormatF(s.WeightedMean(), w, d) + "  ");
        else
            PutText(wide ? 46 : 40, ShiftText(t) + FormatF(s.Mean(), w, d) + FormatF(s.WeightedMean(), w, d) +
                                        FormatI(R.ComparedReflections, 6));
    } else {
        PutText(handIndex == 0 ? 0 : 70, FormatI(handIndex == 0 ? 1 : -1, 7) + ")" + ShiftText(t) + FormatF(s.Mean(), 10, 2) +
                                             FormatF(s.WeightedMean(), 10, 2) + FormatF(s.Rms(), 10, 2) +
                                             FormatF(s.WeightedRms(), 10, 2) + FormatI(R.ComparedReflections, 6));
    }
    if (PhaseComparisonSwitches.RandomTracking == 1 && s.Mean() < R.BestErrorSoFar &&
        R.ComparedReflections > ReflectionCounts.NPhasing / 2) {
        R.BestErrorSoFar = s.Mean();
        R.BestTrialSoFar = static_cast<float>(handIndex == 0 ? label : -label);
    }
}

void WriteLine(int mode, const std::array<HandStatistics, 2>& best, bool polar) {
    if (ReflectionStoreSize.ProgramKind == 1) {
        if (mode != 0) WriteListing(Trimmed(LineText));
    } else {
        WriteListing(Trimmed(std::string_view(LineText).substr(0, 70)));
        WriteListing(Trimmed(std::string_view(LineText).substr(70, 70)));
        const auto& R = PhaseErrorResult;
        const HandStatistics& s = best[R.HandMeanError[1] < R.HandMeanError[0] ? 1 : 0];
        const double ceMean = s.nCentric > 0 ? s.ceD / s.nCentric : 0, ceW = s.ceW > 0 ? s.ceWD / s.ceW : 0;
        const double acMean = s.nAcentric > 0 ? s.acD / s.nAcentric : 0, acW = s.acW > 0 ? s.acWD / s.acW : 0;
        const double zero = s.nCentric > 0 ? static_cast<double>(s.zeroCentric) / s.nCentric : 0;
        const std::string pad(polar ? 10 : 6, ' ');
        WriteListing(pad + (polar ? "c.s reflection:" : "c.s reflection  :") + FormatI(s.nCentric, 6) + " " +
                     FormatF(ceMean, 10, 2) + FormatF(ceW, 10, 2) + FormatF(zero, 7, 4));
        WriteListing(pad + "n.c.s reflection:" + FormatI(s.nAcentric, 6) + " " + FormatF(acMean, 10, 2) + FormatF(acW, 10, 2));
        WriteListing("");
    }
    std::fflush(nullptr);
}

void ChooseHand(const std::array<Shift, 2>& shifts, const std::array<HandStatistics, 2>& best) {
    auto& R = PhaseErrorResult;
    const int win = R.HandMeanError[1] < R.HandMeanError[0] ? 1 : 0;
    const Shift& t = shifts[static_cast<std::size_t>(win)];
    const Shift& o = shifts[static_cast<std::size_t>(1 - win)];
    R.MeanPhaseError = best[static_cast<std::size_t>(win)].Mean();
    R.WeightedPhaseError = best[static_cast<std::size_t>(win)].WeightedMean();
    R.OriginShift = {t.x, t.y, t.z};
    R.HandSign = win == 0 ? 1.0f : -1.0f;
    R.OtherHandShift = {o.x, o.y, o.z};
}

std::vector<Shift> OriginTable() {
    const auto& o = SymmetryData.originTranslations;
    std::vector<Shift> table;
    for (int k = 1; k <= o.count; ++k) table.push_back({o.x(k), o.y(k), o.z(k)});
    if (table.empty()) table.push_back({0, 0, 0});
    return table;
}

// The discrete search over the permitted origins.
void DiscreteSearch(int label, const Inputs& in, int mode) {
    auto& R = PhaseErrorResult;
    LineText.assign(780, ' ');
    const std::vector<Shift> table = OriginTable();
    std::array<HandStatistics, 2> best{};
    std::array<Shift, 2> shifts{};
    for (int hand = 0; hand < 2; ++hand) {
        const float s = hand == 0 ? 1.0f : -1.0f;
        float bestMean = 9999.0f;
        R.HandMeanError[static_cast<std::size_t>(hand)] = 9999.0f;
        for (const Shift& t : table) {
            R.ComparedReflections = 0;
            R.ComparedWeight = 0.0f;
            if (in.last <= in.first) return;
            const HandStatistics st = Evaluate(in, t, s);
            if (st.count == 0) return;
            R.ComparedReflections = st.count;
            R.ComparedWeight = static_cast<float>(st.weight);
            if (st.Mean() < bestMean) {
                bestMean = st.Mean();
                best[static_cast<std::size_t>(hand)] = st;
                shifts[static_cast<std::size_t>(hand)] = t;
            }
        }
        RecordHand(label, hand, shifts[static_cast<std::size_t>(hand)], best[static_cast<std::size_t>(hand)]);
    }
    WriteLine(mode, best, false);
    ChooseHand(shifts, best);
}

bool PolarAxis(int a) {
    const int pc = SymmetryData.polarCode;
    return (a == 0 ? pc / 100 % 10 : a == 1 ? pc / 10 % 10 : pc % 10) != 0;
}

// The origin along the free directions from the maximum of the Fourier sum
// of the phase differences, then the statistics at that shift.
void PolarOriginSearch(std::vector<std::complex<float>>& grid, const std::array<int, 3>& n,
                       const std::array<int, 3>& steps, const std::vector<Shift>& table, int tableFlag, const Inputs& in,
                       int label, int mode) {
    auto& R = PhaseErrorResult;
    LineText.assign(780, ' ');
    const std::size_t size = static_cast<std::size_t>(n[0]) * static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(n[2]);
    std::array<HandStatistics, 2> best{};
    std::array<Shift, 2> shifts{};
    FftPlanHandle plan = 0;
    PlanFftComplex3D(plan, n[0], n[1], n[2], grid.data(), -1, FftEstimate);
    for (int hand = 0; hand < 2; ++hand) {
        const float s = hand == 0 ? 1.0f : -1.0f;
        std::fill(grid.begin(), grid.begin() + static_cast<std::ptrdiff_t>(size), std::complex<float>(0, 0));
        for (int i = in.first + 1; i <= in.last; ++i) {
            if (!(in.weights[i - 1] > 0.0f)) continue;
            const double a = (in.phases[i - 1] - s * in.refPhases[i - 1]) * 3.14159265358979 / 180.0;
            std::array<int, 3> g{};
            for (int c = 0; c < 3; ++c) {
                const int m = in.hkl[static_cast<std::size_t>(3 * (i - 1) + c)] % n[static_cast<std::size_t>(c)];
                g[static_cast<std::size_t>(c)] = m < 0 ? m + n[static_cast<std::size_t>(c)] : m;
            }
            grid[static_cast<std::size_t>(g[0]) +
                 static_cast<std::size_t>(n[0]) * (static_cast<std::size_t>(g[1]) + static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(g[2]))] +=
                std::complex<float>(static_cast<float>(std::cos(a)), static_cast<float>(-std::sin(a)));
        }
        ExecuteFftPlan(n[0], n[1], n[2], plan);
        auto value = [&](int i, int j, int k) {
            return grid[static_cast<std::size_t>(i) +
                        static_cast<std::size_t>(n[0]) * (static_cast<std::size_t>(j) + static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(k))]
                .real();
        };
        float top = -9999.0f;
        Shift t{};
        if (PhaseComparisonSwitches.ModelCompletion == 1 && n[0] == n[1] && n[1] == n[2]) {
            // The model completion searches along the body diagonal.
            for (int i = 0; i < n[0]; ++i)
                if (value(i, i, i) > top) {
                    top = value(i, i, i);
                    const float c = static_cast<float>(i) / static_cast<float>(n[0]);
                    t = {c, c, c};
                }
        } else {
            for (int i = 0; i < n[0]; i += steps[0])
                for (int j = 0; j < n[1]; j += steps[1])
                    for (int k = 0; k < n[2]; k += steps[2]) {
                        const std::array<float, 3> c{static_cast<float>(i) / static_cast<float>(n[0]),
                                                     static_cast<float>(j) / static_cast<float>(n[1]),
                                                     static_cast<float>(k) / static_cast<float>(n[2])};
                        bool eligible = false;
                        for (const Shift& e : table) {
                            const std::array<float, 3> ec{e.x, e.y, e.z};
                            bool ok = true;
                            for (int a = 0; a < 3 && ok; ++a)
                                if (!PolarAxis(a) && std::fabs(c[static_cast<std::size_t>(a)] - ec[static_cast<std::size_t>(a)]) > 0.04f)
                                    ok = false;
                            eligible = eligible || ok;
                        }
                        if (eligible && value(i, j, k) > top) {
                            top = value(i, j, k);
                            t = {c[0], c[1], c[2]};
                        }
                    }
        }
        if (tableFlag == 1) {
            float* c[3] = {&t.x, &t.y, &t.z};
            for (int a = 0; a < 3; ++a) {
                float& v = *c[a];
                if (PolarAxis(a) || v <= 0.1f) continue;
                v = v < 0.2f ? 1.0f / 6.0f : v < 0.4f ? 1.0f / 3.0f : v < 0.6f ? 0.5f : v < 0.8f ? 2.0f / 3.0f : 5.0f / 6.0f;
            }
        }
        HandStatistics st = Evaluate(in, t, s);
        R.ComparedReflections = st.count > 0 ? st.count : 1;
        R.ComparedWeight = st.weight > 0 ? static_cast<float>(st.weight) : 1.0f;
        best[static_cast<std::size_t>(hand)] = st;
        shifts[static_cast<std::size_t>(hand)] = t;
        RecordHand(label, hand, t, st);
        const int win = hand == 1 && best[1].Mean() < best[0].Mean() ? 1 : 0;
        R.MeanPhaseError = best[static_cast<std::size_t>(win)].Mean();
        R.WeightedPhaseError = best[static_cast<std::size_t>(win)].WeightedMean();
    }
    DestroyFftPlan(plan);
    WriteLine(mode, best, true);
    ChooseHand(shifts, best);
}

std::vector<std::complex<float>> PolarGrid;

void Compare(int label, const Inputs& in, int mode, bool polarAllowed) {
    auto& R = PhaseErrorResult;
    if (polarAllowed && freeOriginCount > 0) {
        const auto& o = SymmetryData.originTranslations;
        std::vector<Shift> table = OriginTable();
        int tableFlag = o.rhombohedralMarker;
        std::array<int, 3> n{}, steps{1, 1, 1};
        if (PhaseComparisonSwitches.ModelCompletion == 1) {
            if (mode < 9) return;
            mode -= 10;
            // A copy of the table for this search: the space group's own
            // table stays as its set-up filled it.
            table.assign(1, Shift{128.0f, 128.0f, 128.0f});
            tableFlag = 0;
            n = {128, 128, 128};
        } else {
            if (mode > 9) mode -= 10;
            for (int a = 0; a < 3; ++a) {
                const float period = o.axisCode(a + 1) > 0.0f ? o.axisCode(a + 1) : 1.0f;
                n[static_cast<std::size_t>(a)] = std::max(1, static_cast<int>(std::lround(period)));
                if (tableFlag == 1 && !PolarAxis(a) && period > 4.0f) {
                    n[static_cast<std::size_t>(a)] = 128;
                    steps[static_cast<std::size_t>(a)] = 42;
                }
            }
            if (tableFlag == 1 && latticeType == 7) steps[2] = 1;
        }
        const std::size_t size = static_cast<std::size_t>(n[0]) * static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(n[2]);
        if (size > kPolarGridCapacity) {
            WriteListing(" The origin search grid" + FormatI(n[0], 5) + FormatI(n[1], 5) + FormatI(n[2], 5) +
                         " exceeds its work space: no phase error computed.");
            return;
        }
        if (PolarGrid.size() < kPolarGridCapacity) PolarGrid.assign(kPolarGridCapacity, std::complex<float>(0, 0));
        PolarOriginSearch(PolarGrid, n, steps, table, tableFlag, in, label, mode);
        return;
    }
    std::vector<std::complex<float>>().swap(PolarGrid);
    (void)R;
    DiscreteSearch(label, in, mode);
}

} // namespace

void PhaseErrorVsReference(int label, const int32_t* codes, const int32_t* hkl, const int32_t* phases,
                           const int32_t* refPhases, int last, int first, const float* weights, int mode) {
    auto& R = PhaseErrorResult;
    R.MeanPhaseError = 0.0f;
    R.WeightedPhaseError = 0.0f;
    const auto& W = PhaseComparisonSwitches;
    if (W.ReferenceComparison == 0 || ReflectionCounts.PhasesPresent == 0 || W.Timing == 1) return;
    Compare(label, Inputs{codes, hkl, phases, refPhases, weights, first, last}, mode, true);
}

void PhaseErrorVsReferenceDirect(const int32_t* codes, const int32_t* hkl, const int32_t* phases,
                                 const int32_t* refPhases, int last, int first, const float* weights, int label,
                                 int mode) {
    PhaseErrorResult.MeanPhaseError = 0.0f;
    PhaseErrorResult.WeightedPhaseError = 0.0f;
    Compare(label, Inputs{codes, hkl, phases, refPhases, weights, first, last}, mode, false);
}

void PhaseErrorStatistics(const int32_t* hkl, const int32_t* codes, const int32_t* phases, const int32_t* refPhases,
                          int last, int firstReflection, int, const float* weights, float& meanError,
                          float& weightedError, int& count, std::array<float, 4>& shiftAndHand) {
    PhaseErrorVsReference(0, codes, hkl, phases, refPhases, last, firstReflection - 1, weights,
                          10 * PhaseComparisonSwitches.ModelCompletion + 1);
    const auto& R = PhaseErrorResult;
    meanError = R.MeanPhaseError;
    weightedError = R.WeightedPhaseError;
    count = R.ComparedReflections;
    shiftAndHand = {R.OriginShift[0], R.OriginShift[1], R.OriginShift[2], R.HandSign};
}

void ComparePhaseLists(const std::vector<PhaseListEntry>& listA, const std::vector<PhaseListEntry>& listB) {
    auto& W = PhaseComparisonSwitches;
    auto& C = ReflectionCounts;
    const int32_t savedSwitch = W.ReferenceComparison, savedFlag = C.PhasesPresent;
    W.ReferenceComparison = 1;
    C.PhasesPresent = 1;
    const std::size_t n = std::min(listA.size(), listB.size());
    std::vector<int32_t> codes(n, 1), hkl(3 * n), phases(n), refPhases(n);
    std::vector<float> weights(n, 1.0f);
    for (std::size_t i = 0; i < n; ++i) {
        if (Riflessi.phaseCode.allocated() && i + 1 <= Riflessi.phaseCode.size()) codes[i] = Riflessi.phaseCode(i + 1);
        hkl[3 * i] = listA[i].h;
        hkl[3 * i + 1] = listA[i].k;
        hkl[3 * i + 2] = listA[i].l;
        phases[i] = listA[i].phase;
        refPhases[i] = listB[i].phase;
    }
    PhaseErrorVsReference(1, codes.data(), hkl.data(), phases.data(), refPhases.data(), static_cast<int>(n), 0,
                          weights.data(), 0);
    W.ReferenceComparison = savedSwitch;
    C.PhasesPresent = savedFlag;
}

} // namespace vek
