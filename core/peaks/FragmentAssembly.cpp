#include "core/peaks/FragmentAssembly.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/peaks/SharedPeaks.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

using Z = std::size_t;

int32_t SpeciesIndex(int32_t code) {
    const int32_t a = std::abs(code);
    return a > 9999 ? a / 10000 : a;
}

float Length(const Vec3f& v) {
    float q = 0;
    return MetricLength(CrystalData.metricG, v, q);
}

float Squared(const Vec3f& v) {
    float q = 0;
    MetricLength(CrystalData.metricG, v, q);
    return q;
}

// Angle (degrees) between a and b from the metric product, the product of
// the lengths given; values just beyond +-1 are taken as +-1.
float AngleOf(const Vec3f& a, const Vec3f& b, float lengths) {
    const Mat3f& g = CrystalData.metricG;
    float dot = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            dot += g(i, j) * a(i) * b(j);
    if (lengths <= 1e-35f)
        lengths = 1e-5f;
    float w = dot / lengths;
    if (w > 1.0f && w <= 1.1f)
        w = 1.0f;
    if (w < -1.0f && w >= -1.1f)
        w = -1.0f;
    return std::acos(std::clamp(w, -1.0f, 1.0f)) * static_cast<float>(180.0 / M_PI);
}

void AppendBond(std::vector<int32_t>& bonds, int i, int j, int32_t flag) {
    bonds.push_back(std::min(i, j));
    bonds.push_back(std::max(i, j));
    bonds.push_back(flag);
    ++bonds[0];
}

int BondPeak(const std::vector<int32_t>& bonds, int k, int which) {
    return bonds[static_cast<Z>(3 * k - 3 + which)];
}

} // namespace

Vec3f FragmentAssemblyState::Position(int peak) const {
    const auto& r = PeakTable[static_cast<Z>(peak - 1)];
    return Vec3f{r[2], r[3], r[4]};
}

float FragmentAssemblyState::WindowShortest(int i, int j) const {
    const int g = Classes();
    return Shortest[static_cast<Z>((PeakClass[static_cast<Z>(i - 1)] - 1) * g +
                                   PeakClass[static_cast<Z>(j - 1)] - 1)];
}

float FragmentAssemblyState::WindowLongest(int i, int j) const {
    const int g = Classes();
    return Longest[static_cast<Z>((PeakClass[static_cast<Z>(i - 1)] - 1) * g +
                                  PeakClass[static_cast<Z>(j - 1)] - 1)];
}

int32_t WithFragment(int32_t code, int32_t fragment) {
    if (code == -999999 || code == 0)
        return code;
    const int32_t head = (code / 10000) * 10000;
    return head + (code < 0 ? -fragment : fragment);
}

int32_t SetUpFragmentAssembly(PeakList& peaks, const std::vector<float>& biso,
                              FragmentAssemblyState& st) {
    const CrystalDataBlock& c = CrystalData;
    const int n = peaks.Count();
    const int ns = c.nSpecies;
    st = FragmentAssemblyState{};
    st.N = n;
    st.PeakTable.assign(static_cast<Z>(n), {});
    st.Start.assign(static_cast<Z>(n), Vec3f{});
    st.LabelCode.assign(static_cast<Z>(n), 0);
    st.FragmentCode.assign(static_cast<Z>(n), 0);
    st.PeakClass.assign(static_cast<Z>(n), 0);
    if (peaks.LabelCode.size() != static_cast<Z>(n))
        peaks.LabelCode.assign(static_cast<Z>(n), 0);

    for (int i = 1; i <= n; ++i) {
        const Z k = static_cast<Z>(i - 1);
        int32_t s = SpeciesIndex(peaks.SpeciesCode[k]);
        if (s > ns)
            s = 0; // a species the cell content does not hold counts as none
        // A peak without species can join no class.
        st.LabelCode[k] = s == 0 ? -999999 : ns - s + 1;
        if (peaks.Height[k] <= 0.0f)
            peaks.Height[k] = 100.0f * static_cast<float>(s);
        if (peaks.Weight[k] <= 0.0f)
            peaks.Weight[k] = 1.0f;
        const Vec3f& x = peaks.Position[k];
        st.PeakTable[k] = {s == 0 ? 0.0f : static_cast<float>(c.speciesZ(s)),
                           static_cast<float>(i),
                           x(1),
                           x(2),
                           x(3),
                           k < biso.size() ? biso[k] : 0.0f,
                           peaks.Weight[k],
                           peaks.Height[k]};
        st.Start[k] = x;
    }

    // Bonds naming a peak outside the model take no part.
    st.Bonds.assign(1, 0);
    const int nb = peaks.BondList.empty() ? 0 : std::max(0, peaks.BondList[0]);
    for (int k = 1; k <= nb && static_cast<Z>(3 * k) < peaks.BondList.size(); ++k) {
        const int i = BondPeak(peaks.BondList, k, 1), j = BondPeak(peaks.BondList, k, 2);
        if (i < 1 || j < 1 || i > n || j > n)
            continue;
        st.Bonds.push_back(i);
        st.Bonds.push_back(j);
        st.Bonds.push_back(BondPeak(peaks.BondList, k, 3));
        ++st.Bonds[0];
    }

    // Fragments: the connected parts of the bond graph, numbered in the
    // order of the first bond that reaches them, then the bondless peaks.
    std::vector<std::vector<int>> adjacent(static_cast<Z>(n + 1));
    for (int k = 1; k <= st.Bonds[0]; ++k) {
        const int i = BondPeak(st.Bonds, k, 1), j = BondPeak(st.Bonds, k, 2);
        adjacent[static_cast<Z>(i)].push_back(j);
        adjacent[static_cast<Z>(j)].push_back(i);
    }
    std::vector<int32_t> fragment(static_cast<Z>(n + 1), 0);
    int f = 0;
    const auto grow = [&](int seed) {
        std::vector<int> queue{seed};
        fragment[static_cast<Z>(seed)] = f;
        for (Z q = 0; q < queue.size(); ++q)
            for (int m : adjacent[static_cast<Z>(queue[q])])
                if (fragment[static_cast<Z>(m)] == 0) {
                    fragment[static_cast<Z>(m)] = f;
                    queue.push_back(m);
                }
    };
    for (int k = 1; k <= st.Bonds[0]; ++k) {
        const int i = BondPeak(st.Bonds, k, 1), j = BondPeak(st.Bonds, k, 2);
        if (fragment[static_cast<Z>(i)] != 0 || fragment[static_cast<Z>(j)] != 0)
            continue;
        ++f;
        grow(i);
    }
    for (int i = 1; i <= n; ++i)
        if (fragment[static_cast<Z>(i)] == 0) {
            ++f;
            fragment[static_cast<Z>(i)] = f;
        }
    st.FragmentCount = f;
    st.FragmentSize.assign(static_cast<Z>(f + 1), 0);
    for (int i = 1; i <= n; ++i) {
        const int32_t fi = fragment[static_cast<Z>(i)];
        ++st.Size(fi);
        int32_t& label = st.LabelCode[static_cast<Z>(i - 1)];
        if (std::abs(label) < 10000)
            label = label * 10000 + (label < 0 ? -fi : fi);
        st.FragmentCode[static_cast<Z>(i - 1)] = 30000 + fi;
    }

    // Species classes, from the last species of the content to the first;
    // a species without peaks forms none.
    float rmin = 100.0f, rmax = 0.0f;
    for (int s = ns; s >= 1; --s) {
        int members = 0;
        float occupancy = 0;
        const int g = st.Classes() + 1;
        for (int i = 1; i <= n; ++i)
            if (SpeciesIndex(peaks.SpeciesCode[static_cast<Z>(i - 1)]) == s) {
                st.PeakClass[static_cast<Z>(i - 1)] = g;
                occupancy += peaks.Weight[static_cast<Z>(i - 1)];
                ++members;
            }
        if (members == 0)
            continue;
        const float r = c.speciesCovRadius(s);
        st.ClassSpecies.push_back(s);
        st.ClassRadius.push_back(r);
        st.ClassOccupancy.push_back(occupancy);
        rmin = std::min(rmin, r);
        rmax = std::max(rmax, r);
    }
    if (st.Classes() == 0) {
        WriteListing(" Given peaks cannot be recognized ");
        return -1;
    }
    for (int32_t& g : st.PeakClass)
        if (g == 0)
            g = 1;

    const float r = peaks.RFactor;
    const float t = r > 0.0f && r < 0.15f ? 0.54f : 0.35f;
    st.CloseLimit2 = (2.0f * rmin - t) * (2.0f * rmin - t);
    st.ContactLimit2 = (2.0f * rmax + 0.41f) * (2.0f * rmax + 0.41f);

    const int g = st.Classes();
    st.Shortest.assign(static_cast<Z>(g * g), 0.0f);
    st.Longest.assign(static_cast<Z>(g * g), 0.0f);
    for (int a = 1; a <= g; ++a)
        for (int b = 1; b <= g; ++b) {
            const float sum = st.ClassRadius[static_cast<Z>(a - 1)] + st.ClassRadius[static_cast<Z>(b - 1)];
            const float lo = std::max(0.8f, 0.8f * sum);
            st.Shortest[static_cast<Z>((a - 1) * g + b - 1)] = lo;
            st.Longest[static_cast<Z>((a - 1) * g + b - 1)] = std::max(lo, 1.2f * sum);
        }
    st.KindAngleMin = {55, 85, 55};
    st.KindAngleMax = {180, 180, 180};
    return 0;
}

void FindSymmetryContacts(const FragmentAssemblyState& st, int a, int b,
                          std::vector<SymmetryContact>& out) {
    const SymmetryDataBlock& sd = SymmetryData;
    out.clear();
    const Vec3f xa = st.Position(a), xb = st.Position(b);
    const int ops = std::max(1, sd.opCount);
    const int signs = sd.centro == 1 ? 2 : 1;
    const int centrings = std::clamp(sd.latticePointCount, 1, 4);
    Vec3f generated[kMaxGeneralPositions];
    int count = 0;
    for (int op = 1; op <= ops; ++op) {
        const Mat3i r = sd.opCount >= 1 ? sd.rot(op) : Mat3i::Identity();
        const Vec3f t = sd.opCount >= 1 ? sd.trans(op) : Vec3f{};
        Vec3f y0;
        for (int i = 1; i <= 3; ++i)
            y0(i) = static_cast<float>(r(i, 1)) * xb(1) + static_cast<float>(r(i, 2)) * xb(2) +
                    static_cast<float>(r(i, 3)) * xb(3) + t(i);
        for (int sign = 0; sign < signs; ++sign) {
            for (int cv = 1; cv <= centrings; ++cv) {
                const Vec3f& cen = sd.centringVectors(cv);
                Vec3f y;
                for (int i = 1; i <= 3; ++i)
                    y(i) = (sign == 0 ? y0(i) : -y0(i)) + cen(i);
                bool duplicate = false;
                for (int e = 0; e < count && !duplicate; ++e) {
                    Vec3f d = y - generated[e];
                    for (int i = 1; i <= 3; ++i)
                        d(i) -= std::round(d(i));
                    duplicate = Squared(d) < 0.6f;
                }
                if (duplicate)
                    continue;
                if (count < kMaxGeneralPositions)
                    generated[count++] = y;
                Vec3f d = xa - y, shift;
                for (int i = 1; i <= 3; ++i)
                    while (std::fabs(d(i)) > 0.5f) {
                        const float s = d(i) > 0 ? 1.0f : -1.0f;
                        d(i) -= s;
                        shift(i) += s;
                    }
                const float s2 = Squared(d);
                if (a == b && s2 < 0.001f)
                    continue;
                if (s2 > st.ContactLimit2)
                    continue;
                out.push_back({s2, y + shift});
                if (s2 <= st.CloseLimit2)
                    return;
            }
        }
    }
}

int CheckBondAngles(FragmentAssemblyState& st, int p, int q, const Vec3f& P, int32_t code) {
    const Z na = st.AngleTable.size();
    int violations = 0;
    const Vec3f xq = st.Position(q);
    for (int k = 1; k <= st.Bonds[0]; ++k) {
        const int i = BondPeak(st.Bonds, k, 1), j = BondPeak(st.Bonds, k, 2);
        if (i != q && j != q)
            continue;
        const int u = i == q ? j : i;
        const Vec3f a = st.Position(u) - xq, b = P - xq;
        const float la = Length(a), lb = Length(b);
        const float theta = AngleOf(a, b, la * lb);
        if (theta < st.AngleMin || theta > st.AngleMax) {
            ++violations;
            continue;
        }
        bool present = false;
        for (const auto& row : st.AngleTable)
            if (static_cast<int>(row[2]) == q &&
                ((static_cast<int>(row[0]) == u && static_cast<int>(row[4]) == p) ||
                 (static_cast<int>(row[0]) == p && static_cast<int>(row[4]) == u))) {
                present = true;
                break;
            }
        if (!present) {
            const float bondCode = static_cast<Z>(k) <= st.BondTable.size()
                                       ? st.BondTable[static_cast<Z>(k - 1)][5]
                                       : 0.0f;
            st.AngleTable.push_back({static_cast<float>(u), la, static_cast<float>(q), lb,
                                     static_cast<float>(p), theta, bondCode,
                                     static_cast<float>(code)});
        }
    }
    if (violations > 0)
        st.AngleTable.resize(na);
    return violations;
}

void SetPeakPosition(FragmentAssemblyState& st, int i, const Vec3f& x) {
    auto& r = st.PeakTable[static_cast<Z>(i - 1)];
    r[2] = x(1);
    r[3] = x(2);
    r[4] = x(3);
}

float ClassNominalDistance(const FragmentAssemblyState& st, int i, int j) {
    return 0.5f * (st.WindowShortest(i, j) + st.WindowLongest(i, j));
}

int BringFragmentsTogether(FragmentAssemblyState& st, float f, int32_t code) {
    const int n = st.N;
    const int nf = st.FragmentCount;
    const int rowsAtEntry = st.Bonds[0];
    std::vector<int32_t> used(static_cast<Z>(nf + 1), 0), placed(static_cast<Z>(n + 1), 0),
        mark(static_cast<Z>(n + 1), 0);
    const auto sizeOf = [&](int peak) { return st.Size(st.FragmentOf(peak)); };

    int anchor = 0;
    for (int g = 1; g <= nf; ++g)
        if (anchor == 0 || st.Size(g) > st.Size(anchor))
            anchor = g;
    if (anchor == 0)
        return 0;
    used[static_cast<Z>(anchor)] = 1;
    std::vector<SymmetryContact> contacts, back;
    for (;;) {
        std::fill(placed.begin(), placed.end(), 0);
        std::fill(mark.begin(), mark.end(), 0);
        for (int p = 1; p <= n; ++p)
            if (st.FragmentOf(p) == anchor)
                placed[static_cast<Z>(p)] = 1;
        int made = 0;
        for (;;) {
            if (std::all_of(placed.begin() + 1, placed.end(), [](int32_t v) { return v != 0; }))
                return made;
            float best = 99999.0f, bestLimit = 0;
            int bj = 0, bk = 0;
            Vec3f bestX;
            Z recorded = st.AngleTable.size();
            for (int j = 1; j <= n; ++j) {
                if (placed[static_cast<Z>(j)] != 0 || sizeOf(j) == 1)
                    continue;
                for (int k = 1; k <= n; ++k) {
                    if (placed[static_cast<Z>(k)] == 0 || sizeOf(k) == 1)
                        continue;
                    const float v = (1.0f + f) * st.WindowLongest(k, j);
                    FindSymmetryContacts(st, k, j, contacts);
                    if (contacts.empty())
                        continue;
                    st.AngleTable.resize(recorded);
                    for (const SymmetryContact& c : contacts) {
                        const float d = std::sqrt(c.S);
                        if (!(d <= v && d < best))
                            continue;
                        if (CheckBondAngles(st, j, k, c.X, code) > 0)
                            break;
                        FindSymmetryContacts(st, j, k, back);
                        const auto match = std::find_if(back.begin(), back.end(), [&](const SymmetryContact& e) {
                            return std::fabs(e.S - c.S) < 0.001f;
                        });
                        // Without the matching image at j the angles there
                        // cannot be measured and are not tested.
                        if (match != back.end()) {
                            if (CheckBondAngles(st, k, j, match->X, code) > 0)
                                continue;
                            recorded = st.AngleTable.size();
                        }
                        best = d;
                        bj = j;
                        bk = k;
                        bestLimit = v;
                        bestX = c.X;
                    }
                }
            }
            if (bj == 0)
                break;
            const int fj = st.FragmentOf(bj), fk = st.FragmentOf(bk);
            SetPeakPosition(st, bj, bestX);
            placed[static_cast<Z>(bj)] = 1;
            for (int p = 1; p <= n; ++p)
                mark[static_cast<Z>(p)] = st.FragmentOf(p) == fj ? 1 : 0;
            mark[static_cast<Z>(bj)] = 2;
            // Drag the rest of the fragment along the bonds present when
            // this stage began, each peak to the image at its bond length.
            for (int row = 1; row <= rowsAtEntry;) {
                const auto& b = st.BondTable[static_cast<Z>(row - 1)];
                const int p1 = static_cast<int>(b[0]), p2 = static_cast<int>(b[1]);
                const int32_t m1 = mark[static_cast<Z>(p1)], m2 = mark[static_cast<Z>(p2)];
                if (!((m1 == 2 && m2 == 1) || (m1 == 1 && m2 == 2))) {
                    ++row;
                    continue;
                }
                const int rr = m1 == 2 ? p1 : p2, w = m1 == 2 ? p2 : p1;
                FindSymmetryContacts(st, rr, w, contacts);
                const auto hit = std::find_if(contacts.begin(), contacts.end(), [&](const SymmetryContact& c) {
                    return std::fabs(std::sqrt(c.S) - b[3]) <= 0.01f;
                });
                if (hit == contacts.end()) {
                    ++row;
                    continue;
                }
                SetPeakPosition(st, w, hit->X);
                mark[static_cast<Z>(w)] = 2;
                placed[static_cast<Z>(w)] = 1;
                row = 1;
            }
            AppendBond(st.Bonds, bj, bk, 1);
            st.BondTable.push_back({static_cast<float>(std::min(bj, bk)), static_cast<float>(std::max(bj, bk)),
                                    ClassNominalDistance(st, bk, bj), best, bestLimit,
                                    static_cast<float>(code)});
            for (int p = 1; p <= n; ++p) {
                if (st.FragmentOf(p) != fj)
                    continue;
                st.FragmentCode[static_cast<Z>(p - 1)] = WithFragment(st.FragmentCode[static_cast<Z>(p - 1)], fk);
                st.LabelCode[static_cast<Z>(p - 1)] = WithFragment(st.LabelCode[static_cast<Z>(p - 1)], fk);
                ++st.Size(fk);
            }
            made = 1;
        }
        if (made == 1)
            return 1;
        anchor = 0;
        for (int g = 1; g <= nf; ++g)
            if (st.Size(g) >= 2 && used[static_cast<Z>(g)] == 0 &&
                (anchor == 0 || st.Size(g) >= st.Size(anchor)))
                anchor = g;
        if (anchor == 0)
            return 0;
        used[static_cast<Z>(anchor)] = 1;
    }
}

int32_t AssembleFragments(PeakList& peaks, const std::vector<float>& biso, int32_t cycles,
                          FragmentAssemblyState& st) {
    const int n = peaks.Count();
    if (n < 2)
        return 0;
    const int32_t status = SetUpFragmentAssembly(peaks, biso, st);
    if (status != 0)
        return status;
    st.AngleMin = 70.0f;
    st.AngleMax = 180.0f;
    const float savedClose = st.CloseLimit2, savedContact = st.ContactLimit2;
    st.CloseLimit2 = 0.8f;
    const float step = 0.05f;

    // The bonds and angles of the starting model.
    st.BondTable.clear();
    for (int k = 1; k <= st.Bonds[0]; ++k) {
        const int i = BondPeak(st.Bonds, k, 1), j = BondPeak(st.Bonds, k, 2);
        st.BondTable.push_back({static_cast<float>(i), static_cast<float>(j),
                                ClassNominalDistance(st, i, j),
                                Length(st.Start[static_cast<Z>(i - 1)] - st.Start[static_cast<Z>(j - 1)]),
                                st.WindowLongest(i, j), 0.0f});
    }
    st.AngleTable.clear();
    const int nb = st.Bonds[0];
    for (int k = 1; k <= nb; ++k) {
        const int k1 = BondPeak(st.Bonds, k, 1), k2 = BondPeak(st.Bonds, k, 2);
        for (int m = k + 1; m <= nb; ++m) {
            const int m1 = BondPeak(st.Bonds, m, 1), m2 = BondPeak(st.Bonds, m, 2);
            int centre = 0, u = 0, w = 0;
            if (m1 == k1) {
                centre = k1, u = k2, w = m2;
            } else if (m2 == k1) {
                centre = k1, u = k2, w = m1;
            } else if (m1 == k2) {
                centre = k2, u = k1, w = m2;
            } else if (m2 == k2) {
                centre = k2, u = k1, w = m1;
            }
            if (centre <= 0)
                continue;
            const Vec3f xc = st.Start[static_cast<Z>(centre - 1)];
            const auto& rk = st.BondTable[static_cast<Z>(k - 1)];
            const auto& rm = st.BondTable[static_cast<Z>(m - 1)];
            const float theta = AngleOf(st.Start[static_cast<Z>(u - 1)] - xc,
                                        st.Start[static_cast<Z>(w - 1)] - xc, rk[3] * rm[3]);
            st.AngleTable.push_back({static_cast<float>(u), rk[3], static_cast<float>(centre), rm[3],
                                     static_cast<float>(w), theta, rk[5], rm[5]});
        }
    }

    // First stage: isolated peaks bonded to fragments, then to each other.
    const auto isolated = [&](int p) { return st.Size(st.FragmentOf(p)) < 2; };
    std::vector<SymmetryContact> contacts;
    for (int pass = 1; pass <= 2; ++pass) {
        st.ContactLimit2 *= 1.0f + 2.0f * step * static_cast<float>(cycles);
        for (int l = 1; l <= cycles; ++l) {
            for (int z = 1; z <= n; ++z) {
                if (!isolated(z))
                    continue;
                float best = 10000.0f, limit = 0;
                int partner = 0;
                Vec3f where;
                for (int m = 1; m <= n; ++m) {
                    if (st.FragmentCode[static_cast<Z>(m - 1)] <= 0)
                        continue;
                    const int size = st.Size(st.FragmentOf(m));
                    if (pass == 1 ? size <= 1 : (size != 1 || m == z))
                        continue;
                    const float x = st.WindowLongest(z, m) * (1.0f + step * static_cast<float>(l));
                    FindSymmetryContacts(st, m, z, contacts);
                    for (const SymmetryContact& c : contacts) {
                        const float d = std::sqrt(c.S);
                        if (!(d <= x && d < best))
                            continue;
                        if (CheckBondAngles(st, z, m, c.X, l) > 0)
                            break;
                        best = d;
                        partner = m;
                        limit = x;
                        where = c.X;
                    }
                }
                if (partner == 0)
                    continue;
                const int p = st.FragmentOf(partner);
                ++st.Size(p);
                st.Size(st.FragmentOf(z)) = 0;
                st.FragmentCode[static_cast<Z>(z - 1)] = WithFragment(st.FragmentCode[static_cast<Z>(z - 1)], p);
                st.LabelCode[static_cast<Z>(z - 1)] = WithFragment(st.LabelCode[static_cast<Z>(z - 1)], p);
                SetPeakPosition(st, z, where);
                AppendBond(st.Bonds, z, partner, 1);
                st.BondTable.push_back({static_cast<float>(std::min(z, partner)),
                                        static_cast<float>(std::max(z, partner)),
                                        ClassNominalDistance(st, partner, z), best, limit,
                                        static_cast<float>(l)});
            }
        }
        if (pass == 1) {
            int alone = 0;
            for (int p = 1; p <= n; ++p)
                if (st.Size(st.FragmentOf(p)) == 1)
                    ++alone;
            if (alone < 2)
                break;
        }
    }

    // Second stage: whole fragments brought to the largest.
    BringFragmentsTogether(st, step * static_cast<float>(cycles), cycles);
    peaks.BondList = st.Bonds;

    for (int i = 1; i <= n; ++i)
        peaks.Position[static_cast<Z>(i - 1)] = st.Position(i);
    peaks.LabelCode = st.LabelCode;
    st.CloseLimit2 = savedClose;
    st.ContactLimit2 = savedContact;
    return 0;
}

int32_t AssembleFragmentsOnCurrentModel(int32_t cycles) {
    AtomiSet& a = Atomi;
    const int n = a.Exists()
                      ? static_cast<int>(std::clamp<int64_t>(AtomCounts.AtomCount, 0, a.Columns()))
                      : 0;
    if (n < 2)
        return 0;
    PeakList peaks;
    peaks.Resize(n);
    std::vector<float> biso(static_cast<Z>(n), 0.0f);
    for (int i = 1; i <= n; ++i) {
        const Z k = static_cast<Z>(i - 1), c = static_cast<Z>(i);
        peaks.Position[k] = Vec3f{a.AtPosition(1, c), a.AtPosition(2, c), a.AtPosition(3, c)};
        peaks.Height[k] = a.AtPosition(4, c);
        peaks.Weight[k] = a.AtPosition(5, c);
        peaks.SpeciesCode[k] = a.AtCode(c);
        if (a.AtBiso.allocated())
            biso[k] = a.AtBiso(c);
    }
    peaks.BondList.assign(1, 0);
    if (a.AtBondList.allocated() && a.AtBondList.size() >= 1) {
        const int64_t pairs = std::clamp<int64_t>(a.AtBondList(1), 0, a.BondWords() / 3);
        peaks.BondList[0] = static_cast<int32_t>(pairs);
        for (int64_t w = 2; w <= 3 * pairs + 1; ++w)
            peaks.BondList.push_back(a.AtBondList(static_cast<Z>(w)));
    }
    FragmentAssemblyState st;
    const int32_t status = AssembleFragments(peaks, biso, cycles, st);
    if (status != 0)
        return status;
    for (int i = 1; i <= n; ++i) {
        const Z k = static_cast<Z>(i - 1), c = static_cast<Z>(i);
        for (int j = 1; j <= 3; ++j)
            a.AtPosition(static_cast<Z>(j), c) = peaks.Position[k](j);
        a.AtPosition(4, c) = peaks.Height[k];
        a.AtPosition(5, c) = peaks.Weight[k];
    }
    PeakLabelCode = peaks.LabelCode;
    if (a.AtBondList.allocated() && a.AtBondList.size() >= 1) {
        const int64_t room = a.BondWords() / 3;
        const int64_t kept = std::min<int64_t>(peaks.BondList[0], room);
        a.AtBondList(1) = static_cast<int32_t>(kept);
        for (int64_t w = 2; w <= 3 * kept + 1; ++w)
            a.AtBondList(static_cast<Z>(w)) = peaks.BondList[static_cast<Z>(w - 1)];
        if (kept < peaks.BondList[0])
            WriteList(UnitNumbers.Output, {" Bonds beyond the capacity of the bond list not kept:",
                                           static_cast<int>(peaks.BondList[0] - kept)});
    }
    return 0;
}

} // namespace vek
