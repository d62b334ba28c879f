// Systematic-absence analysis of one Laue-class candidate: missing zones,
// the table of exceptions, the two probability kernels, the entry
// protocol of the extinction-group list and its ranking.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/reflections/SgDetInternal.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

namespace {
constexpr int kMarkupUnit = 36;

std::string Replace(std::string text, std::string_view from, std::string_view to) {
    size_t p = 0;
    while ((p = text.find(from, p)) != std::string::npos) {
        text.replace(p, from.size(), to);
        p += to.size();
    }
    return text;
}

std::string Escaped(std::string_view text) { return Replace(Replace(std::string(text), "<", "&#60;"), ">", "&#62;"); }

// A line on the listing (unit 6 or the current unit) or on the markup file.
void Put(int unit, std::string_view text, bool escape = false) {
    if (unit == kMarkupUnit) SgDetMarkup(escape ? Escaped(text) : std::string(text));
    else WriteRecord(unit, text);
}

} // namespace

void SgDetMarkup(std::string_view text) {
    if (SgDet.InteractiveFlag > 0 && UnitConnected(kMarkupUnit)) WriteRecord(kMarkupUnit, text);
}

bool SgDetElectron() { return SgDet.RadiationKind == 2; }
float SgDetF(float v) { return SgDetElectron() ? v : std::max(0.1f, v); }
float SgDetNone(std::initializer_list<float> ps) {
    float m = 0;
    for (float p : ps) m = std::max(m, p);
    return SgDetF(1 - m);
}
float SgDetClamp(float v) { return std::min(0.9f, std::max(0.1f, v)); }

float CentringBase(int j) {
    const float e = ClassStats.AbsenceRatio(7)(j);
    return 1 - (SgDetElectron() ? std::min(0.9f, e) : SgDetClamp(e));
}

float ZoneBase(int k, int j) {
    const float e = ClassStats.AbsenceRatio(k)(j);
    return 1 - (SgDetElectron() ? std::min(0.9f, e) : SgDetClamp(e));
}

float ScrewBase(int k, int j, bool lowFloor) {
    const auto& c = ClassStats;
    float t;
    if (SgDetElectron()) t = std::min(0.9f, c.AbsenceRatio(k)(j));
    else t = lowFloor ? SgDetClamp(c.ViolDE2(k)(j)) : std::min(0.9f, c.ViolDE2(k)(j));
    if (t >= 0.6f) {
        if (c.ObeyDE2(k)(j) > 3.5f * t) t = 0.5f;
        if (c.ObeyDE2(k)(j) > 4 * t) t = 0.4f;
    }
    return 1 - t;
}

float EleEmpty(int k, int j, float p) {
    if (!SgDetElectron()) return p;
    if (ClassStats.ClassRefl(k) == 0 || ClassStats.ObeyNum(k)(j) == 0) return 0.5f;
    return p;
}

float ProbByViolations(int k, int j, float p, float ref) {
    const auto& c = ClassStats;
    const int n = c.StrongCountAlt(k)(j);
    const bool ele = SgDetElectron();
    if (ele && n > 4) return 0;
    if (n == 0 && ref > 0) {
        const float d = p - ref;
        const float t = d > 0 ? 0.5f + d : 0.5f + d / 2;
        p = std::min(p, t);
    }
    if (n >= 1) {
        if (ele) {
            p *= n == 1 ? 0.5f : std::pow(0.5f, static_cast<float>(n + 2));
        } else if (c.StrongMeanE2(k)(j) >= c.ClassMeanE2(k)) {
            p *= n <= 3 ? std::pow(0.5f, static_cast<float>(n)) : std::pow(0.5f, static_cast<float>(n + 1));
        }
    }
    if (!ele && p < 0.1f) p = 0.1f;
    return std::min(p, 1.0f);
}

float ProbTowardHalf(int k, int j, float p) {
    const int n = ClassStats.StrongCount(k)(j);
    const bool ele = SgDetElectron();
    if (n == 0) return p;
    if (n > 4) return ele ? 0.0f : std::max(p, 0.1f);
    const float x = static_cast<float>(4 - n) / 8.0f;
    if (p < 0.5f) p = std::min(p * std::exp(x), 0.5f);
    else p = std::max(p * std::exp(-x), 0.5f);
    return ele ? p : std::max(p, 0.1f);
}

void PrintAbsenceTable(int laueIndex, int unit) {
    const auto& s = SgDet;
    const auto& c = ClassStats;
    const auto& t = ReflectionConditionTables;
    const bool ele = SgDetElectron();
    if (s.msys >= 5 && s.msys <= 8) {
        static const char* const kNames[4][5] = {{"4/m", "4/m m m", "", "", ""},
                                                 {"-3", "-3 m 1", "-3 1 m", "6/m", "6/m m m"},
                                                 {"m -3", "m -3 m", "", "", ""},
                                                 {"-3", "-3 m 1", "", "", ""}};
        const int li = std::clamp(laueIndex, 1, 5);
        Put(unit, std::string(24, ' ') + "Laue Class:   " + kNames[s.msys - 5][li - 1]);
        Put(unit, "");
    }
    const int nClasses = s.msys <= 4 ? 7 : (s.msys <= 6 ? 10 : 13);
    Put(unit, "");
    Put(unit, "               SYSTEMATIC ABSENCE EXCEPTIONS");
    Put(unit, ""), Put(unit, ""), Put(unit, "");
    Put(unit, "  Note: Symbol # means not equal  ");
    Put(unit, "      NR    means number of reflections (equivalent included)");
    Put(unit, "      NRcl  means number of input reflections in each class");
    Put(unit, "      [A]   means <E**2> over the class of reflections expected to be", true);
    Put(unit, "              systematicly absent: e.g. (0k0) with k=2n+1 for P 1 21 1");
    if (!ele) {
        Put(unit, "      [B]   means <w*E**2>/NR", true);
        Put(unit, "      [C]   means <w>=sum(w)/NR", true);
        Put(unit, "      [D]   means sum(w*E**2)/sum(w)  ");
        Put(unit, "      [E]   means [D]extincted/[D]notextincted");
        Put(unit, "");
        Put(unit, "   Class    NRcl.   [D]cl.  [C]cl.");
        Put(unit, " Condition             NR    [A]    [B]    [C]    [D]    [E]  Sym. Op. ");
        Put(unit, "");
    } else {
        Put(unit, "      nEs   means number of reflections with Esure");
        Put(unit, "      [B]   means <Esure**2>/nEsure", true);
        Put(unit, "      [E]   means [A]extincted/[A]notextincted");
        Put(unit, "");
        Put(unit, "   Class    NRcl. <E**2>cl.  ", true);
        Put(unit, " Condition             NR      [A]        nEs       [B]       [E]  Sym. Op. ");
        Put(unit, "");
        for (int k = 1; k <= 13; ++k)
            for (int j = 1; j <= 8; ++j) ClassStats.StrongCountAlt(k)(j) = ClassStats.StrongCount(k)(j);
    }
    static const int kOrder[13] = {3, 2, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int o = 0; o < nClasses; ++o) {
        const int k = kOrder[o];
        if (!ele) {
            const float wr = c.ClassRefl(k) > 0 ? c.ClassWeightSum(k) / static_cast<float>(c.ClassRefl(k)) : 0.0f;
            Put(unit, FortranWrite("(2X,A,I6,2F12.3)", {t.ZoneLabel(k), c.ClassRefl(k), c.ClassMeanE2(k), wr}));
        } else {
            Put(unit, FortranWrite("(2X,A,I6,F8.3)", {t.ZoneLabel(k), c.ClassRefl(k), c.ClassMeanE2(k)}));
        }
        if (!(c.ClassRefl(k) > 0 && c.ClassMeanE2(k) > 0 && c.CondCount(k) > 0)) continue;
        for (int j = 1; j <= c.CondCount(k); ++j) {
            const std::string& cond = t.Condition(k, j);
            const std::string notEq = Replace(cond, "=", "#");
            const int opIndex = c.ViolDE2(k)(j) >= 0 ? static_cast<int>(c.OperatorIndex(k)(j)) : 42;
            const std::string& op = t.SymOpLabel(std::clamp(opIndex, 1, kSymOpLabels));
            if (!ele) {
                Put(unit, FortranWrite("(1X,A,I6,1X,5F7.2,A)",
                                       {notEq, static_cast<int>(std::lround(c.ViolNum(k)(j))), c.ViolE2(k)(j),
                                        c.ViolWE2(k)(j), c.ViolW(k)(j), c.ViolDE2(k)(j), c.AbsenceRatio(k)(j), op}));
                Put(unit, FortranWrite("(1X,A,I6,1X,4F7.2)",
                                       {cond, static_cast<int>(std::lround(c.ObeyNum(k)(j))), c.ObeyE2(k)(j),
                                        c.ObeyWE2(k)(j), c.ObeyW(k)(j), c.ObeyDE2(k)(j)}));
            } else {
                Put(unit, FortranWrite("(1X,A,I6,1X,F10.2,I10,2F10.2,A)",
                                       {notEq, c.ViolNumEle(k)(j), c.ViolE2(k)(j), c.StrongCountAlt(k)(j),
                                        c.StrongMeanE2(k)(j), c.AbsenceRatio(k)(j), op}));
                Put(unit, FortranWrite("(1X,A,I6,1X,F10.2)", {cond, c.ObeyNumEle(k)(j), c.ObeyE2(k)(j)}));
            }
        }
    }
    Put(unit, ""), Put(unit, "");
}

void AppendExtinctionEntries(const std::function<std::vector<SymbolScore>(int pass)>& score, bool printTwice) {
    auto& s = SgDet;
    auto& x = ExtinctionList;
    const bool ele = SgDetElectron();
    const int w0 = x.ListWords;
    const int code = ele ? s.ProbSysRow : s.msys;
    const int lastPass = s.iappl != 0 ? 1 : 0;
    for (int pass = 0; pass <= lastPass; ++pass) {
        x.ListWords = w0;
        const std::vector<SymbolScore> cands = score(pass);
        const int room = kMaxListEntries - (w0 - 1) / 2;
        const int n = std::min(static_cast<int>(cands.size()), std::max(0, room));
        if (n < static_cast<int>(cands.size()) && !x.overflow) {
            x.overflow = true;
            WriteListing(" Extinction-group list full (999 entries): further symbols are not ranked");
        }
        for (int m = 1; m <= n; ++m) {
            const int f = (w0 - 1) / 2 + m;
            const auto& cand = cands[static_cast<size_t>(m - 1)];
            x.ListLattice(f) = cand.lattice;
            x.ListSymbol(f) = cand.part;
            x.ListLaue(f) = cand.laue;
            const float W = s.CurrentLaueWeight;
            float fom = std::max(0.0f, cand.product * W);
            if (ele && W > 0) {
                const int row = std::clamp(s.ProbSysRow, 1, 9);
                fom = W * std::pow(fom / W, s.ProbSys(row)(7));
            }
            x.ListValue(2 * f - 1) = fom;
            x.ListValue(2 * f) = static_cast<float>(100 * f + 10 * code + 1);
        }
        if (s.KnownPhases > 0) {
            const int row = std::clamp(code, 1, 9);
            WriteListing(ListWrite({"mm,xx ", code, s.ProbSys(row)(7)}));
        }
        x.ListWords = w0 + 2 * n;
        if (n > 0) x.ListEntries = (w0 - 1) / 2 + n;
        for (int w = w0; w <= std::min(x.ListWords, kListWordsDim); ++w) x.PassList[static_cast<size_t>(pass)](w) = x.ListValue(w);
        if (s.kfin == s.numsysEle && pass == s.iappl) {
            if (printTwice) {
                PrintExtinctionGroups();
                SortExtinctionGroups(1);
            } else {
                SortExtinctionGroups(0);
            }
        }
    }
}

void SortExtinctionGroups(int request) {
    auto& s = SgDet;
    auto& x = ExtinctionList;
    if (request > 1) PrintExtinctionGroups();
    const bool ele = SgDetElectron();
    const int m = x.ListWords / 2;
    for (int p = 0; p <= std::clamp(s.iappl, 0, 1); ++p) {
        auto& list = x.PassList[static_cast<size_t>(p)];
        for (int w = 1; w <= std::min(x.ListWords, kListWordsDim); ++w) x.ListValue(w) = list(w);
        for (int d = 2;; d *= 2) {
            const int g = std::max(1, m / d);
            bool swapped = true;
            while (swapped) {
                swapped = false;
                for (int i = 1; i <= m - g; ++i) {
                    const int a = 2 * i - 1, b = 2 * (i + g) - 1;
                    if (x.ListValue(a) < x.ListValue(b)) {
                        std::swap(x.ListValue(a), x.ListValue(b));
                        std::swap(x.ListValue(a + 1), x.ListValue(b + 1));
                        swapped = true;
                    }
                }
            }
            if (g == 1) break;
        }
        for (int w = 1; w <= std::min(x.ListWords, kListWordsDim); ++w) list(w) = x.ListValue(w);
        for (int i = 1; i <= m; ++i) {
            const int code = static_cast<int>(std::lround(list(2 * i)));
            const int f = code / 100;
            int sys = (code % 100) / 10;
            if (f < 1 || f > kMaxListEntries) continue;
            int col = 0;
            if (ele) {
                sys = static_cast<int>(s.ProbSys(std::clamp(sys, 1, 9))(6));
                col = p;
            }
            x.ExtSymbol[static_cast<size_t>(col)](f) = ExtinctionSymbolText(x.ListLattice(f), x.ListSymbol(f));
            x.ExtGroup[static_cast<size_t>(col)](f) = ExtinctionGroupNumber(sys, x.ListLattice(f), x.ListSymbol(f));
            if (ele && x.ListLaue(f) >= 1 && x.ListLaue(f) <= kLaueClassNames)
                x.ExtLaueText[static_cast<size_t>(col)](f) = Padded(ReflectionConditionTables.LaueClassName(x.ListLaue(f)), 20);
        }
    }
    if (request > 0) PrintExtinctionGroups();
}

void PrintExtinctionGroups() {
    const auto& x = ExtinctionList;
    const int m = x.ListWords / 2;
    if (!SgDetElectron()) {
        WriteListing(" Extinction Group    Fig.Mer");
        for (int i = 1; i <= m; ++i) {
            const float fom = x.PassList[0](2 * i - 1);
            if (fom < 0.0005f) break;
            const int f = static_cast<int>(std::lround(x.PassList[0](2 * i))) / 100;
            if (f < 1 || f > kMaxListEntries) continue;
            WriteListing(FortranWrite("(2X,A20,F6.3)", {x.ExtSymbol[0](f), fom}));
        }
        return;
    }
    for (int i = 1; i <= m; ++i) {
        std::vector<FortranValue> v{i};
        for (int p = 0; p <= std::clamp(SgDet.iappl, 0, 1); ++p) {
            const int f = static_cast<int>(std::lround(x.PassList[static_cast<size_t>(p)](2 * i))) / 100;
            const bool ok = f >= 1 && f <= kMaxListEntries;
            v.emplace_back(std::string_view(ok ? x.ExtLaueText[static_cast<size_t>(p)](f) : std::string(12, ' ')).substr(0, 12));
            v.emplace_back(ok ? std::string_view(x.ExtSymbol[static_cast<size_t>(p)](f)) : std::string_view("                    "));
            v.emplace_back(x.PassList[static_cast<size_t>(p)](2 * i - 1));
        }
        WriteListing(FortranWrite("(I5,2(3X,A12,3X,A20,F10.3,5X))", v));
    }
}

PseudoClassesBlock PseudoClasses;

namespace {

bool PseudoTypeAllowed(int type) {
    static const int kAllowed[] = {2, 3, 4, 5, 6, 7, 8, 13, 17, 18, 28, 29, 30, 31, 35, 36, 37, 38, 39, 40, 68, 69, 70, 71, 73, 74};
    for (int t : kAllowed)
        if (t == type) return true;
    return false;
}

} // namespace

void ApplyPseudoClass(int type, float w) {
    auto& s = SgDet;
    s.iappl = 0;
    // (class, condition) pairs that each type imitates
    using P = std::pair<int, int>;
    static const std::vector<std::pair<std::vector<int>, std::vector<P>>> kTable = {
        {{2}, {{5, 1}, {6, 1}, {8, 1}, {11, 1}, {13, 1}, {3, 1}}},
        {{3}, {{4, 1}, {6, 2}, {8, 1}, {11, 1}, {12, 1}, {2, 1}}},
        {{4}, {{9, 1}, {10, 1}, {11, 1}, {12, 1}, {5, 2}, {4, 2}, {1, 1}}},
        {{5}, {{4, 4}, {5, 4}, {6, 4}, {7, 4}, {9, 1}, {10, 1}, {12, 1}, {13, 1}, {1, 1}, {2, 1}, {3, 1}, {8, 1}}},
        {{6}, {{4, 1}, {5, 1}, {6, 4}, {7, 1}, {12, 1}}},
        {{7}, {{4, 2}, {5, 4}, {6, 1}, {7, 3}, {8, 1}, {10, 4}, {1, 1}, {2, 1}}},
        {{8}, {{4, 4}, {5, 2}, {6, 2}, {7, 2}, {8, 1}, {10, 4}}},
        {{13}, {{9, 2}}},
        {{17}, {{10, 3}, {7, 7}}},
        {{18}, {{10, 3}, {7, 6}}},
        {{28}, {{1, 2}, {2, 2}, {3, 2}}},
        {{29, 70}, {{6, 4}}},
        {{30, 69}, {{5, 4}, {3, 1}, {1, 1}}},
        {{31, 68}, {{4, 4}, {2, 1}, {1, 1}}},
        {{35}, {{4, 1}, {2, 1}}},
        {{36}, {{4, 2}, {1, 1}}},
        {{37}, {{5, 2}, {1, 1}}},
        {{38}, {{5, 1}, {3, 1}}},
        {{39}, {{6, 1}, {3, 1}}},
        {{40}, {{6, 2}, {2, 1}}},
        {{71}, {{7, 5}, {4, 4}, {5, 4}, {6, 4}, {4, 3}, {10, 4}}},
        {{73}, {{1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 4}, {6, 4}, {7, 5}, {10, 4}, {12, 4}, {13, 4}}},
    };
    for (const auto& [types, entries] : kTable) {
        if (std::find(types.begin(), types.end(), type) == types.end()) continue;
        for (const auto& [k, j] : entries) ClassStats.PseudoFactor(k)(j) *= w;
        s.iappl = 1;
        return;
    }
}

namespace {

void RhombohedralCase(int laueIndex) {
    const auto& c = ClassStats;
    const bool E = SgDetElectron();
    float e = E ? c.AbsenceRatio(11)(1) : std::min(0.9f, std::max(0.1f, c.ViolDE2(11)(1)));
    if (e >= 0.6f) {
        const float t = c.ObeyDE2(11)(1) > 3.5f * e ? 0.5f : e;
        e = c.ObeyDE2(11)(1) > 4 * t ? 0.4f : t;
    }
    const float q = ProbTowardHalf(11, 1, 1 - e);
    const float p1 = std::min(1.0f, ProbByViolations(11, 1, q, 0));
    const float p2 = std::min(1.0f, ProbByViolations(10, 1, 1 - c.AbsenceRatio(10)(1), 0));
    float a = 1 - p1, b = 1 - p2;
    if (!E) a = std::max(a, 0.1f), b = std::max(b, 0.1f);
    AppendExtinctionEntries([&](int) {
        return std::vector<SymbolScore>{{7, 148, laueIndex + 2, a * b}, {7, 149, laueIndex + 2, p1 * p2}};
    });
}

void TriclinicCase() {
    auto& s = SgDet;
    auto& x = ExtinctionList;
    s.msys = 9;
    x.ListWords = 1;
    x.ListLaue(1) = 12;
    x.ListLattice(1) = 1;
    x.ListSymbol(1) = 155;
    x.ExtSymbol[0](1) = ExtinctionSymbolText(1, 155);
    x.PassList[0](1) = 1;
    x.PassList[0](2) = 101;
    x.ExtGroup[0](1) = kExtinctionGroups;
}

} // namespace

void SystematicAbsences(int laueIndex) {
    auto& s = SgDet;
    const auto& c = ClassStats;
    if (!ReflectionConditionTables.filled) FillReflectionConditionTables();

    // Missing zones of the lower systems.
    if (s.msys <= 4) {
        static const int kZones[6] = {3, 2, 1, 4, 5, 6};
        static const char* const kNames[6] = {"  h 0 0", "  0 k 0", "  0 0 l", "  0 k l", "  h 0 l", "  h k 0"};
        bool any = false;
        for (int z : kZones) any = any || c.ClassRefl(z) == 0;
        if (any) {
            WriteListing(" Warning; subset(s) of reflection absent: ");
            SgDetMarkup(" Warning; subset(s) of reflection absent:");
            for (int i = 0; i < 6; ++i)
                if (c.ClassRefl(kZones[i]) == 0) WriteListing(kNames[i]), SgDetMarkup(kNames[i]);
            WriteListing(" The probabilities of the symmetry operators");
            WriteListing(" related will be put equal to 0.5");
            SgDetMarkup(" The probabilities of the symmetry operators");
            SgDetMarkup(" related will be put equal to 0.5");
        }
    }

    PrintAbsenceTable(laueIndex, UnitNumbers.Output);
    if (s.InteractiveFlag > 0 && UnitConnected(kMarkupUnit)) PrintAbsenceTable(laueIndex, kMarkupUnit);
    WriteListing(""), WriteListing("");

    // Pseudo-translation classes (electron data only): the two best classes
    // that may imitate absences lower the factors of the corrected pass.
    if (s.iappl == 1) {
        for (int k = 1; k <= 13; ++k)
            for (int j = 1; j <= 8; ++j) ClassStats.PseudoFactor(k)(j) = 1;
        int used = 0;
        const int n = std::clamp(PseudoClasses.count, 0, 74);
        if (n > 0) {
            std::vector<std::pair<float, int>> order;
            for (int i = 0; i < 74; ++i) order.push_back({PseudoClasses.fom[static_cast<size_t>(i)], i});
            std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            for (int r = 0; r < n && used < 2; ++r) {
                const size_t i = static_cast<size_t>(order[static_cast<size_t>(r)].second);
                const int type = PseudoClasses.type[i];
                if (type >= 1 && type <= 74 && PseudoTypeAllowed(type) && PseudoClasses.fom[i] > 0.4f &&
                    PseudoClasses.meanE2[i] > 1.2f) {
                    // The weight falls from 1 to 0 as the share of the
                    // scattering power that obeys the pseudo-translation
                    // grows; the figure of merit itself (a ratio of mean
                    // intensities, above 1 for every flagged class) would
                    // raise the factors instead of lowering them.
                    const float xi = std::clamp(PseudoClasses.fraction[i], 0.0f, 1.0f);
                    const float w = (1 - xi) * (1 - xi);
                    ApplyPseudoClass(type, w);
                    ++used;
                }
            }
        }
        s.iappl = used > 0 ? 1 : 0;
    }

    switch (s.msys) {
    case 7: ExtinctionProbCubic(laueIndex); break;
    case 6: ExtinctionProbHexagonal(laueIndex); break;
    case 5: ExtinctionProbTetragonal(laueIndex); break;
    case 4: ExtinctionProbOrthorhombic(); break;
    case 3: MonoclinicUniqueC(); break;
    case 2: MonoclinicUniqueB(); break;
    case 1: MonoclinicUniqueA(); break;
    case 0: TriclinicCase(); break;
    case 8: RhombohedralCase(laueIndex); break;
    default: break;
    }
}

namespace {

// Conditions of class h k l (1 C, 2 A, 3 B, 4 I, 5 F, 6 R obverse, 7 R
// reverse, 8 H) that a lattice of the extinction list implies.
std::vector<int> LatticeConditions(int lattice, std::string_view symbol) {
    switch (lattice) {
    case 2: return {2};
    case 3: return {3};
    case 4: return {1};
    case 5: return {4};
    case 6: return {1, 2, 3, 5};
    case 7: return {symbol.find("rev") != std::string_view::npos ? 7 : 6};
    case 8: return {8};
    default: return {};
    }
}

std::string NotEqualForm(std::string_view condition) {
    std::string t(Trimmed(condition));
    std::replace(t.begin(), t.end(), '=', '#');
    return t;
}

std::string SymbolOnly(std::string_view text) {
    std::string t(Trimmed(text));
    const auto b = t.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : t.substr(b);
}

const char* const kCentringNames[9] = {"", "C", "A", "B", "I", "F", "R (obverse)", "R (reverse)", "H"};

} // namespace

std::vector<int> MarkedCentringConditions() {
    const auto& c = ClassStats;
    std::vector<int> marked;
    if (SgDetElectron()) return marked;
    const int n = std::clamp(c.CondCount(7), 0, 8);
    for (int j = 1; j <= n; ++j) {
        const float violators = c.ViolNum(7)(j), obeying = c.ObeyNum(7)(j);
        if (violators < kCentringMinViolators || obeying <= 0 || c.ViolDE2(7)(j) < 0 ||
            c.AbsenceRatio(7)(j) > kCentringRatioLimit)
            continue;
        const float violObserved = static_cast<float>(c.ViolObserved(7)(j)) / violators;
        const float obeyObserved = static_cast<float>(c.ObeyObserved(7)(j)) / obeying;
        if (violObserved <= kCentringObservedShare * obeyObserved) marked.push_back(j);
    }
    return marked;
}

void PreferMarkedCentring() {
    auto& x = ExtinctionList;
    const std::vector<int> marked = MarkedCentringConditions();
    if (marked.empty() || SgDet.msys == 9) return;
    const int m = x.ListWords / 2;
    for (int p = 0; p <= std::clamp(SgDet.iappl, 0, 1); ++p) {
        auto& list = x.PassList[static_cast<size_t>(p)];
        const int col = SgDetElectron() ? p : 0;
        auto entry = [&](int i) { return static_cast<int>(std::lround(list(2 * i))) / 100; };
        auto fits = [&](int i) {
            const int f = entry(i);
            if (f < 1 || f > kMaxListEntries) return false;
            std::vector<int> implied = LatticeConditions(x.ListLattice(f), x.ExtSymbol[static_cast<size_t>(col)](f));
            std::sort(implied.begin(), implied.end());
            return implied == marked;
        };
        if (m < 1 || fits(1)) continue;
        int best = 0;
        for (int i = 2; i <= m && best == 0; ++i)
            if (fits(i) && list(2 * i - 1) > 0.00099f) best = i;
        std::string names;
        if (std::find(marked.begin(), marked.end(), 5) != marked.end()) names = kCentringNames[5];
        else for (int j : marked) names += std::string(names.empty() ? "" : ", ") + kCentringNames[j];
        std::string ratios;
        for (int j : marked)
            ratios += " " + NotEqualForm(ReflectionConditionTables.Condition(7, j)) + ": [E] =" +
                      FormatF(ClassStats.AbsenceRatio(7)(j), 6, 2) + ";";
        const int f1 = entry(1);
        const std::string top = f1 >= 1 && f1 <= kMaxListEntries ? SymbolOnly(x.ExtSymbol[static_cast<size_t>(col)](f1)) : "";
        WriteListing("");
        WriteListing(" Warning: the lattice test marks a centred lattice, " + names + " (" + ratios.substr(1, ratios.size() - 2) + "),");
        if (best == 0) {
            WriteListing("          but no extinction group of that lattice fits the reflections:");
            WriteListing("          the best-ranked group " + top + " is kept.");
            WriteListing("");
            continue;
        }
        const int fb = entry(best);
        WriteListing("          while the figures of merit rank " + top + " first:");
        WriteListing("          " + SymbolOnly(x.ExtSymbol[static_cast<size_t>(col)](fb)) + " (figure of merit" +
                     FormatF(list(2 * best - 1), 7, 3) + ") is taken before it.");
        WriteListing("");
        // The best group of the marked lattice moves to the top; the others
        // keep their order.
        const float fom = list(2 * best - 1), code = list(2 * best);
        for (int i = best; i > 1; --i) {
            list(2 * i - 1) = list(2 * i - 3);
            list(2 * i) = list(2 * i - 2);
        }
        list(1) = fom;
        list(2) = code;
    }
}

std::vector<RankedGroup> RankedExtinctionGroups(int pass) {
    std::vector<RankedGroup> out;
    const auto& x = ExtinctionList;
    const size_t p = static_cast<size_t>(std::clamp(pass, 0, 1));
    const int col = SgDetElectron() ? static_cast<int>(p) : 0;
    if (SgDet.msys == 9) {
        out.push_back({x.ExtSymbol[0](1), x.ExtGroup[0](1), x.PassList[0](1), 12});
        return out;
    }
    const int m = x.ListWords / 2;
    for (int i = 1; i <= m; ++i) {
        const int f = static_cast<int>(std::lround(x.PassList[p](2 * i))) / 100;
        if (f < 1 || f > kMaxListEntries) continue;
        out.push_back({x.ExtSymbol[static_cast<size_t>(col)](f), x.ExtGroup[static_cast<size_t>(col)](f),
                       x.PassList[p](2 * i - 1), x.ListLaue(f)});
    }
    return out;
}

} // namespace vek
