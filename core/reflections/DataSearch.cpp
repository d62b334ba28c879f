#include "core/reflections/DataSearch.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymbolFromOperators.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataDirectives.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Merging.h"
#include "core/reflections/ReflectionReader.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SgDetermination.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Summary.h"
#include "core/reflections/WorkFile.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

namespace vek {

DataSearchMarksBlock DataSearchMarks;

// The determination on the reflections read under the identity (or, for
// a check, in the given group), then the choice of one space group when
// none was given. scanned: the choice asked for the run through the
// probable space groups, which the repeated data sections carry out.
void DetermineAndChooseSpaceGroup(std::string& format, int& item, int& status, bool& scanned) {
    scanned = false;
    auto& S = DataSettings;
    const bool symbolGiven = S.SpaceGroupCode < 0;
    if (!symbolGiven) {
        SymmetryData.SetSymbol("p 1");
        int st = 0;
        InterpretSpaceGroupSymbol(st);
    }
    SpaceGroupChoice.SpareSymbol = Padded(SymmetryData.symbol, 16).substr(0, 16);
    SgDet.Reset();
    SgDet.RadiationKind = S.RadiationKind;
    SgDet.ChosenCrystalSystem = S.SpaceGroupCode >= 10 ? S.SpaceGroupCode : 0;
    SgDet.InteractiveFlag = RunFlags.GuiUp == 1 ? 1 : 0;
    SgDet.MarkupFileName.clear();
    SpaceGroupChoice.ReportFile.clear();
    if (!DataSectionContext.BinStem.empty()) {
        SgDet.MarkupFileName = SpgMarkupFileName(DataSectionContext.BinStem + ".bin");
        SpaceGroupChoice.ReportFile = SgDet.MarkupFileName;
    }
    auto reader = [&](int& st) {
        int count = 0;
        ReadReflectionFile(format, count, st, 1);
        auto& in = SgDetInput;
        in.refl.clear();
        if (st < 0) return 0;
        in.refl.reserve(ReflectionWorkFile.entries.size());
        for (const WorkEntry& e : ReflectionWorkFile.entries) {
            SgDetReflection r;
            UnpackHklKey(e.key, r.h, r.k, r.l);
            r.F = e.f;
            r.sigF = e.sigF;
            in.refl.push_back(r);
        }
        return count;
    };
    int total = 0;
    SpgReadReflections(reader, item, status, total);
    ReflectionWorkFile.Clear();
    // The reading in the chosen group sets the limits again from its own
    // reflections.
    ReflLimits.MaxS2 = 0.0f;
    if (status < 0) return;
    SpaceGroupDetermination();
    SgDetInput.Reset();
    // The determination's report file stays open for the dialog only.
    struct CloseReport {
        ~CloseReport() {
            if (UnitConnected(36)) CloseUnit(36);
        }
    } closeReport;
    if (!symbolGiven || S.SpaceGroupScan == 1) {
        if (SgDet.NoStatistics) {
            ShowMessage("ERROR", "No space-group determination was possible on these reflections: give the space group with spac.", 8);
            status = -1;
            return;
        }
        int state = 0;
        ChooseSpaceGroup(state, status);
        if (status < 0) {
            S.SpaceGroupScan = 0;
            return;
        }
        if (S.SpaceGroupScan == 1) {
            S.SpaceGroupScan = 0;
            scanned = true;
            auto& scan = SpaceGroupScanRecords;
            scan.Reset();
            scan.Scanning = 1;
            scan.Candidates = std::max(1, SpaceGroupChoice.ScanCount);
            scan.Records.assign(static_cast<std::size_t>(scan.Candidates), SpaceGroupScanRecord{});
            return;
        }
    }
    SymmetryData.SetSymbol(Trimmed(SpaceGroupChoice.SpareSymbol));
    int st = 0;
    InterpretSpaceGroupSymbol(st);
    if (st != 0) {
        ShowMessage("ERROR", "Space group symbol " + std::string(Trimmed(SpaceGroupChoice.SpareSymbol)) + " cannot be interpreted.", 8);
        status = -1;
    }
}

namespace {


// Content given for the asymmetric unit of a structure without its space
// group (nosp): the counts become those of the cell.
void ContentToCell() {
    auto& D = CrystalData;
    const float multiplier = static_cast<float>(std::max(1, SymmetryData.generalPositionCount));
    for (int k = 1; k <= D.nSpecies; ++k)
        D.speciesInCell(k) = static_cast<int32_t>(static_cast<float>(D.speciesInCell(k)) * multiplier);
    int error = 0;
    StoreContentPhaseRecord(1, error);
}

void ContentAndOperators(int& status) {
    PrintSymmetryOperators(6);
    if (DataSettings.ContentGiven) AnalyseCellContent(status);
}

} // namespace

void DataAndSpaceGroupSearch(std::string& format, int& item, int& npq, std::string& name, int& item5, int& item6,
                             int& status) {
    (void)name;
    (void)item5;
    (void)item6;
    status = 0;
    auto& S = DataSettings;
    if (S.SpaceGroupCode >= 0) S.CheckFlag = 1;
    if (S.CheckFlag == 1 && S.ContentGiven == 0) {
        ShowMessage("ERROR", "Unit cell content is mandatory if Space Group Symbol has not been supplied.", 8);
        status = -1;
        return;
    }
    if (S.DataState == 1) {
        ShowMessage("ERROR", "The reading of anomalous data is not available in this build.", 8);
        status = -1;
        return;
    }
    ReflectionWorkFile.Clear();
    ReflLimits.MaxS2 = 0.0f;
    if (S.DataState == 0 && DataDirectiveReports.CalcWanted == 0 && S.CheckFlag == 1) {
        SetRunStatus(1, S.SpaceGroupCode >= 0 ? "Search for Space Group" : "Check reflections distribution");
        bool scanned = false;
        DetermineAndChooseSpaceGroup(format, item, status, scanned);
        if (status < 0 || scanned) return;
    }
    if (S.NoSpaceGroup == 1 && DataSearchMarks.ContentInSection == 0 && S.ContentGiven) ContentToCell();
    S.NoSpaceGroup = 0;
    const bool electron = S.RadiationKind == 2;
    if (!electron) {
        ContentAndOperators(status);
        if (status < 0) return;
    }
    item = 0;
    ReadAndMergeReflections(format, item, status, npq);
    if (status < 0) return;
    S.ReflectionFormat = Padded(format, 80);
    if (electron) {
        ContentAndOperators(status);
        if (status < 0) return;
    }
    if (S.ContentGiven) SetPhasingCountFromContent();
    PrintReadingSummary(S.ExtrapolationLimit >= 0);
    StoreAndLoadReflections(npq, status);
    if (status < 0) return;
    ReflectionWorkFile.Clear();
}

void SetPhasingCountFromContent() {
    ReflectionCounts.NPhasing =
        PhasingReflectionCount(AtomsInAsymmetricUnit(false),
                               SymmetryData.opCount * std::max(1, SymmetryData.latticePointCount) *
                                   (SymmetryData.centro == 1 ? 2 : 1),
                               DataSettings.ResolutionLimit);
}

void PrintReadingSummary(bool generated) {
    const float dData = ReadingStatistics.S2Max > 0 ? 0.5f / std::sqrt(ReadingStatistics.S2Max) : 0.0f;
    const float dAll = ReflLimits.MaxS2 > 0 ? 0.5f / std::sqrt(ReflLimits.MaxS2) : dData;
    if (!generated) {
        ComputeResolutionStatistics(0, dData, dAll);
        PrintReflectionSummary(0);
        return;
    }
    for (int pass : {1, 2}) {
        ComputeResolutionStatistics(pass, dData, dAll);
        PrintReflectionSummary(pass);
    }
}

void StoreAndLoadReflections(int independent, int& status) {
    AllocRiflessiNew(2);
    AddGeneratedReflections(independent, status);
    if (status < 0) return;
    ReflectionDataState = 1;
    ChooseFftGrid();
    ReflectionStoreSize.nreflDim = ReflectionCounts.NStored;
    AllocRiflessi(1);
    LoadReflectionArrays(status, 1);
    if (status < 0) return;
    SaveReflectionCounts();
}

} // namespace vek
