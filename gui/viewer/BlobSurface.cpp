#include "gui/viewer/BlobSurface.h"

#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerModel.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace vek {

std::array<SurfaceObject, 5> ModelSurfaces;

namespace {

using F3 = std::array<float, 3>;

F3 Sub(const F3& a, const F3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 Cross(const F3& a, const F3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float Dot(const F3& a, const F3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The six tetrahedra of a cube, as paths from corner (0,0,0) to (1,1,1)
// through one axis after the other.
const int kAxisOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// Face normals averaged into unit vertex normals.
void VertexNormals(SurfaceMesh& mesh) {
    mesh.normals.assign(mesh.vertices.size(), F3{0, 0, 0});
    for (const auto& t : mesh.triangles) {
        const F3& a = mesh.vertices[static_cast<std::size_t>(t[0])];
        const F3 n = Cross(Sub(mesh.vertices[static_cast<std::size_t>(t[1])], a), Sub(mesh.vertices[static_cast<std::size_t>(t[2])], a));
        for (int32_t v : t)
            for (std::size_t c = 0; c < 3; ++c) mesh.normals[static_cast<std::size_t>(v)][c] += n[c];
    }
    for (F3& n : mesh.normals) {
        const float l = std::sqrt(Dot(n, n));
        if (l > 0)
            for (float& x : n) x /= l;
    }
}

} // namespace

SurfaceMesh PolygoniseGrid(int nx, int ny, int nz, const std::vector<float>& values, const std::vector<int32_t>* colours,
                           float level) {
    SurfaceMesh mesh;
    if (nx < 2 || ny < 2 || nz < 2 || values.size() < static_cast<std::size_t>(nx) * ny * nz) return mesh;
    auto index = [&](int x, int y, int z) { return static_cast<int64_t>(x) + nx * (static_cast<int64_t>(y) + static_cast<int64_t>(ny) * z); };
    auto point = [&](int64_t i) {
        const int64_t x = i % nx, y = (i / nx) % ny, z = i / (static_cast<int64_t>(nx) * ny);
        return F3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    };
    std::unordered_map<uint64_t, int32_t> edgeVertex;
    auto vertexOn = [&](int64_t a, int64_t b) {
        if (a > b) std::swap(a, b);
        const uint64_t key = static_cast<uint64_t>(a) * static_cast<uint64_t>(values.size()) + static_cast<uint64_t>(b);
        const auto found = edgeVertex.find(key);
        if (found != edgeVertex.end()) return found->second;
        const float va = values[static_cast<std::size_t>(a)], vb = values[static_cast<std::size_t>(b)];
        const float t = vb != va ? std::clamp((level - va) / (vb - va), 0.0f, 1.0f) : 0.5f;
        const F3 pa = point(a), pb = point(b);
        mesh.vertices.push_back({pa[0] + t * (pb[0] - pa[0]), pa[1] + t * (pb[1] - pa[1]), pa[2] + t * (pb[2] - pa[2])});
        const int64_t nearer = t < 0.5f ? a : b;
        mesh.colours.push_back(colours && static_cast<std::size_t>(nearer) < colours->size() ? (*colours)[static_cast<std::size_t>(nearer)] : 0);
        const auto id = static_cast<int32_t>(mesh.vertices.size() - 1);
        edgeVertex.emplace(key, id);
        return id;
    };
    // One triangle, wound so that its normal points from the inside
    // corners towards the outside ones.
    auto emit = [&](int32_t a, int32_t b, int32_t c, const F3& outward) {
        const F3& pa = mesh.vertices[static_cast<std::size_t>(a)];
        const F3 n = Cross(Sub(mesh.vertices[static_cast<std::size_t>(b)], pa), Sub(mesh.vertices[static_cast<std::size_t>(c)], pa));
        if (Dot(n, outward) < 0) std::swap(b, c);
        mesh.triangles.push_back({a, b, c});
    };
    for (int z = 0; z + 1 < nz; ++z)
        for (int y = 0; y + 1 < ny; ++y)
            for (int x = 0; x + 1 < nx; ++x)
                for (const auto& order : kAxisOrders) {
                    std::array<int, 3> at{x, y, z};
                    std::array<int64_t, 4> corner{};
                    corner[0] = index(at[0], at[1], at[2]);
                    for (int s = 0; s < 3; ++s) {
                        ++at[static_cast<std::size_t>(order[s])];
                        corner[static_cast<std::size_t>(s + 1)] = index(at[0], at[1], at[2]);
                    }
                    std::array<int64_t, 4> in{}, out{};
                    int nIn = 0, nOut = 0;
                    for (int64_t c : corner) {
                        if (values[static_cast<std::size_t>(c)] > level) in[static_cast<std::size_t>(nIn++)] = c;
                        else out[static_cast<std::size_t>(nOut++)] = c;
                    }
                    if (nIn == 0 || nOut == 0) continue;
                    F3 inMean{0, 0, 0}, outMean{0, 0, 0};
                    for (int k = 0; k < nIn; ++k)
                        for (std::size_t c = 0; c < 3; ++c) inMean[c] += point(in[static_cast<std::size_t>(k)])[c] / static_cast<float>(nIn);
                    for (int k = 0; k < nOut; ++k)
                        for (std::size_t c = 0; c < 3; ++c) outMean[c] += point(out[static_cast<std::size_t>(k)])[c] / static_cast<float>(nOut);
                    const F3 outward = Sub(outMean, inMean);
                    if (nIn == 1) {
                        emit(vertexOn(in[0], out[0]), vertexOn(in[0], out[1]), vertexOn(in[0], out[2]), outward);
                    } else if (nIn == 3) {
                        emit(vertexOn(out[0], in[0]), vertexOn(out[0], in[1]), vertexOn(out[0], in[2]), outward);
                    } else {
                        const int32_t ac = vertexOn(in[0], out[0]), ad = vertexOn(in[0], out[1]);
                        const int32_t bd = vertexOn(in[1], out[1]), bc = vertexOn(in[1], out[0]);
                        emit(ac, ad, bd, outward);
                        emit(ac, bd, bc, outward);
                    }
                }
    VertexNormals(mesh);
    return mesh;
}

BlobGrid ComputeBlobGrid(const ViewerModel& m, const std::array<float, 6>& cell, const Matrix3& frac, float scale,
                         float step) {
    BlobGrid grid;
    // Blob centres: the first atom of every residue, or every atom.
    std::vector<int> centres;
    if (!m.residues.empty()) {
        for (const TraceResidue& r : m.residues)
            if (!r.atoms.empty()) centres.push_back(r.atoms.front());
    } else {
        for (std::size_t i = 0; i < m.atoms.size(); ++i) centres.push_back(static_cast<int>(i));
    }
    if (centres.empty() || step <= 0) return grid;
    const double rho = m.maxSpeciesSize;
    std::array<double, 3> lo{1e6, 1e6, 1e6}, hi{-1e6, -1e6, -1e6};
    for (int c : centres)
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], m.atoms[static_cast<std::size_t>(c)].cart[k] - rho);
            hi[k] = std::max(hi[k], m.atoms[static_cast<std::size_t>(c)].cart[k] + rho);
        }
    for (std::size_t r = 0; r < 3; ++r) {
        grid.fracMin[r] = frac[3 * r] * lo[0] + frac[3 * r + 1] * lo[1] + frac[3 * r + 2] * lo[2];
        grid.fracMax[r] = frac[3 * r] * hi[0] + frac[3 * r + 1] * hi[1] + frac[3 * r + 2] * hi[2];
    }
    std::array<double, 3> extent{}, perLength{};
    for (std::size_t k = 0; k < 3; ++k) {
        extent[k] = hi[k] - lo[k];
        grid.points[k] = static_cast<int>(extent[k] / step + 0.5) + 1;
        perLength[k] = extent[k] > 0 ? grid.points[k] / extent[k] : 1.0;
    }
    const double toRadians = 2 * M_PI / 360;
    const double ca = std::cos(cell[3] * toRadians), cb = std::cos(cell[4] * toRadians), cg = std::cos(cell[5] * toRadians);
    const int na = grid.points[0], nb = grid.points[1], nc = grid.points[2];
    grid.values.assign(static_cast<std::size_t>(na) * nb * nc, 0.0f);
    grid.colours.assign(grid.values.size(), 0);
    for (int c : centres) {
        const ViewerAtom& atom = m.atoms[static_cast<std::size_t>(c)];
        std::array<double, 3> u{};
        for (std::size_t k = 0; k < 3; ++k) {
            const double span = grid.fracMax[k] - grid.fracMin[k];
            u[k] = span != 0 ? (atom.frac[k] - grid.fracMin[k]) / span : 0;
        }
        const double radius = atom.species >= 0 && atom.species < 18 ? m.speciesRadii[static_cast<std::size_t>(atom.species)][1] : 1.6;
        const double r2 = radius > 0 ? radius * radius : 1.0;
        float rgba[4];
        const int32_t colour = AtomColour(m, atom, rgba);
        std::array<int, 3> from{}, to{};
        for (std::size_t k = 0; k < 3; ++k) {
            from[k] = static_cast<int>(u[k] * grid.points[k] - rho * perLength[k]);
            to[k] = static_cast<int>(u[k] * grid.points[k] + rho * perLength[k]);
        }
        for (int ic = from[2]; ic <= to[2]; ++ic)
            for (int ib = from[1]; ib <= to[1]; ++ib)
                for (int ia = from[0]; ia <= to[0]; ++ia) {
                    const double da = ia / perLength[0] - u[0] * extent[0];
                    const double db = ib / perLength[1] - u[1] * extent[1];
                    const double dc = ic / perLength[2] - u[2] * extent[2];
                    const double d2 = da * da + db * db + dc * dc + 2 * da * db * cg + 2 * da * dc * cb + 2 * db * dc * ca;
                    if (d2 >= rho * rho) continue;
                    auto wrap = [](int i, int n) {
                        while (i < 0) i += n;
                        while (i >= n) i -= n;
                        return i;
                    };
                    const std::size_t at = static_cast<std::size_t>(wrap(ia, na)) +
                                           static_cast<std::size_t>(na) * (static_cast<std::size_t>(wrap(ib, nb)) +
                                                                           static_cast<std::size_t>(nb) * static_cast<std::size_t>(wrap(ic, nc)));
                    const auto g = static_cast<float>(2 * std::exp(-d2 * std::log(2.0) / r2));
                    if (g > grid.values[at]) {
                        grid.colours[at] = colour;
                        grid.values[at] = g;
                    }
                }
    }
    for (float& v : grid.values) v *= scale;
    return grid;
}

void BuildBlobSurface(ViewerModel& m, GlWindow& w, float scale, float step, int model) {
    if (model < 1 || model > 5) return;
    SurfaceObject& s = ModelSurfaces[static_cast<std::size_t>(model - 1)];
    const BlobGrid grid = ComputeBlobGrid(m, w.cell, w.fracMatrix, scale, step);
    s.name = "prova";
    s.mesh = PolygoniseGrid(grid.points[0], grid.points[1], grid.points[2], grid.values, &grid.colours, s.level);
    // Grid units to fractional, then to Cartesian.
    for (auto& v : s.mesh.vertices) {
        std::array<double, 3> f{};
        for (std::size_t k = 0; k < 3; ++k)
            f[k] = grid.fracMin[k] + (grid.points[k] > 0 ? v[k] / grid.points[k] : 0) * (grid.fracMax[k] - grid.fracMin[k]);
        for (std::size_t r = 0; r < 3; ++r)
            v[r] = static_cast<float>(w.orthMatrix[3 * r] * f[0] + w.orthMatrix[3 * r + 1] * f[1] + w.orthMatrix[3 * r + 2] * f[2]);
    }
    VertexNormals(s.mesh);
    for (std::size_t k = 0; k < 3; ++k) {
        s.fracMin[k] = static_cast<float>(grid.fracMin[k]);
        s.fracMax[k] = static_cast<float>(grid.fracMax[k]);
    }
    s.scale = scale;
    s.step = step;
    s.built = true;
    m.surfaceBuilt = true;
}

} // namespace vek
