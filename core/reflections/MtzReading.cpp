#include "core/reflections/MtzReading.h"

#include <ccp4/cmtzlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/reflections/Anomalous.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/MtzHeaderCheck.h"
#include "core/util/Messages.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

namespace {

struct MtzHandle {
    CMtz::MTZ* mtz = nullptr;
    ~MtzHandle() {
        if (mtz) CMtz::MtzFree(mtz);
    }
};

void Fail(const std::string& text, int& status) {
    ShowMessage("ERROR", text, 5);
    status = -1;
}

// A whole number of a column that fits an index or a flag.
bool WholeValue(float x, int& out) {
    if (!std::isfinite(x) || std::fabs(x) > 1.0e6f || x != std::trunc(x)) return false;
    out = static_cast<int>(x);
    return true;
}

std::string BadRow(const std::string& fileName, int row, const std::string& what) {
    return "MTZ file " + fileName + ", reflection " + std::to_string(row) + ": " + what;
}

// Opens the file through the library (reflections read when withRows);
// false after "Error opening MTZ file", a header fault or "Error managing
// MTZ file".
bool OpenMtz(const std::string& fileName, int withRows, MtzHandle& h, int& status) {
    {
        std::ifstream probe(fileName, std::ios::binary);
        if (!probe) {
            Fail("Error opening MTZ file " + fileName, status);
            return false;
        }
    }
    if (const std::string fault = MtzFileFault(fileName); !fault.empty()) {
        Fail(fault, status);
        return false;
    }
    h.mtz = CMtz::MtzGet(fileName.c_str(), withRows);
    if (!h.mtz) {
        Fail("Error managing MTZ file " + fileName, status);
        return false;
    }
    return true;
}

// The cell of the first crystal that has one (the base crystal may carry none).
void FirstCell(CMtz::MTZ* mtz, float cell[6]) {
    for (int x = 0; x < CMtz::MtzNxtal(mtz); ++x) {
        CMtz::MTZXTAL* xtal = CMtz::MtzIxtal(mtz, x);
        if (xtal->cell[0] > 0) {
            for (int j = 0; j < 6; ++j) cell[j] = xtal->cell[j];
            return;
        }
    }
}

} // namespace

void ReadMtzHeader(const std::string& fileName, MtzHeader& header, int& status) {
    MtzHandle h;
    if (!OpenMtz(fileName, 0, h, status)) return;
    FirstCell(h.mtz, header.cell);
    header.spaceGroupNumber = h.mtz->mtzsymm.spcgrp;
    header.spaceGroupName = std::string(Trimmed(h.mtz->mtzsymm.spcgrpname));
}

std::string SymbolFromMtzName(const std::string& name) {
    std::string s = name.substr(0, name.find(':'));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s = LowerCaseCopy(s);
    if (s.rfind("h ", 0) == 0) s[0] = 'r'; // hexagonal axes of a rhombohedral group
    return s;
}

void ReadMtzReflections(const std::string& fileName, std::vector<MtzRow>& rows, int& status) {
    rows.clear();
    MtzHandle h;
    if (!OpenMtz(fileName, 1, h, status)) return;
    CMtz::MTZ* mtz = h.mtz;
    auto& S = DataSettings;
    std::vector<std::string> wanted;
    if (S.MtzLabelsGiven == 1 && S.MtzLabels.size() >= 5) {
        for (const auto& l : S.MtzLabels) wanted.emplace_back(Trimmed(l));
    } else {
        wanted = {"H", "K", "L", "F", "SIGF"};
    }
    const int nd = S.DataState == 2 ? std::max(0, AnomalousSettings.NDerivatives) : 0;
    const int ncols = 5 + 2 * std::min(nd, 4);
    if (static_cast<int>(wanted.size()) < ncols) {
        Fail("Derivative data need a lab line naming H, K, L, the native value and sigma and a value and sigma"
             " column for each of the " + std::to_string(nd) + " derivative(s) (" + fileName + ")",
             status);
        return;
    }
    if (S.MtzLabelsGiven == 1) {
        // Given labels beyond those the data kind takes would be dropped
        // without a word: a free-R flag column and, with phases, one phase
        // label are the only others the reading uses.
        int takes = ncols + (S.PhasesPresent != 0 ? 1 : 0);
        std::vector<std::string> extra;
        for (std::size_t j = 0; j < wanted.size(); ++j) {
            if (static_cast<int>(j) < takes || wanted[j].empty()) continue;
            if (wanted[j].find("FreeR_flag") != std::string::npos) continue;
            extra.push_back(wanted[j]);
        }
        if (!extra.empty()) {
            std::string all, dropped;
            for (const auto& l : wanted) all += (all.empty() ? "" : " ") + l;
            for (const auto& l : extra) dropped += (dropped.empty() ? "" : " ") + l;
            Fail("More MTZ labels than the data take: lab " + all + " gives " + dropped + " beyond H, K, L, the value and its sigma" +
                     (nd > 0 ? " and the derivative values and sigmas" : "") +
                     "; anomalous pairs are not read by the data section (" + fileName + ")",
                 status);
            return;
        }
    }
    CMtz::MTZCOL* cols[13] = {};
    for (int j = 0; j < ncols; ++j) {
        cols[j] = CMtz::MtzColLookup(mtz, wanted[static_cast<std::size_t>(j)].c_str());
        // The library's look-up ignores case; labels must match exactly.
        if (cols[j] && wanted[static_cast<std::size_t>(j)] != cols[j]->label) cols[j] = nullptr;
        if (!cols[j]) {
            Fail("Label not found in MTZ file: " + wanted[static_cast<std::size_t>(j)] + " (" + fileName + ")", status);
            return;
        }
    }
    for (int j = 0; j < 3; ++j)
        if (std::string(CMtz::MtzColType(cols[j])) != "H") {
            Fail("Non standard column types in MTZ file " + fileName, status);
            return;
        }
    const std::string t = CMtz::MtzColType(cols[3]);
    if (t == "F" || t == "G") S.AmplitudeKind = 1;
    else if (t == "J" || t == "K") S.AmplitudeKind = 2;
    else {
        Fail("Non standard column types in MTZ file " + fileName, status);
        return;
    }
    CMtz::MTZCOL* freeCol = CMtz::MtzColLookup(mtz, "FreeR_flag");
    if (freeCol && std::string(freeCol->label) != "FreeR_flag") freeCol = nullptr;
    const int n = CMtz::MtzNref(mtz);
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        MtzRow r;
        if (!WholeValue(cols[0]->ref[i], r.h) || !WholeValue(cols[1]->ref[i], r.k) || !WholeValue(cols[2]->ref[i], r.l)) {
            Fail(BadRow(fileName, i + 1, "the indices h, k, l must be whole numbers"), status);
            rows.clear();
            return;
        }
        r.value = cols[3]->ref[i];
        r.sigma = cols[4]->ref[i];
        r.missing = CMtz::ccp4_ismnf(mtz, r.value) || CMtz::ccp4_ismnf(mtz, r.sigma) || std::isnan(r.value) || std::isnan(r.sigma);
        for (int d = 0; d < ncols - 5; d += 2) {
            const float v = cols[5 + d]->ref[i], sv = cols[6 + d]->ref[i];
            const bool gone = CMtz::ccp4_ismnf(mtz, v) || CMtz::ccp4_ismnf(mtz, sv) || std::isnan(v) || std::isnan(sv);
            r.der[static_cast<std::size_t>(d)] = gone ? -1.0f : v;
            r.der[static_cast<std::size_t>(d + 1)] = gone ? 0.0f : sv;
        }
        if (freeCol && !CMtz::ccp4_ismnf(mtz, freeCol->ref[i]) && !std::isnan(freeCol->ref[i]) &&
            !WholeValue(freeCol->ref[i], r.freeFlag)) {
            Fail(BadRow(fileName, i + 1, "the free-R flag must be a whole number"), status);
            rows.clear();
            return;
        }
        rows.push_back(r);
    }
    // Summary.
    WriteListing(" " + std::string(78, '-'));
    WriteListing(" MTZ file " + fileName);
    WriteListing(" Summary of content:");
    WriteListing("   Reflexions stored : " + FormatI(n, 6));
    WriteListing("   Number of columns : " + FormatI(ncols + (freeCol ? 1 : 0), 6));
    WriteListing("   Column# Type   Label" + std::string(35, ' ') + "Min." + std::string(11, ' ') + "Max.");
    std::vector<CMtz::MTZCOL*> shown(cols, cols + ncols);
    if (freeCol) shown.push_back(freeCol);
    for (CMtz::MTZCOL* c : shown)
        WriteListing("  " + FormatI(c->source, 5) + "      " + c->type + "    " + Padded(c->label, 30) + FormatF(c->min, 15, 3) +
                     FormatF(c->max, 15, 3));
    WriteListing(" " + std::string(78, '-'));
}

} // namespace vek

#include <cmath>
#include <unordered_map>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/ReflectionSymmetry.h"

namespace vek {

bool MtzHasColumns(const std::string& fileName, const std::vector<std::string>& labels) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) return false;
    if (!MtzFileFault(fileName).empty()) return false;
    MtzHandle h;
    h.mtz = CMtz::MtzGet(fileName.c_str(), 0);
    if (!h.mtz) return false;
    return std::all_of(labels.begin(), labels.end(),
                       [&](const std::string& l) { return CMtz::MtzColLookup(h.mtz, l.c_str()) != nullptr; });
}

void ReadMtzPhases(const std::string& fileName, const std::vector<std::string>& labels, int& status) {
    status = 0;
    if (labels.size() < 8) {
        Fail("ReadMtzPhases needs the labels H K L F SIGF PHI FOM FC.", status);
        return;
    }
    if (const std::string fault = MtzFileFault(fileName); !fault.empty()) {
        Fail(fault, status);
        return;
    }
    MtzHandle h;
    h.mtz = CMtz::MtzGet(fileName.c_str(), 1);
    if (!h.mtz) {
        Fail(" Read error on file " + fileName, status);
        return;
    }
    std::vector<CMtz::MTZCOL*> cols;
    for (std::size_t j = 0; j < 8; ++j) {
        CMtz::MTZCOL* c = CMtz::MtzColLookup(h.mtz, labels[j].c_str());
        if (!c) {
            Fail("MTZ file " + fileName + ": no column labelled " + labels[j] + ".", status);
            return;
        }
        cols.push_back(c);
    }
    auto& R = Riflessi;
    // Working entries by the exact key of their indices.
    std::unordered_map<int32_t, int32_t> entry;
    entry.reserve(static_cast<std::size_t>(ReflectionCounts.nrefl) * 2);
    for (int j = 1; j <= ReflectionCounts.nrefl; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        if (IndexFitsKey(R.hkl(1, jj), R.hkl(2, jj), R.hkl(3, jj))) entry[HklKey(R.hkl(1, jj), R.hkl(2, jj), R.hkl(3, jj))] = j;
    }
    const int n = CMtz::MtzNref(h.mtz);
    for (int i = 0; i < n; ++i) {
        auto v = [&](int c) { return cols[static_cast<std::size_t>(c)]->ref[i]; };
        auto bad = [&](int c) { return CMtz::ccp4_ismnf(h.mtz, v(c)) != 0 || std::isnan(v(c)); };
        int hh = 0, kk = 0, ll = 0;
        if (!WholeValue(v(0), hh) || !WholeValue(v(1), kk) || !WholeValue(v(2), ll)) {
            Fail(BadRow(fileName, i + 1, "the indices h, k, l must be whole numbers"), status);
            return;
        }
        // A phase beyond any turn counts as missing.
        const bool missing = bad(3) || bad(4) || bad(5) || bad(6) || bad(7) || !(std::fabs(v(5)) < 1.0e6f);
        const float phase = missing ? 0.0f : v(5);
        const float weight = missing ? 0.0f : v(6);
        const float fcalc = missing ? -999.0f : v(7);
        if (!IndexFitsKey(hh, kk, ll)) continue;
        int shift = 0, code = 0, sign = 1, same = 0, outside = 0;
        float s2 = 0;
        const float keepLimit = ReflLimits.S2Limit;
        ReflLimits.S2Limit = 1.0e30f;
        ReflectionSymmetryInfo(0, hh, kk, ll, shift, code, sign, same, s2, outside);
        ReflLimits.S2Limit = keepLimit;
        const auto it = entry.find(HklKey(hh, kk, ll));
        if (it == entry.end()) continue;
        const auto j = static_cast<std::size_t>(it->second);
        int phi = 0;
        if (!missing) {
            phi = ((static_cast<int>(phase) + shift) * sign) % 360;
            if (phi <= 0) phi += 360;
        }
        R.phaseCurrent(j) = phi;
        R.phaseWeight(j) = weight;
        R.fCalc(j) = fcalc;
    }
}

} // namespace vek

namespace vek {

void ReadMtzColumns(const std::string& fileName, const std::vector<std::string>& labels, bool macromolecule,
                    MtzColumnSet& set, int& status) {
    set = MtzColumnSet{};
    MtzHandle h;
    if (!OpenMtz(fileName, 1, h, status)) return;
    CMtz::MTZ* mtz = h.mtz;
    FirstCell(mtz, set.cell);
    set.spaceGroupName = std::string(Trimmed(mtz->mtzsymm.spcgrpname));
    // Every column of the file in file order, and the exact look-up.
    std::vector<CMtz::MTZCOL*> all;
    for (int x = 0; x < CMtz::MtzNxtal(mtz); ++x) {
        CMtz::MTZXTAL* xtal = CMtz::MtzIxtal(mtz, x);
        for (int s = 0; s < CMtz::MtzNsetsInXtal(xtal); ++s) {
            CMtz::MTZSET* ds = CMtz::MtzIsetInXtal(xtal, s);
            for (int c = 0; c < CMtz::MtzNcolsInSet(ds); ++c) all.push_back(CMtz::MtzIcolInSet(ds, c));
        }
    }
    std::sort(all.begin(), all.end(), [](const CMtz::MTZCOL* a, const CMtz::MTZCOL* b) { return a->source < b->source; });
    auto find = [&](const std::string& label) -> CMtz::MTZCOL* {
        for (CMtz::MTZCOL* c : all)
            if (label == c->label) return c;
        return nullptr;
    };
    std::vector<CMtz::MTZCOL*> cols;
    if (!labels.empty()) {
        if (labels.size() < 5) {
            Fail("MTZ file " + fileName + ": at least five column labels (H K L F SIGF) are needed", status);
            return;
        }
        for (const std::string& given : labels) {
            const std::string label(Trimmed(given));
            CMtz::MTZCOL* c = find(label);
            if (!c) {
                Fail("Label not found in MTZ file: " + label + " (" + fileName + ")", status);
                return;
            }
            cols.push_back(c);
        }
    } else if (!macromolecule) {
        std::vector<std::string> wanted = {"H", "K", "L", "F", "SIGF"};
        if (find("PUB")) wanted.insert(wanted.begin() + 3, "PUB");
        for (const std::string& label : wanted) {
            CMtz::MTZCOL* c = find(label);
            if (!c) {
                Fail("Label not found in MTZ file: " + label + " (" + fileName + ")", status);
                return;
            }
            cols.push_back(c);
        }
    } else {
        // File order: the types tell whether the columns are those read.
        cols = all;
        const bool pub = cols.size() > 3 && std::string(cols[3]->type) == "P";
        const std::vector<std::string> expectTypes = pub ? std::vector<std::string>{"H", "H", "H", "P", "F", "Q", "P", "W", "F"}
                                                         : std::vector<std::string>{"H", "H", "H", "F", "Q", "P", "W", "F"};
        const std::string expectLabels = pub ? "H K L PUB F SIGF PHI FOM FC" : "H K L F SIGF PHI FOM FC";
        if (cols.size() > expectTypes.size()) cols.resize(expectTypes.size());
        bool ok = cols.size() >= expectTypes.size() - 3;
        for (std::size_t j = 0; ok && j < cols.size(); ++j) ok = expectTypes[j] == cols[j]->type;
        if (!ok) {
            std::string found;
            for (const CMtz::MTZCOL* c : cols) found += std::string(found.empty() ? "" : " ") + c->label + "(" + c->type + ")";
            Fail("Non standard column types in MTZ file " + fileName + ": without a lab directive the columns are read in file order as " +
                     expectLabels + " (types " + [&] {
                         std::string t;
                         for (const auto& x : expectTypes) t += (t.empty() ? "" : " ") + x;
                         return t;
                     }() + "); the file has " + found,
                 status);
            return;
        }
    }
    for (int j = 0; j < 3; ++j)
        if (std::string(cols[static_cast<std::size_t>(j)]->type) != "H") {
            Fail("Non standard column types in MTZ file " + fileName + ": " + cols[static_cast<std::size_t>(j)]->label +
                     " is not an index column",
                 status);
            return;
        }
    int phaseColumns = 0;
    bool pub = false;
    for (std::size_t j = 3; j < cols.size(); ++j) {
        if (std::string(cols[j]->type) == "P") ++phaseColumns;
        if (std::string(cols[j]->label) == "PUB") pub = true;
    }
    set.referencePhases = pub || phaseColumns > 1 ? 1 : 0;
    for (const CMtz::MTZCOL* c : cols) {
        set.labels.emplace_back(c->label);
        set.types.emplace_back(c->type);
        set.minimum.push_back(c->min);
        set.maximum.push_back(c->max);
    }
    const std::size_t first = 3 + static_cast<std::size_t>(set.referencePhases); // F, then sigma(F)
    if (cols.size() < first + 2) {
        Fail("MTZ file " + fileName + ": the columns taken hold no amplitude and sigma after the reference phase", status);
        return;
    }
    const int n = CMtz::MtzNref(mtz);
    set.rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        MtzColumnRow r;
        if (!WholeValue(cols[0]->ref[i], r.h) || !WholeValue(cols[1]->ref[i], r.k) || !WholeValue(cols[2]->ref[i], r.l)) {
            Fail(BadRow(fileName, i + 1, "the indices h, k, l must be whole numbers"), status);
            set.rows.clear();
            return;
        }
        for (std::size_t j = 3; j < cols.size(); ++j) {
            const float v = cols[j]->ref[i];
            const bool gone = CMtz::ccp4_ismnf(mtz, v) || !std::isfinite(v);
            r.values.push_back(gone ? kMtzMissingValue : v);
            if (gone && (j == first || j == first + 1)) r.amplitudeMissing = true;
        }
        set.rows.push_back(std::move(r));
    }
}

} // namespace vek
