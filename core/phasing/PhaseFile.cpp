// The phase file of one trial.
#include "core/phasing/PhaseFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

int32_t StoredCount() {
    return std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(Riflessi.phaseCurrent.size()));
}

void Fail(const std::string& text, int32_t& status) {
    ShowMessage("ERROR", text, 9);
    status = -1;
}

void Announce(const char* verb, const std::string& name, int32_t trial) {
    WriteListing("");
    WriteListing("");
    WriteListing(std::string(verb) + name + " per il trial" + FormatI(trial, 4));
    WriteListing("");
}

} // namespace

std::string PhaseFileName(const std::string& stem, int32_t trial) {
    return stem + "_" + std::to_string(trial) + "_PattVLD.txt";
}

void WritePhaseFile(const std::string& stem, int32_t trial, int32_t& status) {
    const std::string name = PhaseFileName(stem, trial);
    std::ofstream out(name);
    if (!out) {
        Fail("Errore scrivi " + name, status);
        return;
    }
    const int32_t n = StoredCount();
    for (int32_t i = 1; i <= n; ++i)
        out << FormatI(Riflessi.phaseCurrent(U(i)), 5) << FormatF(Riflessi.phaseWeight(U(i)), 15, 9) << "\n";
    out.close();
    if (!out) {
        Fail("Errore scrivi " + name, status);
        return;
    }
    Announce("Scritto il file delle fasi ", name, trial);
}

void ReadPhaseFile(const std::string& stem, int32_t trial, int32_t& status) {
    const std::string name = PhaseFileName(stem, trial);
    std::ifstream in(name);
    if (!in) {
        Fail("Errore leggi " + name + ": the file cannot be opened", status);
        return;
    }
    const int32_t n = StoredCount();
    std::vector<int32_t> phases(U(n) + 1, 0);
    std::vector<float> weights(U(n) + 1, 0.0f);
    for (int32_t i = 1; i <= n; ++i) {
        phases[U(i)] = Riflessi.phaseCurrent(U(i));
        weights[U(i)] = Riflessi.phaseWeight(U(i));
    }
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> stored;
    int32_t layout = 0, unmatched = 0;
    std::string line;
    for (int32_t k = 1; k <= n; ++k) {
        if (!std::getline(in, line)) {
            Fail("Errore leggi " + name + ": " + std::to_string(k - 1) + " lines for " + std::to_string(n) +
                     " reflections",
                 status);
            return;
        }
        std::istringstream words(line);
        std::vector<double> v;
        std::string w;
        bool numeric = true;
        while (words >> w) {
            char* end = nullptr;
            const double x = std::strtod(w.c_str(), &end);
            // Indices, phases and weights all fit an int32: nothing larger
            // (or not finite) belongs in a phase file.
            if (end == w.c_str() || *end != '\0' || !(std::fabs(x) < 2.0e9)) numeric = false;
            v.push_back(x);
        }
        if (layout == 0) {
            layout = v.size() == 2 ? 1 : 2;
            if (layout == 2)
                for (int32_t i = 1; i <= n; ++i)
                    stored[{Riflessi.hkl(1, U(i)), Riflessi.hkl(2, U(i)), Riflessi.hkl(3, U(i))}] = i;
        }
        if (!numeric || v.size() != (layout == 1 ? 2u : 5u)) {
            Fail("Errore leggi " + name + ", line " + std::to_string(k) + ": " + line, status);
            return;
        }
        if (layout == 1) {
            phases[U(k)] = static_cast<int32_t>(v[0]);
            weights[U(k)] = static_cast<float>(v[1]);
            continue;
        }
        const int32_t h = static_cast<int32_t>(v[0]), kk = static_cast<int32_t>(v[1]), l = static_cast<int32_t>(v[2]);
        const int32_t phase = static_cast<int32_t>(v[3]);
        if (auto it = stored.find({h, kk, l}); it != stored.end()) {
            phases[U(it->second)] = phase;
            weights[U(it->second)] = static_cast<float>(v[4]);
        } else if (auto jt = stored.find({-h, -kk, -l}); jt != stored.end()) {
            // The Friedel opposite carries the negated phase.
            phases[U(jt->second)] = phase == 0 ? 0 : ((360 - phase % 360) % 360 == 0 ? 360 : (360 - phase % 360) % 360);
            weights[U(jt->second)] = static_cast<float>(v[4]);
        } else {
            ++unmatched;
        }
    }
    for (int32_t i = 1; i <= n; ++i) {
        Riflessi.phaseCurrent(U(i)) = phases[U(i)];
        Riflessi.phaseWeight(U(i)) = weights[U(i)];
    }
    if (unmatched > 0)
        WriteListing(" " + std::to_string(unmatched) + " lines of " + name + " name no stored reflection: skipped");
    Announce("Letto il file delle fasi ", name, trial);
}

} // namespace vek
