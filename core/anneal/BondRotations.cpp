#include "core/anneal/BondRotations.h"

#include "core/model/CrystalGeometry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

bool Holds(const std::vector<int32_t>& list, int32_t a) { return std::find(list.begin(), list.end(), a) != list.end(); }

Vec3f Cartesian(const std::vector<Vec3f>& positions, const Mat3f& orth, int32_t i) {
    return i >= 1 && U(i) <= positions.size() ? orth * positions[U(i - 1)] : Vec3f(0, 0, 0);
}

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    const auto a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a);
}

} // namespace

std::string AtomLabelListText(const std::vector<std::string>& labels, const std::vector<int32_t>& atoms) {
    std::string text;
    for (int32_t i : atoms) text += (text.empty() ? "" : ",") + Trim(i >= 1 && U(i) <= labels.size() ? labels[U(i - 1)] : std::to_string(i));
    if (text.size() > 100) {
        const auto comma = text.rfind(',', 99);
        text = (comma == std::string::npos ? std::string() : text.substr(0, comma + 1)) + "...";
    }
    return text;
}

NeighbourTable NeighboursOfBonds(int32_t n, const std::vector<std::array<int32_t, 2>>& bonds) {
    NeighbourTable t(U(std::max(n, 0)) + 1);
    for (const auto& b : bonds) {
        if (b[0] < 1 || b[1] < 1 || b[0] > n || b[1] > n || b[0] == b[1]) continue;
        t[U(b[0])].push_back(b[1]);
        t[U(b[1])].push_back(b[0]);
    }
    return t;
}

std::vector<int32_t> AtomsBeyond(const NeighbourTable& table, int32_t from, int32_t notThrough) {
    std::vector<int32_t> out;
    if (from < 1 || U(from) >= table.size()) return out;
    std::vector<char> seen(table.size(), 0);
    seen[U(from)] = 1;
    if (notThrough >= 1 && U(notThrough) < table.size()) seen[U(notThrough)] = 1;
    // Depth first: a neighbour's whole branch before the next neighbour.
    std::vector<int32_t> stack{from};
    while (!stack.empty()) {
        const int32_t a = stack.back();
        stack.pop_back();
        out.push_back(a);
        const auto& nb = table[U(a)];
        for (auto it = nb.rbegin(); it != nb.rend(); ++it)
            if (!seen[U(*it)]) seen[U(*it)] = 1, stack.push_back(*it);
    }
    return out;
}

void AddBondRotation(std::vector<BondRotation>& list, const NeighbourTable& table, const std::array<int32_t, 2>& axis,
                     std::vector<int32_t> moving, const std::vector<Vec3f>& positions, const Mat3f& orth, float range) {
    if (moving.empty()) return;
    std::sort(moving.begin(), moving.end());
    BondRotation r;
    r.Axis = axis;
    r.Moving = moving;
    r.Refined = 1;
    const int32_t b = axis[0], c = axis[1];
    int32_t a = 0, d = 0;
    if (moving.size() == 1) {
        a = d = moving[0];
    } else {
        if (b >= 1 && U(b) < table.size())
            for (int32_t n : table[U(b)])
                if (n != c) {
                    a = n;
                    break;
                }
        if (a == 0) {
            a = d = moving[0];
        } else {
            const bool aTurns = Holds(moving, a);
            if (c >= 1 && U(c) < table.size())
                for (int32_t n : table[U(c)])
                    if (n != b && Holds(moving, n) != aTurns) {
                        d = n;
                        break;
                    }
        }
    }
    r.TorsionAtoms = {a, b, c, d};
    r.Angle = RotationTorsionAngle(r, positions, orth);
    if (range > 0) r.LowAngle = r.Angle - range, r.HighAngle = r.Angle + range;
    list.push_back(r);
}

std::vector<BondRotation> FindBondRotations(const std::vector<Vec3f>& positions, const Mat3f& orth,
                                            const NeighbourTable& table, const std::vector<std::array<int32_t, 2>>& bonds) {
    std::vector<BondRotation> list;
    for (const auto& bond : bonds) {
        const int32_t i = bond[0], j = bond[1];
        const std::vector<int32_t> side1 = AtomsBeyond(table, i, j);
        if (side1.size() < 2) continue;
        const std::vector<int32_t> side2 = AtomsBeyond(table, j, i);
        if (side2.size() < 2) continue;
        bool ring = false;
        for (int32_t a : side1)
            if (a != i && a != j && Holds(side2, a)) ring = true;
        if (ring) continue;
        // The smaller side turns (side 2 on a tie).
        const bool first = side2.size() > side1.size();
        const auto& side = first ? side1 : side2;
        const int32_t at = first ? i : j, other = first ? j : i;
        const Vec3f p = Cartesian(positions, orth, at);
        const Vec3f u = Cartesian(positions, orth, other) - p, v = Cartesian(positions, orth, side[1]) - p;
        const float lu = std::sqrt(u(1) * u(1) + u(2) * u(2) + u(3) * u(3)), lv = std::sqrt(v(1) * v(1) + v(2) * v(2) + v(3) * v(3));
        if (lu > 0 && lv > 0) {
            const float cosine = std::clamp((u(1) * v(1) + u(2) * v(2) + u(3) * v(3)) / (lu * lv), -1.0f, 1.0f);
            if (std::fabs(std::acos(cosine) - 3.1415927f) <= 0.02f) continue;
        }
        AddBondRotation(list, table, {i, j}, std::vector<int32_t>(side.begin() + 1, side.end()), positions, orth);
    }
    return list;
}

float RotationTorsionAngle(const BondRotation& r, const std::vector<Vec3f>& positions, const Mat3f& orth) {
    for (int32_t a : r.TorsionAtoms)
        if (a < 1 || U(a) > positions.size()) return 0.0f;
    const auto& t = r.TorsionAtoms;
    if (t[0] == t[3]) return 0.0f; // one turning atom measures nothing
    return TorsionAngle(Cartesian(positions, orth, t[0]), Cartesian(positions, orth, t[1]),
                        Cartesian(positions, orth, t[2]), Cartesian(positions, orth, t[3]));
}

int32_t FindRotationByAxis(const std::vector<BondRotation>& list, const std::array<int32_t, 2>& pair) {
    for (std::size_t k = 0; k < list.size(); ++k) {
        const auto& a = list[k].Axis;
        if ((a[0] == pair[0] && a[1] == pair[1]) || (a[0] == pair[1] && a[1] == pair[0])) return static_cast<int32_t>(k + 1);
    }
    return 0;
}

int32_t CountNestedRotations(const std::vector<BondRotation>& list) {
    int32_t n = 0;
    for (std::size_t k = 0; k < list.size(); ++k)
        for (std::size_t l = 0; l < list.size(); ++l) {
            if (k == l || list[k].Refined <= 0 || list[l].Refined <= 0) continue;
            bool inside = true;
            for (int32_t a : list[l].Moving) inside = inside && Holds(list[k].Moving, a);
            n += inside ? 1 : 0;
        }
    return n;
}

void ListBondRotations(const std::vector<std::string>& labels, const std::vector<BondRotation>& list, int32_t header) {
    if (list.empty()) return;
    if (header > 0) {
        WriteListing("");
        WriteListing("  " + std::string(80, '-'));
        WriteListing(std::string(15, ' ') + "List of Internal DOFs");
        WriteListing("");
        WriteListing("     n.   refined             axis                             rotated atoms");
        WriteListing("  " + std::string(80, '-'));
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
        const auto& r = list[k];
        auto part = [&](int32_t i) {
            return Trim(i >= 1 && U(i) <= labels.size() ? labels[U(i - 1)] : std::string()) + "(" + std::to_string(i) + ")";
        };
        const auto& t = r.TorsionAtoms;
        const std::string axis = part(t[0]) + ":" + part(t[1]) + "-" + part(t[2]) + ":" + part(t[3]);
        std::string line = " " + FormatI(static_cast<int32_t>(k + 1), 5) + std::string(6, ' ') + (r.Refined > 0 ? "Y" : "N") +
                           std::string(6, ' ') + axis;
        if (line.size() < 51) line.resize(51, ' ');
        else line += ' ';
        WriteListing(line + AtomLabelListText(labels, r.Moving));
    }
}

} // namespace vek
