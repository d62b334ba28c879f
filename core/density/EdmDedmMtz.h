// The phase set of an MTZ file as the data set of the EDM/DEDM refinement:
// the columns of the dedm directives read once, the cell and space group of
// the file's header where the run knows none, and the stored list and the
// working set filled from the rows that hold an amplitude and its sigma.
#pragma once

#include <cstdint>
#include <string>

#include "core/reflections/MtzReading.h"

namespace vek {

// The columns of the last reading (kept between the header step of the
// directives and the loading).
extern MtzColumnSet EdmDedmMtzColumns;

// Reads the file of EdmDedmInput with its labels and takes the header's
// cell when cellKnown is false and its space group when groupKnown is
// false (the flags become true for what the header supplied). status -1
// after a message.
void ReadEdmDedmMtzHeader(bool& cellKnown, bool& groupKnown, int32_t& status);

// A phase read from a file: rounded half away from zero and brought to
// 1..360 (a whole turn is 360).
int32_t PhaseFromFile(float degrees);

// Loads the rows read by ReadEdmDedmMtzHeader: each row is brought to the
// stored representative of its indices (phases moved with it), rows
// without F or sigma(F) are left out; the stored list and the working set
// hold them, the counts are saved, and the Wilson plot reloads the working
// set. Sets ReflectionCounts.PhasesPresent from the reference column.
// status -1 when no row holds an amplitude and its sigma or the Wilson
// plot fails.
void LoadEdmDedmMtz(int32_t& status);

// The size of the phasing set for atomsPerAsu atoms in the asymmetric unit:
// v + min(100, 4000 - v) / 2, v = int(4.5 N + 100.5) (+ 50 in P 1).
int32_t PhasingSetSize(float atomsPerAsu, int32_t generalPositions);

} // namespace vek
