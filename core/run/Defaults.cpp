// Program defaults.
#include "core/run/Defaults.h"
#include "core/data/WorkSets.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/KeptPhaseSets.h"
#include "core/phasing/PhasingState.h"
#include "core/plot/GraphicsArea.h"

#include "core/reflections/Sequence.h"
#include "core/refine/BestTrials.h"
#include "core/refine/LsqRun.h"
#include "core/refine/RefineState.h"

#include "core/crystal/CrystalPhases.h"
#include "core/data/EdmControl.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/maps/FourierSetup.h"
#include "core/reflections/SgDetTables.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunDriver.h"
#include "core/run/RunState.h"
#include "core/util/RunFlags.h"

#include <cmath>
#include <cstring>

namespace vek {

CharacterCodesBlock CharacterCodes;
std::array<float, 450> SineTable{};
SpecialFractionsBlock SpecialFractions;
MathConstantCopiesBlock MathConstantCopies;

int32_t CharacterCodeWord(char c) {
    // The character in the first byte (lowest address), blanks in the other
    // three: what a one-character field gives when read into a 4-byte word.
    unsigned char b[4] = {static_cast<unsigned char>(c), ' ', ' ', ' '};
    int32_t w = 0;
    std::memcpy(&w, b, 4);
    return w;
}

namespace {
float FromBits(uint32_t bits) {
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return f;
}

void CommonSettings() {
    // The message panel of the graphics area empty and off, the charts in
    // their own window.
    ResetGraphicsMessages();
    // Best-trial figures that new trials are compared with.
    PhasingDriver.ChartBestFom = -9999.9f;
    PhasingDriver.ChartBestFomTrial = -9999.9f;
    PhasingDriver.ChartBestRPercent = 9999.9f;
    // The kept trials, the kept phase sets and the reference figures of
    // the map correlation belong to the data of one project: a later run
    // in the same process starts without the trials, the sets and the
    // random-phase reference of the last one.
    BestTrials.Reset();
    FomState.Reset();
    KeptSets.Reset();
    // The Fourier set-up (cell metric, symmetry and merge tables, grid) is
    // that of one data set: a peak search that finds it filled does not
    // set it up again, so a later run must not find the last data set's.
    FourierSetup.Reset();
    auto& C = CharacterCodes;
    C.LeftParen = CharacterCodeWord('(');
    C.RightParen = CharacterCodeWord(')');
    C.Blank = CharacterCodeWord(' ');
    C.Comma = CharacterCodeWord(',');
    C.Asterisk = CharacterCodeWord('*');
    C.Hash = CharacterCodeWord('#');
    for (int d = 0; d < 10; ++d) C.Digits[static_cast<std::size_t>(d)] = CharacterCodeWord(static_cast<char>('0' + d));
    C.Plus = CharacterCodeWord('+');
    C.Minus = CharacterCodeWord('-');
    C.Point = CharacterCodeWord('.');
    const float third = FromBits(0x3EAAAA9Fu), twoThirds = FromBits(0x3F2AAA9Fu);
    SpecialFractions.First = {0.0f, third, 0.5f, twoThirds, 1.0f};
    SpecialFractions.Second = {0.0f, third, 0.5f, twoThirds, 0.0f};
    int32_t kept = 0;
    KeepPseudoTranslation(0, kept);
    // Radiation not given: the reflection reader sets 1 (Mo) or 2 (Cu).
    AnomalousSource = -1;
    ProjectExtras.LoadedModelCount = 0;
    ReaderSettings.MatchTolerance = 0.6f;
    AtomCounts.AtomCapacity = 0;
    // No data state yet; the species map of the crystal-phase loader clear.
    ReflectionCounts.DerivativeKind = 0;
    SpeciesMap.fill(0);
    ProjectExtras.RunSwitch2 = 0;
    RunDriver.ReferenceComparison = {0.0f, 9999.0f, 9999.0f, 9999.0f};
    ReflectionDataState = 0;
    // Miller-index key: radix 512, its square and cube, and the index offset.
    ReflectionCounts.KeyConstants[0] = 512;
    ReflectionCounts.KeyConstants[1] = 262144;
    ReflectionCounts.KeyConstants[2] = 134217728;
    ReflectionCounts.KeyConstants[3] = 256;
    ReaderSettings.DerivativeAnomalous = 0;
    ProgramInfo.EndSentence = 0;
    RunFlags.SubstructureCount = 0;
    RunDriver.SubstructureKind = 0;
    RunDriver.TrialPlotNumber = -1;
    ReflectionCounts.WilsonK = -99.0f; // normalisation scale: not given
    RunDriver.ProgressPlotMode = -1;
    SetRunDisplayMode(0);
    SolveOptions.KeptSolutionCount = 5;
    // No VLD or MDM trials run yet in this session.
    SolveOptions.VldTrialsDone = 0;
    RunDriver.MenuRunState = 0;
}

void StartOnlySettings() {
    MathConstants.Pi = 3.1415927f;
    MathConstants.TwoPi = 6.2831855f;
    MathConstants.DegToRad = FromBits(0x3C8EFA36u);
    MathConstants.RadToDeg = FromBits(0x42652EE0u);
    MathConstants.TwoPiSquared = 19.73921f;
    MathConstantCopies.RadToDeg = MathConstants.RadToDeg;
    MathConstantCopies.DegToRad = MathConstants.DegToRad;
    for (int i = 1; i <= 450; ++i)
        SineTable[static_cast<std::size_t>(i - 1)] = std::sin(static_cast<float>(i - 1) * 0.017453294f);
    WorkFileNames.WidthThreshold = 1020;
    WorkFileNames.HeightThreshold = 713;
    ReflectionCounts.SizeClass = 0;
    RunDriver.OrientationMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    FillReflectionConditionTables();
}
} // namespace

void SetProgramDefaults() {
    Weighting.Reset();
    RefinementLists.Reset();
    DataLimits.Reset();
    ResidueLibrary.Reset();
    SequenceStore.Reset();
    LsqRun.Reset();
    // The density-modification switches and statistics start at zero in
    // every run: each procedure sets the fields it uses, and one that reads
    // a field before setting it reads what the program starts with, not
    // what an earlier run in the same process left.
    EdmControl.Reset();
    CommonSettings();
    StartOnlySettings();
}

void ResetProgramDefaults(int& mode) {
    // A new project starts its refinement from the defaults, not from the
    // scale and overall parameters of the last data set.
    LsqRun.Reset();
    CommonSettings();
    if (mode == 1) {
        ReflectionCounts.SizeClass = 0;
        // The trial figures of the last run: zero, with the figure of merit
        // and the residual marked as not yet computed.
        auto& t = RfacMatrix.TrialChartTable;
        if (t.allocated() && t.extent(1) >= 4) {
            t.fill(0.0f);
            for (std::size_t j = 1; j <= t.extent(2); ++j)
                for (std::size_t k = 1; k <= t.extent(3); ++k) t(3, j, k) = t(4, j, k) = -9999.9f;
        }
        return;
    }
    StartOnlySettings();
}

} // namespace vek
