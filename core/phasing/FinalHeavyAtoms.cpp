#include "core/phasing/FinalHeavyAtoms.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/density/EdmDedmProcedure.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/PeakSearch.h"
#include "core/model/PdbWriter.h"
#include "core/phasing/AbInitioReports.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/MtzWriting.h"
#include "core/refine/AtomKinds.h"
#include "core/util/CoreBlocks.h"
#include "core/util/FileHandle.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {

FinalHeavyAtomsHooksBlock FinalHeavyAtomsHooks;
FinalHeavyAtomsResultBlock FinalHeavyAtomsResult;

namespace {

using Z = std::size_t;

constexpr int PdbUnit = 35;

// The heavy atoms of the cell content in one asymmetric unit.
int32_t ExpectedHeavyAtoms() {
    const auto& X = CrystalData;
    int32_t n = 0;
    for (int32_t t = 1; t <= X.nSpecies; ++t)
        if (X.speciesZ(static_cast<Z>(t)) > 20) n += X.speciesInCell(static_cast<Z>(t));
    const int32_t m = std::max(SymmetryData.generalPositionCount, 1);
    return n / m;
}

// The peaks of the best set's map, given the first non-hydrogen species
// and then the species of the content; the heavy ones (Z > 20) come first.
int32_t LocateHeavyAtoms(int32_t expected) {
    auto& W = Riflessi;
    const int32_t n = std::min<int32_t>(ReflectionCounts.NPhasing > 0 ? ReflectionCounts.NPhasing : ReflectionCounts.nrefl,
                                        static_cast<int32_t>(std::min(W.eObs.size(), W.phaseCurrent.size())));
    const auto& g = MapGrids.MapGrid;
    if (n < 1 || g[0] <= 0 || g[1] <= 0 || g[2] <= 0) return 0;
    if (!Mappa.MapCurrent.allocated()) AllocMappa(1);
    Array1<float> x(static_cast<Z>(n), 0.0f);
    Array1<int32_t> phases(static_cast<Z>(n), 0);
    for (int32_t i = 1; i <= n; ++i) {
        x(static_cast<Z>(i)) = W.phaseWeight(static_cast<Z>(i)) * W.eObs(static_cast<Z>(i));
        phases(static_cast<Z>(i)) = W.phaseCurrent(static_cast<Z>(i));
    }
    FillFftBox(x, phases, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    // The number of peaks wanted: the expected heavy atoms.
    auto& F = FourierSetup;
    const auto savedTable = F.PeakCountTable;
    const int32_t savedExpected = F.ExpectedAtoms;
    const int32_t savedCycle = PeakSearchSettings.RecycleCycle;
    F.PeakCountTable[0] = static_cast<float>(expected);
    F.ExpectedAtoms = expected;
    PeakSearchSettings.RecycleCycle = 0;
    AllocAtomi(1);
    int32_t reflections = n, status = 0;
    FindFourierPeaks(1, reflections, status);
    F.PeakCountTable = savedTable;
    F.ExpectedAtoms = savedExpected;
    PeakSearchSettings.RecycleCycle = savedCycle;
    int32_t peaks = status < 0 ? 0 : std::min(AtomCounts.AtomCount, expected);
    if (peaks < 1) return 0;
    AtomCounts.AtomCount = peaks;
    // Species: the first of the content, the second when the first is hydrogen.
    const auto& X = CrystalData;
    const int32_t first = X.nSpecies >= 2 && X.speciesZ(1) == 1 ? 2 : 1;
    for (int32_t i = 1; i <= peaks; ++i) Atomi.AtCode(static_cast<Z>(i)) = first * 10000;
    SetUpAtomSpecies(peaks);
    int32_t heavy = 0;
    for (int32_t i = 1; i <= AtomCounts.AtomCount; ++i) {
        const int32_t s = std::abs(Atomi.AtCode(static_cast<Z>(i))) / 10000;
        if (s >= 1 && s <= X.nSpecies && X.speciesZ(static_cast<Z>(s)) > 20) ++heavy;
    }
    return heavy;
}

bool WriteHeavyAtomPdb(const std::string& name, int32_t k, int32_t trial, int32_t& status) {
    auto& in = PdbWriterInputs;
    const std::vector<std::string> saved = in.TitleLines;
    const std::string version = FinalHeavyAtomsHooks.VersionText.empty() ? std::string() : ": " + FinalHeavyAtomsHooks.VersionText;
    in.TitleLines = {"REM ", "REM " + ProgramDisplayName() + version + " - Ab initio procedure",
                     "REM Heavy atoms coordinates for " + FormatI(k, 3) + " atoms", "REM Trial  " + FormatI(trial, 5), "REM"};
    int32_t io = 0;
    const bool opened = OpenUnit(PdbUnit, name, 0, 1, io) == 0;
    if (opened) {
        int32_t unit = PdbUnit, u1 = 0, u2 = 0, titles = 5, selection = 0;
        WritePdbFile(unit, u1, u2, titles, selection);
        CloseWorkUnit(PdbUnit);
    } else {
        status = -std::max(io, 1);
        WriteListing(" The heavy-atom file " + name + " cannot be written.");
    }
    in.TitleLines = saved;
    return opened;
}

} // namespace

void FinalHeavyAtomsAndEdm(int32_t& status) {
    auto& Res = FinalHeavyAtomsResult;
    Res.Reset();
    const std::string stem = PhasingReport.DerivedStem;
    // The best stored phase set.
    int32_t count = FinalPhases.nKeptFinal;
    if (count < 1) {
        WriteListing(" No phase set is stored: no heavy atoms and no final EDM recycling.");
        return;
    }
    Array1<float> foms(static_cast<Z>(count), 0.0f);
    Array1<int32_t> slots(static_cast<Z>(count), 0);
    FetchKeptList(foms, slots, count);
    TrialFigures figures{};
    KeepFinalPhases(2, slots(1), figures);
    const int32_t trial = static_cast<int32_t>(std::lround(figures[0].f()));
    Res.Trial = trial;
    if (ReflectionCounts.PhasesPresent == 1) {
        std::vector<FortranValue> values{std::string("FIGMER")};
        for (const auto& v : figures) values.emplace_back(v.f());
        WriteListing(ListWrite(values));
        if (PhaseRefinementServices.PhaseErrorVsReference) {
            float mpe = 0, wmpe = 0;
            PhaseRefinementServices.PhaseErrorVsReference(-33, ReflectionCounts.nrefl, mpe, wmpe);
        }
    }
    // The heavy atoms as a PDB file.
    const int32_t expected = ExpectedHeavyAtoms();
    const int32_t k = expected > 0 ? LocateHeavyAtoms(expected) : 0;
    if (k > 0) {
        AtomCounts.AtomCount = k;
        AssignAtomLabels(1, k);
        for (int32_t i = 1; i <= k; ++i) Atomi.AtBiso(static_cast<Z>(i)) = ReflectionCounts.WilsonB;
        StoreCurrentModel();
        const std::string name = stem + "_heavy.pdb";
        if (WriteHeavyAtomPdb(name, k, trial, status)) {
            Res.HeavyAtoms = k;
            Res.PdbFile = name;
            PhasingReport.HandOverName = name;
            WriteFilesProducedHtml(3, k);
        }
    }
    // The final EDM recycling of the best set and its MTZ file.
    int32_t edm = 0;
    if (FinalHeavyAtomsHooks.FinalEdmRefinement) {
        FinalHeavyAtomsHooks.FinalEdmRefinement(1, edm);
    } else {
        EdmDedmProcedure(1, edm, {}, EdmDedmHooks{});
    }
    if (edm < 0) {
        status = edm;
        return;
    }
    const std::string mtz = stem + "_edm.mtz";
    LineBuffers.line(2) = Padded(mtz, LineBuffersBlock::kLength);
    PhasingReport.HandOverName = mtz;
    FinalHeavyAtomsResult.MtzFile = mtz;
    WriteFilesProducedHtml(2, PhasingReport.KeptSetCount);
    if (FinalHeavyAtomsHooks.StoreEdmPhases) FinalHeavyAtomsHooks.StoreEdmPhases(trial, status);
    else StorePhaseSetsMtz(DataSectionContext.ProjectStem, DataSectionContext.JobName, -99, trial, 0, 1, status);
}

} // namespace vek
