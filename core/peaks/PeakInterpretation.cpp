#include "core/peaks/PeakInterpretation.h"
#include "core/peaks/ProjectionPlots.h"

#include "core/peaks/AngleSelection.h"
#include "core/peaks/FragmentGathering.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <queue>
#include <set>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ModelSets.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

PeakInterpretationState PeakInterpretation;

namespace {

constexpr int32_t kNoClass = -999999;
constexpr int kMaxNeighbours = 20;
constexpr int kMaxStoredImages = 200;

void Say(std::string_view text) {
    WriteListing(text);
}

int32_t SpeciesIndexOfCode(int32_t code) {
    const int32_t a = std::abs(code);
    return a > 9999 ? a / 10000 : a;
}

Vec3f ImageOf(int op, const Vec3f& x) {
    const Mat3i& r = SymmetryData.rot(op);
    const Vec3f& t = SymmetryData.trans(op);
    Vec3f y;
    for (int i = 1; i <= 3; ++i) {
        y(i) = static_cast<float>(r(i, 1)) * x(1) + static_cast<float>(r(i, 2)) * x(2) +
               static_cast<float>(r(i, 3)) * x(3) + t(i);
    }
    return y;
}

float Distance(const Vec3f& v) {
    float q = 0;
    return MetricLength(CrystalData.metricG, v, q);
}

int OperatorCount() {
    return std::max(1, std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions));
}

float ScatteringWeight(int s) {
    const CrystalDataBlock& c = CrystalData;
    if (c.radiationKind == 0)
        return static_cast<float>(c.speciesZ(s));
    return std::fabs(c.speciesValue(s));
}

float ReciprocalMultiplicity() {
    const SymmetryDataBlock& sd = SymmetryData;
    const int ops = std::max(1, sd.opCount);
    const int cen = std::max(1, sd.latticePointCount);
    return 1.0f / static_cast<float>(ops * cen * (sd.centro + 1));
}

void SetWindows(PeakInterpretationState& st) {
    const int g = static_cast<int>(st.Classes.size());
    st.T1.assign(static_cast<std::size_t>(g * g), 0.0f);
    st.T2.assign(static_cast<std::size_t>(g * g), 0.0f);
    for (int a = 1; a <= g; ++a) {
        for (int b = 1; b <= g; ++b) {
            const SpeciesClass& ca = st.Classes[static_cast<std::size_t>(a - 1)];
            const SpeciesClass& cb = st.Classes[static_cast<std::size_t>(b - 1)];
            const float t1 = std::max(0.8f, ca.Rmin + cb.Rmin - 0.35f);
            const float t2 = std::max(t1, ca.Rmax + cb.Rmax + 0.41f);
            st.T1[static_cast<std::size_t>((a - 1) * g + b - 1)] = t1;
            st.T2[static_cast<std::size_t>((a - 1) * g + b - 1)] = t2;
        }
    }
}

// Class table: the row of class g for a given record range.
SpeciesClass MakeClass(int firstRecord, int lastRecord, int firstPeak, int lastPeak, int kind) {
    SpeciesClass c;
    c.FirstRecord = firstRecord;
    c.LastRecord = lastRecord;
    c.FirstPeak = firstPeak;
    c.LastPeak = lastPeak;
    c.Kind = kind;
    return c;
}

} // namespace

void PeakList::Resize(int n) {
    const auto m = static_cast<std::size_t>(std::max(0, n));
    Position.resize(m);
    Height.resize(m, 0.0f);
    Weight.resize(m, 0.0f);
    SpeciesCode.resize(m, 0);
    Fixed.resize(m, 0);
    LabelCode.resize(m, 0);
    MovedBy.resize(m, 0);
    if (BondList.empty())
        BondList.push_back(0);
}

float PeakInterpretationState::WindowT1(int g, int h) const {
    const int n = static_cast<int>(Classes.size());
    return T1[static_cast<std::size_t>((g - 1) * n + h - 1)];
}
float PeakInterpretationState::WindowT2(int g, int h) const {
    const int n = static_cast<int>(Classes.size());
    return T2[static_cast<std::size_t>((g - 1) * n + h - 1)];
}
void PeakInterpretationState::Reset() {
    *this = PeakInterpretationState{};
}

void ReduceToCentralCell(Vec3f& v, Vec3f& t) {
    for (int i = 1; i <= 3; ++i) {
        t(i) = 0.0f;
        while (std::fabs(v(i)) > 0.5f) {
            const float s = v(i) > 0.0f ? 1.0f : -1.0f;
            v(i) -= s;
            t(i) += s;
        }
    }
}

int32_t TranslationCode(const Vec3f& t) {
    const auto c = [&](int i) { return static_cast<int32_t>(std::lround(t(i))) + 5; };
    return 100 * c(1) + 10 * c(2) + c(3);
}

int32_t BondListFlag(const std::vector<int32_t>& bonds, int32_t i, int32_t j) {
    if (bonds.empty())
        return 0;
    const int32_t lo = std::min(i, j), hi = std::max(i, j);
    const int32_t n = bonds[0];
    int32_t flag = 0;
    for (int32_t k = 1; k <= n && static_cast<std::size_t>(3 * k) < bonds.size(); ++k) {
        const auto e = static_cast<std::size_t>(3 * k - 2);
        if (bonds[e] == lo && bonds[e + 1] == hi)
            flag = bonds[e + 2];
    }
    return flag;
}

int32_t SpeciesOfLabel(int32_t label) {
    if (label == kNoClass)
        return 0;
    const int32_t r = SpeciesIndexOfCode(label);
    if (r < 1 || r > CrystalData.nSpecies)
        return 0;
    return SpeciesHeaviestFirst()[static_cast<std::size_t>(r)];
}

void UnitCellContentCheck(const PeakList& peaks) {
    PeakInterpretationState& st = PeakInterpretation;
    const CrystalDataBlock& c = CrystalData;
    const int n = peaks.Count();
    const int ns = c.nSpecies;
    const float mu = ReciprocalMultiplicity();
    st.Records.clear();
    st.HeavyRecords = 0;
    float rmin = 1e9f, rmax = 0.0f, sum = 0.0f;
    int used = 0;
    // Records heaviest first by atomic number (the content keeps its written
    // order); with the hydrogen switch the lightest record, hydrogen, is left out.
    const std::vector<int> order = SpeciesHeaviestFirst();
    const int lastRecord = ns - st.HydrogenSwitch;
    for (int k = 1; k <= lastRecord; ++k) {
        const int s = order[static_cast<std::size_t>(k)];
        SpeciesRecord r;
        r.Expected = static_cast<float>(c.speciesInCell(s)) * mu;
        r.Radius = c.speciesCovRadius(s);
        r.Weight = ScatteringWeight(s);
        r.Species = s;
        r.Kind = r.Weight > 18.0f ? 1 : 2;
        r.Symbol = c.speciesSymbol(s).substr(0, 2);
        if (c.radiationKind == 0 && r.Weight >= 11.0f)
            ++st.HeavyRecords;
        rmin = std::min(rmin, r.Radius);
        rmax = std::max(rmax, r.Radius);
        const float before = sum;
        sum += r.Expected;
        st.Records.push_back(r);
        if (std::lround(sum) >= n && k != lastRecord) {
            st.Records.back().Expected = static_cast<float>(n) - before;
            used = static_cast<int>(st.Records.size());
            break;
        }
    }
    if (used == 0)
        used = static_cast<int>(st.Records.size());
    st.RecordsInUse = used;
    st.HeavyRecords = std::min(st.HeavyRecords, used);
    if (st.Records.empty()) {
        rmin = rmax = 0.77f;
    }
    st.ShortLimit2 = (2.0f * rmin - 0.35f) * (2.0f * rmin - 0.35f);
    st.BondLimit2 = (2.0f * rmax + 0.41f) * (2.0f * rmax + 0.41f);
    const int hn = st.HeavyRecords;
    for (int k = 1; k <= used; ++k) {
        SpeciesRecord& r = st.Records[static_cast<std::size_t>(k - 1)];
        if (k <= hn)
            r.Ratio =
                k < used ? r.Weight / st.Records[static_cast<std::size_t>(k)].Weight : r.Weight;
        r.Shortest = std::max(0.8f, rmin + r.Radius - 0.35f);
        r.Longest = std::max(r.Shortest, r.Radius + rmax + 0.41f);
    }

    // Division into classes where a step in scattering power meets a drop in height.
    st.Classes.clear();
    const auto h = [&](int p) { return peaks.Height[static_cast<std::size_t>(p - 1)]; };
    int firstRecord = 1, firstPeak = 1;
    bool divisionEnded = false, lastClosed = false;
    std::vector<int> np(static_cast<std::size_t>(hn + 1), n);
    std::vector<float> expected(static_cast<std::size_t>(hn + 1), 0.0f);
    float cum = 0.0f;
    for (int k = 1; k <= hn && !divisionEnded && n > 0; ++k) {
        const SpeciesRecord& r = st.Records[static_cast<std::size_t>(k - 1)];
        cum += r.Expected;
        float q = 0.0f;
        int npk = n;
        for (int p = 1; p <= n; ++p) {
            q += peaks.Weight[static_cast<std::size_t>(p - 1)];
            if (q >= cum) {
                npk = p;
                break;
            }
        }
        np[static_cast<std::size_t>(k)] = npk;
        lastClosed = false;
        if (r.Ratio < 1.35f || n < 2)
            continue;
        const int npp = std::min(npk, n);
        const float e = 0.222f * r.Ratio + 1.167f;
        expected[static_cast<std::size_t>(k)] = e;
        const int m = npk >= n ? n - 1 : npp;
        const float o = h(m + 1) > 0.0f ? h(m) / h(m + 1) : 0.0f;
        if (o < e)
            continue;
        int last = npp;
        if (npp < firstPeak) {
            last = firstPeak;
            if (st.DetailLevel > 1)
                Say(" Possible error in the unit cell content");
        }
        st.Classes.push_back(MakeClass(firstRecord, k, firstPeak, last, 1));
        lastClosed = true;
        if (last >= n) {
            divisionEnded = true;
        } else {
            firstRecord = k + 1;
            firstPeak = npp + 1;
        }
    }
    if (divisionEnded) {
        const int g = static_cast<int>(st.Classes.size());
        st.RecordsInUse = std::max(st.RecordsInUse, g);
        st.HeavyRecords = std::max(st.HeavyRecords, g);
        if (st.RecordsInUse > st.HeavyRecords) {
            st.Classes.back().Kind = 2;
            st.Classes.back().LastRecord = st.RecordsInUse;
        }
    } else if (lastClosed || hn == 0) {
        if (firstPeak <= n || st.Classes.empty())
            st.Classes.push_back(
                MakeClass(std::min(firstRecord, used), used, firstPeak, std::max(n, 1), 2));
    } else {
        // The heavy records after the last drop stay undetermined ("any"),
        // the light records take the remaining peaks.
        const int npLast = std::max(np[static_cast<std::size_t>(hn)], firstPeak);
        if (hn >= used || npLast >= n) {
            st.Classes.push_back(MakeClass(firstRecord, used, firstPeak, std::max(n, 1), 3));
        } else {
            st.Classes.push_back(MakeClass(firstRecord, hn, firstPeak, npLast, 3));
            st.Classes.push_back(MakeClass(hn + 1, used, npLast + 1, n, 2));
        }
    }
    if (c.radiationKind != 0) {
        for (SpeciesClass& g : st.Classes) {
            for (int k = g.FirstRecord; k <= g.LastRecord; ++k)
                if (st.Records[static_cast<std::size_t>(k - 1)].Weight > 18.0f)
                    g.Kind = 1;
        }
    }
    st.PeakClass.assign(static_cast<std::size_t>(n), 1);
    st.Heavy.assign(static_cast<std::size_t>(n), 0);
    int lastHeavyPeak = 1;
    for (std::size_t g = 0; g < st.Classes.size(); ++g) {
        SpeciesClass& cl = st.Classes[g];
        cl.Rmin = 1e9f;
        cl.Rmax = 0.0f;
        for (int k = cl.FirstRecord; k <= cl.LastRecord; ++k) {
            if (k < 1 || k > static_cast<int>(st.Records.size()))
                continue;
            cl.Rmin = std::min(cl.Rmin, st.Records[static_cast<std::size_t>(k - 1)].Radius);
            cl.Rmax = std::max(cl.Rmax, st.Records[static_cast<std::size_t>(k - 1)].Radius);
        }
        if (cl.Rmin > cl.Rmax)
            cl.Rmin = cl.Rmax = 0.77f;
        if (cl.Kind == 1)
            lastHeavyPeak = cl.LastPeak;
        for (int p = cl.FirstPeak; p <= std::min(cl.LastPeak, n); ++p)
            st.PeakClass[static_cast<std::size_t>(p - 1)] = static_cast<int32_t>(g + 1);
    }
    st.HeavyPeakCount = lastHeavyPeak;
    for (int p = 1; p <= std::min(lastHeavyPeak, n); ++p)
        st.Heavy[static_cast<std::size_t>(p - 1)] = 1;
    SetWindows(st);
}

void GivenPeaksCheck(const PeakList& peaks) {
    PeakInterpretationState& st = PeakInterpretation;
    const CrystalDataBlock& c = CrystalData;
    const int n = peaks.Count();
    st.Records.clear();
    st.Classes.clear();
    st.PeakClass.assign(static_cast<std::size_t>(n), 0);
    st.Heavy.assign(static_cast<std::size_t>(n), 0);
    st.HeavyRecords = 0;
    st.HeavyPeakCount = 0;
    const float r = peaks.RFactor;
    const float base = (r > 0.0f && r < 0.15f) ? 0.54f : 0.35f;
    float rmin = 1e9f, rmax = 0.0f;
    std::vector<int> classSpecies;
    const std::vector<int> order = SpeciesHeaviestFirst();
    for (int k = 1; k <= c.nSpecies; ++k) {
        const int s = order[static_cast<std::size_t>(k)];
        SpeciesRecord rec;
        int members = 0;
        const int g = static_cast<int>(st.Classes.size()) + 1;
        for (int p = 1; p <= n; ++p) {
            if (SpeciesIndexOfCode(peaks.SpeciesCode[static_cast<std::size_t>(p - 1)]) != s)
                continue;
            ++members;
            st.PeakClass[static_cast<std::size_t>(p - 1)] = g;
            if (c.speciesZ(s) > 17) {
                st.Heavy[static_cast<std::size_t>(p - 1)] = 1;
                ++st.HeavyPeakCount;
            }
            rec.Expected += peaks.Weight[static_cast<std::size_t>(p - 1)];
        }
        if (members == 0)
            continue;
        rec.Radius = c.speciesCovRadius(s);
        rec.Weight = ScatteringWeight(s);
        rec.Species = s;
        rec.Kind = rec.Weight > 18.0f ? 1 : 2;
        rec.Symbol = c.speciesSymbol(s).substr(0, 2);
        if (c.radiationKind == 0 && c.speciesZ(s) > 10)
            ++st.HeavyRecords;
        rmin = std::min(rmin, rec.Radius);
        rmax = std::max(rmax, rec.Radius);
        st.Records.push_back(rec);
        SpeciesClass cl = MakeClass(g, g, 1, n, rec.Kind);
        cl.Rmin = cl.Rmax = rec.Radius;
        st.Classes.push_back(cl);
        classSpecies.push_back(s);
    }
    st.RecordsInUse = c.nSpecies - st.HydrogenSwitch;
    if (st.Classes.empty()) {
        Say(" Given peaks cannot be recognized ");
        st.Classes.push_back(MakeClass(1, 1, 1, n, 2));
        st.Classes.back().Rmin = st.Classes.back().Rmax = 0.77f;
        SpeciesRecord rec;
        rec.Radius = 0.77f;
        st.Records.push_back(rec);
        rmin = rmax = 0.77f;
        classSpecies.push_back(0);
    }
    const int g = static_cast<int>(st.Classes.size());
    for (int p = 1; p <= n; ++p)
        if (st.PeakClass[static_cast<std::size_t>(p - 1)] == 0)
            st.PeakClass[static_cast<std::size_t>(p - 1)] = g;
    st.ShortLimit2 = (2.0f * rmin - base) * (2.0f * rmin - base);
    st.BondLimit2 = (2.0f * rmax + 0.41f) * (2.0f * rmax + 0.41f);
    SetWindows(st);
    for (int a = 1; a <= g; ++a) {
        SpeciesRecord& rec = st.Records[static_cast<std::size_t>(a - 1)];
        rec.Shortest = 1000.0f;
        rec.Longest = 0.0f;
        for (int b = 1; b <= g; ++b) {
            const int sa = classSpecies[static_cast<std::size_t>(a - 1)],
                      sb = classSpecies[static_cast<std::size_t>(b - 1)];
            if (sa > 0 && sb > 0) {
                st.T1[static_cast<std::size_t>((a - 1) * g + b - 1)] = c.BondMin(sa, sb);
                st.T2[static_cast<std::size_t>((a - 1) * g + b - 1)] = c.BondMax(sa, sb);
            }
            rec.Shortest = std::min(rec.Shortest, st.WindowT1(a, b));
            rec.Longest = std::max(rec.Longest, st.WindowT2(a, b));
        }
    }
}

void SearchPeakContacts(const PeakList& peaks) {
    PeakInterpretationState& st = PeakInterpretation;
    const int n = peaks.Count();
    const int nop = OperatorCount();
    const float limit = std::max(2.4f, std::sqrt(std::max(5.76f, st.BondLimit2)));
    const float tol = st.Mode >= 4 ? 0.02f : 0.001f;
    const float shortAbs = 0.9f * std::sqrt(st.ShortLimit2);
    std::vector<PeakContact> raw;
    st.ContactsDropped = 0;
    for (int e = 1; e <= n; ++e) {
        const auto ei = static_cast<std::size_t>(e - 1);
        const bool fixed = peaks.Fixed[ei] != 0;
        const int ce = std::max(1, st.PeakClass[ei]);
        const std::size_t firstOfE = raw.size();
        std::vector<Vec3f> stored;
        for (int op = 1; op <= (fixed ? 1 : nop); ++op) {
            const Vec3f image = ImageOf(op, peaks.Position[ei]);
            if (op > 1) {
                bool seen = false;
                for (const Vec3f& s : stored) {
                    Vec3f d = image - s, t;
                    ReduceToCentralCell(d, t);
                    if (Distance(d) < 0.2f) {
                        seen = true;
                        break;
                    }
                }
                if (seen)
                    continue;
            }
            if (static_cast<int>(stored.size()) < kMaxStoredImages)
                stored.push_back(image);
            for (int q = 1; q <= n; ++q) {
                const auto qi = static_cast<std::size_t>(q - 1);
                const int cq = std::max(1, st.PeakClass[qi]);
                Vec3f v = peaks.Position[qi] - image, t;
                if (!fixed)
                    ReduceToCentralCell(v, t);
                const int32_t code = op * 1000 + TranslationCode(t);
                const float d = Distance(v);
                const int32_t flag = st.FixedCount > 0 ? BondListFlag(peaks.BondList, e, q) : 0;
                int32_t cls = 0;
                if (flag == 2) {
                    cls = 2;
                } else {
                    if (d > limit)
                        continue;
                    const float t1 = st.WindowT1(ce, cq), t2 = st.WindowT2(ce, cq);
                    if (d <= 0.9f * t1 + 0.5f * static_cast<float>(flag) || d <= shortAbs) {
                        if (q == e && d < 0.2f)
                            continue;
                        cls = -1;
                    } else if (d - (t1 - 0.5f * static_cast<float>(flag)) <= -tol) {
                        cls = 1;
                    } else if (d - (t2 + 0.5f * static_cast<float>(flag)) < tol) {
                        cls = 2;
                    } else {
                        cls = 1;
                    }
                    if (cls == 1 && flag == 0)
                        continue;
                }
                for (int i = 1; i <= 3; ++i)
                    if (std::fabs(v(i)) < 1e-10f)
                        v(i) = v(i) < 0.0f ? -1e-10f : 1e-10f;
                if (static_cast<int>(raw.size() - firstOfE) > st.ContactLimit) {
                    ++st.ContactsDropped;
                    break;
                }
                raw.push_back(PeakContact{q, e, cls, d, v, code});
            }
        }
    }
    std::stable_sort(raw.begin(), raw.end(),
                     [](const PeakContact& a, const PeakContact& b) { return a.P < b.P; });
    st.Contacts.clear();
    st.ShortContacts.clear();
    st.Neighbours.assign(static_cast<std::size_t>(n), {});
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t j = i;
        while (j < raw.size() && raw[j].P == raw[i].P)
            ++j;
        const std::size_t keep = std::min<std::size_t>(j - i, kMaxNeighbours);
        st.ContactsDropped += static_cast<int32_t>(j - i - keep);
        std::stable_sort(raw.begin() + static_cast<std::ptrdiff_t>(i),
                         raw.begin() + static_cast<std::ptrdiff_t>(i + keep),
                         [](const PeakContact& a, const PeakContact& b) { return a.O < b.O; });
        auto& list = st.Neighbours[static_cast<std::size_t>(raw[i].P - 1)];
        for (std::size_t k = i; k < i + keep; ++k) {
            st.Contacts.push_back(raw[k]);
            const auto number = static_cast<int32_t>(st.Contacts.size());
            list.push_back(raw[k].Class == -1 ? -number : number);
            if (raw[k].Class == -1)
                st.ShortContacts.push_back({raw[k].P, raw[k].O, number});
        }
        i = j;
    }
}

namespace {

std::string SymbolText(const std::string& symbol) {
    std::string t = symbol.substr(0, 2);
    t.resize(2, ' ');
    t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    return t;
}

} // namespace

void ListSpeciesRecords(bool withAngles) {
    const PeakInterpretationState& st = PeakInterpretation;
    if (st.DetailLevel <= 1)
        return;
    const int unit = UnitNumbers.Output;
    const bool xrays = CrystalData.radiationKind == 0;
    if (!withAngles) {
        WriteFormatted(
            unit,
            xrays ? "(/,1X,'Assumed atomic parameters and limits for',' interatomic bonds "
                    "',/,16X,'   (interspecies and intraspecies)',/,/,23X,'distances',7X,'  atomic "
                    " ',/,1X,'type',3X,'radius',4X,'minimum   maximum',4X,'  number',/)"
                  : "(/,1X,'Assumed atomic parameters and limits for',' interatomic bonds',/,16X,' "
                    "  (interspecies and intraspecies)',/,/,23X,'distances',7X,' effective "
                    "',/,1X,'type',3X,'radius',4X,'minimum   maximum',4X,'  lenght',/)",
            {});
    } else
        WriteFormatted(
            unit,
            xrays
                ? "(/,1X,'Assumed atomic parameters and limits for',' interatomic bonds and "
                  "angles',/,16X,"
                  "'   (interspecies and intraspecies)',/,/,23X,'distances',12X,'angles',7X,'  "
                  "atomic  ',/,1X,"
                  "'type',3X,'radius',4X,'minimum   maximum',4X,'minimum  maximum',4X,'number',/)"
                : "(/,1X,'Assumed atomic parameters and limits for',' interatomic bonds and "
                  "angles',/,16X,"
                  "'   (interspecies and intraspecies)',/,/,23X,'distances',12X,'angles',7X,' "
                  "effective ',/,1X,"
                  "'type',3X,'radius',4X,'minimum   maximum',4X,'minimum  maximum',4X,'lenght',/)",
            {});
    const int last = st.Mode <= 3 ? CrystalData.nSpecies - st.HydrogenSwitch
                                  : static_cast<int>(st.Classes.size());
    for (int k = 1; k <= std::min(last, static_cast<int>(st.Records.size())); ++k) {
        const SpeciesRecord& r = st.Records[static_cast<std::size_t>(k - 1)];
        if (r.Expected <= 0.0f)
            continue;
        const int kind = std::clamp(r.Kind, 1, 3) - 1;
        if (!withAngles) {
            if (xrays)
                WriteFormatted(unit, "(2X,A2,F9.3,1X,2F10.2,1X,I10,8X,A2)",
                               {SymbolText(r.Symbol), r.Radius, r.Shortest, r.Longest,
                                static_cast<int>(std::lround(r.Weight))});
            else
                WriteFormatted(unit, "(2X,A2,F9.3,1X,2F10.2,1X,F10.3,8X,A2)",
                               {SymbolText(r.Symbol), r.Radius, r.Shortest, r.Longest, r.Weight});
        } else if (xrays) {
            WriteFormatted(unit, "(2X,A2,F9.3,1X,2F10.2,1X,2F10.2,I10,8X,A2)",
                           {SymbolText(r.Symbol), r.Radius, r.Shortest, r.Longest,
                            st.AngleMin[kind], st.AngleMax[kind],
                            static_cast<int>(std::lround(r.Weight))});
        } else {
            WriteFormatted(unit, "(2X,A2,F9.3,1X,2F10.2,1X,2F10.2,F10.3,8X,A2)",
                           {SymbolText(r.Symbol), r.Radius, r.Shortest, r.Longest,
                            st.AngleMin[kind], st.AngleMax[kind], r.Weight});
        }
    }
}

void ListSpeciesClasses(bool withAngles) {
    const PeakInterpretationState& st = PeakInterpretation;
    if (st.DetailLevel <= (withAngles ? 2 : 1))
        return;
    const int unit = UnitNumbers.Output;
    const int g = static_cast<int>(st.Classes.size());
    WriteFormatted(unit, "(' ')", {});
    WriteFormatted(unit, "(' ')", {});
    WriteListing(" Tentative of peak labelling in terms of atomic species");
    if (withAngles) {
        WriteFormatted(
            unit, "(/,'  group',3X,'   peaks',3X,'   possible    ',3X,' species',3X,'  range of ')",
            {});
        WriteFormatted(
            unit, "(' number',3X,'included',2X,'chemical species',3X,'assigned',3X,'bond angles')",
            {});
    } else {
        WriteFormatted(unit, "(/,'  group',3X,'   peaks',3X,'   possible    ',3X,' species')", {});
        WriteFormatted(unit, "(' number',3X,'included',2X,'chemical species',3X,'assigned')", {});
    }
    const auto symbolOf = [&](int k) {
        return k >= 1 && k <= static_cast<int>(st.Records.size())
                   ? SymbolText(st.Records[static_cast<std::size_t>(k - 1)].Symbol)
                   : std::string("  ");
    };
    for (int c = 1; c <= g; ++c) {
        const SpeciesClass& cl = st.Classes[static_cast<std::size_t>(c - 1)];
        const int members =
            static_cast<int>(std::count(st.PeakClass.begin(), st.PeakClass.end(), c));
        const int first = st.Mode <= 3 ? cl.FirstRecord : c;
        const int lastRecord = st.Mode <= 3 ? cl.LastRecord : c;
        std::string possible;
        if (cl.Kind == 3) {
            possible = "    any        ";
        } else {
            // At most five symbols fit the column.
            for (int k = lastRecord; k >= first && possible.size() < 15; --k)
                possible += symbolOf(k) + " ";
        }
        possible.resize(15, ' ');
        const int kind = std::clamp(cl.Kind, 1, 3) - 1;
        if (withAngles)
            WriteFormatted(
                unit, "(1X,I4,4X,3X,I6,4X,A15,3X,2X,A2,3X,4X,F4.0,' - ',F4.0)",
                {c, members, possible, symbolOf(lastRecord), st.AngleMin[kind], st.AngleMax[kind]});
        else
            WriteFormatted(unit, "(1X,I4,4X,3X,I6,4X,A15,3X,2X,A2,3X,4X,F4.0,' - ',F4.0)",
                           {c, members, possible, symbolOf(lastRecord)});
    }
    WriteFormatted(unit, "(/,' range of bond distances used to build fragments')", {});
    for (int b = 1; b <= g; b += 4) {
        const int e = std::min(g, b + 3);
        std::vector<FortranValue> head;
        for (int c = b; c <= e; ++c) {
            head.emplace_back(" group");
            head.emplace_back(c);
        }
        WriteFormatted(unit, "(3X,'group',4X,8(A6,I2,7X))", head);
        for (int r = 1; r <= e; ++r) {
            std::vector<FortranValue> cells;
            for (int c = b; c <= e; ++c) {
                cells.emplace_back(c >= r ? FortranWrite("(2X,'(',F5.2,'-',F5.2,')')",
                                                         {st.WindowT1(r, c), st.WindowT2(r, c)})
                                          : std::string(15, ' '));
            }
            std::vector<FortranValue> line{r};
            line.insert(line.end(), cells.begin(), cells.end());
            WriteFormatted(unit, "(2X,I4,2X,8A15)", line);
        }
    }
}

void ListAcceptedDistances() {
    const PeakInterpretationState& st = PeakInterpretation;
    if (st.DetailLevel <= 1)
        return;
    for (std::size_t p = 0; p < st.Neighbours.size(); ++p) {
        const auto& list = st.Neighbours[p];
        if (list.empty())
            continue;
        std::vector<FortranValue> row;
        bool first = true;
        const auto flush = [&]() {
            if (first) {
                std::vector<FortranValue> line{static_cast<int>(p + 1)};
                line.insert(line.end(), row.begin(), row.end());
                WriteFormatted(UnitNumbers.Output, "(I4,')',4(I5,'(',I6,')',F6.2))", line);
            } else {
                WriteFormatted(UnitNumbers.Output, "(5X,4(I5,'(',I6,')',F6.2))", row);
            }
            first = false;
            row.clear();
        };
        for (int32_t number : list) {
            const PeakContact& c = st.Contacts[static_cast<std::size_t>(std::abs(number) - 1)];
            row.emplace_back(static_cast<int>(c.O));
            row.emplace_back(static_cast<int>(c.SymmetryCode));
            row.emplace_back(c.D);
            if (row.size() == 12)
                flush();
        }
        if (!row.empty())
            flush();
    }
}

void BuildFragmentsWithMoves(PeakList& peaks, std::vector<int32_t>& newBonds,
                             const std::vector<int32_t>& selection) {
    PeakInterpretationState& st = PeakInterpretation;
    const int n = peaks.Count();
    const int nop = OperatorCount();
    std::vector<int32_t>& status = st.FragmentCode;
    // The statuses of the angle-based selection: 10000 accepted, negative
    // rejected.
    status.assign(static_cast<std::size_t>(n), 10000);
    for (std::size_t p = 0; p < std::min(selection.size(), status.size()); ++p)
        status[p] = selection[p];
    std::vector<int> state(static_cast<std::size_t>(n), 0);
    st.Linked.assign(static_cast<std::size_t>(n), {});
    // Connection records: neighbour count, fragment, then (code, length in
    // milli-angstrom) for at most M neighbours.
    const int32_t capacity =
        std::max<int32_t>(1, BuildSizes.BuildNeighbourMax > 0 ? BuildSizes.BuildNeighbourMax : st.ContactLimit);
    st.Connections.assign(static_cast<std::size_t>(n),
                          std::vector<int32_t>(2 * static_cast<std::size_t>(capacity) + 2, 0));
    // Kept contacts per peak: the first LC positive entries of the
    // neighbour table (two hydrogen peaks excepted); bonds take part.
    std::vector<std::vector<int32_t>> kept(static_cast<std::size_t>(n));
    const auto lastClass = static_cast<int32_t>(st.Classes.size());
    for (int p = 1; p <= n; ++p) {
        const auto pi = static_cast<std::size_t>(p - 1);
        int retained = 0;
        for (int32_t& number : st.Neighbours[pi]) {
            if (number <= 0)
                continue;
            const PeakContact& c = st.Contacts[static_cast<std::size_t>(number - 1)];
            if (st.HydrogenSwitch == 1 && st.PeakClass[pi] == lastClass &&
                st.PeakClass[static_cast<std::size_t>(c.O - 1)] == lastClass)
                continue;
            if (retained >= st.ContactLimit) {
                number = -number;
                ++st.ContactsDropped;
                continue;
            }
            ++retained;
            if (c.Class == 2)
                kept[pi].push_back(number);
        }
    }
    const auto hasSpecies = [&](std::size_t q) {
        return peaks.SpeciesCode[q] > 0 ||
               (peaks.SpeciesCode[q] == 0 && peaks.LabelCode[q] != kNoClass);
    };
    std::vector<int32_t> pairs;
    int32_t f = 0;
    const auto expand = [&](int32_t i) {
        const auto ii = static_cast<std::size_t>(i - 1);
        const int32_t fi = FragmentOfCode(status[ii]) % 10000;
        const Vec3f p = peaks.Position[ii];
        std::vector<std::pair<int32_t, float>> entries;
        for (int32_t number : kept[ii]) {
            const PeakContact& c = st.Contacts[static_cast<std::size_t>(number - 1)];
            const int32_t q = c.O;
            const auto qi = static_cast<std::size_t>(q - 1);
            if (q <= 0 || status[qi] <= 0)
                continue;
            bool listed = false;
            if (state[qi] == 0) {
                state[qi] = 2;
                status[qi] = 30000 + fi;
                if (peaks.Fixed[qi] != 0) {
                    listed = true;
                } else {
                    for (int op = 1; op <= nop && !listed; ++op) {
                        const Vec3f y = ImageOf(op, peaks.Position[qi]);
                        Vec3f v = p - y, t;
                        ReduceToCentralCell(v, t);
                        if (std::fabs(Distance(v) - c.D) < 0.01f) {
                            peaks.Position[qi] = y + t;
                            if (qi < peaks.MovedBy.size())
                                peaks.MovedBy[qi] = op;
                            listed = true;
                        }
                    }
                    if (!hasSpecies(qi))
                        status[qi] = -status[qi];
                }
            } else {
                listed = std::fabs(Distance(p - peaks.Position[qi]) - c.D) <= 0.01f;
            }
            if (listed && hasSpecies(qi))
                entries.emplace_back(q, c.D);
        }
        // The record's entries after the peak itself, at most M of them.
        if (entries.size() > static_cast<std::size_t>(capacity))
            entries.resize(static_cast<std::size_t>(capacity));
        std::vector<int32_t>& record = st.Connections[ii];
        record[0] = static_cast<int32_t>(entries.size());
        record[1] = f;
        if (entries.empty()) {
            state[ii] = 3;
            if (status[ii] > 0)
                status[ii] = -status[ii];
            return;
        }
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const int32_t q = entries[e].first;
            st.Linked[ii].push_back(entries[e]);
            // k: earlier occurrences of q, the peak itself being the first entry.
            int32_t earlier = 0;
            for (std::size_t m = 0; m < e; ++m)
                earlier += entries[m].first == q ? 1 : 0;
            record[2 + 2 * e] = q * 100 + earlier + (q == i ? 1 : 0);
            record[3 + 2 * e] = static_cast<int32_t>(std::lround(1000.0 * static_cast<double>(entries[e].second)));
            if (i <= q && earlier == 0) {
                const int32_t flag = st.FixedCount > 0 ? BondListFlag(peaks.BondList, i, q) : 0;
                pairs.insert(pairs.end(), {i, q, flag});
            }
        }
    };
    for (;;) {
        ++f;
        int32_t seed = 0;
        for (const bool fixedPass : {true, false}) {
            for (int p = 1; p <= n && seed == 0; ++p) {
                const auto pi = static_cast<std::size_t>(p - 1);
                if ((peaks.Fixed[pi] != 0) != fixedPass || status[pi] != 10000 || state[pi] != 0)
                    continue;
                if (kept[pi].empty()) {
                    state[pi] = 3;
                    status[pi] = -(30000 + f);
                    ++f;
                    continue;
                }
                seed = p;
            }
            if (seed != 0)
                break;
        }
        if (seed != 0) {
            const auto si = static_cast<std::size_t>(seed - 1);
            status[si] = 30000 + f;
            state[si] = 2;
            for (;;) {
                int32_t next = 0;
                for (int p = 1; p <= n && next == 0; ++p)
                    if (state[static_cast<std::size_t>(p - 1)] == 2)
                        next = p;
                if (next == 0)
                    break;
                state[static_cast<std::size_t>(next - 1)] = 3;
                expand(next);
            }
        }
        bool carried = false;
        for (int32_t code : status)
            carried = carried || code == 30000 + f;
        if (seed == 0 || !carried)
            --f;
        bool more = false;
        for (int p = 1; p <= n; ++p)
            more = more || (state[static_cast<std::size_t>(p - 1)] == 0 &&
                            status[static_cast<std::size_t>(p - 1)] > 0);
        if (!more)
            break;
    }
    for (int p = 1; p <= n; ++p) {
        const auto pi = static_cast<std::size_t>(p - 1);
        if (state[pi] == 0 && std::abs(status[pi]) >= 10000) {
            ++f;
            status[pi] = std::abs(status[pi]) == 10000 ? -(30000 + f) : -std::abs(status[pi]);
            st.Connections[pi][0] = 0;
        }
    }
    st.FragmentCount = f;
    st.FragmentPeakCount.assign(static_cast<std::size_t>(f), 0);
    for (int32_t code : status)
        if (code > 0 && FragmentOfCode(code) >= 1 && FragmentOfCode(code) <= f)
            ++st.FragmentPeakCount[static_cast<std::size_t>(FragmentOfCode(code) - 1)];
    newBonds.assign(1, static_cast<int32_t>(pairs.size() / 3));
    newBonds.insert(newBonds.end(), pairs.begin(), pairs.end());
}

namespace {

void SortBondList(std::vector<int32_t>& bonds) {
    if (bonds.empty()) {
        bonds.push_back(0);
        return;
    }
    const int32_t n = bonds[0];
    struct Pair {
        int32_t a, b, f;
    };
    std::vector<Pair> v;
    for (int32_t k = 1; k <= n && static_cast<std::size_t>(3 * k) < bonds.size(); ++k) {
        const auto e = static_cast<std::size_t>(3 * k - 2);
        v.push_back(
            {std::min(bonds[e], bonds[e + 1]), std::max(bonds[e], bonds[e + 1]), bonds[e + 2]});
    }
    std::stable_sort(v.begin(), v.end(), [](const Pair& x, const Pair& y) { return x.a < y.a; });
    bonds.assign(1, static_cast<int32_t>(v.size()));
    for (const Pair& p : v)
        bonds.insert(bonds.end(), {p.a, p.b, p.f});
}

} // namespace

void CheckOxygenCoordination(PeakList& peaks, int32_t newBondCount) {
    const PeakInterpretationState& st = PeakInterpretation;
    const CrystalDataBlock& c = CrystalData;
    const int ns = c.nSpecies;
    if (newBondCount <= 0 || ns == 0)
        return;
    int last[10] = {};
    for (int s = 1; s <= ns; ++s)
        if (c.speciesZ(s) >= 5 && c.speciesZ(s) <= 9)
            last[c.speciesZ(s)] = s;
    const int oxygen = last[8];
    if (oxygen == 0)
        return;
    int replacement = 0;
    for (const int z : {6, 7, 5, 9})
        if (replacement == 0)
            replacement = last[z];
    for (int j = 1; j <= peaks.Count(); ++j) {
        const auto ji = static_cast<std::size_t>(j - 1);
        if (SpeciesIndexOfCode(peaks.SpeciesCode[ji]) != oxygen)
            continue;
        if (ji >= st.Linked.size() || st.Linked[ji].size() <= 2 || peaks.LabelCode[ji] <= 0)
            continue;
        if (replacement > 0) {
            peaks.LabelCode[ji] = SpeciesRanks()[static_cast<std::size_t>(replacement)] * 10000 +
                                  peaks.LabelCode[ji] % 10000;
        } else if (st.DetailLevel > 2) {
            WriteListing(" Warning!! Atom #" + FormatI(j, 3) +
                         " is bonded to more than two atoms: cannot be an oxigen. ");
        }
    }
}

void CompleteOxygenContent(PeakList& peaks) {
    PeakInterpretationState& st = PeakInterpretation;
    const CrystalDataBlock& c = CrystalData;
    const int ns = c.nSpecies;
    const int n = peaks.Count();
    int ko = 0, kc = 0;
    for (int s = 1; s <= ns; ++s) {
        if (c.speciesZ(s) == 8)
            ko = s;
        if (c.speciesZ(s) == 6)
            kc = s;
    }
    if (ko == 0 || kc == 0 || st.Linked.size() < static_cast<std::size_t>(n))
        return;
    const float expected = static_cast<float>(c.speciesInCell(ko)) * ReciprocalMultiplicity();
    float total = 0.0f;
    for (int p = 1; p <= n; ++p) {
        const auto pi = static_cast<std::size_t>(p - 1);
        if (peaks.LabelCode[pi] > 0 && SpeciesIndexOfCode(peaks.SpeciesCode[pi]) == ko)
            total += peaks.Weight[pi];
    }
    if (!(total > 0.0f && total < expected))
        return;
    const int32_t oxygenRecord = SpeciesRanks()[static_cast<std::size_t>(ko)];
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i - 1);
        if (peaks.LabelCode[ii] <= 0 || SpeciesIndexOfCode(peaks.SpeciesCode[ii]) != kc)
            continue;
        const auto t = static_cast<float>(static_cast<int>(total + peaks.Weight[ii]));
        if (t > expected)
            continue;
        auto& linked = st.Linked[ii];
        if (linked.empty() && peaks.SpeciesCode[ii] > 0) {
            for (int u = 1; u <= n; ++u) {
                if (u == i)
                    continue;
                const auto ui = static_cast<std::size_t>(u - 1);
                const float d = Distance(peaks.Position[ii] - peaks.Position[ui]);
                if (!(d > 1.0f && d <= 1.3f))
                    continue;
                linked.emplace_back(u, d);
                st.Linked[ui].emplace_back(i, d);
                st.NewBonds.insert(st.NewBonds.end(), {std::min(i, u), std::max(i, u), 0});
                ++st.NewBonds[0];
                total = t;
                const int32_t l = std::abs(peaks.LabelCode[ii]) + peaks.LabelCode[ui] % 10000;
                if (l < 1) {
                    peaks.LabelCode[ii] = l;
                } else {
                    peaks.LabelCode[ii] = oxygenRecord * 10000 + l % 10000;
                    peaks.SpeciesCode[ii] = ko * 10000 + l % 10000;
                }
                break;
            }
        } else if (linked.size() == 1) {
            const int32_t u = linked[0].first;
            if (Distance(peaks.Position[ii] - peaks.Position[static_cast<std::size_t>(u - 1)]) <=
                1.3f) {
                const int32_t f = peaks.LabelCode[ii] % 10000;
                peaks.LabelCode[ii] = oxygenRecord * 10000 + f;
                peaks.SpeciesCode[ii] = ko * 10000 + f;
                total = t;
            }
        }
    }
}

void RestoreBondFlags(std::vector<int32_t>& bonds, const std::vector<int32_t>& saved,
                      int32_t bondSwitch) {
    if (saved.empty() || bonds.empty())
        return;
    const int32_t m = std::abs(saved[0]);
    for (int32_t k = 1; k <= m && static_cast<std::size_t>(3 * k) < saved.size(); ++k) {
        const auto e = static_cast<std::size_t>(3 * k - 2);
        const int32_t a = saved[e], b = saved[e + 1], f = saved[e + 2];
        if (!(f == -1 || f >= 2 || (f == 1 && bondSwitch != 2)))
            continue;
        bool found = false;
        for (int32_t q = 1; q <= bonds[0]; ++q) {
            const auto x = static_cast<std::size_t>(3 * q - 2);
            if (bonds[x] == a && bonds[x + 1] == b) {
                bonds[x + 2] = f;
                found = true;
            }
        }
        if (!found) {
            bonds.insert(bonds.end(), {a, b, f});
            ++bonds[0];
        }
    }
}

namespace {

// Peak table of the fragment report: columns of 13 peaks, each with its
// linked peaks (an apostrophe marks the peak itself or a repeat).
void PeakTable(const std::vector<int32_t>& columns, bool withFragment) {
    const PeakInterpretationState& st = PeakInterpretation;
    const int unit = UnitNumbers.Output;
    for (std::size_t b = 0; b < columns.size(); b += 13) {
        const std::size_t e = std::min(columns.size(), b + 13);
        std::vector<FortranValue> head;
        std::size_t rows = 0;
        for (std::size_t i = b; i < e; ++i) {
            head.emplace_back(static_cast<int>(columns[i]));
            rows = std::max(rows, st.Linked[static_cast<std::size_t>(columns[i] - 1)].size());
        }
        WriteFormatted(unit, "(/,/,1X,'     peak',13(I4,1X))", head);
        if (withFragment) {
            std::vector<FortranValue> cells;
            for (std::size_t i = b; i < e; ++i)
                cells.emplace_back(
                    FormatI(
                        FragmentOfCode(st.FragmentCode[static_cast<std::size_t>(columns[i] - 1)]),
                        4) +
                    " ");
            WriteFormatted(unit, "(1X,' fragment',13A5)", cells);
        }
        for (std::size_t r = 0; r < rows; ++r) {
            std::vector<FortranValue> cells;
            for (std::size_t i = b; i < e; ++i) {
                const int32_t p = columns[i];
                const auto& linked = st.Linked[static_cast<std::size_t>(p - 1)];
                if (r >= linked.size()) {
                    cells.emplace_back("     ");
                    continue;
                }
                const int32_t q = linked[r].first;
                bool repeat = q == p;
                for (std::size_t k = 0; k < r; ++k)
                    if (linked[k].first == q)
                        repeat = true;
                cells.emplace_back(FormatI(q, 4) + (repeat ? "'" : " "));
            }
            WriteFormatted(unit, r == 0 ? "(1X,'linked to',13A5)" : "(10X,13A5)", cells);
        }
    }
}

} // namespace

void ReportFragments(const std::vector<std::array<float, 5>>* points, int32_t selector) {
    const PeakInterpretationState& st = PeakInterpretation;
    if (st.DetailLevel <= 0)
        return;
    const int unit = UnitNumbers.Output;
    const int n = static_cast<int>(st.FragmentCode.size());
    WriteFormatted(unit, "(' ')", {});
    std::vector<int32_t> small, isolated;
    for (int f = 1; f <= st.FragmentCount; ++f) {
        std::vector<int32_t> members;
        for (int p = 1; p <= n; ++p)
            if (st.FragmentCode[static_cast<std::size_t>(p - 1)] == 30000 + f)
                members.push_back(p);
        const int count = static_cast<int>(members.size());
        if (count == 1) {
            isolated.push_back(members[0]);
        } else if (count >= 2 && count <= 4) {
            small.insert(small.end(), members.begin(), members.end());
        } else if (count >= 5) {
            if (points != nullptr && selector != -1) {
                selector = f;
                int32_t plotted = 0;
                if (n < 100)
                    PlotProjections(*points, selector, plotted, n);
            }
            WriteFormatted(unit,
                           "(/,' ',76('-'),/,1X,'fragment number ',I3,' ,',I5,' peaks included')",
                           {f, count});
            PeakTable(members, false);
        }
    }
    for (int p = 1; p <= n; ++p)
        if (st.FragmentCode[static_cast<std::size_t>(p - 1)] < 0)
            isolated.push_back(p);
    std::sort(isolated.begin(), isolated.end());
    if (!small.empty()) {
        WriteFormatted(unit, "(/,' ',76('-'),/,1X,' fragments with less than five peaks')", {});
        PeakTable(small, true);
    }
    if (isolated.size() == 1) {
        WriteFormatted(unit, "(/,' ',76('-'),/,1X,' peak number ',I5,' is isolated')",
                       {static_cast<int>(isolated[0])});
    } else if (isolated.size() > 1) {
        std::vector<FortranValue> numbers;
        for (int32_t p : isolated)
            numbers.emplace_back(static_cast<int>(p));
        // The layout holds 48 numbers; longer lists go on in further blocks.
        for (std::size_t b = 0; b < numbers.size(); b += 48) {
            const std::vector<FortranValue> part(
                numbers.begin() + static_cast<std::ptrdiff_t>(b),
                numbers.begin() + static_cast<std::ptrdiff_t>(std::min(numbers.size(), b + 48)));
            WriteFormatted(unit,
                           b == 0 ? "(/,' ',76('-'),/,1X,'The following peaks are isolated : "
                                    "',8I5,/,5(36X,8I5,/))"
                                  : "(36X,8I5,/,5(36X,8I5,/))",
                           part);
        }
    }
}

void ConnectivityWithDistances(PeakList& peaks) {
    PeakInterpretationState& st = PeakInterpretation;
    const CrystalDataBlock& c = CrystalData;
    const int n = peaks.Count();
    std::vector<int32_t> species(static_cast<std::size_t>(n));
    for (int p = 0; p < n; ++p)
        species[static_cast<std::size_t>(p)] =
            peaks.SpeciesCode[static_cast<std::size_t>(p)] / 10000;
    ListSpeciesRecords(false);
    ListSpeciesClasses(false);
    if (st.DetailLevel > 1)
        WriteFormatted(UnitNumbers.Output, "(1X,78('-'))", {});
    std::vector<int> state(static_cast<std::size_t>(n), 0);
    st.FragmentCode.assign(static_cast<std::size_t>(n), 0);
    st.Linked.assign(static_cast<std::size_t>(n), {});
    st.FragmentCount = 0;
    if (st.DetailLevel > 1)
        WriteListing(" Connectivity with distances ");
    std::vector<int32_t> pairs;
    std::vector<FortranValue> logged;
    const auto flushLog = [&]() {
        if (!logged.empty() && st.DetailLevel > 1)
            WriteFormatted(UnitNumbers.Output, "(3(5X,2I5,F8.3))", logged);
        logged.clear();
    };
    int next = 1;
    for (;;) {
        while (next <= n && state[static_cast<std::size_t>(next - 1)] != 0)
            ++next;
        if (next > n)
            break;
        const int32_t f = ++st.FragmentCount;
        state[static_cast<std::size_t>(next - 1)] = 1;
        st.FragmentCode[static_cast<std::size_t>(next - 1)] = 10000 + f;
        for (;;) {
            int32_t p = 0;
            for (int q = 1; q <= n && p == 0; ++q)
                if (state[static_cast<std::size_t>(q - 1)] == 1)
                    p = q;
            if (p == 0)
                break;
            const auto pi = static_cast<std::size_t>(p - 1);
            int32_t& label = peaks.LabelCode[pi];
            if (label >= 1 && label <= 10000)
                label = label * 10000 + st.FragmentCode[pi] % 10000;
            for (int q = 1; q <= n; ++q) {
                const auto qi = static_cast<std::size_t>(q - 1);
                if (state[qi] >= 2 || species[pi] <= 0 || species[qi] <= 0)
                    continue;
                const int sp = std::min(species[pi], kMaxSpecies),
                          sq = std::min(species[qi], kMaxSpecies);
                const float d = Distance(peaks.Position[pi] - peaks.Position[qi]);
                if (d < c.BondMin(sp, sq) || d > c.BondMax(sp, sq))
                    continue;
                pairs.insert(pairs.end(), {std::min(p, q), std::max(p, q), 1});
                st.Linked[pi].emplace_back(q, d);
                if (q != p)
                    st.Linked[qi].emplace_back(p, d);
                st.FragmentCode[qi] = 10000 + f;
                state[qi] = 1;
                logged.emplace_back(std::min(p, q));
                logged.emplace_back(std::max(p, q));
                logged.emplace_back(d);
                if (logged.size() == 9)
                    flushLog();
            }
            state[pi] = 2;
        }
    }
    flushLog();
    st.NewBonds.assign(1, static_cast<int32_t>(pairs.size() / 3));
    st.NewBonds.insert(st.NewBonds.end(), pairs.begin(), pairs.end());
    JoinFragmentsBySymmetry(peaks);
    SortBondList(st.NewBonds);
    peaks.BondList = st.NewBonds;
}

int32_t Maincl(PeakList& peaks, int32_t mode, int32_t bondSwitch) {
    peaks.MovedBy.assign(static_cast<std::size_t>(peaks.Count()), 0);
    PeakInterpretationState& st = PeakInterpretation;
    const CrystalDataBlock& c = CrystalData;
    const int n = peaks.Count();
    peaks.Resize(n);
    st.Reset();
    st.Mode = mode;
    static constexpr int32_t kDetail[5] = {3, 0, 1, 3, 0};
    st.DetailLevel = (mode >= 1 && mode <= 5) ? kDetail[mode - 1] : 0;
    if (mode < 1 || mode > 5 || bondSwitch < 0 || bondSwitch > 2) {
        Say(" Maincl: interpretation mode or bond-list switch out of range");
        return -1;
    }
    if (peaks.BondList[0] == -9999 || bondSwitch == 2)
        peaks.BondList.assign(1, 0);
    SortBondList(peaks.BondList);
    if (n == 0) {
        if (st.DetailLevel > 1)
            Say(" No peaks to be interpretated Maincl can not run");
        return 0;
    }
    if (c.nSpecies < 1) {
        Say(" Maincl: no cell content; the peaks cannot be interpreted");
        return -1;
    }
    st.ContactLimit = c.radiationKind == 2 ? 20 : 12;
    // Working heights: a height not given takes the previous peak's.
    for (int p = 1; p <= n; ++p) {
        float& h = peaks.Height[static_cast<std::size_t>(p - 1)];
        if (h <= 0.0f)
            h = p == 1 ? 1.0f : peaks.Height[static_cast<std::size_t>(p - 2)];
    }
    if (peaks.Height[static_cast<std::size_t>(n - 1)] <= 10.0f)
        for (float& h : peaks.Height)
            h *= 50.0f;
    const std::vector<int32_t> saved = peaks.BondList;
    for (int32_t& l : peaks.LabelCode)
        l = 0;
    if (bondSwitch == 1) {
        for (int32_t k = 1; k <= peaks.BondList[0]; ++k) {
            const auto e = static_cast<std::size_t>(3 * k - 2);
            for (int j = 0; j < 2; ++j) {
                const int32_t p = peaks.BondList[e + static_cast<std::size_t>(j)];
                if (p >= 1 && p <= n)
                    peaks.Fixed[static_cast<std::size_t>(p - 1)] = 1;
            }
        }
    }
    st.FixedCount = static_cast<int32_t>(
        std::count_if(peaks.Fixed.begin(), peaks.Fixed.end(), [](int32_t f) { return f != 0; }));
    if (bondSwitch == 2 && st.FixedCount < n)
        std::fill(peaks.Fixed.begin(), peaks.Fixed.end(), 0);
    st.FixedCount = static_cast<int32_t>(
        std::count_if(peaks.Fixed.begin(), peaks.Fixed.end(), [](int32_t f) { return f != 0; }));
    if (st.FixedCount == 0 || bondSwitch == 0)
        peaks.BondList.assign(1, 0);

    st.AngleMax[1] =
        mode <= 3 ? 145.0f : (peaks.RFactor > 0.0f && peaks.RFactor < 0.15f ? 180.0f : 160.0f);
    const int ns = c.nSpecies;
    const int hydrogen = HydrogenSpecies();
    if (mode >= 4 && hydrogen != 0 && ScatteringWeight(hydrogen) <= 1.5f) {
        for (int32_t code : peaks.SpeciesCode)
            if (SpeciesIndexOfCode(code) == hydrogen)
                st.HydrogenSwitch = 1;
    }
    int unlabelled = 0;
    if (mode >= 4) {
        const std::vector<int> rank = SpeciesRanks();
        int d = st.HydrogenSwitch;
        if (d == 0)
            for (int32_t code : peaks.SpeciesCode)
                if (code != 0) {
                    d = SpeciesIndexOfCode(code);
                    break;
                }
        for (int p = 1; p <= n; ++p) {
            const auto pi = static_cast<std::size_t>(p - 1);
            if (peaks.Weight[pi] <= 0.0f)
                peaks.Weight[pi] = 1.0f;
            const int32_t code = peaks.SpeciesCode[pi];
            if (code != 0 && SpeciesIndexOfCode(code) >= 1 && SpeciesIndexOfCode(code) <= ns) {
                d = SpeciesIndexOfCode(code);
                peaks.LabelCode[pi] = rank[static_cast<std::size_t>(d)];
            } else {
                peaks.LabelCode[pi] = kNoClass;
                ++unlabelled;
            }
        }
    } else {
        for (int p = 1; p <= n; ++p) {
            const auto pi = static_cast<std::size_t>(p - 1);
            if (peaks.Weight[pi] <= 0.0f)
                peaks.Weight[pi] = 1.0f;
            peaks.LabelCode[pi] = ns;
        }
    }
    int32_t work = mode;
    if (mode >= 4 && unlabelled == n) {
        for (int32_t& l : peaks.LabelCode)
            l = 10000;
        work = 2;
        st.Mode = 2;
    }

    // Species classes, contacts, fragments.
    if (work <= 3) {
        UnitCellContentCheck(peaks);
        for (int p = 1; p <= n; ++p) {
            const auto pi = static_cast<std::size_t>(p - 1);
            if (peaks.LabelCode[pi] == kNoClass)
                continue;
            peaks.LabelCode[pi] =
                st.Classes[static_cast<std::size_t>(st.PeakClass[pi] - 1)].LastRecord;
        }
    } else {
        GivenPeaksCheck(peaks);
    }
    std::vector<int32_t> newBonds{0};
    if (n > 1000) {
        ConnectivityWithDistances(peaks);
        newBonds = st.NewBonds;
    } else {
        ListSpeciesRecords(true);
        SearchPeakContacts(peaks);
        if (st.Contacts.empty()) {
            // No contact at all: bare records as label codes.
            for (int32_t& l : peaks.LabelCode)
                if (l != kNoClass)
                    l *= 10000;
        } else {
            ListSpeciesClasses(true);
            if (st.DetailLevel > 1) {
                WriteFormatted(UnitNumbers.Output, "(1X,78('-'))", {});
                if (n < 100) {
                    WriteFormatted(UnitNumbers.Output, "(2X,'interpeak distances up to ',F5.2,/)",
                                   {std::max(2.4f, std::sqrt(std::max(5.76f, st.BondLimit2)))});
                    ListAcceptedDistances();
                }
            }
            // Angle-based selection of the peaks that enter the fragments.
            AngleSelection.Reset();
            RelativeHeights(peaks, st.Mode);
            int kept = 0;
            const auto lastClass = static_cast<int32_t>(st.Classes.size());
            for (int p = 1; p <= n; ++p) {
                const auto pi = static_cast<std::size_t>(p - 1);
                int retained = 0;
                for (int32_t number : st.Neighbours[pi]) {
                    if (number <= 0)
                        continue;
                    const PeakContact& ct = st.Contacts[static_cast<std::size_t>(number - 1)];
                    if (st.HydrogenSwitch == 1 && st.PeakClass[pi] == lastClass &&
                        st.PeakClass[static_cast<std::size_t>(ct.O - 1)] == lastClass)
                        continue;
                    if (retained < st.ContactLimit)
                        ++retained;
                }
                kept = std::max(kept, retained);
            }
            int32_t angleCounter = 0;
            if (kept < 2) {
                if (st.DetailLevel > 1) {
                    WriteFormatted(UnitNumbers.Output, "(/,1X,' no bond angles in this interpretation',/)", {});
                    WriteFormatted(UnitNumbers.Output, "(' ')", {});
                }
            } else if (CNTANG(angleCounter) != 0) {
                angleCounter = 0;
            } else if (st.DetailLevel > 1) {
                WriteFormatted(UnitNumbers.Output, "(1X,78('-'))", {});
                WriteFormatted(UnitNumbers.Output, "(' ')", {});
                WriteFormatted(UnitNumbers.Output, "(' ')", {});
            }
            RejectPeaksByAngles(peaks, angleCounter, st.Mode);
            BuildFragmentsWithMoves(peaks, newBonds, AngleSelection.Status);
            if (st.DetailLevel >= 3) {
                if (newBonds[0] == 0) {
                    WriteFormatted(UnitNumbers.Output,
                                   "(' no accepted distances in this interpretation ',/)", {});
                } else {
                    WriteFormatted(UnitNumbers.Output, "(' ')", {});
                    WriteFormatted(UnitNumbers.Output,
                                   "('  accepted distances in this interpretation ',/)", {});
                    ListAcceptedDistances();
                }
            }
            if (st.ContactsDropped > 0 && st.DetailLevel > 1)
                WriteList(UnitNumbers.Output, {" Contacts beyond the per-peak limits not used:",
                                               static_cast<int>(st.ContactsDropped)});

            if (st.FragmentCount == 0) {
                for (int32_t& l : peaks.LabelCode)
                    if (l >= 0)
                        l = -10000 * l - 1;
            } else {
                for (int p = 1; p <= n; ++p) {
                    const auto pi = static_cast<std::size_t>(p - 1);
                    int32_t& l = peaks.LabelCode[pi];
                    if (l == kNoClass)
                        continue;
                    const int32_t z = st.FragmentCode[pi];
                    l = SpeciesIndexOfCode(l) * 10000 + FragmentOfCode(z);
                    if (z != 0 && z <= 30000)
                        l = -l;
                }
                if (newBonds[0] >= 1)
                    peaks.BondList = newBonds;
                if (st.FixedCount < n)
                    GatherFragmentsByCentroids(peaks, st.Mode);
                if (st.DetailLevel > 0 && n < 100) {
                    // The pictures: the peaks, then two points on each bond.
                    std::vector<PlotPoint> points;
                    for (int p = 1; p <= n; ++p) {
                        const Vec3f& x = peaks.Position[static_cast<std::size_t>(p - 1)];
                        points.push_back({x(1), x(2), x(3), static_cast<float>(p),
                                          static_cast<float>(FragmentOfCode(st.FragmentCode[static_cast<std::size_t>(p - 1)]))});
                    }
                    float serial = static_cast<float>(n);
                    for (int i = 1; i <= n; ++i) {
                        const auto ii = static_cast<std::size_t>(i - 1);
                        if (peaks.SpeciesCode[ii] <= 0 || ii >= st.Linked.size())
                            continue;
                        std::vector<int32_t> seen;
                        for (const auto& [j, d] : st.Linked[ii]) {
                            if (j == i || std::find(seen.begin(), seen.end(), j) != seen.end())
                                continue; // only the first entry of each neighbour
                            seen.push_back(j);
                            if (j < i || j > n || peaks.SpeciesCode[static_cast<std::size_t>(j - 1)] <= 0)
                                continue;
                            const Vec3f& a = peaks.Position[ii];
                            const Vec3f delta = (a - peaks.Position[static_cast<std::size_t>(j - 1)]) * (1.0f / 3.0f);
                            for (const Vec3f& y : {a - delta, a - delta * 2.0f})
                                points.push_back({y(1), y(2), y(3), ++serial, points[ii][4]});
                        }
                    }
                    int32_t selector = 0, plotted = 0;
                    PlotProjections(points, selector, plotted, n);
                    ReportFragments(&points, selector);
                } else
                    ReportFragments();
            }
        }
    }
    st.NewBonds = newBonds;
    if (work >= 4) {
        bool oxygen = false;
        for (int s = 1; s <= ns; ++s)
            oxygen = oxygen || c.speciesZ(s) == 8;
        if (oxygen) {
            CheckOxygenCoordination(peaks, st.NewBonds[0]);
            CompleteOxygenContent(peaks);
        }
    }
    if (st.DetailLevel > 1) {
        WriteFormatted(UnitNumbers.Output, "(' ')", {});
        WriteFormatted(UnitNumbers.Output, "(1X,78('-'))", {});
    }
    SortBondList(peaks.BondList);
    if (bondSwitch == 1)
        RestoreBondFlags(peaks.BondList, saved, bondSwitch);
    return 0;
}

} // namespace vek
