// Bond angles at the peaks and the rejection of false peaks by them.
#include "core/peaks/AngleSelection.h"

#include "core/crystal/CrystalData.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace vek {

AngleSelectionState AngleSelection;

namespace {

using Z = std::size_t;
constexpr int64_t kScoreCap = 1073741823;
constexpr int32_t kDeleted = -999999;

Z I(int32_t peak) {
    return static_cast<Z>(peak - 1);
}

// Scan length of a peak: the longer of its two lists, 1 when both are empty.
int32_t ScanLength(int32_t i) {
    const auto& T = AngleSelection;
    const int32_t w = std::max(T.Count[0][I(i)], T.Count[1][I(i)]);
    return w == 0 ? 1 : w;
}

} // namespace

void RelativeHeights(const PeakList& peaks, int32_t mode) {
    auto& T = AngleSelection;
    const PeakInterpretationState& st = PeakInterpretation;
    const int n = peaks.Count();
    T.RelativeHeight.assign(static_cast<Z>(n), 0);
    T.HeightRows.clear();
    if (n < 1)
        return;
    const float h1 = peaks.Height[0];
    const float scale = h1 > 0 ? 100.0f / h1 : 0.0f;
    if (mode >= 3 || st.Classes.empty()) {
        for (int p = 1; p <= n; ++p) {
            T.RelativeHeight[I(p)] = static_cast<int32_t>(std::lround(scale * peaks.Height[I(p)]));
            T.HeightRows.push_back({p, p});
        }
        return;
    }
    // Rows of equal whole-number height, class by class from the last one,
    // inside a class from its last peak upwards. Every class starts a row
    // of its own.
    for (int g = static_cast<int>(st.Classes.size()); g >= 1; --g) {
        const SpeciesClass& c = st.Classes[static_cast<Z>(g - 1)];
        int p = std::min(c.LastPeak, n);
        while (p >= std::max(c.FirstPeak, 1)) {
            const int start = p;
            const int32_t rh = static_cast<int32_t>(scale * peaks.Height[I(start)]);
            int first = start;
            T.RelativeHeight[I(start)] = rh;
            while (first - 1 >= std::max(c.FirstPeak, 1) &&
                   peaks.Height[I(first - 1)] <= std::floor(peaks.Height[I(first)])) {
                --first;
                T.RelativeHeight[I(first)] = rh;
            }
            T.HeightRows.push_back({first, start});
            p = first - 1;
        }
    }
    // Peaks outside every class range keep their own height.
    for (int p = 1; p <= n; ++p)
        if (T.RelativeHeight[I(p)] == 0)
            T.RelativeHeight[I(p)] = static_cast<int32_t>(std::lround(scale * peaks.Height[I(p)]));
}

int32_t CNTANG(int32_t& counter) {
    auto& T = AngleSelection;
    const PeakInterpretationState& st = PeakInterpretation;
    const int n = static_cast<int>(st.Neighbours.size());
    counter = 1;
    T.Records.clear();
    T.Rings.clear();
    for (int v = 0; v < 2; ++v) {
        T.Count[static_cast<Z>(v)].assign(static_cast<Z>(n), 0);
        T.Lists[static_cast<Z>(v)].assign(static_cast<Z>(n), {});
        T.Score[static_cast<Z>(v)].assign(static_cast<Z>(n), 0);
    }
    T.RelativeHeight.resize(static_cast<Z>(n), 0);
    for (int p = 1; p <= n; ++p)
        T.Score[0][I(p)] = T.Score[1][I(p)] = T.RelativeHeight[I(p)];
    const int level = st.DetailLevel;
    const int unit = UnitNumbers.Output;
    if (level > 1)
        WriteFormatted(unit, "(/,1X,' bond angles in this interpretation',/)", {});
    const Mat3f& G = CrystalData.metricG;
    std::vector<std::array<float, 6>> queue; // a, s(f), p, b, s(e), angle
    auto flush = [&](bool all) {
        if (queue.size() == 2 || (all && queue.size() == 1)) {
            if (level > 1) {
                std::vector<FortranValue> v;
                for (const auto& q : queue)
                    v.insert(v.end(), {static_cast<int>(q[0]), static_cast<int>(q[1]),
                                       static_cast<int>(q[2]), static_cast<int>(q[3]),
                                       static_cast<int>(q[4]), q[5]});
                WriteFormatted(
                    unit,
                    queue.size() == 2
                        ? "(1X,2('(',I4,'(',I6,')',' - ',I4,' - ',I4,'(',I6,'))',F6.1,5X))"
                        : "(1X,('(',I4,'(',I6,')',' - ',I4,' - ',I4,'(',I6,'))',F6.1,5X))",
                    v);
            }
            queue.clear();
        }
    };
    auto contact = [&](int32_t number) -> const PeakContact& {
        return st.Contacts[static_cast<Z>(std::abs(number) - 1)];
    };
    for (int p = 1; p <= n; ++p) {
        const auto& list = st.Neighbours[I(p)];
        if (list.size() < 2)
            continue;
        int p60 = 0, p120 = 0, p180 = 0;
        std::vector<int32_t> shortBonds;
        const int cls =
            st.PeakClass.size() >= static_cast<Z>(p) ? std::max(1, st.PeakClass[I(p)]) : 1;
        const int kind = cls <= static_cast<int>(st.Classes.size())
                             ? st.Classes[static_cast<Z>(cls - 1)].Kind
                             : 0;
        for (std::size_t j = 0; j < list.size(); ++j) {
            const PeakContact& f = contact(list[j]);
            const int32_t a = f.O;
            if (f.Class == -1 || f.Class == 2) {
                T.Score[0][I(p)] = std::min(T.Score[0][I(p)] + T.RelativeHeight[I(a)], kScoreCap);
                T.Score[1][I(p)] = std::min(T.Score[1][I(p)] + T.RelativeHeight[I(a)], kScoreCap);
            }
            if (f.Class == 2 && f.D < 1.7f)
                shortBonds.push_back(a);
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i == j)
                    continue;
                const PeakContact& e = contact(list[i]);
                if (e.Class != -1 && e.Class != 2)
                    continue;
                const int32_t b = e.O;
                if (a > b)
                    continue;
                const Vec3f gv = G * e.V;
                double den = static_cast<double>(f.D) * e.D;
                if (den <= 1e-35)
                    den = 1e-5;
                double c = (f.V(1) * gv(1) + f.V(2) * gv(2) + f.V(3) * gv(3)) / den;
                if (c > 1.0 && c <= 1.1)
                    c = 1.0;
                if (c < -1.0 && c >= -1.1)
                    c = -1.0;
                const double theta = std::acos(std::clamp(c, -1.0, 1.0)) * 57.29577951308232;
                if (f.Class == 2 && e.Class == 2) {
                    if (theta > 50 && theta < 70)
                        ++p60;
                    if (theta > 110 && theta < 130)
                        ++p120;
                    if (theta > 160 && theta < 190)
                        ++p180;
                }
                if (kind < 1 || kind > 3) {
                    WriteList(unit, {"stop in build cntang", kind, p, static_cast<int>(a),
                                     static_cast<int>(b)});
                    WriteListing(" Programming error in CNTANG: the class of peak " +
                                 std::to_string(p) +
                                 " has no valid kind; the angle-based selection is left out.");
                    counter = 1;
                    T.Records.clear();
                    for (int v = 0; v < 2; ++v) {
                        T.Count[static_cast<Z>(v)].assign(static_cast<Z>(n), 0);
                        T.Lists[static_cast<Z>(v)].assign(static_cast<Z>(n), {});
                    }
                    T.Rings.clear();
                    return -1;
                }
                const float lo = st.AngleMin[kind - 1], hi = st.AngleMax[kind - 1];
                const int verdict = (theta < lo || theta > hi) ? 0 : 1;
                AngleRecord r{p, a, b,
                              T.RelativeHeight[I(p)] + T.RelativeHeight[I(a)] +
                                  T.RelativeHeight[I(b)]};
                T.Records.push_back(r);
                const int32_t m = static_cast<int32_t>(T.Records.size());
                for (int32_t x : {static_cast<int32_t>(p), a, b}) {
                    ++T.Count[static_cast<Z>(verdict)][I(x)];
                    T.Lists[static_cast<Z>(verdict)][I(x)].push_back(m);
                    auto& s = T.Score[static_cast<Z>(verdict)][I(x)];
                    s = std::min(s + r.Weight, kScoreCap);
                }
                ++counter;
                if (f.Class == 2 && e.Class == 2) {
                    queue.push_back({static_cast<float>(a), static_cast<float>(f.SymmetryCode),
                                     static_cast<float>(p), static_cast<float>(b),
                                     static_cast<float>(e.SymmetryCode),
                                     static_cast<float>(theta)});
                    flush(false);
                }
            }
        }
        const std::size_t m = std::min<std::size_t>(shortBonds.size(), 30);
        if (m > 4 && p60 > 3 && p120 > 3 && p180 > 1) {
            RingCentre ring;
            ring.Centre = p;
            ring.Members.assign(shortBonds.begin(),
                                shortBonds.begin() + static_cast<std::ptrdiff_t>(m));
            T.Rings.push_back(ring);
        }
    }
    flush(true);
    return 0;
}

void RejectPeak(int32_t i) {
    auto& T = AngleSelection;
    const int32_t peak = std::abs(i);
    T.Status[I(peak)] = i > 0 ? -10000 : -20000;
    const int32_t w = ScanLength(peak);
    const auto& own = T.Lists[0][I(peak)];
    std::vector<int32_t> withdraw;
    for (int32_t k = 0; k < std::min<int32_t>(w, static_cast<int32_t>(own.size())); ++k)
        if (own[static_cast<Z>(k)] > 0)
            withdraw.push_back(own[static_cast<Z>(k)]);
    for (int32_t m : withdraw) {
        const AngleRecord& r = T.Records[static_cast<Z>(m - 1)];
        for (int32_t p : {r.Centre, r.A, r.B}) {
            for (int v = 0; v < 2; ++v) {
                for (int32_t& entry : T.Lists[static_cast<Z>(v)][I(p)]) {
                    if (entry != m)
                        continue;
                    entry = -m;
                    --T.Count[static_cast<Z>(v)][I(p)];
                    T.Score[static_cast<Z>(v)][I(p)] -= r.Weight;
                }
            }
        }
    }
}

void RejectPeaksByAngles(PeakList& peaks, int32_t recordCount, int32_t mode) {
    auto& T = AngleSelection;
    const PeakInterpretationState& st = PeakInterpretation;
    const int n = peaks.Count();
    T.Status.assign(static_cast<Z>(n), 10000);
    for (int v = 0; v < 2; ++v) {
        T.Count[static_cast<Z>(v)].resize(static_cast<Z>(n), 0);
        T.Lists[static_cast<Z>(v)].resize(static_cast<Z>(n));
        T.Score[static_cast<Z>(v)].resize(static_cast<Z>(n), 0);
    }
    auto status = [&](int32_t p) -> int32_t& { return T.Status[I(p)]; };
    auto label = [&](int32_t p) {
        return peaks.LabelCode.size() >= static_cast<Z>(p) ? peaks.LabelCode[I(p)] : 0;
    };
    auto heavy = [&](int32_t p) {
        return st.Heavy.size() >= static_cast<Z>(p) && st.Heavy[I(p)] != 0;
    };
    std::vector<int32_t> labels(peaks.LabelCode.begin(), peaks.LabelCode.end());
    labels.resize(static_cast<Z>(n), 0);
    for (int p = 1; p <= n; ++p)
        if (label(p) == kDeleted)
            RejectPeak(p);
    const int32_t L = st.HeavyPeakCount;
    for (const auto& sc : st.ShortContacts) {
        const int32_t a = sc[0], b = sc[1];
        if (a == b) {
            if (peaks.Weight[I(a)] >= 1.0f && labels[I(a)] != kDeleted)
                RejectPeak(a);
        } else if ((a > L) != (b > L)) {
            const int32_t x = a > L ? a : b;
            labels[I(x)] = kDeleted;
            if (peaks.LabelCode.size() >= static_cast<Z>(x))
                peaks.LabelCode[I(x)] = kDeleted;
            if (status(x) > 0)
                RejectPeak(x);
        }
    }
    if (recordCount > 0) {
        for (int p = 1; p <= n; ++p)
            if (!heavy(p) && T.Count[0][I(p)] > 0 && T.Count[1][I(p)] == 0 && status(p) > 0)
                RejectPeak(p);
        for (int k = static_cast<int>(T.Rings.size()) - 1; k >= 0; --k) {
            RingCentre& r = T.Rings[static_cast<Z>(k)];
            if (r.Centre <= 0 || r.Members.size() < 6)
                continue;
            for (int32_t member : r.Members)
                for (RingCentre& other : T.Rings)
                    if (other.Centre == member)
                        other.Centre = -other.Centre;
            if (status(r.Centre) > 0)
                RejectPeak(r.Centre);
        }
        // The weakest peak of each short contact, then of each height row
        // that still has rejected angles.
        std::size_t cursor = 0;
        const auto& rows = T.HeightRows;
        for (;;) {
            std::vector<int32_t> candidates;
            bool fromContact = false;
            while (cursor < st.ShortContacts.size()) {
                const auto& sc = st.ShortContacts[cursor++];
                if (status(sc[0]) < 0 || status(sc[1]) < 0)
                    continue;
                candidates = {sc[0], sc[1]};
                fromContact = true;
                break;
            }
            if (!fromContact) {
                for (std::size_t r = 0; r < rows.size() && candidates.empty(); ++r) {
                    const int first = mode < 4 ? rows[r][0] : 1, last = mode < 4 ? rows[r][1] : n;
                    for (int p = first; p <= last; ++p)
                        if (T.Count[0][I(p)] > 0 && peaks.Fixed[I(p)] == 0 && !heavy(p) &&
                            status(p) > 0)
                            candidates.push_back(p);
                }
                if (candidates.empty())
                    break;
            }
            int32_t choice = 0;
            if (candidates.size() == 1) {
                choice = candidates[0];
            } else {
                int64_t best = 0;
                for (int32_t c : candidates) {
                    if (status(c) <= 0)
                        continue;
                    if (choice == 0 || T.Score[1][I(c)] <= best) {
                        choice = c;
                        best = T.Score[1][I(c)];
                    }
                }
            }
            if (choice == 0 || status(choice) <= 0)
                continue;
            if (T.Count[0][I(choice)] == 1) {
                int32_t reading = choice;
                const int32_t w = ScanLength(choice);
                for (int32_t k = 0; k < w; ++k) {
                    const auto& list = T.Lists[0][I(reading)];
                    if (k >= static_cast<int32_t>(list.size()))
                        break;
                    const int32_t m = list[static_cast<Z>(k)];
                    if (m <= 0)
                        continue;
                    const AngleRecord& r = T.Records[static_cast<Z>(m - 1)];
                    std::vector<int32_t> others;
                    for (int32_t q : {r.Centre, r.A, r.B})
                        if (q != reading && others.size() < 2)
                            others.push_back(q);
                    if (others.size() < 2)
                        continue;
                    const int32_t s1 = status(others[0]), s2 = status(others[1]);
                    if ((s1 < 0 && s2 > 0) || (s2 < 0 && s1 > 0)) {
                        choice = s1 > 0 ? others[0] : others[1];
                    } else if (s1 < 0 && s2 < 0) {
                        choice = reading;
                    } else if (T.Count[0][I(others[0])] == 1 && T.Count[0][I(others[1])] == 1) {
                        int32_t best = reading;
                        if (T.Score[1][I(r.Centre)] < T.Score[1][I(best)])
                            best = r.Centre;
                        for (int32_t q : {r.A, r.B})
                            if (T.Score[1][I(q)] < T.Score[1][I(best)])
                                best = q;
                        choice = reading = best;
                    }
                }
            }
            if (status(choice) <= 0)
                break; // nothing left to reject: the loop would not move
            RejectPeak(-choice);
        }
        // Reinstatement.
        for (int p = 1; p <= n; ++p) {
            if (status(p) != -10000 && status(p) != -20000)
                continue;
            bool stays = false;
            const auto& list = T.Lists[0][I(p)];
            const int32_t w = ScanLength(p);
            for (int32_t k = 0;
                 k < std::min<int32_t>(w, static_cast<int32_t>(list.size())) && !stays; ++k) {
                const AngleRecord& r =
                    T.Records[static_cast<Z>(std::abs(list[static_cast<Z>(k)]) - 1)];
                int positive = 0;
                for (int32_t q : {r.Centre, r.A, r.B})
                    if (status(q) > 0)
                        ++positive;
                stays = positive == 2;
            }
            if (!stays)
                status(p) = 10000;
        }
    }
}

} // namespace vek
