#include "gui/viewer/DisplaySettings.h"

#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerInterface.h"
#include "core/viewer/ViewerServices.h"
#include "gui/toolkit/UiBuilder.h"
#include "gui/viewer/BlobSurface.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerMenus.h"
#include "gui/workbench/ProgramConfig.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <iomanip>

namespace vek {

DisplaySettings SavedDisplaySettings;


DisplaySettings CaptureDisplaySettings(const GlWindow& w) {
    DisplaySettings d;
    d.smoothLines = w.smoothLines;
    d.stereoMode = w.stereoMode;
    d.orthographic = w.orthographic;
    d.maxElementScale = w.maxElementScale;
    d.elementScale = w.elementScale;
    d.bondRadiusFactor = w.bondRadiusFactor;
    d.showBondOrders = w.showBondOrders;
    d.shellTransparency = w.shellTransparency;
    d.backgroundColour = w.backgroundColour;
    d.gradientColour1 = w.gradientColour1;
    d.gradientColour2 = w.gradientColour2;
    d.hbondColour = w.hbondColour;
    d.contactColour = w.contactColour;
    d.mapBoxColour = w.mapBoxColour;
    d.measureColour = w.measureColour;
    d.cellColour = w.cellColour;
    d.backgroundType = w.backgroundType;
    d.showInset = w.showInset;
    d.showAxisLabels = w.showAxisLabels;
    d.showCell = w.showCell;
    d.clipOn = w.clipOn;
    d.fogOn = w.fogOn;
    d.slabDepth = w.slabDepth;
    d.fogDensity = w.fogDensity;
    d.stereoOn = w.stereoOn;
    d.showGrid = w.showGrid;
    d.gridStipple = w.gridStipple;
    d.gridDivisions = w.gridDivisions;
    for (std::size_t i = 0; i < d.speciesColours.size(); ++i) {
        const ConfigColour& c = ViewerConfig.colours[16 + i];
        d.speciesColours[i] = {c.r, c.g, c.b, c.a};
    }
    d.lights = w.lights;
    d.normalsPerVertex = w.normalsPerVertex;
    d.multisampleOn = ViewerConfig.viewerSettings[1];
    d.sampleChoice = ViewerConfig.viewerSettings[2];
    d.browser = ViewerConfig.browser;
    d.mapRadius = w.mapRadius;
    d.mapBoxCentre = w.mapBoxCentre;
    for (std::size_t k = 0; k < 5; ++k) {
        const SurfaceObject& s = ModelSurfaces[k];
        d.surfaces[k] = {s.visible, s.level, {s.colour[0], s.colour[1], s.colour[2], 1.0f}, s.transparency};
        const ViewerModel& m = ViewerModels[k];
        ModelDisplaySettings& r = d.models[k];
        r.shown = m.shown;
        r.labelAll = m.labelAll;
        r.style = m.style;
        r.ligandStyle = m.ligandStyle;
        r.packed = m.packed;
        r.packLevels = m.packLevels;
        r.packFit = m.packFit;
        r.showHydrogens = m.showHydrogens;
        r.showWaters = m.showWaters;
        r.colourMode = m.colourMode;
        r.surfaceShown = m.surfaceShown;
        r.labelColour = m.labelColour;
        r.labelOffsetX = m.labelOffsetX;
        r.labelOffsetY = m.labelOffsetY;
        r.polyhedronStyles = m.polyhedronStyles;
        if (m.inUse) r.speciesColours.assign(m.colourTable.begin(), m.colourTable.begin() + 358);
    }
    return d;
}

void SaveDisplaySettings(const GlWindow& w) { SavedDisplaySettings = CaptureDisplaySettings(w); }

int ApplyDisplaySettings(GlWindow& w, const DisplaySettings* record) {
    const DisplaySettings& d = record ? *record : SavedDisplaySettings;
    const bool writeConfig = !ViewerConfig.configFile.empty();
    // Drawing and colours.
    w.smoothLines = d.smoothLines;
    w.stereoMode = d.stereoMode;
    w.orthographic = d.orthographic;
    w.maxElementScale = d.maxElementScale;
    w.elementScale = d.elementScale;
    w.bondRadiusFactor = d.bondRadiusFactor;
    w.backgroundColour = d.backgroundColour;
    w.gradientColour1 = d.gradientColour1;
    w.gradientColour2 = d.gradientColour2;
    w.hbondColour = d.hbondColour;
    w.contactColour = d.contactColour;
    ViewerConfig.background = d.backgroundType;
    // Species colours: only those that changed since the record was taken
    // go back, so a model's own colours are left alone otherwise.
    for (std::size_t i = 0; i < d.speciesColours.size(); ++i) {
        const ConfigColour& c = ViewerConfig.colours[16 + i];
        const auto& r = d.speciesColours[i];
        if (c.r != r[0] || c.g != r[1] || c.b != r[2] || c.a != r[3]) {
            SetSpeciesColour(static_cast<int>(i), r[0], r[1], r[2]);
            ViewerConfig.colours[16 + i].a = r[3];
            for (std::size_t k = 0; k < 5; ++k)
                if (ViewerModels[k].inUse && d.models[k].speciesColours.size() == d.speciesColours.size())
                    ViewerModels[k].colourTable[i] = d.models[k].speciesColours[i];
        }
    }
    const auto line = ViewerConfig.viewerSettings;
    if (line[1] != d.multisampleOn || line[2] != d.sampleChoice) {
        StoreMultisampleLine(line[0], d.multisampleOn, line[2], line[3]);
        StoreMultisampleLine(line[0], d.multisampleOn, d.sampleChoice, line[3]);
    }
    // Scene.
    w.backgroundType = d.backgroundType;
    w.showInset = d.showInset;
    w.showAxisLabels = d.showAxisLabels;
    w.showBondOrders = d.showBondOrders;
    w.mapBoxColour = d.mapBoxColour;
    w.measureColour = d.measureColour;
    w.cellColour = d.cellColour;
    if (w.showCell != d.showCell) {
        SetToggleState(ViewerAction("View Cell Edges"), d.showCell, true);
        w.showCell = d.showCell;
        RefreshView(w, true);
    }
    w.clipOn = d.clipOn;
    w.fogOn = d.fogOn;
    w.slabDepth = d.slabDepth;
    w.fogDensity = d.fogDensity;
    w.stereoOn = d.stereoOn;
    w.showGrid = d.showGrid;
    w.gridStipple = d.gridStipple;
    w.gridDivisions = d.gridDivisions;
    w.shellTransparency = d.shellTransparency;
    // The browser command (configuration line 2).
    if (ViewerConfig.browser != d.browser) {
        ViewerConfig.browser = d.browser;
        if (writeConfig) ViewerConfig.ReplaceConfigLine(2, d.browser);
    }
    w.mapRadius = d.mapRadius;
    w.mapBoxCentre = d.mapBoxCentre;
    // Surfaces: their settings back, the colour opaque.
    for (std::size_t k = 0; k < 5; ++k) {
        SurfaceObject& s = ModelSurfaces[k];
        s.visible = d.surfaces[k].visible;
        s.level = d.surfaces[k].level;
        s.colour = d.surfaces[k].colour;
        s.colour[3] = 1.0f;
        s.transparency = d.surfaces[k].transparency;
    }
    // Models; the first slot's style becomes the style of new models.
    ViewerDefaults.newModelStyle = d.models[0].style;
    int repacked = 0;
    for (std::size_t k = 0; k < 5; ++k) {
        ViewerModel& m = ViewerModels[k];
        const ModelDisplaySettings& r = d.models[k];
        m.shown = r.shown;
        m.labelAll = r.labelAll;
        m.style = r.style;
        m.ligandStyle = r.ligandStyle;
        if (m.packed != r.packed || m.packLevels != r.packLevels || m.packFit != r.packFit) {
            m.packed = r.packed;
            m.packLevels = r.packLevels;
            m.packFit = r.packFit;
            if (m.inUse && ViewerGlWindow() == &w) {
                UpdateViewerModel(static_cast<int>(k) + 1);
                ++repacked;
            }
        }
        m.showHydrogens = r.showHydrogens;
        m.showWaters = r.showWaters;
        m.colourMode = r.colourMode;
        if (m.surfaceShown != r.surfaceShown) m.surfaceBuilt = false;
        m.surfaceShown = r.surfaceShown;
        m.labelColour = r.labelColour;
        m.labelOffsetX = r.labelOffsetX;
        m.labelOffsetY = r.labelOffsetY;
        if (r.polyhedronStyles.size() == m.polyhedronStyles.size()) m.polyhedronStyles = r.polyhedronStyles;
    }
    if (writeConfig) {
        ViewerConfig.SaveColourSettings();
        ViewerConfig.SaveSettingsLine();
    }
    w.lights = d.lights;
    w.normalsPerVertex = d.normalsPerVertex;
    ReloadLights(w);
    ApplyBackground(w, false);
    return repacked;
}

void ReopenViewerWithModels() {
    GlWindow* w = ViewerGlWindow();
    if (!w)
        return;
    const int count = std::min(w->modelCount, 5);
    std::array<std::string, 5> names;
    for (int k = 0; k < count; ++k)
        names[static_cast<std::size_t>(k)] = ViewerModels[static_cast<std::size_t>(k)].name;
    GtkWidget* top = ViewerWindow();
    const std::string title = top && gtk_window_get_title(GTK_WINDOW(top)) ? gtk_window_get_title(GTK_WINDOW(top)) : "";
    CloseViewer();
    CreateViewer();
    SetViewerTitle(title);
    for (int n = 1; n <= count; ++n) {
        if (ViewerModelSlots(n).Atoms.empty())
            continue;
        SetModelFileName(names[static_cast<std::size_t>(n - 1)], n);
        UpdateViewerModel(n);
    }
}

void SetSpeciesColour(int index, float r, float g, float b) {
    if (index < 0 || index >= 358)
        return;
    ViewerConfig.colours[16 + static_cast<std::size_t>(index)] = {r, g, b, 1.0f};
    for (ViewerModel& m : ViewerModels) {
        if (!m.inUse)
            continue;
        auto& c = m.colourTable[static_cast<std::size_t>(index)];
        c[0] = r;
        c[1] = g;
        c[2] = b;
    }
}

std::array<int, 3> DecodeCellTranslation(int code) {
    const int c = ((code % 1000) + 1000) % 1000;
    return {c / 100 - 5, (c / 10) % 10 - 5, c % 10 - 5};
}

std::string FormatIndexedName(const std::string& text, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "_%02d", n);
    return text + buf;
}

void SetIdentityMatrix(double m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

std::array<int, 4> MeasureMarkupText(const GlWindow& w, const std::string& font, const std::string& markup) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w.width, 1), std::max(w.height, 1));
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string(font.c_str());
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_markup(layout, markup.c_str(), -1);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    pango_font_description_free(desc);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return {logical.x, logical.y, logical.width, logical.height};
}

void AppendMapInfoLine(std::ostringstream& out, const std::string& text, int mode) {
    if (mode == 1) {
        out.str("");
        out.clear();
        out << std::fixed << std::right << std::setprecision(3);
    } else if (mode == 3) {
        out << "\n\n" << std::scientific << std::right << std::setprecision(12);
    } else {
        out << "\n\n";
    }
    out << "<span foreground=\"blue\">" << text << "</span>" << (mode / 2 ? " " : "\n   ");
}

} // namespace vek
