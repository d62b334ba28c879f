// Completion of tetrahedra and octahedra around a central atom.
#include "core/model/PolyhedronCompletion.h"

#include "core/model/CrystalGeometry.h"

#include <cmath>

namespace vek {

namespace {

constexpr std::size_t kMaxGroups = 16, kMaxMembers = 20;

// The right-handed rotation by 90 degrees about the axis u.
// (AxisAngleRotation turns points by minus its angle.)
Mat3f QuarterTurn(const Vec3f& u) { return AxisAngleRotation(u * (1.0f / std::sqrt(u.dot(u))), -1.5707964f); }

struct Candidate {
    Vec3f Position;
    int Source; // given vertex whose attributes it takes
};

} // namespace

PolyhedronCompletion CompletePolyhedron(int vertices, const Vec3f& centre, const std::vector<Vec3f>& given,
                                        const std::vector<Vec3f>& existing) {
    PolyhedronCompletion out;
    const int n = static_cast<int>(given.size());
    if (n < 2 || (vertices != 4 && vertices != 6)) {
        out.Status = -1;
        return out;
    }
    std::vector<Candidate> candidates;
    if (vertices == 4) {
        for (int i = 0; i < n - 1; ++i)
            for (int j = i + 1; j < n; ++j) {
                const Vec3f m = (given[static_cast<std::size_t>(i)] + given[static_cast<std::size_t>(j)]) * 0.5f;
                const Vec3f axis = m - centre;
                if (!(axis.dot(axis) > 0)) continue; // the pair straddles the centre: no axis
                const Mat3f r = QuarterTurn(axis);
                for (int k : {i, j})
                    candidates.push_back({centre * 2.0f - (r * (given[static_cast<std::size_t>(k)] - m) + m), k});
            }
    } else {
        const Vec3f first = given[0] - centre;
        const float limit = 1.75f * std::sqrt(first.dot(first));
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                if (a == b) continue;
                const Vec3f pa = given[static_cast<std::size_t>(a)], pb = given[static_cast<std::size_t>(b)];
                const Vec3f ab = pa - pb;
                if (std::sqrt(ab.dot(ab)) > limit) {
                    if (n == 2) {
                        out.Status = -1;
                        return out;
                    }
                    continue;
                }
                const Vec3f axis = pa - centre;
                if (!(axis.dot(axis) > 0)) continue;
                const Vec3f x = centre + QuarterTurn(axis) * (pb - centre);
                candidates.push_back({x, b});
                candidates.push_back({centre * 2.0f - pa, a});
                candidates.push_back({centre * 2.0f - pb, b});
                candidates.push_back({centre * 2.0f - x, b});
            }
    }
    // Groups of coincident places: the given vertices first, one each.
    std::vector<std::vector<Vec3f>> groups;
    for (const Vec3f& p : given) {
        if (groups.size() == kMaxGroups) break;
        groups.push_back({p});
    }
    for (const Candidate& c : candidates) {
        bool filed = false;
        for (auto& g : groups) {
            for (const Vec3f& m : g)
                if (CartesianDistance(m, c.Position) < 0.7f) {
                    if (g.size() < kMaxMembers) g.push_back(c.Position);
                    filed = true;
                    break;
                }
            if (filed) break;
        }
        if (!filed && groups.size() < kMaxGroups) groups.push_back({c.Position});
    }
    auto mean = [](const std::vector<Vec3f>& g) {
        Vec3f s(0, 0, 0);
        for (const Vec3f& p : g) s = s + p;
        return s * (1.0f / static_cast<float>(g.size()));
    };
    for (int k = 0; k < n && static_cast<std::size_t>(k) < groups.size(); ++k) out.Vertices.push_back(mean(groups[static_cast<std::size_t>(k)]));
    // New places: only as many as the polyhedron lacks.
    std::size_t next = 0;
    for (std::size_t g = static_cast<std::size_t>(n); g < groups.size() && g < static_cast<std::size_t>(vertices); ++g) {
        const Vec3f p = mean(groups[g]);
        int near = -1;
        float best = 0.6f;
        for (std::size_t e = 0; e < existing.size(); ++e) {
            const float d = CartesianDistance(existing[e], p);
            if (d < best) {
                best = d;
                near = static_cast<int>(e);
            }
        }
        out.Places.push_back(p);
        out.PlaceNear.push_back(near);
        out.PlaceDistance.push_back(near >= 0 ? best : 0.0f);
        if (near >= 0) {
            out.DroppedNear.push_back(near);
            continue;
        }
        out.Added.push_back(p);
        out.AddedSource.push_back(next < candidates.size() ? candidates[next].Source : 0);
        ++next;
    }
    return out;
}

} // namespace vek
