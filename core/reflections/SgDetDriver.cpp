// Driver of the space-group determination: completeness of the
// semisphere, crystal system, Laue-class weights and the absence analysis
// of every weighted candidate.
#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SgDetCentricity.h"
#include "core/reflections/SgDetInternal.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {

void SgDetLoadFromRiflessi() {
    auto& in = SgDetInput;
    in.refl.clear();
    const int n = ReflectionCounts.nrefl;
    if (!Riflessi.hkl.allocated()) return;
    const int cap = static_cast<int>(Riflessi.Capacity());
    for (int i = 1; i <= std::min(n, cap); ++i) {
        SgDetReflection r;
        r.h = Riflessi.hkl(1, i);
        r.k = Riflessi.hkl(2, i);
        r.l = Riflessi.hkl(3, i);
        r.F = Riflessi.fObs(i);
        r.sigF = Riflessi.sigmaF(i);
        r.multiplicity = std::max(1, Riflessi.multiplicity(i));
        in.refl.push_back(r);
    }
    SgDetUpdateLimits();
}

std::string SpgMarkupFileName(std::string_view binFileName) {
    const std::string_view name = Trimmed(binFileName);
    const size_t p = name.find(".bin");
    return std::string(p == std::string_view::npos ? std::string_view() : name.substr(0, p)) + "_spg.txt";
}

void SpgReadReflections(const SgDetReaderFn& reader, int& count, int& status, int& total) {
    ShowStatus(" Reading reflections ");
    const int savedOps = SymmetryData.opCount;
    const int savedCentro = SymmetryData.centro;
    SymmetryData.opCount = 1;
    SymmetryData.centro = 0;
    SymmetryData.rot(1) = Mat3i::Identity();
    status = 0;
    count = reader ? reader(status) : 0;
    total = count;
    SymmetryData.opCount = savedOps;
    SymmetryData.centro = savedCentro;
    if (status >= 0) SgDetUpdateLimits();
}

void SpaceGroupDetermination() {
    auto& s = SgDet;
    auto& in = SgDetInput;
    if (!ReflectionConditionTables.filled) FillReflectionConditionTables();
    s.NoStatistics = false;
    if (s.InteractiveFlag > 0 && !s.MarkupFileName.empty()) {
        OpenSpec how;
        ConnectUnit(36, s.MarkupFileName, how);
    }
    const float s2max = in.s2Max;
    s.ResolutionLimit = s2max > 0 ? 0.5f / std::sqrt(s2max) : 0.0f;
    SetLaueCandidates(1, 0);

    // Reciprocal-lattice points of the semisphere out to the data's resolution.
    const double r = 2 * std::sqrt(std::max(0.0f, s2max));
    const double N = (2 * 3.14159265358979 / 3) * r * r * r * CrystalData.volume;
    const double nrefl = static_cast<double>(in.refl.size());
    s.Completeness = N > 0 ? static_cast<float>(std::min(100.0, 100 * nrefl / N)) : 0.0f;
    s.CompletenessThreshold = s.RadiationKind == 2 ? 10.0f : 50.0f;
    WriteListing(" ");
    WriteListing(" Percentage of the semisphere corrisponding");
    WriteListing(FortranWrite("(A,F8.2)", {" to the input reflections given: ", s.Completeness}));
    WriteListing(" ");

    s.numsysEle = 1;
    s.kfin = 1;
    s.ProbSysRow = 1;
    for (int i = 1; i <= 9; ++i) s.ProbSys(i).fill(0);
    ExtinctionList.Reset();
    ClassStats.Reset(); // no counts of an earlier determination carry over
    CentricityResults.Reset();
    s.OrthoFLikely = 0;
    if (s.RadiationKind == 2) s.CompletenessThreshold /= 2;

    if (s.RadiationKind != 2) {
        s.ProbL.fill(0);
        s.ProbL(1) = 1;
        if (s.msys >= 4) TwinningTests();
        if (s.msys > 4 && s.msys != 8) LaueClassDetermination(1);
        ReflectionStatistics(1);
        PreferMarkedCentring();
        MeasureCentricity();
        return;
    }
    if (s.Completeness < s.CompletenessThreshold) {
        if (s.msys < 4) {
            s.NoStatistics = true;
            WriteListing(" Completeness too low for electron data: no space-group determination was possible");
            return;
        }
        for (int g = 1; g <= s.NumLaueClasses; ++g) s.ProbL(g) = 1;
        ReflectionStatistics(1);
        return;
    }
    // Electron data with enough completeness: every crystal system the
    // Laue-class step leaves is examined, from the last row to the first.
    if (s.msys == 8) {
        // no Laue-class step for a rhombohedral cell: nothing can be examined
        s.NoStatistics = true;
        WriteListing(" Electron data in a rhombohedral cell: no space-group determination was possible");
        return;
    }
    LaueClassDeterminationEle(1);
    if (s.KnownPhases > 0) WriteListing(" dopo SystemProb ");
    static const int kSysPriorCount[9] = {0, 3, 3, 3, 7, 7, 4, 4, 2};
    const int last = std::clamp(s.numsysEle, 1, 9);
    int first = last;
    if (last > 1) {
        first = 0;
        for (int i = 1; i <= last && first == 0; ++i) {
            bool any = false;
            for (int g = 1; g <= 5; ++g) any = any || s.ProbSys(i)(g) > 0;
            if (s.ProbSys(i)(6) > 0 && any) first = i;
        }
    } else {
        first = 1;
    }
    if (first == 0) {
        s.NoStatistics = true;
        WriteListing(" No crystal system could be examined: no space-group determination was possible");
        return;
    }
    for (int i = last; i >= first; --i) {
        const int code = static_cast<int>(std::lround(s.ProbSys(i)(6)));
        if (code > 0 && code <= 8) s.ProbSys(i)(7) = 1.0f / static_cast<float>(kSysPriorCount[code] + 1);
        if (s.KnownPhases > 0) {
            std::vector<FortranValue> v{"ik,ProbSys(ik,1:7)", i};
            for (int c = 1; c <= 7; ++c) v.emplace_back(s.ProbSys(i)(c));
            WriteListing(FortranWrite("(A,I3,7F8.3)", v));
        }
    }
    WriteListing(" ");
    WriteListing(std::string(22, ' ') + "  ****  Space Group Determination Section ****");
    SgDetMarkup(std::string(22, ' ') + "<big><b>  ****  Space Group Determination Section ****</b></big>");
    SgDetMarkup("");
    ExtinctionList.ListWords = 1;
    s.kfin = first - 1;
    bool examined = false;
    for (int i = last; i >= first; --i) {
        s.kfin += 1;
        s.ProbSysRow = i;
        if (s.KnownPhases > 0) WriteListing(ListWrite({"i,kfin,numsysEle", i, s.kfin, s.numsysEle}));
        s.msys = static_cast<int>(s.ProbSys(i)(6));
        if (s.msys <= 0) continue;
        for (int g = 1; g <= 5; ++g) {
            s.ProbSys(i)(g) = std::pow(s.ProbSys(i)(g), 4.0f);
            s.ProbL(g) = s.ProbSys(i)(g);
        }
        s.ProbL(6) = s.ProbSys(i)(7);
        ReflectionStatistics(1);
        examined = true;
    }
    if (!examined) {
        s.NoStatistics = true;
        WriteListing(" No crystal system could be examined: no space-group determination was possible");
        return;
    }
    PreferMarkedCentring();
}

} // namespace vek
