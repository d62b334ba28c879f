#include "core/maps/ShellStatistics.h"
#include "core/reflections/DataSection.h"

#include "core/reflections/DataSearch.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <fstream>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymbolFromOperators.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/AbsoluteScale.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataDirectives.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/ExchangeFiles.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/reflections/KnownPhases.h"
#include "core/reflections/Merging.h"
#include "core/reflections/ReflectionReader.h"
#include "core/reflections/SgDetermination.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/reflections/MtzWriting.h"
#include "core/reflections/PhaseSetMtz.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Summary.h"
#include "core/reflections/Wilson.h"
#include "core/reflections/WorkFile.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

namespace vek {

DataSectionContextBlock DataSectionContext;
SpaceGroupScanRecordsBlock SpaceGroupScanRecords;
RunStatusHooksBlock RunStatusHooks;

void SetRunStatus(int code, std::string_view text) {
    if (!RunStatusHooks.SetRunStatus) return;
    const std::string t(Trimmed(text));
    RunStatusHooks.SetRunStatus(code, t.c_str());
}

namespace {
// Lower case with runs of blanks and tabs as one blank, trimmed: the form
// in which a stored directive and its file line are compared.
std::string Comparable(std::string_view s) {
    std::string out;
    for (char c : s) {
        const char b = (c == '\t' || c == '\r') ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (b == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += b;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}
} // namespace

std::string DataDirectiveLocation(std::string_view directive, int sectionLine) {
    const std::string fallback = "line " + std::to_string(sectionLine) + " of the %data section";
    const std::string& file = DataSectionContext.DirectivesFile;
    if (file.empty()) return fallback;
    std::ifstream in(file);
    if (!in) return fallback;
    const std::string wanted = Comparable(directive);
    std::string line;
    bool inData = false;
    for (int n = 1; std::getline(in, line); ++n) {
        const std::string c = Comparable(line);
        if (!c.empty() && c[0] == '%') {
            inData = c.rfind("%dat", 0) == 0;
            continue;
        }
        if (inData && !wanted.empty() && c == wanted) return file + ", line " + std::to_string(n);
    }
    return fallback;
}

int PhasingReflectionCount(float atomsInAsu, int operatorCount, float resolutionLimit) {
    const float n = atomsInAsu;
    int m = static_cast<int>(4.5f * n + 100.5f);
    if (operatorCount == 1) m += 50;
    m += std::min(100, 4000 - m) / 2;
    if (n <= 200) m = std::max(m, static_cast<int>(std::lround(7.0f * n)));
    if (resolutionLimit >= 1.25f) return static_cast<int>(static_cast<float>(m) * resolutionLimit);
    return (m < 2000 && n > 200) ? static_cast<int>(1.5f * static_cast<float>(m)) : m;
}

namespace {

// The exchange files of the omit directive.
void WriteOmitFiles() {
    const auto& S = DataSettings;
    const std::string& b = DataSectionContext.BinStem;
    if (b.empty() || S.OmitFlag != 1.0f) return;
    auto& R = Riflessi;
    const int n = ReflectionCounts.nrefl;
    {
        std::ofstream out(b + "_omit.txt");
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            if (R.fObs(ii) < 1.0e-5f)
                out << "OMIT " << FormatI(R.hkl(1, ii), 4) << FormatI(R.hkl(2, ii), 4) << FormatI(R.hkl(3, ii), 4) << "\n";
        }
    }
    if (S.TolvoFlag != 1.0f) return;
    std::ofstream all(b + "_F0.hkc"), kept(b + "_omit.hkc");
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const std::string line = FormatI(R.hkl(1, ii), 4) + FormatI(R.hkl(2, ii), 4) + FormatI(R.hkl(3, ii), 4) +
                                 FormatF(R.fObs(ii), 15, 3) + FormatF(R.sigmaF(ii), 15, 3) + "\n";
        all << line;
        if (R.fObs(ii) > 1.0e-5f) kept << line;
    }
}

// The reflections with their known phases for other programs (phas).
void WriteKnownPhaseFiles() {
    const std::string& b = DataSectionContext.BinStem;
    if (b.empty()) return;
    auto& R = Riflessi;
    const int n = ReflectionStoreSize.nreflDim;
    std::ofstream hkp(b + ".hkp"), fc(b + ".fc");
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const std::string hkl = FormatI(R.hkl(1, ii), 4) + FormatI(R.hkl(2, ii), 4) + FormatI(R.hkl(3, ii), 4);
        const float phase = static_cast<float>(R.phase2(ii));
        hkp << hkl << FormatF(R.fObs(ii), 15, 3) << FormatF(R.sigmaF(ii), 15, 3) << FormatF(phase, 15, 3) << "\n";
        fc << hkl << FormatF(R.fCalc(ii), 8, 2) << FormatF(R.fCalc(ii), 8, 2) << FormatF(phase, 8, 2) << "\n";
    }
}

} // namespace

namespace {
void RunDataSectionSteps(const std::vector<std::string>& directives, int& status);
} // namespace

// A work area that cannot be had ends this procedure, not the program.
void RunDataSection(const std::vector<std::string>& directives, int& status) {
    try {
        RunDataSectionSteps(directives, status);
    } catch (const std::bad_alloc&) {
        ReflectionWorkFile.Clear();
        ShowMessage("ERROR", "Not enough memory for the work arrays of the reflections: the data section ends.", 8);
        status = -1;
    }
}

namespace {

void RunDataSectionSteps(const std::vector<std::string>& directives, int& status) {
    status = 0;
    auto& C = ReflectionCounts;
    auto& S = DataSettings;
    const auto& reports = DataDirectiveReports;
    auto& scan = SpaceGroupScanRecords;
    if (scan.Scanning == 1) ++scan.Index;
    WriteListing("");
    WriteListing(" ===== Data =====");
    C.nrefl = 0;
    ReflLimits.MaxS2 = 0.0f;
    ReflectionWorkFile.Clear();
    ReadDataDirectives(directives, status);
    if (status < 0) return;
    // Generated reflections of phased input keep their amplitudes in the
    // phase-set files.
    PhaseSetSwitches.PhasedInput = S.PhaseMode == 1 ? 1 : 0;
    // Anomalous and derivative data: the run-status line is cleared.
    if (S.DataState == 1 || S.DataState == 2) SetRunStatus(-1, " ");
    const bool search = S.SpaceGroupCode >= 0 || S.CheckFlag == 1;
    if (search && S.ContentGiven == 0) {
        ShowMessage("ERROR", "Unit cell content is mandatory if Space Group Symbol has not been supplied.", 8);
        status = -1;
        return;
    }
    if (S.DataState == 1) {
        ShowMessage("ERROR", "The reading of anomalous data is not available in this build.", 8);
        status = -1;
        return;
    }
    const bool derivative = S.DataState == 2;
    if (derivative) {
        // The search reads native data only: a derivative data section
        // needs its space group.
        if (S.SpaceGroupCode >= 0) {
            ShowMessage("ERROR", "Derivative data need the space group symbol (spac).", 8);
            status = -1;
            return;
        }
        const int n = std::max(1, SymmetryData.opCount);
        C.NPhasing = std::min(4000, static_cast<int>(std::lround(480.0 / n)) + 800);
    }
    // A calc line without a file asks for the model's amplitudes and
    // phases in the group given: no search on the measured data.
    if (search && !derivative && reports.CalcWanted == 0) {
        SetRunStatus(1, S.SpaceGroupCode >= 0 ? "Search for Space Group" : "Check reflections distribution");
        bool scanned = false;
        int count = 0;
        DetermineAndChooseSpaceGroup(S.ReflectionFormat, count, status, scanned);
        if (status < 0 || scanned) return;
    }
    FreeRFlags.Reset();
    if (S.RadiationKind != 2) PrintSymmetryOperators(6);
    if (S.RadiationKind != 2 && S.ContentGiven) {
        AnalyseCellContent(status);
        if (status < 0) return;
    }
    std::string format = S.ReflectionFormat;
    int count = 0, independent = 0;
    ReadAndMergeReflections(format, count, status, independent);
    if (status < 0) return;
    S.ReflectionFormat = format;
    if (S.RadiationKind == 2) PrintSymmetryOperators(6);
    if (S.RadiationKind == 2 && S.ContentGiven) {
        AnalyseCellContent(status);
        if (status < 0) return;
    }
    if (S.ContentGiven) SetPhasingCountFromContent();
    PrintReadingSummary(C.numbgen != 0);
    if (reports.Unknown == 1) C.PhasesPresent = 0;
    StoreAndLoadReflections(independent, status);
    if (status < 0) return;
    if (C.SizeClass >= 4 && !DataSectionContext.ProjectStem.empty()) {
        const int keep = ReflectionStoreSize.nreflDim;
        ReflectionStoreSize.nreflDim = C.nrefl;
        int mtzStatus = 0;
        WriteStartMtz(DataSectionContext.ProjectStem, 0, mtzStatus);
        ReflectionStoreSize.nreflDim = keep;
    }
    if (S.ContentGiven && derivative) {
        HeavyAtomDataSection(status);
        if (status < 0) return;
    } else if (S.ContentGiven) {
        WilsonPlot(0, status);
        if (status < 0) return;
        WriteOmitFiles();
    } else {
        // A fit of this data set's own: a scale left by an earlier call
        // is not taken as given.
        AbsoluteScale.Scale = 0.0f;
        AbsoluteScale.B = 0.0f;
        WilsonScaleAndB();
        C.WilsonK = AbsoluteScale.Scale;
        C.WilsonB = AbsoluteScale.B;
        WriteListing("");
        WriteListing(" B factor and scale calculated as " + FormatF(C.WilsonB, 8, 3) + FormatF(C.WilsonK, 9, 5));
        SaveReflectionCounts();
        for (int i = 1; i <= C.nrefl; ++i) {
            RiflessiNew.RnEObs(static_cast<std::size_t>(i)) = 0.0f;
            Riflessi.eObs(static_cast<std::size_t>(i)) = 0.0f;
        }
    }
    ReflectionWorkFile.Clear();
    if (const std::string model(Trimmed(S.PhaseFileName)); !model.empty()) {
        WriteListing("");
        WriteListing("");
        WriteListing(" +++++  KNOWN PHASES FROM EXTERNAL FILE  +++++");
        WriteListing("");
        C.PhasesPresent = 0;
        std::string file = model;
        // A calc line with or without the file puts the model's amplitudes
        // in place of the measured ones.
        const int calc = reports.CalcWithFile == 1 || reports.CalcWanted == 1 ? 1 : 0;
        PhasesFromModel(file, calc, reports.RefineRequested, status);
        if (status < 0) return;
        C.PhasesPresent = 1;
        SaveReflectionCounts();
        StatErre_perShell(C.nrefl);
    }
    if (S.PhaseMode == 1) {
        LoadReflectionArrays(status, 1);
        if (status < 0) return;
        if (C.PhasesPresent == 1) WriteKnownPhaseFiles();
        if (!DataSectionContext.ProjectStem.empty()) {
            int mtzStatus = 0;
            StorePhaseSetsMtz(DataSectionContext.ProjectStem, DataSectionContext.JobName, 0, 0, 0, 1, mtzStatus);
        }
    }
    if (S.ChargeFlipping == 1 && !DataSectionContext.ProjectStem.empty())
        WriteChargeFlippingFiles(DataSectionContext.ProjectStem, DataSectionContext.JobName);
    if (scan.Scanning == 1 && scan.Index >= 1) {
        if (static_cast<std::size_t>(scan.Index) <= scan.Records.size())
            scan.Records[static_cast<std::size_t>(scan.Index - 1)] = {SymmetryData.spaceGroupNumber, C.WilsonK, C.WilsonB,
                                                                      std::string(Trimmed(SymmetryData.symbol))};
        if (scan.Index >= scan.Candidates) scan.Scanning = 0;
    }
    if (C.PhasesPresent > 0)
        WriteRecord(6, "RATNFG  ; " + FormatF(C.WilsonB, 11, 5) + " ; " + FormatF(C.WilsonK, 11, 5) + " ; " +
                           FormatF(C.nrefl > 0 ? Riflessi.eObs(1) : 0.0f, 11, 5));
}

} // namespace

} // namespace vek
