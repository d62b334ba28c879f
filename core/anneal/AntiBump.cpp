#include "core/anneal/AntiBump.h"

#include "core/crystal/ElementTable.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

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

// One restraint of atoms i and j; a pair met again replaces the earlier one.
void AddBump(AnnealProblem& problem, int32_t i, int32_t j, float expected) {
    const auto& atoms = problem.StartingAtoms;
    BumpRestraint r;
    r.A = i, r.B = j;
    r.Grouped = GroupOf(problem, i) == GroupOf(problem, j);
    r.Expected = expected;
    const Vec3f d = problem.Orth * (atoms[U(j - 1)].Position - atoms[U(i - 1)].Position);
    r.Observed = std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
    auto same = std::find_if(problem.Bumps.begin(), problem.Bumps.end(),
                             [&](const BumpRestraint& b) { return (b.A == i && b.B == j) || (b.A == j && b.B == i); });
    if (same != problem.Bumps.end()) *same = r;
    else problem.Bumps.push_back(r);
}

float ContactOf(int32_t za, int32_t zb) { return BumpPairDistance(za, zb, ElementRadius(za), ElementRadius(zb)); }

} // namespace

void AddBumpsForElementPair(AnnealProblem& problem, int32_t za, int32_t zb, float scale, float distance) {
    const auto& atoms = problem.StartingAtoms;
    const int32_t n = static_cast<int32_t>(atoms.size());
    const float expected = (distance >= 0 ? distance : ContactOf(za, zb)) * scale;
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = i; j <= n; ++j) {
            const int32_t zi = atoms[U(i - 1)].AtomicNumber, zj = atoms[U(j - 1)].AtomicNumber;
            if ((zi == za && zj == zb) || (zi == zb && zj == za)) AddBump(problem, i, j, expected);
        }
}

void AddBumpsBetweenGroups(AnnealProblem& problem, int32_t g1, int32_t g2, float scale, float distance) {
    if (g1 < 1 || g2 < 1 || U(g1) > problem.Groups.size() || U(g2) > problem.Groups.size()) return;
    const auto& atoms = problem.StartingAtoms;
    for (int32_t i : problem.Groups[U(g1 - 1)].atomIndex)
        for (int32_t j : problem.Groups[U(g2 - 1)].atomIndex) {
            if (i < 1 || j < 1 || U(i) > atoms.size() || U(j) > atoms.size()) continue;
            const float d = distance >= 0 ? distance : ContactOf(atoms[U(i - 1)].AtomicNumber, atoms[U(j - 1)].AtomicNumber);
            AddBump(problem, i, j, d * scale);
        }
}

int BumpDirective(std::string_view text, AnnealProblem& problem, std::vector<BumpPair>& table, float scale) {
    std::string t(text);
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    const auto activate = [&](int32_t za, int32_t zb, float d) {
        for (auto& p : table)
            if ((p.Za == za && p.Zb == zb) || (p.Za == zb && p.Zb == za)) {
                p.Kind = std::abs(p.Kind);
                if (d >= 0) p.Distance = d;
            }
    };
    auto words = BlankSeparatedWords(t);
    if (words.empty()) {
        const int32_t set[4] = {6, 7, 8, 16};
        for (int a = 0; a < 4; ++a)
            for (int b = a; b < 4; ++b) {
                AddBumpsForElementPair(problem, set[a], set[b], scale);
                activate(set[a], set[b], -1.0f);
            }
        return 0;
    }
    // The group form: "frag" twice (also glued to its number).
    int frags = 0;
    std::string rest;
    for (std::size_t p = 0; p < t.size();) {
        if (t.compare(p, 4, "frag") == 0) ++frags, rest += ' ', p += 4;
        else rest += t[p++];
    }
    if (frags == 1) return 2;
    if (frags >= 3) return 0;
    if (frags == 2) {
        std::vector<float> v;
        if (!RealsOfWords(BlankSeparatedWords(rest), 0, v) || v.size() < 2 || v.size() > 3) return 3;
        const int32_t n = static_cast<int32_t>(problem.Groups.size());
        const int32_t g1 = static_cast<int32_t>(v[0]), g2 = static_cast<int32_t>(v[1]);
        if (g1 < 1 || g1 > n || g2 < 1 || g2 > n) return 3;
        AddBumpsBetweenGroups(problem, g1, g2, scale, v.size() == 3 ? v[2] : -1.0f);
        return 0;
    }
    // The element form: the first two words naming elements of the model.
    if (words.size() < 2) return 0;
    std::vector<int32_t> z;
    std::size_t w = 0;
    for (; w < words.size() && z.size() < 2; ++w) {
        const int32_t e = ElementNumberBySymbol(words[w]);
        const bool present = std::any_of(problem.StartingAtoms.begin(), problem.StartingAtoms.end(),
                                         [e](const AnnealAtom& a) { return a.AtomicNumber == e; });
        if (e > 0 && present) z.push_back(e);
    }
    if (z.size() < 2) return 0;
    float d = -1.0f;
    int status = 0;
    if (w < words.size()) {
        bool ok = false;
        TextIsReal(words[w], d, ok);
        if (!ok) status = 1, d = -1.0f;
    }
    AddBumpsForElementPair(problem, z[0], z[1], scale, d);
    activate(z[0], z[1], d);
    return status;
}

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
    for (const auto& p : table)
        if (p.Kind > 0) AddBumpsForElementPair(problem, p.Za, p.Zb, scale, p.Distance);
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
