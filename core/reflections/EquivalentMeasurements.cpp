#include "core/reflections/EquivalentMeasurements.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/FileHandle.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <unordered_map>

namespace vek {

EquivalentMeasurementsBlock EquivalentMeasurements;

void EquivalentMeasurementsBlock::Reset() {
    if (Unit > 0) CloseWorkUnit(Unit);
    *this = EquivalentMeasurementsBlock{};
}

bool OpenAlternativesFile() {
    auto& e = EquivalentMeasurements;
    e.Reset();
    const int unit = FindFreeUnit();
    int32_t status = 0;
    if (unit <= 0 || OpenUnit(unit, "", 1, 1, status) < 0) return false;
    e.Unit = unit;
    return true;
}

void WriteAlternativesRecord(int h, int k, int l, const std::vector<float>& pairs) {
    auto& e = EquivalentMeasurements;
    const int n = static_cast<int>(pairs.size() / 2);
    if (e.Unit <= 0 || n < 1) return;
    std::string line = FormatI(n, 5) + FormatI(h, 4) + FormatI(k, 4) + FormatI(l, 4);
    for (int i = 0; i < 2 * n; ++i) line += FormatF(pairs[static_cast<std::size_t>(i)], 15, 4);
    WriteRecord(e.Unit, line);
    e.MaxAlternatives = std::max(e.MaxAlternatives, n);
    ++e.NAlternativeRecords;
}

namespace {

// Key of the indices for the lookup of the stored reflections.
int64_t IndexKey(int h, int k, int l) {
    return (static_cast<int64_t>(h) + 4096) * 8192 * 8192 + (static_cast<int64_t>(k) + 4096) * 8192 + (l + 4096);
}

} // namespace

void LoadEquivalentMeasurements(int deleteFlag, float amplitudeScale) {
    auto& e = EquivalentMeasurements;
    if (e.NAlternativeRecords <= 0 || e.Unit <= 0) return;
    std::unordered_map<int64_t, int> lookup;
    const auto& R = Riflessi;
    const int nrefl = ReflectionCounts.nrefl;
    for (int i = 1; i <= nrefl; ++i) lookup.emplace(IndexKey(R.hkl(1, i), R.hkl(2, i), R.hkl(3, i)), i);
    e.Pairs.assign(static_cast<std::size_t>(e.NAlternativeRecords), {});
    e.ReflectionNumber.assign(static_cast<std::size_t>(e.NAlternativeRecords), 0);
    std::FILE* f = UnitStream(e.Unit);
    if (f) std::rewind(f);
    std::string line;
    for (int m = 0; m < e.NAlternativeRecords; ++m) {
        line.clear();
        if (ReadRecord(e.Unit, line) != 0) break;
        if (line.size() < 17) continue;
        const int n = std::atoi(line.substr(0, 5).c_str());
        const int h = std::atoi(line.substr(5, 4).c_str()), k = std::atoi(line.substr(9, 4).c_str()),
                  l = std::atoi(line.substr(13, 4).c_str());
        auto& pairs = e.Pairs[static_cast<std::size_t>(m)];
        for (int i = 0; i < 2 * n; ++i) {
            const std::size_t at = 17 + 15 * static_cast<std::size_t>(i);
            if (at >= line.size()) break;
            pairs.push_back(static_cast<float>(std::atof(line.substr(at, 15).c_str())) * amplitudeScale);
        }
        if (pairs.size() % 2) pairs.pop_back();
        const auto found = lookup.find(IndexKey(h, k, l));
        e.ReflectionNumber[static_cast<std::size_t>(m)] = found == lookup.end() ? 0 : found->second;
    }
    e.Loaded = true;
    if (deleteFlag != 0) {
        CloseWorkUnit(e.Unit); // the scratch file goes with its unit
        e.Unit = 0;
    }
}

int RFactorBestEquivalents(int n, float& previousR, float& scale, const EquivalentColumns& c, int printLevel) {
    const auto& e = EquivalentMeasurements;
    if (!e.Loaded || e.Pairs.empty()) return 0;
    auto print = [&](int counted, const std::string& values) {
        if (printLevel <= 0) return;
        WriteListing(" N, R precedente, classico, migliore " + FormatI(counted, 5) + values);
    };
    const std::string notAvailable = "  n.a.    ";
    if (n < 1) {
        print(0, notAvailable + notAvailable + notAvailable);
        return 0;
    }
    const auto N = static_cast<std::size_t>(n);
    double sumC = 0, sumW = 0;
    for (std::size_t j = 0; j < N; ++j) {
        c.working[j] = c.fobs[j];
        sumC += c.fcalc[j];
        sumW += c.working[j];
    }
    if (sumW <= 0 || sumC <= 0) {
        print(0, notAvailable + notAvailable + notAvailable);
        return 0;
    }
    const double k = sumC / sumW;
    double dev = 0, sum = 0;
    for (std::size_t j = 0; j < N; ++j) {
        c.working[j] = static_cast<float>(k * c.working[j]);
        dev += std::fabs(c.working[j] - c.fcalc[j]);
        sum += c.working[j];
    }
    const double rClassico = 100.0 * dev / sum;
    const std::vector<float> copy(c.working, c.working + N);
    int counted = 0;
    for (std::size_t m = 0; m < e.Pairs.size(); ++m) {
        const int r = e.ReflectionNumber[m];
        const auto& pairs = e.Pairs[m];
        // Records without a measurement or without a stored reflection
        // have nothing to choose from.
        if (r < 1 || r > n || pairs.size() < 2) continue;
        ++counted;
        const std::size_t j = static_cast<std::size_t>(r - 1);
        double best = 999999.0;
        std::size_t chosen = 0;
        for (std::size_t p = 0; p + 1 < pairs.size(); p += 2) {
            const double gap = std::fabs(c.fcalc[j] - k * pairs[p]);
            if (gap < best) best = gap, chosen = p;
        }
        c.working[j] = static_cast<float>(k * pairs[chosen]);
        c.sigma[j] = static_cast<float>(k * pairs[chosen + 1]);
    }
    double sumW2 = 0, sumS = 0;
    for (std::size_t j = 0; j < N; ++j) sumW2 += c.working[j], sumS += copy[j];
    if (sumW2 <= 0 || sumS <= 0) {
        print(counted, notAvailable + notAvailable + notAvailable);
        return counted;
    }
    const double k2 = sumC / sumW2, k3 = sumC / sumS;
    double dev2 = 0, sum2 = 0, dev3 = 0, sum3 = 0;
    for (std::size_t j = 0; j < N; ++j) {
        dev2 += std::fabs(k2 * c.working[j] - c.fcalc[j]);
        sum2 += k2 * c.working[j];
        dev3 += std::fabs(k3 * copy[j] - c.fcalc[j]);
        sum3 += k3 * copy[j];
    }
    const double rMigliore = dev2 / sum2;
    const double rCopy = 100.0 * dev3 / sum3;
    if (printLevel > 0) {
        print(counted, FormatF(100.0 * previousR, 6, 2) + "    " + FormatF(rClassico, 6, 2) + "    " +
                           FormatF(100.0 * rMigliore, 6, 2) + "    ");
        WriteListing(FormatF(rCopy, 6, 2) + "    ");
    }
    previousR = static_cast<float>(rMigliore);
    scale = static_cast<float>(k2);
    return counted;
}

} // namespace vek
