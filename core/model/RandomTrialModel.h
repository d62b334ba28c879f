// Species from the cell content for a random starting model of the
// asymmetric unit and for a list of peaks ordered by height.
#pragma once

#include "core/crystal/CellContents.h"
#include "core/model/ModelRecords.h"

namespace vek {

struct RandomTrialOptions {
    int AtomCount = -1;           // n; below 0: the non-hydrogen atoms of the cell per general position
    float ContactDistance = -1;   // Å; single atoms are drawn again (up to 20 times) while closer
    bool IncludeHydrogens = false; // the run's hydrogen switch
};

// Fragment size 1 (single atoms), 2 (pairs at distance d) or 3 (triples at
// distance d and angle theta, degrees), randomly placed and turned, the
// remainder as one more atom or one more pair; species from the last of
// the cell content (CrystalData) to the first, then labels. Returns false
// (nothing built) for another fragment size.
bool BuildRandomTrialModel(int fragmentSize, AtomArray& atoms, BondArray& bonds, float d, float theta,
                           const RandomTrialOptions& options = {});

// Species and element-table index from the last content entry to the
// first, round(count / divisor) atoms each, the rest copying the last atom
// given one; then labels. Atoms stay without species when no entry gives any.
void AssignSpeciesToPeaks(AtomArray& atoms, const ContentList& content, int divisor, bool includeHydrogens);

} // namespace vek
