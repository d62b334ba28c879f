#include "core/density/RealSpaceFreeR.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/density/DensityInputs.h"
#include "core/density/HistogramLibrary.h"
#include "core/maps/MapGrid.h"
#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Plotting.h"

namespace vek {

namespace {

constexpr float kUnset = -1.0e6f;
constexpr int kStandardListing = 6;

// The points marked in the mask and the values they had.
std::vector<std::pair<std::size_t, float>> MarkedPoints;

void LetGuiRepaint() {
    RefreshPlot();
    PumpGuiEvents();
}

void CheckGrid(const char* routine, const Grid3& a, int32_t nx, int32_t ny, int32_t nz) {
    if (nx < 1 || ny < 1 || nz < 1 || a.extent(1) != nx || a.extent(2) != ny || a.extent(3) != nz)
        VEK_PROGRAMMING_ERROR(routine);
}

// Squared length (Å²) of a fractional difference through the direct metric.
float Distance2(float dx, float dy, float dz) {
    const Mat3f& g = CrystalData.metricG;
    return g(1, 1) * dx * dx + g(2, 2) * dy * dy + g(3, 3) * dz * dz + 2.0f * g(1, 2) * dx * dy +
           2.0f * g(1, 3) * dx * dz + 2.0f * g(2, 3) * dy * dz;
}

// x minus its nearest whole number (halves away from zero).
float SignedGridFraction(float x) { return x - std::round(x); }

// Fractional to Cartesian Å (X along a, Z along c*) and back.
void ToCartesian(const std::array<float, 3>& f, std::array<float, 3>& c) {
    const Vec3f x = CrystalData.orthMatrixAX * Vec3f{f[0], f[1], f[2]};
    c = {x(1), x(2), x(3)};
}

void ToFractional(const std::array<float, 3>& c, std::array<float, 3>& f) {
    const Vec3f x = CrystalData.fracMatrixAX * Vec3f{c[0], c[1], c[2]};
    f = {x(1), x(2), x(3)};
}

void Mark(float* m, std::size_t p, float value) {
    MarkedPoints.emplace_back(p, m[p]);
    m[p] = value;
}

// Standard deviation of the map over one class: sqrt(n sum rho^2 - (sum
// rho)^2) / n; 0 for an empty class.
float ClassDensitySpread(const Grid3& map, const Grid3& mask, int32_t cls) {
    const float* r = const_cast<Grid3&>(map).data();
    const float* k = const_cast<Grid3&>(mask).data();
    double s = 0, s2 = 0;
    int64_t n = 0;
    for (std::size_t p = 0; p < map.size(); ++p) {
        if (MaskClass(k[p]) != cls) continue;
        s += r[p];
        s2 += static_cast<double>(r[p]) * r[p];
        ++n;
    }
    if (n == 0) return 0.0f;
    const double v = s2 * static_cast<double>(n) - s * s;
    return v > 0 ? static_cast<float>(std::sqrt(v) / static_cast<double>(n)) : 0.0f;
}

} // namespace

void BuildDepthMap(const Grid3& mask, Grid3& work, int32_t nx, int32_t ny, int32_t nz) {
    CheckGrid("BuildDepthMap", mask, nx, ny, nz);
    CheckGrid("BuildDepthMap", work, nx, ny, nz);
    const float* k = const_cast<Grid3&>(mask).data();
    float* w = work.data();
    std::size_t protein = 0;
    for (std::size_t p = 0; p < work.size(); ++p) {
        w[p] = MaskClass(k[p]) == 1 ? 0.5f : -0.5f;
        protein += w[p] > 0.0f;
    }
    // Without a boundary the distances would grow without end.
    if (protein == 0 || protein == work.size()) {
        WriteListing(" Free R: the mask holds one region only; no depth map");
        return;
    }
    // Neighbour distance table.
    std::array<float, 27> d{};
    float step = 1.0e12f;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const std::size_t t = static_cast<std::size_t>((dz + 1) * 9 + (dy + 1) * 3 + (dx + 1));
                d[t] = (dx == 0 && dy == 0 && dz == 0)
                           ? 1.0e12f
                           : std::sqrt(std::max(0.0f, Distance2(static_cast<float>(dx) / static_cast<float>(nx),
                                                               static_cast<float>(dy) / static_cast<float>(ny),
                                                               static_cast<float>(dz) / static_cast<float>(nz))));
                step = std::min(step, d[t]);
            }
    auto at = [&](int32_t i, int32_t j, int32_t l) {
        return static_cast<std::size_t>(((l + nz) % nz) * ny + (j + ny) % ny) * static_cast<std::size_t>(nx) +
               static_cast<std::size_t>((i + nx) % nx);
    };
    float T = 0.0f, range = 0.0f;
    // No distance exceeds the longest path through the grid.
    for (int32_t pass = 0; pass < nx + ny + nz; ++pass) {
        const float limit = range + 0.001f;
        float highest = 0.0f, lowest = 0.0f;
        for (int32_t l = 0; l < nz; ++l)
            for (int32_t j = 0; j < ny; ++j)
                for (int32_t i = 0; i < nx; ++i) {
                    const std::size_t p = at(i, j, l);
                    const float v = w[p];
                    if (std::fabs(v) > T) {
                        float lo = 1.0e12f, hi = -1.0e12f;
                        for (int dz = -1; dz <= 1; ++dz)
                            for (int dy = -1; dy <= 1; ++dy)
                                for (int dx = -1; dx <= 1; ++dx) {
                                    const float dn = d[static_cast<std::size_t>((dz + 1) * 9 + (dy + 1) * 3 + (dx + 1))];
                                    const float wn = w[at(i + dx, j + dy, l + dz)];
                                    lo = std::min(lo, wn + dn);
                                    hi = std::max(hi, wn - dn);
                                }
                        w[p] = v > 0.0f ? lo : hi;
                    }
                    highest = std::max(highest, w[p]);
                    lowest = std::min(lowest, w[p]);
                }
        range = highest - lowest;
        T += step;
        if (!(range > limit)) break;
    }
}

void SelectFreeSpheres(const Grid3& mask, Grid3& work, int32_t nx, int32_t ny, int32_t nz) {
    BuildDepthMap(mask, work, nx, ny, nz);
    LetGuiRepaint();
    const float* w = work.data();
    std::size_t top = 0, bottom = 0;
    for (std::size_t p = 1; p < work.size(); ++p) {
        if (w[p] > w[top]) top = p;
        if (w[p] < w[bottom]) bottom = p;
    }
    auto& E = EdmControl;
    auto choose = [&](std::array<float, 3>& centre, std::size_t p, const char* name) {
        if (!(centre[0] < EdmControlBlock::kCentreNotChosen)) return;
        const int32_t i = static_cast<int32_t>(p % static_cast<std::size_t>(nx));
        const int32_t j = static_cast<int32_t>((p / static_cast<std::size_t>(nx)) % static_cast<std::size_t>(ny));
        const int32_t l = static_cast<int32_t>(p / (static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny)));
        const std::array<float, 3> f{static_cast<float>(i) / static_cast<float>(nx),
                                     static_cast<float>(j) / static_cast<float>(ny),
                                     static_cast<float>(l) / static_cast<float>(nz)};
        ToCartesian(f, centre);
        if (DensityInputs.ReferencePhases > 0) {
            WriteListing("");
            WriteListing(" REAL/FREE " + std::string(name) + " sphere at " + FormatF(centre[0], 8, 3) +
                         FormatF(centre[1], 8, 3) + FormatF(centre[2], 8, 3) + " remoteness " + FormatF(w[p], 8, 3));
        }
    };
    choose(E.ProteinSphereCentre, top, "protein");
    choose(E.SolventSphereCentre, bottom, "solvent");
}

bool CheckFreeSphereMasks(Grid3& mask, int32_t nx, int32_t ny, int32_t nz) {
    CheckGrid("CheckFreeSphereMasks", mask, nx, ny, nz);
    const auto& E = EdmControl;
    std::array<float, 3> cp{}, cs{};
    ToFractional(E.ProteinSphereCentre, cp);
    ToFractional(E.SolventSphereCentre, cs);
    const float rp2 = E.ProteinSphereRadius * E.ProteinSphereRadius;
    const float rs2 = E.SolventSphereRadius * E.SolventSphereRadius;
    int64_t inProtein = 0, proteinPoints = 0, inSolvent = 0, solventPoints = 0;
    float* m = mask.data();
    MarkedPoints.clear();
    std::vector<std::size_t> marked;
    for (int32_t l = 0; l < nz; ++l)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) {
                const std::size_t p = (static_cast<std::size_t>(l) * static_cast<std::size_t>(ny) + static_cast<std::size_t>(j)) *
                                          static_cast<std::size_t>(nx) + static_cast<std::size_t>(i);
                const float fx = static_cast<float>(i) / static_cast<float>(nx), fy = static_cast<float>(j) / static_cast<float>(ny),
                            fz = static_cast<float>(l) / static_cast<float>(nz);
                if (Distance2(SignedGridFraction(fx - cp[0]), SignedGridFraction(fy - cp[1]), SignedGridFraction(fz - cp[2])) < rp2) {
                    ++inProtein;
                    if (MaskClass(m[p]) == 1) {
                        Mark(m, p, 1000.0f);
                        marked.push_back(p);
                        ++proteinPoints;
                    }
                }
                if (Distance2(SignedGridFraction(fx - cs[0]), SignedGridFraction(fy - cs[1]), SignedGridFraction(fz - cs[2])) < rs2) {
                    ++inSolvent;
                    if (MaskClass(m[p]) == 0) {
                        Mark(m, p, -1000.0f);
                        marked.push_back(p);
                        ++solventPoints;
                    }
                }
            }
    // The marks go to the symmetry mates of each marked point.
    const auto& S = SymmetryData;
    const int32_t lattice = std::max(1, static_cast<int32_t>(std::lround(S.latticeMultiplicity)));
    for (std::size_t p : marked) {
        const float value = m[p];
        const int32_t i = static_cast<int32_t>(p % static_cast<std::size_t>(nx));
        const int32_t j = static_cast<int32_t>((p / static_cast<std::size_t>(nx)) % static_cast<std::size_t>(ny));
        const int32_t l = static_cast<int32_t>(p / (static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny)));
        const Vec3f x{static_cast<float>(i) / static_cast<float>(nx), static_cast<float>(j) / static_cast<float>(ny),
                      static_cast<float>(l) / static_cast<float>(nz)};
        for (int32_t c = 1; c <= lattice; ++c)
            for (int sign : {1, -1}) {
                if (sign < 0 && S.centro != 1) continue;
                for (int32_t op = 1; op <= S.opCount; ++op) {
                    if (c == 1 && sign == 1 && op == 1) continue;
                    const Vec3f y = ApplyToPosition(S.rot(op), S.trans(op), x);
                    const Vec3f cv = S.centringVectors(c);
                    const int32_t ti = PositiveModulo(static_cast<int32_t>(std::lround((sign * y(1) + cv(1)) * nx)), nx);
                    const int32_t tj = PositiveModulo(static_cast<int32_t>(std::lround((sign * y(2) + cv(2)) * ny)), ny);
                    const int32_t tl = PositiveModulo(static_cast<int32_t>(std::lround((sign * y(3) + cv(3)) * nz)), nz);
                    const std::size_t t = (static_cast<std::size_t>(tl) * static_cast<std::size_t>(ny) + static_cast<std::size_t>(tj)) *
                                              static_cast<std::size_t>(nx) + static_cast<std::size_t>(ti);
                    if (m[t] != value) Mark(m, t, value);
                }
            }
    }
    const float fs = (static_cast<float>(solventPoints) + 0.1f) / (static_cast<float>(inSolvent) + 0.1f);
    const float fp = (static_cast<float>(proteinPoints) + 0.1f) / (static_cast<float>(inProtein) + 0.1f);
    if (DensityInputs.ReferencePhases > 0) {
        WriteRecord(kStandardListing, "");
        WriteRecord(kStandardListing, " REAL/FREE-R MASKS:");
        WriteRecord(kStandardListing, "  " + FormatF(fs, 5, 2) + " of free solvent sphere lies in solvent");
        WriteRecord(kStandardListing, "  " + FormatF(fp, 5, 2) + " of free protein sphere lies in protein");
        WriteRecord(kStandardListing, "");
    }
    // A sphere of positive radius that holds no grid point measures nothing:
    // it cannot be placed.
    const bool placed = (inSolvent > 0 || !(E.SolventSphereRadius > 0.0f)) &&
                        (inProtein > 0 || !(E.ProteinSphereRadius > 0.0f));
    return placed && fs > 0.75f && fp > 0.75f;
}

void RestoreFreeSphereCodes(Grid3& mask) {
    float* m = mask.data();
    for (auto it = MarkedPoints.rbegin(); it != MarkedPoints.rend(); ++it) m[it->first] = it->second;
    MarkedPoints.clear();
}

float HistogramResidual(const Grid3& map, const Grid3& mask, int32_t cls, float resolution, int32_t nx, int32_t ny,
                        int32_t nz) {
    CheckGrid("HistogramResidual", map, nx, ny, nz);
    const auto& H = HistogramLibrary;
    const int32_t N = H.libResCount, M = H.libBinCount;
    if (M < 2 || N < 1) {
        WriteListing(" Free R: no density histogram library; histogram residual 0");
        return 0.0f;
    }
    int32_t k = 1;
    while (k <= N && !(H.libResolution[static_cast<std::size_t>(k - 1)] < resolution)) ++k;
    int32_t c1 = 1, c2 = std::min(2, N);
    float t = 0.0f;
    if (k == N + 1 && N > 1) {
        c1 = N - 1;
        c2 = N;
        t = 1.0f;
    } else if (k > 1 && k <= N) {
        c1 = k - 1;
        c2 = k;
        t = (resolution - H.libResolution[static_cast<std::size_t>(k - 2)]) /
            (H.libResolution[static_cast<std::size_t>(k - 1)] - H.libResolution[static_cast<std::size_t>(k - 2)]);
    }
    const float lower = H.libRhoMin[static_cast<std::size_t>(c2 - 1)], upper = H.libRhoMax[static_cast<std::size_t>(c2 - 1)];
    const std::size_t Ms = static_cast<std::size_t>(M);
    std::vector<float> hc(Ms + 1, 0.0f), ho(Ms + 1, 0.0f), co(Ms + 1, 0.0f), cc(Ms + 1, 0.0f), tr(Ms + 1, 0.0f);
    // The library total is summed as a real: the columns hold shares, whose
    // truncated integer sum would be 0.
    float s0 = 0.0f;
    for (int32_t i = 1; i <= M; ++i) {
        hc[static_cast<std::size_t>(i)] = (1.0f - t) * H.libHist(i, c1) + t * H.libHist(i, c2);
        s0 += hc[static_cast<std::size_t>(i)];
    }
    const float V = CrystalData.volume;
    const float* r = const_cast<Grid3&>(map).data();
    const float* km = const_cast<Grid3&>(mask).data();
    int64_t n = 0;
    float vmin = 1000.0f, vmax = -1000.0f;
    for (std::size_t p = 0; p < map.size(); ++p) {
        if (MaskClass(km[p]) != cls) continue;
        ++n;
        vmin = std::min(vmin, r[p] / V);
        vmax = std::max(vmax, r[p] / V);
    }
    const float bo = (vmax - vmin) / static_cast<float>(M - 1);
    if (n == 0 || !(bo > 0.0f) || !(s0 > 0.0f)) {
        WriteListing(" Free R: no density spread in mask class " + std::to_string(cls) + "; histogram residual 0");
        return 0.0f;
    }
    for (std::size_t p = 0; p < map.size(); ++p)
        if (MaskClass(km[p]) == cls)
            ho[static_cast<std::size_t>(std::clamp(static_cast<int32_t>((r[p] / V - vmin) / bo) + 1, 1, M))] += 1.0f;
    for (std::size_t i = 1; i <= Ms; ++i) {
        ho[i] /= static_cast<float>(n);
        hc[i] /= s0;
    }
    for (std::size_t i = 2; i < Ms; ++i) {
        co[i] = co[i - 1] + ho[i - 1];
        cc[i] = cc[i - 1] + hc[i - 1];
    }
    co[Ms] = cc[Ms] = 1.0f;
    for (std::size_t i = 1; i <= Ms; ++i) {
        std::size_t q = Ms;
        if (M < 3) {
            q = 2;
        } else {
            for (std::size_t j = 2; j <= Ms - 1; ++j)
                if (co[i] <= cc[j]) {
                    q = j;
                    break;
                }
        }
        tr[i] = ((static_cast<float>(q) - 2.0f) + (co[i] - cc[q - 1]) / std::max(cc[q] - cc[q - 1], 1.0e-6f)) *
                    (upper - lower) / static_cast<float>(M - 1) + lower;
    }
    double s = 0, s2 = 0;
    for (std::size_t p = 0; p < map.size(); ++p) {
        if (MaskClass(km[p]) != cls) continue;
        const float rho = r[p] / V;
        const float pos = (rho - vmin) / bo + 1.0f;
        const int32_t j0 = static_cast<int32_t>(pos);
        const float f = pos - static_cast<float>(j0);
        const std::size_t j = static_cast<std::size_t>(std::clamp(j0, 1, M - 1));
        const float e = tr[j] + f * (tr[j + 1] - tr[j]) - rho;
        s += e;
        s2 += static_cast<double>(e) * e;
    }
    const double v = s2 * static_cast<double>(n) - s * s;
    return v > 0 ? static_cast<float>(std::sqrt(v) / static_cast<double>(n)) : 0.0f;
}

bool FREESTAT(const Grid3& map, Grid3& work, Grid3& mask, float resolution, float& previous) {
    const int32_t nx = static_cast<int32_t>(mask.extent(1)), ny = static_cast<int32_t>(mask.extent(2)),
                  nz = static_cast<int32_t>(mask.extent(3));
    CheckGrid("FREESTAT", map, nx, ny, nz);
    CheckGrid("FREESTAT", work, nx, ny, nz);
    auto& E = EdmControl;
    const bool test = DensityInputs.ReferencePhases > 0;
    E.SolventFraction = 1.0f - E.ProteinFraction;
    if (!CheckFreeSphereMasks(mask, nx, ny, nz)) {
        if (test) {
            WriteRecord(kStandardListing, " WARNING: Solvent mask has changed significantly.");
            WriteRecord(kStandardListing, " Recalculating free spheres. Real-free-resid may jump");
        }
        RestoreFreeSphereCodes(mask);
        E.ProteinSphereCentre[0] = kUnset;
        E.SolventSphereCentre[0] = kUnset;
        previous = 1.0e6f;
        SelectFreeSpheres(mask, work, nx, ny, nz);
        if (!CheckFreeSphereMasks(mask, nx, ny, nz)) {
            previous = 0.0f;
            E.FreeSolventResidual = 0.0f;
            E.FreeProteinResidual = 0.0f;
            RestoreFreeSphereCodes(mask);
            if (test) WriteRecord(kStandardListing, " FREESTAT - not enough solv/prot for REALFREE");
            return false;
        }
    }
    LetGuiRepaint();
    const float V = CrystalData.volume;
    const bool matched = E.HistogramMatchingSwitch > 0;
    const float solvent = ClassDensitySpread(map, mask, 0);
    const float freeSolvent = E.SolventSphereRadius > 0.0f ? ClassDensitySpread(map, mask, -10) : 0.0f;
    const float protein = matched ? V * HistogramResidual(map, mask, 1, resolution, nx, ny, nz)
                                  : ClassDensitySpread(map, mask, 1);
    float freeProtein = 0.0f;
    if (matched) {
        if (E.ProteinSphereRadius > 0.0f) freeProtein = V * HistogramResidual(map, mask, 10, resolution, nx, ny, nz);
    } else {
        freeProtein = ClassDensitySpread(map, mask, 10);
    }
    const float sf = E.SolventFraction;
    const float combined = sf * solvent + (1.0f - sf) * protein;
    const float freeCombined = sf * freeSolvent + (1.0f - sf) * freeProtein;
    RestoreFreeSphereCodes(mask);
    LetGuiRepaint();
    const float r[6] = {solvent / V, freeSolvent / V, protein / V, freeProtein / V, combined / V, freeCombined / V};
    if (test) {
        const std::string stars = "*************************************************";
        WriteRecord(kStandardListing, "");
        WriteRecord(kStandardListing, stars);
        WriteRecord(kStandardListing, "* Solvent Resid : " + FormatF(r[0], 6, 3) + " FreeSol Resid : " + FormatF(r[1], 6, 3) + " *");
        WriteRecord(kStandardListing, "* Protein Resid : " + FormatF(r[2], 6, 3) + " FreePrt Resid : " + FormatF(r[3], 6, 3) + " *");
        WriteRecord(kStandardListing, "* Combine Resid : " + FormatF(r[4], 6, 3) + " FreeCmb Resid : " + FormatF(r[5], 6, 3) + " *");
        WriteRecord(kStandardListing, stars);
        WriteRecord(kStandardListing, "");
    }
    E.FreeSolventResidual = r[1];
    E.FreeProteinResidual = r[3];
    const bool rose = previous < r[5];
    previous = r[5];
    return rose;
}

} // namespace vek
