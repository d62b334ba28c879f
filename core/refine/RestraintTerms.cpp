// The restraint terms of the normal equations and the restraint summary.
#include "core/refine/RestraintTerms.h"

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

using Z = std::size_t;
using V3 = std::array<double, 3>;

constexpr double kDegree = 0.017453292519943295;

V3 Cart(const OrthMatrix& o, const V3& x) {
    V3 c{};
    for (Z i = 0; i < 3; ++i) c[i] = o[i][0] * x[0] + o[i][1] * x[1] + o[i][2] * x[2];
    return c;
}
// The gradient by fractional coordinates of a Cartesian gradient.
V3 ToFractional(const OrthMatrix& o, const V3& g) {
    V3 f{};
    for (Z j = 0; j < 3; ++j) f[j] = o[0][j] * g[0] + o[1][j] * g[1] + o[2][j] * g[2];
    return f;
}
V3 Sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 Scaled(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 Cross(const V3& a, const V3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }

int Round(float v) { return static_cast<int>(std::lround(v)); }

// Eigenvalues (ascending) and eigenvectors (columns) of a symmetric 3 x 3
// matrix by Jacobi rotations.
void SymmetricEigen(std::array<V3, 3> a, V3& values, std::array<V3, 3>& vectors) {
    std::array<V3, 3> v{};
    for (Z i = 0; i < 3; ++i) v[i][i] = 1;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-30) break;
        for (Z p = 0; p < 2; ++p)
            for (Z q = p + 1; q < 3; ++q) {
                if (std::fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (Z k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (Z k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (Z k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    std::array<Z, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [&](Z i, Z j) { return a[i][i] < a[j][j]; });
    for (Z k = 0; k < 3; ++k) {
        values[k] = a[order[k]][order[k]];
        for (Z i = 0; i < 3; ++i) vectors[i][k] = v[i][order[k]];
    }
}

// The atom (from 0) of an atom word of a record; -1 outside the model.
int AtomOf(const RestraintListBlock& list, Z p, Z natoms) {
    const int a = static_cast<int>(list.W(p)) - 1;
    return a >= 0 && static_cast<Z>(a) < natoms ? a : -1;
}

// One row of the normal equations, kept sparse.
struct Row {
    std::vector<std::pair<int, double>> entries;
    void Add(const SfParamMap& map, int atom, int column, double value) {
        if (atom < 0 || static_cast<Z>(atom) >= map.index.size() || column < 0) return;
        const int p = map.index[static_cast<Z>(atom)][static_cast<Z>(column)];
        if (p < 0) return;
        const double f = map.factor[static_cast<Z>(atom)][static_cast<Z>(column)];
        for (auto& e : entries)
            if (e.first == p) {
                e.second += f * value;
                return;
            }
        entries.push_back({p, f * value});
    }
    void AddXyz(const SfParamMap& map, int atom, const V3& g, double u) {
        for (int j = 0; j < 3; ++j) Add(map, atom, SfX + j, u * g[static_cast<Z>(j)]);
    }
};

// Products of two parameters of different blocks are left out, as in the
// reflections' pass.
void Accumulate(const Row& row, double e, const SfParamMap& map, std::vector<double>& matrix, std::vector<double>& rhs) {
    const int n = map.count;
    auto blockOf = [&](int p) { return static_cast<Z>(p) < map.block.size() ? map.block[static_cast<Z>(p)] : 0; };
    for (const auto& [i, vi] : row.entries) {
        rhs[static_cast<Z>(i)] += vi * e;
        for (const auto& [j, vj] : row.entries)
            if (i <= j && blockOf(i) == blockOf(j)) matrix[PackedIndex(i + 1, j + 1, n) - 1] += vi * vj;
    }
}

std::string Label34(const std::string& line) {
    const std::string_view v = Trimmed(line);
    const std::size_t b = v.find_first_not_of(' ');
    const std::string t(b == std::string_view::npos ? std::string_view{} : v.substr(b));
    return t.size() <= 34 ? Padded(t, 34) : t.substr(0, 31) + "...";
}

// The record starts of a list (word index of each kind word).
std::vector<Z> RecordStarts(const RestraintListBlock& list) {
    std::vector<Z> starts;
    for (Z p = 1, r = 0; r < static_cast<Z>(std::max(list.RecordCount, 0)); ++r) {
        const Z size = RestraintRecordWords(list, p);
        if (size == 0 || p + size - 1 > RestraintListBlock::MaxWords) break;
        starts.push_back(p);
        p += size;
    }
    return starts;
}

} // namespace

bool RestraintDistance(const V3& a, const V3& b, const OrthMatrix& orth, double& d, V3* dA, V3* dB) {
    const V3 v = Cart(orth, Sub(a, b));
    d = std::sqrt(Dot(v, v));
    if (!(d > 1e-6)) return false;
    const V3 g = ToFractional(orth, Scaled(v, 1 / d));
    if (dA) *dA = g;
    if (dB) *dB = Scaled(g, -1);
    return true;
}

bool RestraintAngle(const std::array<V3, 3>& x, const OrthMatrix& orth, double& theta, std::array<V3, 3>* d) {
    const V3 u = Cart(orth, Sub(x[0], x[1])), v = Cart(orth, Sub(x[2], x[1]));
    const double lu = std::sqrt(Dot(u, u)), lv = std::sqrt(Dot(v, v));
    theta = 0;
    if (!(lu > 1e-6) || !(lv > 1e-6)) return false;
    const double c = std::clamp(Dot(u, v) / (lu * lv), -1.0, 1.0);
    theta = std::acos(c);
    const double s = std::sqrt(std::max(0.0, 1 - c * c));
    if (s < 1e-6) return false;
    if (d) {
        V3 g1{}, g3{};
        for (Z i = 0; i < 3; ++i) {
            g1[i] = -(v[i] / (lu * lv) - c * u[i] / (lu * lu)) / s;
            g3[i] = -(u[i] / (lu * lv) - c * v[i] / (lv * lv)) / s;
        }
        (*d)[0] = ToFractional(orth, g1);
        (*d)[2] = ToFractional(orth, g3);
        (*d)[1] = ToFractional(orth, Scaled({g1[0] + g3[0], g1[1] + g3[1], g1[2] + g3[2]}, -1));
    }
    return true;
}

bool MetricTorsion(const std::array<V3, 4>& x, const OrthMatrix& orth, double& phi, std::array<V3, 4>* D) {
    const V3 p1 = Cart(orth, x[0]), p2 = Cart(orth, x[1]), p3 = Cart(orth, x[2]), p4 = Cart(orth, x[3]);
    const V3 b1 = Sub(p2, p1), b2 = Sub(p3, p2), b3 = Sub(p4, p3);
    const V3 m = Cross(b1, b2), n = Cross(b2, b3);
    const double lb2 = std::sqrt(Dot(b2, b2)), mm = Dot(m, m), nn = Dot(n, n);
    phi = 0;
    if (!(lb2 > 1e-6) || !(mm > 1e-12) || !(nn > 1e-12)) return false;
    phi = std::atan2(lb2 * Dot(b1, n), Dot(m, n));
    if (D) {
        const V3 g1 = Scaled(m, -lb2 / mm), g4 = Scaled(n, lb2 / nn);
        const double f1 = Dot(b1, b2) / (lb2 * lb2), f3 = Dot(b3, b2) / (lb2 * lb2);
        V3 g2{}, g3{};
        for (Z i = 0; i < 3; ++i) {
            g2[i] = -(1 + f1) * g1[i] + f3 * g4[i];
            g3[i] = -(1 + f3) * g4[i] + f1 * g1[i];
        }
        (*D)[0] = ToFractional(orth, g1);
        (*D)[1] = ToFractional(orth, g2);
        (*D)[2] = ToFractional(orth, g3);
        (*D)[3] = ToFractional(orth, g4);
    }
    return true;
}

bool RestraintPlane(const std::vector<V3>& x, const OrthMatrix& orth, V3& normal, std::vector<double>& deviation) {
    deviation.assign(x.size(), 0.0);
    if (x.size() < 3) return false;
    std::vector<V3> c;
    V3 centre{};
    for (const auto& f : x) {
        c.push_back(Cart(orth, f));
        for (Z i = 0; i < 3; ++i) centre[i] += c.back()[i] / static_cast<double>(x.size());
    }
    std::array<V3, 3> m{};
    for (auto& p : c) {
        p = Sub(p, centre);
        for (Z i = 0; i < 3; ++i)
            for (Z j = 0; j < 3; ++j) m[i][j] += p[i] * p[j];
    }
    V3 values{};
    std::array<V3, 3> vectors{};
    SymmetricEigen(m, values, vectors);
    // On one line (or one place) the two smallest moments vanish together.
    if (!(values[1] > 1e-6 * std::max(values[2], 1e-12)) || !(values[2] > 1e-10)) return false;
    normal = {vectors[0][0], vectors[1][0], vectors[2][0]};
    for (Z k = 0; k < c.size(); ++k) deviation[k] = Dot(normal, c[k]);
    return true;
}

int RestraintCodeColumn(int code) {
    if (code >= 1 && code <= 3) return SfX + code - 1;
    if (code == 4) return SfB;
    if (code >= 5 && code <= 10) return SfB11 + code - 5;
    if (code >= 11 && code <= 15) return SfOcc + code - 11;
    return -1;
}

double RestraintSumValue(const RestraintListBlock& list, std::size_t p, const std::vector<SfAtom>& atoms) {
    const int n = Round(list.W(p + 1)), m = Round(list.W(p + 3));
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        const int a = AtomOf(list, p + 4 + static_cast<Z>(m + k), atoms.size());
        if (a < 0) continue;
        const SfAtom& at = atoms[static_cast<Z>(a)];
        for (int q = 0; q < m; ++q) {
            const int col = RestraintCodeColumn(Round(list.W(p + 4 + static_cast<Z>(q))));
            if (col >= SfX && col <= SfZ) sum += at.x[static_cast<Z>(col)];
            else if (col == SfB) sum += at.b;
            else if (col >= SfB11 && col <= SfB33) sum += at.beta[static_cast<Z>(col - SfB11)];
            else if (col == SfOcc) sum += at.occupancy;
            else if (col > SfOcc && col - SfOcc <= at.parts) sum += at.partAmount[static_cast<Z>(col - SfOcc1)];
        }
    }
    return sum;
}

int RestraintRowCount(const RestraintListBlock& list) {
    int rows = 0;
    for (Z p : RecordStarts(list)) {
        const int kind = Round(list.W(p));
        if (kind >= 1 && kind <= 3) ++rows;
        else if (kind == 4) rows += std::max(0, Round(list.W(p + 1)));
        else if (kind == 5 || kind == 6) ++rows;
    }
    return rows;
}

int AddRestraintTerms(const RestraintListBlock& list, const std::vector<SfAtom>& atoms, const OrthMatrix& orth,
                      const SfParamMap& map, double goodnessOfFit, bool restraintsOnly, std::vector<double>& matrix,
                      std::vector<double>& rhs, std::vector<std::string>* notes, double* sumSquares) {
    double squares = 0;
    const Z na = atoms.size();
    const double w = goodnessOfFit > 0 && std::isfinite(goodnessOfFit) ? goodnessOfFit : 1.0;
    auto weight = [&](double sigma) {
        if (restraintsOnly) return 1.0;
        return sigma > 0 ? std::sqrt(w / (sigma * sigma)) : 0.0;
    };
    int rows = 0, record = 0;
    auto skip = [&](const std::string& why) {
        if (notes) notes->push_back(" Restraint" + FormatI(record, 4) + " skipped: " + why);
    };
    for (Z p : RecordStarts(list)) {
        ++record;
        const int kind = Round(list.W(p));
        const int n = Round(list.W(p + 1));
        const double sigma = list.W(p + 2), target = list.W(p + 3);
        auto atom = [&](int k) { return AtomOf(list, p + 4 + static_cast<Z>(k), na); };
        Row row;
        double e = 0;
        if (kind >= 1 && kind <= 3) {
            const int need = kind + 1;
            std::array<int, 4> at{-1, -1, -1, -1};
            bool ok = n >= need;
            for (int k = 0; k < need && ok; ++k) ok = (at[static_cast<Z>(k)] = atom(k)) >= 0;
            if (!ok) {
                skip("an atom is not in the model");
                continue;
            }
            auto pos = [&](int k) { return atoms[static_cast<Z>(at[static_cast<Z>(k)])].x; };
            if (kind == 1) {
                double d = 0;
                V3 ga{}, gb{};
                if (!RestraintDistance(pos(0), pos(1), orth, d, &ga, &gb)) {
                    skip("the two atoms coincide");
                    continue;
                }
                const double u = weight(sigma);
                row.AddXyz(map, at[0], ga, u);
                row.AddXyz(map, at[1], gb, u);
                e = u * (target - d);
            } else if (kind == 2) {
                double theta = 0;
                std::array<V3, 3> g{};
                if (!RestraintAngle({pos(0), pos(1), pos(2)}, orth, theta, &g)) {
                    skip("the angle is 0 or 180 degrees, or an arm has no length");
                    continue;
                }
                const double u = weight(sigma * kDegree);
                for (int k = 0; k < 3; ++k) row.AddXyz(map, at[static_cast<Z>(k)], g[static_cast<Z>(k)], u);
                e = u * (target * kDegree - theta);
            } else {
                double phi = 0;
                std::array<V3, 4> D{};
                if (!MetricTorsion({pos(0), pos(1), pos(2), pos(3)}, orth, phi, &D)) {
                    skip("three of the torsion atoms lie on one line");
                    continue;
                }
                const double u = weight(sigma * kDegree);
                for (int k = 0; k < 4; ++k) row.AddXyz(map, at[static_cast<Z>(k)], D[static_cast<Z>(k)], u);
                e = u * (target * kDegree - phi);
            }
            Accumulate(row, e, map, matrix, rhs);
            squares += e * e;
            ++rows;
        } else if (kind == 4) {
            std::vector<V3> x;
            std::vector<int> at;
            for (int k = 0; k < n; ++k)
                if (const int a = atom(k); a >= 0) {
                    at.push_back(a);
                    x.push_back(atoms[static_cast<Z>(a)].x);
                }
            V3 normal{};
            std::vector<double> dev;
            if (!RestraintPlane(x, orth, normal, dev)) {
                skip("no plane can be fitted to its atoms");
                continue;
            }
            const double u = weight(sigma);
            const V3 g = ToFractional(orth, normal);
            for (Z k = 0; k < at.size(); ++k) {
                Row r;
                r.AddXyz(map, at[k], g, u);
                const double e4 = u * (target - dev[k]);
                Accumulate(r, e4, map, matrix, rhs);
                squares += e4 * e4;
                ++rows;
            }
        } else if (kind == 5) {
            const int m = Round(list.W(p + 3));
            const double u = weight(sigma);
            for (int k = 0; k < n; ++k) {
                const int a = AtomOf(list, p + 4 + static_cast<Z>(m + k), na);
                for (int q = 0; q < m; ++q) row.Add(map, a, RestraintCodeColumn(Round(list.W(p + 4 + static_cast<Z>(q)))), u);
            }
            Accumulate(row, 0.0, map, matrix, rhs);
            ++rows;
        } else if (kind == 6) {
            const double sx = list.W(p + 2), sb = list.W(p + 3), sij = list.W(p + 4);
            auto mult = [&](double s) {
                if (!(s > 0)) return 0.0;
                return restraintsOnly ? 1 / (s * s) : std::sqrt(w / (s * s));
            };
            const double wx = mult(sx), wb = mult(sb), wij = mult(sij);
            for (int k = 0; k < n; ++k) {
                const int a = AtomOf(list, p + 5 + static_cast<Z>(k), na);
                for (int c = 0; c < std::min(list.ParamCount, static_cast<int32_t>(SfColumns)); ++c)
                    row.Add(map, a, c, c <= SfZ ? wx : ((c == SfB || c >= SfOcc) ? wb : wij));
            }
            Accumulate(row, 0.0, map, matrix, rhs);
            ++rows;
        }
    }
    if (sumSquares) *sumSquares = squares;
    return rows;
}

void RestraintSummary(int mode, const RestraintListBlock& list, const std::vector<SfAtom>& atoms, const OrthMatrix& orth,
                      const std::vector<std::string>& lines, const std::vector<std::string>& labels) {
    const std::vector<Z> starts = RecordStarts(list);
    if (starts.empty()) return;
    const Z na = atoms.size();
    auto label = [&](int a, int w) { return a >= 0 && static_cast<Z>(a) < labels.size() ? Padded(labels[static_cast<Z>(a)], w).substr(0, static_cast<Z>(w)) : std::string(static_cast<Z>(w), ' '); };
    auto pos = [&](Z p, int k) {
        const int a = AtomOf(list, p + 4 + static_cast<Z>(k), na);
        return a >= 0 ? atoms[static_cast<Z>(a)].x : V3{};
    };
    // Labels five to a line, the further lines indented by 32.
    auto writeLabels = [&](std::string head, const std::vector<int>& atomsOfRecord, bool own) {
        std::string line = head;
        int onLine = own ? 0 : 5;
        if (!own) {
            WriteListing(line);
            line = std::string(32, ' ');
            onLine = 0;
        }
        for (int a : atomsOfRecord) {
            if (onLine == 5) {
                WriteListing(line);
                line = std::string(32, ' ');
                onLine = 0;
            }
            line += label(a, 8);
            ++onLine;
        }
        WriteListing(line);
    };
    WriteListing("");
    if (mode < 1) WriteListing(" List of" + FormatI(list.RecordCount, 4) + " restraint(s)");
    else WriteListing(std::string(" Summary of restraint(s) ") + (mode == 1 ? "before" : "after ") + " refinement");
    bool valueHead = false, limitHead = false;
    for (int kind = 1; kind <= 7; ++kind) {
        bool kindHead = false;
        for (Z r = 0; r < starts.size(); ++r) {
            const Z p = starts[r];
            if (Round(list.W(p)) != kind) continue;
            const int n = Round(list.W(p + 1));
            const std::string text = r < lines.size() ? Label34(lines[r]) : std::string(34, ' ');
            std::vector<int> recordAtoms;
            const Z first = p + (kind == 5 ? 4 + static_cast<Z>(Round(list.W(p + 3))) : (kind == 6 ? 5 : 4));
            for (int k = 0; k < n; ++k) recordAtoms.push_back(AtomOf(list, first + static_cast<Z>(k), na));
            const bool allAtoms = n == static_cast<int>(na);
            if (mode < 1) {
                static const char* const heads[7] = {" on Distance  ESD    Distance   Atoms", " on Angle     ESD    Angle      Atoms",
                                                     " on Tors.Ang. ESD    Angle      Atoms", " on Plane     ESD               Atoms",
                                                     " on Sum       ESD    Parameters Atoms", " on Limit  ESD(x) ESD(B) ESD(bij) Atoms",
                                                     " on Site      Atoms"};
                if (!kindHead) {
                    WriteListing("");
                    WriteListing(heads[kind - 1]);
                    kindHead = true;
                }
                const std::string esd = std::string(10, ' ') + FormatF(list.W(p + 2), 9, 5);
                if (kind <= 3) writeLabels(esd + FormatF(list.W(p + 3), 8, 3) + std::string(5, ' '), recordAtoms, true);
                else if (kind == 4) {
                    if (allAtoms) WriteListing(esd + std::string(13, ' ') + "All Atoms");
                    else writeLabels(esd + std::string(13, ' '), recordAtoms, true);
                } else if (kind == 5) {
                    std::string names;
                    static const char* const kNames[15] = {"X", "Y", "Z", "B[iso]", "11", "12", "13", "22", "23", "33",
                                                           "Occ", "Occ1", "Occ2", "Occ3", "Occ4"};
                    for (int q = 0; q < Round(list.W(p + 3)); ++q) {
                        const int c = Round(list.W(p + 4 + static_cast<Z>(q)));
                        if (c >= 1 && c <= 15) names += std::string(" ") + kNames[c - 1];
                    }
                    if (allAtoms) WriteListing(esd + " " + Padded(names, 12).substr(0, 12) + "All Atoms");
                    else writeLabels(esd + " " + (names.size() < 13 ? Padded(names, 12) : names), recordAtoms, names.size() < 13);
                } else if (kind == 6) {
                    const std::string sig = std::string(10, ' ') + FormatF(list.W(p + 2), 7, 4) + FormatF(list.W(p + 3), 7, 4) +
                                            FormatF(list.W(p + 4), 7, 4);
                    if (allAtoms) WriteListing(sig + "All Atoms");
                    else writeLabels(sig, recordAtoms, false);
                } else {
                    std::string line(14, ' ');
                    int onLine = 0;
                    for (int a : recordAtoms) {
                        if (onLine == 8) {
                            WriteListing(line);
                            line.clear();
                            onLine = 0;
                        }
                        line += "  " + label(a, 6);
                        ++onLine;
                    }
                    WriteListing(line);
                }
                continue;
            }
            if (kind <= 5 && !valueHead) {
                WriteListing("  Observed    Target     Error     Sigma  Restraint");
                valueHead = true;
            }
            const double sigma = list.W(p + 2), target = list.W(p + 3);
            auto valueLine = [&](double observed, bool ok) {
                WriteListing((ok ? FormatF(observed, 10, 4) : std::string("      n.a.")) + FormatF(target, 10, 4) +
                             (ok ? FormatF(target - observed, 10, 4) : std::string("      n.a.")) + FormatF(sigma, 10, 4) + "  " + text);
            };
            if (kind == 1) {
                double d = 0;
                const bool ok = RestraintDistance(pos(p, 0), pos(p, 1), orth, d);
                (void)ok;
                valueLine(d, true);
            } else if (kind == 2) {
                double theta = 0;
                RestraintAngle({pos(p, 0), pos(p, 1), pos(p, 2)}, orth, theta);
                valueLine(theta / kDegree, true);
            } else if (kind == 3) {
                double phi = 0;
                MetricTorsion({pos(p, 0), pos(p, 1), pos(p, 2), pos(p, 3)}, orth, phi);
                valueLine(phi / kDegree, true);
            } else if (kind == 4) {
                std::vector<V3> x;
                std::vector<int> at;
                for (int a : recordAtoms)
                    if (a >= 0) {
                        x.push_back(atoms[static_cast<Z>(a)].x);
                        at.push_back(a);
                    }
                V3 normal{};
                std::vector<double> dev;
                const bool ok = RestraintPlane(x, orth, normal, dev);
                for (Z k = 0; k < at.size(); ++k)
                    WriteListing((ok ? FormatF(dev[k], 10, 4) : std::string("      n.a.")) + FormatF(target, 10, 4) +
                                 (ok ? FormatF(target - dev[k], 10, 4) : std::string("      n.a.")) + FormatF(sigma, 10, 4) +
                                 "  planar restraint for atom " + label(at[k], 16));
            } else if (kind == 5) {
                const double s = RestraintSumValue(list, p, atoms);
                WriteListing(FormatF(s, 10, 4) + FormatF(s, 10, 4) + FormatF(0.0, 10, 4) + FormatE(sigma, 10, 2) + "  " + text);
            } else if (kind == 6) {
                if (!limitHead) {
                    WriteListing("   Sigma(x)  Sigma(B) Sigma(bij)          Restraint");
                    limitHead = true;
                }
                WriteListing(FormatF(list.W(p + 2), 10, 4) + FormatF(list.W(p + 3), 10, 4) + FormatF(list.W(p + 4), 10, 4) +
                             std::string(12, ' ') + text);
            }
        }
    }
    WriteListing("");
}

} // namespace vek
