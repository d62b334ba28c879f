#include "core/anneal/AntiBump.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

int32_t GroupOf(const AnnealProblem& problem, int32_t atom) {
    for (std::size_t g = 0; g < problem.Groups.size(); ++g) {
        const auto& list = problem.Groups[g].atomIndex;
        if (std::find(list.begin(), list.end(), atom) != list.end()) return static_cast<int32_t>(g + 1);
    }
    return 0;
}

} // namespace

float BumpPairDistance(int32_t za, int32_t zb, float ra, float rb) {
    const bool oxygenNitrogen = (za == 8 && zb == 8) || (za == 8 && zb == 7) || (za == 7 && zb == 8);
    return (ra + rb) * (oxygenNitrogen ? 0.9f : 1.0f);
}

std::vector<BumpPair> BuildBumpPairTable(const std::vector<int32_t>& elements, const std::vector<float>& radii) {
    std::vector<BumpPair> table;
    for (std::size_t i = 0; i < elements.size(); ++i)
        for (std::size_t j = i; j < elements.size(); ++j) {
            const float ri = i < radii.size() ? radii[i] : 0.0f, rj = j < radii.size() ? radii[j] : 0.0f;
            table.push_back({-4, elements[i], elements[j], BumpPairDistance(elements[i], elements[j], ri, rj)});
        }
    return table;
}

void BumpsFromPairTable(AnnealProblem& problem, const std::vector<BumpPair>& table, float scale) {
    problem.Bumps.clear();
    const auto& atoms = problem.StartingAtoms;
    const int32_t n = static_cast<int32_t>(atoms.size());
    for (const auto& p : table) {
        if (p.Kind <= 0) continue;
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t j = i; j <= n; ++j) {
                const int32_t zi = atoms[U(i - 1)].AtomicNumber, zj = atoms[U(j - 1)].AtomicNumber;
                if (!((zi == p.Za && zj == p.Zb) || (zi == p.Zb && zj == p.Za))) continue;
                BumpRestraint r;
                r.A = i, r.B = j;
                r.Grouped = GroupOf(problem, i) == GroupOf(problem, j);
                r.Expected = p.Distance * scale;
                const Vec3f d = problem.Orth * (atoms[U(j - 1)].Position - atoms[U(i - 1)].Position);
                r.Observed = std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
                // A pair met again replaces the earlier restraint.
                auto same = std::find_if(problem.Bumps.begin(), problem.Bumps.end(),
                                         [&](const BumpRestraint& b) { return (b.A == i && b.B == j) || (b.A == j && b.B == i); });
                if (same != problem.Bumps.end()) *same = r;
                else problem.Bumps.push_back(r);
            }
    }
}

float AntiBumpCost(AnnealProblem& problem) {
    const auto& atoms = problem.Atoms;
    const std::size_t ops = problem.PrimitiveOperators > 0
                                ? std::min<std::size_t>(U(problem.PrimitiveOperators), problem.Operators.size())
                                : problem.Operators.size();
    double cost = 0;
    for (auto& r : problem.Bumps) {
        if (r.A < 1 || r.B < 1 || U(r.A) > atoms.size() || U(r.B) > atoms.size()) continue;
        const Vec3f a = atoms[U(r.A - 1)].Position, b = atoms[U(r.B - 1)].Position;
        const Vec3f direct = problem.Orth * (b - a);
        r.Observed = std::sqrt(direct(1) * direct(1) + direct(2) * direct(2) + direct(3) * direct(3));
        for (std::size_t k = 0; k < ops; ++k) {
            const auto& op = problem.Operators[k];
            const Vec3f image = op.R * a + op.T;
            const Vec3f raw = b - image;
            const Vec3f t(std::round(raw(1)), std::round(raw(2)), std::round(raw(3)));
            const Vec3f v = problem.Orth * (raw - t);
            const float d = std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3));
            if (!(d < r.Expected)) continue;
            r.Observed = d;
            // The direct contact inside a rigid group (an atom with itself
            // too) does not count.
            if (k == 0 && r.Grouped && t(1) == 0 && t(2) == 0 && t(3) == 0) continue;
            const double x = (d - r.Expected) / r.Sigma;
            cost += x * x * x * x;
        }
    }
    return static_cast<float>(cost);
}

} // namespace vek
