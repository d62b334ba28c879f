// Fragment assembly of the connectivity computation: a model whose peaks
// fall apart into fragments and isolated peaks is made connected by
// symmetry. Isolated peaks move first, each to the image at bonding
// distance from a fragment (then from another isolated peak), with the
// bonding distance growing a little in each cycle; then whole fragments
// are brought next to the largest one and dragged along their bonds. Every
// move must pass the bond-angle test at both ends of the new bond.
//
// Peak numbers are 1-based; the bond list has the layout of PeakList's
// (element 0 the count, pair k at 3k-2, 3k-1, 3k).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/peaks/PeakInterpretation.h"
#include "core/util/Matrix3.h"

namespace vek {

// One symmetry image of a peak near another: squared distance (Å²) and the
// image position translated next to the peak that stays.
struct SymmetryContact {
    float S = 0;
    Vec3f X;
};

// The tables one assembly works on (filled by SetUpFragmentAssembly).
struct FragmentAssemblyState {
    int32_t N = 0;
    // Peak table, per peak: atomic number of the species, serial, x, y, z,
    // B, occupancy, height. x, y, z are the working positions.
    std::vector<std::array<float, 8>> PeakTable;
    std::vector<Vec3f> Start;            // positions at the set-up, never moved
    std::vector<int32_t> LabelCode;      // species record x 10000 + fragment; -999999 no species
    std::vector<int32_t> FragmentCode;   // 30000 + fragment
    std::vector<int32_t> FragmentSize;   // 1-based through Size(f)
    int32_t FragmentCount = 0;
    std::vector<int32_t> PeakClass;      // species class of each peak (1-based)
    std::vector<int32_t> ClassSpecies;   // per class: its species
    std::vector<float> ClassRadius, ClassOccupancy;
    std::vector<float> Shortest, Longest; // class-pair bond windows, G x G (Å)
    float CloseLimit2 = 0, ContactLimit2 = 0; // L and H (Å²)
    float AngleMin = 55, AngleMax = 180;     // accepted bond angles (degrees)
    // Angle windows of the three species kinds after the set-up.
    std::array<float, 3> KindAngleMin{55, 85, 55}, KindAngleMax{180, 180, 180};
    std::vector<int32_t> Bonds{0}; // working bond list of the assembly
    // One row per bond of Bonds: first peak, second peak, nominal,
    // observed and longest distance, bond code (0 given, else the cycle).
    std::vector<std::array<float, 6>> BondTable;
    // First peak, distance first-centre, centre, distance centre-third,
    // third peak, angle, bond codes of the two bonds.
    std::vector<std::array<float, 8>> AngleTable;

    int Classes() const { return static_cast<int>(ClassSpecies.size()); }
    int32_t& Size(int f) { return FragmentSize[static_cast<std::size_t>(f)]; }
    int32_t FragmentOf(int peak) const { return FragmentOfCode(FragmentCode[static_cast<std::size_t>(peak - 1)]); }
    Vec3f Position(int peak) const;
    float WindowShortest(int i, int j) const; // of the classes of peaks i and j
    float WindowLongest(int i, int j) const;
};

// Replaces the fragment part (last four digits) of a label or fragment code,
// keeping its sign and leading digits; -999999 and 0 stay.
int32_t WithFragment(int32_t code, int32_t fragment);

// The tables of one assembly from the peaks (their species codes, positions,
// heights, weights, B) and bond list: fragments as the connected parts of
// the bond graph, one species class per species present (taken from the
// last species of the cell content to the first), windows and contact
// limits from the covalent radii. A height of 0 or less becomes 100 x the
// species index and a weight of 0 or less becomes 1 in peaks. Returns 0, or
// -1 with " Given peaks cannot be recognized " on the listing when no peak
// has a species.
int32_t SetUpFragmentAssembly(PeakList& peaks, const std::vector<float>& biso,
                              FragmentAssemblyState& st);

// The images of peak b within the contact limit of peak a (a = b allowed:
// the identity image is left out), in the order operator, inversion,
// centring; the list ends at the first image inside the close-contact limit.
void FindSymmetryContacts(const FragmentAssemblyState& st, int a, int b,
                          std::vector<SymmetryContact>& out);
// The angles a bond p-q with p at P would make at q with q's bonds: the
// number outside the angle window; the accepted angles go into the angle
// table only when there is none.
int CheckBondAngles(FragmentAssemblyState& st, int p, int q, const Vec3f& P, int32_t code);
void SetPeakPosition(FragmentAssemblyState& st, int i, const Vec3f& x);
float ClassNominalDistance(const FragmentAssemblyState& st, int i, int j);

// Second stage: fragments brought by symmetry to the fragment that stays
// (the largest that accepts a bond). f widens the bonding limit, code goes
// into the new rows. Returns 1 when a bond was made.
int BringFragmentsTogether(FragmentAssemblyState& st, float f, int32_t code);

// The whole assembly on peaks with C cycles (the connectivity computation
// passes 5): positions, bond list (the bonds on entry followed by the new
// ones with flag 1) and label codes come back in peaks; st keeps the
// fragment codes and tables. Fewer than two peaks: nothing is done.
// Returns 0, or the set-up's status.
int32_t AssembleFragments(PeakList& peaks, const std::vector<float>& biso, int32_t cycles,
                          FragmentAssemblyState& st);

// The same on the current model of the shared atom arrays: positions,
// heights and weights, the bond list (bonds beyond its capacity are dropped
// and counted on the listing) and PeakLabelCode are written back.
int32_t AssembleFragmentsOnCurrentModel(int32_t cycles);

} // namespace vek
