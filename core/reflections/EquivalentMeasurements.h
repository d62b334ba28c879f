// The individual measurements of the merged reflections of electron data:
// the merging writes them to the alternatives file, the ab-initio driver
// loads them, and the refinement compares the merged amplitudes with the
// measurement of each reflection that agrees best with its calculated
// amplitude.
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

struct EquivalentMeasurementsBlock {
    // ---- alternatives file: a formatted scratch file open for the run ----
    int32_t Unit = 0;               // 0 while none is open
    int32_t NAlternativeRecords = 0;
    int32_t MaxAlternatives = 0;    // largest number of measurements of a record
    // ---- in memory, one entry per record ----
    std::vector<std::vector<float>> Pairs; // F1, sigma1, F2, sigma2, ...
    std::vector<int32_t> ReflectionNumber; // 0: indices not among the stored reflections
    bool Loaded = false;
    void Reset();
};
extern EquivalentMeasurementsBlock EquivalentMeasurements;

// Opens a new alternatives file (a previous one is closed and deleted) and
// clears the record counts; false when no unit could be opened.
bool OpenAlternativesFile();
// One record: n measurements (F, sigma) of the reflection h k l, all of
// them on one line (I5, 3I4, then 2n F15.4).
void WriteAlternativesRecord(int h, int k, int l, const std::vector<float>& pairs);

// Reads the alternatives file into memory: every F and sigma times the
// amplitude scale, the reflection number of its indices among the stored
// reflections (hkl of Riflessi, 1..nrefl). A non-zero delete flag closes
// and deletes the file after the reading. Nothing without records.
void LoadEquivalentMeasurements(int deleteFlag, float amplitudeScale);

// The columns of the refinement that the comparison reads and writes,
// reflection j at index j - 1: the observed amplitudes and their sigmas,
// the calculated amplitudes, and the working amplitudes.
struct EquivalentColumns {
    const float* fobs = nullptr;
    float* sigma = nullptr;
    const float* fcalc = nullptr;
    float* working = nullptr;
};

// The merged-amplitude R ("classico") against the R with each loaded
// reflection's best-agreeing measurement ("migliore") over reflections
// 1..n; the chosen measurements (scaled) replace the working amplitude and
// sigma. previousR (a fraction) is printed and becomes R migliore; scale
// the scale of the chosen set. With printLevel > 0 the listing gets
// " N, R precedente, classico, migliore ". Nothing without loaded records;
// n < 1 or a zero sum prints "n.a." and changes nothing. Returns the
// number of records compared.
int RFactorBestEquivalents(int n, float& previousR, float& scale, const EquivalentColumns& columns, int printLevel);

} // namespace vek
