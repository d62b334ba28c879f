// The psi-zero terms of the tangent cycles.
#include "core/phasing/Psi0Terms.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/crystal/SymmetryData.h"
#include "core/phasing/TangentAlphas.h"
#include "core/reflections/CellContent.h"
#include "core/util/Errors.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

constexpr double Rad = 0.017453292519943295;

int32_t Sign(int32_t i) { return i < 0 ? -1 : 1; }

// Sine of every integer degree 0..449 (entry d + 90 is cos d).
const std::array<double, 450>& Sines() {
    static const std::array<double, 450> table = [] {
        std::array<double, 450> t{};
        for (std::size_t d = 0; d < t.size(); ++d) t[d] = std::sin(static_cast<double>(d) * Rad);
        return t;
    }();
    return table;
}

std::size_t Degrees(int32_t angle) { return static_cast<std::size_t>(((angle % 360) + 360) % 360); }

// The relations of every reflection unpacked once (oriented to a strong
// reflection, as stored for a weak one): entries start[k - 1] .. start[k] - 1.
struct OrientedLists {
    int32_t build = -1;
    std::size_t codeCount = 0, indexCount = 0;
    std::vector<int32_t> start;
    std::vector<Psi0Relation> relations;
};
OrientedLists Oriented;

int32_t PhaseOf(const Psi0PhaseView& v, int32_t i) {
    const int32_t a = std::abs(i);
    return a >= 1 && a <= v.nPhased ? v.phases[a - 1] : 0;
}

float WeightOf(const Psi0PhaseView& v, int32_t i) {
    const int32_t a = std::abs(i);
    return a >= 1 && a <= v.nPhased && v.weights ? v.weights[a - 1] : 0.0f;
}

float AmplitudeOf(const Psi0PhaseView& v, int32_t i) {
    const int32_t a = std::abs(i);
    return a >= 1 && a <= v.nPhased && v.amplitudes ? v.amplitudes[a - 1] : 0.0f;
}

// The Psi0Index entries of reflection k (1-based list positions first..last).
bool ListOf(int32_t k, int32_t& first, int32_t& last);

// The prepared lists when they belong to the index in force.
const OrientedLists* Prepared() {
    const auto& T = AlphaTables;
    const auto& o = Oriented;
    if (o.start.empty() || o.build != T.Psi0IndexBuilds || o.codeCount != T.Psi0Codes.size() ||
        o.indexCount != T.Psi0Index.size())
        return nullptr;
    return &o;
}

bool ListOf(int32_t k, int32_t& first, int32_t& last) {
    const auto& start = AlphaTables.Psi0Start;
    if (k < 1 || static_cast<std::size_t>(k) >= start.size()) return false;
    first = start[static_cast<std::size_t>(k - 1)] + 1;
    last = std::min<int32_t>(start[static_cast<std::size_t>(k)], static_cast<int32_t>(AlphaTables.Psi0Index.size()));
    return first <= last;
}

} // namespace

void Psi0Estimates::Size(int32_t nWeak) {
    const auto n = static_cast<std::size_t>(std::max(nWeak, 0));
    Phase.assign(n, 0);
    Modulus.assign(n, 0.0f);
    Expected.assign(n, 0.0f);
    Spread.assign(n, 0.0f);
    ModulusCopy.assign(n, 0.0f);
}

bool OrientPsi0Relation(int32_t h, int32_t position, Psi0Relation& r) {
    r = Psi0Relation{};
    const auto& codes = AlphaTables.Psi0Codes;
    if (position < 1 || static_cast<std::size_t>(position) + 1 > codes.size()) return false;
    int a = 0, b = 0, c = 0;
    UnpackIndexCode(std::abs(codes[static_cast<std::size_t>(position - 1)]), a, b, c);
    r.Index[0] = a;
    r.Index[1] = b;
    UnpackIndexCode(std::abs(codes[static_cast<std::size_t>(position)]), a, b, c);
    r.Index[2] = a;
    r.Shift = c;
    if (h == 0) return true;
    int32_t slot = 0;
    for (int32_t s : {3, 2, 1})
        if (std::abs(r.Index[static_cast<std::size_t>(s - 1)]) == std::abs(h)) {
            slot = s;
            break;
        }
    if (slot == 0) return false;
    const int32_t sigma = r.Index[static_cast<std::size_t>(slot - 1)] < 0 ? 1 : -1;
    auto& i = r.Index;
    if (slot == 1) {
        i[0] = sigma * i[1];
        i[1] = sigma * i[2];
    } else if (slot == 2) {
        i[0] = sigma * i[0];
        i[1] = sigma * i[2];
    } else {
        i[0] = sigma * i[0];
        i[1] = sigma * i[1];
    }
    r.Shift *= sigma;
    if (r.Shift < 0) r.Shift += 24;
    return true;
}

void Psi0Factors(float& c, float& b) {
    const float a = CellAnalysis.Sigma3Sigma2;
    if (SymmetryData.centro == 1) {
        c = a;
        b = 0.798f;
    } else {
        c = 2.0f * a;
        b = 0.886f;
    }
}

void Psi0Moduli(int32_t w, const Psi0PhaseView& view, Psi0Estimates& est) {
    if (w < 1 || w > est.WeakCount()) return;
    const auto ww = static_cast<std::size_t>(w - 1);
    est.Modulus[ww] = 0;
    est.Phase[ww] = 0;
    est.Spread[ww] = 0;
    est.Expected[ww] = 0;
    float c = 0, b = 0;
    Psi0Factors(c, b);
    double st2 = 0, ss = 0, sc = 0;
    int32_t first = 0, last = 0;
    float wj = 0, wk = 0;
    const OrientedLists* o = Prepared();
    const auto& sine = Sines();
    const int32_t row = view.nPhased + w;
    if (o ? row < static_cast<int32_t>(o->start.size()) && o->start[static_cast<std::size_t>(row - 1)] < o->start[static_cast<std::size_t>(row)]
          : ListOf(row, first, last)) {
        if (o) {
            first = o->start[static_cast<std::size_t>(row - 1)] + 1;
            last = o->start[static_cast<std::size_t>(row)];
        }
        for (int32_t p = first; p <= last; ++p) {
            Psi0Relation r;
            if (o) r = o->relations[static_cast<std::size_t>(p - 1)];
            else if (!OrientPsi0Relation(0, AlphaTables.Psi0Index[static_cast<std::size_t>(p - 1)], r)) continue;
            const int32_t j = r.Index[1], k = r.Index[2];
            wj = WeightOf(view, j);
            wk = WeightOf(view, k);
            const int32_t pj = PhaseOf(view, j), pk = PhaseOf(view, k);
            if (pj == 0 || pk == 0) continue;
            const double t = static_cast<double>(AmplitudeOf(view, j)) * AmplitudeOf(view, k) * c;
            const std::size_t a = Degrees(-(Sign(j) * pj + 15 * r.Shift + Sign(k) * pk));
            st2 += t * t;
            ss += t * sine[a];
            sc += t * sine[a + 90];
        }
    }
    if (st2 > 0.001) {
        const float q = static_cast<float>(std::sqrt(ss * ss + sc * sc));
        est.Modulus[ww] = q;
        int32_t phase = static_cast<int32_t>(std::atan2(ss, sc) / Rad + 3600.0) % 360;
        est.Phase[ww] = phase == 0 ? 360 : phase;
        est.Spread[ww] = static_cast<float>(std::sqrt(st2));
        est.Expected[ww] = b * est.Spread[ww];
    }
    if (wj > 1e-11f && wk > 1e-11f) est.ModulusCopy[ww] = est.Modulus[ww];
}

void UpdatePsi0Moduli(const Psi0PhaseView& view, Psi0Estimates& est) {
    std::fill(est.ModulusCopy.begin(), est.ModulusCopy.end(), 0.0f);
    for (int32_t w = 1; w <= est.WeakCount(); ++w) Psi0Moduli(w, view, est);
}

bool Psi0TangentTerms(int32_t h, float& sinSum, float& cosSum, int32_t& count, float& modulus, float threshold,
                      const Psi0PhaseView& view, const Psi0Estimates& est) {
    count = 0;
    modulus = 0;
    float c = 0, b = 0;
    Psi0Factors(c, b);
    double S = 0, C = 0;
    int32_t first = 0, last = 0;
    const OrientedLists* o = Prepared();
    const auto& sine = Sines();
    if (o ? h >= 1 && h < static_cast<int32_t>(o->start.size()) && o->start[static_cast<std::size_t>(h - 1)] < o->start[static_cast<std::size_t>(h)]
          : ListOf(h, first, last)) {
        if (o) {
            first = o->start[static_cast<std::size_t>(h - 1)] + 1;
            last = o->start[static_cast<std::size_t>(h)];
        }
        for (int32_t p = first; p <= last; ++p) {
            Psi0Relation r;
            if (o) r = o->relations[static_cast<std::size_t>(p - 1)];
            else if (!OrientPsi0Relation(h, AlphaTables.Psi0Index[static_cast<std::size_t>(p - 1)], r)) return false;
            const int32_t w = std::abs(r.Index[0]) - view.nPhased, j = r.Index[1];
            if (w < 1 || w > est.WeakCount() || std::abs(j) < 1) continue;
            const auto ww = static_cast<std::size_t>(w - 1);
            const int32_t pw = est.Phase[ww], pj = PhaseOf(view, j);
            if (pw == 0 || pj == 0) continue;
            const float q = est.Modulus[ww], e = est.Expected[ww], rho = est.Spread[ww];
            if (rho <= 0) continue;
            const float z = q >= rho ? (q - e) / rho : q / rho;
            const double g = BesselRatio(z);
            const double t = static_cast<double>(AmplitudeOf(view, h)) * AmplitudeOf(view, j) * c;
            const std::size_t a = Degrees(Sign(r.Index[0]) * pw + 15 * r.Shift + Sign(j) * pj);
            S += sine[a] * g * t;
            C += sine[a + 90] * g * t;
            ++count;
        }
    }
    modulus = static_cast<float>(std::sqrt(S * S + C * C));
    const float f = SymmetryData.latticeMultiplicity <= 1.0f ? 0.25f : 0.1f;
    if (modulus >= f * std::sqrt(std::max(threshold, 0.0f))) {
        sinSum -= static_cast<float>(S);
        cosSum -= static_cast<float>(C);
    }
    return true;
}

bool PreparePsi0Terms(int32_t nPhased) {
    auto& o = Oriented;
    const auto& T = AlphaTables;
    o = OrientedLists{};
    const auto rows = T.Psi0Start.size();
    if (rows < 2) return true;
    std::vector<int32_t> start(rows, 0);
    std::vector<Psi0Relation> relations;
    relations.reserve(T.Psi0Index.size());
    for (int32_t k = 1; static_cast<std::size_t>(k) < rows; ++k) {
        int32_t first = 0, last = 0;
        if (ListOf(k, first, last))
            for (int32_t p = first; p <= last; ++p) {
                Psi0Relation r;
                if (!OrientPsi0Relation(k <= nPhased ? k : 0, T.Psi0Index[static_cast<std::size_t>(p - 1)], r)) return false;
                relations.push_back(r);
            }
        start[static_cast<std::size_t>(k)] = static_cast<int32_t>(relations.size());
    }
    o.start = std::move(start);
    o.relations = std::move(relations);
    o.build = T.Psi0IndexBuilds;
    o.codeCount = T.Psi0Codes.size();
    o.indexCount = T.Psi0Index.size();
    return true;
}

bool Psi0TermsReady() { return AlphaInputs.Psi0Switch == 1 && !AlphaTables.Psi0Index.empty(); }

} // namespace vek
