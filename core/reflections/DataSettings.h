// The settings of one %data section (reset at the start of every data
// section, filled by the data directives) and the statistics of one
// reading of the reflections.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

inline constexpr int kMaxReflectionsPerLine = 12;
inline constexpr int kMaxMtzLabels = 100;

struct DataSettingsBlock {
    std::string ReflectionFormat = Blank(80);
    int32_t FormatGuess = 0;
    std::string ReflectionFileName = Blank(256);
    std::string DataDirectory = Blank(256);
    int32_t MtzInput = 0;
    std::string MtzFileName = Blank(256);
    std::string MtzDirectory = Blank(256);    // up to and including the last '/' or '\'
    std::vector<std::string> MtzLabels;      // 30 characters each
    int32_t MtzLabelsGiven = 0;
    std::string AddedMtzLabels = Blank(256);
    int32_t AmplitudeKind = 2;               // 1 |F|, 2 F^2
    int32_t AmplitudeKindGiven = 0;
    int32_t SigmaState = 1;
    int32_t RadiationKind = 0;               // 0 X-ray, 1 neutron, 2 electron
    float Wavelength = 0.71073f;
    int32_t RadiationSource = 1;             // 1 Mo, 2 Cu, 3 other
    int32_t DataState = 0;                   // 0 native, 1 anomalous, 2 derivative
    std::array<int32_t, 9> IndexTransform{1, 0, 0, 0, 1, 0, 0, 0, 1}; // by rows
    int32_t IndexTransformOn = 0;
    int32_t ReflectionsPerLine = 1;
    float ResolutionLimit = -99999.0f;       // d (A)
    float LowResolutionLimit = 99999.0f;     // d (A)
    float S2Limit = 1.0e8f;
    int32_t ExtrapolationLimit = -1;
    int32_t PhasesPresent = 0;
    int32_t PhasesFromFile = 0;
    std::string PhaseFileName = Blank(256);
    int32_t SizeClass = 0;
    int32_t SizeClassGiven = 0;
    int32_t ProteinMode = 0;
    int32_t SpaceGroupCode = 0;              // 0 determine, 10+system, -1 symbol given
    int32_t SpaceGroupScan = 0;
    int32_t SpaceGroupGiven = 0;
    int32_t CellGiven = 0;
    int32_t ContentGiven = 0;
    int32_t ReflectionDirectiveGiven = 0;
    float ElimThreshold = 0.0f;
    int32_t ElimOn = 0;
    float RintLimit = 0.3f;
    float OmitFlag = 0.0f;
    float TolvoFlag = 0.0f;
    float LowAngleLimit = 5.0f;              // reso (A)
    int32_t Renormalisation = 0;             // +1 on, 0 default, -1 off
    int32_t LowAngleCorrection = 0;          // +1 on, 0 default, -1 off
    int32_t LowAngleUser = -99;              // -99 unset, 0 noco, 1 corr
    int32_t ECapOn = 0;
    float ECap = 4.5f;
    float EMin = -99.0f;
    int32_t NRefUser = 0;
    float UserB = 0.0f;
    int32_t UserBFlag = -1;                  // 0 when bfac was given
    int32_t PrintLevel = 0;
    int32_t ListLength = 10;
    int32_t NMolecules = -1;
    int32_t NoSpaceGroup = 0;                // nosp
    int32_t CheckFlag = 0;                   // chec
    int32_t PlotSwitch = 0;
    int32_t PhaseMode = 0;                   // 1 phas, 2 epha
    int32_t ChargeFlipping = 0;
    std::array<int32_t, 9> FilterOn{};       // data filters: 1 on (filt), -1 off (nofi), 0 unset
    std::array<float, 9> FilterThreshold{};              // supe: write the charge-flipping file set
    int32_t Twin = 0;
    int32_t BiasSwitch = -1;
    int32_t ESortSwitch = 1;                 // noes -> 0
    int32_t AnomalousFit = 1;                // nomi -> 0
    float ESelect = 1.2f;
    float EWeak = 0.3f;
    float MinS2 = 0.0f;
    int32_t FirstUseDone = 0;                // size-dependent defaults applied
    float SolventFraction = 0.0f;

    static std::string Blank(std::size_t n) { return std::string(n, ' '); }
    void Reset() { *this = DataSettingsBlock{}; ReflectionFormat.replace(0, 11, "(3i4,2f8.2)"); }
    DataSettingsBlock() { ReflectionFormat.replace(0, 11, "(3i4,2f8.2)"); }
};
extern DataSettingsBlock DataSettings;

struct ReadingStatisticsBlock {
    int32_t NInput = 0;
    int32_t NRejectedIndex = 0;
    int32_t NRejectedSigma = 0;
    int32_t NNegative = 0;
    int32_t NAbsent = 0;
    std::vector<std::array<int32_t, 5>> AbsentList; // first ten, then one of -9999
    std::array<int32_t, 11> AbsentSigmaCounts{};
    int32_t NBeyondLimit = 0;
    int32_t NBelowLowLimit = 0;
    int32_t NEquivalents = 0;
    int32_t NIndependent = 0;
    int32_t NWorkRecords = 0;
    std::array<int32_t, 3> IndexSeen{};
    int32_t ProjectionAxis = 0;
    float S2Max = -99.9f;
    float S2Min = 99.9f;
    // The unobserved check: missing and generated reflections by summary
    // shell (the third counts generated ones at or above the resolution
    // limit), their number, and the extension limits.
    std::array<int32_t, 25> ShellMissing{}, ShellGenerated{}, ShellGeneratedInLimit{};
    int32_t NMissing = 0;
    // Electron data with the plot switch: h, k, l and sqrt(value) of every
    // reflection read, for the reflections page.
    std::vector<std::array<float, 4>> PlotPoints;
    float ExtensionS2 = 0.0f;
    float ExtensionD = -99.0f;
    void Reset() {
        const int32_t keep = NBelowLowLimit;
        *this = ReadingStatisticsBlock{};
        NBelowLowLimit = keep;
    }
};
extern ReadingStatisticsBlock ReadingStatistics;

// Results of the merging of equivalents.
struct MergeResultsBlock {
    float Rint = 0.0f;
    float RintAll = 0.0f, RintBelow = 0.0f, RintAbove = 0.0f;
    int32_t StatsPresent = 0;
    int32_t ShellsReported = 0;
    int32_t Groups = 0;
    std::array<int32_t, 25> ShellGroups{};
    std::array<float, 25> ShellRAll{}, ShellRBelow{}, ShellRAbove{};
    void Reset() { *this = MergeResultsBlock{}; }
};
extern MergeResultsBlock MergeResults;

// Lower d limits (A) of the 25 resolution shells of the reading summary.
extern const std::array<float, 25> kSummaryShellLimits;

} // namespace vek
