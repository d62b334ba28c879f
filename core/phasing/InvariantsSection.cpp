// The invariants section: directives, switches and limits, the work arrays,
// the triplet set-up, estimation and hand-over, and the table of
// relationships.
#include "core/phasing/Invariants.h"
#include "core/phasing/InvariantsInternal.h"
#include "core/phasing/Quartets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

namespace vek {

namespace {

using namespace inv;

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

int LargePsiZeroCapacity() {
    const float a = CellAnalysis.AtomsPerAsu;
    return a < 200.0f ? 30000 : (a < 300.0f ? 45000 : 60000);
}

// Reads the section's directives; false after the message of a wrong one.
bool ReadDirectives(const std::vector<std::string>& directives) {
    auto& X = InvariantsControl;
    for (const std::string& record : directives) {
        std::string line = record.substr(0, std::min<std::size_t>(80, record.size()));
        line.resize(80, ' ');
        const std::string copy = TrimRight(line);
        int len = 0;
        LeftJustify(line, len);
        if (TrimRight(line).empty()) continue;
        line.resize(std::max<std::size_t>(line.size(), 81), ' ');
        std::string word(80, ' ');
        int nLine = 0, nWord = 0;
        CleanAndSplitWord(line, nLine, word, nWord);
        LowerCase(word);
        const std::string w4 = word.substr(0, 4);
        if (w4 == "verb") { X.Verbose = 1; continue; }
        if (w4 == "coch") { X.CochranSwitch = 1; X.UseP10 = 0; continue; }
        if (w4 == "nqua") { X.UseQuartets = 0; continue; }
        if (w4 == "npsi") { X.UsePsiZero = 0; continue; }
        if (w4 == "psi0") {
            X.UsePsiZero = 1;
            X.PsiZeroMode = 1;
            X.PsiZeroRequest = 1;
            X.MaxPsiZero = LargePsiZeroCapacity();
            continue;
        }
        if (w4 == "nops") {
            X.PsiZeroMode = 0;
            X.PsiZeroRequest = -1;
            X.MaxPsiZero = 8000;
            continue;
        }
        std::array<float, 40> reals{};
        std::array<int32_t, 40> ints{};
        int count = 0, st = 0;
        ParseNumbers(line, reals, ints, count, st);
        const std::string wrongNumbers = " error in directive : " + copy;
        if (st == -1) {
            ShowMessage("ERROR", wrongNumbers, 8);
            return false;
        }
        if (w4 == "emin" || w4 == "corr") {
            if (count != 1) { ShowMessage("ERROR", wrongNumbers, 8); return false; }
        } else if (w4 == "gmin") {
            if (count > 1) { ShowMessage("ERROR", wrongNumbers, 8); return false; }
            X.GminGiven = 1;
            X.Gmin = count == 1 ? std::max(0.15f, reals[0]) : 0.15f;
        } else if (w4 == "prin") {
            if (count != 1) { ShowMessage("ERROR", wrongNumbers, 8); return false; }
            X.PrintLevel = ints[0];
        } else if (w4 == "numk") {
            if (count != 1) { ShowMessage("ERROR", wrongNumbers, 8); return false; }
            X.FreeVectorCount = ints[0];
        } else {
            ShowMessage("ERROR", " Wrong directive on following line:\n   " + copy, 8);
            return false;
        }
    }
    return true;
}

// The largest |h|, |k|, |l| over every working reflection and every
// symmetry equivalent, so that every code the set-up forms fits Isr.
void IndexLimitsOverEquivalents() {
    auto& C = ReflectionCounts;
    const int nops = OperatorCount();
    std::array<int32_t, 3> mx{0, 0, 0};
    for (int i = 1; i <= C.nrefl; ++i) {
        const Vec3i h = Indices(i);
        for (int n = 1; n <= nops; ++n) {
            const Vec3i e = ImageUnderOperator(h, n);
            for (int a = 0; a < 3; ++a) mx[static_cast<std::size_t>(a)] = std::max(mx[static_cast<std::size_t>(a)], std::abs(e(a + 1)));
        }
    }
    for (int a = 0; a < 3; ++a) C.HklMax[a] = mx[static_cast<std::size_t>(a)];
}

std::string CountField(int v) { return v == 0 ? std::string("       -") : FormatI(v, 8); }

void RelationTable(RelationCountsRecord& counts) {
    static const std::array<const char*, 7> names{"positive estimated triplets", "negative estimated triplets",
                                                  "enantiomorph sensitive triplets", "psi-zero triplets", "psi-e triplets",
                                                  "negative estimated quartets", "enantiomorph sensitive quartets"};
    WriteListing("");
    WriteListing("");
    WriteListing(std::string(41, ' ') + "number of relationships");
    WriteListing(std::string(41, ' ') + "  calculated   stored   ");
    for (int kind : {1, 2, 4, 6}) {
        std::string name = names[static_cast<std::size_t>(kind - 1)];
        name = std::string(32 - name.size(), ' ') + name;
        WriteListing("");
        WriteListing(std::string(9, ' ') + name + CountField(counts.Calculated(kind)) + "   " + CountField(counts.Stored(kind)));
    }
}

// The triplet factor of the data kind, the equivalent number of atoms and
// the default number of free vectors.
void SetWeightsOfDataKind() {
    auto& X = InvariantsControl;
    const auto& C = ReflectionCounts;
    float factor = CellAnalysis.Sigma3Sigma2;
    if (C.DerivativeKind == 1) factor = HeavyAtomData.s3s2;
    if (C.DerivativeKind == 2) {
        const int d = HeavyAtomData.IDeriv >= 1 ? HeavyAtomData.IDeriv : 1;
        if (d >= 1 && d <= 5) factor = HeavyAtomData.S3S2Deriv(static_cast<std::size_t>(d));
    }
    CellAnalysis.Sigma3Sigma2 = factor;
    X.CochranFactor = factor;
    X.EquivalentAtoms = factor > 0.0f ? static_cast<int32_t>(1.0f / (factor * factor) + 0.05f) : 0;
    const int m = OperatorCount() * (1 + SymmetryData.centro);
    X.OperatorMultiplicity = static_cast<float>(m);
    if (X.FreeVectorCount == 0) X.FreeVectorCount = std::min(70, X.EquivalentAtoms / m + 30);
}

std::array<int32_t, 3> SavedIndexLimits{};

} // namespace

EquivalentResultBlock EquivalentResult;

void SetInvariantWeights() {
    auto& X = InvariantsControl;
    auto& C = ReflectionCounts;
    SetWeightsOfDataKind();
    X.FreeVectorCount = std::min(C.NPhasing, X.FreeVectorCount);
    X.QuartetBase1 = 268435456;
    X.QuartetBase2 = 134217728;
    X.QuartetBase3 = 131072;
    X.PositiveCount = 0;
    X.NegativeLimit = 500;
    X.QuartetFurther = 5000;
    X.QuartetCapacity = 4000;
    const int w = std::min(C.NWeak, 1000);
    C.NWeak = C.NPhasing >= C.nrefl - w ? C.nrefl - C.NPhasing : w;
}

void WidenIndexLimits(int mode) {
    auto& C = ReflectionCounts;
    if (C.numbgen == 0) return;
    if (mode == 1) {
        SavedIndexLimits = {C.HklMax[0], C.HklMax[1], C.HklMax[2]};
        IndexLimitsOverEquivalents();
    } else {
        for (int a = 0; a < 3; ++a) C.HklMax[a] = SavedIndexLimits[static_cast<std::size_t>(a)];
    }
}

void EquivalentIndices(std::array<int32_t, 3>& v, int s) {
    const Vec3i e = ImageUnderOperator(Vec3i(v[0], v[1], v[2]), s);
    v = {e(1), e(2), e(3)};
    EquivalentResult.h = v[0];
    EquivalentResult.k = v[1];
    EquivalentResult.l = v[2];
}

std::array<int32_t, 3> PrepareInvariantWorkArrays() {
    auto& C = ReflectionCounts;
    const std::array<int32_t, 3> saved{C.HklMax[0], C.HklMax[1], C.HklMax[2]};
    IndexLimitsOverEquivalents();
    // The weak count first: the equivalents table is sized from it.
    C.NWeak = std::max(0, std::min({C.NWeak, 1000, C.nrefl - C.NPhasing}));
    auto& I = IndexCodeCounts;
    I.EquivTableSize = std::max(8000, (C.NPhasing + C.NWeak) * OperatorCount());
    I.IndexCodeStrideK = 2 * C.HklMax[2] + 1;
    I.IndexCodeStrideH = (2 * C.HklMax[1] + 1) * (2 * C.HklMax[2] + 1);
    I.MaxIndexCode = C.HklMax[2] + C.HklMax[0] * I.IndexCodeStrideH + C.HklMax[1] * I.IndexCodeStrideK;
    // Arrays kept from an earlier user at another size are made anew.
    AllocInvarStuff(2);
    AllocInvarStuff(1);
    return saved;
}

void ReadInvariantsDirectives(int keepSwitches, int quiet, int& status, const std::vector<std::string>& directives) {
    auto& X = InvariantsControl;
    const auto& C = ReflectionCounts;
    // 3. Psi-zero mode and capacity.
    X.PsiZeroRequest = 0;
    const int large = LargePsiZeroCapacity();
    if (quiet == 0) {
        X.GminRequest = -99;
        if (X.PsiZeroMode == -1) {
            X.PsiZeroMode = 0;
            X.MaxPsiZero = 8000;
        } else if (C.DerivativeKind == 0 && C.SizeClass <= 3) {
            X.PsiZeroMode = 1;
            X.MaxPsiZero = large;
        } else {
            X.PsiZeroMode = 0;
            X.MaxPsiZero = 8000;
        }
    } else {
        X.MaxPsiZero = X.PsiZeroMode != 0 ? large : 8000;
    }
    // 4. Switches.
    X.UsePsiZero = 1;
    if (keepSwitches == 0) {
        X.UseP10 = 1;
        X.CochranSwitch = 0;
        X.UseQuartets = 1;
    }
    if (C.DerivativeKind == 2) {
        X.UseP10 = 0;
        X.CochranSwitch = 1;
        X.UseQuartets = 0;
    }
    if (X.CochranRequest != 0) {
        X.UseP10 = 0;
        X.CochranSwitch = 1;
    }
    if (X.NoQuartetsRequest != 0) X.UseQuartets = 0;
    X.Verbose = 0;
    // 5. Gmin by size and resolution unless the phasing directives gave one.
    if (X.GminRequest == 1) {
        X.GminGiven = 1;
    } else {
        X.GminGiven = 0;
        const bool atomic = C.ResolutionLimit < X.AtomicResolutionLimit;
        X.Gmin = C.SizeClass <= 3 ? (atomic ? 0.8f : 0.4f) : (atomic ? 0.3f : 0.25f);
    }
    // 6.
    if (C.DerivativeKind == 0) {
        X.Gneg = -0.2f;
    } else {
        X.Gmin = 0.3f;
        X.Gneg = -9999.0f;
    }
    // 7.
    X.PrintLevel = 0;
    X.UseTriplets = 1;
    X.FreeVectorCount = 0;
    X.TripletLimit = 0;
    X.PositiveListLimit = 0;
    X.NegativeLimit = 500;
    X.QuartetELow = 1.5f;
    X.QuartetEHigh = 3.0f;
    X.QuartetCountLow = 150;
    X.QuartetCountHigh = 300;
    X.QuartetThreshold = 0.2f;
    X.QuartetCapacity = 4000;
    X.QuartetFurther = 5000;
    X.QuartetBase1 = 268435456;
    X.QuartetBase2 = 134217728;
    X.QuartetBase3 = 131072;
    // 8. Directives (none in the quiet run).
    status = 0;
    if (quiet == 0 && !ReadDirectives(directives)) status = -1;
}

void InvariantsSection(int& status, int& loadMode, int keepSwitches, int quiet, const std::vector<std::string>& directives) {
    auto& X = InvariantsControl;
    auto& C = ReflectionCounts;
    status = 0;
    // 1. The reflection store.
    if (C.NStored <= 0 || C.nrefl <= 0) {
        ShowMessage("Error", "No reflections stored. Possible programming error", 8);
        status = -1;
        return;
    }
    // 2.
    if (quiet == 0 && InvariantsHooks.WriteRoutineBanner) InvariantsHooks.WriteRoutineBanner("Invariants");
    ReadInvariantsDirectives(keepSwitches, quiet, status, directives);
    if (status < 0) return;
    // 9.
    if (C.WilsonK < 0.0f) {
        ShowMessage("ERROR", "Reflections are not normalized", 8);
        status = -1;
        return;
    }
    // 10.
    if (quiet == 1 && SolveOptions.PattersonRoute != 0) {
        X.UseQuartets = 0;
        X.UsePsiZero = 0;
    }
    // 11.
    ClearStatusFlag(34);
    loadMode = 2;
    if (C.DerivativeKind != 2) {
        int st = 0;
        LoadReflectionArrays(st, loadMode);
        if (st < 0) {
            status = -1;
            return;
        }
    }
    // The strong reflections the relation words and the phasing's tables
    // can address.
    const int strongLimit = std::min(MaxInvariantReflections, C.nrefl);
    if (C.NPhasing > strongLimit) {
        WriteListing("");
        WriteListing(" Strong reflections (NREF) limited to" + FormatI(strongLimit, 6));
        C.NPhasing = strongLimit;
    }
    // 12, 13, 16: index limits over every equivalent (restored at the end),
    // the weak count, the sizes and the work arrays.
    const std::array<int32_t, 3> savedLimits = PrepareInvariantWorkArrays();
    auto finish = [&] {
        AllocInvarStuff(2);
        std::fflush(nullptr);
        ShowStatus(" ");
        for (int a = 0; a < 3; ++a) C.HklMax[a] = savedLimits[static_cast<std::size_t>(a)];
    };
    // 14, 15. The triplet factor of the data kind and the free vectors.
    SetWeightsOfDataKind();
    // 16.
    const float eMin = C.NPhasing >= 1 ? Riflessi.eObs(static_cast<std::size_t>(C.NPhasing)) : 0.0f;
    if (X.UseP10 == 0 && X.CochranSwitch == 1) {
        X.FreeVectorCount = -1;
        X.UseP10 = 2;
    } else {
        X.FreeVectorCount = std::min(X.FreeVectorCount, C.NPhasing);
    }
    // 17.
    RelationCountsRecord counts;
    RelationSummary.Reset();
    // The relations of this data set start empty: a stage this run leaves
    // out (the quartets of the Patterson route) files none of an earlier
    // data set's relations.
    PhasingRelations.Reset();
    SetUpRelationships(0, counts, quiet, status);
    if (status < 0) {
        finish();
        return;
    }
    // 18.
    if (quiet == 0) {
        WriteListing("");
        WriteListing(FormatI(counts.Stored(1), 8) + " triplets found among " + FormatI(C.NPhasing, 4) +
                     " strongest reflections (E-min =" + FormatF(eMin, 6, 3) + ")");
        if (X.CochranSwitch == 0 && X.FreeVectorCount > 0) {
            WriteListing(std::string(23, ' ') + "strengthned by " + FormatI(X.FreeVectorCount, 3) +
                         " free vectors using P-10 formula");
            WriteListing("");
        }
    }
    // 19.
    status = 0;
    int warned = quiet == 1 ? 0 : C.NPhasing;
    EstimateTriplets(warned, counts, quiet, status);
    if (status < 0) {
        finish();
        return;
    }
    // 20.
    BuildPhasingRelations(1, 0);
    // 21. Status text of the run toolbar.
    if (C.DerivativeKind == 0) {
        SetRunStatus(1, FormatI(counts.Stored(1), 6) + " triplets (" + FormatI(counts.Stored(2), 3) + " negative) using " +
                            FormatI(C.NPhasing, 4) + " strong reflections   ");
    } else {
        std::string n = FormatI(counts.Stored(1), 8);
        std::string k = FormatI(C.NPhasing, 5);
        int len = 0;
        LeftJustify(n, len);
        LeftJustify(k, len);
        const char* formula = X.CochranSwitch == 0 && X.FreeVectorCount > 0 ? "P10" : "Cochran";
        SetRunStatus(1, TrimRight(n) + " triplet invariants are estimated via " + formula + " formula using the best " +
                            TrimRight(k) + " reflections ");
    }
    std::fflush(nullptr);
    // 22.
    if (X.CochranSwitch != 0 || X.FreeVectorCount <= 0) {
        ClearStatusFlag(10);
        ClearStatusFlag(11);
        WriteListing(std::string(20, ' ') + "+++++  Cochran formula has been used  +++++");
        WriteListing("");
    }
    // 23. Psi-zero triplets and negative quartets: native data only.
    if (C.DerivativeKind == 0) ImproveQuartets(counts, quiet);
    // 24.
    if (quiet == 0) RelationTable(counts);
    // 25.
    finish();
}

} // namespace vek
