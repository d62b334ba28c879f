// Class tables of the relation estimates: the sign tables (with reference
// phases) and the distributions of |g|, cumulative over the class limits.
#include "core/phasing/Invariants.h"

#include <cmath>
#include <string>

#include "core/data/ReflectionBlocks.h"
#include "core/phasing/InvariantsInternal.h"
#include "core/util/CoreBlocks.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

TripletStatisticsBlock TripletStatistics;

namespace {

template <std::size_t N> void SetLimits(std::array<float, N>& out, int32_t& count, std::initializer_list<float> limits) {
    out.fill(0.0f);
    std::size_t i = 0;
    for (float v : limits) out[i++] = v;
    count = static_cast<int32_t>(limits.size());
}

void ClearSign(SignTableCounts& t) {
    for (auto& b : t.Count) for (auto& c : b) c.fill(0);
    for (auto* a : {&t.Correct, &t.ErrorSum, &t.Fourth})
        for (auto& b : *a) for (auto& c : b) c.fill(0.0f);
}

void ClearG(GDistributionCounts& t) {
    t.Count.fill(0);
    t.Correct.fill(0.0f);
}

void PrintGDistribution(GDistributionCounts& t, bool known) {
    WriteListing("");
    WriteListing(std::string(20, ' ') + "distribution of g - number of |g|'s .gt. limit");
    if (known) WriteListing(std::string(20, ' ') + "and percentage(%) of correct relationship");
    for (int first = 0; first < t.ClassCount; first += 10) {
        const int last = std::min(t.ClassCount, first + 10);
        std::string g = "   g  ", n = "  no. ", p = "   %  ";
        for (int c = first; c < last; ++c) {
            const auto cc = static_cast<std::size_t>(c);
            g += FormatF(t.Limits[cc], 7, 1);
            n += FormatI(t.Count[cc], 7);
            if (t.Count[cc] > 0) t.Correct[cc] = 100.0f * t.Correct[cc] / static_cast<float>(t.Count[cc]);
            p += FormatF(t.Correct[cc], 7, 1);
        }
        WriteListing("");
        WriteListing(g);
        WriteListing(n);
        WriteListing(known ? p : std::string(" "));
    }
}

} // namespace

void InitAcentricSignTable() {
    auto& t = TripletStatistics.AcentricSign;
    SetLimits(t.Limits, t.ClassCount, {0.0f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.4f, 0.5f, 0.6f, 0.8f, 1.2f,
                                       1.6f, 2.0f, 2.6f, 3.2f, 3.8f, 4.4f, 5.5f, 6.5f, 9.0f, 15.0f, 20.0f});
    ClearSign(t);
}

void InitCentricSignTable() {
    auto& t = TripletStatistics.CentricSign;
    SetLimits(t.Limits, t.ClassCount, {0.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f,
                                       1.6f, 2.0f, 2.4f, 2.8f, 3.2f, 3.4f, 3.8f, 4.2f, 4.6f, 5.0f,
                                       5.5f, 6.0f, 6.5f, 7.0f, 7.5f, 8.0f, 8.5f, 9.0f});
    ClearSign(t);
}

void InitAcentricGDistribution() {
    auto& t = TripletStatistics.AcentricG;
    SetLimits(t.Limits, t.ClassCount, {0.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f,
                                       1.6f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 6.0f, 8.0f, 10.0f, 15.0f});
    ClearG(t);
}

void InitCentricGDistribution() {
    auto& t = TripletStatistics.CentricG;
    SetLimits(t.Limits, t.ClassCount, {0.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.8f, 1.0f, 1.2f, 1.6f,
                                       2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 5.0f, 6.0f, 7.0f, 9.0f, 10.0f});
    ClearG(t);
}

void AddToAcentricSignTable(float g, float t, float e, int group) {
    auto& s = TripletStatistics.AcentricSign;
    const std::size_t b = g < 0.0f ? 1 : 0, gr = static_cast<std::size_t>(group - 1);
    for (int c = 0; c < s.ClassCount && s.Limits[static_cast<std::size_t>(c)] <= std::fabs(g); ++c) {
        const auto cc = static_cast<std::size_t>(c);
        s.Count[b][cc][gr] += 1;
        s.ErrorSum[b][cc][gr] += e;
        if (t * g >= 0.0f) s.Correct[b][cc][gr] += 1.0f;
    }
}

void AddToCentricSignTable(float g, float t, int group) {
    auto& s = TripletStatistics.CentricSign;
    if (std::fabs(g) < s.Limits[0]) return;
    const std::size_t b = g < 0.0f ? 1 : 0, gr = static_cast<std::size_t>(group - 1);
    for (int c = 0; c < s.ClassCount && s.Limits[static_cast<std::size_t>(c)] <= std::fabs(g); ++c) {
        const auto cc = static_cast<std::size_t>(c);
        s.Count[b][cc][gr] += 1;
        if (t >= 0.0f) s.Correct[b][cc][gr] += 1.0f;
    }
}

void AddToAcentricGDistribution(float g, float d, float c) {
    auto& s = TripletStatistics.AcentricG;
    for (int k = 0; k < s.ClassCount && s.Limits[static_cast<std::size_t>(k)] <= std::fabs(g); ++k) {
        s.Count[static_cast<std::size_t>(k)] += 1;
        if (c * d >= 0.0f) s.Correct[static_cast<std::size_t>(k)] += 1.0f;
    }
}

void AddToCentricGDistribution(float g, float p) {
    auto& s = TripletStatistics.CentricG;
    for (int k = 0; k < s.ClassCount && s.Limits[static_cast<std::size_t>(k)] <= std::fabs(g); ++k) {
        s.Count[static_cast<std::size_t>(k)] += 1;
        if (p >= 0.0f) s.Correct[static_cast<std::size_t>(k)] += 1.0f;
    }
}

void PrintAcentricSignTable() {
    auto& s = TripletStatistics.AcentricSign;
    if (s.Count[0][0][0] == 0 && s.Count[1][0][0] == 0) return;
    WriteListing(" number of relationships(nr), percentages(%) of correct signs");
    WriteListing(" average errors in relationships");
    WriteListing("");
    WriteListing("");
    WriteListing(std::string(20, ' ') + "positive rel." + std::string(25, ' ') + "negative rel.");
    WriteListing("    g  " + std::string(8, ' ') + "nr.    %     <|phi|>         " + std::string(8, ' ') +
                 "nr.    %     <|phi|>         ");
    WriteListing("");
    for (int c = 0; c < s.ClassCount; ++c) {
        const auto cc = static_cast<std::size_t>(c);
        for (std::size_t b = 0; b < 2; ++b) {
            const int n = s.Count[b][cc][0];
            if (n > 0) {
                s.Correct[b][cc][0] = 100.0f * s.Correct[b][cc][0] / static_cast<float>(n);
                s.ErrorSum[b][cc][0] = s.ErrorSum[b][cc][0] / static_cast<float>(n);
            }
        }
        if (s.Count[0][cc][0] == 0 && s.Count[1][cc][0] == 0) continue;
        std::string line = " " + FormatF(s.Limits[cc], 5, 2);
        for (std::size_t b = 0; b < 2; ++b)
            line += std::string(5, ' ') + FormatI(s.Count[b][cc][0], 7) + FormatF(s.Correct[b][cc][0], 7, 1) +
                    FormatF(s.ErrorSum[b][cc][0], 9, 3) + std::string(9, ' ');
        WriteListing(line);
    }
}

void PrintCentricSignTable() {
    auto& s = TripletStatistics.CentricSign;
    WriteListing("");
    WriteListing(" number of relations(nr),number of correct rel.(nc) and percentage(%)");
    WriteListing(" of correct relationship ");
    WriteListing("");
    WriteListing("");
    WriteListing(std::string(16, ' ') + "rel. posit." + std::string(15, ' ') + "rel. negat.");
    WriteListing("   arg." + std::string(8, ' ') + "nr.   nc.     %   " + std::string(8, ' ') + "nr.   nc.     %   ");
    WriteListing("");
    for (int c = 0; c < s.ClassCount; ++c) {
        const auto cc = static_cast<std::size_t>(c);
        std::string line = " " + FormatF(s.Limits[cc], 5, 1);
        for (std::size_t b = 0; b < 2; ++b) {
            const int n = s.Count[b][cc][0];
            const float pct = n > 0 ? 100.0f * s.Correct[b][cc][0] / static_cast<float>(n) : 0.0f;
            line += std::string(5, ' ') + FormatI(n, 7) + FormatF(s.Correct[b][cc][0], 7, 1) + FormatF(pct, 7, 1);
        }
        WriteListing(line);
    }
}

void PrintAcentricGDistribution() { PrintGDistribution(TripletStatistics.AcentricG, ReflectionCounts.PhasesPresent == 1); }
void PrintCentricGDistribution() { PrintGDistribution(TripletStatistics.CentricG, ReflectionCounts.PhasesPresent == 1); }

void InitStatisticsTableInUse(bool centro, bool known) {
    if (centro) known ? InitCentricSignTable() : InitCentricGDistribution();
    else known ? InitAcentricSignTable() : InitAcentricGDistribution();
}

void AddToStatisticsTableInUse(float g, int phase, bool centro, bool known) {
    const float cosPhi = std::cos(static_cast<float>(phase) * MathConstants.DegToRad);
    if (centro) {
        if (known) AddToCentricSignTable(g, cosPhi * g, 1);
        else AddToCentricGDistribution(g, 1.0f);
    } else {
        const float e = phase <= 180 ? static_cast<float>(phase) : static_cast<float>(360 - phase);
        if (known) AddToAcentricSignTable(g, cosPhi, e, 1);
        else AddToAcentricGDistribution(g, 1.0f, 1.0f);
    }
}

void PrintStatisticsTableInUse(bool centro, bool known) {
    if (centro) {
        if (known) PrintCentricSignTable();
        else PrintCentricGDistribution();
    } else {
        if (known) PrintAcentricSignTable();
        else PrintAcentricGDistribution();
    }
}

} // namespace vek
