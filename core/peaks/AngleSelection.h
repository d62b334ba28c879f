// The angle-based selection of the peak labelling (lists of up to 1000
// peaks): relative heights and height rows, the table of bond angles at
// every peak judged against the angle window of its class, and the
// rejection of false peaks by their angles, short contacts and height rows.
// It works on the contacts of PeakInterpretation (PeakInterpretation.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/peaks/PeakInterpretation.h"

namespace vek {

struct AngleRecord {
    int32_t Centre = 0, A = 0, B = 0;
    int32_t Weight = 0;
};
struct RingCentre {
    int32_t Centre = 0;           // negative once found to be a ring member
    std::vector<int32_t> Members; // at most 30
};

// Tables of the last selection (overwritten by each interpretation).
// Per-peak vectors are indexed 0..N-1; lists hold 1-based record numbers
// (negative once withdrawn). The tables grow with the model: no angle and
// no per-peak entry is dropped.
struct AngleSelectionState {
    std::vector<int32_t> RelativeHeight;
    std::vector<std::array<int32_t, 2>> HeightRows; // first peak, last peak
    std::vector<AngleRecord> Records;
    std::array<std::vector<int32_t>, 2> Count; // [0] rejected, [1] accepted
    std::array<std::vector<int64_t>, 2> Score;
    std::array<std::vector<std::vector<int32_t>>, 2> Lists;
    std::vector<RingCentre> Rings;
    std::vector<int32_t> Status; // 10000 accepted, -10000 / -20000 rejected
    void Reset() { *this = AngleSelectionState{}; }
};
extern AngleSelectionState AngleSelection;

// Relative heights 100 h / h(1) of the peaks: one row per peak in modes 3
// and above; in modes 1 and 2 rows of equal whole-number height, built
// class by class from the last class.
void RelativeHeights(const PeakList& peaks, int32_t mode);

// The angle table. counter: one more than the number of records on return.
// Returns 0, or -1 when a peak's class has no valid kind ("Programming
// error in CNTANG" on the listing; the tables are left empty).
int32_t CNTANG(int32_t& counter);

// The statuses of the peaks (AngleSelection.Status) from the angle table:
// deleted peaks, peaks touching their own image, short contacts across the
// heavy-peak count, peaks with rejected angles only, ring centres, then the
// weakest peak of each short contact and height row with rejected angles,
// and the reinstatement of peaks whose rejected angles other rejected peaks
// explain. recordCount 0 or less runs the fixed rules of deleted peaks and
// short contacts only. A peak rejected across the heavy-peak count gets
// the label code -999999.
void RejectPeaksByAngles(PeakList& peaks, int32_t recordCount, int32_t mode);

// The fragments over the bonds of the kept contacts, from the statuses of
// the selection (10000 accepted, -10000 / -20000 rejected): fixed peaks
// seed first, then free ones, in number order, and the lowest-numbered
// queued peak is expanded next. A free peak reached through a bond moves to
// the first symmetry image that realises the bond length within 0.01 A (no
// image fits: it stays and is not listed); fixed peaks never move. Every
// peak gets its fragment status in PeakInterpretation.FragmentCode (30000 +
// f; negative when alone, without species or never reached; -20000 kept),
// its connection record and MovedBy; the bonds found go to newBonds
// (bond-list layout), each pair once.
void BuildFragmentsWithMoves(PeakList& peaks, std::vector<int32_t>& newBonds,
                             const std::vector<int32_t>& selection);

// Withdraws peak i (> 0: status -10000; < 0: peak -i, status -20000) and
// its rejected angles from the tables.
void RejectPeak(int32_t i);

} // namespace vek
