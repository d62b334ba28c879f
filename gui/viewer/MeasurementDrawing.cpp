#include "gui/viewer/MeasurementDrawing.h"

#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerModel.h"

#include <GL/glew.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vek {

namespace {

using P3 = std::array<float, 3>;

P3 At(const float* p, int i) { return {p[3 * i], p[3 * i + 1], p[3 * i + 2]}; }
P3 Mid(const P3& a, const P3& b) { return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2}; }
P3 Sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
P3 Add(const P3& a, const P3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
P3 Scale(const P3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float Dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const P3& a) { return std::sqrt(Dot(a, a)); }
void Vertex(const P3& a) { glVertex3f(a[0], a[1], a[2]); }

} // namespace

void DrawTextLabel3D(const std::string& text, float x, float y, float z, const P3& colour) {
    if (text.empty()) return;
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* pc = cairo_create(probe);
    PangoLayout* layout = pango_cairo_create_layout(pc);
    PangoFontDescription* font = pango_font_description_from_string("Sans 10");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    cairo_destroy(pc);
    cairo_surface_destroy(probe);
    if (width < 1 || height < 1) {
        pango_font_description_free(font);
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    g_object_unref(layout);
    cairo_destroy(cr);
    pango_font_description_free(font);
    // The glyphs' coverage as alpha of the colour, rows bottom first.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned char* src = data + static_cast<std::size_t>(height - 1 - row) * static_cast<std::size_t>(stride) + 4 * col;
            unsigned char* dst = pixels.data() + (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + col) * 4;
            for (int k = 0; k < 3; ++k) dst[k] = static_cast<unsigned char>(std::lround(colour[static_cast<std::size_t>(k)] * 255));
            dst[3] = src[3]; // premultiplied white: alpha is the coverage
        }
    cairo_surface_destroy(surface);
    glRasterPos3f(x, y, z);
    GLboolean valid = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (!valid) return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

P3 DrawTorsionMarker(const float* p) {
    const P3 p0 = At(p, 0), p1 = At(p, 1), p2 = At(p, 2), p3 = At(p, 3);
    const P3 m01 = Mid(p0, p1), m12 = Mid(p1, p2), m21 = Mid(p2, p1), m23 = Mid(p2, p3);
    const P3 c1 = Add(m01, Sub(m12, p1)), c2 = Add(m21, Sub(m23, p2));
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBegin(GL_QUADS);
    Vertex(m01);
    Vertex(p1);
    Vertex(m12);
    Vertex(c1);
    Vertex(m21);
    Vertex(p2);
    Vertex(m23);
    Vertex(c2);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    return Mid(c1, c2);
}

P3 DrawAngleArc(const float* p, float degrees) {
    const P3 p0 = At(p, 0), p1 = At(p, 1), p2 = At(p, 2);
    const float radius = 0.5f * std::min(Length(Sub(p1, p0)), Length(Sub(p2, p1)));
    P3 u = Sub(p0, p1);
    const float lu = Length(u);
    if (lu <= 0) return p1;
    u = Scale(u, 1 / lu);
    P3 v = Sub(p2, p1);
    v = Sub(v, Scale(u, Dot(v, u)));
    const float lv = Length(v);
    if (lv > 0) v = Scale(v, 1 / lv);
    auto point = [&](int theta) {
        const float t = static_cast<float>(theta) * 0.017453292f;
        return Add(p1, Scale(Add(Scale(u, std::cos(t)), Scale(v, std::sin(t))), radius));
    };
    const int last = static_cast<int>(degrees);
    if (last >= 1) {
        glBegin(GL_LINE_STRIP);
        for (int theta = 1; theta <= last; ++theta) Vertex(point(theta));
        glEnd();
    }
    return point(static_cast<int>(degrees / 2));
}

void DrawMeasurements(GlWindow& w) {
    if (w.measurements.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(1, 0x00FF);
    glLineWidth(1.5f);
    glEnable(GL_BLEND);
    glDisable(GL_LIGHTING);
    if (w.smoothLines) {
        glEnable(GL_LINE_SMOOTH);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    }
    const P3& c = w.measureColour;
    for (const Measurement& m : w.measurements) {
        if (m.count < 2 || m.count > 4) continue;
        std::array<float, 12> points{};
        bool valid = true;
        for (int i = 0; i < m.count; ++i) {
            const int model = m.model[static_cast<std::size_t>(i)], atom = m.atom[static_cast<std::size_t>(i)];
            if (model < 0 || model > 4 || atom < 0 ||
                atom >= static_cast<int>(ViewerModels[static_cast<std::size_t>(model)].atoms.size())) {
                valid = false;
                break;
            }
            const auto& pos = ViewerModels[static_cast<std::size_t>(model)].atoms[static_cast<std::size_t>(atom)].pos;
            for (int k = 0; k < 3; ++k) points[static_cast<std::size_t>(3 * i + k)] = pos[static_cast<std::size_t>(k)];
        }
        if (!valid) continue;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(m.value));
        glColor3f(c[0], c[1], c[2]);
        P3 label{};
        if (m.count == 4) {
            label = DrawTorsionMarker(points.data());
        } else {
            glBegin(GL_LINE_STRIP);
            for (int i = 0; i < m.count; ++i) Vertex(At(points.data(), i));
            glEnd();
            label = m.count == 3 ? DrawAngleArc(points.data(), m.value) : Mid(At(points.data(), 0), At(points.data(), 1));
        }
        DrawTextLabel3D(text, label[0], label[1], label[2], c);
    }
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glLineWidth(1.0f);
}

} // namespace vek

#include "core/crystal/ElementTable.h"

#include <GL/glu.h>

namespace vek {

std::string AtomLabelText(const ViewerModel& m, int atom) {
    if (atom < 0 || atom >= static_cast<int>(m.atoms.size())) return "";
    const ViewerAtom& a = m.atoms[static_cast<std::size_t>(atom)];
    std::string text;
    if (m.labelContent == 1) {
        // The element number is the atomic number here (the colour rows
        // and the bond table use it so).
        text = a.element >= 1 && a.element <= 300 && a.element < 112 && ElementTable.count > 0
                   ? ElementSymbol(ElementTable.byNumber[static_cast<std::size_t>(a.element)])
                   : "Q";
        if (text.empty()) text = "Q";
    } else if (m.labelContent == 2) {
        text = std::to_string(atom + 1);
    } else {
        text = a.name;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
}

void DrawModelLabels(ViewerModel& m, GlWindow& w, bool onlyMeasured) {
    const bool trace = m.style > 6;
    if (trace && !onlyMeasured && !m.labelAll && m.labelMode != 1 && !(m.ligandStyle > 0 && m.labelMode != 0)) return;
    glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    GLdouble mv[16], pr[16];
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    const double q = w.projectionScale != 0 ? 1.0 / w.projectionScale : 1.0;
    const double s = w.zoom * w.maxElementScale * q / 1.2;
    const double k = std::max(w.width, w.height);
    const int textHeight = 13; // pixels of the 10-point label font
    // The hydrogen, element and label-mode tests of an atom label.
    auto labelled = [&](const ViewerAtom& a) {
        if (a.excluded || a.hidden) return false;
        if (a.element == 1 && (!m.showHydrogens || m.labelMode == 1)) return false;
        if (m.labelMode >= 2 && a.element < 10) return false;
        if (m.labelMode < 0 && (a.element < 0 || a.element > 300 || !m.elementLabelOn[static_cast<std::size_t>(a.element)]))
            return false;
        return true;
    };
    auto drawAtomLabel = [&](std::size_t i, double d) {
        const ViewerAtom& a = m.atoms[i];
        GLdouble wx = 0, wy = 0, wz = 0;
        if (gluProject(a.pos[0], a.pos[1], a.pos[2], mv, pr, vp, &wx, &wy, &wz) != GL_TRUE) return;
        wx += m.labelOffsetX * d * k * 0.5;
        wy += m.labelOffsetY * d * k * 0.5 - textHeight / 2;
        wz = std::max(0.0, wz - d / 10);
        GLdouble x = 0, y = 0, z = 0;
        if (gluUnProject(wx, wy, wz, mv, pr, vp, &x, &y, &z) != GL_TRUE) return;
        DrawTextLabel3D(AtomLabelText(m, static_cast<int>(i)), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                        m.labelColour);
    };
    if (!trace) {
        for (std::size_t i = 0; i < m.atoms.size(); ++i) {
            const ViewerAtom& a = m.atoms[i];
            if (onlyMeasured ? a.measured < 1 : !labelled(a)) continue;
            double d = s * (m.style == 6 ? a.vdwSize : a.ballRadius);
            if (m.style <= 2) d *= 0.25;
            drawAtomLabel(i, d);
        }
    } else {
        // Residue labels at their guide atoms.
        if (onlyMeasured || m.labelAll || m.labelMode == 1)
            for (const TraceResidue& r : m.residues) {
                if (r.guideAtom < 0 || r.guideAtom >= static_cast<int>(m.atoms.size())) continue;
                const ViewerAtom& a = m.atoms[static_cast<std::size_t>(r.guideAtom)];
                if (a.excluded || a.hidden || (onlyMeasured && a.measured < 1)) continue;
                GLdouble wx = 0, wy = 0, wz = 0;
                if (gluProject(a.pos[0], a.pos[1], a.pos[2], mv, pr, vp, &wx, &wy, &wz) != GL_TRUE) continue;
                wx += w.width * s * 0.01;
                wy += w.height * s * 0.01;
                wz = std::max(0.0, wz - s * 0.01);
                GLdouble x = 0, y = 0, z = 0;
                if (gluUnProject(wx, wy, wz, mv, pr, vp, &x, &y, &z) != GL_TRUE) continue;
                DrawTextLabel3D(r.label, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), m.labelColour);
            }
        // Ligand atoms, sized by their ball radius.
        if (m.ligandStyle > 0 && (m.labelAll || m.labelMode != 0))
            for (std::size_t i = 0; i < m.atoms.size(); ++i) {
                const ViewerAtom& a = m.atoms[i];
                const int g = i < m.atomGroup.size() ? m.atomGroup[i] : static_cast<int>(i);
                const ViewerAtom& group = g >= 0 && g < static_cast<int>(m.atoms.size()) ? m.atoms[static_cast<std::size_t>(g)] : a;
                if (!group.isLigand || !labelled(a) || (a.isWater && !m.showWaters)) continue;
                drawAtomLabel(i, s * a.ballRadius);
            }
    }
    glPopAttrib();
}

} // namespace vek
