// Crystal-chemical interpretation of a peak list: every peak gets a species
// class against the expected cell content (or its own species when the peaks
// are labelled), contacts are searched over every symmetry image of every
// peak and classified as short, bonded or non-bonded with the class-pair
// windows, bonded peaks are gathered into fragments whose peaks are moved by
// symmetry next to each other, and every peak gets its label code
// (species record x 10000 + fragment, negative when left alone).
//
// Peak numbers are 1-based in the bond list and in the contact list.
// Bond list layout: element 0 holds the pair count n (-9999 marks an invalid
// list); pair k (1-based) occupies elements 3k-2, 3k-1, 3k as
// (lower peak, higher peak, flag): flag 1 an ordinary bond, 2 a bond
// imposed by the caller; the bonds an interpretation finds carry flag 0, or
// the caller's flag of the pair when fixed peaks are present.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// The peaks handed to Maincl and what it gives back.
struct PeakList {
    std::vector<Vec3f> Position;      // fractional; peaks moved by symmetry on return
    std::vector<float> Height;        // 0 or less: not given
    std::vector<float> Weight;        // 0 or less: not given (1)
    std::vector<int32_t> SpeciesCode; // species x 10000 + serial, or a bare species; 0 none
    std::vector<int32_t> Fixed;       // nonzero: peak of an accepted model part
    std::vector<int32_t> LabelCode;   // output
    std::vector<int32_t> MovedBy;     // output: operator that moved the peak next to its fragment (0 none)
    std::vector<int32_t> BondList{0}; // in and out (layout above)
    float RFactor = 0; // residual R of the model the peaks come from (fraction; 0 none)
    int Count() const { return static_cast<int>(Position.size()); }
    // Resizes every per-peak column to n (new entries zero).
    void Resize(int n);
};

// One contact of the contact search: peak P lies at distance D from the
// image of peak O under operator Op plus the lattice translation that
// SymmetryCode holds (operator x 1000 + translation code).
struct PeakContact {
    int32_t P = 0, O = 0;
    int32_t Class = 0; // -1 short, 1 non-bonded, 2 bond
    float D = 0;
    Vec3f V; // position of P minus the image of O
    int32_t SymmetryCode = 0;
};

// Species records and classes of one interpretation.
struct SpeciesRecord {
    float Expected = 0; // expected peaks (content check) or weight sum (given peaks)
    float Radius = 0;
    float Weight = 0; // scattering weight
    float Ratio = 0;  // weight ratio to the next record
    float Shortest = 0, Longest = 0;
    int32_t Species = 0;
    int32_t Kind = 2; // 1 heavier than 18, else 2
    std::string Symbol;
};
struct SpeciesClass {
    int32_t FirstRecord = 1, LastRecord = 1, FirstPeak = 1, LastPeak = 1;
    int32_t Kind = 2; // 1 heavy class closed by a height drop, 2 ordinary, 3 any
    float Rmin = 0, Rmax = 0;
};

// Tables of the last interpretation (overwritten by each call).
struct PeakInterpretationState {
    int32_t Mode = 0;
    int32_t DetailLevel = 0;
    int32_t ContactLimit = 12;
    int32_t HydrogenSwitch = 0;
    int32_t FixedCount = 0;
    float ShortLimit2 = 0, BondLimit2 = 0; // X2 and X of the contact search
    float AngleMin[3] = {55, 80, 55};      // angle windows per class kind (degrees)
    float AngleMax[3] = {180, 145, 180};
    std::vector<SpeciesRecord> Records; // 1-based through Record(k)
    int32_t RecordsInUse = 0, HeavyRecords = 0;
    std::vector<SpeciesClass> Classes;
    std::vector<float> T1, T2;             // class-pair windows, G x G
    std::vector<int32_t> PeakClass, Heavy; // per peak
    int32_t HeavyPeakCount = 0;
    std::vector<PeakContact> Contacts;
    std::vector<std::vector<int32_t>>
        Neighbours; // per peak: contact numbers, negative short or dropped
    std::vector<std::array<int32_t, 3>> ShortContacts; // peak, other peak, contact number
    int32_t ContactsDropped = 0;                       // contacts beyond the per-peak limits
    // Per peak: the peaks it is bonded to (one entry per bonded image, the
    // peak itself for a bond to its own image) and the distances.
    std::vector<std::vector<std::pair<int32_t, float>>> Linked;
    std::vector<int32_t> FragmentCode; // 30000 + f, -(30000 + f) alone
    // Per peak, the connection record of the fragment building: number of
    // listed neighbours, fragment, then per neighbour the code q x 100 + k
    // (k: earlier entries of q, the peak itself the first) and the bond
    // length in milli-angstrom; 2M + 2 words (M the neighbour capacity).
    std::vector<std::vector<int32_t>> Connections;
    std::vector<int32_t> FragmentPeakCount; // per fragment 1..FragmentCount: peaks with a positive status
    std::vector<int32_t> FragmentOfPeak; // fragment number after the gathering (0 without a fragment code)
    std::vector<int32_t> NewBonds{0};  // bonds found by this interpretation (bond-list layout)
    int32_t FragmentCount = 0;
    float WindowT1(int g, int h) const;
    float WindowT2(int g, int h) const;
    void Reset();
};
extern PeakInterpretationState PeakInterpretation;

// v reduced in place: every component with |v_i| > 0.5 loses whole units of
// its sign, which t receives, until |v_i| <= 0.5 (exactly +-0.5 stays).
void ReduceToCentralCell(Vec3f& v, Vec3f& t);
// 100 (t1 + 5) + 10 (t2 + 5) + (t3 + 5); 555 is the null translation.
int32_t TranslationCode(const Vec3f& t);
// Flag of the pair (min(i, j), max(i, j)) in the bond list; 0 when absent,
// the last occurrence when repeated.
int32_t BondListFlag(const std::vector<int32_t>& bonds, int32_t i, int32_t j);
// Fragment number of a label, fragment or status code: 0 for -999999 and
// for 0 to 9999, otherwise |code| mod 10000.
inline int32_t FragmentOfCode(int32_t code) {
    if (code == -999999 || (code >= 0 && code <= 9999))
        return 0;
    return (code < 0 ? -code : code) % 10000;
}
// Species index the label code of a peak stands for (0 for none), with the
// records of the last interpretation.
int32_t SpeciesOfLabel(int32_t label);

// Species classes and windows from the cell content (modes 1 to 3) or from
// the peaks' own species (modes 4 and 5); the peaks must be in order of
// decreasing height for the content check.
void UnitCellContentCheck(const PeakList& peaks);
void GivenPeaksCheck(const PeakList& peaks);
// The labelling of lists beyond 1000 peaks: fragments grown over the bonds
// inside the species-pair windows of the crystal data, positions as given
// (no symmetry), each bond once in the new-bond list, which becomes the
// bond list; fragment codes 10000 + f.
void ConnectivityWithDistances(PeakList& peaks);
// Contacts of every peak with every other peak over every symmetry image.
void SearchPeakContacts(const PeakList& peaks);
// The assumed atomic parameters of the species records (detail level
// above 1) and the class table with the class-pair windows (above 2).
// Without angles: the variants of the distance-only labelling.
void ListSpeciesRecords(bool withAngles = true);
void ListSpeciesClasses(bool withAngles = true);
// Contacts four to a line (detail level above 1).
void ListAcceptedDistances();
// A peak of the oxygen species bonded to more than two peaks gets the label
// of carbon (else nitrogen, boron, fluorine); without one a warning.
void CheckOxygenCoordination(PeakList& peaks, int32_t newBondCount);
// The caller's special bond flags (-1, 2 and more; 1 unless the switch is
// 2) carried from the saved list into the rebuilt bond list.
void RestoreBondFlags(std::vector<int32_t>& bonds, const std::vector<int32_t>& saved,
                      int32_t bondSwitch);
// The fragments with five or more peaks with their peak tables, the small
// fragments together and the isolated peaks (detail level above 0). With
// plot points (x, y, z, serial, fragment) and a selector that is not -1,
// models of fewer than 100 peaks get a partial picture of each large
// fragment.
void ReportFragments(const std::vector<std::array<float, 5>>* points = nullptr,
                     int32_t selector = -1);
// Carbon peaks of a model short of oxygen: a peak without bonds with a
// partner at 1.0-1.3 A, or with one bond of at most 1.3 A, becomes oxygen
// while the oxygen weight stays within the expected content.
void CompleteOxygenContent(PeakList& peaks);

// Interprets the peaks against the cell content of CrystalData and the
// group of SymmetryData: mode 1 to 5 (listing detail 3, 0, 1, 3, 0), bond-
// list switch 0 (bonds found afresh), 1 (caller's bonds kept with their
// peaks fixed) or 2 (bonds found afresh, no peak fixed). The peaks must be
// in order of decreasing height. Returns 0, or a negative status with a
// message on the listing when the input cannot be interpreted.
int32_t Maincl(PeakList& peaks, int32_t mode, int32_t bondSwitch);

} // namespace vek
