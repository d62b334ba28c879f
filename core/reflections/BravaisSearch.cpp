// The search for a cell of higher lattice symmetry: the Niggli cell against
// the 44 lattice characters of the reduced cell, each comparison with its
// tolerance from the uncertainty tensor; the first character that fits
// gives the conventional cell.
#include "core/reflections/BravaisLattice.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

enum Lattice { cF = 1, hR, cP, cI, tI, oI, mC, tP, hP, oC, oF, aP, oP, mP };

struct LatticeLine {
    const char* line;
    int system, centring;
};
constexpr LatticeLine kLattices[] = {{"", 0, 0},
                                     {" Cubic   cF", 7, 4},        {" Rhombohedral   hR", 6, 6}, {" Cubic   cP", 7, 0},
                                     {" Cubic   cI", 7, 5},        {" Tetragonal   tI", 5, 5},   {" Orthorhombic  oI", 4, 5},
                                     {" Monoclinic   mC", 2, 3},   {" Tetragonal   tP", 5, 0},   {" Hexagonal   hP", 6, 0},
                                     {" Orthorhombic   oC", 4, 3}, {" Orthorhombic   oF", 4, 4}, {" Triclinic   aP", 0, 0},
                                     {" Orthorhombic   oP", 4, 0}, {" Monoclinic   mP", 2, 0}};

// Targets and tolerances of G23, G13, G12 for the candidate being tried.
std::array<float, 3> Target, Tolerance;

float R(float x) { return std::sqrt(std::fabs(x)); }

} // namespace

int TestLatticeCharacter(int id, int m11, int m12, int m13, int m21, int m22, int m23, int m31, int m32, int m33) {
    auto& B = BravaisState;
    const std::array<float, 3> g{B.G(2, 3), B.G(1, 3), B.G(1, 2)};
    for (std::size_t k = 0; k < 3; ++k)
        if (std::fabs(g[k] - Target[k]) > Tolerance[k]) return 1;
    ApplyIntTransform(m11, m12, m13, m21, m22, m23, m31, m32, m33);
    B.latticeId = id;
    return 0;
}

void PrintMatrix3(const Mat3f& M, int unit) {
    for (int i = 1; i <= 3; ++i)
        WriteRecord(unit, std::string(10, ' ') + FormatF(M(i, 1), 10, 4) + FormatF(M(i, 2), 10, 4) + FormatF(M(i, 3), 10, 4));
}

void HighCellErrors(const Mat3f& G, std::array<float, 6>& cell, float& volume, const Mat3f& U,
                    std::array<float, 6>& errors, int sigmasGiven) {
    const auto& B = BravaisState;
    errors.fill(0.0f);
    if (sigmasGiven == 1)
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                errors[static_cast<std::size_t>(i - 1)] += std::fabs(B.P(i, j)) * B.uncertainties[static_cast<std::size_t>(j - 1)];
    CellFromMetric(G, cell, volume);
    if (sigmasGiven == 0) return;
    // The angle between axes i and j from G_ij = l_i l_j cos: its uncertainty
    // (degrees) from U_ij and the propagated uncertainties of the lengths.
    const int pairs[3][2] = {{2, 3}, {1, 3}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
        const int i = pairs[k][0], j = pairs[k][1];
        const float li = cell[static_cast<std::size_t>(i - 1)], lj = cell[static_cast<std::size_t>(j - 1)];
        const float ang = cell[static_cast<std::size_t>(k + 3)] * 0.017453292f;
        const float s = std::max(1.0e-6f, std::fabs(std::sin(ang)));
        const float c = std::cos(ang);
        const float si = errors[static_cast<std::size_t>(i - 1)], sj = errors[static_cast<std::size_t>(j - 1)];
        const float dcos = (U(i, j) + std::fabs(c) * (lj * si + li * sj)) / std::max(1.0e-6f, li * lj);
        errors[static_cast<std::size_t>(k + 3)] = dcos / s * 57.29578f;
    }
}

void HigherSymmetryCells(int sigmasGiven) {
    auto& B = BravaisState;
    B.crystalSystem = -1;
    B.latticeCentring = 0;
    B.latticeId = 0;
    const Mat3f& G = B.G;
    const Mat3f& U = B.U;
    const Mat3f& S = B.S;
    const float g11 = G(1, 1), g22 = G(2, 2), g23 = G(2, 3), g13 = G(1, 3), g12 = G(1, 2);
    const float u11 = U(1, 1), u22 = U(2, 2), u23 = U(2, 3), u13 = U(1, 3), u12 = U(1, 2);
    const bool Q = std::fabs(2 * std::fabs(g23 + g13 + g12) - (g11 + g22)) <= R(u11 + u22 + u23 + u13 + u12);
    const bool Rc = std::fabs(std::fabs(2 * g23 + g12) - g22) <= R(u23 + u12 + u22);
    // Conditions: per element a target and a tolerance; "free" keeps the
    // element's own value with tolerance 0.
    constexpr float kFree = 1.0e30f;
    struct Cand {
        bool extra;
        float t23, e23, t13, e13, t12, e12;
        int id;
        int m[9];
    };
    const float free = kFree;
    std::vector<Cand> group;
    const bool typeI = B.cellType < 0;
    switch (B.equalLengths) {
    case 3:
        if (typeI)
            group = {{true, g11 / 2, R(u23 + u11 / 4), g11 / 2, R(u13 + u11 / 4), g11 / 2, R(u12 + u11 / 4), cF, {1, -1, 1, 1, 1, -1, -1, 1, 1}},
                     {true, free, 0, g23, R(u13 + u23), g23, R(u12 + u23), hR, {1, -1, 0, -1, 0, 1, -1, -1, -1}}};
        else
            group = {{true, 0, S(1, 2), 0, S(1, 3), 0, S(1, 2), cP, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                     {true, -g11 / 3, R(u23 + u11 / 9), -g11 / 3, R(u13 + u11 / 9), -g11 / 3, R(u12 + u11 / 9), cI, {1, 0, 1, 1, 1, 0, 0, 1, 1}},
                     {true, free, 0, g23, R(u13 + u23), g23, R(u12 + u23), hR, {1, -1, 0, -1, 0, 1, -1, -1, -1}},
                     {Q, free, 0, g23, R(u13 + u23), free, 0, tI, {0, 1, 1, 1, 0, 1, 1, 1, 0}},
                     {Q, free, 0, free, 0, g23, R(u12 + u23), tI, {1, 0, 1, 1, 1, 0, 0, 1, 1}},
                     {Q, free, 0, free, 0, free, 0, oI, {-1, -1, 0, -1, 0, -1, 0, -1, -1}}};
        break;
    case 1:
        if (typeI)
            group = {{true, g11 / 2, R(u23 + u11 / 4), g11 / 2, R(u13 + u11 / 4), g11 / 2, R(u12 + u11 / 4), hR, {1, 0, 0, -1, 1, 0, -1, -1, 3}},
                     {true, free, 0, g23, R(u13 + u23), free, 0, mC, {1, 1, 0, 1, -1, 0, 0, 0, -1}}};
        else
            group = {{true, 0, S(2, 3), 0, R(u13 + u23), 0, R(u12 + u23), tP, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                     {true, 0, S(2, 3), 0, S(1, 3), -g11 / 2, R(u12 + u11 / 4), hP, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                     {true, 0, S(2, 3), 0, S(1, 3), free, 0, oC, {1, 1, 0, -1, 1, 0, 0, 0, 1}},
                     {true, -g11 / 2, R(u23 + u11 / 4), -g11 / 2, R(u13 + u11 / 4), 0, S(1, 2), tI, {1, 0, 0, 0, 1, 0, 1, 1, 2}},
                     {Q, free, 0, g23, R(u13 + u23), free, 0, oF, {-1, -1, 0, 1, -1, 0, 1, 1, 2}},
                     {true, free, 0, g23, R(u13 + u23), free, 0, mC, {1, 1, 0, -1, 1, 0, 0, 0, 1}},
                     {Q, free, 0, free, 0, free, 0, mC, {1, -1, 0, 1, 1, 0, -1, 0, -1}}};
        break;
    case 2:
        if (typeI)
            group = {{true, g11 / 4, R(u23 + u11 / 16), g11 / 2, R(u13 + u11 / 4), g11 / 2, S(1, 2), tI, {0, -1, 1, 1, -1, -1, 1, 0, 0}},
                     {true, free, 0, g11 / 2, R(u13 + u11 / 4), g11 / 2, S(1, 2), oI, {-1, 0, 0, 0, -1, 1, -1, 1, 1}},
                     {true, free, 0, free, 0, g13, R(u13 + u12), mC, {0, 1, 1, 0, 1, -1, -1, 0, 0}}};
        else
            group = {{true, 0, S(2, 3), 0, S(1, 3), 0, S(1, 2), tP, {0, 1, 0, 0, 0, 1, 1, 0, 0}},
                     {true, -g22 / 2, R(u23 + u22 / 4), 0, S(1, 3), 0, S(1, 2), hP, {0, 1, 0, 0, 0, 1, 1, 0, 0}},
                     {true, free, 0, 0, S(1, 3), 0, S(1, 2), oC, {0, 1, 1, 0, -1, 1, 1, 0, 0}},
                     {Q, free, 0, -g11 / 3, R(u13 + u11 / 9), -g11 / 3, R(u12 + u11 / 9), hR, {1, 2, 1, 0, -1, 1, 1, 0, 0}},
                     {true, free, 0, free, 0, g13, R(u13 + u12), mC, {0, 1, 1, 0, -1, 1, 1, 0, 0}}};
        break;
    default:
        if (typeI)
            group = {{true, g11 / 4, R(u23 + u11 / 16), g11 / 2, R(u13 + u11 / 4), g11 / 2, R(u12 + u11 / 4), oF, {1, 0, 0, -1, 2, 0, -1, 0, 2}},
                     {true, free, 0, g11 / 2, R(u13 + u11 / 4), g11 / 2, R(u12 + u11 / 4), mC, {-1, 2, 0, -1, 0, 0, 0, -1, 1}},
                     {true, free, 0, g11 / 2, R(u13 + u11 / 4), 2 * g23, R(u12 + 4 * u23), mC, {-1, 0, 0, -1, 0, 2, 0, 1, 0}},
                     {true, free, 0, 2 * g23, R(u13 + 4 * u23), g11 / 2, R(u12 + u11 / 4), mC, {1, 0, 0, 1, -2, 0, 0, 0, -1}},
                     {true, g22 / 2, R(u23 + u22 / 4), free, 0, 2 * g13, R(u12 + 4 * u13), mC, {0, 1, 0, 0, 1, -2, -1, 0, 0}},
                     {true, free, 0, free, 0, free, 0, aP, {1, 0, 0, 0, 1, 0, 0, 0, 1}}};
        else
            group = {{true, 0, S(2, 3), 0, S(1, 3), 0, S(1, 2), oP, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                     {true, -g22 / 2, R(u23 + u22 / 4), 0, S(1, 3), 0, S(1, 2), oC, {0, -1, 0, 0, 1, 2, -1, 0, 0}},
                     {true, free, 0, 0, S(1, 3), 0, S(1, 2), mP, {0, -1, 0, -1, 0, 0, 0, 0, -1}},
                     {true, 0, S(2, 3), -g11 / 2, R(u13 + u11 / 4), 0, S(1, 2), oC, {1, 0, 0, -1, 0, -2, 0, 1, 0}},
                     {true, 0, S(2, 3), free, 0, 0, S(1, 2), mP, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                     {true, 0, S(2, 3), 0, S(1, 3), -g11 / 2, R(u12 + u11 / 4), oC, {-1, 0, 0, 1, 2, 0, 0, 0, -1}},
                     {true, 0, S(2, 3), 0, S(1, 3), free, 0, mP, {-1, 0, 0, 0, 0, -1, 0, -1, 0}},
                     {true, -g22 / 2, R(u23 + u22 / 4), -g11 / 2, R(u13 + u11 / 4), 0, S(1, 2), oI, {-1, 0, 0, 0, -1, 0, 1, 1, 2}},
                     {true, -g22 / 2, R(u23 + u22 / 4), free, 0, 0, S(1, 2), mC, {0, -1, -2, 0, -1, 0, -1, 0, 0}},
                     {true, free, 0, -g11 / 2, R(u13 + u11 / 4), 0, S(1, 2), mC, {1, 0, 2, 1, 0, 0, 0, 1, 0}},
                     {true, free, 0, 0, S(1, 3), -g11 / 2, R(u12 + u11 / 4), mC, {-1, -2, 0, -1, 0, 0, 0, 0, -1}},
                     {Q && Rc, free, 0, free, 0, free, 0, mC, {-1, 0, 0, -1, -1, -2, 0, -1, 0}},
                     {true, free, 0, free, 0, free, 0, aP, {1, 0, 0, 0, 1, 0, 0, 0, 1}}};
        break;
    }
    bool accepted = false;
    for (const Cand& c : group) {
        if (!c.extra) continue;
        Target = {c.t23 == kFree ? g23 : c.t23, c.t13 == kFree ? g13 : c.t13, c.t12 == kFree ? g12 : c.t12};
        Tolerance = {c.e23, c.e13, c.e12};
        if (TestLatticeCharacter(c.id, c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5], c.m[6], c.m[7], c.m[8]) == 0) {
            accepted = true;
            break;
        }
    }
    if (!accepted || B.latticeId == aP) {
        WriteListing("");
        WriteListing(" No possible Higher Symmetry Cells ");
        return;
    }
    float volume = 0.0f;
    HighCellErrors(B.G, B.newCell, volume, B.U, B.newUncertainties, sigmasGiven);
    B.newP = B.P;
    const LatticeLine& L = kLattices[B.latticeId];
    B.crystalSystem = L.system;
    B.latticeCentring = L.centring;
    const auto& c = B.newCell;
    const auto& e = B.newUncertainties;
    WriteListing(" " + std::string(4, ' '));
    WriteListing("  Possible High Symmetry Cell: ");
    WriteListing(" " + std::string(L.line));
    WriteListing("");
    WriteListing(std::string(5, ' ') + "    a =" + FormatF(c[0], 8, 3) + std::string(5, ' ') + "    b =" + FormatF(c[1], 8, 3) +
                 std::string(5, ' ') + "    c =" + FormatF(c[2], 8, 3));
    WriteListing(std::string(5, ' ') + "alpha =" + FormatF(c[3], 8, 3) + std::string(5, ' ') + " beta =" + FormatF(c[4], 8, 3) +
                 std::string(5, ' ') + "gamma =" + FormatF(c[5], 8, 3));
    if (sigmasGiven == 1) {
        WriteListing("Errors");
        WriteListing(std::string(5, ' ') + "    a =" + FormatF(e[0], 8, 3) + std::string(5, ' ') + "    b =" + FormatF(e[1], 8, 3) +
                     std::string(5, ' ') + "    c =" + FormatF(e[2], 8, 3));
        WriteListing(std::string(5, ' ') + "alpha =" + FormatF(e[3], 8, 3) + std::string(5, ' ') + " beta =" + FormatF(e[4], 8, 3) +
                     std::string(5, ' ') + "gamma =" + FormatF(e[5], 8, 3));
    }
    WriteListing(std::string(5, ' ') + "Cell volume =" + FormatF(volume, 13, 2));
    WriteListing(" " + std::string(12, ' '));
    WriteListing("      Transformation from the Input Cell to the High Symmetry Cell ");
    WriteListing("        Transformation Matrix for Axes and Reflections");
    PrintMatrix3(B.P, UnitNumbers.Output);
    WriteListing("        Transformation Matrix for Atomic Coordinates");
    PrintMatrix3(B.P.Transposed().Inverse(), UnitNumbers.Output);
    WriteListing("  ");
    WriteListing("  ");
}

void testmatic(const Mat3f& M) {
    const auto& B = BravaisState;
    PrintMatrix3(M, UnitNumbers.Output);
    WriteListing(" aa0");
    PrintMatrix3(B.G0, UnitNumbers.Output);
    Mat3f R;
    TransformMetric(B.G0, M, R);
    WriteListing(" aares ");
    PrintMatrix3(R, UnitNumbers.Output);
    WriteListing(" aa ");
    PrintMatrix3(B.G, UnitNumbers.Output);
    float v = 0.0f;
    PrintCellFromMetric(R, v, UnitNumbers.Output);
    WriteListing(" fine testmatic ");
}

} // namespace vek
