#include "gui/viewer/SceneStl.h"

#include "gui/viewer/GlWindow.h"
#include "gui/viewer/RibbonTrace.h"
#include "gui/viewer/ViewerMath.h"
#include "gui/viewer/ViewerModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vek {

namespace {

using V3 = std::array<double, 3>;

V3 Add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 Sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 Scale(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
V3 Cross(const V3& a, const V3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Norm(const V3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
V3 Unit(const V3& a) {
    const double n = Norm(a);
    return n > 0 ? Scale(a, 1.0 / n) : V3{0, 0, 0};
}

constexpr double kX = 0.525731112119133606, kZ = 0.850650808352039932;
const V3 kIcoVertices[12] = {{-kX, 0, kZ}, {kX, 0, kZ},  {-kX, 0, -kZ}, {kX, 0, -kZ}, {0, kZ, kX},  {0, kZ, -kX},
                             {0, -kZ, kX}, {0, -kZ, -kX}, {kZ, kX, 0},  {-kZ, kX, 0}, {kZ, -kX, 0}, {-kZ, -kX, 0}};
const int kIcoFaces[20][3] = {{0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
                              {5, 3, 8},  {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
                              {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11}};

void Push(SceneMesh& mesh, const V3& a, const V3& b, const V3& c, int32_t centre) {
    mesh.triangles.push_back(MeshTriangle{{a, b, c}, centre});
}

void SubdivideTriangle(SceneMesh& mesh, const V3& a, const V3& b, const V3& c, int depth, int32_t centre, double r) {
    if (depth == 0) {
        Push(mesh, Scale(a, r), Scale(b, r), Scale(c, r), centre);
        return;
    }
    const V3 ab = Unit(Add(a, b)), bc = Unit(Add(b, c)), ca = Unit(Add(c, a));
    SubdivideTriangle(mesh, a, ab, ca, depth - 1, centre, r);
    SubdivideTriangle(mesh, b, bc, ab, depth - 1, centre, r);
    SubdivideTriangle(mesh, c, ca, bc, depth - 1, centre, r);
    SubdivideTriangle(mesh, ab, bc, ca, depth - 1, centre, r);
}

V3 Pos(const ViewerAtom& a) { return {a.pos[0], a.pos[1], a.pos[2]}; }

void WriteFloat(std::FILE* f, float x) { std::fwrite(&x, sizeof x, 1, f); } // little-endian hosts

} // namespace

void AddIcosphere(SceneMesh& mesh, int32_t centre, int detail, double radius) {
    const int depth = std::min(detail / 50 + 2, 4);
    for (const auto& face : kIcoFaces)
        SubdivideTriangle(mesh, kIcoVertices[face[0]], kIcoVertices[face[1]], kIcoVertices[face[2]], depth, centre, radius);
}

void AddCylinderMesh(SceneMesh& mesh, const V3& from, const V3& to, double radius) {
    const V3 d = Sub(from, to);
    const V3 u = PerpendicularVector(d[0], d[1], d[2]);
    const V3 w = Unit(Cross(d, u));
    std::array<V3, 33> o{};
    for (int k = 0; k < 32; ++k) {
        const double t = k * 0.03125 * 6.2831855;
        o[static_cast<std::size_t>(k)] = Scale(Add(Scale(u, std::cos(t)), Scale(w, std::sin(t))), radius);
    }
    o[32] = o[0];
    for (const V3& c : {from, to})
        for (std::size_t k = 0; k < 32; ++k) Push(mesh, c, Add(c, o[k]), Add(c, o[k + 1]), -1);
    for (std::size_t j = 1; j <= 32; ++j) {
        const V3 f0 = Add(from, o[j - 1]), t0 = Add(to, o[j - 1]), f1 = Add(from, o[j]), t1 = Add(to, o[j]);
        Push(mesh, f0, t0, t1, -1);
        Push(mesh, t1, f1, f0, -1);
    }
}

void AddBandBox(SceneMesh& mesh, const RibbonFrame& a, const RibbonFrame& b) {
    const auto ca = BandCorners(a), cb = BandCorners(b);
    auto d = [](const RibbonVec& v) { return V3{v[0], v[1], v[2]}; };
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t j = (i + 1) % 4;
        // Quad q0 q1 q2 q3 as (q0, q1, q2) and (q2, q3, q0).
        const V3 q0 = d(ca[i]), q1 = d(ca[j]), q2 = d(cb[j]), q3 = d(cb[i]);
        // Where the band narrows to a point (an arrow head) a corner pair
        // coincides: that triangle has no area and is left out.
        if (q0 != q1 && q1 != q2 && q2 != q0) Push(mesh, q0, q1, q2, -1);
        if (q2 != q3 && q3 != q0 && q0 != q2) Push(mesh, q2, q3, q0, -1);
    }
}

void CollectRibbonMesh(SceneMesh& mesh, const ViewerModel& m, const GlWindow& w) {
    ViewerModel copy = m; // the frames write the ribbon guide points
    RibbonOptions o;
    o.style = m.style;
    o.stickRadius = w.stickRadius;
    o.viewSize = w.viewSize;
    for (const RibbonSpan& span : BuildRibbonSpans(copy, o)) {
        const auto& f = span.frames;
        if (m.style == 11 && !CartoonBand(span.code)) {
            const double radius = RibbonTubeRadius(span.code, w.stickRadius);
            for (std::size_t k = 1; k < f.size(); ++k)
                AddCylinderMesh(mesh, {f[k - 1].point[0], f[k - 1].point[1], f[k - 1].point[2]},
                                {f[k].point[0], f[k].point[1], f[k].point[2]}, radius);
        } else {
            for (std::size_t k = 1; k < f.size(); ++k) AddBandBox(mesh, f[k - 1], f[k]);
        }
    }
}

void CollectModelMesh(SceneMesh& mesh, const ViewerModel& m, const GlWindow& w) {
    if (m.style >= 9) {
        CollectRibbonMesh(mesh, m, w);
        return;
    }
    const int b = m.style == 6 ? 1 : (m.style == 3 || m.style == 7 || m.style == 8) ? 2 : 0;
    double s = (b == 0 ? m.maxBallRadius : b == 1 ? m.maxVdwSize : m.maxStickRadius) * 300 / w.projectionScale;
    if (b != 2) s *= w.maxElementScale;
    const int n = static_cast<int>(w.zoom > 1 ? w.zoom * s : s);
    const auto count = static_cast<int32_t>(m.atoms.size());
    auto isWater = [&](const ViewerAtom& a) { return a.isWater; };
    auto skipped = [&](const ViewerAtom& a) {
        return a.excluded || a.hidden || (!m.showHydrogens && a.element == 1) || (!m.showWaters && isWater(a));
    };
    if (m.style != 6) {
        const std::vector<ViewerBond>& bonds = m.style == 7 ? m.backboneBonds : m.style == 8 ? m.traceBonds : m.bonds;
        for (const ViewerBond& bd : bonds) {
            if (bd.atomI < 1 || bd.atomJ < 1 || bd.atomI > count || bd.atomJ > count) continue;
            const ViewerAtom& ai = m.atoms[static_cast<std::size_t>(bd.atomI - 1)];
            const ViewerAtom& aj = m.atoms[static_cast<std::size_t>(bd.atomJ - 1)];
            if (skipped(ai) || skipped(aj)) continue;
            AddCylinderMesh(mesh, Pos(ai), Pos(aj), w.stickRadius * w.bondRadiusFactor);
        }
    }
    if (m.style <= 6)
        for (const ViewerAtom& a : m.atoms) {
            if (skipped(a) || a.species == -1) continue;
            const int e = (a.element - 1 >= 0 && a.element - 1 <= 111) ? a.element - 1 : 111;
            const double size = b == 0 ? a.ballRadius : b == 1 ? a.vdwSize : a.rodRadius;
            const double radius = b == 2 ? size * w.bondRadiusFactor : size * w.elementScale[static_cast<std::size_t>(e)];
            AddIcosphere(mesh, static_cast<int32_t>(mesh.centres.size()), 5 * n, radius);
            mesh.centres.push_back(Pos(a));
        }
    if (m.polyhedraShown)
        for (std::size_t p = 0; p + 27 <= m.polyhedra.size(); p += 27) {
            // Words: kind, centre atom, then the atoms of the faces, three per face.
            const int kind = m.polyhedra[p];
            const int faces = kind == 4 ? 4 : 8;
            for (int f = 0; f < faces; ++f) {
                std::array<V3, 3> v{};
                bool ok = true;
                for (int c = 0; c < 3; ++c) {
                    const int32_t atom = m.polyhedra[p + 2 + static_cast<std::size_t>(3 * f + c)];
                    if (atom < 1 || atom > count) ok = false;
                    else v[static_cast<std::size_t>(c)] = Pos(m.atoms[static_cast<std::size_t>(atom - 1)]);
                }
                if (ok) Push(mesh, v[0], v[1], v[2], -1);
            }
        }
}

std::string AsciiStlPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + "_ascii.stl";
}

StlResult WriteStlFiles(const std::string& path, const SceneMesh& mesh) {
    StlResult result;
    const std::size_t slash = path.find_last_of('/');
    std::string solid = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const std::size_t dot = solid.find_last_of('.'); dot != std::string::npos) solid = solid.substr(0, dot);
    std::FILE* ascii = std::fopen(AsciiStlPath(path).c_str(), "w");
    std::FILE* binary = std::fopen(path.c_str(), "wb");
    if (!ascii || !binary) {
        // Nothing is written through a file that did not open; a half pair is removed.
        result.ok = false;
        result.message = "Cannot write the file " + (!binary ? path : AsciiStlPath(path));
        if (ascii) std::fclose(ascii), std::remove(AsciiStlPath(path).c_str());
        if (binary) std::fclose(binary), std::remove(path.c_str());
        return result;
    }
    std::fprintf(ascii, "solid %s\n", solid.c_str());
    char header[80];
    std::memset(header, ' ', sizeof header);
    std::memcpy(header, "made by Ovix", 12);
    std::fwrite(header, 1, sizeof header, binary);
    const auto n = static_cast<uint32_t>(mesh.triangles.size());
    std::fwrite(&n, sizeof n, 1, binary);
    for (const MeshTriangle& t : mesh.triangles) {
        V3 o{2.0, 2.0, 2.0};
        if (t.centre >= 0 && static_cast<std::size_t>(t.centre) < mesh.centres.size())
            o = Add(o, mesh.centres[static_cast<std::size_t>(t.centre)]);
        std::array<std::array<float, 3>, 3> v{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k) v[i][k] = static_cast<float>(t.v[i][k]) + static_cast<float>(o[k]);
        const V3 e1{v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
        const V3 e2{v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
        const V3 c = Cross(e1, e2);
        const double len = Norm(c);
        V3 normal{0, 0, 0};
        if (len > 0) normal = Scale(c, 1.0 / len);
        else ++result.degenerate;
        std::fprintf(ascii, "facet normal %f %f %f\n    outer loop\n", static_cast<float>(normal[0]),
                     static_cast<float>(normal[1]), static_cast<float>(normal[2]));
        for (const auto& p : v) std::fprintf(ascii, "       vertex %f %f %f\n", p[0], p[1], p[2]);
        std::fprintf(ascii, "    endloop\nendfacet\n");
        for (double x : normal) WriteFloat(binary, static_cast<float>(x));
        for (const auto& p : v)
            for (float x : p) WriteFloat(binary, x);
        const uint16_t attribute = 0;
        std::fwrite(&attribute, sizeof attribute, 1, binary);
    }
    const bool binaryOk = std::fclose(binary) == 0;
    std::fprintf(ascii, "endsolid sfera\n");
    const bool asciiOk = std::fclose(ascii) == 0;
    if (!binaryOk || !asciiOk) {
        result.ok = false;
        result.message = "Error writing the file " + (!binaryOk ? path : AsciiStlPath(path));
    }
    return result;
}

} // namespace vek
