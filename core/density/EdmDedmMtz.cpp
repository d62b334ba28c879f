#include "core/density/EdmDedmMtz.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmDedmDirectives.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/Wilson.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

MtzColumnSet EdmDedmMtzColumns;

namespace {

void Fail(const std::string& text, int32_t& status) {
    ShowMessage("ERROR", text, MessageKinds.MsgError);
    status = -1;
}

// One row kept, at its stored representative.
struct KeptRow {
    int h, k, l;
    float f, sigma, fom, fc, s2;
    int32_t phase, reference, code;
};

// A phase of the row's indices moved to the representative's.
int32_t MovedPhase(int32_t phase, int shift, int sign) {
    if (phase == 0) return 0;
    int32_t p = ((phase + shift) * sign) % 360;
    return p <= 0 ? p + 360 : p;
}

} // namespace

int32_t PhaseFromFile(float degrees) {
    // Whole turns off first: a finite value of any size keeps its angle
    // (rounding a value beyond the range of int64 gives no number at all).
    const auto p = static_cast<int64_t>(std::llround(std::fmod(static_cast<double>(degrees), 360.0)));
    const auto q = static_cast<int32_t>(((p % 360) + 360) % 360);
    return q == 0 ? 360 : q;
}

int32_t PhasingSetSize(float atomsPerAsu, int32_t generalPositions) {
    int32_t v = static_cast<int32_t>(4.5f * std::max(atomsPerAsu, 0.0f) + 100.5f);
    if (generalPositions == 1) v += 50;
    return v + std::min(100, 4000 - v) / 2;
}

void ReadEdmDedmMtzHeader(bool& cellKnown, bool& groupKnown, int32_t& status) {
    const auto& D = DataSettings;
    const std::string file(Trimmed(D.MtzFileName));
    std::vector<std::string> labels;
    if (D.MtzLabelsGiven != 0) labels = D.MtzLabels;
    int st = 0;
    ReadMtzColumns(file, labels, ReflectionStoreSize.ProgramKind == 2, EdmDedmMtzColumns, st);
    if (st < 0) {
        status = -1;
        return;
    }
    const auto& set = EdmDedmMtzColumns;
    if (!cellKnown && set.cell[0] > 0) {
        float p[13] = {};
        for (int j = 0; j < 6; ++j) p[j] = set.cell[j];
        SetCell(p);
        cellKnown = true;
    }
    if (!groupKnown && !set.spaceGroupName.empty()) {
        const std::string symbol = SymbolFromMtzName(set.spaceGroupName);
        SymmetryData.SetSymbol(symbol);
        int sg = 0;
        InterpretSpaceGroupSymbol(sg);
        if (sg != 0) {
            Fail("Space group symbol " + symbol + " of MTZ file " + file + " cannot be interpreted.", status);
            return;
        }
        groupKnown = true;
    }
}

void LoadEdmDedmMtz(int32_t& status) {
    const auto& set = EdmDedmMtzColumns;
    const std::string name(Trimmed(DataSettings.MtzFileName));
    auto& C = ReflectionCounts;
    const int ref = set.referencePhases;
    C.PhasesPresent = ref;
    DensityInputs.ReferencePhases = ref;
    // No reflection is refused for its resolution.
    ReflLimits.S2Limit = 1.0e8f;
    ReflLimits.MaxS2 = 0;
    for (auto& m : C.HklMax) m = 0;
    std::vector<KeptRow> rows;
    rows.reserve(set.rows.size());
    for (const MtzColumnRow& r : set.rows) {
        if (r.amplitudeMissing) continue;
        auto value = [&](std::size_t j) { return j < r.values.size() ? r.values[j] : kMtzMissingValue; };
        auto present = [&](std::size_t j) { return j < r.values.size() && r.values[j] != kMtzMissingValue; };
        const std::size_t f = ref != 0 ? 1 : 0;
        KeptRow k{};
        k.h = r.h, k.k = r.k, k.l = r.l;
        k.f = value(f);
        k.sigma = value(f + 1);
        // A phase without a weight, or a weight without a phase, is no
        // phase: weight 0 and phase 0.
        const bool phased = present(f + 2) && present(f + 3);
        k.phase = phased ? PhaseFromFile(value(f + 2)) : 0;
        k.fom = phased ? value(f + 3) : 0.0f;
        k.fc = present(f + 4) ? value(f + 4) : 0.0f;
        k.reference = ref != 0 && present(0) ? PhaseFromFile(value(0)) : 0;
        int shift = 0, sign = 1, same = 0, outside = 0;
        ReflectionSymmetryInfo(1, k.h, k.k, k.l, shift, k.code, sign, same, k.s2, outside);
        k.phase = MovedPhase(k.phase, shift, sign);
        k.reference = MovedPhase(k.reference, shift, sign);
        rows.push_back(k);
    }
    const int n = static_cast<int>(rows.size());
    if (n == 0) {
        Fail("No reflection of the MTZ file " + name + " holds an amplitude and its sigma.", status);
        return;
    }
    for (const KeptRow& k : rows) {
        C.HklMax[0] = std::max(C.HklMax[0], std::abs(k.h));
        C.HklMax[1] = std::max(C.HklMax[1], std::abs(k.k));
        C.HklMax[2] = std::max(C.HklMax[2], std::abs(k.l));
    }
    WriteListing("");
    WriteListing(FormatI(n, 6) + " reflections from MTZ file " + std::string(Trimmed(name)));
    WriteListing("");
    // The file's columns.
    WriteListing(" " + std::string(78, '-'));
    WriteListing(" MTZ file " + name);
    WriteListing("   Reflexions stored : " + FormatI(static_cast<int>(set.rows.size()), 6));
    WriteListing("   Column# Type   Label" + std::string(35, ' ') + "Min." + std::string(11, ' ') + "Max.");
    for (std::size_t j = 0; j < set.labels.size(); ++j)
        WriteListing("  " + FormatI(static_cast<int>(j + 1), 5) + "      " + set.types[j] + "    " + Padded(set.labels[j], 30) +
                     FormatF(set.minimum[j], 15, 3) + FormatF(set.maximum[j], 15, 3));
    WriteListing(" " + std::string(78, '-'));

    // Counts: the file holds measured reflections only.
    C.nrefl = n;
    C.NStored = n;
    C.nObserved = n;
    C.numbgen = 0;
    C.NAdded = 0;
    C.DerivativeKind = 0;
    C.AmplitudeKind = 1;
    C.KeyConstants[0] = 1024;
    C.KeyConstants[1] = 1048576;
    C.KeyConstants[2] = 1073741824;
    C.KeyConstants[3] = 512;
    C.NPhasing = PhasingSetSize(CellAnalysis.AtomsPerAsu, SymmetryData.generalPositionCount);
    ReflectionStoreSize.ExtraColumnCount = 0;
    ReflectionStoreSize.nreflDim = n;
    SaveReflectionCounts();

    AllocRiflessiNew(2);
    AllocRiflessiNew(1);
    auto& N = RiflessiNew;
    for (int i = 1; i <= n; ++i) {
        const KeptRow& k = rows[static_cast<std::size_t>(i - 1)];
        const auto ii = static_cast<std::size_t>(i);
        N.RnIndices(1, ii) = k.h;
        N.RnIndices(2, ii) = k.k;
        N.RnIndices(3, ii) = k.l;
        N.RnFObs(ii) = k.f;
        N.RnValue2(ii) = k.f * k.f;
        N.RnSigmaF(ii) = k.sigma;
        N.RnSigma2(ii) = 2.0f * k.f * k.sigma;
        N.RnEObs(ii) = static_cast<float>(n + 1 - i);
        N.RnS2(ii) = k.s2;
        N.RnFCalc(ii) = k.fc;
        N.RnWeight(ii) = k.fom;
        N.RnPhase2(ii) = k.reference;
        N.RnPhase(ii) = k.phase;
        N.RnPhaseCode(ii) = k.code;
        N.RnColumn7(ii) = Word4{};
        N.RnColumn13(ii) = Word4{};
        N.RnReflTag(ii) = 0;
    }
    AllocRiflessi(2);
    ReflectionStoreSize.nreflDim = n;
    AllocRiflessi(1);
    // The data-section values the Wilson plot reads, at their defaults.
    DataSettings.ListLength = 10;
    DataSettings.UserBFlag = -1;
    DataSettings.UserB = 0.0f;
    DataSettings.NRefUser = 0;
    int st = 0;
    WilsonPlot(0, st);
    if (st < 0 || !Riflessi.hkl.allocated()) {
        // The working set is gone with a failed plot: nothing to refine.
        status = -1;
        return;
    }
    C.nrefl = n;
}

} // namespace vek
