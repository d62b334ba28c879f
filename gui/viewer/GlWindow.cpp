#include "gui/viewer/GlWindow.h"

#include "core/viewer/ViewerMaps.h"
#include "gui/viewer/MapSurfaces.h"

#include "gui/viewer/CentroidsWindow.h"
#include "gui/viewer/InfoDialog.h"
#include "gui/viewer/PreferencesWindow.h"
#include "core/gui_bridge/ProjectActions.h"
#include "gui/viewer/ViewerFiles.h"
#include "gui/viewer/SphereDialog.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/viewer/Pictures.h"
#include "gui/viewer/GeometryTool.h"
#include "gui/viewer/ModelLists.h"
#include "gui/viewer/MeasurementDrawing.h"
#include "gui/viewer/TraceDrawing.h"
#include "gui/viewer/HoverReadout.h"
#include "gui/viewer/BlobSurface.h"
#include "core/util/Text.h"

#include "gui/viewer/DrawingPrimitives.h"

#include "core/viewer/ModelOperations.h"
#include "core/viewer/UndoHistory.h"
#include "gui/toolkit/UiBuilder.h"
#include "gui/viewer/ViewerMenus.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/Artwork.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/UpdateCheck.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <cairo.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vek {

int mouseMode = -1;

namespace {

GtkWidget* viewerWindow = nullptr;

// Snapshot mode: the core's picture of the current structure.
struct SnapshotState {
    bool on = false, ending = false;
    std::string name = " ";
    int width = 200, height = 200;
} snapshot;
void EndSnapshotMode(bool saved, const std::string& message);
std::vector<int> probedSamples;
std::vector<int> probedConfigIds;
guint greetingTimer = 0;
bool contextFailureReported = false;
bool rubberBandArmed = false, mouseMoved = false;
int pressX = 0, pressY = 0;

GlWindow* RecordOf(GtkWidget* widget) {
    if (!widget) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    return top ? static_cast<GlWindow*>(g_object_get_data(G_OBJECT(top), "glwindow")) : nullptr;
}

Display* XDisplayOf(GtkWidget* w) { return GDK_DISPLAY_XDISPLAY(gtk_widget_get_display(w)); }
int XScreenOf(GtkWidget* w) { return GDK_SCREEN_XNUMBER(gtk_widget_get_screen(w)); }

bool MakeCurrent(GlWindow& w) { return MakeGlxCurrent(w.context); }

void WriteMultisampleLine(int probed, int enabled, int samples, int format) {
    ViewerConfig.viewerSettings = {probed, enabled, samples, format};
    char buf[280];
    std::snprintf(buf, sizeof buf, "%d %d %d %d", probed, enabled, samples, format);
    if (!ViewerConfig.configFile.empty()) ViewerConfig.ReplaceConfigLine(12, buf);
}

// Sample counts offered by the screen. A probe that finds some replaces
// the lists and records itself in line 12; one that finds none leaves both.
void RunMultisampleProbe() {
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return;
    const MultisampleOffer offer =
        ProbeMultisampleConfigs(GDK_DISPLAY_XDISPLAY(d), GDK_SCREEN_XNUMBER(gdk_screen_get_default()));
    if (offer.sampleCounts.empty()) return;
    probedSamples = offer.sampleCounts;
    probedConfigIds = offer.fbConfigIds;
    const auto& line = ViewerConfig.viewerSettings;
    WriteMultisampleLine(1, line[1], line[2], line[3]);
}

// ---- drawing primitives ----

// Unit spheres per level of detail, compiled once per context into
// display lists; a sphere is one scaled call.
std::map<int, GLuint> sphereLists;

void Sphere(double radius, int slices) {
    GLint compiling = 0, mode = GL_RENDER;
    glGetIntegerv(GL_LIST_INDEX, &compiling);
    glGetIntegerv(GL_RENDER_MODE, &mode);
    // Mesa's selection mode does not take these lists: pick passes draw
    // the sphere itself.
    if (compiling || mode != GL_RENDER) {
        DrawSphere(slices, false, radius);
        return;
    }
    GLuint& list = sphereLists[SphereSlices(slices)];
    if (!list) {
        list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        DrawSphere(slices, false, 1.0);
        glEndList();
    }
    glPushMatrix();
    glScaled(radius, radius, radius);
    glCallList(list);
    glPopMatrix();
}

void SetMaterial(const float* rgba) {
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, rgba);
}

bool Drawable(const ViewerModel& m, const ViewerAtom& a) {
    if (a.excluded || a.hidden || a.species < 0) return false;
    if (a.element == 1 && !m.showHydrogens) return false;
    if (a.isWater && !m.showWaters) return false;
    return true;
}

bool BondDrawable(const ViewerModel& m, const ViewerBond& b, int& i, int& j) {
    i = std::abs(b.atomI) - 1;
    j = std::abs(b.atomJ) - 1;
    const int n = static_cast<int>(m.atoms.size());
    if (i < 0 || j < 0 || i >= n || j >= n) return false;
    return Drawable(m, m.atoms[static_cast<std::size_t>(i)]) && Drawable(m, m.atoms[static_cast<std::size_t>(j)]);
}

// hetero: the ligand bonds of the macromolecule styles, lines 5 wide for
// ligand style 3, the atoms' marks left as they are.
void DrawBondLines(ViewerModel& m, GlWindow& w, bool names, const std::vector<ViewerBond>* list = nullptr, bool hetero = false) {
    const std::vector<ViewerBond>& bonds = list ? *list : m.bonds;
    glDisable(GL_LIGHTING);
    if (w.smoothLines) {
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    if (!hetero)
        for (auto& a : m.atoms) a.bondDrawn = m.style >= 3;
    glLineWidth(hetero ? (m.ligandStyle == 3 ? 5.0f : 1.5f) : m.style == 2 ? 5.0f : 1.5f);
    for (std::size_t b = 0; b < bonds.size(); ++b) {
        int i = 0, j = 0;
        if (!BondDrawable(m, bonds[b], i, j)) continue;
        ViewerAtom& ai = m.atoms[static_cast<std::size_t>(i)];
        ViewerAtom& aj = m.atoms[static_cast<std::size_t>(j)];
        ai.bondDrawn = aj.bondDrawn = 1;
        float ci[4], cj[4];
        const int ri = AtomColour(m, ai, ci), rj = AtomColour(m, aj, cj);
        if (names) glLoadName(static_cast<GLuint>(b));
        glBegin(GL_LINES);
        glColor4fv(ci);
        glVertex3fv(ai.pos.data());
        if (ri != rj) {
            float mid[3];
            for (int k = 0; k < 3; ++k) mid[k] = 0.5f * (ai.pos[static_cast<std::size_t>(k)] + aj.pos[static_cast<std::size_t>(k)]);
            glVertex3fv(mid);
            glColor4fv(cj);
            glVertex3fv(mid);
        }
        glVertex3fv(aj.pos.data());
        glEnd();
    }
    glLineWidth(1.5f);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
}

// Along local z: one cylinder, or two or three thin ones for double,
// aromatic and triple bonds; caps at the ends unless skipped.
void DrawMultipleBond(int slices, bool skipStart, bool skipEnd, int order, double length, double radius) {
    const double d = 1.1 * radius, thin = 0.7 * radius;
    glPushMatrix();
    if (order == 2 || order == 5) {
        glTranslated(0, -d, 0);
        DrawCylinderSide(slices, thin, length);
        glTranslated(0, 2 * d, 0);
        DrawCylinderSide(slices, thin, length);
    } else if (order == 3) {
        glTranslated(-d, 0, 0);
        DrawCylinderSide(slices, thin, length);
        glTranslated(d, -1.73 * d, 0);
        DrawCylinderSide(slices, thin, length);
        glTranslated(d, 1.73 * d, 0);
        DrawCylinderSide(slices, thin, length);
    } else {
        DrawCylinderSide(slices, radius, length);
    }
    if (!skipStart) Sphere(radius, slices);
    glTranslated(0, 0, length);
    if (!skipEnd) Sphere(radius, slices);
    glPopMatrix();
}

void DrawBondSticks(ViewerModel& m, GlWindow& w, const std::vector<ViewerBond>* list = nullptr) {
    const double r = w.bondRadiusFactor * w.stickRadius;
    for (auto& a : m.atoms) a.bondDrawn = (m.style == 4 || m.style == 5);
    if (m.style == 6) return;
    glEnable(GL_LIGHTING);
    SetMaterial(m.bondColour.data());
    for (const ViewerBond& b : list ? *list : m.bonds) {
        int i = 0, j = 0;
        if (b.atomI - 1 < 0) break;
        if (!BondDrawable(m, b, i, j)) continue;
        ViewerAtom& ai = m.atoms[static_cast<std::size_t>(i)];
        ViewerAtom& aj = m.atoms[static_cast<std::size_t>(j)];
        const std::array<double, 3> from{ai.pos[0], ai.pos[1], ai.pos[2]}, to{aj.pos[0], aj.pos[1], aj.pos[2]};
        float ci[4], cj[4];
        const int ri = AtomColour(m, ai, ci), rj = AtomColour(m, aj, cj);
        const int order = w.showBondOrders ? b.order : 1;
        // The plane of a multiple bond: a further neighbour of either atom.
        std::array<double, 3> ref{0, 0, 0};
        if (order > 1) {
            auto neighbour = [&](const ViewerAtom& a, int other) {
                for (int k = 0; k < a.neighbourCount; ++k) {
                    const int n = a.neighbours[static_cast<std::size_t>(k)];
                    if (n != other && n >= 0 && n < m.atomCount) {
                        const auto& p = m.atoms[static_cast<std::size_t>(n)].pos;
                        return std::array<double, 3>{p[0], p[1], p[2]};
                    }
                }
                return std::array<double, 3>{0, 0, 0};
            };
            ref = neighbour(ai, j);
            if (std::sqrt(ref[0] * ref[0] + ref[1] * ref[1] + ref[2] * ref[2]) < 1e-9) ref = neighbour(aj, i);
        }
        Matrix4 frame;
        double length = 0;
        // Zero-length bonds have no direction: skipped.
        if (!BondFrameMatrix(from, to, ref, frame, length)) continue;
        glPushMatrix();
        glTranslated(from[0], from[1], from[2]);
        glMultMatrixd(frame.data());
        SetMaterial(ci);
        if (ri == rj) {
            DrawMultipleBond(w.cylinderSlices, ai.bondDrawn, aj.bondDrawn, order, length, r);
        } else {
            DrawMultipleBond(w.cylinderSlices, ai.bondDrawn, true, order, length / 2, r);
            glTranslated(0, 0, length / 2);
            SetMaterial(cj);
            DrawMultipleBond(w.cylinderSlices, true, aj.bondDrawn, order, length / 2, r);
        }
        glPopMatrix();
        ai.bondDrawn = aj.bondDrawn = 1;
    }
}

// kind 0 ball, 1 van der Waals, 2 rod, 3 thermal
void DrawAtomBalls(ViewerModel& mdl, GlWindow& w, int kind, bool ellipsoids, bool names) {
    ViewerModel& m = mdl;
    // Detail from the largest size of the kind, the projection scale and
    // the zoom: small or distant atoms cost fewer triangles.
    const double largest = kind == 0 ? mdl.maxBallRadius : kind == 1 ? mdl.maxVdwSize : kind == 2 ? mdl.maxStickRadius : mdl.maxThermalRadius;
    double unrounded = largest * 300 / w.projectionScale;
    if (kind != 2) unrounded *= w.maxElementScale;
    const int detail = std::max(6, static_cast<int>(w.zoom > 1 ? w.zoom * unrounded : unrounded));
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        ViewerAtom& a = m.atoms[i];
        if (!Drawable(m, a)) continue;
        if (kind != 1 && a.bondDrawn && !names) continue;
        float c[4];
        AtomColour(m, a, c);
        SetMaterial(c);
        const int e = (a.element - 1 >= 0 && a.element - 1 <= 111) ? a.element - 1 : 111;
        const double size = kind == 0 ? a.ballRadius : kind == 1 ? a.vdwSize : kind == 2 ? a.rodRadius : a.thermalRadius;
        const double radius = kind == 2 ? size * w.bondRadiusFactor : size * w.elementScale[static_cast<std::size_t>(e)];
        if (names) glLoadName(static_cast<GLuint>(i));
        glPushMatrix();
        glTranslatef(a.pos[0], a.pos[1], a.pos[2]);
        if (ellipsoids && a.element != 1) {
            // Principal sections darkened, then the shell.
            const double t = a.ellipsoidScaleDraw * w.elementScale[static_cast<std::size_t>(e)];
            float dark[4] = {c[0], c[1], c[2], 0.8f};
            DarkenColour(dark);
            float shell[4] = {c[0], c[1], c[2], static_cast<float>(100 - w.shellTransparency) / 100.0f};
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glMultMatrixf(a.ellipsoidMatrix.data());
            SetMaterial(dark);
            const double r = t / 0.003 > 5 ? t + 0.0015 : t;
            const auto& ax = a.ellipsoidAxes;
            glPushMatrix();
            glScalef(ax[0], ax[1], 1);
            glRotatef(90, 0, 0, 1);
            DrawDisc(detail, r, 0.006);
            glPopMatrix();
            glPushMatrix();
            glScalef(1, ax[1], ax[2]);
            glRotatef(90, 0, 1, 0);
            DrawDisc(detail, r, 0.006);
            glPopMatrix();
            glPushMatrix();
            glScalef(ax[0], 1, ax[2]);
            glRotatef(90, 1, 0, 0);
            DrawDisc(detail, r, 0.006);
            glPopMatrix();
            SetMaterial(shell);
            glScalef(ax[0], ax[1], ax[2]);
            Sphere(t, detail);
            glDisable(GL_BLEND);
        } else {
            Sphere(radius, detail);
        }
        glPopMatrix();
    }
}

void DrawAtomDots(ViewerModel& m, GlWindow& w, bool skipBonded) {
    const int list = std::clamp(static_cast<int>(w.zoom / w.projectionScale), 2, 20);
    for (ViewerAtom& a : m.atoms) {
        if (!Drawable(m, a) || (skipBonded && a.bondDrawn)) continue;
        float c[4];
        AtomColour(m, a, c);
        SetMaterial(c);
        glPushMatrix();
        glTranslatef(a.pos[0], a.pos[1], a.pos[2]);
        glScalef(1.0f / w.zoom, 1.0f / w.zoom, 1.0f / w.zoom);
        glCallList(static_cast<GLuint>(list));
        glPopMatrix();
    }
}

// Hydrogen bonds ('H'), short contacts ('W') or other links as dashed
// lines in their colour; a line to a hidden atom is not drawn.
void DrawDashedBonds(const ViewerModel& m, const GlWindow& w, const std::vector<ViewerBond>& bonds, char key) {
    if (bonds.empty()) return;
    const std::array<float, 4> colour = key == 'H' ? w.hbondColour : key == 'W' ? w.contactColour : std::array<float, 4>{0.3f, 0.3f, 1.0f, 1.0f};
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x00FF);
    glDisable(GL_LIGHTING);
    glColor4fv(colour.data());
    glBegin(GL_LINES);
    for (const ViewerBond& b : bonds) {
        const int i = std::abs(b.atomI) - 1, j = std::abs(b.atomJ) - 1;
        if (i < 0 || j < 0 || i >= static_cast<int>(m.atoms.size()) || j >= static_cast<int>(m.atoms.size())) continue;
        if (!Drawable(m, m.atoms[static_cast<std::size_t>(i)]) || !Drawable(m, m.atoms[static_cast<std::size_t>(j)])) continue;
        glVertex3fv(m.atoms[static_cast<std::size_t>(i)].pos.data());
        glVertex3fv(m.atoms[static_cast<std::size_t>(j)].pos.data());
    }
    glEnd();
    glEnable(GL_LIGHTING);
    glDisable(GL_LINE_STIPPLE);
}

// Ligands and waters of the macromolecule styles, by the ligand style,
// in the colours of the atoms' species.
void DrawHeteroGroups(ViewerModel& m, GlWindow& w) {
    if (m.ligandStyle <= 0 && !m.showWaters) return;
    const int mode = m.colourMode;
    if (m.colourMode >= 5) m.colourMode = 0;
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    auto group = [&](std::size_t i) -> const ViewerAtom& {
        const int g = i < m.atomGroup.size() ? m.atomGroup[i] : static_cast<int>(i);
        return g >= 0 && g < static_cast<int>(m.atoms.size()) ? m.atoms[static_cast<std::size_t>(g)] : m.atoms[i];
    };
    auto markNonLigands = [&](bool onlyClear) {
        for (std::size_t i = 0; i < m.atoms.size(); ++i)
            if (!onlyClear || !m.atoms[i].bondDrawn) m.atoms[i].bondDrawn = group(i).isLigand ? 0 : 1;
    };
    switch (m.ligandStyle) {
    case 1: case 2: case 3:
        for (auto& a : m.atoms) a.bondDrawn = m.ligandStyle == 2 ? 1 : a.bondDrawn;
        DrawBondLines(m, w, false, &m.ligandBonds, true);
        markNonLigands(m.ligandStyle != 2);
        DrawAtomDots(m, w, true);
        break;
    case 4: case 5:
        for (auto& a : m.atoms) a.bondDrawn = 1;
        DrawBondSticks(m, w, &m.ligandBonds);
        markNonLigands(m.ligandStyle == 4);
        DrawAtomBalls(m, w, m.ligandStyle == 4 ? 2 : 0, false, false);
        break;
    default:
        // Only the waters get balls.
        for (std::size_t i = 0; i < m.atoms.size(); ++i) m.atoms[i].bondDrawn = group(i).isWater ? 0 : 1;
        DrawAtomBalls(m, w, 0, false, false);
        break;
    }
    m.colourMode = mode;
    if (m.style == 7) DrawDashedBonds(m, w, m.ligandLinkBonds, 'M');
}

void DrawModel(ViewerModel& m, GlWindow& w) {
    glDisable(GL_BLEND);
    if (m.style >= 9 && !m.residues.empty()) {
        DrawResidueTrace(m, w, false, -1);
        DrawResidueLinks(m, w);
        DrawHeteroGroups(m, w);
        if (w.hbondsOn) DrawDashedBonds(m, w, m.hBonds, 'H');
        if (w.contactsOn) DrawDashedBonds(m, w, m.shortContacts, 'W');
        if (m.polyhedraShown) DrawPolyhedra(m, w);
        return;
    }
    // The backbone styles fall back to the chain trace without bonds, and
    // to Stick and Balls without backbone bonds (permanently).
    if (m.style >= 7 && m.bonds.empty() && !m.traceBonds.empty()) m.style = 8;
    if (m.style >= 7 && m.backboneBonds.empty() && !(m.style == 8 && !m.traceBonds.empty())) {
        m.style = 4;
        if (m.colourMode >= 5) m.colourMode = 0;
    }
    if (m.style == 7 || m.style == 8) {
        glEnable(GL_LIGHTING);
        glEnable(GL_NORMALIZE);
        glShadeModel(GL_SMOOTH);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        for (auto& a : m.atoms) a.bondDrawn = 0;
        DrawBondSticks(m, w, m.style == 7 ? &m.backboneBonds : &m.traceBonds);
        DrawHeteroGroups(m, w);
        if (w.hbondsOn) DrawDashedBonds(m, w, m.hBonds, 'H');
        if (w.contactsOn) DrawDashedBonds(m, w, m.shortContacts, 'W');
        if (m.polyhedraShown) DrawPolyhedra(m, w);
        return;
    }
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    switch (m.style) {
    case 0: case 2: DrawBondLines(m, w, false); DrawAtomDots(m, w, true); break;
    case 1:
        DrawBondLines(m, w, false);
        for (auto& a : m.atoms) a.bondDrawn = 0;
        DrawAtomDots(m, w, false);
        break;
    case 3: DrawBondSticks(m, w); DrawAtomBalls(m, w, 2, false, false); break;
    case 4:
        DrawBondSticks(m, w);
        for (auto& a : m.atoms) a.bondDrawn = 0;
        DrawAtomBalls(m, w, 0, false, false);
        break;
    case 5:
        for (auto& a : m.atoms) a.bondDrawn = 0;
        DrawAtomBalls(m, w, 0, true, false);
        DrawBondSticks(m, w);
        break;
    case 6: DrawAtomBalls(m, w, 1, false, false); break;
    default: break;
    }
    if (w.hbondsOn) DrawDashedBonds(m, w, m.hBonds, 'H');
    if (w.contactsOn) DrawDashedBonds(m, w, m.shortContacts, 'W');
    if (m.polyhedraShown) DrawPolyhedra(m, w);
}

void DrawModelSelection(ViewerModel& m, GlWindow& w) {
    if (m.style >= 9 && !m.residues.empty()) {
        DrawResidueTrace(m, w, true, -1);
        return;
    }
    if (m.selectedAtoms.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    const float highlight[4] = {1.0f, 0.8f, 1.0f, 0.4f};
    SetMaterial(highlight);
    const double extra = 0.2 / w.viewSize;
    for (const ViewerAtom& a : m.atoms) {
        if (!a.selected || a.excluded || a.hidden) continue;
        const double radius = m.style == 6 ? a.vdwSize : (m.style >= 4 ? a.ballRadius : w.bondRadiusFactor * a.rodRadius);
        glPushMatrix();
        glTranslatef(a.pos[0], a.pos[1], a.pos[2]);
        Sphere(radius + extra, 16);
        glPopMatrix();
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void SetProjection(GlWindow& w, double s) {
    const double h = 1.2 * s;
    if (w.orthographic) {
        if (w.aspect > 1) glOrtho(-h * w.aspect, h * w.aspect, -h, h, -10 * h, 10 * h);
        else glOrtho(-h, h, -h / w.aspect, h / w.aspect, -10 * h, 10 * h);
    } else {
        gluPerspective(60.0, w.aspect, 0.5 * h, 3 * h);
        gluLookAt(0.5, 0.5, 2 * h, 0, 0, 0, 0, 1, 0);
    }
    w.projectionScale = s;
}

void SetModelView(GlWindow& w, double eye) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(w.pan[0] + eye * 10 / std::max(w.width, 1), w.pan[1], -w.pan[2]);
    const double k = w.stickRadius * 200 * w.bondRadiusFactor / w.projectionScale;
    w.cylinderSlices = std::max(3, static_cast<int>(k * std::max<double>(w.zoom, 1)));
    glScalef(w.zoom, w.zoom, w.zoom);
    glMultMatrixd(w.rotation.data());
}

void ResizeGl(GlWindow& w, int width, int height) {
    if (!MakeCurrent(w)) return;
    if (height == 0) {
        height = 1;
        w.aspect = 1;
    } else {
        w.aspect = static_cast<float>(width) / static_cast<float>(height);
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SetProjection(w, 1);
    SetModelView(w, 0);
}

void ApplyLights(const GlWindow& w) {
    // Positions are given in eye coordinates.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (unsigned k = 0; k < 2; ++k) {
        const ViewerLight& l = w.lights[k];
        const GLenum light = k == 0 ? GL_LIGHT0 : GL_LIGHT1;
        if (l.enabled)
            glEnable(light);
        else
            glDisable(light);
        glLightfv(light, GL_DIFFUSE, l.diffuse.data());
        glLightfv(light, GL_SPECULAR, l.specular.data());
        glLightfv(light, GL_POSITION, l.position.data());
    }
    glPopMatrix();
    const float dark[4] = {0, 0, 0, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, w.lights[2].enabled ? w.lights[2].diffuse.data() : dark);
    glMaterialfv(GL_FRONT, GL_SPECULAR, w.lights[0].specular.data());
}

void LoadMarbleTexture(GlWindow& w);
void LoadGradientTexture(GlWindow& w);

void InitGlState(GlWindow& w) {
    glClearColor(w.backgroundColour[0], w.backgroundColour[1], w.backgroundColour[2], 1);
    glClearDepth(1);
    const float emission[4] = {0, 0, 0, 1};
    glMaterialf(GL_FRONT, GL_SHININESS, 100);
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glEnable(GL_LIGHTING);
    ApplyLights(w);
    glEnable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The atom dots: list i is a sphere of radius 0.03 / i.
    for (int i = 1; i <= 20; ++i) {
        glNewList(static_cast<GLuint>(i), GL_COMPILE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        Sphere(0.03 / i, i * i + 3);
        glEndList();
    }
    // 384 font lists, the first 255 filled from the X font.
    w.fontBase = glGenLists(384);
    if (w.fontBase) UseXFontLists(w.context, "-*-helvetica-bold-r-normal--12-*-*-*-*-*-*-*", w.fontBase, 0, 255);
    glListBase(w.fontBase);
    LoadMarbleTexture(w);
    if (w.backgroundType > 2) LoadGradientTexture(w);
}

// Text at a point of the current modelview, in the window's bitmap font.
void DrawText3D(GlWindow& w, const double* p, const char* text, const float* rgba) {
    if (!w.fontBase || !text) return;
    glColor4fv(rgba);
    glRasterPos3dv(p);
    glListBase(w.fontBase);
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
}

// A square RGB image as a linearly filtered 2D texture (made on first use).
void UploadRgbTexture(unsigned& name, int size, const std::vector<unsigned char>& rgb) {
    if (!name) glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 3, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

// The gradient of background types 3-6, painted with cairo.
void LoadGradientTexture(GlWindow& w) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 256, 256);
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_width(cr, 1);
    cairo_pattern_t* pattern = w.backgroundType == 4   ? cairo_pattern_create_linear(0, 0, 0, 256)
                               : w.backgroundType == 5 ? cairo_pattern_create_linear(0, 0, 256, 256)
                               : w.backgroundType == 6 ? cairo_pattern_create_radial(128, 128, 256.0 / 15, 145.0667, 110.9333, 256)
                                                       : cairo_pattern_create_linear(0, 0, 256, 0);
    cairo_pattern_add_color_stop_rgb(pattern, 0.1, w.gradientColour1[0], w.gradientColour1[1], w.gradientColour1[2]);
    cairo_pattern_add_color_stop_rgb(pattern, 0.9, w.gradientColour2[0], w.gradientColour2[1], w.gradientColour2[2]);
    cairo_set_source(cr, pattern);
    cairo_arc(cr, 128, 128, 256, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<unsigned char> rgb(256 * 256 * 3);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
            unsigned char* o = &rgb[static_cast<std::size_t>(3 * (256 * y + x))];
            o[0] = (px >> 16) & 0xFF;
            o[1] = (px >> 8) & 0xFF;
            o[2] = px & 0xFF;
        }
    cairo_surface_destroy(surface);
    UploadRgbTexture(w.gradientTexture, 256, rgb);
}

// The marble of atoms without a species: the viewer's own pattern of
// veins on grey.
void LoadMarbleTexture(GlWindow& w) {
    std::vector<unsigned char> rgb(64 * 64 * 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double v = 0.5 + 0.5 * std::sin(0.25 * x + 3.0 * std::sin(0.15 * y) + 1.5 * std::sin(0.09 * (x + y)));
            const auto c = static_cast<unsigned char>(150 + 90 * v);
            unsigned char* o = &rgb[static_cast<std::size_t>(3 * (64 * y + x))];
            o[0] = c;
            o[1] = c;
            o[2] = static_cast<unsigned char>(std::min(255, c + 12));
        }
    UploadRgbTexture(w.marbleTexture, 64, rgb);
}

void DrawBackgroundTexture(GlWindow& w) {
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBindTexture(GL_TEXTURE_2D, w.gradientTexture);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_POLYGON);
    glTexCoord2f(0, 0); glVertex3f(-1, -1, 1);
    glTexCoord2f(1, 0); glVertex3f(1, -1, 1);
    glTexCoord2f(1, 1); glVertex3f(1, 1, 1);
    glTexCoord2f(0, 1); glVertex3f(-1, 1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
}

void DrawBox(GlWindow& w, const std::array<std::array<double, 3>, 8>& c, const float* colour, bool smooth, bool labels) {
    glDisable(GL_LIGHTING);
    glPushMatrix();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (smooth) {
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
        glLineWidth(1.5f);
    }
    glColor3fv(colour);
    // Corner k: bit 0 along a, bit 1 along b, bit 2 along c. The strip
    // 1 0 3 2 5 4 7 6 1 0 in line mode draws the twelve edges.
    static const int order[] = {1, 0, 3, 2, 7, 6, 5, 4, 1, 0};
    glBegin(GL_QUAD_STRIP);
    for (int k : order) glVertex3dv(c[static_cast<std::size_t>(k)].data());
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (labels) {
        glDepthMask(GL_FALSE);
        glDisable(GL_DEPTH_TEST);
        const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1}, white[4] = {1, 1, 1, 1};
        glBegin(GL_LINES);
        glColor4fv(red); glVertex3dv(c[0].data()); glVertex3dv(c[1].data());
        glColor4fv(green); glVertex3dv(c[0].data()); glVertex3dv(c[2].data());
        glColor4fv(blue); glVertex3dv(c[0].data()); glVertex3dv(c[4].data());
        glEnd();
        DrawText3D(w, c[0].data(), "O", white);
        DrawText3D(w, c[1].data(), "a", red);
        DrawText3D(w, c[2].data(), "b", green);
        DrawText3D(w, c[4].data(), "c", blue);
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
    }
    glPopMatrix();
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
}

void DrawCell(GlWindow& w) {
    if (w.cell[0] <= 0) return;
    float colour[3] = {w.cellColour[0], w.cellColour[1], w.cellColour[2]};
    if (w.stereoOn && w.backgroundType < 2) AnaglyphColour(colour);
    DrawBox(w, w.cellCornersNorm, colour, w.smoothLines != 0, w.showAxisLabels != 0);
}

void DrawCellGrid(GlWindow& w) {
    const int a = std::max(w.gridDivisions, 1);
    if (w.gridStipple >= 1) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, static_cast<GLushort>(w.gridStipple & 0xFFFF));
    } else {
        glDisable(GL_LINE_STIPPLE);
    }
    glDisable(GL_LIGHTING);
    glColor3f(0.7f, 0.7f, 0.7f);
    auto norm = [&](double f0, double f1, double f2) {
        std::array<double, 3> p{};
        for (std::size_t k = 0; k < 3; ++k)
            p[k] = 2 / w.viewSize * (w.orthMatrix[3 * k] * f0 + w.orthMatrix[3 * k + 1] * f1 + w.orthMatrix[3 * k + 2] * f2 + w.viewShift[k]) - 1;
        return p;
    };
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i <= a; ++i)
            for (int j = 0; j <= a; ++j) {
                double f[3], g[3];
                const int o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
                f[axis] = 0;
                g[axis] = 1;
                f[o1] = g[o1] = double(i) / a;
                f[o2] = g[o2] = double(j) / a;
                glVertex3dv(norm(f[0], f[1], f[2]).data());
                glVertex3dv(norm(g[0], g[1], g[2]).data());
            }
    glEnd();
    glEnable(GL_LIGHTING);
    glDisable(GL_LINE_STIPPLE);
}

void DrawAxesInset(GlWindow& w) {
    if (w.cell[0] <= 0) return;
    // The three cell axes, 0.8 long, about the origin of the inset.
    w.insetOrigin = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        double axis[3] = {w.orthMatrix[static_cast<std::size_t>(k)], w.orthMatrix[static_cast<std::size_t>(3 + k)],
                          w.orthMatrix[static_cast<std::size_t>(6 + k)]};
        const double l = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        for (int c = 0; c < 3; ++c)
            w.insetAxes[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] = l > 0 ? 0.8 * axis[c] / l : 0;
    }
    glDisable(GL_FOG);
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    const double scale = w.projectionScale;
    const float aspect = w.aspect;
    w.aspect = 1;
    SetProjection(w, 1);
    w.aspect = aspect;
    w.projectionScale = scale;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int size = std::max(w.insetSize, 30);
    glViewport(10, 10, size - 20, size - 20);
    glLoadIdentity();
    glMultMatrixd(w.rotation.data());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const float colours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const char* names[3] = {"a", "b", "c"};
    for (int k = 0; k < 3; ++k) {
        SetMaterial(colours[k]);
        DrawArrow3D(0.06, w.insetOrigin, w.insetAxes[static_cast<std::size_t>(k)]);
        glDisable(GL_LIGHTING);
        DrawText3D(w, w.insetAxes[static_cast<std::size_t>(k)].data(), names[k], colours[k]);
        glEnable(GL_LIGHTING);
    }
    const float pale[4] = {0.95f, 0.95f, 1, 1};
    SetMaterial(pale);
    Sphere(0.1, 10);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void DrawUnassignedAtoms(ViewerModel& m, GlWindow& w) {
    const bool lit = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    glBindTexture(GL_TEXTURE_2D, w.marbleTexture);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    for (const ViewerAtom& a : m.atoms) {
        if (a.species != -1) continue;
        const int e = (a.element - 1 >= 0 && a.element - 1 <= 300) ? a.element - 1 : 300;
        const double r = w.elementScale[static_cast<std::size_t>(e)] * (m.style == 6 ? a.vdwSize : a.ballRadius);
        glPushMatrix();
        glTranslatef(a.pos[0], a.pos[1], a.pos[2]);
        DrawSphere(16, true, r);
        glPopMatrix();
    }
    glDisable(GL_TEXTURE_2D);
    if (lit) glEnable(GL_LIGHTING);
}

void SetFog(GlWindow& w) {
    if (!w.fogOn) {
        glDisable(GL_FOG);
        return;
    }
    std::array<float, 4> colour = w.backgroundColour;
    if (w.backgroundType == 6) colour = w.gradientColour1;
    else if (w.backgroundType >= 3)
        for (int k = 0; k < 4; ++k) colour[static_cast<std::size_t>(k)] = 0.5f * (w.gradientColour1[static_cast<std::size_t>(k)] + w.gradientColour2[static_cast<std::size_t>(k)]);
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogf(GL_FOG_DENSITY, w.fogDensity);
    glHint(GL_FOG_HINT, GL_NICEST);
    glFogfv(GL_FOG_COLOR, colour.data());
    glEnable(GL_FOG);
}

void DrawScene(GlWindow& w) {
    glColor4f(1, 1, 1, 1);
    glDisable(GL_FOG);
    if (w.backgroundType < 3) glClearColor(w.backgroundColour[0], w.backgroundColour[1], w.backgroundColour[2], 1);
    else DrawBackgroundTexture(w);
    if (w.modelCount == 0 && ViewerMaps.mapCount == 0) return;
    glEnable(GL_LIGHTING);
    if (w.showCell) DrawCell(w);
    if (w.showGrid && w.cell[0] > 0) DrawCellGrid(w);
    if (w.showMapBox) DrawBox(w, w.mapBoxCornersNorm, w.mapBoxColour.data(), w.smoothLines != 0, false);
    // The slab planes in eye coordinates.
    const double d = w.zoom * w.slabDepth * 1.5;
    w.clipFront[3] = d;
    w.clipBack[3] = d;
    glPushMatrix();
    glLoadIdentity();
    glClipPlane(GL_CLIP_PLANE0, w.clipFront.data());
    glClipPlane(GL_CLIP_PLANE1, w.clipBack.data());
    glPopMatrix();
    if (w.clipOn) {
        glEnable(GL_CLIP_PLANE0);
        glEnable(GL_CLIP_PLANE1);
    } else {
        glDisable(GL_CLIP_PLANE0);
        glDisable(GL_CLIP_PLANE1);
    }
    SetFog(w);
    for (int s = 0; s < w.modelCount; ++s) {
        ViewerModel& m = ViewerModels[static_cast<std::size_t>(s)];
        if (!m.inUse || !m.shown) continue;
        DrawModel(m, w);
        DrawUnassignedAtoms(m, w);
        if (m.surfaceShown) {
            if (!m.surfaceBuilt) BuildBlobSurface(m, w, 1.2f, 0.3f, s + 1);
            DrawModelSurface(ModelSurfaces[static_cast<std::size_t>(s)], m, w);
        }
    }
    DrawMapSurfaces(w);
    glDisable(GL_FOG);
    for (int s = 0; s < w.modelCount; ++s) {
        ViewerModel& m = ViewerModels[static_cast<std::size_t>(s)];
        if (m.inUse && m.shown) DrawModelLabels(m, w, !m.labelAll);
    }
    DrawMeasurements(w);
    DrawCentroids(w);
    DrawSphereVolume(w);
    if (!w.stereoOn)
        for (int s = 0; s < w.modelCount; ++s) {
            ViewerModel& m = ViewerModels[static_cast<std::size_t>(s)];
            if (m.inUse && m.shown) DrawModelSelection(m, w);
        }
    if (w.selectionArmed && !w.stereoOn) {
        // The rubber band, translucent, with an identity modelview.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glPushMatrix();
        glLoadIdentity();
        glColor4f(1.0f, 0.85f, 1.0f, 0.35f);
        glBegin(GL_QUADS);
        glVertex3f(w.rubberBand[0], w.rubberBand[1], 0);
        glVertex3f(w.rubberBand[0], w.rubberBand[3], 0);
        glVertex3f(w.rubberBand[2], w.rubberBand[3], 0);
        glVertex3f(w.rubberBand[2], w.rubberBand[1], 0);
        glEnd();
        glPopMatrix();
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
    }
    SetFog(w);
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_CLIP_PLANE1);
    if (w.showMapCentre) {
        glPushMatrix();
        SetMaterial(std::array<float, 4>{w.centreColour[0], w.centreColour[1], w.centreColour[2], 1}.data());
        std::array<double, 3> p{};
        for (std::size_t k = 0; k < 3; ++k)
            p[k] = 2 / w.viewSize * (w.orthMatrix[3 * k] * w.mapBoxCentre[0] + w.orthMatrix[3 * k + 1] * w.mapBoxCentre[1] +
                                     w.orthMatrix[3 * k + 2] * w.mapBoxCentre[2] + w.viewShift[k]) - 1;
        glTranslated(p[0], p[1], p[2]);
        Sphere(0.02, 10);
        glPopMatrix();
    }
    glDisable(GL_FOG);
    if (w.showInset) DrawAxesInset(w);
}

void DrawStereoFrame(GlWindow& w) {
    static const GLboolean masks[6][2][3] = {
        {{1, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 1}},
        {{0, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}}, {{0, 1, 1}, {1, 0, 0}}};
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int pass = 0; pass < 2; ++pass) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (pass == 1) {
            glDrawBuffer(GL_BACK);
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        if (w.stereoMode >= 0 && w.stereoMode <= 5) {
            const GLboolean* m = masks[w.stereoMode][pass];
            glColorMask(m[0], m[1], m[2], GL_TRUE);
        }
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        SetProjection(w, w.projectionScale);
        SetModelView(w, pass == 0 ? -1 : 1);
        DrawScene(w);
        glFlush();
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Every atom under (0, slot, atom): a sphere of 8 slices and its ball
// radius, whatever its visibility.
void DrawAtomPickNames(const ViewerModel& m, int slot) {
    glPushName(0);
    glPushName(static_cast<GLuint>(slot));
    glPushName(0);
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        const ViewerAtom& a = m.atoms[i];
        glLoadName(static_cast<GLuint>(i));
        glPushMatrix();
        glTranslatef(a.pos[0], a.pos[1], a.pos[2]);
        DrawSphere(8, false, a.ballRadius);
        glPopMatrix();
    }
    glPopName();
    glPopName();
    glPopName();
}

// The bonds of the style's list under (1, slot, bond): two shaded halves.
void DrawBondPickNames(ViewerModel& m, GlWindow& w, int slot) {
    if (m.style == 6 || m.style >= 10) return;
    const double r = w.bondRadiusFactor * w.stickRadius;
    const float white[4] = {1, 1, 1, 1};
    glPushName(1);
    glPushName(static_cast<GLuint>(slot));
    glPushName(0);
    for (std::size_t b = 0; b < m.bonds.size(); ++b) {
        if (m.bonds[b].atomI < 1) break;
        int i = 0, j = 0;
        if (!BondDrawable(m, m.bonds[b], i, j)) continue;
        const auto& p = m.atoms[static_cast<std::size_t>(i)].pos;
        const auto& q = m.atoms[static_cast<std::size_t>(j)].pos;
        const std::array<double, 3> from{p[0], p[1], p[2]}, to{q[0], q[1], q[2]};
        const std::array<double, 3> mid{(from[0] + to[0]) / 2, (from[1] + to[1]) / 2, (from[2] + to[2]) / 2};
        glLoadName(static_cast<GLuint>(b));
        DrawShadedBond(white, from, mid, r);
        DrawShadedBond(white, mid, to, r);
    }
    glPopName();
    glPopName();
    glPopName();
}

void DrawPickNames(GlWindow& w, bool atomsOnly) {
    for (int s = 0; s < w.modelCount; ++s) {
        ViewerModel& m = ViewerModels[static_cast<std::size_t>(s)];
        if (!m.inUse || !m.shown) continue;
        if (!atomsOnly) DrawBondPickNames(m, w, s);
        if (!atomsOnly && m.style >= 9 && !m.residues.empty()) DrawResidueTrace(m, w, false, s);
        DrawAtomPickNames(m, s);
    }
}

gboolean OnGreeting(gpointer) {
    GtkWidget* bar = viewerWindow ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewerWindow), "statusbar")) : nullptr;
    if (bar) ShowGreeting(bar, " Welcome to ovix");
    return TRUE;
}

// ---- GTK handlers ----

void OnGlRealize(GtkWidget* widget, gpointer) {
    GlWindow* w = RecordOf(widget);
    if (!w || !widget->window) return;
    gdk_window_ensure_native(widget->window);
    // The settings line's software switch forces Mesa's software renderer.
    if (ViewerConfig.setting9 != 0) RequestSoftwareRendering();
    const int wanted = ViewerConfig.viewerSettings[1] ? ViewerConfig.viewerSettings[3] : 0;
    w->context = CreateGlxContext(XDisplayOf(widget), XScreenOf(widget), GDK_WINDOW_XID(widget->window), wanted);
    if (!w->context.Valid() && !getenv("LIBGL_ALWAYS_SOFTWARE")) {
        // The accelerated path failed: say so once and try Mesa's software
        // renderer.
        if (!contextFailureReported)
            std::fprintf(stderr, "The OpenGL context could not be created; the software renderer is used.\n");
        contextFailureReported = true;
        RequestSoftwareRendering();
        w->context = CreateGlxContext(XDisplayOf(widget), XScreenOf(widget), GDK_WINDOW_XID(widget->window), 0);
    }
    if (!w->context.Valid()) {
        if (!contextFailureReported) std::fprintf(stderr, "The OpenGL context could not be created.\n");
        contextFailureReported = true;
        PushViewerStatus(" The 3D view is not available: no OpenGL context.");
        return;
    }
    glewExperimental = GL_TRUE;
    glewInit();
}

void OnGlWidgetRealize(GtkWidget* widget, gpointer) {
    GlWindow* w = RecordOf(widget);
    if (!w || !MakeCurrent(*w)) return;
    InitGlState(*w);
    auto& ms = ViewerConfig.viewerSettings;
    if (ms[0] && ms[1]) {
        glEnable(GL_MULTISAMPLE);
        GLint buffers = 0, samples = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
        glGetIntegerv(GL_SAMPLES, &samples);
        WriteMultisampleLine(buffers, ms[1], samples, ms[3]);
    }
    GtkWidget* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewerWindow), "statusbar"));
    if (ViewerDefaults.statusText.find_first_not_of(' ') == std::string::npos) {
        if (bar) ShowGreeting(bar, " Welcome to ovix");
        if (greetingTimer == 0) greetingTimer = g_timeout_add_seconds(7200, OnGreeting, nullptr);
    } else if (bar) {
        gtk_statusbar_push(GTK_STATUSBAR(bar), 1, ViewerDefaults.statusText.c_str());
    }
}

gboolean OnGlConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer) {
    GlWindow* w = RecordOf(widget);
    if (!w) return FALSE;
    const int width = widget->allocation.width, height = widget->allocation.height;
    if (width == w->width && height == w->height) return FALSE;
    w->width = width;
    w->height = height;
    w->insetSize = std::min(100, static_cast<int>(0.2 * width));
    ResizeGl(*w, width, height);
    // The window's size goes into the settings line.
    if (viewerWindow) {
        ViewerConfig.width = viewerWindow->allocation.width;
        ViewerConfig.height = viewerWindow->allocation.height;
        if (!ViewerConfig.configFile.empty()) ViewerConfig.SaveSettingsLine();
    }
    return FALSE;
}

// An offscreen frame buffer (colour and depth render buffers) of a given
// size; Begin answers false when the GL library has none to offer, and the
// caller draws into the window's back buffer instead.
class OffscreenTarget {
public:
    ~OffscreenTarget() { End(); }
    bool Begin(int width, int height) {
        if (width < 1 || height < 1 || !glGenFramebuffers || !glBindFramebuffer || !glGenRenderbuffers ||
            !glFramebufferRenderbuffer || !glCheckFramebufferStatus)
            return false;
        width_ = width;
        height_ = height;
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glGenRenderbuffers(1, &colour_);
        glBindRenderbuffer(GL_RENDERBUFFER, colour_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            End();
            return false;
        }
        return true;
    }
    // RGB rows, bottom first, each padded to a multiple of 4 bytes.
    std::vector<unsigned char> Read() const {
        const int stride = (3 * width_ + 3) / 4 * 4;
        std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_), 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    void End() {
        if (!fbo_) return;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &colour_);
        glDeleteRenderbuffers(1, &depth_);
        glDeleteFramebuffers(1, &fbo_);
        fbo_ = colour_ = depth_ = 0;
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
    }

private:
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
};

gboolean OnGlDraw(GtkWidget* widget, GdkEventExpose* event, gpointer) {
    if (event && event->count > 0) return TRUE;
    GlWindow* w = RecordOf(widget);
    if (!w || !MakeCurrent(*w)) return TRUE;
    if (snapshot.on) {
        // The first frame with a model is the picture; its rows are read
        // with their own stride (3 x width rounded up to 4).
        if (snapshot.ending) return TRUE;
        w->showInset = 0;
        if (w->modelCount >= 1) {
            // Drawn into an offscreen frame buffer of the picture size when
            // the GL library offers one: the window's size does not matter.
            OffscreenTarget target;
            if (target.Begin(snapshot.width, snapshot.height)) {
                w->width = snapshot.width;
                w->height = snapshot.height;
                ResizeGl(*w, w->width, w->height);
                DrawFrame(*w);
                glFinish();
                const std::vector<unsigned char> pixels = target.Read();
                target.End();
                const int stride = (3 * w->width + 3) / 4 * 4;
                const std::string name(Trimmed(snapshot.name));
                std::string message;
                if (!name.empty()) message = SaveFramePixels(pixels, w->width, w->height, stride, name, "png", false, {0, 0, 0});
                EndSnapshotMode(!name.empty() && message.empty(), message);
                return TRUE;
            }
        }
        // The X window must have reached the picture size: the first
        // exposes can come while it still has its old size.
        gint dw = 0, dh = 0;
        if (widget->window) gdk_drawable_get_size(widget->window, &dw, &dh);
        w->width = widget->allocation.width;
        w->height = widget->allocation.height;
        if (dw != w->width || dh != w->height) {
            RedrawViewer(*w);
            return TRUE;
        }
        // A swap first makes the GL library take the window's present size
        // for its buffers.
        SwapGlxBuffers(w->context);
        ResizeGl(*w, w->width, w->height);
        DrawFrame(*w);
        glFinish();
        if (w->modelCount < 1) return TRUE;
        const int stride = (3 * w->width + 3) / 4 * 4;
        std::vector<unsigned char> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(std::max(w->height, 1)), 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w->width, w->height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        const std::string name(Trimmed(snapshot.name));
        std::string message;
        if (!name.empty()) message = SaveFramePixels(pixels, w->width, w->height, stride, name, "png", false, {0, 0, 0});
        EndSnapshotMode(!name.empty() && message.empty(), message);
        return TRUE;
    }
    if (w->stereoOn && w->backgroundType < 2) DrawStereoFrame(*w);
    else DrawFrame(*w);
    SwapGlxBuffers(w->context);
    glFinish();
    return TRUE;
}

gboolean OnGlButtonPress(GtkWidget*, GdkEventButton* e, gpointer) {
    if (snapshot.on) { // any press ends snapshot mode, nothing else
        EndSnapshotMode(false, "Snapshot ended before its picture was saved");
        return TRUE;
    }
    MousePress(static_cast<int>(e->x), static_cast<int>(e->y), static_cast<int>(e->button), (e->state & GDK_CONTROL_MASK) != 0,
               (e->state & GDK_SHIFT_MASK) != 0);
    return TRUE;
}
gboolean OnGlButtonRelease(GtkWidget*, GdkEventButton* e, gpointer) {
    MouseRelease(static_cast<int>(e->x), static_cast<int>(e->y), static_cast<int>(e->button));
    return TRUE;
}
gboolean OnGlMotion(GtkWidget*, GdkEventMotion* e, gpointer) {
    const int button = (e->state & GDK_BUTTON3_MASK) ? 3 : (e->state & GDK_BUTTON1_MASK) ? 1 : -1;
    MouseMotion(static_cast<int>(e->x), static_cast<int>(e->y), button);
    return TRUE;
}
gboolean OnGlScroll(GtkWidget*, GdkEventScroll* e, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return TRUE;
    if (e->direction == GDK_SCROLL_UP) ZoomPanStep(*w, 40.0 / std::max(w->width, 1), 2);
    else if (e->direction == GDK_SCROLL_DOWN) ZoomPanStep(*w, -40.0 / std::max(w->width, 1), 2);
    return TRUE;
}
gboolean OnViewerWindowState(GtkWidget*, GdkEventWindowState* e, gpointer) {
    const int bits = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN;
    if (e->changed_mask & bits) ViewerConfig.maximised = (e->new_window_state & bits) ? 1 : 0;
    return FALSE;
}

gboolean OnViewerKeyPress(GtkWidget*, GdkEventKey* e, gpointer) {
    GlWindow* w = ViewerGlWindow();
    if (!w || !HandleViewerKey(e->keyval, e->state, *w)) return FALSE;
    // An open preferences window shows what the key changed.
    SyncPreferencesWindow();
    return TRUE;
}

// The window goes; its record goes with it. Nothing here runs inside a
// frame: closing from a handler is deferred to an idle call.
void OnViewerDestroy(GtkWidget* window, gpointer) {
    auto* w = static_cast<GlWindow*>(g_object_get_data(G_OBJECT(window), "glwindow"));
    if (greetingTimer) {
        g_source_remove(greetingTimer);
        greetingTimer = 0;
    }
    if (w) {
        sphereLists.clear(); // they go with the context
        DestroyGlxContext(w->context);
        g_object_set_data(G_OBJECT(window), "glwindow", nullptr);
        delete w;
    }
    if (window == viewerWindow) viewerWindow = nullptr;
}

// Ends snapshot mode after the frame that saved (or instead of it): the
// window goes from an idle call, never from inside its own drawing.
gboolean EndSnapshotLater(gpointer) {
    snapshot.on = false;
    snapshot.ending = false;
    snapshot.name = " ";
    ViewerDefaults.newModelStyle = -1;
    ViewerDefaults.newModelColourMode = -1;
    ViewerDefaults.title.clear();
    if (viewerWindow) gtk_widget_destroy(viewerWindow);
    return FALSE;
}

void EndSnapshotMode(bool saved, const std::string& message) {
    if (!snapshot.on || snapshot.ending) return;
    snapshot.ending = true;
    ReportSnapshotOutcome(saved, message);
    g_idle_add(EndSnapshotLater, nullptr);
}

gboolean DestroyLater(gpointer window) {
    if (window == viewerWindow && viewerWindow) {
        StoreViewerPosition();
        if (GlWindow* w = ViewerGlWindow()) w->measurements.clear();
        gtk_widget_destroy(viewerWindow);
    }
    return FALSE;
}

gboolean OnViewerDelete(GtkWidget*, GdkEvent*, gpointer) {
    if (snapshot.on) {
        EndSnapshotMode(false, "Snapshot ended before its picture was saved");
        return TRUE;
    }
    CloseViewerWindow();
    return TRUE;
}

GtkWidget* CreateViewerWindow(const std::string& title, int width, int height, int x, int y) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    viewerWindow = window;
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget* vbox = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), vbox);
    g_object_set_data(G_OBJECT(window), "vbox", vbox);
    GtkWidget* hbox = gtk_hbox_new(FALSE, 0);
    gtk_box_pack_start(GTK_BOX(vbox), hbox, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(window), "hbox", hbox);
    BuildViewerMenus(window, vbox, hbox);
    // The menus go above the scene: move them before the hbox.
    if (GtkWidget* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "menubar")))
        gtk_box_reorder_child(GTK_BOX(vbox), bar, 0);
    if (GtkWidget* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), "toolbar")))
        gtk_box_reorder_child(GTK_BOX(vbox), bar, 1);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_IN);
    gtk_box_pack_end(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
    GtkWidget* bar = gtk_statusbar_new();
    gtk_container_add(GTK_CONTAINER(frame), bar);
    g_object_set_data(G_OBJECT(window), "statusbar", bar);

    auto* w = new GlWindow(width, height);
    g_object_set_data(G_OBJECT(window), "glwindow", w);
    InitViewerMaps(ViewerMaps); // a new window holds no maps
    w->backgroundType = ViewerConfig.background;
    if (w->backgroundType == 1) w->backgroundColour = {1, 1, 1, 1};
    w->smoothLines = ViewerConfig.setting4;
    w->showCell = ViewerDefaults.cellEdges != 0;
    // The drawing area's window takes the visual of the GL configuration.
    GtkWidget* area = gtk_drawing_area_new();
    w->drawingArea = area;
    GdkScreen* screen = gtk_widget_get_screen(window);
    const int wanted = ViewerConfig.viewerSettings[1] ? ViewerConfig.viewerSettings[3] : 0;
    Display* xd = GDK_DISPLAY_XDISPLAY(gdk_screen_get_display(screen));
    const int id = ChooseFbConfigId(xd, GDK_SCREEN_XNUMBER(screen), wanted);
    if (GdkVisual* visual = gdk_x11_screen_lookup_visual(screen, FbConfigVisualId(xd, GDK_SCREEN_XNUMBER(screen), id))) {
        GdkColormap* cmap = gdk_colormap_new(visual, FALSE);
        gtk_widget_set_colormap(area, cmap);
        g_object_unref(cmap);
    }
    gtk_widget_set_double_buffered(area, FALSE);
    gtk_box_pack_end(GTK_BOX(hbox), area, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(window), "drawingarea", area);
    g_object_set_data(G_OBJECT(area), "statusbar", bar);
    g_signal_connect(area, "realize", G_CALLBACK(OnGlRealize), nullptr);
    g_signal_connect_after(area, "realize", G_CALLBACK(OnGlWidgetRealize), nullptr);
    g_signal_connect(area, "configure_event", G_CALLBACK(OnGlConfigure), nullptr);
    const gulong expose = g_signal_connect(area, "expose_event", G_CALLBACK(OnGlDraw), nullptr);
    g_object_set_data(G_OBJECT(window), "expose_hnd", GUINT_TO_POINTER(expose));
    g_signal_connect(area, "button_press_event", G_CALLBACK(OnGlButtonPress), nullptr);
    g_signal_connect(area, "button_release_event", G_CALLBACK(OnGlButtonRelease), nullptr);
    g_signal_connect(area, "motion_notify_event", G_CALLBACK(OnGlMotion), nullptr);
    g_signal_connect(area, "scroll-event", G_CALLBACK(OnGlScroll), nullptr);
    gtk_widget_set_events(area, GDK_EXPOSURE_MASK | GDK_POINTER_MOTION_MASK | GDK_BUTTON_MOTION_MASK |
                                    GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK |
                                    GDK_SCROLL_MASK);
    g_signal_connect(window, "key_press_event", G_CALLBACK(OnViewerKeyPress), nullptr);
    g_signal_connect(window, "window_state_event", G_CALLBACK(OnViewerWindowState), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(OnViewerDestroy), nullptr);
    g_signal_connect(window, "delete_event", G_CALLBACK(OnViewerDelete), nullptr);
    BuildPopupMenus(window);
    auto cursor = [&](const char* key, const char* image, int hx, int hy) {
        GdkPixbuf* pb = LoadPixbuf(image);
        GdkCursor* c = pb ? gdk_cursor_new_from_pixbuf(gtk_widget_get_display(window), pb, hx, hy) : nullptr;
        if (pb) g_object_unref(pb);
        if (c) g_object_set_data_full(G_OBJECT(window), key, c, reinterpret_cast<GDestroyNotify>(gdk_cursor_unref));
    };
    cursor("cross_cursor", "selecton.png", 8, 8);
    cursor("move_cursor", "curs.png", 6, 6);
    cursor("zoom_cursor", "preview22.png", 7, 7);
    g_object_set_data_full(G_OBJECT(window), "wait_cursor", gdk_cursor_new(GDK_WATCH),
                           reinterpret_cast<GDestroyNotify>(gdk_cursor_unref));
    gtk_widget_show_all(window);
    // Showing everything also showed the proxies of invisible actions.
    if (auto* group = static_cast<GtkActionGroup*>(g_object_get_data(G_OBJECT(window), "action_group"))) {
        GList* actions = gtk_action_group_list_actions(group);
        for (GList* a = actions; a; a = a->next)
            if (!gtk_action_get_visible(GTK_ACTION(a->data))) {
                gtk_action_set_visible(GTK_ACTION(a->data), TRUE);
                gtk_action_set_visible(GTK_ACTION(a->data), FALSE);
            }
        g_list_free(actions);
    }
    if (snapshot.on) {
        // Bare: no menus, tool bars or status bar; the scene has the picture size.
        for (const char* key : {"menubar", "toolbar"})
            if (GtkWidget* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), key))) gtk_widget_hide(bar);
        gtk_widget_hide(frame);
        gtk_container_set_border_width(GTK_CONTAINER(window), 0);
        gtk_widget_set_size_request(area, width, height);
        gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
        w->backgroundType = 1;
        w->backgroundColour = {1, 1, 1, 1};
        return window;
    }
    if (ViewerConfig.maximised) gtk_window_maximize(GTK_WINDOW(window));
    else if (x >= 0 && y >= 0) gtk_window_move(GTK_WINDOW(window), x, y);
    return window;
}

// ---- services ----

void ServiceCreateViewer() {
    if (viewerWindow) {
        gtk_widget_show(viewerWindow);
        return;
    }
    if (ViewerConfig.configFile.empty() && !ViewerConfig.InitViewerConfig(&WorkbenchConfig)) return;
    // The configured default style (first value of the settings line, 1-based).
    if (ViewerDefaults.newModelStyle < 0 && ViewerConfig.labelMode >= 1 && ViewerConfig.labelMode <= 12)
        ViewerDefaults.newModelStyle = ViewerConfig.labelMode - 1;
    // The icons of the menus and tool bars.
    const std::string art = ArtworkDirectory(ViewerConfig);
    if (EnsureArtwork(art)) AddPixmapDirectoryFront(art);
    RunMultisampleProbe();
    const std::string title =
        ViewerDefaults.title.find_first_not_of(' ') == std::string::npos ? "No title" : ViewerDefaults.title;
    int width = ViewerConfig.width > 0 ? ViewerConfig.width : 1020, height = ViewerConfig.height > 0 ? ViewerConfig.height : 713;
    int x = ViewerConfig.windowX, y = ViewerConfig.windowY;
    if (x < 0 || y < 0) {
        GdkScreen* s = gdk_screen_get_default();
        GdkRectangle r{};
        gdk_screen_get_monitor_geometry(s, 0, &r);
        width = r.width / 2;
        height = r.height / 2;
        x = width / 2;
        y = height / 2;
        ViewerConfig.width = width;
        ViewerConfig.height = height;
        if (!ViewerConfig.configFile.empty()) ViewerConfig.SaveSettingsLine();
    }
    if (snapshot.on) {
        width = snapshot.width;
        height = snapshot.height;
    }
    CreateViewerWindow(title, width, height, x, y);
    for (auto& m : ViewerModels) m = InitModel();
    for (auto& list : ViewerCentroids) list.clear();
}

void ServiceSnapshotMode(int on, const char* name) {
    snapshot.on = on != 0;
    snapshot.ending = false;
    if (snapshot.on) {
        snapshot.name = name ? name : " ";
        ViewerDefaults.orientationPending = false;
    }
}

void ServiceSnapshotSize(int width, int height) {
    if (width > 0) snapshot.width = width;
    if (height > 0) snapshot.height = height;
}

void ServiceCloseViewer() {
    if (viewerWindow && ViewerGlWindow()) DestroyLater(viewerWindow);
}

int ServiceWindowShown() { return viewerWindow && gtk_widget_get_visible(viewerWindow) ? 1 : 0; }

void ServiceSetViewerMode(int state) {
    ViewerDefaults.viewerMode = state;
    SetViewerActionState(state);
}

void ServiceSetTitle(const char* text) {
    ViewerDefaults.title = text ? text : "";
    if (viewerWindow)
        gtk_window_set_title(GTK_WINDOW(viewerWindow),
                             ViewerDefaults.title.find_first_not_of(' ') == std::string::npos ? "No title"
                                                                                              : ViewerDefaults.title.c_str());
}

void ServiceSetStatus(const char* text) {
    ViewerDefaults.statusText = text ? text : "";
    if (viewerWindow && ViewerModels[0].inUse) PushViewerStatus(ViewerDefaults.statusText.c_str());
}

void ServiceUndoLabel(int kind, int count, const char* text) {
    GtkAction* a = ViewerAction(kind == 0 ? "Undo" : "Redo");
    if (!a) return;
    g_object_set_data(G_OBJECT(viewerWindow), kind == 0 ? "status_undo" : "status_redo", GINT_TO_POINTER(count));
    gtk_action_set_sensitive(a, count != 0);
    if (text) {
        const std::string label = std::string(kind == 0 ? "Undo " : "Redo ") + text;
        g_object_set(a, "label", label.c_str(), nullptr);
    }
}

void ServiceGetState(ViewerState& s, int model) {
    s = ViewerState{};
    GlWindow* w = ViewerGlWindow();
    if (!w || model < 1 || model > 5) return;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(model - 1)];
    s.Values = {w->showCell ? 1 : 0, m.packed ? 1 : 0, m.style + 1, m.labelAll ? 1 : 0, 0, m.polyhedraShown ? 1 : 0,
                w->growFragmentOn, w->hbondsOn, w->contactsOn};
}

void ServiceCellEdges(int on) {
    ViewerDefaults.cellEdges = on;
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    w->showCell = on != 0;
    SetToggleState(ViewerAction("View Cell Edges"), on != 0, true);
}

void ServiceModelPacking(int on, float level, int model) {
    ViewerDefaults.symmetry = on;
    if (!ViewerGlWindow() || model < 1 || model > 5) return;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(model - 1)];
    if (!m.inUse) return;
    m.packLevels = {level, level, level};
}

void ServiceGetPacking(std::array<float, 3>& levels, int& fit, int model) {
    if (model < 1 || model > 5) return;
    levels = ViewerModels[static_cast<std::size_t>(model - 1)].packLevels;
    fit = ViewerModels[static_cast<std::size_t>(model - 1)].packFit + 1;
}

void ServiceNewModelStyle(int style, int model) {
    int code = style - 1;
    if (code < 0 || code > 6) code = 4;
    if (viewerWindow && model >= 1 && model <= 5 && ViewerModels[static_cast<std::size_t>(model - 1)].inUse) return;
    ViewerDefaults.newModelStyle = code;
}
void ServiceDefaultStyle(int style) {
    ViewerDefaults.newModelStyle = (style - 1 >= 0 && style - 1 <= 11) ? style - 1 : 4;
}
void ServiceColourMode(int mode) { ViewerDefaults.newModelColourMode = mode - 1; }

void ServiceOrientation(const std::array<float, 9>& m) {
    ViewerDefaults.orientation = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
    ViewerDefaults.orientationPending = true;
}

void ServiceLoadModel(const ModelTransfer& t) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    const bool created = LoadStructureIntoModel(*w, t);
    w->currentModel = std::clamp(t.Model - 1, 0, 4);
    // A rebuilt model has other atoms: the sphere tool's centre goes.
    SyncSphereDialog(*w, -1, -1, false);
    SetSphereRadius(*w, -1, false);
    SyncPackingControls();
    RefreshView(*w, created);
    if (created || ViewerDefaults.viewerMode != 0) SetViewerActionState(ViewerDefaults.viewerMode);
    if (ViewerDefaults.orientationPending && t.LoadMode == 1) {
        Matrix4 home;
        for (int i = 0; i < 16; ++i) home[static_cast<std::size_t>(i)] = ViewerDefaults.orientation[static_cast<std::size_t>(i)];
        w->homeRotation = home;
        w->viewQuat = MatrixToQuaternion(home);
        w->rotation = QuatToMatrix(w->viewQuat);
        ViewerDefaults.orientationPending = false;
    } else if (created) {
        ViewAlongDirection(*w, 'L', false);
    }
    // An open information dialog shows the model as it is now.
    RefreshAtomInfoDialog();
    RedrawViewer(*w);
}

void ServiceFileName(const char* text, int model) {
    if (model < 1 || model > 5) return;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(model - 1)];
    if (!m.inUse) return;
    m.name = text ? text : "";
}

void ServicePolyhedra(int model, int count, const int32_t* records) {
    if (!ViewerGlWindow() || model < 1 || model > 5) return;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(model - 1)];
    m.polyhedra.clear();
    if (count > 0 && records) m.polyhedra.assign(records, records + 27 * count);
    // Every centre group gets a style when it has none yet: filled in its
    // centre atom's colour, translucent, with edges.
    for (std::size_t p = 0; p + 27 <= m.polyhedra.size(); p += 27) {
        const int centre = m.polyhedra[p + 1] - 1;
        if (centre < 0 || centre >= static_cast<int>(m.atoms.size())) continue;
        const int group = centre < static_cast<int>(m.atomGroup.size()) ? m.atomGroup[static_cast<std::size_t>(centre)] : centre;
        if (std::any_of(m.polyhedronStyles.begin(), m.polyhedronStyles.end(), [&](const PolyhedronStyle& s) { return s.group == group; }))
            continue;
        PolyhedronStyle style;
        style.group = group;
        style.edges = true;
        style.transparency = 30;
        float c[4];
        AtomColour(m, m.atoms[static_cast<std::size_t>(centre)], c);
        style.fillColour = {c[0], c[1], c[2], 1.0f};
        m.polyhedronStyles.push_back(style);
    }
}

void ServiceContacts(int model, const ContactRecord* records, int count, int kind) {
    GlWindow* w = ViewerGlWindow();
    if (!w || model < 1 || model > 5) return;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(model - 1)];
    std::vector<ViewerBond>* list = kind == 1 ? &m.hBonds : kind == 2 ? &m.shortContacts : nullptr;
    if (list) {
        list->clear();
        for (int i = 0; i < count && records; ++i) {
            ViewerBond b;
            b.atomI = records[i].Atom1;
            b.atomJ = records[i].Atom2;
            b.length = records[i].Length;
            if (kind == 1) b.order = records[i].Flag;
            b.hanging = records[i].Flag == 1;
            list->push_back(b);
            // The far atom of a hanging contact is not drawn.
            const int far = std::abs(records[i].Atom2) - 1;
            if (w->deleteHangingOn && records[i].Flag == 1 && far >= 0 && far < m.atomCount)
                m.atoms[static_cast<std::size_t>(far)].hidden = true;
        }
        RefreshInfoContacts(model);
    }
    RedrawViewer(*w);
}

// Draws now and lets pending events run; the window may be gone after.
void ServiceRefreshNow() {
    if (GlWindow* w = ViewerGlWindow()) RedrawViewer(*w);
    while (gtk_events_pending()) gtk_main_iteration();
}

void ServiceClearMarks() {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    for (int s = 0; s < w->modelCount; ++s)
        for (auto& a : ViewerModels[static_cast<std::size_t>(s)].atoms) a.measured = 0;
    w->measurements.clear();
}

void ServiceAngleList(int model, const int32_t* records, int count) {
    if (model < 1 || model > 5) return;
    SetModelAngles(ViewerModels[static_cast<std::size_t>(model - 1)], count, records);
}
void ServiceTorsionList(int model, const int32_t* records, int count) {
    if (model < 1 || model > 5) return;
    SetModelTorsions(ViewerModels[static_cast<std::size_t>(model - 1)], count, records);
}

void ServiceMapVolumeExtent(float a, float b, float c) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    w->mapBoxSize = {a, b, c};
    SetMapBoxCorners(*w, w->mapBoxCentre[0], w->mapBoxCentre[1], w->mapBoxCentre[2], a, b, c);
    w->mapRadius = 0.75f * std::max({a, b, c});
    RefreshView(*w, false);
    RedrawViewer(*w);
}

void ServicePolyhedraShown(int on) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    for (int s = 0; s < w->modelCount; ++s)
        if (ViewerModels[static_cast<std::size_t>(s)].inUse) ViewerModels[static_cast<std::size_t>(s)].polyhedraShown = on != 0;
    SetToggleState(ViewerAction("Polyhedra"), on != 0, true);
}

void ServiceGrowFragment(int on) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    SetToggleState(ViewerAction("Grow Fragment"), on != 0, true);
    w->growFragmentOn = GetToggleState(ViewerAction("Grow Fragment")) ? 1 : 0;
}

void ServiceContactToggles(int on) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    SetToggleState(ViewerAction("Hydrogen Bonds"), on != 0, true);
    SetToggleState(ViewerAction("Short Contacts"), on != 0, true);
    w->hbondsOn = GetToggleState(ViewerAction("Hydrogen Bonds")) ? 1 : 0;
    w->contactsOn = GetToggleState(ViewerAction("Short Contacts")) ? 1 : 0;
    if (GtkAction* a = ViewerAction("Delete Hanging Contacts")) {
        gtk_action_set_sensitive(a, on != 0);
        if (on == 0) {
            SetToggleState(a, false, true);
            w->deleteHangingOn = 0;
        }
    }
}

void ServiceLabelsShown(int on, int model) {
    ViewerDefaults.labels = on;
    if (!ViewerGlWindow() || model < 1 || model > 5) return;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(model - 1)];
    if (m.inUse) m.labelAll = on != 0;
}

void ServicePovrayView(PovViewParameters& view, int model) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    if (model >= 1 && model <= 5) {
        const ViewerModel& m = ViewerModels[static_cast<std::size_t>(model - 1)];
        view.SpeciesColour.clear();
        for (int s = 0; s < m.speciesCount && s < 18; ++s) {
            const int row = m.speciesElement[static_cast<std::size_t>(s)] - 1;
            const auto& c = m.colourTable[static_cast<std::size_t>(row >= 0 && row < 300 ? row : kPlaceholderColour)];
            view.SpeciesColour.push_back({c[0], c[1], c[2]});
        }
    }
    view.CellColour = w->cellColour;
    view.CellShown = w->showCell;
    // The 3 x 3 part of the view rotation, column by column.
    const Matrix4& r = w->rotation;
    view.Rotation = {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                     static_cast<float>(r[4]), static_cast<float>(r[5]), static_cast<float>(r[6]),
                     static_cast<float>(r[8]), static_cast<float>(r[9]), static_cast<float>(r[10])};
}

const ViewerServiceTable kTable = [] {
    ViewerServiceTable t;
    t.CreateViewer = ServiceCreateViewer;
    t.CloseViewer = ServiceCloseViewer;
    t.ViewerWindowShown = ServiceWindowShown;
    t.SetViewerMode = ServiceSetViewerMode;
    t.SetViewerTitle = ServiceSetTitle;
    t.SetViewerStatusText = ServiceSetStatus;
    t.SetSnapshotMode = ServiceSnapshotMode;
    t.SetSnapshotSize = ServiceSnapshotSize;
    t.SetUndoRedoLabel = ServiceUndoLabel;
    t.GetViewerState = ServiceGetState;
    t.SetCellEdgesShown = ServiceCellEdges;
    t.SetModelPacking = ServiceModelPacking;
    t.GetModelPacking = ServiceGetPacking;
    t.SetNewModelStyle = ServiceNewModelStyle;
    t.SetDefaultModelStyle = ServiceDefaultStyle;
    t.SetNewModelColourMode = ServiceColourMode;
    t.SetViewerOrientation = ServiceOrientation;
    t.LoadModelFromCore = ServiceLoadModel;
    t.SetModelFileName = ServiceFileName;
    t.SetModelPolyhedra = ServicePolyhedra;
    t.SetModelContacts = ServiceContacts;
    t.RefreshViewerNow = ServiceRefreshNow;
    t.SetPolyhedraShown = ServicePolyhedraShown;
    t.SetModelAngleList = ServiceAngleList;
    t.SetModelTorsionList = ServiceTorsionList;
    t.SetMapVolumeExtent = ServiceMapVolumeExtent;
    t.SetGrowFragment = ServiceGrowFragment;
    t.SetContactToggles = ServiceContactToggles;
    t.SetModelLabelsShown = ServiceLabelsShown;
    t.ClearMeasurementMarks = ServiceClearMarks;
    t.GetPovrayViewParameters = ServicePovrayView;
    t.ShowSphereAtoms = ShowSphereAtomsInDialog;
    t.ClearCentroids = ClearCentroids;
    t.AddCentroid = AddCentroid;
    t.EndCentroids = EndCentroids;
    return t;
}();

} // namespace

GlWindow::GlWindow(int w, int h) : height(h), width(w) {
    insetSize = static_cast<int>(0.2 * w);
    elementScale.fill(1.0f);
    mouseMode = -1;
}

GtkWidget* ViewerWindow() { return viewerWindow; }

void StoreViewerPosition() {
    if (!viewerWindow) return;
    gint x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(viewerWindow), &x, &y);
    if (x < 0 || y < 0) return; // a window never placed keeps no position
    ViewerConfig.windowX = x;
    ViewerConfig.windowY = y;
    if (!ViewerConfig.configFile.empty()) ViewerConfig.SaveSettingsLine();
}
GlWindow* ViewerGlWindow() {
    return viewerWindow ? static_cast<GlWindow*>(g_object_get_data(G_OBJECT(viewerWindow), "glwindow")) : nullptr;
}

GlWindow* ViewerWithModels() {
    GlWindow* w = ViewerGlWindow();
    GtkWidget* window = ViewerWindow();
    if (!w || !window) return nullptr;
    if (w->modelCount == 0) {
        ShowErrorBox(window, "Sorry. No models loaded.");
        return nullptr;
    }
    return w;
}

void InstallViewer() {
    InstallViewerServices(&kTable);
    SetImportIntoViewerHook(ImportIntoViewerWindow);
    InstallViewerMaps();
}

void SetMapBoxCorners(GlWindow& w, double u, double v, double t, double A, double B, double C) {
    const CellMatricesResult n = CellMatrices({float(A), float(B), float(C), w.cell[3], w.cell[4], w.cell[5]});
    double p[3];
    for (int k = 0; k < 3; ++k)
        p[k] = w.orthMatrix[static_cast<std::size_t>(3 * k)] * u + w.orthMatrix[static_cast<std::size_t>(3 * k + 1)] * v +
               w.orthMatrix[static_cast<std::size_t>(3 * k + 2)] * t;
    for (int c = 0; c < 8; ++c) {
        const double f[3] = {(c & 1) ? 0.5 : -0.5, ((c >> 1) & 1) ? 0.5 : -0.5, ((c >> 2) & 1) ? 0.5 : -0.5};
        for (int k = 0; k < 3; ++k)
            w.mapBoxCorners[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] =
                p[k] + n.orth[static_cast<std::size_t>(3 * k)] * f[0] + n.orth[static_cast<std::size_t>(3 * k + 1)] * f[1] +
                n.orth[static_cast<std::size_t>(3 * k + 2)] * f[2];
    }
}

void SetCellCorners(GlWindow& w) {
    const CellMatricesResult r = CellMatrices(w.cell);
    w.orthMatrix = r.orth;
    w.fracMatrix = r.frac;
    for (int c = 0; c < 8; ++c) {
        const double f[3] = {double(c & 1), double((c >> 1) & 1), double((c >> 2) & 1)};
        for (int k = 0; k < 3; ++k)
            w.cellCorners[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] =
                r.orth[static_cast<std::size_t>(3 * k)] * f[0] + r.orth[static_cast<std::size_t>(3 * k + 1)] * f[1] +
                r.orth[static_cast<std::size_t>(3 * k + 2)] * f[2];
    }
    if (w.showMapBox)
        SetMapBoxCorners(w, w.mapBoxCentre[0], w.mapBoxCentre[1], w.mapBoxCentre[2], w.mapBoxSize[0], w.mapBoxSize[1],
                         w.mapBoxSize[2]);
}

namespace {
void SetSceneBox(GlWindow& w, const std::array<double, 3>& lo, const std::array<double, 3>& hi);
}

void FitSceneToPoints(GlWindow& w, const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
    w.viewSize = static_cast<float>(std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1e-3}));
    SetSceneBox(w, lo, hi);
}

namespace {
void SetSceneBox(GlWindow& w, const std::array<double, 3>& lo, const std::array<double, 3>& hi) {
    w.stickRadius = 0.36 / w.viewSize;
    for (int k = 0; k < 3; ++k)
        w.viewShift[static_cast<std::size_t>(k)] =
            (w.viewSize - (hi[static_cast<std::size_t>(k)] - lo[static_cast<std::size_t>(k)])) / 2 - lo[static_cast<std::size_t>(k)];
    for (std::size_t c = 0; c < 8; ++c)
        for (std::size_t k = 0; k < 3; ++k) {
            w.cellCornersNorm[c][k] = 2 / w.viewSize * (w.cellCorners[c][k] + w.viewShift[k]) - 1;
            w.mapBoxCornersNorm[c][k] = 2 / w.viewSize * (w.mapBoxCorners[c][k] + w.viewShift[k]) - 1;
        }
}

void FitViewToCell(GlWindow& w) {
    std::array<double, 3> lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (const auto& c : w.cellCorners)
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
    w.viewSize = static_cast<float>(std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1e-3}));
    SetSceneBox(w, lo, hi);
}

void FitViewToModel(GlWindow& w, ViewerModel& m, bool force) {
    if (!force && !m.autoFit) return;
    std::array<double, 3> lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    auto take = [&](const double* p) {
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    };
    for (const ViewerAtom& a : m.atoms) {
        if (a.hidden || (a.element == 1 && !m.showHydrogens) || (a.isWater && !m.showWaters)) continue;
        const double p[3] = {a.cart[0], a.cart[1], a.cart[2]};
        take(p);
    }
    if (w.showCell)
        for (const auto& c : w.cellCorners) take(c.data());
    if (lo[0] > hi[0]) return;
    for (std::size_t k = 0; k < 3; ++k) {
        lo[k] -= m.maxSpeciesSize / 2;
        hi[k] += m.maxSpeciesSize / 2;
    }
    w.viewSize = static_cast<float>(std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1e-3}));
    SetSceneBox(w, lo, hi);
}

void UpdateAtomDrawingSizes(GlWindow& w) {
    const double s = w.viewSize, r = w.stickRadius;
    for (int slot = 0; slot < w.modelCount; ++slot) {
        ViewerModel& m = ViewerModels[static_cast<std::size_t>(slot)];
        m.maxBallRadius = m.maxVdwSize = m.maxStickRadius = m.maxThermalRadius = 0;
        for (ViewerAtom& a : m.atoms) {
            if (a.species < 0 || a.species >= m.speciesCount) {
                a.ballRadius = static_cast<float>(0.37 / s);
                a.vdwSize = static_cast<float>(2.2 / s);
            } else {
                a.ballRadius = static_cast<float>(m.speciesRadii[static_cast<std::size_t>(a.species)][0] / s);
                a.vdwSize = static_cast<float>(2 * m.speciesRadii[static_cast<std::size_t>(a.species)][1] / s);
            }
            a.rodRadius = static_cast<float>(r);
            a.thermalRadius = static_cast<float>(3.5 * std::sqrt(std::max(std::fabs(a.bIso), 0.01f) / 78.95683) / s);
            a.ellipsoidScaleDraw = static_cast<float>(a.ellipsoidScale / s);
            auto raise = [&](float& v, float& mx) {
                if (v <= 1.1 * r) v = static_cast<float>(1.15 * r);
                mx = std::max(mx, v);
            };
            raise(a.ballRadius, m.maxBallRadius);
            raise(a.vdwSize, m.maxVdwSize);
            raise(a.rodRadius, m.maxStickRadius);
            raise(a.thermalRadius, m.maxThermalRadius);
            for (std::size_t k = 0; k < 3; ++k)
                a.pos[k] = s != 0 ? static_cast<float>(2 / s * (w.viewShift[k] + a.cart[k]) - 1) : a.cart[k];
        }
    }
}
} // namespace

void RefreshView(GlWindow& w, bool force) {
    w.fitState = 0;
    if (w.modelCount > 0) {
        ViewerModel& m = ViewerModels[static_cast<std::size_t>(w.currentModel)];
        if (m.inUse && m.shown) {
            if (m.atoms.size() < 2) FitViewToCell(w);
            else FitViewToModel(w, m, force);
            w.fitState = 1;
        }
    }
    RefreshMapSurfaces(w);
    UpdateAtomDrawingSizes(w);
    ProjectCentroids(w);
}

void ViewAlongDirection(GlWindow& w, char code, bool redraw) {
    if (w.modelCount == 0) return;
    std::array<double, 3> d{0, 0, 1};
    if (code == 'a' || code == 'b' || code == 'c') {
        const int corner = code == 'a' ? 1 : code == 'b' ? 2 : 4;
        for (std::size_t k = 0; k < 3; ++k) d[k] = w.cellCornersNorm[static_cast<std::size_t>(corner)][k] - w.cellCornersNorm[0][k];
    } else {
        // Normal of the least-squares plane of the current model's atoms
        // (all of them, or the selected ones for 'S').
        const ViewerModel& m = ViewerModels[static_cast<std::size_t>(w.currentModel)];
        std::vector<const ViewerAtom*> pts;
        for (const ViewerAtom& a : m.atoms)
            if (code != 'S' || a.selected) pts.push_back(&a);
        if (pts.size() < 3) return;
        double c[3] = {0, 0, 0};
        for (auto* a : pts)
            for (int k = 0; k < 3; ++k) c[k] += a->cart[static_cast<std::size_t>(k)] / static_cast<double>(pts.size());
        double M[3][3] = {};
        for (auto* a : pts)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    M[i][j] += (a->cart[static_cast<std::size_t>(i)] - c[i]) * (a->cart[static_cast<std::size_t>(j)] - c[j]);
        // Smallest eigenvector by inverse iteration on the shifted matrix.
        const double tr = M[0][0] + M[1][1] + M[2][2];
        double v[3] = {0.3, 0.5, 0.8};
        for (int it = 0; it < 60; ++it) {
            double nv[3];
            for (int i = 0; i < 3; ++i) nv[i] = tr * v[i] - (M[i][0] * v[0] + M[i][1] * v[1] + M[i][2] * v[2]);
            const double l = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
            if (l <= 0) return;
            for (int i = 0; i < 3; ++i) v[i] = nv[i] / l;
        }
        d = {v[0], v[1], v[2]};
    }
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (l <= 0) return;
    const std::array<double, 3> n{d[0] / l, d[1] / l, d[2] / l};
    const auto p = PerpendicularVector(n[0], n[1], n[2]);
    std::array<double, 3> c{n[1] * p[2] - n[2] * p[1], n[2] * p[0] - n[0] * p[2], n[0] * p[1] - n[1] * p[0]};
    const double lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (double& v : c) v /= lc;
    // Rows p, c, n: the direction comes towards the viewer.
    const Matrix4 m{p[0], p[1], p[2], 0, c[0], c[1], c[2], 0, n[0], n[1], n[2], 0, 0, 0, 0, 1};
    w.spinQuat = {0, 0, 0, 1};
    w.viewQuat = MatrixToQuaternion(m);
    w.rotation = QuatToMatrix(w.viewQuat);
    if (redraw) {
        RedrawViewer(w);
        while (gtk_events_pending()) gtk_main_iteration();
    }
}

std::array<ViewerLight, 3> DefaultLights() {
    std::array<ViewerLight, 3> l;
    l[0] = {true, {0.65f, 0.65f, 0.65f, 1}, {1, 1, 1, 0.15f}, {1, 1, 0, 1}};
    l[1] = {true, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, {-1, -1, 1, 1}};
    l[2] = {true, {0.2f, 0.2f, 0.2f, 1}, {}, {}};
    return l;
}

void ReloadLights(GlWindow& w) {
    if (MakeCurrent(w))
        ApplyLights(w);
    RedrawViewer(w);
}

void ApplyBackground(GlWindow& w, bool save) {
    w.backgroundColour[3] = 1;
    if (MakeCurrent(w)) {
        if (w.backgroundType > 2) {
            glClearColor(w.gradientColour1[0], w.gradientColour1[1], w.gradientColour1[2], w.gradientColour1[3]);
            LoadGradientTexture(w);
        } else {
            glClearColor(w.backgroundColour[0], w.backgroundColour[1], w.backgroundColour[2], 1);
        }
    }
    if (save) {
        ViewerConfig.background = w.backgroundType;
        if (!ViewerConfig.configFile.empty()) ViewerConfig.SaveSettingsLine();
    }
    RedrawViewer(w);
}

void ForgetViewerSettings() {
    ViewerDefaults.Reset();
    if (!viewerWindow) return;
    for (auto& m : ViewerModels) m = InitModel();
    for (auto& list : ViewerCentroids) list.clear();
    if (GlWindow* w = ViewerGlWindow()) w->modelCount = 0;
    gtk_widget_hide(viewerWindow);
    DestroyLater(viewerWindow);
}

void RedrawViewer(GlWindow& w) {
    if (w.drawingArea && w.drawingArea->window) gdk_window_invalidate_rect(w.drawingArea->window, nullptr, FALSE);
}

void DrawFrame(GlWindow& w) {
    glClearColor(w.backgroundColour[0], w.backgroundColour[1], w.backgroundColour[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SetProjection(w, w.projectionScale);
    SetModelView(w, 0);
    DrawScene(w);
}

void PushViewerStatus(const char* text) {
    if (!viewerWindow) return;
    GtkWidget* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewerWindow), "statusbar"));
    if (!bar) return;
    gchar* utf8 = g_utf8_validate(text, -1, nullptr) ? g_strdup(text) : g_locale_to_utf8(text, -1, nullptr, nullptr, nullptr);
    gtk_statusbar_push(GTK_STATUSBAR(bar), 1, utf8 ? utf8 : " ");
    g_free(utf8);
}

void PruneMeasurements(GlWindow& w) {
    // Valid: every model index below the model count and every atom index
    // below that model's atom count. Their atoms are marked; the others go,
    // the last one first.
    for (int k = static_cast<int>(w.measurements.size()) - 1; k >= 0; --k) {
        const Measurement& m = w.measurements[static_cast<std::size_t>(k)];
        bool valid = true;
        for (int i = 0; i < m.count && valid; ++i) {
            const int s = m.model[static_cast<std::size_t>(i)], a = m.atom[static_cast<std::size_t>(i)];
            valid = s >= 0 && s < w.modelCount && a >= 0 && a < ViewerModels[static_cast<std::size_t>(s)].atomCount;
        }
        if (!valid) {
            w.measurements.erase(w.measurements.begin() + k);
            continue;
        }
        for (int i = 0; i < m.count; ++i)
            ViewerModels[static_cast<std::size_t>(m.model[static_cast<std::size_t>(i)])]
                .atoms[static_cast<std::size_t>(m.atom[static_cast<std::size_t>(i)])]
                .measured = 1;
    }
}

void ZoomPanStep(GlWindow& w, double amount, int axis) {
    const double b = w.projectionScale * amount;
    if (axis == 2) {
        const double old = w.zoom;
        double z = w.orthographic ? w.zoom + b : w.zoom - b;
        // Zooming out stops at a small positive scale.
        z = std::clamp(z, 0.02, 1000.0);
        w.zoom = static_cast<float>(z);
        w.pan[0] *= z / old;
        w.pan[1] *= z / old;
    } else {
        w.pan[static_cast<std::size_t>(axis)] += b;
    }
    RedrawViewer(w);
}

void RotateStep(GlWindow& w, int n, int axis) {
    const double angle = n * std::asin(0.087155743), half = angle / 2;
    Quat q{0, 0, 0, std::cos(half)};
    q[static_cast<std::size_t>(axis)] = std::sin(half);
    w.spinQuat = q;
    w.viewQuat = MultiplyQuats(w.spinQuat, w.viewQuat);
    w.rotation = QuatToMatrix(w.viewQuat);
    RedrawViewer(w);
}

bool HandleViewerKey(guint key, guint state, GlWindow& w) {
    const bool rotate = state & GDK_CONTROL_MASK, box = !rotate && (state & GDK_SHIFT_MASK);
    if (!rotate && !box && (state & GDK_MOD1_MASK)) return false;
    const double s = w.projectionScale;
    switch (gdk_keyval_to_lower(key)) {
    case GDK_b: w.backgroundType = 0; w.backgroundColour = {0, 0, 0, 1}; ApplyBackground(w, true); return true;
    case GDK_w: w.backgroundType = 1; w.backgroundColour = {1, 1, 1, 1}; ApplyBackground(w, true); return true;
    case GDK_c: w.clipOn = !w.clipOn; RedrawViewer(w); return true;
    case GDK_e: SetToggleState(ViewerAction("View Cell Edges"), !w.showCell, false); return true;
    case GDK_g: w.showGrid = !w.showGrid; RedrawViewer(w); return true;
    case GDK_f: w.fogOn = !w.fogOn; RedrawViewer(w); return true;
    case GDK_p: w.orthographic = !w.orthographic; return true;
    case GDK_s: w.smoothLines = !w.smoothLines; return true;
    case GDK_Home: case GDK_KP_Home:
        if (GtkAction* a = ViewerAction("Reset View")) gtk_action_activate(a);
        return true;
    case GDK_End: case GDK_KP_End:
        if (GtkAction* a = ViewerAction("Reset Scale")) gtk_action_activate(a);
        return true;
    case GDK_Left: case GDK_KP_Left:
        if (rotate) RotateStep(w, -1, 1);
        else { w.pan[0] -= s * 10.0 / w.width; RedrawViewer(w); }
        return true;
    case GDK_Right: case GDK_KP_Right:
        if (rotate) RotateStep(w, 1, 1);
        else { w.pan[0] += s * 10.0 / w.width; RedrawViewer(w); }
        return true;
    case GDK_Up: case GDK_KP_Up:
        if (rotate) RotateStep(w, -1, 0);
        else { w.pan[1] += s * 10.0 / w.width; RedrawViewer(w); }
        return true;
    case GDK_Down: case GDK_KP_Down:
        if (rotate) RotateStep(w, 1, 0);
        else { w.pan[1] -= s * 10.0 / w.width; RedrawViewer(w); }
        return true;
    case GDK_Page_Up: case GDK_KP_Page_Up:
        if (rotate) RotateStep(w, 1, 2);
        else ZoomPanStep(w, 40.0 / w.width, 2);
        return true;
    case GDK_Page_Down: case GDK_KP_Page_Down:
        if (rotate) RotateStep(w, -1, 2);
        else ZoomPanStep(w, -40.0 / w.width, 2);
        return true;
    default: return false;
    }
}

std::array<double, 2> ScreenToView(const GlWindow& w, int x, int y) {
    if (x < 0 || x > w.width) x = w.width;
    if (y < 0 || y > w.height) y = w.height;
    const double h = 1.2 * w.projectionScale, W = std::max(w.width, 1), H = std::max(w.height, 1);
    if (w.aspect <= 1) return {x * 2 * h / W - h, 2 * h / w.aspect * (H - y) / H - h / w.aspect};
    return {2 * h * w.aspect * x / W - w.aspect * h, (H - y) * 2 * h / H - h};
}

void SetViewerCursor(int kind) {
    GlWindow* w = ViewerGlWindow();
    if (!w || !w->drawingArea || !w->drawingArea->window) return;
    const char* key = (kind == 1 || kind == 3) ? "cross_cursor" : kind == 2 ? "move_cursor" : kind == 4 ? "zoom_cursor"
                                                : kind == 5 ? "wait_cursor" : nullptr;
    GdkCursor* c = key ? static_cast<GdkCursor*>(g_object_get_data(G_OBJECT(viewerWindow), key)) : nullptr;
    gdk_window_set_cursor(w->drawingArea->window, c);
}

bool OnRightClickPick(int x, int y, GlWindow& w) {
    bool found = false;
    const auto hits = PickObjects(x, y, w, false, false, 5, 5, found);
    if (!found) return false;
    const PickHit& h = hits[0];
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(h.model)];
    if (h.kind == 0 && (h.item >= m.atomCount || !m.atoms[static_cast<std::size_t>(h.item)].selected)) return false;
    if (h.kind == 1 && (h.item >= m.bondCount || !m.bonds[static_cast<std::size_t>(h.item)].selected)) return false;
    if (h.kind == 5) return false;
    if (ActionSensitive("Delete Selection")) ShowPopupMenu(h.kind, h.model + 10 * h.item);
    if (viewerWindow) g_object_set_data(G_OBJECT(viewerWindow), "whichObject", GINT_TO_POINTER(h.item));
    return true;
}

void OnCentreClick(int x, int y, GlWindow& w) {
    mouseMode = -1;
    SetViewerCursor(0);
    bool found = false;
    const auto hits = PickObjects(x, y, w, true, false, 5, 5, found);
    if (!found) return;
    const PickHit& h = hits[0];
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(h.model)];
    if (h.item >= m.atomCount) return;
    CentreViewOnAtom(w, m.atoms[static_cast<std::size_t>(h.item)]);
}

void CentreViewOnAtom(GlWindow& w, const ViewerAtom& atom) {
    const ViewerAtom a = atom; // the drawing below may reload the model
    // The view turns about the new centre: 20 steps towards it.
    const std::array<double, 3> from = w.mapBoxCentre;
    for (int step = 1; step <= 20; ++step) {
        for (std::size_t k = 0; k < 3; ++k) w.mapBoxCentre[k] = from[k] + (a.frac[k] - from[k]) * 0.05 * step;
        double c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = w.orthMatrix[static_cast<std::size_t>(3 * k)] * w.mapBoxCentre[0] + w.orthMatrix[static_cast<std::size_t>(3 * k + 1)] * w.mapBoxCentre[1] +
                   w.orthMatrix[static_cast<std::size_t>(3 * k + 2)] * w.mapBoxCentre[2];
        // Pan so that the centre lies in the middle of the view.
        double p[3];
        for (int k = 0; k < 3; ++k) p[k] = 2 / w.viewSize * (c[k] + w.viewShift[static_cast<std::size_t>(k)]) - 1;
        double r[3];
        for (int k = 0; k < 3; ++k) r[k] = w.rotation[static_cast<std::size_t>(k)] * p[0] + w.rotation[static_cast<std::size_t>(4 + k)] * p[1] + w.rotation[static_cast<std::size_t>(8 + k)] * p[2];
        w.pan[0] = -r[0] * w.zoom;
        w.pan[1] = -r[1] * w.zoom;
        RedrawViewer(w);
        while (gtk_events_pending()) gtk_main_iteration();
        if (ViewerGlWindow() != &w) return; // closed while drawing
    }
    PushViewerStatus(a.name);
}

void MousePress(int x, int y, int button, bool control, bool shift) {
    mouseMoved = false;
    rubberBandArmed = false;
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    if (button == 1) {
        if (mouseMode == 23 || mouseMode == 24) {
            w->mouseX = pressX = x;
            w->mouseY = pressY = y;
            rubberBandArmed = true;
            return;
        }
        if (mouseMode == -1) mouseMode = control ? 2 : shift ? 1 : 0;
    } else {
        if (OnRightClickPick(x, w->height - y, *w) || mouseMode != -1 || button != 3) return;
        mouseMode = 2;
    }
    if (!(mouseMode == 0 || mouseMode == 1 || mouseMode == 2 || (mouseMode >= 11 && mouseMode <= 14) || mouseMode == 20 ||
          mouseMode == 21))
        return;
    w->spinQuat = {0, 0, 0, 1};
    w->mouseX = x;
    w->mouseY = y;
}

void MouseMotion(int x, int y, int button) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    if (button == -1) {
        // No mouse action: name the atom under the pointer after a move of
        // 10 pixels or more.
        static int lastX = -1000, lastY = -1000;
        if (w->modelCount > 0 && (std::abs(x - lastX) >= 10 || std::abs(y - lastY) >= 10)) {
            lastX = x;
            lastY = y;
            HoverReadout(*w, x, w->height - y);
        }
        return;
    }
    const double s = w->projectionScale;
    if (button == 3 && mouseMode == 2) {
        w->pan[0] += double(x - w->mouseX) / w->width * s;
        w->pan[1] -= double(y - w->mouseY) / w->height * s;
        mouseMoved = true;
        RedrawViewer(*w);
    } else if (button == 1 && (mouseMode == 0 || mouseMode == 20)) {
        w->spinQuat = TrackballQuat((2.0 * w->mouseX - w->width) / w->width, (w->height - 2.0 * w->mouseY) / w->height,
                                    (2.0 * x - w->width) / w->width, (w->height - 2.0 * y) / w->height);
        w->viewQuat = MultiplyQuats(w->spinQuat, w->viewQuat);
        w->rotation = QuatToMatrix(w->viewQuat);
        mouseMoved = true;
        RedrawViewer(*w);
    } else if (button == 1 && mouseMode == 1) {
        ZoomPanStep(*w, double(y - w->mouseY) / w->width, 2);
        mouseMoved = true;
    } else if (button == 1 && (mouseMode == 23 || mouseMode == 24) && rubberBandArmed) {
        const auto p = ScreenToView(*w, pressX, pressY), q = ScreenToView(*w, x, y);
        w->rubberBand = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(q[0]), static_cast<float>(q[1])};
        w->selectionArmed = true;
        RedrawViewer(*w);
        return;
    }
    w->mouseX = x;
    w->mouseY = y;
}

void MouseRelease(int x, int y, int button) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    if (button == 3) {
        if (mouseMode == 2) mouseMode = -1;
        RedrawViewer(*w);
        return;
    }
    switch (mouseMode) {
    case 3:
        OnCentreClick(x, w->height - y, *w);
        break;
    case 4:
        if (OnClickSelect(x, w->height - y, *w, true)) MoveAtomsToMinimiseDistances();
        if (!ViewerGlWindow()) return;
        mouseMode = -1;
        SetViewerCursor(0);
        PushViewerStatus(" ");
        SetViewerActionState(1);
        break;
    case 11: case 12: case 13: case 14:
        OnMeasurePick(x, w->height - y, *w);
        return;
    case 20: case 21:
        OnClickSelect(x, w->height - y, *w, false);
        if (mouseMode == 21) ExpandSelectionToMolecules();
        RedrawViewer(*w);
        return;
    case 23:
        if (rubberBandArmed && (x != pressX || y != pressY))
            OnRectangleSelect((x + pressX) / 2, w->height - (y + pressY) / 2, std::abs(x - pressX), std::abs(y - pressY), *w);
        else OnClickSelect(x, w->height - y, *w, false);
        rubberBandArmed = false;
        w->selectionArmed = false;
        RedrawViewer(*w);
        return;
    case 24:
        if (rubberBandArmed) {
            if (x == pressX && y == pressY) {
                const auto v = ScreenToView(*w, x, y);
                w->pan[0] = (w->pan[0] - v[0]) * 2;
                w->pan[1] = (w->pan[1] - v[1]) * 2;
                w->zoom *= 2;
            } else {
                const double f = std::min(double(w->height) / std::abs(y - pressY), double(w->width) / std::abs(x - pressX));
                const auto p = ScreenToView(*w, pressX, pressY), q = ScreenToView(*w, x, y);
                const double mx = 0.5 * (p[0] + q[0]), my = 0.5 * (p[1] + q[1]);
                w->pan[0] = (w->pan[0] - mx) * f;
                w->pan[1] = (w->pan[1] - my) * f;
                w->zoom = static_cast<float>(std::clamp(w->zoom * f, 0.02, 1000.0));
            }
        }
        rubberBandArmed = false;
        w->selectionArmed = false;
        RedrawViewer(*w);
        return;
    default:
        break;
    }
    mouseMode = -1;
    if (mouseMoved) RedrawViewer(*w);
}

std::vector<PickHit> PickObjects(int x, int y, GlWindow& w, bool atomsOnly, bool multiple, int width, int height,
                                 bool& found) {
    found = false;
    std::vector<PickHit> hits;
    if (!MakeCurrent(w)) return hits;
    // The drawing area's size, whatever viewport the last draw left.
    if (w.drawingArea) {
        w.width = w.drawingArea->allocation.width;
        w.height = w.drawingArea->allocation.height;
    }
    ResizeGl(w, w.width, w.height);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::size_t size = multiple ? 5000 : 100;
    GLint count = -1;
    std::vector<GLuint> buffer;
    // An overflowing buffer reports -1: try again with a larger one.
    while (count < 0 && size <= (1u << 26)) {
        buffer.assign(size, 0);
        glSelectBuffer(static_cast<GLsizei>(size), buffer.data());
        glRenderMode(GL_SELECT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        if (width > 0 && height > 0) gluPickMatrix(x, y, width, height, viewport);
        SetProjection(w, w.projectionScale);
        SetModelView(w, 0);
        glInitNames();
        DrawPickNames(w, atomsOnly);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glFlush();
        count = glRenderMode(GL_RENDER);
        size *= 4;
    }
    if (count <= 0) return hits;
    std::vector<std::pair<float, PickHit>> entries;
    std::size_t p = 0;
    for (GLint h = 0; h < count && p < buffer.size(); ++h) {
        const GLuint names = buffer[p];
        const float depth = (buffer[p + 1] / 2147483648.0f + buffer[p + 2] / 2147483648.0f) / 2;
        if (names >= 3) entries.push_back({depth, PickHit{int(buffer[p + 3]), int(buffer[p + 4]), int(buffer[p + 5])}});
        p += 3 + names;
    }
    if (entries.empty()) return hits;
    found = true;
    if (multiple) {
        for (auto& e : entries) hits.push_back(e.second);
        return hits;
    }
    // The nearest non-bond hit wins (a later one on ties); else the nearest.
    int best = -1;
    for (int pass = 0; pass < 2 && best < 0; ++pass)
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (pass == 0 && entries[i].second.kind == 1) continue;
            if (best < 0 || entries[i].first <= entries[static_cast<std::size_t>(best)].first) best = static_cast<int>(i);
        }
    hits.push_back(entries[static_cast<std::size_t>(best)].second);
    return hits;
}

bool OnClickSelect(int x, int y, GlWindow& w, bool atomsOnly) {
    bool found = false;
    const auto hits = PickObjects(x, y, w, atomsOnly, false, 5, 5, found);
    if (!found) {
        PushViewerStatus(" ");
        return false;
    }
    const PickHit& h = hits[0];
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(h.model)];
    if (h.kind == 0 && h.item < static_cast<int>(m.atoms.size())) {
        ToggleAtomSelection(m, h.item);
        const ViewerAtom& a = m.atoms[static_cast<std::size_t>(h.item)];
        std::string name = a.name;
        name = name.substr(0, name.find_last_not_of(' ') + 1);
        std::string text = name.substr(name.find_first_not_of(' ') == std::string::npos ? 0 : name.find_first_not_of(' ')) +
                           " #" + std::to_string(h.item + 1) + " ";
        if (a.neighbourCount > 0) {
            text += "Dist: ";
            for (int k = 0; k < a.neighbourCount; ++k) {
                char buf[64];
                std::string nb = m.atoms[static_cast<std::size_t>(a.neighbours[static_cast<std::size_t>(k)])].name;
                nb = nb.substr(0, nb.find_last_not_of(' ') + 1);
                std::snprintf(buf, sizeof buf, "%s%s: %.3f", k ? ", " : "", nb.c_str(), a.neighbourDistance[static_cast<std::size_t>(k)]);
                text += buf;
            }
        }
        PushViewerStatus(text.c_str());
    } else if (h.kind == 5 && h.item < static_cast<int>(m.residues.size())) {
        TraceResidue& r = m.residues[static_cast<std::size_t>(h.item)];
        r.selected = !r.selected;
        PushViewerStatus(r.label.c_str());
    } else if (h.kind >= 1 && h.kind <= 4 && h.item < static_cast<int>(m.bonds.size())) {
        ToggleBondSelection(m, h.item, h.kind);
        const ViewerBond& b = m.bonds[static_cast<std::size_t>(h.item)];
        const int i = std::abs(b.atomI) - 1, j = std::abs(b.atomJ) - 1;
        if (i >= 0 && j >= 0 && i < m.atomCount && j < m.atomCount) {
            std::string n1 = m.atoms[static_cast<std::size_t>(i)].name, n2 = m.atoms[static_cast<std::size_t>(j)].name;
            n1.erase(n1.find_last_not_of(' ') + 1);
            n2.erase(n2.find_last_not_of(' ') + 1);
            char text[96];
            std::snprintf(text, sizeof text, "%s-%s d=%.3f #%d", n1.c_str(), n2.c_str(), b.length, h.item + 1);
            PushViewerStatus(text);
        }
    }
    UpdateSelectionActions(true, true);
    return true;
}

void ClearModelSelection(int model) {
    if (!viewerWindow || model < 0 || model > 4) return;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(model)];
    if (!m.inUse) return;
    m.selectedAtoms.clear();
    for (auto& a : m.atoms) a.selected = false;
    m.selectedBonds.clear();
    for (auto& b : m.bonds) b.selected = false;
    UpdateSelectionActions(true, true);
}

void SetSelectionFromList(const std::vector<int>& atoms) {
    GlWindow* w = ViewerGlWindow();
    if (!w) return;
    ViewerModel& m = ViewerModels[0];
    for (auto& a : m.atoms) a.selected = false;
    m.selectedAtoms.clear();
    for (int i : atoms) {
        if (i < 0 || i >= static_cast<int>(m.atoms.size())) continue;
        m.atoms[static_cast<std::size_t>(i)].selected = true;
        m.selectedAtoms.push_back(i + 1);
    }
    RedrawViewer(*w);
}

void OnRectangleSelect(int x, int y, int width, int height, GlWindow& w) {
    bool found = false;
    const auto hits = PickObjects(x, y, w, false, true, std::max(width, 1), std::max(height, 1), found);
    for (const PickHit& h : hits) {
        ViewerModel& m = ViewerModels[static_cast<std::size_t>(h.model)];
        if (h.kind == 0) ToggleAtomSelection(m, h.item);
    }
    RedrawViewer(w);
}

std::vector<unsigned char> RenderAndReadFrame(GlWindow& w) {
    std::vector<unsigned char> pixels;
    if (!MakeCurrent(w)) return pixels;
    if (w.drawingArea) {
        w.width = w.drawingArea->allocation.width;
        w.height = w.drawingArea->allocation.height;
    }
    ResizeGl(w, w.width, w.height);
    DrawFrame(w);
    glFinish();
    pixels.assign(static_cast<std::size_t>(w.width) * static_cast<std::size_t>(w.height) * 3, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w.width, w.height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool HoverReadout(GlWindow& w, int x, int y) {
    if (!MakeCurrent(w)) return false;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SetProjection(w, w.projectionScale);
    SetModelView(w, 0);
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    for (int s = 0; s < w.modelCount && s < 5; ++s) {
        const ViewerModel& m = ViewerModels[static_cast<std::size_t>(s)];
        if (!m.inUse || !m.shown) continue;
        const int atom = FindAtomAtPixel(m, x, y, HoverRadiusKind(m.style), mv, pr, vp);
        if (atom < 0) continue;
        PushViewerStatus(HoverText(m, atom).c_str());
        return true;
    }
    return false;
}

bool ProjectAtom(GlWindow& w, int model, int atom, double& x, double& y) {
    if (!MakeCurrent(w)) return false;
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(model)];
    if (atom < 0 || atom >= static_cast<int>(m.atoms.size())) return false;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SetProjection(w, w.projectionScale);
    SetModelView(w, 0);
    GLdouble mv[16], pr[16], z = 0;
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    const auto& p = m.atoms[static_cast<std::size_t>(atom)].pos;
    return gluProject(p[0], p[1], p[2], mv, pr, vp, &x, &y, &z) == GL_TRUE;
}

const std::vector<int>& ProbedSampleCounts() { return probedSamples; }
const std::vector<int>& ProbedSampleFormats() { return probedConfigIds; }
void SetProbedSamples(const std::vector<int>& counts, const std::vector<int>& formats) {
    probedSamples = counts;
    probedConfigIds = formats;
}
void StoreMultisampleLine(int probed, int enabled, int samples, int format) { WriteMultisampleLine(probed, enabled, samples, format); }

std::string ActionLabel(const char* name) {
    GtkAction* a = ViewerAction(name);
    if (!a) return "";
    gchar* label = nullptr;
    g_object_get(a, "label", &label, nullptr);
    std::string s = label ? label : "";
    g_free(label);
    return s;
}

bool ActionSensitive(const char* name) {
    GtkAction* a = ViewerAction(name);
    return a && gtk_action_get_sensitive(a);
}

std::string ViewerStatusText() {
    if (!viewerWindow) return "";
    GtkWidget* bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewerWindow), "statusbar"));
    if (!bar) return "";
    GtkWidget* label = GTK_STATUSBAR(bar)->label;
    return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

} // namespace vek
