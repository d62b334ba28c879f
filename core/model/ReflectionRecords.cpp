#include "core/model/ReflectionRecords.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/crystal/UnitCell.h"
#include "core/reflections/ReflectionSymmetry.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <complex>
#include <cstring>
#include <numeric>
#include <unordered_set>

namespace vek {

namespace {

constexpr double kWavelength = 1.54056;
constexpr float kTwoPi = 6.2831853f;

int OperatorCount() { return std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions); }

// h' = h R of operator k: h'(col) = sum over rows of h(row) R(row, col).
std::array<int, 3> Turned(const std::array<int, 3>& h, int k) {
    const Mat3i& r = SymmetryData.rot(k);
    std::array<int, 3> out{};
    for (int j = 1; j <= 3; ++j) out[static_cast<std::size_t>(j - 1)] = h[0] * r(1, j) + h[1] * r(2, j) + h[2] * r(3, j);
    return out;
}

float FormFactor(int species, float s2) {
    const auto& d = CrystalData;
    if (species < 1 || species > d.nSpecies) return 0;
    const auto& a = d.speciesA(species);
    const auto& b = d.speciesB(species);
    float f = d.speciesC(species);
    bool any = f != 0;
    for (std::size_t i = 0; i < 4; ++i) {
        f += a[i] * std::exp(-b[i] * s2);
        any = any || a[i] != 0;
    }
    return any ? f : static_cast<float>(d.speciesZ(species));
}

Mat3f CurrentReciprocalMetric() {
    CellParams c{};
    for (int k = 1; k <= 6; ++k) c[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    return ReciprocalMetricTensor(c);
}

int64_t PackedCode(const std::array<int, 3>& h) {
    return std::llabs(static_cast<int64_t>(h[0]) * 262144 + static_cast<int64_t>(h[1]) * 512 + h[2]) + 131328;
}

double TwoTheta(double s2) { return 2 * std::asin(std::min(1.0, std::sqrt(std::max(s2, 0.0)) * kWavelength)) * 57.295776; }

bool LatticeAllows(int lattice, int h, int k, int l) {
    auto even = [](int v) { return v % 2 == 0; };
    switch (lattice) {
    case 2: return even(k + l);
    case 3: return even(h + l);
    case 4: return even(h + k);
    case 5: return even(h + k + l);
    case 6: return even(k + l) && even(h + l) && even(h + k);
    case 7: return (-h + k + l) % 3 == 0;
    default: return true;
    }
}

// Nearest integer, halves away from zero.
int Nint(double x) { return static_cast<int>(std::lround(x)); }

} // namespace

ReflectionArray SannelReflections;

int32_t RecordInt(const ReflectionRecord& r, int field) {
    int32_t v = 0;
    std::memcpy(&v, &r.Words[static_cast<std::size_t>(field - 1)], sizeof v);
    return v;
}

float RecordReal(const ReflectionRecord& r, int field) {
    float v = 0;
    std::memcpy(&v, &r.Words[static_cast<std::size_t>(field - 1)], sizeof v);
    return v;
}

void SetRecordInt(ReflectionRecord& r, int field, int32_t value) {
    std::memcpy(&r.Words[static_cast<std::size_t>(field - 1)], &value, sizeof value);
}

void SetRecordReal(ReflectionRecord& r, int field, float value) {
    std::memcpy(&r.Words[static_cast<std::size_t>(field - 1)], &value, sizeof value);
}

void PackReflectionArray(ReflectionArray& records) {
    const RiflessiSet& s = Riflessi;
    int n = ReflectionCounts.nrefl;
    // Never past the columns the store holds.
    const int held = static_cast<int>(std::min({s.hkl.cols(), s.multiplicity.size(), s.sinTheta2.size(), s.fObs.size(),
                                                s.phaseCurrent.size(), s.phase2.size()}));
    n = std::clamp(n, 0, s.hkl.rows() >= 3 ? held : 0);
    ResizeReflectionArray(records, n, false);
    for (int j = 1; j <= n; ++j) {
        ReflectionRecord& r = records[static_cast<std::size_t>(j - 1)];
        SetRecordInt(r, RefH, s.hkl(1, j));
        SetRecordInt(r, RefK, s.hkl(2, j));
        SetRecordInt(r, RefL, s.hkl(3, j));
        SetRecordInt(r, RefMultiplicity, s.multiplicity(j));
        SetRecordReal(r, RefS2, s.sinTheta2(j));
        SetRecordReal(r, RefFo, s.fObs(j));
        SetRecordInt(r, RefPhase, s.phaseCurrent(j));
        SetRecordInt(r, RefPhaseAttribute, s.phase2(j));
    }
}

int CountReflectionRecords(const ReflectionArray& records) {
    return records.Allocated() ? static_cast<int>(records.size()) : 0;
}

bool WriteReflectionRecords(std::FILE* file, const ReflectionArray& records) {
    if (!file) return false;
    const int32_t n = CountReflectionRecords(records);
    if (std::fwrite(&n, sizeof n, 1, file) != 1) return false;
    for (const ReflectionRecord& r : records)
        if (std::fwrite(r.Words.data(), sizeof r.Words, 1, file) != 1) return false;
    return true;
}

void ReadReflectionRecords(std::FILE* file, ReflectionArray& records, ERROR_TYPE& error) {
    error = ERROR_TYPE{};
    int32_t n = 0;
    if (!file || std::fread(&n, sizeof n, 1, file) != 1 || n < 0) {
        error.SetError("Error on reading reflections");
        return;
    }
    if (n == 0) return;
    // A damaged count must not size the array past what the file holds:
    // on a seekable file the records left are counted first.
    const long here = std::ftell(file);
    if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        const bool fits = end >= here && static_cast<unsigned long>(end - here) / sizeof(ReflectionRecord::Words) >= static_cast<unsigned long>(n);
        if (std::fseek(file, here, SEEK_SET) != 0 || !fits) {
            error.SetError("Error on reading reflections");
            return;
        }
    }
    // The caller's records stay as they were until the whole file is read.
    ReflectionArray read;
    ResizeReflectionArray(read, n, false);
    for (ReflectionRecord& r : read)
        if (std::fread(r.Words.data(), sizeof r.Words, 1, file) != 1) {
            error.SetError("Error on reading reflections");
            return;
        }
    records = std::move(read);
}

void ReflectionStructureFactors(ReflectionArray& records, const AtomArray& atoms) {
    const int ops = OperatorCount();
    std::vector<const AtomRecord*> scatterers;
    for (const AtomRecord& a : atoms)
        if (a.SpeciesCode != 0 && SpeciesOf(a) != 0) scatterers.push_back(&a);
    for (ReflectionRecord& r : records) {
        const std::array<int, 3> h{RecordInt(r, RefH), RecordInt(r, RefK), RecordInt(r, RefL)};
        const float s2 = RecordReal(r, RefS2);
        std::complex<float> f(0, 0);
        for (const AtomRecord* a : scatterers) {
            const float w = FormFactor(SpeciesOf(*a), s2) * a->Occupancy * a->SiteFactor * std::exp(-std::max(a->Biso, 0.0f) * s2);
            std::complex<float> sum(0, 0);
            for (int op = 1; op <= ops; ++op) {
                const std::array<int, 3> e = Turned(h, op);
                const Vec3f& t = SymmetryData.trans(op);
                const float arg = kTwoPi * (e[0] * a->X + e[1] * a->Y + e[2] * a->Z + h[0] * t(1) + h[1] * t(2) + h[2] * t(3));
                sum += std::complex<float>(std::cos(arg), std::sin(arg));
            }
            f += w * sum;
        }
        const float amplitude = std::abs(f);
        int phase = amplitude > 0 ? static_cast<int>(std::lround(std::atan2(f.imag(), f.real()) * 57.29578f)) : 0;
        phase = ((phase % 360) + 360) % 360;
        SetRecordReal(r, RefFc, amplitude);
        SetRecordInt(r, RefPhase, phase);
    }
}

float ScaledRFactor(const ReflectionArray& records) {
    double fo = 0, fc = 0;
    for (const ReflectionRecord& r : records) {
        fo += RecordReal(r, RefFo);
        fc += RecordReal(r, RefFc);
    }
    if (fo <= 0 || fc <= 0) return 0;
    const double k = fo / fc;
    double diff = 0;
    for (const ReflectionRecord& r : records) diff += std::fabs(RecordReal(r, RefFo) - k * RecordReal(r, RefFc));
    return static_cast<float>(100 * diff / fo);
}

void GenerateReflectionRecords(float sMin, float sMax, ReflectionArray& records, int& n, std::array<int, 3>& maxIndex) {
    const int ops = OperatorCount();
    const int system = SymmetryData.crystalSystem;
    const bool centric = SymmetryData.centro == 1;
    const std::string& symbol = SymmetryData.symbol;
    const Mat3f g = CurrentReciprocalMetric();
    const double q[6] = {g(1, 1) / 4.0, g(2, 2) / 4.0, g(3, 3) / 4.0, g(1, 2) / 2.0, g(1, 3) / 2.0, g(2, 3) / 2.0};
    auto s2Of = [&](const std::array<int, 3>& h) {
        return q[0] * h[0] * h[0] + q[1] * h[1] * h[1] + q[2] * h[2] * h[2] + q[3] * h[0] * h[1] + q[4] * h[0] * h[2] +
               q[5] * h[1] * h[2];
    };
    // Start values of the index loops by crystal system.
    int h0 = -100, k0 = -100, l0 = -100;
    switch (system) {
    case 1: case 7: h0 = 0; break;
    case 2:
        h0 = 0;
        if (symbol.size() > 4 && symbol[2] == '1' && symbol[4] == '1') l0 = 0; // unique axis c
        else k0 = 0;
        break;
    case 3: case 4: case 6: h0 = k0 = l0 = 0; break;
    case 5: h0 = l0 = 0; break;
    default: break;
    }
    // Operators whose translation matters for absences.
    std::vector<int> translated;
    for (int op = 2; op <= ops; ++op) {
        const Vec3f& t = SymmetryData.trans(op);
        if (std::fabs(t(1)) > 1e-5f || std::fabs(t(2)) > 1e-5f || std::fabs(t(3)) > 1e-5f) translated.push_back(op);
    }
    std::array<int, 3> maxima{h0, k0, l0};
    std::unordered_set<int64_t> keys;
    std::vector<ReflectionRecord> accepted;
    bool full = false;
    for (int h = h0; h <= 100 && !full; ++h)
        for (int k = k0; k <= 100 && !full; ++k) {
            if (system == 5 && k < 0 && std::abs(k) > std::abs(h)) continue;
            for (int l = l0; l <= 100 && !full; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                if (system == 6 && h > k && k > l) continue;
                const std::array<int, 3> hkl{h, k, l};
                const double s2 = s2Of(hkl);
                if (s2 < sMin || s2 > sMax) continue;
                if (latticeType != 1 && !LatticeAllows(latticeType, h, k, l)) continue;
                bool absent = false;
                for (int op : translated) {
                    if (Turned(hkl, op) != hkl) continue;
                    const Vec3f& t = SymmetryData.trans(op);
                    const double phi = h * t(1) + k * t(2) + l * t(3);
                    if (static_cast<int64_t>((std::fabs(phi) + 0.0005) * 1000) % 1000 != 0) {
                        absent = true;
                        break;
                    }
                }
                if (absent) continue;
                // The representative: the equivalent of the largest packed
                // code, with the sign that makes its code positive.
                const std::array<int, 3> before = maxima;
                std::array<int, 3> best = hkl, last = hkl;
                int64_t bestCode = -1;
                for (int j = 1; j <= ops; ++j) {
                    const std::array<int, 3> e = Turned(hkl, j);
                    last = e;
                    for (std::size_t c = 0; c < 3; ++c) maxima[c] = std::max(maxima[c], std::abs(e[c]));
                    const int64_t code = PackedCode(e);
                    if (code > bestCode) {
                        bestCode = code;
                        best = e;
                    }
                }
                for (std::size_t c = 0; c < 3; ++c) maxima[c] = std::max(maxima[c], std::abs(hkl[c]));
                if (static_cast<int64_t>(best[0]) * 262144 + static_cast<int64_t>(best[1]) * 512 + best[2] < 0)
                    best = {-best[0], -best[1], -best[2]};
                const double s2Last = s2Of(last);
                if (s2Last < sMin || s2Last > sMax) {
                    maxima = before;
                    continue;
                }
                const int64_t key = std::llabs(static_cast<int64_t>(best[0]) * 40401 + best[1] * 201 + best[2] + 20200);
                if (!keys.insert(key).second) continue;
                // Phase restriction of the representative.
                int code = 1;
                if (centric) {
                    code = 13;
                } else {
                    for (int j = 1; j <= ops; ++j) {
                        const std::array<int, 3> e = Turned(best, j);
                        if (e[0] != -best[0] || e[1] != -best[1] || e[2] != -best[2]) continue;
                        const Vec3f& t = SymmetryData.trans(j);
                        const int s = 24000 + best[0] * Nint(12 * t(1)) + best[1] * Nint(12 * t(2)) + best[2] * Nint(12 * t(3));
                        code = s % 12 == 0 ? 13 : s % 12 + 1;
                        break;
                    }
                }
                ReflectionRecord r;
                SetRecordInt(r, RefH, best[0]);
                SetRecordInt(r, RefK, best[1]);
                SetRecordInt(r, RefL, best[2]);
                float eps = 1;
                int mult = 1;
                const int index[3] = {best[0], best[1], best[2]};
                ReflectionEpsilon(index, eps, mult);
                SetRecordInt(r, RefMultiplicity, mult);
                const double s2Best = s2Of(best);
                SetRecordReal(r, RefTwoTheta, static_cast<float>(TwoTheta(s2Best)));
                SetRecordReal(r, RefS2, static_cast<float>(s2Best));
                SetRecordInt(r, RefPhase, static_cast<int32_t>(key));
                SetRecordInt(r, RefPhaseAttribute, code);
                accepted.push_back(r);
                if (accepted.size() >= 50000) full = true;
            }
        }
    maxIndex = maxima;
    n = static_cast<int>(accepted.size());
    if (n == 0) {
        ResizeReflectionArray(records, 0);
        return;
    }
    std::vector<std::size_t> order(accepted.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return RecordReal(accepted[a], RefTwoTheta) < RecordReal(accepted[b], RefTwoTheta);
    });
    ResizeReflectionArray(records, n, false);
    for (std::size_t i = 0; i < order.size(); ++i) records[i] = accepted[order[i]];
}

} // namespace vek
