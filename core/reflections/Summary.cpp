#include "core/reflections/Summary.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/WorkFile.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

ResolutionStatisticsBlock ResolutionStatistics;

namespace {

int ShellOfD(float d) {
    for (int s = 0; s < 25; ++s)
        if (kSummaryShellLimits[static_cast<std::size_t>(s)] < d) return s;
    return -1;
}

int Percent(int a, int b) { return b > 0 ? static_cast<int>(std::lround(100.0 * a / b)) : 0; }

std::string Mean(float v, int w, int d) {
    if (v == -99.99f) return std::string(static_cast<std::size_t>(w - 4), ' ') + "n.a.";
    if (v >= 9999.0f) return FormatE(v, w, d);
    return FormatF(v, w, d);
}

std::string ShellLabel(int s) {
    if (s == 0) return "   " + std::string(" up to") + FormatF(kSummaryShellLimits[0], 5, 1);
    return "   " + FormatF(kSummaryShellLimits[static_cast<std::size_t>(s - 1)], 4, 1) + " -" +
           FormatF(kSummaryShellLimits[static_cast<std::size_t>(s)], 4, 1);
}

int32_t SavedNrefl = 0, SavedNumbgen = 0;

} // namespace

void ComputeResolutionStatistics(int pass, float dLimitA, float dLimitB) {
    auto& T = ResolutionStatistics;
    auto& C = ReflectionCounts;
    const auto& R = ReadingStatistics;
    const int keepPass1 = T.pass1Expected;
    const float keepPass1Limit = T.pass1Limit;
    T.Reset();
    T.pass1Expected = keepPass1;
    T.pass1Limit = keepPass1Limit;
    if (pass == 1) {
        SavedNrefl = C.nrefl;
        SavedNumbgen = C.numbgen;
        C.nrefl -= C.numbgen;
        C.numbgen = 0;
    } else if (pass == 2) {
        C.nrefl = SavedNrefl;
        C.numbgen = SavedNumbgen;
    }
    T.dLimit = pass == 2 ? std::min(dLimitA, dLimitB) : dLimitA;
    T.shellsReported = 1;
    for (int s = 0; s < 24; ++s)
        if (kSummaryShellLimits[static_cast<std::size_t>(s)] > T.dLimit) ++T.shellsReported;
    const auto& W = ReflectionWorkFile.entries;
    const int items = std::min<int>(static_cast<int>(W.size()), C.nrefl - C.numbgen);
    int count = 0, over4 = 0;
    double sf = 0, sfs = 0, sis = 0;
    bool iOk = true;
    for (int i = 0; i < items; ++i) {
        const WorkEntry& e = W[static_cast<std::size_t>(i)];
        if (e.f < 0) continue;
        const float d = e.s2 > 0 ? 0.5f / std::sqrt(e.s2) : 1.0e6f;
        ++count;
        sf += e.f;
        const double fs = e.sigF > 0 ? e.f / e.sigF : 0.0;
        sfs += fs;
        if (e.sigF > 0 && e.f > 4.0f * e.sigF) ++over4;
        if (e.sigI > 0 && e.sigF > 0) sis += e.i / e.sigI;
        else iOk = false;
        const int s = ShellOfD(d);
        if (s < 0) continue;
        const auto ss = static_cast<std::size_t>(s);
        ++T.observed[ss];
        T.sumF[ss] += e.f;
        T.sumFSig[ss] += fs;
        if (e.sigF > 0 && e.f > 4.0f * e.sigF) T.over4[ss] += 1;
    }
    if (count > 0) {
        T.meanIoverSigI = iOk ? static_cast<float>(sis / count) : -1.0f;
        T.meanFAll = static_cast<float>(sf / count);
        T.meanFSigAll = static_cast<float>(sfs / count);
        T.pctOver4All = static_cast<float>(100.0 * over4 / count);
    }
    for (int s = 0; s < 25; ++s) {
        const auto ss = static_cast<std::size_t>(s);
        if (T.observed[ss] > 0) {
            T.meanF[ss] = static_cast<float>(T.sumF[ss] / T.observed[ss]);
            T.meanFSig[ss] = static_cast<float>(T.sumFSig[ss] / T.observed[ss]);
            T.pctOver4[ss] = static_cast<float>(100.0 * T.over4[ss] / T.observed[ss]);
        } else {
            T.meanF[ss] = T.meanFSig[ss] = T.pctOver4[ss] = -99.99f;
        }
        if (DataSettings.SigmaState == 0) T.meanFSig[ss] = T.pctOver4[ss] = -99.99f;
        T.expected[ss] = T.observed[ss] + (pass == 1 ? R.ShellGeneratedInLimit[ss] : R.ShellMissing[ss]);
        T.completeness[ss] = Percent(T.observed[ss], T.expected[ss]);
        T.generatedPct[ss] = Percent(R.ShellGenerated[ss], T.expected[ss]);
        if (s < T.shellsReported) {
            T.totalExpected += T.expected[ss];
            T.totalObserved += T.observed[ss];
            T.totalMissing += R.ShellMissing[ss];
            T.totalGenerated += R.ShellGenerated[ss];
        }
    }
    if (pass == 1) {
        T.pass1Expected = T.totalExpected;
        T.pass1Limit = T.dLimit;
    }
}

void PrintReflectionSummary(int pass) {
    if (pass == 1) return;
    auto& T = ResolutionStatistics;
    auto& C = ReflectionCounts;
    const auto& R = ReadingStatistics;
    const auto& S = DataSettings;
    const auto& M = MergeResults;
    if (R.NInput == 0) {
        WriteListing(" ");
        WriteListing("             No reflections stored ");
        WriteListing(" ");
        return;
    }
    if (R.ProjectionAxis >= 1 && R.ProjectionAxis <= 3) {
        WriteListing("");
        WriteListing(std::string("                  ") + "XYZ"[R.ProjectionAxis - 1] + "  Projection");
    }
    const std::string label = S.AmplitudeKind == 2 ? "Fobs**2" : "Fobs";
    if (C.SigmaState == -1) {
        WriteListing("");
        WriteListing("     *** Warning: Warning: Problems with sigma(F) ****");
        WriteListing("            Values will be recomputed as SQRT(F)");
        WriteListing("");
    }
    if (R.NAbsent == 0) {
        WriteListing("");
        WriteListing("        " + FormatI(R.NInput, 7) + "  input " + label + " reflections");
    } else {
        WriteListing("          Systematically absent reflections:");
        WriteListing("");
        WriteListing("             h   k   l       Fobs       Sigma(Fobs)");
        for (const auto& a : R.AbsentList) {
            if (a[0] < -9998) {
                WriteListing("           .... and so on ");
                continue;
            }
            WriteListing("          " + FormatI(a[0], 4) + FormatI(a[1], 4) + FormatI(a[2], 4) + FormatF(a[3] / 1000.0, 13, 3) +
                         FormatF(a[4] / 1000.0, 13, 3));
        }
        WriteListing("");
        WriteListing("        " + FormatI(R.NInput, 7) + "  input " + label + " reflections (" + std::to_string(R.NAbsent) +
                     " systematically absent rejected)");
    }
    if (R.NRejectedIndex > 0) WriteListing("         " + FormatI(R.NRejectedIndex, 6) + "  rejected reflections with indices .gt. 512");
    if (R.NBeyondLimit > 0)
        WriteListing("        " + FormatI(R.NBeyondLimit, 7) + "  rejected reflections with resolution value > " +
                     FormatF(S.ResolutionLimit, 5, 2) + " Angstrom");
    if (R.NBelowLowLimit > 0)
        WriteListing("        " + FormatI(R.NBelowLowLimit, 7) + "  rejected reflections with resolution value < " +
                     FormatF(S.LowResolutionLimit, 5, 2) + " Angstrom");
    if (R.NRejectedSigma > 0) WriteListing("        " + FormatI(R.NRejectedSigma, 7) + "  rejected reflections with Sigma < 0");
    if (R.NNegative > 0) WriteListing("        " + FormatI(R.NNegative, 7) + "  Fo(s) negative set to 0.0                ");
    const int measured = C.nrefl - C.numbgen;
    const int independent = R.NIndependent;
    if (independent < measured + R.NEquivalents && R.NEquivalents > 0)
        WriteListing("        " + FormatI(independent + R.NEquivalents, 7) + "  unmerged reflections");
    WriteListing("        " + FormatI(independent - C.NAdded, 7) + "  independent input reflections");
    T.dMin = R.S2Max > 0 ? 0.5f / std::sqrt(R.S2Max) : 0.0f;
    T.dMax = R.S2Min > 0 ? 0.5f / std::sqrt(R.S2Min) : 0.0f;
    C.ResolutionLimit = T.dMin;
    WriteListing("   " + FormatI(C.HklMax[0], 4) + FormatI(C.HklMax[1], 4) + FormatI(C.HklMax[2], 4) + "  maximum  h,k,l  values");
    WriteListing("        " + FormatF(R.S2Max, 7, 4) + "  maximum s**2 = (sin(theta)/lambda)**2");
    WriteListing("   " + FormatF(T.dMax, 5, 2) + " -" + FormatF(T.dMin, 5, 2) + "  resolution range (Angstrom)      ");
    const double pi = 3.14159265358979;
    T.sphere = T.dMin > 0 ? static_cast<int32_t>(4.0 * pi * CrystalData.volume / (3.0 * T.dMin * T.dMin * T.dMin)) : 0;
    T.fullSphere = 2 * std::max(1, SymmetryData.generalPositionCount) * (independent - C.NAdded);
    T.completenessFraction = T.sphere > 0 ? std::min(1.0f, static_cast<float>(T.fullSphere) / static_cast<float>(T.sphere)) : 0.0f;
    T.effectiveResolution = T.completenessFraction > 0 ? T.dMin / std::pow(T.completenessFraction, 0.3333f) : T.dMin;
    WriteListing("          " + FormatF(T.effectiveResolution, 5, 2) + "  effective resolution (Angstrom)      ");
    if (T.meanIoverSigI > 0) WriteListing("    " + FormatF(T.meanIoverSigI, 11, 3) + "  < Int/sigma(Int) >                     ");
    if (R.NEquivalents > 0)
        WriteListing(std::string(15, ' ') + "  Symmetry equivalent reflections merged:" + "  Rint(F) =" + FormatF(M.Rint, 7, 2) + "%");
    if (R.NMissing > 0) {
        if (S.ExtrapolationLimit < 0) WriteListing("        " + FormatI(R.NMissing, 7) + "  reflections are not in input data");
        else WriteListing("        " + FormatI(C.numbgen, 7) + "  reflections (not in input data) have been added");
    }
    if (C.SigmaState > 0 && R.NAbsent > 0) {
        WriteListing("");
        WriteListing("");
        WriteListing("          Systematically absent reflections analysis");
        WriteListing("                    Number and percentage");
        WriteListing("                 of  F's => param * sigma(F)");
        WriteListing("");
        WriteListing("                 Number    percentage  param");
        for (int t = 0; t < 11; ++t) {
            const int n = R.AbsentSigmaCounts[static_cast<std::size_t>(t)];
            WriteListing("          " + FormatI(n, 13) + FormatI(Percent(n, R.NAbsent), 11) + "%" + FormatF(0.5 * t, 9, 2));
        }
    }
    PrintResolutionDistribution(pass);
}

void PrintResolutionDistribution(int pass) {
    if (pass == 1) return;
    const auto& T = ResolutionStatistics;
    const auto& R = ReadingStatistics;
    const auto& M = MergeResults;
    if (R.NEquivalents > 0) {
        WriteListing("");
        WriteListing("  Distribution of Rint as a function of resolution for merged reflections: Rthr = " +
                     FormatF(100.0f * DataSettings.RintLimit, 5, 2) + "%.");
        WriteListing("");
        WriteListing("           Angstrom      Number     Rint");
        for (int s = 0; s < T.shellsReported && s < 24; ++s) {
            const auto ss = static_cast<std::size_t>(s);
            if (M.ShellGroups[ss] == 0) continue;
            const std::string r = M.ShellRAll[ss] < -98.0f ? "   ---- " : FormatF(M.ShellRAll[ss], 7, 2) + "%";
            WriteListing("       " + ShellLabel(s) + FormatI(M.ShellGroups[ss], 6) + "  " + r);
        }
        WriteListing("              All " + FormatI(M.Groups, 6) + "  " + FormatF(M.RintAll, 7, 2) + "%");
    }
    WriteListing("");
    WriteListing("        Distribution of reflections up to " + FormatF(T.dLimit, 5, 2) + " Ang.");
    WriteListing("");
    if (pass == 0) {
        WriteListing("    Angstrom        No. of      No. of      No. of      % of       <F>  <F/sig(F)>   % of");
        WriteListing("   resolution      expected    observed     missing  completeness  obs.    obs.    F>4sig(F)");
    } else {
        WriteListing("    Angstrom       No. of      No. of      No. of      % of           % of      <F>  <F/sig(F)>  F>4sig(F)");
        WriteListing("   resolution     expected    observed     missing   completeness   generated   obs.    obs.        %");
    }
    WriteListing("");
    for (int s = 0; s < T.shellsReported; ++s) {
        const auto ss = static_cast<std::size_t>(s);
        std::string line = ShellLabel(s) + "   " + FormatI(T.expected[ss], 6) + "  " + "   " + FormatI(T.observed[ss], 6) + "  " + "   " +
                           FormatI(R.ShellMissing[ss], 6) + "  " + "   " + FormatI(T.completeness[ss], 6) + "  ";
        if (pass == 2) line += "   " + FormatI(T.generatedPct[ss], 6) + "  ";
        line += Mean(T.meanF[ss], 10, 2) + Mean(T.meanFSig[ss], 7, 2) + Mean(T.pctOver4[ss], 7, 2);
        WriteListing(line);
    }
    WriteListing("       All  " + FormatI(T.totalExpected, 8) + "    " + FormatI(T.totalObserved, 8) + "    " + FormatI(T.totalMissing, 8) +
                 "    " + FormatI(T.totalGenerated, 8) + Mean(T.meanFAll, 10, 2) + Mean(T.meanFSigAll, 7, 2) + Mean(T.pctOver4All, 7, 2));
    WriteListing("");
    // With generated reflections the completeness of the measured data is
    // taken to their own limit, and the line names that limit.
    const int expected = pass == 2 ? T.pass1Expected : T.totalExpected;
    const float completenessLimit = pass == 2 ? T.pass1Limit : T.dLimit;
    WriteListing("        % of completeness up to" + FormatF(completenessLimit, 5, 2) + " Ang. resolution = " +
                 FormatF(expected > 0 ? 100.0 * T.totalObserved / expected : 0.0, 6, 2));
    if (pass == 2)
        WriteListing("        % of  generated   up to" + FormatF(T.dLimit, 5, 2) + " Ang. resolution = " +
                     FormatF(T.totalExpected > 0 ? 100.0 * T.totalGenerated / T.totalExpected : 0.0, 6, 2));
}

} // namespace vek
