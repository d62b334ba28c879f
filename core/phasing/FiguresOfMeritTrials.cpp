#include "core/phasing/FiguresOfMeritTrials.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/TangentAlphas.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Sorting.h"

namespace vek {

TrialFomsBlock TrialFoms;
RelationFomsBlock RelationFoms;
float Rxy = 0;
MapFomsBlock MapFoms;
SeminvariantsBlock Seminvariants;
TrialFilingInputsBlock TrialFilingInputs;
TrialFilingServicesBlock TrialFilingServices;

namespace {

constexpr int32_t PairCfom = 21;
constexpr int32_t PairMabs = 22, PairRxy = 23, PairEfom = 24, PairCombined = 25;

float& Col(int32_t column, int32_t slot) {
    return TrialFoms.TrialFomTable(static_cast<std::size_t>(column), static_cast<std::size_t>(slot));
}

void Merge(int32_t pair, float v) {
    auto& r = TrialFoms.TrialFomRanges;
    const auto p = static_cast<std::size_t>(pair);
    r(1, p) = std::max(r(1, p), v);
    r(2, p) = std::min(r(2, p), v);
}

// Position of v in a range; a range without width gives the middle.
float Normalised(float v, int32_t pair) {
    const auto p = static_cast<std::size_t>(pair);
    const float hi = TrialFoms.TrialFomRanges(1, p), lo = TrialFoms.TrialFomRanges(2, p);
    if (!(hi - lo > 0.0f)) return 0.5f;
    return (v - lo) / (hi - lo);
}

int32_t VoidLimit() { return TrialFilingInputs.nstr / 2; }

// The anomalous or derivative combination of mabs, R(x,y) and eFom over
// the filed trials and the current one, normalised by their ranges; the
// slots' column 5 rewritten when no atom count per asymmetric unit is
// known, else the given value taken. Returns the current trial's value.
float SubstructureCombination(int32_t capacity, float whenAtomsKnown) {
    auto& T = TrialFoms;
    const auto& rf = RelationFoms;
    const int32_t n = std::min(T.TrialsAccepted, capacity);
    for (int32_t k = 1; k <= n; ++k) {
        Merge(PairMabs, Col(1, k));
        Merge(PairRxy, Col(3, k));
        Merge(PairEfom, Col(4, k));
    }
    Merge(PairMabs, rf.mabs);
    Merge(PairRxy, Rxy);
    Merge(PairEfom, T.eFom);
    auto combined = [](float a, float r, float e) {
        return (Normalised(a, PairMabs) + Normalised(r, PairRxy) + Normalised(e, PairEfom)) / 3.0f;
    };
    float t = whenAtomsKnown;
    if (TrialFilingInputs.AtomsPerAsymUnit <= 0) {
        for (int32_t k = 1; k <= n; ++k) Col(5, k) = combined(Col(1, k), Col(3, k), Col(4, k));
        t = combined(rf.mabs, Rxy, T.eFom);
    }
    T.cFom = t;
    for (int32_t k = 1; k <= n; ++k) Merge(PairCombined, Col(5, k));
    Merge(PairCombined, t);
    return t;
}

} // namespace

void InitTrialFomRanges() {
    for (std::size_t p = 1; p <= 25; ++p) {
        TrialFoms.TrialFomRanges(1, p) = -1e20f;
        TrialFoms.TrialFomRanges(2, p) = 1e20f;
    }
    AlphaTables.KappaFactor = AlphaInputs.TripletScale;
    if (TrialFilingInputs.OldFomMode == 1) TrialFoms.OldFomExpected = {0.968f, 0.798f};
}

void CombineSubstructureFoms() {
    const int32_t capacity = std::clamp(PhasingDriver.KeptTrialCapacity, 1, TrialFomRows);
    SubstructureCombination(capacity, TrialFoms.eFom);
}

void SeminvariantReflectionList() {
    auto& S = Seminvariants;
    const int32_t n = std::min<int32_t>(TrialFilingInputs.nstr, static_cast<int32_t>(Riflessi.hkl.cols()));
    for (int32_t i = 1; i <= n; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        bool seminvariant = true;
        for (const auto& t : S.SeminvariantVectors)
            seminvariant = seminvariant && (t[0] * Riflessi.hkl(1, ui) + t[1] * Riflessi.hkl(2, ui) + t[2] * Riflessi.hkl(3, ui)) % 192 == 0;
        if (seminvariant) {
            ++S.SeminvariantCount;
            S.SeminvariantList.push_back(i);
        }
    }
}

void CombinedTrialFom(int32_t trial, std::string& label) {
    auto& T = TrialFoms;
    const auto& in = TrialFilingInputs;
    auto& rf = RelationFoms;
    const int32_t capacity = std::clamp(PhasingDriver.KeptTrialCapacity, 1, TrialFomRows);
    float t = 0;
    if (in.OldFomMode != 0) {
        if (TrialFilingServices.CombineOldFoms) TrialFilingServices.CombineOldFoms();
        t = T.cFom;
    } else if (in.DataKind == 0) {
        T.cFom = MapFoms.TrialRankValue;
        T.eFom = 0;
        t = MapFoms.TrialRankValue;
    } else {
        T.eFom = MapFoms.TrialRankValue;
        t = SubstructureCombination(capacity, MapFoms.TrialRankValue);
    }

    T.TrialsAccepted += 1;
    Merge(PairCfom, t);
    label.assign(10, ' ');

    if (T.TrialsAccepted == capacity && in.MapFomRanking == 1) {
        for (std::size_t x = 1; x <= 6; ++x) T.MapFomHistory(x, static_cast<std::size_t>(capacity)) = MapFoms.MapFomValues[x - 1];
        if (capacity > 1 && TrialFilingServices.MapFomZScores) {
            TrialFilingServices.MapFomZScores(1);
            t = MapFoms.TrialRankValue;
            T.cFom = t;
        }
    }

    // A void trial (half the strong reflections undetermined) competes
    // with nothing: it is valued 0 before it takes a slot.
    const bool isVoid = rf.nund >= VoidLimit();
    if (isVoid) {
        t = 0;
        T.cFom = 0;
    }

    int32_t slot = 0;
    if (T.SlotOverrideSwitch > 1) {
        slot = T.SlotOverride;
    } else if (T.TrialsAccepted <= capacity) {
        slot = T.TrialsAccepted;
    } else {
        int32_t low = 1;
        for (int32_t k = 2; k <= capacity; ++k)
            if (Col(5, k) < Col(5, low)) low = k;
        if (Col(5, low) > t) {
            T.TrialsAccepted -= 1;
            label = "Rejected  ";
        } else {
            slot = low;
        }
    }

    if (slot >= 1 && slot <= TrialFomRows) {
        const float values[10] = {rf.mabs,
                                  in.OldFomMode != 0 ? T.alcomb : 0.0f,
                                  Rxy,
                                  T.eFom,
                                  t,
                                  static_cast<float>(rf.nund),
                                  rf.error,
                                  rf.werr,
                                  0.0f,
                                  static_cast<float>(FomInputs.CurrentTrial)};
        for (int32_t c = 1; c <= 10; ++c) Col(c, slot) = values[c - 1];
        T.TrialFomExtra(static_cast<std::size_t>(slot)) = T.pscomb;
        if (in.MapFomRanking == 1)
            for (std::size_t x = 1; x <= 6; ++x) T.MapFomHistory(x, static_cast<std::size_t>(slot)) = MapFoms.MapFomValues[x - 1];
        for (int32_t c = 0; c < 10; ++c) T.TrialRecord[static_cast<std::size_t>(c)] = values[c];
        T.TrialRecord[10] = in.RandomSeed;
        if (TrialFilingServices.KeepTrial) TrialFilingServices.KeepTrial(slot, T.TrialRecord);
    }

    const float d = in.nstr > 0 ? static_cast<float>(in.nstr - rf.nund) / static_cast<float>(in.nstr) : 0.0f;
    auto& s = T.TrialSummary;
    if (in.DataKind == 0) {
        s[2] = MapFoms.MapFomValues[5];
        s[3] = MapFoms.MapFomValues[3];
        s[4] = MapFoms.MapFomValues[4];
    } else {
        s[0] = t;
        s[1] = static_cast<float>(trial);
        s[2] = rf.mabs;
        s[3] = in.OldFomMode != 0 ? T.alcomb : 0.0f;
        s[4] = in.OldFomMode != 0 ? T.pscomb : 0.0f;
        s[5] = 0;
    }
    s[6] = t;
    s[7] = d;
    s[8] = rf.error;
    s[9] = rf.werr;
    for (std::size_t k = 10; k < 14; ++k) s[k] = 0;
}

void ReportTrialFoms(int32_t& status) {
    auto& T = TrialFoms;
    const auto& in = TrialFilingInputs;
    const int32_t capacity = std::clamp(PhasingDriver.KeptTrialCapacity, 0, TrialFomRows);
    int32_t m = in.PhasingStrategy == 0 ? capacity : in.BlockTrialCount;
    m = std::clamp(m, 0, TrialFomRows);
    status = 0;
    constexpr int W = 12;
    std::vector<float> refle(static_cast<std::size_t>(W) * static_cast<std::size_t>(std::max(m, 1)), 0.0f);
    auto R = [&](int32_t row, int32_t col) -> float& {
        return refle[static_cast<std::size_t>(row - 1) * W + static_cast<std::size_t>(col - 1)];
    };

    if (in.MinPhaseError < 999.0f && (FomInputs.ReferencePhasesFlag > 0)) {
        WriteListing("");
        WriteListing(" ERRORE MINIMO =" + FormatF(in.MinPhaseError, 6, 2) + "   nel trial " +
                     FormatF(static_cast<float>(in.MinPhaseErrorTrial), 8, 0));
        WriteListing("");
    }
    for (int32_t k = 1; k <= m; ++k) {
        for (int32_t c = 1; c <= 10; ++c) R(k, c) = Col(c, k);
        R(k, 11) = static_cast<float>(k);
        R(k, 12) = in.OldFomMode != 0 ? T.TrialFomExtra(static_cast<std::size_t>(k)) : 0.0f;
    }
    auto dump = [&]() {
        WriteListing(ListWrite({"XXXXXXXXXXXXXX"}));
        for (int32_t k = 1; k <= m; ++k) {
            std::string line;
            for (int32_t c = 1; c <= 11; ++c) line += FormatF(R(k, c), 8, 3);
            line += FormatI(std::lround(R(k, 12)), 5);
            WriteListing(line);
        }
    };
    if ((FomInputs.VerboseListing != 0)) dump();
    if (m > 0) SortRowsByColumn(std::span<float>(refle), 1, m, W, -5);
    if ((FomInputs.VerboseListing != 0)) dump();

    T.KeptRankFom.assign(static_cast<std::size_t>(std::max(m, 0)), 0.0f);
    T.KeptRankSlot.assign(static_cast<std::size_t>(std::max(m, 0)), 0);
    for (int32_t k = 1; k <= m; ++k) {
        T.KeptRankFom(static_cast<std::size_t>(k)) = R(k, 5);
        T.KeptRankSlot(static_cast<std::size_t>(k)) = static_cast<int32_t>(std::lround(R(k, 11)));
    }

    // The cFom kept with a trial's phases follows a later re-ranking.
    if (in.MapFomRanking == 1 || in.DataKind != 0) {
        for (int32_t k = 1; k <= m; ++k) {
            const int32_t s = T.KeptRankSlot(static_cast<std::size_t>(k));
            if (s < 1 || s > TrialFomRows) continue;
            Col(5, s) = T.KeptRankFom(static_cast<std::size_t>(k));
            Merge(PairCfom, Col(5, s));
            if (TrialFilingServices.KeepTrial) {
                std::array<float, 11> rec{};
                for (int32_t c = 0; c < 10; ++c) rec[static_cast<std::size_t>(c)] = Col(c + 1, s);
                rec[10] = in.RandomSeed;
                TrialFilingServices.KeepTrial(s, rec);
            }
        }
    }

    if (in.RecycleUnit == 0) {
        const bool ref = (FomInputs.ReferencePhasesFlag > 0);
        const auto& rg = T.TrialFomRanges;
        const std::string title = std::string(10, ' ') + "+++++++++++++  Figures  of  merit  ++++++++++++";
        if (!ref && in.DirectMethodsSwitch == 1) {
            WriteListing("");
            WriteListing(title);
        }
        auto rangeLine = [&](const char* word, std::initializer_list<int32_t> pairs, int which, bool zeros) {
            std::string line = std::string(10, ' ') + word;
            for (int32_t p : pairs) line += FormatF(zeros ? 0.0f : rg(static_cast<std::size_t>(which), static_cast<std::size_t>(p)), 7, 3);
            WriteListing(line);
        };
        const bool negative = rg(1, PairCfom) < 0;
        if (in.OldFomMode == 1) {
            for (int i = 0; i < 3; ++i) WriteListing("");
            WriteListing(title);
            WriteListing("");
            WriteListing(std::string(14, ' ') + "  mabs  alcomb pscomb R(x,y) cphase  cfom      ");
            rangeLine("min", {1, 18, 17, 19, 20, 21}, 2, negative);
            rangeLine("max", {1, 18, 17, 19, 20, 21}, 1, negative);
            for (int i = 0; i < 3; ++i) WriteListing("");
            WriteListing(std::string(" set  (trial)   mabs  alcomb pscomb R(x,y) cphase  cfom") +
                         (ref ? "  nund  error  w-err" : "   nund"));
            WriteListing("");
        } else if (ref) {
            if (negative) {
                WriteListing("");
                WriteListing(title);
                WriteListing("");
                WriteListing(std::string(14, ' ') + "  mabs  alcomb pscomb R(x,y) cphase  cfom      ");
                rangeLine("min", {1, 18, 17, 19, 20, 21}, 2, true);
                rangeLine("max", {1, 18, 17, 19, 20, 21}, 1, true);
            } else if (in.DataKind == 1) {
                WriteListing("");
                WriteListing(title);
                WriteListing("");
                WriteListing(std::string(14, ' ') + "  mabs  R(x,y) eFom  cFom      ");
                rangeLine("min", {PairMabs, PairRxy, PairEfom, PairCombined}, 2, false);
                rangeLine("max", {PairMabs, PairRxy, PairEfom, PairCombined}, 1, false);
            }
            if (in.DataKind > 0) {
                WriteListing("");
                WriteListing(title);
            }
            for (int i = 0; i < 3; ++i) WriteListing("");
            WriteListing(" Set  (Trial)   mabs  R(x,y)  eFom   cFom  nund  error  w-err");
            WriteListing("");
        } else if (in.DataKind > 0 || in.DirectMethodsSwitch == 1) {
            WriteListing("");
            std::string head = " ";
            for (int i = 0; i < 3; ++i) head += "Set  (Trial)   eFom" + std::string(8, ' ');
            WriteListing(head);
            WriteListing("");
        }

        int32_t voids = 0;
        std::string compact;
        int32_t inLine = 0;
        const int32_t rows = std::min(capacity, m);
        for (int32_t k = 1; k <= rows; ++k) {
            T.pscomb = R(k, 12);
            const bool isVoid = R(k, 6) >= static_cast<float>(VoidLimit());
            if (isVoid) {
                ++voids;
                for (int32_t c : {1, 2, 3, 4, 5, 7, 8, 11}) R(k, c) = 0;
            }
            const std::string head = FormatI(k, 3) + "  (" + FormatI(std::lround(R(k, 11)), 5) + ")";
            if (in.OldFomMode == 1 || ref) {
                std::string line = " " + head;
                if (in.OldFomMode == 1) {
                    for (float v : {R(k, 1), R(k, 2), R(k, 12), R(k, 3), R(k, 4), R(k, 5)}) line += FormatF(v, 7, 3);
                } else {
                    for (int32_t c : {1, 3, 4, 5}) line += FormatF(R(k, c), 7, 3);
                }
                line += FormatI(std::lround(R(k, 6)), 5);
                if (ref) line += " " + FormatF(R(k, 7), 7, 2) + FormatF(R(k, 8), 7, 2);
                if (isVoid) {
                    if (line.size() < 67) line.resize(67, ' ');
                    line.replace(63, 4, "(**)");
                }
                WriteListing(line);
            } else if (in.DirectMethodsSwitch == 1 || in.DataKind > 0) {
                std::string field = FormatI(k, 4) + "  (" + FormatI(std::lround(R(k, 11)), 5) + ")" + FormatF(R(k, 5), 7, 3);
                if (isVoid) field += " (**)";
                if (inLine > 0) compact.resize(static_cast<std::size_t>(27 * inLine), ' ');
                compact += field;
                if (++inLine == 3) {
                    WriteListing(compact.substr(0, compact.find_last_not_of(' ') + 1));
                    compact.clear();
                    inLine = 0;
                }
            }
        }
        if (inLine > 0) WriteListing(compact.substr(0, compact.find_last_not_of(' ') + 1));

        if (voids >= m && m > 0 && in.RadiationType != 2) {
            WriteListing("");
            WriteListing("");
            WriteListing("  (**)  ***  warning  ***   the number of undetermined phases is too hight");
            WriteListing("");
            WriteListing("");
            ShowMessage("Warning",
                        "The number of undetermined phases is too hight for this block. Program skips to the next one.",
                        MessageKinds.MsgWarning);
        }
    }
    StoreKeptValues(T.KeptRankFom, T.KeptRankSlot, capacity);
}

} // namespace vek
