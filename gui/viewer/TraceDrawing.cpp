#include "gui/viewer/TraceDrawing.h"

#include "gui/viewer/BlobSurface.h"
#include "gui/viewer/DrawingPrimitives.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/RibbonTrace.h"
#include "gui/viewer/ViewerMath.h"
#include "gui/viewer/ViewerModel.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

void Vertex(const RibbonVec& v) { glVertex3fv(v.data()); }

std::array<double, 3> D3(const RibbonVec& v) { return {v[0], v[1], v[2]}; }

void DrawRibbonBox(const RibbonFrame& a, const RibbonFrame& b, const float* colour) {
    const auto ca = BandCorners(a), cb = BandCorners(b);
    auto broad = [&](float shade) {
        glColor4f(colour[0] * shade, colour[1] * shade, colour[2] * shade, colour[3]);
    };
    // Broad faces: corners 0-1 (upper) and 2-3 (lower); narrow faces 1-2 and 3-0.
    for (int face = 0; face < 4; ++face) {
        const int i = face, j = (face + 1) % 4;
        const bool isBroad = face == 0 || face == 2;
        glBegin(GL_POLYGON);
        if (isBroad) broad(a.shade[0]);
        else glColor4fv(NarrowFaceColour(colour, a.shade[1]).data());
        Vertex(ca[static_cast<std::size_t>(i)]);
        Vertex(ca[static_cast<std::size_t>(j)]);
        if (isBroad) broad(b.shade[0]);
        else glColor4fv(NarrowFaceColour(colour, b.shade[1]).data());
        Vertex(cb[static_cast<std::size_t>(j)]);
        Vertex(cb[static_cast<std::size_t>(i)]);
        glEnd();
    }
}

void DrawStrandLines(const std::vector<RibbonFrame>& frames, const float* colour) {
    glColor4fv(colour);
    for (double k : {0.0, -1.0, -0.5, 0.5, 1.0}) {
        glBegin(GL_LINE_STRIP);
        for (const RibbonFrame& f : frames)
            glVertex3f(static_cast<float>(f.point[0] + k * f.halfWidth[0]), static_cast<float>(f.point[1] + k * f.halfWidth[1]),
                       static_cast<float>(f.point[2] + k * f.halfWidth[2]));
        glEnd();
    }
}

void DrawTube(const GlWindow& w, const std::vector<RibbonFrame>& frames, const float* colour, double factor) {
    for (std::size_t k = 1; k < frames.size(); ++k)
        DrawShadedCylinder(colour, factor * 1.5 * w.stickRadius, D3(frames[k - 1].point), D3(frames[k].point));
}

void DrawRibbonSegment(ViewerModel& m, const GlWindow& w, const RibbonSpan& span, bool selectionMode) {
    const TraceResidue& res = m.residues[static_cast<std::size_t>(span.residue)];
    float colour[4] = {1, 1, 1, 1};
    AtomColour(m, m.atoms[static_cast<std::size_t>(res.guideAtom)], colour);
    int style = m.style;
    if (selectionMode) {
        colour[0] = 1.0f;
        colour[1] = 0.85f;
        colour[2] = 1.0f;
        colour[3] = 0.65f;
        style = 9;
    }
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (w.stereoOn && w.backgroundType < 2) AnaglyphColour(colour);
    const auto& f = span.frames;
    if (style == 10) {
        DrawStrandLines(f, colour);
    } else if (style == 11 && !CartoonBand(span.code)) {
        DrawTube(w, f, colour, span.code == 'D' ? 3.0 : 1.0);
    } else {
        for (std::size_t k = 1; k < f.size(); ++k) DrawRibbonBox(f[k - 1], f[k], colour);
    }
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
}

} // namespace

std::array<float, 4> NarrowFaceColour(const float* rgba, float shade) {
    std::array<float, 3> hsv = RgbToHsv(rgba[0], rgba[1], rgba[2]);
    const std::array<float, 3> rgb = HsvToRgb(hsv[0], hsv[1], std::max(shade, 0.3f));
    return {rgb[0], rgb[1], rgb[2], rgba[3]};
}

void DrawResidueTrace(ViewerModel& m, GlWindow& w, bool selectionMode, int slot) {
    if (m.residues.empty()) return;
    GLfloat mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    RibbonOptions o;
    o.style = m.style;
    o.selectionMode = selectionMode;
    o.pickPass = slot != -1;
    o.stickRadius = w.stickRadius;
    o.viewSize = w.viewSize;
    o.modelview = mv;
    const std::vector<RibbonSpan> spans = BuildRibbonSpans(m, o);
    if (slot != -1) {
        glPushName(5);
        glPushName(static_cast<GLuint>(slot));
        glPushName(0);
    }
    for (const RibbonSpan& span : spans) {
        if (slot != -1) glLoadName(static_cast<GLuint>(span.residue));
        DrawRibbonSegment(m, w, span, selectionMode);
    }
    if (m.style == 11 && !selectionMode && slot == -1)
        for (const RibbonSpan& span : spans) {
            if (span.code != 'D') continue;
            const TraceResidue& res = m.residues[static_cast<std::size_t>(span.residue)];
            float colour[4] = {1, 1, 1, 1};
            AtomColour(m, m.atoms[static_cast<std::size_t>(res.guideAtom)], colour);
            const float s = span.frames.back().shade[0];
            const float shaded[4] = {colour[0] * s, colour[1] * s, colour[2] * s, colour[3]};
            DrawSmoothSphere(shaded, D3(span.frames.back().point), 4.5 * w.stickRadius);
            glDisable(GL_BLEND);
            glEnable(GL_LIGHTING);
        }
    if (slot != -1) {
        glPopName();
        glPopName();
        glPopName();
    }
}

void DrawResidueLinks(ViewerModel& m, GlWindow& w) {
    if (!m.drawResidueLinks || m.style < 9) return;
    const int images = m.packed && !m.groupImageCount.empty() ? m.groupImageCount[0] : 1;
    const int groups = static_cast<int>(m.groupAtomLists.size());
    for (int i = 0; i < images; ++i)
        for (std::size_t p = 0; p + 1 < m.residueLinks.size(); p += 2) {
            const int g1 = m.residueLinks[p], g2 = m.residueLinks[p + 1];
            if (g1 < 0 || g2 < 0 || g1 >= groups || g2 >= groups) continue;
            const auto& l1 = m.groupAtomLists[static_cast<std::size_t>(g1)];
            const auto& l2 = m.groupAtomLists[static_cast<std::size_t>(g2)];
            if (i >= static_cast<int>(l1.size()) || i >= static_cast<int>(l2.size())) continue;
            const ViewerAtom& a = m.atoms[static_cast<std::size_t>(l1[static_cast<std::size_t>(i)])];
            const ViewerAtom& b = m.atoms[static_cast<std::size_t>(l2[static_cast<std::size_t>(i)])];
            const std::array<double, 3> pa = D3(a.pos), pb = D3(b.pos);
            const std::array<double, 3> mid{(pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2, (pa[2] + pb[2]) / 2};
            auto row = [&](const ViewerAtom& x) { return x.residueType >= 26 ? 356 : 326 + x.residueType; };
            DrawShadedBond(m.colourTable[static_cast<std::size_t>(row(a))].data(), pa, mid, 1.5 * w.stickRadius);
            DrawShadedBond(m.colourTable[static_cast<std::size_t>(row(b))].data(), mid, pb, 1.5 * w.stickRadius);
        }
}

void SmoothPolyhedronNormals(const std::vector<float>& vertices, std::vector<float>& normals) {
    const std::size_t count = vertices.size() / 3;
    std::array<double, 3> centre{};
    for (std::size_t k = 0; k < count; ++k)
        for (std::size_t c = 0; c < 3; ++c) centre[c] += vertices[3 * k + c] / static_cast<double>(count);
    // Each face's normal turned outwards first, whatever its winding.
    std::vector<float> outward = normals;
    for (std::size_t f = 0; f + 3 <= count; f += 3) {
        double dot = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            const double middle = (vertices[3 * f + c] + vertices[3 * f + 3 + c] + vertices[3 * f + 6 + c]) / 3.0;
            dot += (middle - centre[c]) * normals[3 * f + c];
        }
        if (dot < 0)
            for (std::size_t k = 3 * f; k < 3 * f + 9; ++k) outward[k] = -normals[k];
    }
    std::vector<float> smooth(normals.size(), 0.0f);
    for (std::size_t k = 0; k < count; ++k) {
        std::array<double, 3> sum{};
        for (std::size_t q = 0; q < count; ++q)
            if (vertices[3 * q] == vertices[3 * k] && vertices[3 * q + 1] == vertices[3 * k + 1] &&
                vertices[3 * q + 2] == vertices[3 * k + 2])
                for (std::size_t c = 0; c < 3; ++c) sum[c] += outward[3 * q + c];
        double out = 0;
        for (std::size_t c = 0; c < 3; ++c) out += sum[c] * (vertices[3 * k + c] - centre[c]);
        const double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        for (std::size_t c = 0; c < 3; ++c)
            smooth[3 * k + c] = len > 0 ? static_cast<float>((out < 0 ? -1 : 1) * sum[c] / len) : normals[3 * k + c];
    }
    normals.swap(smooth);
}

void DrawPolyhedra(const ViewerModel& m, const GlWindow& w) {
    if (m.polyhedra.empty()) return;
    const int n = static_cast<int>(m.atoms.size());
    std::vector<float> vertices, normals;
    for (std::size_t p = 0; p + 27 <= m.polyhedra.size(); p += 27) {
        const int centre = m.polyhedra[p + 1] - 1;
        if (centre < 0 || centre >= n) continue;
        const int group = centre < static_cast<int>(m.atomGroup.size()) ? m.atomGroup[static_cast<std::size_t>(centre)] : centre;
        const PolyhedronStyle* style = nullptr;
        for (const PolyhedronStyle& s : m.polyhedronStyles)
            if (s.group == group) {
                style = &s;
                break;
            }
        if (!style || !style->fill) continue;
        const int faces = m.polyhedra[p] == 4 ? 4 : 8;
        vertices.clear();
        normals.clear();
        for (int f = 0; f < faces; ++f) {
            std::array<RibbonVec, 3> v{};
            bool ok = true;
            for (int c = 0; c < 3; ++c) {
                const int a = m.polyhedra[p + 2 + static_cast<std::size_t>(3 * f + c)] - 1;
                if (a < 0 || a >= n) ok = false;
                else v[static_cast<std::size_t>(c)] = m.atoms[static_cast<std::size_t>(a)].pos;
            }
            if (!ok) continue;
            const RibbonVec e1{v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
            const RibbonVec e2{v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
            RibbonVec nrm{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const float len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
            if (len > 0)
                for (float& x : nrm) x /= len;
            for (const RibbonVec& x : v) {
                vertices.insert(vertices.end(), x.begin(), x.end());
                normals.insert(normals.end(), nrm.begin(), nrm.end());
            }
        }
        if (vertices.empty()) continue;
        if (w.normalsPerVertex) SmoothPolyhedronNormals(vertices, normals);
        glEnable(GL_LIGHTING);
        glEnable(GL_NORMALIZE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        std::array<float, 4> fill = style->fillColour;
        if (style->transparency != 0) {
            glDepthMask(GL_FALSE);
            fill[3] = static_cast<float>(100 - style->transparency) / 100.0f;
        } else {
            glDepthMask(GL_TRUE);
        }
        glDisable(GL_COLOR_MATERIAL);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, fill.data());
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        auto triangles = [&] {
            glBegin(GL_TRIANGLES);
            for (std::size_t k = 0; k + 3 <= vertices.size(); k += 3) {
                glNormal3fv(&normals[k]);
                glVertex3fv(&vertices[k]);
            }
            glEnd();
        };
        triangles();
        if (style->edges) {
            glColor4fv(style->edgeColour.data());
            glLineWidth(style->edgeWidth);
            glEnable(GL_LINE_SMOOTH);
            glDisable(GL_LIGHTING);
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            triangles();
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glLineWidth(1.0f);
        }
        glDisable(GL_BLEND);
    }
    (void)w;
    glEnable(GL_LIGHTING);
    glDepthMask(GL_TRUE);
}

void DrawModelSurface(const SurfaceObject& surface, const ViewerModel& m, const GlWindow& w) {
    if (!surface.visible || surface.mesh.triangles.empty()) return;
    const float alpha = static_cast<float>(100 - std::clamp(surface.transparency, 0, 100)) / 100.0f;
    glEnable(GL_LIGHTING);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (alpha < 1) glDepthMask(GL_FALSE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const auto& mesh = surface.mesh;
    glBegin(GL_TRIANGLES);
    for (const auto& t : mesh.triangles)
        for (int32_t v : t) {
            const auto k = static_cast<std::size_t>(v);
            const int row = k < mesh.colours.size() ? mesh.colours[k] : 0;
            const auto& c = row > 0 && row < 358 ? m.colourTable[static_cast<std::size_t>(row)] : surface.colour;
            glColor4f(c[0], c[1], c[2], alpha);
            glNormal3fv(mesh.normals[k].data());
            float p[3];
            for (std::size_t a = 0; a < 3; ++a)
                p[a] = static_cast<float>(2 / w.viewSize * (mesh.vertices[k][a] + w.viewShift[a]) - 1);
            glVertex3fv(p);
        }
    glEnd();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_COLOR_MATERIAL);
}

} // namespace vek
