// The Patterson route of ab-initio phasing: the Patterson map of the
// current data with its weighting, inversion cycles and Harker sections,
// the superposition of Harker-related images, the selection of Patterson
// peaks, and one trial per peak started from the superposition map
// (ClearSMF) and refined by Patterson-Fourier recycling. Also the map
// utilities other procedures share: map statistics, SNIP background
// subtraction and origin-peak damping.
//
// Maps (all on the grid MapGrids.MapGrid, x fastest, periodic):
//   Mappa.MapCurrent   the working map
//   Mappa.MapSecond    the second map: scratch copy, or the mark map in which
//                      -1 marks a protected point (> -0.5 counts as free)
//   MapPatterson.Map1  stored Patterson map
//   MapPatterson.Map2  Patterson backup
//   MapPatterson.Map3  saved Patterson map (the FF map in the recycling)
//   MapPatterson.Map4  saved superposition map
//   MapPatterson.Map5  Harker-vicinity mask
//   MapPatterson.Map6  saved working map
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/data/Allocation.h"
#include "core/util/Array.h"
#include "core/util/Matrix3.h"

namespace vek {

inline constexpr int32_t MaxHarkerEntries = 50;
inline constexpr int32_t MaxHarkerClasses = 48;
inline constexpr int32_t MaxHarkerClassSize = 8;
inline constexpr int32_t MaxSmfOrigins = 32;
inline constexpr int32_t MaxPeakImages = 800;

// Settings the route reads. The phasing-directive check and the ab-initio
// driver write them before PattersonProcedure runs.
struct PattersonSettingsBlock {
    int32_t SnipSwitch = 0;        // "snip" 1, "nosn" 0; negative: not reported
    int32_t CmapSwitch = 0;        // CMAP cycles (0 off)
    int32_t InversionSwitch = 0;   // "npat": Patterson inversion cycles
    int32_t NoWeight = 0;          // "nowe": unweighted coefficients
    int32_t Verbose = 0;           // "verb" / "deta"
    int32_t TestMode = 0;          // 1: reference phases known
    int32_t TimeSwitch = 0;        // "time"
    int32_t SizeClass = 1;         // ksize 1..7
    int32_t Iwei = 0;
    int32_t LowRes = 0;
    int32_t Substructure = 0;      // 0 the structure itself, 1 or 2 a substructure
    int32_t SmallStructure = 0;
    int32_t ProjectionAxis = 0;    // 0 three-dimensional data, 1..3 projection
    int32_t PoweringSwitch = 0;    // 1: Esalta_Patt in the first inversion cycle
    int32_t PattersonStrategy = 0;
    int32_t RelationSums = 0;
    int32_t ListMode = 0;
    int32_t EquivalentAtomCount = 0;
    int32_t NegativeScatterer = 0; // a species with a negative scattering factor
    float Completeness = 1.0f;
    float AmplitudeOffset = 1.0f;  // c of the heavy-atom coefficients
    float EffectiveResolution = 0; // Å
    float DataResolution = 0;      // Å
    float PeakExclusionRadius = 0; // R of Esalta_Patt (Å)
    float ExpectedAtoms = 0;       // atoms per asymmetric unit
    float FFomRatio = 1.0f;        // the current FFom ratio of the figures of merit
    // The block plan: current block (from 1), blocks, trials per block.
    int32_t CurrentBlock = 1;
    int32_t BlockCount = 1;
    std::array<int32_t, 30> BlockTrials{};
    std::array<int32_t, 30> BlockExplored{};
    // Trial selection of the phasing directives.
    std::array<int32_t, 10> RequestedTrials{};
    int32_t RequestedCount = 0;     // negative: take StartNumber once
    int32_t StartNumber = 0;
    int32_t StartAtMode = 0;
    int32_t ForcedPivot = 0;        // 1 pending, 2 used
    Vec3f ForcedPosition{0, 0, 0};
    void Reset() { *this = PattersonSettingsBlock{}; }
};
extern PattersonSettingsBlock PattersonSettings;

// What the route leaves and reads between its stages.
struct PattersonDataBlock {
    // Harker tables: M(k, j, c) = coefficient of coordinate j in component
    // c of the Harker point of entry k (the transpose of I - R), T(k, c) =
    // frac(-t_c), codes (kind, trace, determinant).
    int32_t HarkerCount = 0;
    std::array<std::array<std::array<float, 3>, 3>, MaxHarkerEntries> M{};
    std::array<std::array<float, 3>, MaxHarkerEntries> T{};
    std::array<std::array<int32_t, 3>, MaxHarkerEntries> Codes{};
    int32_t HarkerKind = 0;
    int32_t MixedKinds = 0;
    int32_t SmallStructureFlag = 0;  // A of the weighting choice
    // Inverse table and Harker operator classes (operators 1..N of the
    // Patterson symmetry: N = nsym (icent + 1)).
    std::vector<int32_t> InverseTable;
    std::vector<std::vector<int32_t>> HarkerClasses;
    int32_t ClassReportLevel = 0;
    // Origin table of the superposition function.
    int32_t SmfOriginCount = 0;
    int32_t SmfEquivalentCount = 0;
    std::array<Vec3f, MaxSmfOrigins> SmfShifts{};
    // Patterson peak list (x, y, z, height, fifth value), kept-peak list,
    // cross-vector list and the dropped count of the latter.
    std::vector<std::array<float, 5>> PattersonPeaks;
    std::vector<std::array<float, 5>> KeptPeaks;
    std::vector<Vec3f> CrossVectors;
    std::vector<float> VectorPairDistance;  // AnalyseVectorGroups
    // SetUpHarkerTables: counts and the diagonal forms of I - R.
    int32_t SignCount = 0, PositionCount = 0, PattersonPositionCount = 0;
    struct ReducedMatrix {
        Mat3i left, right, diagonal;
    };
    std::vector<ReducedMatrix> ReducedHarker;
    int32_t CrossVectorsDropped = 0;
    // The model of the CMAP cycles: x, y, z, B and species index per atom.
    struct CmapAtom {
        Vec3f x{0, 0, 0};
        float b = 0;
        int32_t species = 1;
    };
    std::vector<CmapAtom> CmapModel;
    // Special-reflection flags of the test mode (1 special, 0 general).
    std::vector<int32_t> SpecialFlags;
    // The wanted peak count of SearchMapPeaks_Patterson.
    float WantedPeaks = 0;
    // Clearing statistics of IsolateHarkerSection.
    float LargestCleared = 0, SumCleared = 0;
    // Power of the map modification left by ClearSMF and the recycling, the
    // FF figure of the last recycling, the serial of the running trial.
    float MapPower = 1.0f;
    float FFFigure = 0;
    int32_t CurrentSerial = 0;
    int32_t RunningTrial = 0;
    void Reset() { *this = PattersonDataBlock{}; }
};
extern PattersonDataBlock PattersonData;

// The statistics of the last map analysed: minimum, maximum, mean and
// r.m.s. deviation (MapLevels holds them).
struct MapStatisticsValues {
    float minimum = 1e25f, maximum = -1e25f, mean = 0, rms = 0;
    int64_t count = 0;
};

// Services of other procedures; unset: not available in this build.
struct PattersonServicesBlock {
    // Largest value of the map at (i, j, k) and its neighbourhood by code.
    // The superposition calls it from several threads at once: it may only
    // read.
    std::function<float(const Grid3& map, int32_t i, int32_t j, int32_t k, int32_t code)> NeighbourhoodMaximum;
    // Phase weights from calculated E (base, n, t, mode); false: not done.
    std::function<bool(int32_t base, int32_t n, float t, int32_t mode)> WeightsFromECalc;
    // Least squares of the current atom list (mode, control, cycles, n,
    // scale, stop code); false when the refinement diverged (the caller
    // puts the positions back).
    std::function<bool(int32_t mode, int32_t control, int32_t cycles, int32_t n, float& scale, int32_t& stop)>
        LsqRefineModel;
    // The amplitudes of the CMAP model (PattersonData.CmapModel) into ECalc
    // and their cross Patterson map into the working map; false when not
    // done.
    std::function<bool()> CrossPattersonMap;
    // The trial's figures of merit and its filing (serial, figure of merit).
    std::function<void(int32_t trial, int32_t serial, float fom)> RecordTrial;
    // The user's stop, polled after each trial's filing; true ends the
    // trial loop with the trials filed so far.
    std::function<bool()> StopAfterTrial;
    void Reset() { *this = PattersonServicesBlock{}; }
};
extern PattersonServicesBlock PattersonServices;

// ---- map statistics, SNIP, origin damping, thresholds ----
MapStatisticsValues MapDensityStatistics(int32_t positiveOnly);
MapStatisticsValues GridStatistics(const Grid3& map, int32_t positiveOnly);
// Subtracts the SNIP background of the whole map (window factor Å along x).
void SnipMap(Grid3& map, int32_t factor);
void DampOriginPeaks(int32_t mode);
inline void DampOriginPeaksKeepCentre() { DampOriginPeaks(0); }
// Minimum, maximum, mean and r.m.s. deviation of the working map over the
// grid points 5 Å or more from every lattice image of the origin; returns
// their count (0: minimum 1e25, maximum -1e25, mean and deviation 0).
int64_t OriginFreeMapStatistics(float& minimum, float& maximum, float& mean, float& rms);
// The rule of the current map type at every point of the working map;
// returns the number of points changed.
int64_t ThresholdMapByType(float threshold, float level);
float SectionNeighbourhoodMaximum(const Grid3& map, int32_t i, int32_t j, int32_t k, int32_t mode);
void AverageMapOverEquivalents(float factor);

// ---- superposition grid routines ----
float FittedPeakValue(int32_t x, int32_t y, int32_t z);
void ClearOriginPeaks();
void MarkHarkerVicinity(int32_t x, int32_t y, int32_t z);
void AverageOverEquivalents();
void SymmetrizeSuperposition(int32_t harkerKind);
void BuildCrossPeakList();
void SnipSection(Grid3& map, int32_t kind, int32_t factor);
void SetSmfOrigins(int32_t harkerKind);
// The standard listing (unit 6) becomes the current listing unit.
void ResetListingUnit();
// Peaks of the working map into the peak array of Atomi (x, y, z, height,
// sharpness), sorted by height; the count goes to AtomCounts.AtomCount.
void SearchMapPeaks_Patterson(int32_t mode, int32_t& status);

// ---- Harker classes, sections and dispatch ----
// Status -3 after the programming-error lines when a rotation is singular.
void BuildInverseTable(int32_t& status);
void ClassifyHarkerMatrices(int32_t& status);
void Esalta_Patt();
void IsolateHarkerSection(int32_t kind, float position, int32_t flag);
// The Harker tables from the classes, with the section cleaning of the
// stored Patterson map; sets the mixed-kinds flag and the Harker kind.
void FillHarkerTables(int32_t& harkerKind);
// FillHarkerTables, then the superposition procedure the tables call for.
void HarkerSectionStage(int32_t& harkerKind, int32_t& status);

// ---- superposition and peak selection ----
void DoSMF_1D(int32_t& harkerKind, int32_t& status);
void DoSMF_3D(int32_t& harkerKind, int32_t smallStructure, int32_t& status);
void DoSMF_tricl(int32_t& harkerKind, int32_t& status);
void SelectPattersonPeaks(int32_t harkerKind, int32_t& status);

// ---- Patterson map, trials and procedure ----
// The Patterson synthesis of coefficients 1..n (all phases 0) into the
// working map under the Patterson symmetry; the space group comes back.
void PattersonSynthesis(const Array1<float>& coefficients, int32_t n);
void ComputePattersonMap(int32_t& harkerKind, int32_t& status);
// The weighting of the Patterson coefficients: 1 scattering factors, 0 the
// empirical function, -1 none (sets the small-structure flag), and the
// weights w(s²) of reflections 1..n in that mode (index 0 unused).
int32_t PattersonWeightingMode();
std::vector<float> PattersonWeights(int32_t mode, int32_t n);
// The trials of the current block from the peaks left by earlier blocks;
// status -3 (first block) or -2 (later block) with their messages when no
// peak is left.
int32_t TrialsForBlock(int32_t& status);
void ClearSMF(float& x, float& y, float& z, int32_t harkerKind, int32_t& status);
// CMAP model building between the cycles of ClearSMF: the model of the
// Fourier peaks near (x, y, z) (mode -1 one atom, -2 and lower two) and the
// cross Patterson map that replaces the stored Patterson map.
void BuildModelFromCmap(const Vec3f& p, int32_t mode, int32_t harkerKind);
void FourierPeakPairModel(const Vec3f& p, int32_t mode, int32_t harkerKind);
void Riciclo3d(int32_t harkerKind);
// Cycles of the recycling, and the share of the grid kept as positive
// density in cycle c (from 0) of n.
int32_t RecyclingCycles();
float RecyclingPercMap(int32_t c, int32_t n);
float MappaFF();
// Test mode: the phase errors of the special and of the general
// reflections 1..n (flags of ClearSMF's last cycle).
void PhaseErrorSpecialGeneral(int32_t n);
void PattersonProcedure(int32_t& firstSerial, int32_t& lastSerial, int32_t& status);

// The block plan of the Patterson route (trialsAsked from "patt n", -99
// when not given) and the default SNIP and CMAP switches.
void DefaultPattersonBlocks(int32_t trialsAsked);
// The Patterson words of the phase section: "snip", "nosn", "npat",
// "nowe", "cmap n", "verb"/"deta", "time". Other words are left alone.
void ReadPattersonDirectives(const std::vector<std::string>& lines);
// The settings of block b from the solve plan and the data.
void PreparePattersonBlock(int32_t block, float effectiveResolution);

// The space group as it stands, put back by the destructor (or Now()):
// the Patterson symmetry and the other temporary changes of the route are
// undone on every way out.
struct SpaceGroupSnapshot {
    SpaceGroupSnapshot();
    ~SpaceGroupSnapshot();
    void Now() const;
    SpaceGroupSnapshot(const SpaceGroupSnapshot&) = delete;
    SpaceGroupSnapshot& operator=(const SpaceGroupSnapshot&) = delete;

private:
    struct Saved;
    Saved* saved_;
};

// Read-only values of a map (the grid class gives its data only mutable).
inline const float* MapData(const Grid3& g) { return const_cast<Grid3&>(g).data(); }

// to := from, value by value (as far as both reach).
inline void CopyMap(const Grid3& from, Grid3& to) {
    std::copy(MapData(from), MapData(from) + std::min(from.size(), to.size()), to.data());
}

// Grid point of a fractional position (NINT, wrapped).
std::array<int32_t, 3> GridPointOf(const Vec3f& p);

} // namespace vek
