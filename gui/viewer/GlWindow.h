// The viewer window: its record, the GL context on the drawing area, the
// view, the scene and model drawing, picking, menus, and the services the
// core reaches through the table installed by InstallViewer.
#pragma once

#include "gui/viewer/ViewerMath.h"
#include "gui/viewer/ViewerModel.h"
#include "gui/viewer/ViewerMenus.h"
#include "platform/GlxContext.h"

#include <gtk/gtk.h>

#include <array>
#include <string>
#include <vector>

namespace vek {

struct Measurement {
    int32_t count = 0;
    std::array<int32_t, 4> model{}, atom{};
    float value = 0; // Å for a distance, degrees for an angle
};

// One OpenGL light of the viewer; the third of the window's lights is the
// ambient light, whose colour is its diffuse one.
struct ViewerLight {
    bool enabled = true;
    std::array<float, 4> diffuse{}, specular{}, position{};
};
// Light 1, light 2 and the ambient light as a new window has them.
std::array<ViewerLight, 3> DefaultLights();

struct GlWindow {
    GlWindow(int w, int h);
    GtkWidget* drawingArea = nullptr;
    int32_t currentModel = 0, fitState = 0;
    float aspect = 0, zoom = 1.0f;
    double slabDepth = 1.0;
    float fogDensity = 0.3f;
    int32_t cylinderSlices = 8, height = 0, width = 0, smoothLines = 1;
    bool clipOn = false, orthographic = true, showCell = true, showGrid = false, fogOn = false;
    int32_t gridDivisions = 5, gridStipple = 255;
    int32_t mouseX = 0, mouseY = 0;
    float viewSize = 1.0f;
    std::array<double, 3> viewShift{}, pan{};
    Quat spinQuat{0, 0, 0, 1}, viewQuat{0, 0, 0, 1};
    Matrix4 rotation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Matrix4 homeRotation = rotation;
    int32_t modelCount = 0;
    std::array<float, 6> cell{};
    int32_t symOpCount = 0;
    std::string spaceGroup;
    double stickRadius = 0, maxElementScale = 1.0, bondRadiusFactor = 0.65f;
    bool showBondOrders = false;
    int32_t shellTransparency = 0;
    std::array<float, 301> elementScale;
    std::array<std::array<double, 3>, 8> cellCorners{}, cellCornersNorm{};
    Matrix3 orthMatrix{}, fracMatrix{};
    std::array<double, 3> mapBoxCentre{};
    std::array<double, 4> clipFront{0, 0, 1, 0}, clipBack{0, 0, -1, 0};
    int32_t showInset = 1, showAxisLabels = 1, insetSize = 0;
    std::array<float, 3> cellColour{1, 1, 0}, mapBoxColour{0, 0.8f, 0.8f}, centreColour{0, 1, 1};
    std::array<float, 3> measureColour{1, 0.5f, 0}; // measurement lines and values
    std::array<float, 4> hbondColour{1.0f, 0.85f, 0.0f, 1.0f}, contactColour{0.5f, 0.5f, 1.0f, 1.0f};
    std::array<float, 4> backgroundColour{0, 0, 0, 1}, gradientColour1{0.1f, 0.1f, 0.3f, 1}, gradientColour2{0.6f, 0.6f, 0.8f, 1};
    int32_t backgroundType = 0;
    std::array<ViewerLight, 3> lights = DefaultLights();
    // Coordination polyhedra shaded with per-vertex normals (0 per face).
    bool normalsPerVertex = false;
    bool showMapBox = false, showMapCentre = false, stereoOn = false;
    int32_t stereoMode = 0;
    std::array<double, 3> mapBoxSize{};
    float mapRadius = 10.0f;
    std::array<std::array<double, 3>, 8> mapBoxCorners{}, mapBoxCornersNorm{};
    std::array<double, 3> insetOrigin{};
    std::array<std::array<double, 3>, 3> insetAxes{};
    unsigned fontBase = 0, gradientTexture = 0, marbleTexture = 0;
    int32_t growFragmentOn = 0, hbondsOn = 0, contactsOn = 0, deleteHangingOn = 0;
    std::vector<Measurement> measurements;
    double projectionScale = 1.0;
    GlxContext context;
    bool selectionArmed = false;
    std::array<float, 4> rubberBand{};
};

// The viewer window (null when none) and its record.
GtkWidget* ViewerWindow();
// The viewer's window record when it holds a model; otherwise null, after
// "Sorry. No models loaded." over the window when there is one.
GlWindow* ViewerWithModels();
GlWindow* ViewerGlWindow();
// Keeps the window's position in the settings line (not when negative).
void StoreViewerPosition();
extern int mouseMode;

// Installs the viewer's services in the core.
void InstallViewer();

void SetCellCorners(GlWindow& w);
// Map-box corners: centre (fractional) and edges (Å) with the cell's angles.
void SetMapBoxCorners(GlWindow& w, double u, double v, double t, double A, double B, double C);
void RefreshView(GlWindow& w, bool force);
// Fits the scene cube around the box from lo to hi (Cartesian).
void FitSceneToPoints(GlWindow& w, const std::array<double, 3>& lo, const std::array<double, 3>& hi);
void ViewAlongDirection(GlWindow& w, char code, bool redraw);
void RedrawViewer(GlWindow& w);
// Clear colour or gradient of the background type; with save the type
// becomes the configured default (settings line).
void ApplyBackground(GlWindow& w, bool save);
// Loads the window's lights, the ambient colour and the specular material
// into its context, then redraws.
void ReloadLights(GlWindow& w);
// Forgets the remembered viewer settings and closes the viewer (a new
// project starts).
void ForgetViewerSettings();
void DrawFrame(GlWindow& w);
void PushViewerStatus(const char* text);
void PruneMeasurements(GlWindow& w);
void ZoomPanStep(GlWindow& w, double amount, int axis);
void RotateStep(GlWindow& w, int n, int axis);
bool HandleViewerKey(guint key, guint state, GlWindow& w);
void MousePress(int x, int y, int button, bool control, bool shift);
void MouseRelease(int x, int y, int button);
void MouseMotion(int x, int y, int button);

struct PickHit {
    int kind = 0, model = 0, item = 0;
};
// Pick at (x, y) (origin bottom left) over width x height pixels.
std::vector<PickHit> PickObjects(int x, int y, GlWindow& w, bool atomsOnly, bool multiple, int width, int height,
                                 bool& found);
bool OnClickSelect(int x, int y, GlWindow& w, bool atomsOnly);
bool OnRightClickPick(int x, int y, GlWindow& w);
void OnCentreClick(int x, int y, GlWindow& w);
// The view glides in 20 steps until the atom lies in its centre; the
// atom's name goes on the status bar.
void CentreViewOnAtom(GlWindow& w, const ViewerAtom& atom);
std::array<double, 2> ScreenToView(const GlWindow& w, int x, int y);
// 1 and 3 cross, 2 move, 4 zoom, 5 wait, other kinds the default arrow.
void SetViewerCursor(int kind);
void OnRectangleSelect(int x, int y, int width, int height, GlWindow& w);
// Clears the three selections of one model (0-based) when it is loaded.
void ClearModelSelection(int model);
// Selects in the first model exactly the atoms of the 0-based indices.
void SetSelectionFromList(const std::vector<int>& atoms);

// For tests and snapshots: draws one frame into the back buffer and reads
// it back (RGB rows bottom first, 3 bytes a pixel, no padding).
std::vector<unsigned char> RenderAndReadFrame(GlWindow& w);
// Window position (origin bottom left) of an atom in the last frame's view.
bool ProjectAtom(GlWindow& w, int model, int atom, double& x, double& y);
// Sample counts the last probe found, and the label texts of the Undo and
// Redo actions.
const std::vector<int>& ProbedSampleCounts();
// The pixel formats of the probed sample counts (same order).
const std::vector<int>& ProbedSampleFormats();
void SetProbedSamples(const std::vector<int>& counts, const std::vector<int>& formats);
// Line 12 of the configuration: probed, enabled, samples, pixel format.
void StoreMultisampleLine(int probed, int enabled, int samples, int format);
std::string ActionLabel(const char* name);
bool ActionSensitive(const char* name);
// Status bar text on top.
std::string ViewerStatusText();

} // namespace vek
