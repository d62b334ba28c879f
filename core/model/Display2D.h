// The 2D structure display of the workbench's graphics area: its state
// record, the view (window, projection, fit, turns), the set-up of the
// display list from the current model and the two entries every procedure
// uses: ResetModelDisplay2D after the model changed, DrawModel2D to paint it.
//
// Display list. Items 1..N, N = DisplayAtomCount + ExtraPointCount + 9, live
// in the display set Molcom (core/data/Molcom.h):
//   DisplayXYZ     McXyz (3, N)        display coordinates (Å, screen frame:
//                                      x right, y up, z towards the viewer)
//   DisplayPixels  McPixel (3, N)      pixel x, pixel y, pixel radius
//   DisplayRadius  McRadius            drawing radius (Å); <= 0 hides the item
//   DisplayColour  McColumn13 (int)    colour index of the drawing service
//   DrawOrder      McOrder             items sorted farthest first
//   DisplayStyle   McColour            drawing style 1..8 of the item
//   DisplayMarks   McColumn7 (2, N)    pick marks
//   DisplayLabel   McLabel (16)        label text
//   LabelShown     McLabelShown        1 = the label may be drawn
//   LabelPixels    McLabelAnchor (2,N) label anchor (pixels)
//   ParentAtom     McParent            model atom of the item
//   DisplaySymCode McSymmetry          operator x 1000 + packed translation
//   DisplayBonds   McBonds (3, BondCount)    item i, item j, kind
//   AsymBonds      McColumn9 (3, AsymBondCount)
// Items 1..AsymAtomCount are the model's atoms, then symmetry copies up to
// DisplayAtomCount, then ExtraPointCount construction points (the eight
// cell corners first: a, b, c, origin, a+b, a+c, b+c, a+b+c), then nine
// map-box points. The species of every item is kept here (ItemSpecies).
//
// Pixels: with p = 1 - z / ViewingDistance,
//   px = nint((x / p + PlotOffsetX) PlotScaleX),
//   py = DeviceRect bottom - nint((y / p + PlotOffsetY) PlotScaleY),
//   radius = nint(r / p PlotScaleX), nint rounding halves away from zero.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// The empty limits every fit starts from.
inline constexpr float kEmptyLimitLow = 99999.0f;
inline constexpr float kEmptyLimitHigh = -99999.0f;
// No perspective: p = 1 to single precision for every z.
inline constexpr float kNoPerspective = 9.0e33f;

struct Display2DBlock {
    // ---- device and window ----
    std::array<int32_t, 4> DeviceRect{};     // left, top, right, bottom (pixels); set by the GUI
    std::array<int32_t, 4> LastDeviceRect{}; // copy taken by the last view set-up
    int32_t DeviceWidth = 0, DeviceHeight = 0;
    std::array<float, 4> ViewLimits{kEmptyLimitLow, kEmptyLimitLow, kEmptyLimitHigh, kEmptyLimitHigh};
    std::array<float, 4> ViewWindow{};       // xmin, ymin, xmax, ymax shown (Å)
    float UnitsPerPixelX = 0, UnitsPerPixelY = 0;
    int32_t ViewChange = 0;                  // mode handed to the next redraw
    // ---- counts ----
    int32_t DisplayAtomCount = 0;
    int32_t ExtraPointCount = 0;
    int32_t AsymAtomCount = 0;
    int32_t BondCount = 0;
    int32_t AsymBondCount = 0;
    int32_t ExtraBondCount = 0;
    int32_t BondCapacity = 0;
    // ---- switches ----
    int32_t ShowAllAtoms = 0;      // 1: items without species are fitted and drawn
    int32_t ShowHydrogens = 0;     // 1: hydrogens drawn
    int32_t ShowContacts = 0;      // 1: bonds of kind 3 drawn dotted
    int32_t HydrogenSpeciesIndex = 0; // the hydrogen species of the content (0: none)
    int32_t KeepLabelPositions = 0;
    int32_t ShowBondTypes = 0, ShowObjects2D = 0, TestModelShown = 0, TestLabelsShown = 0;
    int32_t ExcludedTailCount = 0;
    int32_t Display2DOn = 0;       // 0: the redraw does nothing (the GUI sets 1)
    int32_t QuickRedraw = 0;
    int32_t LabelSelectionActive = 0;
    int32_t MarkedRingsOn = 0;
    int32_t ZMatrixMode = -1;      // > 0 while a new atom is placed by internal coordinates
    int32_t ZRefAtom1 = 0, ZRefAtom2 = 0; // reference atoms (display items) of the new atom
    int32_t PendingCentralAtom = 0; // display item clicked as the centre of a polyhedron (0 none)
    // The polygon drawn by the user (pixels; at most 99 vertices, closed by
    // a repeat of the first, ended by a negative x or the end of the lists).
    std::vector<int32_t> PolygonX, PolygonY;
    float ZArcStart = 0;           // direction of the reference bond at ZRefAtom1 (radians)
    float ZBondAngle = 120.0f;     // bond angle (degrees)
    int32_t FitExtraPoints = 0;    // 1: construction points count in the fit and their bonds are drawn
    int32_t MarkPeaks = 0;
    int32_t LabelMode = 0;         // 0 no labels; 1 labels without highlight dots; other: labels
    int32_t CurrentStyle = 0;      // 1..8: Wires, Rods, Simple, Sticks & Balls, Bubbles, Shading, Van der Waals, Ellipsoids
    int32_t RunStyleFlag = 0;
    int32_t AtomRadiusMode = 1;    // 1 DisplayRadius, 2 scaled by B, 3 r.m.s. displacement
    float DepthMin = 0, DepthMax = 0;
    // ---- map, box and comparison model ----
    int32_t MapModelPointCount = 0, MapMode = 0, MapPointCount = 0;
    int32_t MapViewCode = 1;       // orientation code the map display keeps for the reset
    std::vector<Vec3f> MapDisplayXYZ; // map points of the section (chart layer)
    int32_t BoxState = -1;
    float BoxHalfWidth = 2.0f;
    std::array<float, 3> BoxCentre{10000.0f, 10000.0f, 10000.0f};
    int32_t DisplayKind = 0;       // 2: the comparison model moves with the display
    int32_t TestAtomCount = 0;
    std::vector<Vec3f> TestModelXYZ;
    std::vector<Vec3f> TestModelFractional;
    std::vector<std::array<int32_t, 2>> TestModelPixels;
    std::vector<std::array<int32_t, 2>> TestLinks; // pairs of comparison atoms joined by a dotted line
    int32_t TestLinkCount = 0;
    std::vector<int32_t> TestMatch;      // per model atom: matched comparison atom (0 none)
    std::vector<int32_t> TestSpecies;    // per comparison atom
    std::vector<std::string> TestLabels; // per comparison atom, 16 characters
    std::vector<int32_t> TestDrawn;      // per comparison atom: drawn as matched
    // ---- packing ----
    std::array<int32_t, 3> PackCells{1, 1, 1};   // cells shown along a, b, c (1..3)
    std::array<float, 3> PackMargin{0, 0, 0};    // fraction of a cell shown beyond them
    int32_t PackedDisplay = 0;                   // 1 while the list holds generated copies
    std::vector<Vec3f> DisplayFractional;        // fractional position of each item after growth
    // ---- selections and overlays ----
    std::vector<int32_t> SelectionList; // items selected by the user
    // Per displayed atom after the labelled peaks were accepted: its new
    // model number (atom i at [i - 1]), -99.9 for a dropped peak.
    std::vector<float> Renumbering;
    int32_t SelectionCount = 0;
    std::vector<int32_t> PickMarkList;      // items with a "+" mark
    std::vector<int32_t> SelectedLabelList; // items whose labels show while LabelMode is 0
    std::vector<std::array<int32_t, 3>> ModelBondTable; // item i, item j, special bond type
    std::string CornerText = std::string(80, ' ');
    int32_t CornerTextWidth = 0;
    int32_t DottedBondCount = 0;
    int32_t TrialChartPoints = 0;
    // ---- bond being drawn by the depth-ordered pass ----
    int32_t CurrentBond = 0, BondKind2D = 0;
    std::array<float, 2> BondStart{}, BondEnd{};
    float BondTaper = 0, BondHalfWidth = 0;
    // ---- reset bookkeeping ----
    int32_t StyleAccepted = 0, ResetStyle = 0;
    int32_t CentroCopy = 0, AcentricP1Flag = 0;
    // ---- orientation ----
    Mat3f ViewRotation = Mat3f::Identity(); // display = ViewRotation x crystal Cartesian
    float StepAngle = 0;           // degrees
    float StepAxis = 0;            // 0 none, 1 x, 2 y, 3 z, 4 free axis
    float FreeAxisIndex = 0;       // 1..10
    std::array<Vec3f, 10> FreeAxes{};
    std::array<float, 2> ModelCentre2D{};
    float ViewingDistance = kNoPerspective;
    std::array<float, 3> AxesCentre{};
    Mat3f PrincipalAxes = Mat3f::Identity(); // eigenvectors (columns) in ascending order of spread
    std::array<float, 3> PrincipalValues{};  // second moments (Å²), ascending
    Vec3f ViewingVector{0, 0, 1};            // direction of least spread, display frame
    std::array<float, 3> DrawingSteps{0.5f, 0.5f, 0.5f}; // min(0.5, 3 Å / edge) along a, b, c
    // Five colour indices from the GUI's first palette index p: p+15 down to
    // p+11 on a light background (switch 0), p+4 up to p+8 otherwise.
    std::array<int32_t, 5> PaletteSlots{};
    // ---- thermal ellipsoids of the display list (per item, 1-based: [i - 1]) ----
    float EllipsoidProbability = 0.5f;       // probability the drawn surface encloses
    float EllipsoidScale = 1.5382f;          // s: radius (in r.m.s. units) of that probability
    std::vector<Mat3f> EllipsoidMatrix;      // A / s² (Å⁻²): the surface xᵀ E x = 1 is drawn
    std::vector<Mat3f> EllipsoidAxes;        // principal axes, one unit vector per column
    std::vector<Vec3f> EllipsoidRadii;       // r.m.s. displacements along the axes (Å)
    std::vector<int32_t> ThermalMode;        // 2: drawn isotropic after a failed check
    std::vector<int32_t> MadeIsotropic;      // 1: the check turned the atom isotropic in this call
    std::vector<float> OuterRadius;          // twice the species radius (Å)
    std::vector<int32_t> AtomColour;         // copy of the colour given by the display list
    int32_t KeepPosition = 0;                // 1: the model is not moved into the cell
    // The trace display's pending points (fractional) and the bonds between
    // them (points numbered from 1), made atoms of the model by the next
    // display list while TraceMode is 1.
    int32_t TraceMode = 0;
    std::vector<Vec3f> PendingTracePoints;
    std::vector<std::array<int32_t, 3>> PendingTraceBonds;
    std::array<float, 6> ModelExtent{99.0f, 99.0f, 99.0f, -99.0f, -99.0f, -99.0f}; // min, max fractional
    int32_t ModelAtomsShown = 0;
    int32_t LabelsFixed = 0;
    // Per model atom ([i - 1]): the relabelling mark (5 or +50 for a
    // selected atom, 4 or +40 for a single one, 100 above 10), cleared when
    // the display list centres the model.
    std::vector<int32_t> AtomMarks;
    // Per display entry ([i - 1]): the label's position relative to the
    // graphics area (0..1 across, 0..1 up), reset by the display list.
    std::vector<std::array<float, 2>> LabelOffsets;
    // Default view: tilt angle (degrees), axis (-vx, vy) and 4.0, 1.0, 0.
    std::array<float, 6> ViewAngles{0, 0, 0, 4.0f, 1.0f, 0};
    // Drawing transformation of the last InitDrawingAtoms: tilt (degrees,
    // from the sine of the viewing vector's angle with z, negative below
    // the xy plane), the axis (vy, -vx, 0) and 4.0, 1.0.
    std::array<float, 6> DrawingTransform{0, 0, 0, 0, 4.0f, 1.0f};
    char LatticeLetter = 'p';
    // Species legend handed to the GUI by InitModelDisplay while the switch
    // is positive (2 once sent): species count and atomic numbers.
    int32_t LegendSwitch = 1;
    int32_t LegendSpeciesCount = 0;
    std::vector<int32_t> LegendAtomicNumbers;
    std::vector<int32_t> LegendCellCounts;   // atoms of each species in the unit cell
    int32_t DisplayOperatorCount = 0;        // operators, doubled in a centrosymmetric group
    int32_t PeakSpecies = 19;
    // Symbol of the peak species (slot 19 of the species symbols, beyond
    // the crystal data's 18): "Pk" once InitModelDisplay ran, blank before.
    std::string PeakSymbol = std::string(4, ' ');
    // ---- plot transform ----
    float PlotScaleX = 0, PlotScaleY = 0, PlotOffsetX = 0, PlotOffsetY = 0;
    float MeanAtomPixelRadius = 0;
    // ---- colours and graphics-area metrics ----
    int32_t BackgroundColour = 0, ForegroundColour = 1;
    int32_t ColourBase = 15;       // colour of atomic number Z: ColourBase + Z
    int32_t AreaWidth = 0, AreaHeight = 0;
    float FontHeight = 0;
    // ---- per item ----
    std::vector<int32_t> ItemSpecies;    // species of each item (1-based: ItemSpecies[i - 1]); 0 none
    std::vector<float> ModelRadius;      // work radii of the depth-ordered pass
    std::vector<int32_t> BondedFlags;    // per item: a drawn bond joins it

    void Reset();
};
extern Display2DBlock Display2D;

// What the redraw and the reset read of other parts of the program. The run
// driver and the procedures fill it; the defaults draw the model.
struct Display2DInputsBlock {
    int32_t RunFlag = 0;              // run flag of the reflection counts
    int32_t MapModelSwitch = 1;       // 0: a map-derived model becomes the current model at a reset
    int32_t PeakModelCount = 0;       // positive: the reset shows the model as "Sticks & Balls"
    int32_t PlotAreaState = -1;       // 0 once a plot manager has drawn in the graphics area
    int32_t ProcedureCharts = 0;      // 2: the graphics area belongs to the procedure's charts
    int32_t ProcedureKind = 0;        // 0 ab initio, 1 molecular replacement
    int32_t ReplacementModelView = 1; // 0: molecular replacement shows chart 6 instead of the model
    void Reset() { *this = Display2DInputsBlock{}; }
};
extern Display2DInputsBlock Display2DInputs;

// Services of other subsystems that the display calls when installed; an
// unset service is skipped (see docs/PENDING.md).
struct Display2DHooksBlock {
    std::function<void(int32_t)> RedrawTrialChart;
    std::function<void(int32_t, int32_t)> DrawProgressPlot;
    std::function<void()> DrawContourSection2D;
    std::function<void()> CentreMapSection2D;
    std::function<void()> ModelFromMapPoints;
    std::function<void()> DrawGeometryObjects2D;
    std::function<void(int32_t)> ShowMarkedAtomRings;
    std::function<void(int32_t, int32_t, int32_t, int32_t)> DrawShadedDisc; // x, y, radius, colour
    // count, colour, level, levels, x, y (pixels of the polygon)
    std::function<void(int32_t, int32_t, int32_t, int32_t, const int32_t*, const int32_t*)> FillShadedPolygon;
    // A dashed segment (2 pixels on, 2 off) of the main window's batch
    // drawing; dotted lines stand in while it is unset.
    std::function<void(int32_t, int32_t, int32_t, int32_t, int32_t)> DrawDashedSegment;
    // The contour map's redraw: true when the contour view is on and drew
    // the area instead of the model.
    std::function<bool()> ContourView;
    // The contour map's settings back to their start (InitModelDisplay).
    std::function<void()> ContourReset;
    void Reset() { *this = Display2DHooksBlock{}; }
};
extern Display2DHooksBlock Display2DHooks;

// The Cartesian frame of the display list: x along a, z along c*
// (CrystalData.orthMatrixAX, fractional to Å), which InitModelDisplay sets
// from the cell.
const Mat3f& DisplayOrthMatrix();
const Mat3f& DisplayFracMatrix();
// The frame's matrices of a cell (a, b, c in Å, angles in degrees): M⁻¹
// rows (1/a, -cos γ/(a sin γ), a* cos β*), (0, 1/(b sin γ), b* cos α*),
// (0, 0, c*), and M its inverse by cofactors.
void DisplayCellMatrices(const float cell[6], Mat3f& orth, Mat3f& frac);

// ---- display list access (items numbered from 1) ----
int32_t DisplayItemCount(); // DisplayAtomCount + ExtraPointCount + 9
Vec3f ItemXYZ(int32_t i);
void SetItemXYZ(int32_t i, const Vec3f& v);
float ItemRadius(int32_t i);
int32_t ItemSpeciesOf(int32_t i);
int32_t ItemColour(int32_t i);
int32_t ItemStyle(int32_t i);
// Hydrogen for the drawing: species 1 while species 1 is hydrogen.
bool ItemIsHydrogen(int32_t i);
// Hidden hydrogen: a hydrogen while hydrogens are not shown.
bool ItemIsHiddenHydrogen(int32_t i);

// ---- view window, projection and fit ----
// Mode 1: turns every coordinate set by M and re-sorts DrawOrder; mode 2:
// widens ViewLimits by the turned items without changing a coordinate.
void TransformDisplayList2D(const Mat3f& m, int32_t mode);
// Centres the model in x, y and sets ViewLimits to its projected extent.
void FitViewWindow2D();
// Window set-up from ViewLimits and DeviceRect: 0 keep the window, 2 the
// limits as they are, 4 widen the limits only, 5 wide margin, other modes
// 1/20 margins. A device rectangle without area leaves everything as it is.
void SetViewWindow2D(int32_t mode);
void ResetView2D();
// Modes 1-4 pan, 5 zoom out, 6 zoom in, by percent of the window.
void ZoomView2D(int32_t mode, float percent);
void SetPlotTransform2D(float& xmin, float& ymin, float& xmax, float& ymax, float aspect);
void ProjectDisplayList2D();

// ---- turning and orienting ----
void RotateView2D(Mat3f& m);
void TurnView2D(int32_t angle, int32_t axis, Mat3f& m);
void ComposeViewRotation2D(const Mat3f& m);
void AxisAngleMatrix(const Vec3f& u, float angle, Mat3f& q);
// The same about a unit axis u, given the cosine c and sine s of the angle.
void RotationAboutUnitAxis(const Vec3f& u, float c, float s, Mat3f& q);
// 1..3 principal axes, 4..6 along a, b, c, 7 normal to the selected atoms.
void OrientAlongAxis2D(int32_t code);
void OrientView2D(Mat3f& m, int32_t code);

// The twelve edges of the cell frame as pairs of corners, in the corner
// numbering of AddCellCornerAtoms.
inline constexpr std::array<std::array<int, 2>, 12> CellEdgeTable{
    {{1, 4}, {1, 5}, {1, 6}, {2, 4}, {2, 5}, {2, 7}, {3, 4}, {3, 6}, {3, 7}, {8, 5}, {8, 6}, {8, 7}}};

// ---- display set-up of the current model ----
// Display state of a new model: every atom visible in the current style,
// the drawing order 1..N, one cell unpacked, the drawing steps and frame of
// the cell, the lattice, the hydrogen species, the switches of a new model
// and the species legend (SendSpeciesLegend).
void InitModelDisplay();
// While LegendSwitch is positive: the species names ("@" between the
// 12-character names) and symbols ("@" between the 4-character symbols,
// first letter upper case) go to the GUI's table (selectors 0 and 1 with
// the species count), the atomic numbers and the atoms of each species in
// the unit cell with the symbols; the switch becomes 2.
void SendSpeciesLegend();
// The display list of the current model (atoms 1..AtomCounts.AtomCount of
// Atomi): Cartesian positions in the display frame, species, labels,
// drawing order, colour (ColourBase + Z, peaks 2), radius (species radius
// / 3), symmetry code 1555 and source atom where not yet set, then the
// cell frame. The model is first moved by whole cells so that its centre
// lies in -0.5..1.5 on each axis (not with KeepPosition). Mode 1 also
// computes the thermal ellipsoids: an anisotropic atom that fails the
// check (singular, not positive definite, r.m.s. displacement above 2 Å)
// is reported, drawn from its B and made isotropic in the model. A mode of
// 1 or more writes a moved or isotropic model back into the current
// model record; without model records it first makes the kept model the
// working one (SaveModelFigures mode 2) when the kept model holds atoms.
void FillDisplayList(int32_t mode);
// With TraceMode 1 the display list first makes the pending trace points
// atoms n+1.. of the model (species 1, B 3, height 100, site factor 1) and
// appends their bonds to the model's bond list (indices moved by n); what
// does not fit is counted on the listing. The pending lists are emptied.
void AppendPendingTraceAtoms();
// The display list (mode 15: without ellipsoids), centred on its atoms and
// viewed along their principal axes, with the display bonds: the stored
// bonds of the model (ICONN; order 0 shown as 1) or, when none were ever
// built (count -1), those the species-pair search finds, which then become
// the model's ICONN; the frame bonds after them.
void FillDisplayListWithBonds(int32_t mode);
// The display bonds less the frame's become the model's ICONN (as far as
// the shared list holds them).
void StoreDisplayBonds();
// The view angles of a viewing vector.
std::array<float, 6> DefaultViewAngles(const Vec3f& v);
// The centring of FillDisplayList alone (with its write-back for mode > 0).
void ShiftModelIntoCell(int32_t mode);
// The ellipsoid scale s of a probability p (p <= 0.975 by a polynomial).
float EllipsoidScaleOf(float p);
// The display ellipsoid of entry i (a model atom) from its B, the ball
// radius standing in for U <= 1e-7: matrix diag(1/U) / s², radii sqrt(U).
void IsotropicEllipsoid(int32_t i);
// The checked ellipsoid of model atom atom from its fractional tensor Uf:
// on success tensor becomes the inverse of M Uf Mᵀ (not scaled by s), with
// the r.m.s. radii and unit axes (columns); on failure the atom turns
// isotropic as in AnisoFallback, isotropic is set to 1 and false returned.
bool AnisoEllipsoid(int32_t atom, Mat3f& tensor, Vec3f& radii, Mat3f& axes, int32_t& isotropic);
// The warning "Problems with anisotropic thermal parameters of atom ...",
// thermal mode 2, made-isotropic 1 and the ellipsoid diag(1/U) of the B.
void AnisoFallback(int32_t atom, Mat3f& tensor, Vec3f& radii, Mat3f& axes);
// Stored anisotropic terms (β11, 2β12, 2β13, β22, 2β23, β33) of every
// displayed model atom from its display ellipsoid, undoing the scale
// exactly; an item hidden by a negative radius gets zeros.
void EllipsoidMatricesToParameters(std::vector<std::array<float, 6>>& terms);
// Mode 1 rebuilds the display list from the atom list (crystal Cartesian
// coordinates, labels, species, radii, colours), with the model's bonds as
// display bonds and the cell box after the atoms.
void BuildBondTable(int32_t mode);
// The cell frame after the display atoms: the eight corners (a, b, c,
// origin, a+b, a+c, b+c, a+b+c) and a point every 2.5 Å strictly inside
// each of the twelve edges, as pseudo-atoms (ExtraPointCount; colour 5,
// radius 0.01, no species), joined by bonds of order 0 reserved at the end
// of the bond table (row MolcomCapacity2 - r for the r-th, ExtraBondCount),
// a blank row below them. With PackedDisplay set the frame is repeated over
// PackCells along each axis as far as the list and the table hold it. A
// full list stops the frame where it is.
void AddCellCornerAtoms();
// Fractional positions of the frame points of the last AddCellCornerAtoms.
const std::vector<Vec3f>& CellFramePoints();
// Copies the reserved frame bonds after the BondCount bonds in use.
void AppendReservedBonds();
// Mode 1: second-moment tensor of the shown atoms about their centroid
// AxesCentre, eigenvalues ascending with their eigenvectors, the viewing
// vector (least spread) and every item centred on AxesCentre. n = atoms
// used (0: nothing computed).
void MoleculePrincipalAxes(int32_t& n, int32_t mode);
// The drawing state after the model changed: first turn of the view from
// the viewing vector (not for mode 99) and DrawingTransform, the drawing
// order 1..n over the atoms and frame points, style 4 and radius 0.22 Å
// for items that have none; every mode but 2 rebuilds the display bonds
// from the model's bond list (RebuildDrawingBonds).
void InitDrawingAtoms(int32_t mode);
// The drawing transformation of a viewing vector (see DrawingTransform).
std::array<float, 6> DrawingTransformOf(const Vec3f& v);
// The display bonds from the model's bond list (Atomi.AtBondList): each
// bond (i, j, order) in order, an order 0 made 1 in the list itself (kind 2
// for a double bond, a negative order as it is, else 1: kinds 3-5 are
// contacts and highlighted bonds to the drawing), taken
// when both atoms are display atoms (1..DisplayAtomCount), i has a species
// code and j a positive one, up to the capacity less the reserved frame
// bonds, which follow; the asymmetric unit's copy (AsymBonds) is the same.
void RebuildDrawingBonds();
// InitDrawingAtoms, then the display bonds rebuilt from the species-pair
// bond ranges of the crystal data; mode 1 also copies them to AsymBonds.
void InitDrawingWithBonds(int32_t mode);
// Bond count and the six end coordinates of every bond into the display
// set's bond-end table.
void PackBondCoordinates();

// ---- display list: asymmetric unit, symmetry growth and cell packing ----
// Cuts the list back to its first n items (the asymmetric unit), rebuilt
// from the atom list with the asymmetric unit's bonds.
void ShowAsymmetricUnit2D(int32_t n);
// Grows the list by the space-group operators and packs PackCells cells
// with PackMargin along each axis (duplicates within 0.1 Å dropped); cell
// flag 1 first passes every atom through operator 1; bond mode 0 or other
// selects the quiet bond rebuild 2 or 3.
void GrowAndPack2D(int32_t cellFlag, int32_t bondMode);
// Moves a fractional position into 0..1 (1 itself stays) by whole cells,
// counting the steps in the translation.
void ReduceIntoCell(Vec3f& x, std::array<int32_t, 3>& t);
// The same into -m..1+m, m = PackMargin of each axis.
void ReduceIntoCellWithMargin(Vec3f& x, std::array<int32_t, 3>& t);
// Clears the pick marks and puts the labels back under their atoms.
void ClearSelection2D();

// ---- the two entries of the procedures ----
// Brings the display up to date after the model changed: cell metric, bond
// table, principal axes, fitted view, styles, redraw. style: only styles 1
// and 3 are taken; keep != 0 keeps every item's style.
void ResetModelDisplay2D(int32_t style, int32_t keep);
// Repaints the display; viewChange as SetViewWindow2D.
void DrawModel2D(int32_t viewChange);

// ---- drawing passes ----
void DrawDepthOrdered2D(int32_t clear, int32_t perItemStyles);
// The labels of the shown entries, their anchors laid out from the pixels
// unless kept (the display's label pass, for drawings over other content).
void DrawAtomLabels2D();
void DrawAtomSymbol2D(int32_t style, int32_t item, int32_t x, int32_t y, int32_t r, int32_t colour);
void DrawBond2D();
// "Rods" (2) and "Van der Waals" (7): shaded rods and balls in the depth
// picture; the spheres refit the view when ViewChange is set.
void DrawRods2D(int32_t clear);
void DrawSpheres2D(int32_t clear);
// The directions of a, b, c, 30 pixels long, in the lower left corner.
void DrawAxesTriad2D();
// While a new atom is placed by internal coordinates: the distance, angle
// and torsion marks about the new atom (the last display atom) and its two
// reference atoms, and the model's bonds.
void DrawConstructionOverlay2D();
// The map box (set up on its first call from BoxCentre and BoxHalfWidth)
// with a star at its centre.
void DrawMapBox2D();

// ---- displacement ellipsoids ("Ellipsoids" style) ----
// Matrix E of the 50 % surface x' E x = 1 of a model atom (Cartesian) and
// its principal directions; false for an atom the arrays do not hold.
bool AtomEllipsoid(int32_t atom, Mat3f& e, std::array<Vec3f, 3>& axes);
// The point of the surface x' E x = 1 in the direction of v.
Vec3f EllipsoidSurfacePoint(const Vec3f& v, const Mat3f& e);
// C = M R M⁻¹ of the operator of a symmetry code (1555 form) in the
// display frame; the identity for operator 1 or one the group lacks.
Mat3f SymmetryCodeCartesian(int32_t code);
// T <- C T Cᵀ and v <- C v for the image of the code.
void SymmetryImageTensor(Mat3f& t, int32_t code);
void SymmetryImageVector(Vec3f& v, int32_t code);
// T <- Q T Qᵀ; to the view: Q = ViewRotation.
void RotateTensor(Mat3f& t, const Mat3f& q);
void RotateTensorToView(Mat3f& t);
// The inverse by cofactors; false (inverse untouched) for |det| < 1e-15.
bool InvertMatrix3(const Mat3f& a, Mat3f& inverse);
// The display frame's pair of matrices, one from the other.
void InvertOrthogonalisation();
void OrthogonalisationFromInverse();
// Moves BondEnd (item A, the farther end) and BondStart (item B) onto the
// ellipsoids of their atoms; hydrogen ends are left alone.
void BondEndsOnEllipsoids(int32_t itemA, int32_t itemB, float fA, float fB);
// Silhouette, front halves of the principal ellipses and the axes of an
// item's ellipsoid at its pixel (x, y).
void DrawEllipsoid2D(int32_t item, int32_t x, int32_t y, int32_t colour);

// Stable sort of DrawOrder positions first..last by the depth z of their
// items: farthest first, or nearest first; equal depths keep their order.
void SortDrawOrderByDepth(int32_t first, int32_t last, bool nearestFirst);

// Eigenvalues (unsorted) and eigenvectors (columns) of a symmetric matrix.
void SymmetricEigen3(const Mat3d& t, double values[3], Mat3d& vectors);

// Nearest integer, halves away from zero, kept within the int32 range.
int32_t Nint2D(float x);

} // namespace vek
