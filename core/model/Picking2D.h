// Picking in the 2D structure display: a click finds the displayed atom
// under the pointer and appends it to the 2D selection list; the picks then
// measure (neighbour report, distance, angle, torsion), edit bonds, delete
// atoms; a polygon drawn by the user hides, deletes, keeps or colours the
// atoms inside it; the Find tool marks atoms by label.
//
// The selection list is Display2D.SelectionList: pick k (1-based) at
// [k - 1], Display2D.SelectionCount of them in use. Items are display items
// (1..DisplayAtomCount are atoms; the model's atoms come first with their
// own numbers). Pixels and radii are those of the last redraw (McPixel).
//
// Marks in McRadius: r > 0 shown, -10 < r < 0 hidden (showing restores |r|),
// r <= -10 deleted (the radius before was -r - 10). A deleted bond's kind k
// becomes -k - 10; a bond deleted by the user has kind -1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vek {

struct Pick2DBlock {
    int32_t PickMode = 0;       // the current operation of the picks (40: labels are picked)
    int32_t PickRule = 0;       // 1 no item twice; 2 no parent atom twice
    int32_t PickFilter = 0;     // > 0: only C, N and O atoms can be picked
    int32_t PolygonMode = 0;    // 1 delete, 2 hide, 3 display, 5 colour, 7 move, 8 selection
    int32_t PolygonVertexCount = 0;
    std::string StatusLine = std::string(120, ' ');
    float DistanceLimit = 2.0f; // radius of the neighbour report (Å)
    float ReportLimit = 0;
    int32_t NeighbourWithinLimit = 0;
    std::vector<float> NeighbourDistances; // ascending; items at the same places of SelectionList
    std::vector<std::string> ReportLines;  // the last neighbour report
    float LastAngle = 0, LastTorsion = 0;
    // The atoms the open dialog reads (modes 23, 25, 30).
    std::vector<int32_t> DialogList;
    // The label table of the last pick: after mode 80 the picked atom's x,
    // y, z (F6.3), after mode 31 its label.
    std::vector<std::string> LabelTable;
    void Reset() { *this = Pick2DBlock{}; }
};
extern Pick2DBlock Pick2D;

// What the picking routines ask of the GUI side; an unset service is
// skipped.
struct Pick2DServicesBlock {
    // A text window with a title and its lines (the neighbour report).
    std::function<void(const std::string&, const std::vector<std::string>&)> ShowTextWindow;
    // The colour of the polygon's atoms: colour index and mode (1: element colours).
    std::function<void(int32_t&, int32_t&)> ChooseColour;
    void Reset() { *this = Pick2DServicesBlock{}; }
};
extern Pick2DServicesBlock Pick2DServices;

// Empties the selection list and the pick marks.
void ClearPicks2D();

// 0 and (x, y) moved onto the atom, or -1 when no atom (or a refused one)
// lies within its pixel radius of the point (ties: earlier in DrawOrder).
int32_t PickAtom2D(int32_t& x, int32_t& y);
// As PickAtom2D with the label anchors as positions.
int32_t PickLabel2D(int32_t& x, int32_t& y);

// One pick: neighbours within DistanceLimit (mode 1, 2: report; 3: the
// occupancy test of the polyhedron completion, no output); two: distance.
void ShowClosestAtom2D(int32_t mode);
// Position text of a symmetry code: "(asymmetric)" for 1555, otherwise the
// operator text and "+(tx,ty,tz)", blanks dropped.
std::string SymmetryPositionText2D(int32_t code);
// The angle of three picks at the second (degrees; mode 1 also reports).
void MeasureAngle2D(int32_t mode, float& angle);
void MeasureTorsion2D();

// -2 when (x, y) lies inside the polygon of vertices 1..n of the lists
// (pixels, [k - 1]); -1 or 0 otherwise.
int32_t PointInPolygon2D(const std::vector<int32_t>& px, const std::vector<int32_t>& py, int32_t x, int32_t y,
                         int32_t n);
// Display2D.PolygonX/Y with action 1 delete, 2 hide, 3 keep, 4 show all, 5
// colour; the action comes back 0 without a polygon, negated when no atom
// is inside.
void PolygonAction2D(int32_t& action);
void DeletePickedAtoms2D();

// action 1 add, 2 delete (pairs of picks), 3 delete every hydrogen bond;
// bondClass 0 ordinary (kind 2), 1 hydrogen bond (kind 3). The number of
// bonds added or deleted.
int32_t EditBonds2D(int32_t action, int32_t asymCount, int32_t bondClass);
// The bond edits of the display into the model's bond list and the current
// model record, while the display holds the model's atoms alone (false,
// nothing stored, with symmetry copies shown): a model bond whose pair the
// display shows deleted leaves the list, the other model bonds stay in
// their order with their orders, and the drawn pairs the list lacks follow
// as single bonds; hydrogen bonds stay on the display.
bool StoreDisplayBondsInModel2D();
// The current model record exists (slot CurrentModel of ZubiModel), so
// that the tools may store into it.
bool HasCurrentModelRecord();

// The per-species label counters (AtomLabelCounters 1..18) from the model:
// each the largest label number of its species' atoms (the recorded one or
// the number that ends its label).
void UpdateLabelCounters();
// Gives every picked atom species s (1..18): a new label of the species
// (next number), its colour and radius, on the model atom and on every
// item of it (hidden items stay hidden, deleted ones deleted); the model
// record is stored. false for a species outside the cell content.
bool ChangeSpecies2D(int32_t s);

// Marks every displayed atom whose label is the typed name (normalised:
// blanks dropped, one leading capital) with a cross; a warning when none.
void FindAtom2D(const std::string& name);

} // namespace vek
