#include "core/refine/SfEngine.h"

#include "core/util/Cores.h"
#include "core/util/MathHelpers.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vek {

namespace {
constexpr double kTwoPi = 6.283185307179586;
constexpr int kMaxChunks = 16;
constexpr int kMinChunkReflections = 32;
} // namespace

double SfSpecies::FormFactor(double s2) const {
    if (radiation == 1) return c + fp;
    if (radiation == 2) {
        FormFactorCoefficients f;
        for (int j = 0; j < 4; ++j) {
            f.a[j] = a[static_cast<std::size_t>(j)];
            f.b[j] = b[static_cast<std::size_t>(j)];
        }
        f.c = c;
        f.z = z;
        f.electron = 1;
        return ScatteringFactor(f, static_cast<float>(s2)) + fp;
    }
    double f = c;
    for (std::size_t j = 0; j < 4; ++j) f += a[j] * std::exp(-static_cast<double>(b[j]) * s2);
    return f + fp;
}

bool SfParamMap::SingleBlock() const {
    for (int b : block)
        if (b != (block.empty() ? 0 : block.front())) return false;
    return true;
}

std::complex<double> StructureFactor(const SfCrystal& crystal, const std::vector<SfAtom>& atoms, int h, int k, int l,
                                     double s2, const SfParamMap* map, std::vector<std::complex<double>>* dF) {
    const std::size_t nOps = crystal.operators.size();
    // Rotated indices, phase shifts and index products of every operator.
    struct OpTerms {
        double hr[3];
        double shift;
        double p[6];
    };
    std::vector<OpTerms> terms(nOps);
    for (std::size_t s = 0; s < nOps; ++s) {
        const auto& op = crystal.operators[s];
        auto& q = terms[s];
        for (std::size_t j = 0; j < 3; ++j)
            q.hr[j] = h * op.r[0][j] + k * op.r[1][j] + l * op.r[2][j];
        q.shift = kTwoPi * (h * op.t[0] + k * op.t[1] + l * op.t[2]);
        q.p[0] = q.hr[0] * q.hr[0];
        q.p[1] = q.hr[0] * q.hr[1];
        q.p[2] = q.hr[0] * q.hr[2];
        q.p[3] = q.hr[1] * q.hr[1];
        q.p[4] = q.hr[1] * q.hr[2];
        q.p[5] = q.hr[2] * q.hr[2];
    }
    std::vector<std::complex<double>> f(crystal.species.size());
    for (std::size_t j = 0; j < f.size(); ++j)
        f[j] = std::complex<double>(crystal.species[j].FormFactor(s2), crystal.species[j].fpp);
    const bool centric = crystal.centric;
    const bool derivs = map != nullptr && dF != nullptr;
    if (derivs) dF->assign(static_cast<std::size_t>(map->count), std::complex<double>(0, 0));
    std::complex<double> total(0, 0);
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        const SfAtom& at = atoms[a];
        if (at.thermal != 1 && at.thermal != 2) continue;
        if (at.species < 0 || static_cast<std::size_t>(at.species) >= f.size()) continue;
        // Per unit occupancy, without the displacement factor.
        const std::complex<double> g0 = f[static_cast<std::size_t>(at.species)];
        const double tIso = at.thermal == 2 ? std::exp(-at.b * s2) : 1.0;
        std::complex<double> sum(0, 0);
        std::array<std::complex<double>, SfColumns> d{};
        const bool want = derivs && a < map->index.size();
        for (std::size_t s = 0; s < nOps; ++s) {
            const auto& q = terms[s];
            const double phi = kTwoPi * (q.hr[0] * at.x[0] + q.hr[1] * at.x[1] + q.hr[2] * at.x[2]) + q.shift;
            double t = tIso;
            if (at.thermal == 1) {
                double e = 0;
                for (std::size_t j = 0; j < 6; ++j) e += at.beta[j] * q.p[j];
                t = std::exp(-e);
            }
            // e(phi) and de/dphi.
            std::complex<double> e, de;
            if (centric) {
                e = std::complex<double>(2 * std::cos(phi), 0);
                de = std::complex<double>(-2 * std::sin(phi), 0);
            } else {
                e = std::complex<double>(std::cos(phi), std::sin(phi));
                de = std::complex<double>(-e.imag(), e.real());
            }
            const std::complex<double> term = t * e;
            sum += term;
            if (want) {
                const std::complex<double> dterm = t * de;
                for (std::size_t j = 0; j < 3; ++j) d[j] += kTwoPi * q.hr[j] * dterm;
                if (at.thermal == 1)
                    for (std::size_t j = 0; j < 6; ++j) d[SfB11 + j] -= q.p[j] * term;
            }
        }
        // The scattering of the site: the atom's species with its
        // occupancy and every further component with its amount.
        std::array<std::complex<double>, SfAtom::MaxParts> gm{};
        std::complex<double> scale = at.occupancy * g0;
        for (int m = 0; m < std::min(at.parts, SfAtom::MaxParts); ++m) {
            const auto mm = static_cast<std::size_t>(m);
            const int sp = at.partSpecies[mm];
            if (sp < 0 || static_cast<std::size_t>(sp) >= f.size()) continue;
            gm[mm] = f[static_cast<std::size_t>(sp)];
            scale += at.partAmount[mm] * gm[mm];
        }
        total += scale * sum;
        if (want) {
            const auto& idx = map->index[a];
            const auto& fac = map->factor[a];
            if (at.thermal == 2) d[SfB] = -s2 * sum;
            for (std::size_t c = 0; c < SfColumns; ++c) {
                if (idx[c] < 0) continue;
                std::complex<double> v;
                if (c == SfOcc) v = g0 * sum;
                else if (c > SfOcc) v = gm[c - SfOcc1] * sum;
                else v = scale * d[c];
                (*dF)[static_cast<std::size_t>(idx[c])] += static_cast<double>(fac[c]) * v;
            }
        }
    }
    return total;
}

namespace {

struct ChunkSums {
    std::vector<double> matrix, rhs;
    double m = 0, sumFo = 0, sumAbs = 0, sumWYo2 = 0;
    int badWeights = 0;
};

void RunChunk(const SfCrystal& crystal, const std::vector<SfAtom>& atoms, const std::vector<SfReflection>& refl,
              const SfParamMap& map, const SfPassSettings& set, std::vector<float>& weights, SfPassResult& out,
              std::size_t first, std::size_t last, ChunkSums& sums) {
    const int n = map.count;
    const bool normal = set.normalEquations && n > 0;
    if (normal) {
        sums.matrix.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2, 0.0);
        sums.rhs.assign(static_cast<std::size_t>(n), 0.0);
    }
    const bool single = map.SingleBlock();
    constexpr int kBatch = 16;
    std::vector<double> batch(static_cast<std::size_t>(std::max(n, 0)) * kBatch);
    int batchCount = 0;
    // Adds the waiting rows to the upper triangle, in the order they came.
    auto flush = [&] {
        if (batchCount == 0) return;
        std::size_t kk = 0;
        for (int i = 0; i < n; ++i) {
            double* m = sums.matrix.data() + kk;
            const int bi = single ? 0 : map.block[static_cast<std::size_t>(i)];
            if (single) {
                // Four rows at a time: one load and store of the matrix row per four.
                int b = 0;
                for (; b + 4 <= batchCount; b += 4) {
                    const double* __restrict r0 = batch.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(n);
                    const double* __restrict r1 = r0 + n;
                    const double* __restrict r2 = r1 + n;
                    const double* __restrict r3 = r2 + n;
                    const double a0 = r0[i], a1 = r1[i], a2 = r2[i], a3 = r3[i];
                    double* __restrict mm = m - i;
                    for (int j = i; j < n; ++j) mm[j] += a0 * r0[j] + a1 * r1[j] + a2 * r2[j] + a3 * r3[j];
                }
                for (; b < batchCount; ++b) {
                    const double* __restrict r = batch.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(n);
                    const double ri = r[i];
                    double* __restrict mm = m - i;
                    for (int j = i; j < n; ++j) mm[j] += ri * r[j];
                }
            } else {
                for (int b = 0; b < batchCount; ++b) {
                    const double* r = batch.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(n);
                    const double ri = r[i];
                    for (int j = i; j < n; ++j)
                        if (map.block[static_cast<std::size_t>(j)] == bi) m[j - i] += ri * r[j];
                }
            }
            kk += static_cast<std::size_t>(n - i);
        }
        batchCount = 0;
    };
    std::vector<std::complex<double>> dF, dF2;
    std::vector<double> row(static_cast<std::size_t>(std::max(n, 0)));
    const double k = set.scale;
    for (std::size_t r = first; r < last; ++r) {
        const SfReflection& x = refl[r];
        const std::complex<double> F =
            StructureFactor(crystal, atoms, x.h, x.k, x.l, x.s2, normal ? &map : nullptr, normal ? &dF : nullptr);
        double a = F.real(), b = F.imag();
        if (std::fabs(a) <= 1e-6) a = a < 0 ? -1e-6 : 1e-6;
        if (crystal.centric && std::fabs(b) <= 1e-6) b = 0;
        double fRaw = std::sqrt(a * a + b * b);
        const std::complex<double> F1(a, b);
        // The second component: intensities mixed, the phase from the mixed
        // A and B.
        const double mix = set.secondComponent ? std::clamp(set.mixing, 0.0, 1.0) : 0.0;
        std::complex<double> F2(0, 0);
        double f1sq = fRaw * fRaw, f2sq = 0;
        if (set.secondComponent) {
            const auto& t = set.twinMatrix;
            const int h2 = t[0][0] * x.h + t[0][1] * x.k + t[0][2] * x.l;
            const int k2 = t[1][0] * x.h + t[1][1] * x.k + t[1][2] * x.l;
            const int l2 = t[2][0] * x.h + t[2][1] * x.k + t[2][2] * x.l;
            F2 = StructureFactor(crystal, atoms, h2, k2, l2, x.s2, normal ? &map : nullptr, normal ? &dF2 : nullptr);
            double a2 = F2.real(), b2 = F2.imag();
            if (std::fabs(a2) <= 1e-6) a2 = a2 < 0 ? -1e-6 : 1e-6;
            if (crystal.centric && std::fabs(b2) <= 1e-6) b2 = 0;
            F2 = {a2, b2};
            f2sq = a2 * a2 + b2 * b2;
            fRaw = std::sqrt((1 - mix) * f1sq + mix * f2sq);
            a = (1 - mix) * a + mix * a2;
            b = (1 - mix) * b + mix * b2;
        }
        // Overall B, then extinction: F0 = |F| T0, fc = F0 y^(-1/4).
        const double s2 = x.s2;
        const double t0 = set.overallB != 0 ? std::exp(-set.overallB * s2) : 1.0;
        const double f0 = fRaw * t0;
        double fc = f0, e = 1, dExt = 0;
        const bool ext = set.extinction > 0 || map.extinction >= 0;
        if (ext && set.extinctionQ0 > 0) {
            const double sinT = std::min(1.0, set.wavelength * std::sqrt(std::max(0.0, s2)));
            const double twoTheta = 2 * std::asin(sinT);
            const double sin2t = std::max(1e-6, std::sin(twoTheta));
            double q = set.extinctionQ0 / sin2t;
            if (!set.electronRadiation) {
                const double c2 = std::cos(twoTheta) * std::cos(twoTheta);
                q *= (c2 * c2 + set.monochromatorC) / (c2 + set.monochromatorC);
            }
            const double xq = std::max(0.0, set.extinction) * q * f0 * f0;
            const double y = 1 + 2 * xq;
            fc = f0 * std::pow(y, -0.25);
            e = (1 + xq) * std::pow(y, -1.25);
            dExt = -0.5 * q * f0 * f0 * f0 * std::pow(y, -1.25);
        }
        out.fc[r] = fc;
        double deg = std::atan2(b, a) * 57.29577951308232;
        if (deg < 0) deg += 360;
        out.phase[r] = static_cast<int>(deg) % 360;
        const double fo = x.fo;
        const double kfc = k * fc;
        const double s = std::sqrt(std::max(0.0, static_cast<double>(x.s2)));
        if (set.computeWeights) {
            float w = 1.0f;
            if (set.weightFunction != nullptr) {
                if (set.refineOn == 2)
                    w = set.weightFunction(static_cast<float>(fo * fo), static_cast<float>(kfc * kfc),
                                           static_cast<float>(2 * fo * x.sigma), static_cast<float>(s), sums.badWeights);
                else
                    w = set.weightFunction(static_cast<float>(fo), static_cast<float>(kfc), x.sigma, static_cast<float>(s),
                                           sums.badWeights);
            }
            weights[r] = w;
        }
        const double w = weights[r];
        const double yo = set.refineOn == 2 ? fo * fo : fo;
        const double delta = set.refineOn == 2 ? fo * fo - kfc * kfc : fo - kfc;
        const double eps = w * delta;
        sums.m += eps * eps;
        sums.sumFo += fo;
        sums.sumAbs += std::fabs(fo - kfc);
        sums.sumWYo2 += (w * yo) * (w * yo);
        if (!normal) continue;
        // d(model)/d(fc): k on Fo, 2 k^2 fc on Fo^2; d fc/dp = E T0 Re(conj(F) dF/dp) / |F|,
        // and with two components E T0 ((1 - m) Re(conj(F1) dF1/dp) + m Re(conj(F2) dF2/dp)) / |F|.
        const double dyDfc = set.refineOn == 2 ? 2 * k * k * fc : k;
        const double chain = w * dyDfc * e * t0 / fRaw;
        if (!set.secondComponent) {
            const std::complex<double> Fc(a, b);
            for (int p = 0; p < n; ++p) {
                const auto pp = static_cast<std::size_t>(p);
                row[pp] = chain * (std::conj(Fc) * dF[pp]).real();
            }
        } else {
            for (int p = 0; p < n; ++p) {
                const auto pp = static_cast<std::size_t>(p);
                row[pp] = chain * ((1 - mix) * (std::conj(F1) * dF[pp]).real() + mix * (std::conj(F2) * dF2[pp]).real());
            }
            const double dMix = w * dyDfc * e * t0 * (f2sq - f1sq) / (2 * fRaw);
            if (map.polarity >= 0) row[static_cast<std::size_t>(map.polarity)] = dMix;
            if (map.twinFraction >= 0) row[static_cast<std::size_t>(map.twinFraction)] = dMix;
        }
        if (map.scale >= 0) row[static_cast<std::size_t>(map.scale)] = w * (set.refineOn == 2 ? 2 * k * fc * fc : fc);
        if (map.overallB >= 0) row[static_cast<std::size_t>(map.overallB)] = w * dyDfc * e * (-s2) * f0;
        if (map.extinction >= 0) row[static_cast<std::size_t>(map.extinction)] = w * dyDfc * dExt;
        for (int i = 0; i < n; ++i) sums.rhs[static_cast<std::size_t>(i)] += row[static_cast<std::size_t>(i)] * eps;
        // Rows wait in a batch so that each row of the matrix is visited
        // once per batch rather than once per reflection.
        std::copy(row.begin(), row.end(), batch.begin() + static_cast<std::ptrdiff_t>(batchCount) * n);
        if (++batchCount == kBatch) flush();
    }
    flush();
}

} // namespace

void StructureFactorPass(const SfCrystal& crystal, const std::vector<SfAtom>& atoms,
                         const std::vector<SfReflection>& refl, const SfParamMap& map, const SfPassSettings& settings,
                         std::vector<float>& weights, SfPassResult& out) {
    const std::size_t nr = refl.size();
    out = SfPassResult{};
    out.fc.assign(nr, 0.0);
    out.phase.assign(nr, 0);
    if (weights.size() != nr) weights.assign(nr, 1.0f);
    // The chunks depend on the reflection count only.
    const int chunks = static_cast<int>(std::clamp<std::size_t>(nr / kMinChunkReflections, 1, kMaxChunks));
    std::vector<ChunkSums> sums(static_cast<std::size_t>(chunks));
    auto bounds = [&](int c) { return std::pair<std::size_t, std::size_t>(nr * static_cast<std::size_t>(c) / static_cast<std::size_t>(chunks), nr * static_cast<std::size_t>(c + 1) / static_cast<std::size_t>(chunks)); };
    int threads = settings.threads > 0 ? settings.threads : BoundCoreCount();
    threads = std::clamp(threads, 1, chunks);
    auto work = [&](int t) {
        for (int c = t; c < chunks; c += threads) {
            const auto [first, last] = bounds(c);
            RunChunk(crystal, atoms, refl, map, settings, weights, out, first, last, sums[static_cast<std::size_t>(c)]);
        }
    };
    if (threads == 1) {
        work(0);
    } else {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) pool.emplace_back(work, t);
        for (auto& th : pool) th.join();
    }
    const int n = map.count;
    if (settings.normalEquations && n > 0) {
        out.matrix.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2, 0.0);
        out.rhs.assign(static_cast<std::size_t>(n), 0.0);
    }
    for (const auto& s : sums) {
        out.m += s.m;
        out.sumFo += s.sumFo;
        out.sumAbs += s.sumAbs;
        out.sumWYo2 += s.sumWYo2;
        out.badWeights += s.badWeights;
        for (std::size_t i = 0; i < s.matrix.size(); ++i) out.matrix[i] += s.matrix[i];
        for (std::size_t i = 0; i < s.rhs.size(); ++i) out.rhs[i] += s.rhs[i];
    }
}

void ApplyShifts(std::vector<SfAtom>& atoms, const SfParamMap& map, const std::vector<double>& solution, double damp) {
    for (std::size_t a = 0; a < atoms.size() && a < map.index.size(); ++a) {
        SfAtom& at = atoms[a];
        for (int c = 0; c < SfColumns; ++c) {
            const int p = map.index[a][static_cast<std::size_t>(c)];
            if (p < 0 || static_cast<std::size_t>(p) >= solution.size()) continue;
            const double sh = damp * map.factor[a][static_cast<std::size_t>(c)] * solution[static_cast<std::size_t>(p)];
            if (c <= SfZ) at.x[static_cast<std::size_t>(c)] += sh;
            else if (c == SfB) at.b += sh;
            else if (c == SfOcc) at.occupancy += sh;
            else if (c > SfOcc) at.partAmount[static_cast<std::size_t>(c - SfOcc1)] += sh;
            else at.beta[static_cast<std::size_t>(c - SfB11)] += sh;
        }
    }
}

void ApplyShiftsWithChecks(std::vector<SfAtom>& atoms, const SfParamMap& map, const std::vector<double>& solution,
                           double damp, const std::array<std::array<double, 3>, 3>& orth, std::vector<int>& marks,
                           std::vector<int>* zeroed) {
    marks.assign(atoms.size(), 0);
    if (zeroed) zeroed->assign(atoms.size(), -1);
    // Metric tensor G = O^T O of the fractional coordinates.
    double g[3][3]{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t k = 0; k < 3; ++k) g[i][j] += orth[k][i] * orth[k][j];
    for (std::size_t a = 0; a < atoms.size() && a < map.index.size(); ++a) {
        SfAtom& at = atoms[a];
        const SfAtom old = at;
        bool moved = false, displaced = false;
        // The occupancy shifts of the site: the occupancy, then each
        // further component.
        const int parts = std::clamp(at.parts, 0, SfAtom::MaxParts);
        std::array<double, SfAtom::MaxParts + 1> occShift{};
        std::array<bool, SfAtom::MaxParts + 1> occRefined{};
        for (int c = 0; c < SfColumns; ++c) {
            const int p = map.index[a][static_cast<std::size_t>(c)];
            if (p < 0 || static_cast<std::size_t>(p) >= solution.size()) continue;
            double sh = map.factor[a][static_cast<std::size_t>(c)] * solution[static_cast<std::size_t>(p)];
            if (c >= SfOcc) {
                const int m = c - SfOcc;
                if (m > parts) continue;
                if (parts > 1) sh *= 0.1;
                occShift[static_cast<std::size_t>(m)] = sh;
                occRefined[static_cast<std::size_t>(m)] = true;
                continue;
            }
            sh *= damp;
            if (c <= SfZ) {
                at.x[static_cast<std::size_t>(c)] += sh;
                moved = true;
            } else if (c == SfB) {
                if (at.b + sh <= 0.001) sh *= 0.5;
                at.b += sh;
                displaced = true;
            } else {
                const auto j = static_cast<std::size_t>(c - SfB11);
                if (c == SfB11 || c == SfB22 || c == SfB33)
                    for (int halving = 0; halving < 6 && at.beta[j] + sh < 0; ++halving) sh *= 0.5;
                at.beta[j] += sh;
                displaced = true;
            }
        }
        // Occupancies. A shared site keeps every value within 0 and the
        // site's total L: a value that would leave it cuts all the site's
        // shifts by the largest common factor N that keeps them inside.
        {
            std::array<double, SfAtom::MaxParts + 1> old{};
            old[0] = at.occupancy;
            double total = at.occupancy;
            for (int m = 1; m <= parts; ++m) {
                old[static_cast<std::size_t>(m)] = at.partAmount[static_cast<std::size_t>(m - 1)];
                total += old[static_cast<std::size_t>(m)];
            }
            bool outside = false;
            double n = 9999;
            for (int m = 0; m <= parts && parts >= 1; ++m) {
                const auto mm = static_cast<std::size_t>(m);
                if (!occRefined[mm] || occShift[mm] == 0) continue;
                const double v = old[mm] + occShift[mm];
                if (v < 0) n = std::min(n, old[mm] / std::fabs(occShift[mm]));
                else if (v > total) n = std::min(n, (total - old[mm]) / std::fabs(occShift[mm]));
                else continue;
                outside = true;
            }
            for (int m = 0; m <= parts; ++m) {
                const auto mm = static_cast<std::size_t>(m);
                if (!occRefined[mm]) continue;
                double v = old[mm] + occShift[mm];
                if (outside) {
                    v = std::min(total, old[mm] + n * occShift[mm]);
                    if (v <= 0.01) {
                        v = 0;
                        if (zeroed) (*zeroed)[a] = m;
                    }
                }
                if (m == 0) at.occupancy = v;
                else at.partAmount[mm - 1] = v;
            }
        }
        if (moved) {
            double d[3];
            for (std::size_t i = 0; i < 3; ++i) {
                d[i] = at.x[i] - old.x[i];
                if (std::fabs(d[i]) > 0.5) d[i] += d[i] > 0 ? -1 : 1;
            }
            double q = 0;
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t j = 0; j < 3; ++j) q += d[i] * g[i][j] * d[j];
            if (q > 1) {
                at.x = old.x;
                marks[a] = 1;
            }
        }
        if (!displaced) continue;
        if (at.thermal == 2) {
            if (at.b <= 0) {
                at.b = old.b;
                marks[a] = 2;
            }
        } else if (at.thermal == 1) {
            const auto& b = at.beta;
            const double m11 = b[0], m12 = b[1] / 2, m13 = b[2] / 2, m22 = b[3], m23 = b[4] / 2, m33 = b[5];
            const double det = m11 * (m22 * m33 - m23 * m23) - m12 * (m12 * m33 - m23 * m13) + m13 * (m12 * m23 - m22 * m13);
            const double minors = (m22 * m33 - m23 * m23) + (m11 * m33 - m13 * m13) + (m11 * m22 - m12 * m12);
            if (m11 <= 0 || m22 <= 0 || m33 <= 0 || det <= 0 || minors <= 0) {
                at.beta = old.beta;
                marks[a] = 3;
            }
        }
    }
}

void CholeskyInvert(std::vector<double>& packed, std::vector<double>& rhs, int n, int& status, int& singular) {
    status = 0;
    singular = 0;
    if (n <= 0) return;
    const auto N = static_cast<std::size_t>(n);
    // Scale to a unit diagonal, into a full row-major upper triangle.
    std::vector<double> d(N);
    for (int i = 1; i <= n; ++i) {
        const double v = packed[PackedIndex(i, i, n) - 1];
        if (!(v > 0) || !std::isfinite(v)) {
            status = -1;
            singular = i;
            return;
        }
        d[static_cast<std::size_t>(i - 1)] = 1.0 / std::sqrt(v);
    }
    std::vector<double> u(N * N, 0.0);
    for (std::size_t i = 0, k = 0; i < N; ++i)
        for (std::size_t j = i; j < N; ++j, ++k) u[i * N + j] = packed[k] * d[i] * d[j];
    // A = U^T U, row by row: row i of U from the rows above it.
    for (std::size_t i = 0; i < N; ++i) {
        double* ui = u.data() + i * N;
        for (std::size_t k = 0; k < i; ++k) {
            const double* uk = u.data() + k * N;
            const double c = uk[i];
            if (c == 0) continue;
            for (std::size_t j = i; j < N; ++j) ui[j] -= c * uk[j];
        }
        if (!(ui[i] > 1e-10)) {
            status = -1;
            singular = static_cast<int>(i) + 1;
            return;
        }
        const double p = std::sqrt(ui[i]);
        ui[i] = p;
        for (std::size_t j = i + 1; j < N; ++j) ui[j] /= p;
    }
    // Solution: U^T y = D b, U z = y, x = D z.
    std::vector<double> y(N);
    for (std::size_t i = 0; i < N; ++i) y[i] = rhs[i] * d[i];
    for (std::size_t i = 0; i < N; ++i) {
        y[i] /= u[i * N + i];
        const double c = y[i];
        for (std::size_t j = i + 1; j < N; ++j) y[j] -= u[i * N + j] * c;
    }
    for (std::size_t i = N; i-- > 0;) {
        double t = y[i];
        for (std::size_t k = i + 1; k < N; ++k) t -= u[i * N + k] * y[k];
        y[i] = t / u[i * N + i];
    }
    for (std::size_t i = 0; i < N; ++i) rhs[i] = y[i] * d[i];
    // V = U^-1 (upper), row by row from the last: V(i, j) = -(1/U_ii) sum_k U(i, k) V(k, j).
    std::vector<double> v(N * N, 0.0);
    for (std::size_t i = N; i-- > 0;) {
        double* vi = v.data() + i * N;
        const double inv = 1.0 / u[i * N + i];
        vi[i] = inv;
        for (std::size_t k = i + 1; k < N; ++k) {
            const double c = u[i * N + k];
            if (c == 0) continue;
            const double* vk = v.data() + k * N;
            for (std::size_t j = k; j < N; ++j) vi[j] -= c * vk[j];
        }
        for (std::size_t j = i + 1; j < N; ++j) vi[j] *= inv;
    }
    // A^-1 = V V^T: element (i, j), j >= i, is the dot product of rows i and j from column j.
    for (std::size_t i = 0, k = 0; i < N; ++i) {
        const double* vi = v.data() + i * N;
        for (std::size_t j = i; j < N; ++j, ++k) {
            const double* vj = v.data() + j * N;
            double t = 0;
            for (std::size_t c = j; c < N; ++c) t += vi[c] * vj[c];
            packed[k] = t * d[i] * d[j];
        }
    }
}

} // namespace vek
