// The snapshot of the viewer's display settings that the preferences
// save when they open and restore on Cancel, and the viewer's small
// shared services (cell translation codes, indexed names, markup text
// extents, map information lines).
#pragma once

#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerModel.h"

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace vek {

struct GlWindow;

struct ModelDisplaySettings {
    bool shown = true, labelAll = false;
    int32_t style = 4, ligandStyle = -1;
    bool packed = false;
    std::array<float, 3> packLevels{0.1f, 0.1f, 0.1f};
    int32_t packFit = 1;
    bool showHydrogens = true, showWaters = false;
    int32_t colourMode = 0;
    bool surfaceShown = false;
    std::array<float, 3> labelColour{1, 1, 1};
    float labelOffsetX = 0, labelOffsetY = 0;
    std::vector<PolyhedronStyle> polyhedronStyles;
    // The model's species rows of its colour table when the record was
    // taken (empty: the record's configuration colours stand for them).
    std::vector<std::array<float, 4>> speciesColours;
};

struct SurfaceDisplaySettings {
    bool visible = true;
    float level = 1.0f;
    std::array<float, 4> colour{0.8f, 0.8f, 1.0f, 1.0f};
    int32_t transparency = 50;
};

struct DisplaySettings {
    // Drawing.
    int32_t smoothLines = 1, stereoMode = 0;
    bool orthographic = true;
    double maxElementScale = 1.0;
    std::array<float, 301> elementScale{};
    double bondRadiusFactor = 0.65;
    bool showBondOrders = false;
    int32_t shellTransparency = 0;
    // Colours.
    std::array<float, 4> backgroundColour{}, gradientColour1{}, gradientColour2{}, hbondColour{}, contactColour{};
    std::array<float, 3> mapBoxColour{}, measureColour{}, cellColour{};
    // Scene.
    int32_t backgroundType = 0, showInset = 1, showAxisLabels = 1;
    bool showCell = true, clipOn = false, fogOn = false;
    double slabDepth = 1.0;
    float fogDensity = 0.3f;
    bool stereoOn = false, showGrid = false;
    int32_t gridStipple = 255, gridDivisions = 5;
    // The configuration's species colours (colour index = species code - 1),
    // which the models take for their atoms.
    std::array<std::array<float, 4>, 358> speciesColours{};
    // Lights 1 and 2 and the ambient light; polyhedra shaded per vertex.
    std::array<ViewerLight, 3> lights = DefaultLights();
    bool normalsPerVertex = false;
    // Multisampling switch and sample-count choice of the configuration.
    int32_t multisampleOn = 0, sampleChoice = 0;
    // The configured web-browser command.
    std::string browser;
    // Maps and surfaces.
    float mapRadius = 10.0f;
    std::array<double, 3> mapBoxCentre{};
    std::array<SurfaceDisplaySettings, 5> surfaces;
    // Models.
    std::array<ModelDisplaySettings, 5> models;
};

// The snapshot the preferences take when they open.
extern DisplaySettings SavedDisplaySettings;

// The window's, the models' and the configuration's current settings.
DisplaySettings CaptureDisplaySettings(const GlWindow& w);
void SaveDisplaySettings(const GlWindow& w);
// Applies a record (null: the saved snapshot); the packing of a loaded
// model is sent back through the core only when it differs. Returns the
// number of models whose packing was sent.
int ApplyDisplaySettings(GlWindow& w, const DisplaySettings* record);

// Species colour index i (0..357) becomes colour (r, g, b) in the
// configuration (alpha 1) and in the colour table of every loaded model.
void SetSpeciesColour(int index, float r, float g, float b);

// Closes the viewer and opens it again (in the rendering mode the
// configuration now asks for), showing the core's model slots it showed.
void ReopenViewerWithModels();

// Of code mod 1000 the hundreds, tens and units digits, each less 5.
std::array<int, 3> DecodeCellTranslation(int code);
// The text, "_" and n with at least two digits.
std::string FormatIndexedName(const std::string& text, int n);
void SetIdentityMatrix(double m[16]);
// Pixel extents (x, y, width, height) of a Pango markup text in a font.
std::array<int, 4> MeasureMarkupText(const GlWindow& w, const std::string& font, const std::string& markup);
// One line of the map information text in blue; mode 1 starts the text
// (fixed, precision 3), mode 3 switches to scientific notation with
// precision 12; modes 2 and 3 end with a blank, the others with a new
// indented line.
void AppendMapInfoLine(std::ostringstream& out, const std::string& text, int mode);

} // namespace vek
