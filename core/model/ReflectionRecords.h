// Reflection records for the model-side calculations: the sixteen fields
// of one reflection, the packing of the reflection store into an array of
// them, their file, structure factors of a model on them, and the list of
// unique reflections generated from the cell and space group alone.
#pragma once

#include "core/model/ModelRecords.h"
#include "core/util/ErrorRecord.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace vek {

// Field numbers of a record (1 to 16); 13, 15 and 16 are reserved.
enum ReflectionField : int {
    RefH = 1, RefK = 2, RefL = 3, RefMultiplicity = 4, RefTwoTheta = 5, RefS2 = 6, RefFo = 7, RefFc = 8,
    RefPhase = 9, RefFv = 10, RefPhaseAttribute = 11, RefLp = 12, RefPeakWidth = 14,
};

int32_t RecordInt(const ReflectionRecord& r, int field);
float RecordReal(const ReflectionRecord& r, int field);
void SetRecordInt(ReflectionRecord& r, int field, int32_t value);
void SetRecordReal(ReflectionRecord& r, int field, float value);

// The reflection store's working set (indices, multiplicity, s squared,
// Fo, phase and second phase into field 11) as records; no reflections:
// the array is released. An array of unchanged size keeps its other
// fields (an earlier Fc survives).
void PackReflectionArray(ReflectionArray& records);
// Elements of an allocated array, else 0.
int CountReflectionRecords(const ReflectionArray& records);
// Two records: the count (4 bytes), then, when positive, 64 bytes per
// reflection, all sixteen fields. false when a write failed.
bool WriteReflectionRecords(std::FILE* file, const ReflectionArray& records);
// The file written above; "Error on reading reflections" when a read fails
// (an empty file too, or a count beyond the records the file holds), and
// the array is then left as it was. A count of 0 leaves it unchanged.
void ReadReflectionRecords(std::FILE* file, ReflectionArray& records, ERROR_TYPE& error);

// Fc and phase (whole degrees, 0 to 359) of every record from the atoms
// with a scattering species (isotropic B, occupancy and site factor);
// atoms without species take no part; no such atom: Fc 0 and phase 0.
void ReflectionStructureFactors(ReflectionArray& records, const AtomArray& atoms);

// 100 x sum |Fo - k Fc| / sum Fo with k = sum Fo / sum Fc; 0 when either
// sum is 0.
float ScaledRFactor(const ReflectionArray& records);

// The packed reflections of the annealing runs, which the viewer's crystal
// information also uses (packed once, when first needed).
extern ReflectionArray SannelReflections;

// Symmetry-unique reflections of the current cell and space group, not
// systematically absent, with sMin <= (sin theta / lambda)^2 <= sMax,
// sorted by 2 theta (lambda 1.54056 Å): indices of the representative,
// multiplicity, 2 theta, s squared and the phase-restriction code (1 none,
// 13 for 0/180, 2 to 12 for b or b + 180 with b = (code - 1) x 15
// degrees). At most 50000 records; maxIndex the largest |h|, |k|, |l| met.
void GenerateReflectionRecords(float sMin, float sMax, ReflectionArray& records, int& n, std::array<int, 3>& maxIndex);

} // namespace vek
