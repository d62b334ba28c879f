// The automatic hydrogens procedure of the 2D structure display and its
// hydrogens dialog, over the current model of the shared atom arrays
// (atoms 1..AtomCounts.AtomCount of Atomi, bonds Atomi.AtBondList):
//
//   PrepareAutomaticHydrogens  on entry into "Select one atom to add
//                              Hydrogen(s)": atomic numbers, neighbour
//                              table with symmetry images, the bonded
//                              hydrogens taken out, HybriBase
//   init_hydro                 the clicked atom's label, proposal, X-H
//                              distance and bond text for the dialog
//   geometriac                 the dialog's request: stored, old hydrogens
//                              deleted when their number changes, new ones
//                              placed and the model updated
//   ParentGeometry, AtomicNumberAt   queries
//
// Work arrays (HydroStuff, core/data/WorkSetsPhasing.h):
//   HydroInt1       ibridc              generation code per atom (99: none)
//   HydroInt2       BondedHydrogenCode  10 x first bonded hydrogen + count
//   HydroWord3      ParentXHDistance    X-H distance of the atom (real)
//   HydroNeighbours ibtab (N, 10)       the classification table
//   HydroDistances  NeighbourGeometry   lengths 1-4, angles 5-10
//   HydroTable      NeighbourTable (12, N)  own number, count, neighbours
//                                       (negative: symmetry image)
//   HydroRecords    HydrogenSummary     the dialog's per-atom summary
//
// Hydrogen codes: 10 x hybridisation + number of hydrogens (hybridisations
// 1 sp, 2 sp2, 3 sp3, 4 carbonylic group, 5 alcoholic group, 6 water
// molecule, 9 none); 99 nothing placed. Proposals are stored negative.
//
// The per-atom fields of the procedure that the atom arrays do not name
// live in HydrogenColumns beside them, one entry per atom (atom i at
// [i - 1]); the marker value AtomStatus of an atom is the drawing radius of
// its display item (McRadius) while the 2D display holds the atom, 1
// otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

struct HydrogenColumnsBlock {
    std::vector<int32_t> HydrogenRequest; // hydrogen code asked for (0 none)
    std::vector<int32_t> HydrogenFlag;    // 1: a request of this preparation
    std::vector<int32_t> HydrogensToAdd;  // hydrogens the generation places
    std::vector<int32_t> ParentAtom;      // the atom a hydrogen rides on (0 none)
    std::vector<int32_t> ibridgl;         // request hybridisation + 10 x proposed one
    std::vector<int32_t> AtomicNumber;    // nz30, derived on preparation
    std::vector<int32_t> SpeciesIndex;    // derived on preparation
    std::vector<int32_t> SymmetryCode;    // 1555 identity
    std::vector<int32_t> ReferenceNumber; // a placed hydrogen's own number
    std::vector<int32_t> GroupSize;       // hydrogens placed with it on its parent
    void Reset() { *this = HydrogenColumnsBlock{}; }
    // Every column holds at least n entries (new entries 0; symmetry 1555).
    void Fit(int32_t n);
};
extern HydrogenColumnsBlock HydrogenColumns;

struct HydrogenDefaultsBlock {
    int32_t NextSerial = 1;        // next hydrogen serial number
    float DefaultXHDistance = 0.96f;
    void Reset() { *this = HydrogenDefaultsBlock{}; }
};
extern HydrogenDefaultsBlock HydrogenDefaults;

// A symmetry image of a model atom found as a neighbour (fractional).
struct HydrogenSymmetryImage {
    Vec3f Position{0, 0, 0};
    int32_t Source = 0;
    int32_t SymCode = 1555;
};

// Work data of one preparation beside HydroStuff: the images (image k at
// [k - 1]), the saved bond list and the atoms the dialog marks.
struct HydrogenWorkBlock {
    std::vector<HydrogenSymmetryImage> SymmetryImages;
    std::vector<int32_t> SavedBondList{0};
    std::vector<int32_t> MarkedAtoms2D; // parent first, then its neighbours
    int32_t Prepared = 0;               // 1 after a classification
    // The model (atom count, labels and species codes) whose fields
    // HydrogenColumns holds; another model is read from its word 26.
    std::string ModelKey;
    void Reset() { *this = HydrogenWorkBlock{}; }
};
extern HydrogenWorkBlock HydrogenWork;

// The dialog's per-atom summary (HydroRecords words 1..6, then the 16
// characters of the label and a NUL in words 7..11).
struct HydrogenSummary {
    int32_t NeighbourCount = 0;
    int32_t Proposal = 0;       // absolute
    int32_t Hybridisation = 0;  // proposed
    int32_t Hydrogens = 0;      // proposed; 0 when the hybridisation is 9
    int32_t RequestedHybridisation = 0;
    int32_t RequestedHydrogens = 0;
    std::string Label;          // 16 characters
};
HydrogenSummary HydrogenSummaryOf(int32_t atom);

// Services the procedure calls when installed: the 3D viewer's refresh
// with the current structure.
struct HydrogenProcedureServicesBlock {
    std::function<void()> RefreshViewerStructure;
    void Reset() { *this = HydrogenProcedureServicesBlock{}; }
};
extern HydrogenProcedureServicesBlock HydrogenProcedureServices;

// The fields that live with the model: the atoms' word 26 (Atomi
// AtColumn26, saved with the model record and its slots) holds a parent's
// HydrogenRequest and a hydrogen's ParentAtom (a hydrogen is never a
// parent). Save writes every atom's word from HydrogenColumns; load reads
// them back. The preparation loads them when HydrogenColumns is empty or
// belongs to another model.
void SaveHydrogenColumnsToModel();
void LoadHydrogenColumnsFromModel();

// The marker value of a model atom and its update.
float AtomStatusOf(int32_t atom);
void SetAtomStatusOf(int32_t atom, float value);

// status: -1 when the model holds more than 2999 atoms, else 0.
void PrepareAutomaticHydrogens(int32_t& status);
void SeparateBondedHydrogens();
// NeighbourTable from the saved bond list (selection 0: every atom).
void BuildNeighbourTable(int32_t selection);
// The symmetry images of bonded atoms after the bonded neighbours of
// every non-hydrogen atom.
void AddSymmetryNeighbours(int32_t mode1, int32_t mode2);
void HybriBase();

// The dialog's text buffer: a 20-character label field and an 800-character
// text field.
struct HydrogenDialogText {
    std::string Label = std::string(20, ' ');
    std::string Text = std::string(800, ' ');
};
// 0 success, -1 failure (the reason in the text field).
int32_t init_hydro(int32_t natom, HydrogenDialogText& buffer, int32_t& nhyb, float& distch);

struct ParentGeometryRecord {
    int32_t Hybridisation = 0, Hydrogens = 0, RequestedHybridisation = 0, RequestedHydrogens = 0;
    int32_t NeighbourCount = 0;
    std::array<int32_t, 4> ImageFlags{}, Neighbours{};
    std::array<float, 4> Lengths{};
    std::array<std::array<float, 4>, 4> Angles{}; // [j][k] for the neighbour pair (j + 1, k + 1)
    float XHDistance = 0;
};
void ParentGeometry(int32_t atom, ParentGeometryRecord& out);
int32_t AtomicNumberAt(int32_t atom);

// 0 placed or nothing to place; 1 more hydrogens than the hybridisation
// leaves free; otherwise the atom that failed that test in the generation.
int32_t geometriac(int32_t atom, int32_t hybridisation, int32_t number, int32_t listFlag, float distance);
void StoreHydrogenRequest(int32_t atom, int32_t hybridisation, int32_t number, int32_t& status);
// atomIn: the atom as its negative number.
void GenerateHydrogens(int32_t& failing, int32_t atomIn);
// Places the hydrogens of every atom with a generation code; the number of
// parents that received none through a geometry that leaves a direction
// undefined or a reference that cannot be found.
int32_t PlaceParentHydrogens();
// Writes the positions (fractional) as hydrogens of parent from atom number
// first on; first and serial come back advanced.
void AddHydrogenAtoms(int32_t& first, int32_t& serial, float occupancy, int32_t parent,
                      const std::vector<Vec3f>& positions);

} // namespace vek
