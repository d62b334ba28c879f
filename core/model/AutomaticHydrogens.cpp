// Classification of hydrogen parents and the constructions of the
// automatic hydrogens procedure.
#include "core/model/AutomaticHydrogens.h"

#include "core/model/CrystalGeometry.h"

#include <cmath>

namespace vek {

namespace {

constexpr float kDegrees = 57.295776f;

float Length(const Vec3f& v) { return std::sqrt(v.dot(v)); }

int ElementCode(int z) {
    if (z == 1) return 0;
    if (z >= 2 && z <= 4) return z - 4;
    if (z >= 5 && z <= 8) return z - 4;
    return 5;
}

// The point 1 Å (or `at` Å) from x towards p; false when they coincide.
bool Towards(const Vec3f& x, const Vec3f& p, float at, Vec3f& out) {
    const float l = Length(p - x);
    if (!(l > 0)) return false;
    out = x + (p - x) * (at / l);
    return true;
}

} // namespace

int HybridisationCoordination(int hybridisation) {
    static constexpr int kTable[6] = {2, 3, 4, 1, 2, 3};
    return hybridisation >= 1 && hybridisation <= 6 ? kTable[hybridisation - 1] : 0;
}

ParentClass ClassifyHydrogenParent(int z, const Vec3f& x, const std::vector<ParentNeighbour>& neighbours) {
    ParentClass c;
    const int n = static_cast<int>(neighbours.size());
    if (z < 5 || z > 8 || n < 1 || n > 4) return c;
    if (z == 5) c.Proposal = -(30 + 4 - n);
    else if (z == 7) c.Proposal = -(30 + 3 - n);
    else if (z == 8) {
        if (n >= 2) return c;
        const ParentNeighbour& y = neighbours[0];
        const float d = Length(y.Position - x);
        if (y.AtomicNumber == 6) c.Proposal = d >= 1.42f ? -51 : -40;
        else c.Proposal = y.AtomicNumber >= 19 ? -62 : -40;
    }
    c.Count = n;
    std::vector<Vec3f> v(static_cast<std::size_t>(n));
    int power = 1;
    for (int k = 0; k < n; ++k) {
        const ParentNeighbour& y = neighbours[static_cast<std::size_t>(k)];
        v[static_cast<std::size_t>(k)] = y.Position - x;
        c.Lengths[static_cast<std::size_t>(k)] = Length(v[static_cast<std::size_t>(k)]);
        c.ElementWord += ElementCode(y.AtomicNumber) * power;
        power *= 10;
        c.Neighbours[static_cast<std::size_t>(k)] = y.Atom;
    }
    float sum = 0;
    int pairs = 0;
    for (int j = 0; j < n; ++j)
        for (int k = j + 1; k < n; ++k) {
            const Vec3f& a = v[static_cast<std::size_t>(j)];
            const Vec3f& b = v[static_cast<std::size_t>(k)];
            float ll = Length(a) * Length(b);
            if (ll <= 1e-35f) ll = 0.00001f;
            float cosine = a.dot(b) / ll;
            if (cosine > 1 && cosine <= 1.1f) cosine = 1;
            if (cosine < -1 && cosine >= -1.1f) cosine = -1;
            const float angle = std::acos(std::max(-1.0f, std::min(1.0f, cosine))) * kDegrees;
            if (angle < 40.0f) {
                c.Proposal = -99;
                return c;
            }
            c.Angles[static_cast<std::size_t>(pairs++)] = angle;
            sum += angle;
        }
    const float mean = pairs > 0 ? sum / static_cast<float>(pairs) : 0.0f;
    if (z == 6) {
        c.Tetrahedral = -1;
        if (n == 1) {
            c.Proposal = -33;
            c.Tetrahedral = 1;
            if (neighbours[0].AtomicNumber == 6) c.BondClass = c.Lengths[0] <= 1.43f ? 2 : 3;
        } else if (n == 2) {
            const bool light1 = ElementCode(neighbours[0].AtomicNumber) < 5, light2 = ElementCode(neighbours[1].AtomicNumber) < 5;
            if (light1 || light2) {
                const float theta = c.Angles[0];
                float m = 0;
                int lights = 0;
                if (light1) m += c.Lengths[0], ++lights;
                if (light2) m += c.Lengths[1], ++lights;
                m /= static_cast<float>(lights);
                if (std::fabs(theta - 180.0f) <= 10.0f) {
                    // Linear: no hydrogen, and no bisector through a straight angle.
                    c.Proposal = -10;
                    c.Tetrahedral = 0;
                    c.Hybridisation = 1;
                } else if (theta > 116.0f || m < 1.45f) {
                    c.Proposal = -21;
                    c.Tetrahedral = 0;
                    c.Hybridisation = 2;
                } else {
                    c.Proposal = -32;
                    c.Tetrahedral = 1;
                    c.Hybridisation = 3;
                }
            }
        } else if (n == 3) {
            const float s = c.Angles[0] + c.Angles[1] + c.Angles[2];
            if (std::fabs(s - 360.0f) <= 10.0f) {
                c.Proposal = -20;
                c.Tetrahedral = 0;
                c.Hybridisation = 2;
            } else {
                c.Proposal = -31;
                c.Tetrahedral = 1;
                c.Hybridisation = 3;
            }
        } else {
            c.Proposal = -30;
            c.Tetrahedral = 1;
            c.Hybridisation = 3;
        }
    } else if (z == 7) {
        if (mean < 115.0f) {
            c.Tetrahedral = 1;
            c.Proposal = n <= 2 ? n - 33 : -30;
        } else {
            c.Tetrahedral = 0;
            c.Proposal = -20;
        }
    } else {
        c.Tetrahedral = -1;
    }
    return c;
}

bool TertiaryHydrogen(const Vec3f& x, const Vec3f& a, const Vec3f& b, const Vec3f& c, float d, Vec3f& h) {
    Vec3f a1, b1, c1;
    if (!Towards(x, a, d, a1) || !Towards(x, b, d, b1) || !Towards(x, c, d, c1)) return false;
    // A parent within 0.1 A of its neighbours' plane has no side for the
    // hydrogen (as in the viewer's placement).
    const Vec3f normal = CrossProduct(b - a, c - a);
    const float nl = Length(normal);
    if (!(nl > 1e-6f) || std::fabs((x - a).dot(normal)) / nl < 0.1f) return false;
    const Vec3f g = (a1 + b1 + c1) * (1.0f / 3.0f);
    const float l = Length(x - g);
    if (!(l > 1e-4f)) return false;
    h = g + (x - g) * (d / l + 1.0f);
    return true;
}

bool TetrahedralHydrogenPair(const Vec3f& x, const Vec3f& a, const Vec3f& b, float d, Vec3f& h1, Vec3f& h2) {
    Vec3f a1, b1;
    if (!Towards(x, a, 1.0f, a1) || !Towards(x, b, 1.0f, b1)) return false;
    const Vec3f m = (a1 + b1) * 0.5f;
    const float half = std::cos(0.5f * CartesianAngle(a, x, b));
    Vec3f n = CrossProduct(a - x, b - x);
    const float nl = Length(n);
    if (!(half > 1e-4f) || !(nl > 1e-6f)) return false;
    n = n * (1.0f / nl);
    const Vec3f p = m + (x - m) * ((d * 0.57500523f + half) / half);
    h1 = p - n * (d * 0.81814975f);
    h2 = p + n * (d * 0.81814975f);
    return true;
}

bool BisectorHydrogenPair(const Vec3f& x, const Vec3f& a, const Vec3f& r, float fullAngle, int mode, float d, Vec3f& h1,
                          Vec3f& h2) {
    const float h = 0.5f * fullAngle / kDegrees;
    const Vec3f v = x - a;
    const float ax = Length(v);
    if (!(ax > 0)) return false;
    const Vec3f p = a + v * ((std::cos(h) * d + ax) / ax);
    const Vec3f n = CrossProduct(v, r - a);
    Vec3f u = mode < 0 ? n : CrossProduct(n, v);
    const float ul = Length(u);
    if (!(ul > 1e-6f)) return false; // R on the X-A line
    u = u * (1.0f / ul);
    const float s = d * std::sin(h);
    if (mode == 0 || mode == -1) {
        h1 = p + u * s;
        h2 = p - u * s;
    } else {
        h1 = p - u * s;
        h2 = p + u * s;
    }
    return true;
}

bool ReferenceIsCollinear(const Vec3f& x, const Vec3f& a, const Vec3f& r) {
    const Vec3f c = CrossProduct(x - a, r - a);
    return c.dot(c) < 0.001f;
}

std::vector<Vec3f> AutomaticParentHydrogens(int code, int count, const Vec3f& x, const std::vector<Vec3f>& neighbours,
                                            const std::vector<Vec3f>& references, float d) {
    const int hyb = code / 10, free = code % 10;
    const std::size_t n = neighbours.size();
    std::vector<Vec3f> h;
    if (count < 1) return h;
    auto reference = [&](const Vec3f& a, Vec3f& r) {
        for (const Vec3f& c : references)
            if (!ReferenceIsCollinear(x, a, c)) {
                r = c;
                return true;
            }
        return false; // no stale reference: the parent is not served
    };
    Vec3f h1, h2, h3, r;
    if (hyb == 3 && free == 1 && n == 3) {
        if (TertiaryHydrogen(x, neighbours[0], neighbours[1], neighbours[2], d, h1)) h = {h1};
    } else if (hyb == 3 && free == 2 && n == 2) {
        if (TetrahedralHydrogenPair(x, neighbours[0], neighbours[1], d, h1, h2)) h = {h1, h2};
    } else if (hyb == 3 && free == 3 && n == 1) {
        // One hydrogen (alcoholic) in the plane of X, A and R away from R;
        // with more, the first across that plane and the others completing
        // the tetrahedron.
        if (reference(neighbours[0], r) && BisectorHydrogenPair(x, neighbours[0], r, 141.0f, count == 1 ? 1 : -1, d, h1, h2)) {
            if (count == 1) h = {h1};
            else if (TetrahedralHydrogenPair(x, neighbours[0], h1, d, h2, h3)) h = {h1, h2, h3};
        }
    } else if (hyb == 2 && free == 1 && n == 2) {
        Vec3f a1, b1;
        const float half = std::cos(0.5f * CartesianAngle(neighbours[0], x, neighbours[1]));
        if (Towards(x, neighbours[0], 1.0f, a1) && Towards(x, neighbours[1], 1.0f, b1) && half > 1e-4f) {
            const Vec3f m = (a1 + b1) * 0.5f;
            h = {m + (x - m) * (d / half + 1.0f)};
        }
    } else if (hyb == 2 && free == 2 && n == 1) {
        if (reference(neighbours[0], r) && BisectorHydrogenPair(x, neighbours[0], r, 120.0f, 0, d, h1, h2)) h = {h1, h2};
    } else if (hyb == 1 && free == 1 && n == 1) {
        const float l = Length(x - neighbours[0]);
        if (l > 0) h = {neighbours[0] + (x - neighbours[0]) * (d / l + 1.0f)};
    }
    if (h.size() > static_cast<std::size_t>(count)) h.resize(static_cast<std::size_t>(count));
    return h;
}

} // namespace vek
