// One structure shown in the 3D viewer, the five model slots, and the
// loader that fills a slot from a structure the core hands over.
#pragma once

#include "core/viewer/ViewerServices.h"
#include "gui/viewer/ResidueModel.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct GlWindow;

inline constexpr int kMaxNeighbours = 100;
inline constexpr int kPlaceholderColour = 356;

struct ViewerAtom {
    int32_t species = -1;        // 0..17, -1 none
    int32_t element = kPlaceholderColour;
    int32_t elementIndex = 0;
    int32_t symOp = 1, symShift = 1;
    std::array<float, 3> frac{}, cart{}, pos{};
    char name[25] = {};
    int32_t bondDrawn = 0;
    float ballRadius = 0, vdwSize = 0, rodRadius = 0, thermalRadius = 0;
    int32_t measured = 0;
    int32_t inSphere = 0; // the centre or an atom listed by the sphere tool
    float sof = 1, occupancy = 1, bIso = 0;
    std::array<float, 6> aniso{};
    std::array<float, 16> ellipsoidMatrix{};
    std::array<float, 3> ellipsoidAxes{1, 1, 1};
    float ellipsoidScale = 0, ellipsoidScaleDraw = 0;
    int32_t zCode = 0;
    // The core record's atomic-number word as it stands: the peak height
    // of a Fourier peak, atomic number x 10000 of an atom.
    float intensity = 0;
    bool excluded = false, isWater = false, selected = false, hidden = false;
    int32_t isLigand = 0;
    // Group records of a macromolecule: position along the chain, residue
    // type (26 unknown or water), residue number - 1, chain letter index,
    // chain ordinal. Zero for small molecules.
    int32_t chainPosition = 0, residueType = 0, residueNumber = 0, chainLetter = 0, chainOrdinal = 0;
    // The atom's residue: its serialInChain and its position in the
    // chain's chainResidues (-1 for an atom outside residues).
    int32_t residueSerial = 0, residueIndex = -1;
    int32_t neighbourCount = 0;
    std::array<int32_t, kMaxNeighbours> neighbours{};
    std::array<float, kMaxNeighbours> neighbourDistance{};
};

struct ViewerBond {
    int32_t atomI = 0, atomJ = 0; // from 1
    float length = 0, tolerance = 0.3f;
    bool selected = false;
    int32_t order = 1;
    bool hanging = false; // a contact whose far atom the search added outside the model
};

// Display styles and colour modes of a model.
inline const char* const kStyleNames[12] = {"Wires",     "Simple", "Bonds",   "Rods",    "Stick and Balls",
                                            "Thermal Ellipsoids", "Van der Waals", "Backbone", "Chain trace",
                                            "Ribbons",   "Strands", "Cartoons"};

// The standard X-H lengths of the hydrogen normalisation (Å): CH3, CH2,
// CH, acetylenic, aromatic and terminal =CH2 C-H, O-H, primary and
// secondary amine N-H, S-H, B-H, and two more passed through.
inline constexpr std::array<float, 13> kDefaultHydrogenLengths = {1.10f, 1.10f, 1.10f, 1.08f, 1.08f, 1.08f, 0.95f,
                                                                  1.01f, 1.01f, 1.31f, 1.10f, 1.10f, 1.01f};

// How the polyhedra around the centre atoms of one group are drawn.
struct PolyhedronStyle {
    bool fill = true, edges = false;
    std::array<float, 4> fillColour{0.5f, 0.5f, 1.0f, 1.0f}, edgeColour{0, 0, 0, 1};
    float edgeWidth = 1.0f;
    int32_t transparency = 0; // percent; 0 opaque
    int32_t group = 0;
};

struct ViewerModel {
    int32_t slotIndex = 0;
    bool isMacromolecule = false;
    float bMin = 1e10f, bMax = -1e10f;
    float maxBallRadius = 0, maxVdwSize = 0, maxStickRadius = 0, maxThermalRadius = 0;
    float maxSpeciesSize = 0;
    std::array<float, 3> centroid{};
    int32_t atomCount = 0, groupCount = 0, coreBondCount = 0, bondCount = 0;
    std::array<std::array<float, 2>, 18> speciesRadii{};
    int32_t speciesCount = 0, elementPairCount = 0;
    std::array<int32_t, 18> speciesElement{}, speciesAtoms{};
    bool inUse = false, shown = true, labelAll = false;
    int32_t labelMode = 0;
    // Atom labels: 1 element symbol, 2 sequence number, other the name;
    // the offset in label sizes, the colour, the elements labelled when
    // labelMode is negative (by element number).
    int32_t labelContent = 0;
    float labelOffsetX = 0, labelOffsetY = 0;
    std::array<float, 3> labelColour{1, 1, 1};
    std::array<char, 301> elementLabelOn{};
    bool crystalFlag = false;
    int32_t style = 4, ligandStyle = -1;
    bool packed = false;
    std::array<float, 3> packLevels{0.1f, 0.1f, 0.1f};
    int32_t packFit = 1;
    bool showHydrogens = true, showWaters = false, autoFit = true;
    int32_t colourMode = 0;
    bool polyhedraShown = false;
    float rFactor = 0;
    std::array<float, 4> bondColour{0.7f, 0.7f, 0.7f, 1.0f};
    std::array<std::array<float, 4>, 358> colourTable{};
    std::array<std::string, 18> speciesSymbols;
    std::string name;
    std::vector<ViewerAtom> atoms;
    std::vector<ViewerBond> bonds;
    std::vector<ViewerBond> hBonds, shortContacts;
    std::vector<int32_t> polyhedra; // 27 words each
    std::vector<PolyhedronStyle> polyhedronStyles;
    std::vector<std::array<int32_t, 5>> angles, torsions;
    std::vector<char> secondaryCodes;        // per group
    // Segments of coils, helices, sheets and turns along the residues; the
    // analysis ran and succeeded (codes of its own, not the file's).
    std::array<int32_t, 4> secondaryCounts{};
    bool hasSecondaryStructure = false;
    std::vector<int32_t> chainResidueCounts; // per chain
    std::vector<int32_t> atomGroup;
    std::vector<int32_t> groupImageCount;
    std::vector<std::vector<int32_t>> groupAtomLists;
    std::vector<std::string> atomNames;
    std::vector<int32_t> selectedAtoms, selectedBonds;
    // Residues of a macromolecule (BuildResidueModel), in chain order, the
    // pairs of atom groups joined by residue link cylinders.
    std::vector<TraceResidue> residues;
    std::vector<ResidueChain> residueChains;
    // Chains with every residue, for the lists and the chain tree.
    std::vector<ViewerChain> chains;
    // The P (or O5') atoms of paired nucleotides, purine first, in pairs
    // (0-based atoms).
    std::vector<int32_t> basePairAtoms;
    bool hasBasePairs = false;
    int32_t residueCount = 0;
    std::vector<int32_t> residueLinks;
    // Bonds between backbone atoms (names of the backbone lists) and
    // between consecutive guide atoms of a chain (1-based atoms).
    std::vector<ViewerBond> backboneBonds, traceBonds;
    // Bonds with both atoms, or exactly one atom, in a ligand group.
    std::vector<ViewerBond> ligandBonds, ligandLinkBonds;
    bool drawResidueLinks = false;
    // The model's copy of the standard X-H lengths of the hydrogen
    // normalisation (Å).
    std::array<float, 13> hydrogenBondLengths = kDefaultHydrogenLengths;
    // The blob surface: shown, and built for the current atoms.
    bool surfaceShown = false, surfaceBuilt = false;
    // Atoms whose neighbour table was full, and neighbours left out.
    int32_t neighboursDropped = 0;
};

extern std::array<ViewerModel, 5> ViewerModels;

// The viewer's remembered defaults for new models (-1 not set).
struct ViewerDefaultsBlock {
    int32_t newModelStyle = -1, newModelColourMode = -1, labels = -1, symmetry = -1, cellEdges = -1;
    int32_t viewerMode = 1;
    std::string title, statusText;
    std::array<float, 16> orientation{};
    bool orientationPending = false;
    void Reset() { *this = ViewerDefaultsBlock{}; }
};
extern ViewerDefaultsBlock ViewerDefaults;

// A fresh empty model with the viewer's defaults.
ViewerModel InitModel();
void ToggleAtomSelection(ViewerModel& m, int atom);
// Kinds 2, 3 and 4 (derived bond lists) change nothing.
void ToggleBondSelection(ViewerModel& m, int bond, int kind);
// Per group, the indices of its atoms (ascending) and their number.
void BuildGroupAtomLists(ViewerModel& m);
// The stored name of the atom with its first '*' read as a prime equals name.
bool AtomNameMatches(const ViewerModel& m, int atom, const std::string& name);
// First candidate whose name matches and whose element is element (any
// element for 0); -1 when none.
int FindAtomByName(const ViewerModel& m, const std::string& name, int element, const std::vector<int>& candidates);
// value / (multiplicity x the non-hydrogen atom content); 0 when that is
// not positive.
float DivideByAtomContent(const ViewerModel& m, float value, int multiplicity);
// The row of the colour table an atom takes, and the colour.
int AtomColour(const ViewerModel& m, const ViewerAtom& a, float* rgba);
// Replaces the bond list; neighbour tables grow unless skipNeighbours.
// A full table (100 neighbours) takes no more; they are counted.
void SetModelBonds(ViewerModel& m, int count, int coreBondCount, const BondArray& bonds, bool skipNeighbours);
// Axes, rotation and size of the displacement ellipsoid of an atom (U of
// the record, or its sphere from B or the species' first radius); orth is
// the row-major orthogonalisation matrix, reciprocal a*, b*, c*.
struct EllipsoidResult {
    bool failed = false;    // the tensor gives no ellipsoid: drawn as its sphere
    bool elongated = false; // axes beyond 20:1: drawn as a sphere
};
EllipsoidResult ComputeEllipsoid(ViewerAtom& a, float firstRadius, const std::array<double, 9>& orth,
                                 const std::array<float, 6>& reciprocal);
// Every atom of the model; the trimmed labels of the failures, each
// followed by a blank.
void ComputeEllipsoids(ViewerModel& m, const std::array<double, 9>& orth, const std::array<float, 6>& reciprocal,
                       std::string& failedLabels, std::string& elongatedLabels);
// Species symbols of the atoms (0-based indices) joined by "-"; "Q" for
// an atom without species.
std::string JoinSpeciesSymbols(const ViewerModel& m, const std::vector<int>& atoms);
// Stores the structure in its slot; true when the slot was new.
bool LoadStructureIntoModel(GlWindow& w, const ModelTransfer& t);

} // namespace vek
