// The secondary-structure analysis of a macromolecular model: amide
// hydrogens placed where the model lacks them, backbone hydrogen bonds
// with their empirical energy (distance, in-plane and out-of-plane terms)
// and geometric criteria, torsion angles and their bins, alpha, 3-10 and
// pi helices, strands and bridges, turns, and the structure codes with their names, categories,
// segment counts and the text summary.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vek {

using SsPoint = std::array<double, 3>;

// One residue with a backbone atom, in model-wide order (chains one after
// the other, residues in chain order).
struct SsResidue {
    int32_t Chain = 0;          // chain index (0-based)
    std::string ChainName;      // identifier of the chain
    std::string Name;           // residue name
    std::string NumberText;     // residue number as written
    int32_t Type = 27;          // 1-21 amino acids, 22-26 nucleotides, 27 other, 500, 600
    bool HasN = false, HasCA = false, HasC = false, HasO = false, HasH = false;
    SsPoint N{}, CA{}, C{}, O{}, H{};
    bool HydrogenPlaced = false; // H was placed by the analysis
    char Code = ' ';             // structure code (output for amino acids)
};

// One backbone hydrogen bond candidate that passed a criterion.
struct BackboneHBond {
    int32_t Donor = 0, Acceptor = 0; // model-wide residue indices
    bool EnergyOk = false, GeometryOk = false, DistanceOk = false;
    float Energy = 0, DistanceTerm = 0, PlaneTerm = 0, AngleTerm = 0;
    float InPlaneAngle = 0, OutOfPlaneAngle = 0, NhoAngleE = 0;
    double DistanceNO = 0, DistanceHO = 0, AngleNHO = 0, AngleCOH = 0, AngleCON = 0, AngleCNO = 0;
    double TorsionDonor = 0, TorsionAcceptor = 0;
};

// Bonds of one residue in each role (positions in the bond list, at most
// six each) and whether it bonds to another chain.
struct ResidueHBondIndex {
    std::array<int32_t, 6> DonorBonds{}, AcceptorBonds{};
    int32_t DonorCount = 0, AcceptorCount = 0;
    bool InterChain = false;
};

// Torsions (360 when not defined), their 20-degree bins (-1 none) and the
// code being assigned.
struct ResidueConformation {
    float Phi = 360, Psi = 360;
    int32_t PhiBin = -1, PsiBin = -1;
    char Code = 'C';
};

struct SecondaryStructureWork {
    std::vector<SsResidue> Residues;
    std::vector<BackboneHBond> Bonds;
    std::vector<ResidueHBondIndex> Index;
    std::vector<ResidueConformation> Conformation;
    std::string Message;
    // First residue of each chain and the residue count (chains in order).
    std::vector<std::pair<int32_t, int32_t>> Chains() const;
};

inline constexpr int kMaxBackboneHBonds = 50000;

// Dihedral angle a-b-c-d in degrees (-180, 180].
double DihedralDegrees(const SsPoint& a, const SsPoint& b, const SsPoint& c, const SsPoint& d);

// Places the missing amide hydrogens (1 Å from N on the external bisector
// of C(prev)-N-CA); returns the number placed, plus 1 when a residue that
// qualified already had its hydrogen or no N while its predecessor has a
// C. 0: no amide hydrogen is available.
int PlaceAmideHydrogens(SecondaryStructureWork& w);

// Energy terms and angles of one donor-acceptor pair.
void HBondEnergy(BackboneHBond& bond, const SsPoint& acceptorCA, const SsPoint& c, const SsPoint& o, const SsPoint& h,
                 const SsPoint& n);
// H projected onto the plane through O spanned by C->O and C->CA.
SsPoint ProjectOntoAcceptorPlane(const SsPoint& o, const SsPoint& c, const SsPoint& ca, const SsPoint& h);

// Every accepted donor-acceptor pair into w.Bonds and w.Index; the number
// accepted (0 when none, or beyond 50000 bonds with the message set).
int FindBackboneHBonds(SecondaryStructureWork& w);
void ExcludeWeakerDuplicateHBonds(SecondaryStructureWork& w);
// The first bond that residue a donates to residue b with the energy (or
// the geometric) criterion; -1 when none.
int EnergyHBondBetween(const SecondaryStructureWork& w, int a, int b);
int GeometricHBondBetween(const SecondaryStructureWork& w, int a, int b);

// Torsions and initial codes, then the bins.
void ComputeTorsions(SecondaryStructureWork& w);
void BinTorsionAngles(SecondaryStructureWork& w);
// Conformational probability of a helix at a residue's bins; -1 without
// both bins.
float HelixProbability(const ResidueConformation& c);
// Codes "H", "G", "I" and "T" of one chain (first residue, count).
void AssignHelices(SecondaryStructureWork& w, int first, int count);
void AssignTurns(SecondaryStructureWork& w, int first, int count);
// A residue of a bridge pattern: its position in its chain and the first
// character of its chain's identifier.
struct SheetResidue {
    int pos = 0;
    char letter = ' ';
};
// Whether two bridge patterns continue one ladder: gaps of at most 2 on
// one strand and 5 on the other; the smaller gap and the larger span.
struct SheetGap {
    bool pass = false;
    int minGap = 0, maxSpan = 0;
};
// A, B, C, D of the pattern being linked, X, Y, Z, W of the candidate.
SheetGap AntiparallelGap(SheetResidue A, SheetResidue X, SheetResidue Y, SheetResidue B, SheetResidue Z, SheetResidue W,
                         SheetResidue C, SheetResidue D);
SheetGap ParallelGap(SheetResidue A, SheetResidue X, SheetResidue Y, SheetResidue B, SheetResidue Z, SheetResidue W,
                     SheetResidue C, SheetResidue D);
// Strands ("E") and bridges ("B", "b") between two chains (first residue,
// count each; the same chain twice for one chain's own sheets).
void AssignSheets(SecondaryStructureWork& w, int first1, int count1, int first2, int count2);

// The whole analysis: each amino-acid residue's Code; false with "No
// hydrogen placed \n" or "No hydrogen bonds found \n" in w.Message.
bool AssignSecondaryStructure(SecondaryStructureWork& w);

// Display names and categories of the structure codes (0 coil and others,
// 1 helix, 2 strand, 3 turn, 4 nucleic acid).
const char* StructureCodeName(char code);
int StructureCodeCategory(char code);
// Coils, helices, sheets, turns: segments of residues of one category in
// the sequence of codes (nucleic-acid segments not counted).
std::array<int32_t, 4> CountStructureSegments(const std::vector<char>& codes);

// The summary text of the information window: per chain one line of
// codes (blank for coil), then one line per residue.
void WriteSecondaryStructureSummary(const std::vector<SsResidue>& residues, std::ostream& out);

} // namespace vek
