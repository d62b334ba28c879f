#include "core/reflections/LaueClassTest.h"

#include <cmath>
#include <unordered_map>

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/ReflectionReader.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/WorkFile.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

namespace {

struct Candidate {
    int system;
    std::vector<const char*> symbols;
};

const char* kSystemNames[9] = {"Triclinic", "Monoclinic a", "Monoclinic b", "Monoclinic c", "Orthorhombic",
                               "Tetragonal", "Hexagonal", "Cubic", "Rhomboedric"};

bool Interpret(const char* symbol) {
    SymmetryData.SetSymbol(symbol);
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    return status == 0;
}

// The fourfold orientations set from their operators (rows of R).
void SetFourfold(int axis) {
    static const int ops[3][3][9] = {
        {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0, 0, 1, 0, -1, 0}, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, -1, 0, 1, 0, 1, 0, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
        {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 1, 0, -1, 0, 0, 0, 0, 1}, {0, -1, 0, 1, 0, 0, 0, 0, 1}}};
    SymmetryData.opCount = 4;
    SymmetryData.centro = 1;
    SymmetryData.rot(1) = Mat3i::Identity();
    SymmetryData.trans(1) = Vec3f{0, 0, 0};
    for (int o = 0; o < 3; ++o) {
        Mat3i m;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) m(r, c) = ops[axis][o][(r - 1) * 3 + (c - 1)];
        SymmetryData.rot(o + 2) = m;
        SymmetryData.trans(o + 2) = Vec3f{0, 0, 0};
    }
}

} // namespace

std::vector<LaueCandidateResult> TestLaueClasses(std::string& format, int cellKind, int& status) {
    std::vector<LaueCandidateResult> results;
    if (cellKind <= 0 || cellKind >= 8) return results;
    status = 0;
    Interpret("p 1");
    int count = 0;
    ReadReflectionFile(format, count, status, 1);
    if (status < 0) return results;
    // Indices as read (reduced under p 1 only) with F and sigma.
    struct Obs {
        int h, k, l;
        float f, s;
    };
    std::vector<Obs> obs;
    obs.reserve(ReflectionWorkFile.entries.size());
    for (const WorkEntry& e : ReflectionWorkFile.entries) {
        Obs o{};
        UnpackHklKey(e.key, o.h, o.k, o.l);
        o.f = e.f;
        o.s = DataSettings.SigmaState == 0 ? 1.0f : e.sigF;
        obs.push_back(o);
    }
    static const std::vector<Candidate> byKind[8] = {
        {},
        {{1, {"p 2/m 1 1"}}, {0, {"p -1"}}},
        {{2, {"p 1 2/m 1"}}, {0, {"p -1"}}},
        {{3, {"p 1 1 2/m"}}, {0, {"p -1"}}},
        {{4, {"p m m m"}}, {1, {"p 2/m 1 1"}}, {2, {"p 1 2/m 1"}}, {3, {"p 1 1 2/m"}}, {0, {"p -1"}}},
        {{5, {"p 4/m"}}, {4, {"p m m m"}}, {1, {"p 2/m 1 1"}}, {2, {"p 1 2/m 1"}}, {3, {"p 1 1 2/m"}}, {0, {"p -1"}}},
        {{6, {"p 6/m", "p -3"}}, {3, {"p 1 1 2/m"}}, {0, {"p -1"}}},
        {{7, {"p  m -3"}}, {5, {"p 4/m 1 1", "p 1 4/m 1", "p 1 1 4/m"}}, {4, {"p m m m"}}, {1, {"p 2/m 1 1"}},
         {2, {"p 1 2/m 1"}}, {3, {"p 1 1 2/m"}}, {0, {"p -1"}}}};
    for (const Candidate& cand : byKind[cellKind]) {
        for (const char* symbol : cand.symbols) {
            LaueCandidateResult res;
            res.system = Padded(kSystemNames[cand.system], 12);
            res.symbol = Padded(symbol, 16);
            const std::string sym(symbol);
            if (sym == "p 4/m 1 1" || sym == "p 1 4/m 1" || sym == "p 1 1 4/m") {
                SymmetryData.SetSymbol(symbol);
                SetFourfold(sym == "p 4/m 1 1" ? 0 : sym == "p 1 4/m 1" ? 1 : 2);
            } else if (!Interpret(symbol)) {
                WriteListing("  " + res.system + " " + std::string(Padded(symbol, 16).substr(2, 8)) + " Impossible symmetry");
                continue;
            }
            // Groups of equal representatives, merged as the merging does.
            struct Group {
                double w = 0, s = 0;
                std::vector<float> f;
            };
            std::unordered_map<int32_t, Group> groups;
            for (const Obs& o : obs) {
                int h = o.h, k = o.k, l = o.l, shift, code, sign, same, outside;
                float s2;
                const float keep = ReflLimits.S2Limit;
                ReflLimits.S2Limit = 1.0e30f;
                ReflectionSymmetryInfo(1, h, k, l, shift, code, sign, same, s2, outside);
                ReflLimits.S2Limit = keep;
                Group& g = groups[HklKey(h, k, l)];
                const double w = 1.0 / (static_cast<double>(o.s) * o.s);
                g.w += w;
                g.s += std::fabs(o.f) * w;
                g.f.push_back(std::fabs(o.f));
            }
            double dev = 0, sum = 0;
            for (const auto& [key, g] : groups) {
                if (g.f.size() < 2) continue;
                res.pairs += static_cast<int>(g.f.size()) - 1;
                const double mean = g.s / g.w;
                for (float f : g.f) {
                    dev += std::fabs(f - mean);
                    sum += f;
                }
            }
            res.r = (res.pairs == 0 || sum <= 0) ? -99.99f : static_cast<float>(100.0 * dev / sum);
            if (std::fabs(res.r) < 1.0e-4f) res.r = -99.99f;
            WriteListing("  " + res.system + " " + res.symbol + "  R =" + FormatF(res.r, 8, 2) + " %");
            results.push_back(res);
        }
    }
    Interpret("p 1");
    return results;
}

} // namespace vek
