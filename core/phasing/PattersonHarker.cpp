// Harker operator classes, the Harker tables with the section cleaning of
// the stored Patterson map, the dispatch to one superposition procedure,
// and the powering of the Patterson map.
#include <algorithm>
#include <cmath>

#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/WorkSets.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapModification.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/PattersonUtilities.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

int32_t OperatorCount() { return SymmetryData.opCount * (SymmetryData.centro + 1); }

// Rotation of operator i of the Patterson symmetry: the second half is the
// first times the inversion.
Mat3i Rotation(int32_t i) {
    const int32_t n = SymmetryData.opCount;
    if (i <= n) return SymmetryData.rot(i);
    Mat3i r = SymmetryData.rot(i - n);
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) r(a, b) = -r(a, b);
    return r;
}

Vec3f Translation(int32_t i) {
    const int32_t n = SymmetryData.opCount;
    if (i <= n) return SymmetryData.trans(i);
    const Vec3f t = SymmetryData.trans(i - n);
    return Vec3f(-t(1), -t(2), -t(3));
}

bool Equal(const Mat3i& a, const Mat3i& b) { return a == b; }

Mat3i Multiply(const Mat3i& a, const Mat3i& b) { return a * b; }

// The integer inverse; false after the programming-error lines when the
// rotation is singular.
bool InvertRotation(int32_t i, Mat3i& inv) {
    int32_t status = 0;
    return InvertRotationMatrix(Rotation(i), i, inv, status);
}

bool Abelian() {
    const int32_t n = SymmetryData.opCount;
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = i + 1; j <= n; ++j)
            if (!Equal(Multiply(SymmetryData.rot(i), SymmetryData.rot(j)), Multiply(SymmetryData.rot(j), SymmetryData.rot(i))))
                return false;
    return true;
}

float Frac(float x) { return FractionalPart(x); }

} // namespace

void BuildInverseTable(int32_t& status) {
    auto& D = PattersonData;
    const int32_t n = OperatorCount();
    D.InverseTable.assign(static_cast<std::size_t>(std::max(n, 1)), 0);
    D.InverseTable[0] = 1;
    for (int32_t i = 2; i <= n; ++i) {
        Mat3i inv;
        if (!InvertRotation(i, inv)) {
            status = -3;
            return;
        }
        for (int32_t j = 1; j <= n; ++j)
            if (Equal(Rotation(j), inv)) {
                D.InverseTable[static_cast<std::size_t>(i - 1)] = j;
                break;
            }
    }
}

void ClassifyHarkerMatrices(int32_t& status) {
    auto& D = PattersonData;
    D.HarkerClasses.clear();
    const int32_t n = std::min(OperatorCount(), MaxHarkerClasses);
    const int32_t level = D.ClassReportLevel;
    const int32_t jsys = SymmetryData.crystalSystem;
    const bool abelian = Abelian();
    const auto report = [&](int lv, const std::string& s) {
        if (level > lv) WriteListing(s);
    };
    if (abelian) report(2, " this is an abelian space group      ");
    report(2, SymmetryData.centro == 0 ? " non-centrosimmetric space group" : " centrosimmetric space group");
    report(2, " matrix # 1 has been eliminated being the unitary one");
    std::vector<int32_t> st(static_cast<std::size_t>(n + 1), 0);
    for (int32_t j = 2; j <= n; ++j) st[static_cast<std::size_t>(j)] = j;
    if (n >= 1) st[1] = -1;
    int32_t droppedMembers = 0;
    const auto addClass = [&](std::vector<int32_t> members) {
        if (static_cast<int32_t>(D.HarkerClasses.size()) >= MaxHarkerClasses) {
            droppedMembers += static_cast<int32_t>(members.size());
            return;
        }
        if (members.size() > static_cast<std::size_t>(MaxHarkerClassSize)) {
            droppedMembers += static_cast<int32_t>(members.size()) - MaxHarkerClassSize;
            members.resize(MaxHarkerClassSize);
        }
        D.HarkerClasses.push_back(std::move(members));
    };
    if (jsys < 4) {
        for (int32_t j = 2; j <= n; ++j)
            if (st[static_cast<std::size_t>(j)] > 0) addClass({j});
    } else if (abelian) {
        report(2, " space group above orthorombic");
        for (int32_t i = 1; i < n; ++i) {
            if (st[static_cast<std::size_t>(i)] <= 0 && i != 1) continue;
            if (i == 1) continue;  // the identity is not available
            for (int32_t j = i + 1; j <= n; ++j) {
                if (st[static_cast<std::size_t>(j)] <= 0) continue;
                Mat3i inv;
                if (!InvertRotation(j, inv)) {
                    status = -3;
                    return;
                }
                if (Equal(Rotation(i), inv)) {
                    st[static_cast<std::size_t>(j)] = 0;
                    report(2, " matrix # " + FormatI(j, 2) + " has been eliminated being the inverse of matrix # " + FormatI(i, 2));
                    break;
                }
            }
        }
        for (int32_t j = 2; j <= n; ++j)
            if (st[static_cast<std::size_t>(j)] > 0) addClass({j});
    } else {
        const bool centre = SymmetryData.centro == 1;
        if (centre) {
            report(2, " matrix number " + FormatI(n / 2 + 1, 2) + "  is equal to  -i   ");
            st[static_cast<std::size_t>(n / 2 + 1)] = 0;
        }
        std::vector<int32_t> partner(static_cast<std::size_t>(n + 1), 0);
        std::vector<Mat3i> inverse(static_cast<std::size_t>(n + 1));
        for (int32_t i = 1; i <= n; ++i)
            if (!InvertRotation(i, inverse[static_cast<std::size_t>(i)])) {
                status = -3;
                return;
            }
        for (int32_t i = 2; i <= n; ++i)
            for (int32_t j = 2; j <= n; ++j)
                if (j != i && Equal(inverse[static_cast<std::size_t>(j)], Rotation(i))) {
                    partner[static_cast<std::size_t>(i)] = j;
                    report(2, " matrix # " + FormatI(j, 2) + " has been eliminated being the inverse of matrix # " + FormatI(i, 2));
                    break;
                }
        // Working table: row j, column u holds i with R_u^-1 R_i R_u = R_j.
        std::vector<std::vector<int32_t>> W(static_cast<std::size_t>(n + 1), std::vector<int32_t>(static_cast<std::size_t>(n + 1), 0));
        for (int32_t j = 2; j <= n; ++j) W[static_cast<std::size_t>(j)][1] = j;
        for (int32_t i = 2; i <= n; ++i)
            for (int32_t u = 2; u <= n; ++u) {
                if (u == i) continue;
                const Mat3i P = Multiply(Multiply(inverse[static_cast<std::size_t>(u)], Rotation(i)), Rotation(u));
                for (int32_t j = 2; j <= n; ++j)
                    if (j != i && j != u && Equal(Rotation(j), P)) {
                        W[static_cast<std::size_t>(j)][static_cast<std::size_t>(u)] = i;
                        report(2, " matrix # " + FormatI(j, 2) + " has been eliminated being equivalent to matrix # " +
                                      FormatI(i, 2) + "  j=" + FormatI(u, 2));
                    }
            }
        // Merging of the rows.
        for (int32_t i = 2; i <= n; ++i)
            for (int32_t c = 1; c <= n; ++c) {
                const int32_t J = W[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
                if (J == 0 || J == i) continue;
                bool others = false;
                for (int32_t c2 = 2; c2 <= n; ++c2)
                    if (W[static_cast<std::size_t>(J)][static_cast<std::size_t>(c2)] != 0) others = true;
                std::fill(W[static_cast<std::size_t>(J)].begin(), W[static_cast<std::size_t>(J)].end(), 0);
                if (!others) W[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] = 0;
            }
        // Classes: the operators of each row not barred by an inverse partner.
        std::vector<char> barred(static_cast<std::size_t>(n + 1), 0), taken(static_cast<std::size_t>(n + 1), 0);
        for (int32_t i = 2; i <= n; ++i) {
            std::vector<int32_t> members;
            for (int32_t c = 1; c <= n; ++c) {
                const int32_t op = W[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
                if (op == 0 || barred[static_cast<std::size_t>(op)] || taken[static_cast<std::size_t>(op)]) continue;
                if (st[static_cast<std::size_t>(op)] == 0 && !(centre && op == n / 2 + 1)) continue;
                taken[static_cast<std::size_t>(op)] = 1;
                members.push_back(op);
                const int32_t p = partner[static_cast<std::size_t>(op)];
                if (p > 0) barred[static_cast<std::size_t>(p)] = 1;
            }
            if (!members.empty()) addClass(members);
        }
        if (centre) addClass({n / 2 + 1});
    }
    if (droppedMembers > 0) WriteListing(" Harker classes full:" + FormatI(droppedMembers, 4) + " operators dropped");
    if (level > 1) {
        WriteListing("");
        WriteListing("");
        WriteListing("");
        WriteListing("       kk     w o r k i n g     t a b l e");
        std::size_t largest = 0;
        for (const auto& c : D.HarkerClasses) largest = std::max(largest, c.size());
        for (std::size_t m = 0; m < largest; ++m) {
            std::string line = "       kk     ";
            for (const auto& c : D.HarkerClasses) line += FormatI(m < c.size() ? c[m] : 0, 3);
            WriteListing(line);
        }
        WriteListing("");
        WriteListing(" ..... therefore we get " + FormatI(static_cast<int64_t>(D.HarkerClasses.size()), 2) + " different classes");
        WriteListing("");
        WriteListing("");
    }
}

void Esalta_Patt() {
    Grid3& map = Mappa.MapCurrent;
    const auto& g = MapGrids.MapGrid;
    const int32_t nx = g[0], ny = g[1], nz = g[2];
    if (nx < 1 || ny < 1 || nz < 1) return;
    int32_t bi = 0, bj = 0, bk = 0;
    float best = -3.4028235e38f;
    for (int32_t i = 0; i < nx; ++i)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t k = 0; k < nz; ++k)
                if (map(i, j, k) > best) {
                    best = map(i, j, k);
                    bi = i;
                    bj = j;
                    bk = k;
                }
    const Vec3f p(static_cast<float>(bi) / static_cast<float>(nx), static_cast<float>(bj) / static_cast<float>(ny),
                  static_cast<float>(bk) / static_cast<float>(nz));
    const float R = PattersonSettings.PeakExclusionRadius;
    if (PattersonSettings.TestMode > 0) WriteListing(ListWrite({"  ***  PERFORMING MAP POWERING ...  ***", R}));
    const auto stats = [&](const char* label) {
        const MapStatisticsValues s = GridStatistics(map, 0);
        WriteListing(ListWrite({label, s.minimum, s.maximum, s.mean, s.rms}));
    };
    stats("Prima Esalta_Patt");
    for (int32_t m = 1; m <= std::max(1, SymmetryMatrices.cenCount); ++m) {
        const Vec3f q0 = ApplySymmetry(p, 1, 1.0f, m);
        const Vec3f q(Frac(q0(1)), Frac(q0(2)), Frac(q0(3)));
        for (int32_t k = 0; k < nz; ++k)
            for (int32_t j = 0; j < ny; ++j)
                for (int32_t i = 0; i < nx; ++i) {
                    float& v = map(i, j, k);
                    if (!(v > 1e-5f)) continue;
                    Vec3f diff;
                    const Vec3f x(static_cast<float>(i) / static_cast<float>(nx), static_cast<float>(j) / static_cast<float>(ny),
                                  static_cast<float>(k) / static_cast<float>(nz));
                    if (ShortestDistance(x, q, diff) > R) v = std::pow(v, 1.1f);
                }
    }
    stats("Dopo Esalta_Patt");
}

void IsolateHarkerSection(int32_t kind, float position, int32_t flag) {
    if (kind < 1 || kind > 3) return;
    Grid3& map = Mappa.MapCurrent;
    const auto& g = MapGrids.MapGrid;
    const int a = kind - 1;
    const int32_t n = g[static_cast<std::size_t>(a)];
    int32_t u = static_cast<int32_t>(std::round(static_cast<float>(n) * position));
    u = PositiveModulo(u, n);  // a layer equal to n is layer 0
    const int32_t um = u == 0 ? n - 1 : u - 1;
    const int ia = a == 0 ? 1 : 0, ja = a == 2 ? 1 : 2;
    const int32_t ni = g[static_cast<std::size_t>(ia)], nj = g[static_cast<std::size_t>(ja)];
    const auto at = [&](int32_t layer, int32_t i, int32_t j) -> float& {
        int32_t p[3];
        p[a] = layer;
        p[ia] = i;
        p[ja] = j;
        return map(p[0], p[1], p[2]);
    };
    int64_t count = 0;
    float sum = 0, largest = 0, other = 0;
    if (flag >= 1) {
        for (int32_t j = 0; j < nj; ++j)
            for (int32_t i = 0; i < ni; ++i) {
                float& rho = at(u, i, j);
                const float prev = at(um, i, j);
                if (rho > 0 && rho < prev) {
                    ++count;
                    sum += rho;
                    if (rho > largest) {
                        largest = rho;
                        other = prev;
                    }
                    rho = flag == 1 ? 0.0f : rho * 0.8f;
                }
            }
    }
    PattersonData.LargestCleared = largest;
    PattersonData.SumCleared = sum;
    for (int32_t l = 0; l < n; ++l) {
        if (l == u) continue;
        for (int32_t j = 0; j < nj; ++j)
            for (int32_t i = 0; i < ni; ++i) at(l, i, j) = 0.0f;
    }
    if (u != 0)
        for (int32_t j = 0; j < nj; ++j)
            for (int32_t i = 0; i < ni; ++i) {
                at(0, i, j) = at(u, i, j);
                at(u, i, j) = 0.0f;
            }
    if (PattersonSettings.Verbose > 0) {
        if ((flag == 1 || flag == 2) && count >= 1) {
            const float pct = 100.0f * static_cast<float>(count) / static_cast<float>(ni * nj);
            WriteListing(FortranWrite("(A,I8,F8.2,A,3F10.2)", {flag == 1 ? "azzeramenti" : "riempimenti", count, pct, "% ",
                                                               sum / static_cast<float>(count), largest, other}));
        } else if (flag != 1 && flag != 2) {
            WriteListing(" no azzeramenti ");
        }
    }
}

void FillHarkerTables(int32_t& harkerKind) {
    auto& D = PattersonData;
    const auto& S = PattersonSettings;
    const auto& g = MapGrids.MapGrid;
    const int32_t jsys = SymmetryData.crystalSystem;
    const int32_t E = static_cast<int32_t>(D.HarkerClasses.size());
    D.HarkerCount = 0;
    int32_t dropped = 0;
    for (int32_t e = 1; e <= E; ++e) {
        const int32_t op = D.HarkerClasses[static_cast<std::size_t>(e - 1)].empty() ? 0 : D.HarkerClasses[static_cast<std::size_t>(e - 1)][0];
        if (op <= 0) continue;
        const Mat3i R = Rotation(op);
        Mat3i H;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) H(r, c) = (r == c ? 1 : 0) - R(r, c);
        const int trace = R(1, 1) + R(2, 2) + R(3, 3);
        const int det = R.Determinant();
        if (S.SizeClass <= 3 && SymmetryData.centro == 1 && trace * det != 3 && jsys >= 4) continue;
        if (e == E && trace == -3 && jsys != 1) {
            if (S.Verbose > 0) WriteListing(" Matrice eliminata");
            continue;
        }
        int z = 0;
        for (int r = 1; r <= 3; ++r)
            if (H(r, 1) == 0 && H(r, 2) == 0 && H(r, 3) == 0) ++z;
        int kind = 0;
        float position = 0;
        int32_t layer = 0;
        const Vec3f t = Translation(op);
        if (z == 3) {
            if (S.Verbose > 0) WriteListing(" Null H, not processed");
            continue;
        }
        if (z == 2) {
            kind = H(3, 3) != 0 ? 13 : (H(2, 2) != 0 ? 12 : (H(1, 1) != 0 ? 11 : 0));
            if (E > 1) {
                if (S.Verbose > 0) WriteListing(" Perpendicular Harker Line");
                continue;
            }
        } else if (z == 1) {
            static const char* letters[3] = {"x", "y", "z"};
            for (int a = 1; a <= 3; ++a)
                if (H(a, a) == 0) {
                    position = -t(a);
                    if (position < 0) position += 1.0f;
                    const int32_t na = g[static_cast<std::size_t>(a - 1)];
                    layer = static_cast<int32_t>(std::round(static_cast<float>(na) * position));
                    // A position next to 1 rounds to n: that is layer 0.
                    layer = PositiveModulo(layer, na);
                    kind = a;
                }
            if (S.Verbose > 0)
                WriteListing(" Harker section " + std::string(letters[kind - 1]) + " = " + FormatF(position, 6, 3) +
                             "  Layer = " + FormatI(layer, 3) + " ksez=" + FormatI(kind, 3));
        }
        if (S.Verbose > 0) WriteListing(FortranWrite("(A,I4,F8.2,2I4)", {"traccia,det,ksez,inum", trace, static_cast<float>(det), kind, z}));
        if (D.HarkerCount >= MaxHarkerEntries) {
            ++dropped;
            continue;
        }
        const int32_t k = D.HarkerCount;
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 3; ++c) D.M[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)][static_cast<std::size_t>(c)] = static_cast<float>(H(c + 1, j + 1));
        for (int c = 0; c < 3; ++c) D.T[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] = Frac(-t(c + 1));
        D.Codes[static_cast<std::size_t>(k)] = {kind, trace, det};
        D.HarkerCount = k + 1;
        if (D.MixedKinds == 0) {
            if (k == 0) {
                harkerKind = kind;
                if (kind == 0) D.MixedKinds = 1;
            } else if (kind != harkerKind) {
                D.MixedKinds = 1;
            }
        }
        if (kind >= 1 && kind <= 3 && (D.SmallStructureFlag == 1 || S.SizeClass <= 3)) {
            Grid3& map = Mappa.MapCurrent;
            std::copy(MapPatterson.Map1.data(), MapPatterson.Map1.data() + map.size(), map.data());
            IsolateHarkerSection(kind, position, (S.LowRes == 0 && S.SizeClass > 3) ? 1 : 0);
            const int a = kind - 1;
            const int ia = a == 0 ? 1 : 0, ja = a == 2 ? 1 : 2;
            const int32_t ni = g[static_cast<std::size_t>(ia)], nj = g[static_cast<std::size_t>(ja)];
            const auto at = [&](Grid3& m, int32_t l, int32_t i, int32_t j) -> float& {
                int32_t p[3];
                p[a] = l;
                p[ia] = i;
                p[ja] = j;
                return m(p[0], p[1], p[2]);
            };
            if (S.SnipSwitch == 1) {
                SnipSection(map, kind, 1);
            } else {
                MapModification.MapModificationType = 31;
                const int32_t band = kind == 1 ? 2 : 3;
                int64_t count = 0;
                float sum = 0, sum2 = 0;
                for (int32_t j = 0; j < nj; ++j)
                    for (int32_t i = 0; i < ni; ++i) {
                        const bool ci = i <= band || i >= ni - 3, cj = j <= band || j >= nj - 3;
                        if (ci && cj) continue;
                        ++count;
                        const float v = at(map, 0, i, j);
                        if (v != 0) {
                            sum += v;
                            sum2 += v * v;
                        }
                    }
                float sigma = 0;
                if (count > 0) {
                    const float mean = sum / static_cast<float>(count);
                    const float var = sum2 / static_cast<float>(count) - mean * mean;
                    sigma = var > 0 ? std::sqrt(var) : 0.0f;
                }
                if (sigma > 0)
                    for (int32_t j = 0; j < nj; ++j)
                        for (int32_t i = 0; i < ni; ++i) {
                            float& v = at(map, 0, i, j);
                            if (std::fabs(v) > 0 && std::fabs(v) < 0.6666f * sigma) v = 0;
                        }
            }
            for (int32_t j = 0; j < nj; ++j)
                for (int32_t i = 0; i < ni; ++i) at(MapPatterson.Map1, layer, i, j) = at(map, 0, i, j);
        }
    }
    if (dropped > 0) WriteListing(" Harker table full:" + FormatI(dropped, 4) + " operators dropped");
    if (S.Verbose > 0)
        for (int32_t k = 0; k < D.HarkerCount; ++k) {
            WriteListing(FortranWrite("(A,I4)", {"SEZ", k + 1}));
            std::vector<FortranValue> h{"Hvet"};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) h.emplace_back(D.M[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)][static_cast<std::size_t>(r)]);
            WriteListing(FortranWrite("(A,3(3F8.2))", h));
            const auto& T = D.T[static_cast<std::size_t>(k)];
            WriteListing(FortranWrite("(A,3F8.2)", {"Tvet", T[0], T[1], T[2]}));
        }
    if (jsys == 1 && SymmetryData.centro == 0) D.MixedKinds = -1;
    if (D.MixedKinds == -1) harkerKind = -1;
    else if (D.MixedKinds == 1) harkerKind = 0;
}

void HarkerSectionStage(int32_t& harkerKind, int32_t& status) {
    auto& D = PattersonData;
    const auto& S = PattersonSettings;
    FillHarkerTables(harkerKind);
    if (D.MixedKinds == -1) {
        if (S.Verbose > 0) WriteListing(" DoSMF_tricl");
        harkerKind = -1;
        SetSmfOrigins(harkerKind);
        DoSMF_tricl(harkerKind, status);
    } else if (D.MixedKinds == 0) {
        if (S.Verbose > 0) WriteListing(" DoSMF_1D");
        SetSmfOrigins(harkerKind);
        DoSMF_1D(harkerKind, status);
    } else {
        if (S.Verbose > 0) WriteListing(" DoSMF_3D");
        harkerKind = 0;
        SetSmfOrigins(harkerKind);
        DoSMF_3D(harkerKind, D.SmallStructureFlag, status);
    }
}

} // namespace vek
