#include "core/reflections/MtzReading.h"

#include <ccp4/cmtzlib.h>

#include <cstring>
#include <fstream>

#include "core/reflections/DataSettings.h"
#include "core/util/Messages.h"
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

} // namespace

void ReadMtzReflections(const std::string& fileName, std::vector<MtzRow>& rows, int& status) {
    rows.clear();
    {
        std::ifstream probe(fileName, std::ios::binary);
        if (!probe) {
            Fail(" Open error, file is " + fileName + ". Reflections expected", status);
            return;
        }
    }
    MtzHandle h;
    h.mtz = CMtz::MtzGet(fileName.c_str(), 1);
    if (!h.mtz) {
        Fail(" Read error on file " + fileName, status);
        return;
    }
    CMtz::MTZ* mtz = h.mtz;
    CMtz::MTZCOL* cols[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    auto& S = DataSettings;
    if (S.MtzLabelsGiven == 1 && S.MtzLabels.size() >= 5) {
        for (int j = 0; j < 5; ++j) {
            const std::string label(Trimmed(S.MtzLabels[static_cast<std::size_t>(j)]));
            cols[j] = CMtz::MtzColLookup(mtz, label.c_str());
            if (!cols[j]) {
                Fail("MTZ file " + fileName + ": no column labelled " + label + ".", status);
                return;
            }
        }
        const std::string t = CMtz::MtzColType(cols[3]);
        if (t == "J") S.AmplitudeKind = 2;
        else if (t == "F") S.AmplitudeKind = 1;
    } else {
        cols[0] = CMtz::MtzColLookup(mtz, "H");
        cols[1] = CMtz::MtzColLookup(mtz, "K");
        cols[2] = CMtz::MtzColLookup(mtz, "L");
        // Every column in file order.
        std::vector<CMtz::MTZCOL*> all;
        for (int x = 0; x < CMtz::MtzNxtal(mtz); ++x) {
            CMtz::MTZXTAL* xtal = CMtz::MtzIxtal(mtz, x);
            for (int s = 0; s < CMtz::MtzNsetsInXtal(xtal); ++s) {
                CMtz::MTZSET* set = CMtz::MtzIsetInXtal(xtal, s);
                for (int c = 0; c < CMtz::MtzNcolsInSet(set); ++c) all.push_back(CMtz::MtzIcolInSet(set, c));
            }
        }
        for (const char* type : {"F", "J"}) {
            for (std::size_t c = 0; c < all.size() && !cols[3]; ++c) {
                if (std::strcmp(all[c]->type, type) != 0) continue;
                cols[3] = all[c];
                for (std::size_t q = c + 1; q < all.size(); ++q)
                    if (std::strcmp(all[q]->type, "Q") == 0) {
                        cols[4] = all[q];
                        break;
                    }
                S.AmplitudeKind = type[0] == 'F' ? 1 : 2;
            }
            if (cols[3]) break;
        }
        for (int j = 0; j < 5; ++j)
            if (!cols[j]) {
                const char* what[5] = {"H", "K", "L", "an amplitude or intensity", "a sigma"};
                Fail("MTZ file " + fileName + ": no " + what[j] + " column found.", status);
                return;
            }
    }
    const int n = CMtz::MtzNref(mtz);
    rows.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        MtzRow r;
        r.h = static_cast<int>(cols[0]->ref[i]);
        r.k = static_cast<int>(cols[1]->ref[i]);
        r.l = static_cast<int>(cols[2]->ref[i]);
        r.value = cols[3]->ref[i];
        r.sigma = cols[4]->ref[i];
        r.missing = CMtz::ccp4_ismnf(mtz, r.value) || CMtz::ccp4_ismnf(mtz, r.sigma);
        rows.push_back(r);
    }
}

} // namespace vek

#include <cmath>
#include <unordered_map>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/ReflectionSymmetry.h"

namespace vek {

void ReadMtzPhases(const std::string& fileName, const std::vector<std::string>& labels, int& status) {
    status = 0;
    if (labels.size() < 8) {
        Fail("ReadMtzPhases needs the labels H K L F SIGF PHI FOM FC.", status);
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
        int hh = static_cast<int>(v(0)), kk = static_cast<int>(v(1)), ll = static_cast<int>(v(2));
        const bool missing = bad(3) || bad(4) || bad(5) || bad(6) || bad(7);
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
