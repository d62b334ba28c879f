// Seminvariant classes, allowed origin translations and the derived
// symmetry tables of the current group.
#include "core/crystal/Seminvariants.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Text.h"

namespace vek {

namespace {

struct ClassRow {
    const char* refl;
    const char* cond;
    int m[9]; // row by row
};

// Reflection class, condition (ten characters) and matrix of classes 1..18.
// An element is the index coefficient times 192 over the modulus; 1 marks a
// component that must be zero.
const ClassRow kClasses[18] = {
    {" 0 0 0", "          ", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {" g 0 0", "          ", {96, 0, 0, 0, 1, 0, 0, 0, 1}},
    {" 0 g 0", "          ", {1, 0, 0, 0, 96, 0, 0, 0, 1}},
    {" 0 0 g", "          ", {1, 0, 0, 0, 1, 0, 0, 0, 96}},
    {" 0 g g", "          ", {1, 0, 0, 0, 96, 0, 0, 0, 96}},
    {" g 0 g", "          ", {96, 0, 0, 0, 1, 0, 0, 0, 96}},
    {" g g 0", "          ", {96, 0, 0, 0, 96, 0, 0, 0, 1}},
    {" g g g", "          ", {96, 0, 0, 0, 96, 0, 0, 0, 96}},
    {" h k 0", "h+k=2n    ", {96, 96, 0, 0, 0, 1, 0, 0, 0}},
    {" h k g", "h+k=2n    ", {96, 96, 0, 0, 0, 96, 0, 0, 0}},
    {" h k g", "          ", {0, 0, 96, 0, 0, 0, 0, 0, 0}},
    {" h k l", "h+k+l=2n  ", {96, 96, 96, 0, 0, 0, 0, 0, 0}},
    {" h k 0", "          ", {0, 0, 1, 0, 0, 0, 0, 0, 0}},
    {" h k g", "2h+4k+g=6n", {64, 128, 32, 0, 0, 0, 0, 0, 0}},
    {" h k 0", "2h+k=3n   ", {128, 64, 0, 0, 0, 1, 0, 0, 0}},
    {" h k g", "2h+k=3n   ", {128, 64, 0, 0, 0, 96, 0, 0, 0}},
    {" g g g", "h+k+l=4n  ", {48, 48, 48, 96, 0, 0, 0, 96, 0}},
    {" h k g", "2h+2k+g=4n", {96, 96, 0, 0, 96, 48, 0, 0, 96}},
};

// Class of each point-group table entry 1..45.
const int kClassOfEntry[45] = {1, 2, 3, 4, 5, 6, 7, 5, 6, 7, 8, 10, 9, 9, 10, 10, 10, 15, 15, 13, 11, 16, 16,
                               13, 13, 16, 11, 11, 12, 12, 12, 8, 8, 8, 8, 8, 11, 10, 10, 11, 11, 11, 11, 12, 12};

float Frac(double v) { return static_cast<float>(v); }

void AddOrigin(float x, float y, float z) {
    auto& o = SymmetryData.originTranslations;
    if (o.count >= kMaxOriginTranslations) return;
    ++o.count;
    o.x(o.count) = x;
    o.y(o.count) = y;
    o.z(o.count) = z;
}

void AddEightHalves() {
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) AddOrigin(0.5f * i, 0.5f * j, 0.5f * k);
}

} // namespace

void StoreSeminvariantClass(int cls) {
    const ClassRow& c = kClasses[cls - 1];
    SymmetryData.seminvariantText = std::string(c.refl) + std::string(c.cond);
    for (int k = 1; k <= 9; ++k) SymmetryData.seminvariantMatrix(k) = c.m[k - 1];
    SymmetryData.seminvariantMatrixRows = 3;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) SymmetryData.seminvariantRows(i, j) = c.m[(i - 1) * 3 + (j - 1)];
}

int ChooseSeminvariantClass(int entry, int crystalSystem, int lat) {
    int cls = kClassOfEntry[entry - 1];
    if (crystalSystem == 6 && lat == 5) cls = 8;
    if (lat == 5 && (entry == 11 || entry == 29 || entry == 30)) cls = 17;
    if (lat == 6 && (entry == 12 || entry == 16)) cls = 18;
    if (lat == 7 && (entry == 21 || entry == 37 || entry == 40)) cls = 14;
    StoreSeminvariantClass(cls);
    return cls;
}

void StandardOriginTranslations() {
    auto& o = SymmetryData.originTranslations;
    const int pc = SymmetryData.polarCode;
    const int flags[3] = {pc / 100 % 10, pc / 10 % 10, pc % 10};
    for (int a = 1; a <= 3; ++a) SymmetryData.mapPolarFlags(a) = flags[a - 1];
    std::array<std::vector<float>, 3> choices;
    for (int a = 0; a < 3; ++a) {
        if (flags[a] == 1) choices[static_cast<std::size_t>(a)] = {256.f};
        else choices[static_cast<std::size_t>(a)] = {0.f, 0.5f};
        SymmetryData.mapOriginAxisCode(a + 1) = flags[a] == 1 ? 2 : 1;
    }
    for (float x : choices[0])
        for (float y : choices[1])
            for (float z : choices[2]) AddOrigin(x, y, z);
    (void)o;
}

void SetOriginTranslations() {
    auto& o = SymmetryData.originTranslations;
    o = OriginTranslationsRecord{};
    o.axisCode.fill(-9999.f);
    const int sys = SymmetryData.crystalSystem;
    const int lt = latticeType; // p 1, a 2, b 3, c 4, i 5, f 6, r 7
    const bool centro = SymmetryData.centro == 1;
    const int polar = SymmetryData.polarCode;
    const bool pr = lt == 1 || lt == 7;
    const int first = SymmetryData.seminvariantMatrix(1);
    const int ninth = SymmetryData.seminvariantMatrix(9);
    const float h = 0.5f, t3 = Frac(1.0 / 3), t23 = Frac(2.0 / 3), t6 = Frac(1.0 / 6), t56 = Frac(5.0 / 6);
    // Direction of the two-fold axis of a monoclinic group.
    int mono = 0;
    if (sys == 2 && SymmetryData.opCount >= 2) {
        const Mat3i& r = SymmetryData.rot(2);
        mono = r(3, 3) == 1 ? 3 : r(2, 2) == 1 ? 2 : r(1, 1) == 1 ? 1 : 0;
    }
    bool done = true;
    if (centro) {
        if (pr && sys == 7) { AddOrigin(0, 0, 0); AddOrigin(h, h, h); }
        else if (pr && sys >= 1 && sys <= 3) AddEightHalves();
        else if (pr && sys == 4) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(h, h, 0); AddOrigin(h, h, h); }
        else if (lt == 7 && sys == 5) {
            AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(t23, t3, t3); AddOrigin(t23, t3, t56);
            AddOrigin(t3, t23, t6); AddOrigin(t3, t23, t23);
            o.rhombohedralMarker = 1;
        } else if (lt == 1 && sys == 5) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); }
        else if (pr && sys == 6) { AddOrigin(0, 0, 0); AddOrigin(h, h, h); }
        else if (!pr && sys == 1) AddEightHalves();
        else if (!pr && sys == 2 && mono == 1) { AddOrigin(0, 0, 0); AddOrigin(0, h, 0); AddOrigin(0, 0, h); AddOrigin(0, h, h); }
        else if (!pr && sys == 2 && mono == 2) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(h, 0, 0); AddOrigin(h, 0, h); }
        else if (!pr && sys == 2 && mono == 3) { AddOrigin(0, 0, 0); AddOrigin(h, 0, 0); AddOrigin(0, h, 0); AddOrigin(h, h, 0); }
        else if (lt == 4 && sys == 3) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(h, 0, 0); AddOrigin(h, 0, h); }
        else if (lt == 5 && sys == 3) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(0, h, 0); AddOrigin(h, 0, 0); }
        else if (lt == 6 && sys == 3) { AddOrigin(0, 0, 0); AddOrigin(h, h, h); }
        else if (!pr && sys == 4) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); }
        else if (lt == 6 && sys == 6) { AddOrigin(0, 0, 0); AddOrigin(h, h, h); }
        else if (lt == 5 && sys == 6) AddOrigin(0, 0, 0);
        else done = false;
    } else {
        if (pr && sys == 7 && polar != 0) AddOrigin(128, 128, 128);
        else if (pr && sys == 7) { AddOrigin(0, 0, 0); AddOrigin(h, h, h); }
        else if (pr && sys == 1) AddOrigin(128, 128, 128);
        else if (pr && (sys == 2 || sys == 3) && polar == 1) { AddOrigin(0, 0, 256); AddOrigin(0, h, 256); AddOrigin(h, 0, 256); AddOrigin(h, h, 256); }
        else if (pr && (sys == 2 || sys == 3) && polar == 10) { AddOrigin(0, 256, 0); AddOrigin(0, 256, h); AddOrigin(h, 256, 0); AddOrigin(h, 256, h); }
        else if (pr && (sys == 2 || sys == 3) && polar == 100) { AddOrigin(256, 0, 0); AddOrigin(256, 0, h); AddOrigin(256, h, 0); AddOrigin(256, h, h); }
        else if (pr && sys == 2 && polar == 11) { AddOrigin(0, 128, 128); AddOrigin(h, 128, 128); }
        else if (pr && sys == 2 && polar == 101) { AddOrigin(128, 0, 128); AddOrigin(128, h, 128); }
        else if (pr && sys == 2 && polar == 110) { AddOrigin(128, 128, 0); AddOrigin(128, 128, h); }
        else if (pr && sys == 3) AddEightHalves();
        else if (pr && sys == 4 && polar == 1) { AddOrigin(0, 0, 256); AddOrigin(h, h, 256); }
        else if (pr && sys == 4) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(h, h, 0); AddOrigin(h, h, h); }
        else if (lt == 1 && sys == 5 && polar == 1 && first == 128) {
            AddOrigin(0, 0, 128); AddOrigin(t3, t23, 128); AddOrigin(t23, t3, 128);
            o.rhombohedralMarker = 1;
        } else if (lt == 1 && sys == 5 && polar == 1) AddOrigin(0, 0, 256);
        else if (lt == 1 && sys == 5 && first == 128) {
            AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(t3, t23, 0); AddOrigin(t3, t23, h);
            AddOrigin(t23, t3, 0); AddOrigin(t23, t3, h);
            o.rhombohedralMarker = 1;
        } else if (lt == 1 && sys == 5) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); }
        else if (lt == 7 && sys == 5 && polar == 1) { AddOrigin(0, 0, 256); AddOrigin(t23, t3, 256); AddOrigin(t3, t23, 256); }
        else if (lt == 7 && sys == 5) {
            AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(t23, t3, t3); AddOrigin(t3, t23, t6);
            AddOrigin(t23, t3, t56); AddOrigin(t3, t23, t23);
        } else if (pr && sys == 6) { AddOrigin(0, 0, 0); AddOrigin(h, h, h); }
        else if (!pr && sys == 1) AddOrigin(128, 128, 128);
        else if (!pr && sys == 2 && polar == 10) { AddOrigin(0, 256, 0); AddOrigin(0, 256, h); }
        else if (!pr && sys == 2) AddOrigin(128, 0, 128);
        else if (lt == 4 && sys == 3 && polar == 1) { AddOrigin(0, 0, 256); AddOrigin(h, 0, 256); }
        else if (lt == 4 && sys == 3) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(h, 0, 0); AddOrigin(h, 0, h); }
        else if (lt == 2 && sys == 3) { AddOrigin(0, 0, 256); AddOrigin(h, 0, 256); }
        else if (lt == 5 && sys == 3 && polar == 1) { AddOrigin(0, 0, 256); AddOrigin(h, 0, 256); }
        else if (lt == 5 && sys == 3) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(0, h, 0); AddOrigin(h, 0, 0); }
        else if (lt == 6 && sys == 3 && polar == 1) {
            // F m m 2 and F d d 2: the origin is free along z only; shifts by
            // (1/4, 1/4, 0) do not map these groups onto themselves.
            AddOrigin(0, 0, 256);
            AddOrigin(h, h, 256);
        }
        else if (lt == 6 && sys == 3 && polar == 100) { AddOrigin(256, 0, 0); AddOrigin(256, h, h); } // F 2 m m, F 2 d d
        else if (lt == 6 && sys == 3 && polar == 10) { AddOrigin(0, 256, 0); AddOrigin(h, 256, h); }  // F m 2 m, F d 2 d
        else if (lt == 6 && sys == 3) { AddOrigin(0, 0, 0); AddOrigin(0.25f, 0.25f, 0.25f); AddOrigin(h, h, h); AddOrigin(0.75f, 0.75f, 0.75f); }
        else if (!pr && sys == 4 && polar == 1) AddOrigin(0, 0, 256);
        else if (lt == 5 && sys == 4) {
            const int n = SymmetryData.spaceGroupNumber;
            if (n == 82 || n == 119 || n == 120 || n == 122) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(h, 0, 0.25f); AddOrigin(h, 0, 0.75f); }
            else { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); }
        } else if (!pr && sys == 4 && ninth != 0) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); AddOrigin(h, 0, 0.25f); AddOrigin(h, 0, 0.75f); }
        else if (!pr && sys == 4) { AddOrigin(0, 0, 0); AddOrigin(0, 0, h); }
        else if (lt == 5 && sys == 6) AddOrigin(0, 0, 0);
        else if (!pr && sys == 6 && ninth == 96) { AddOrigin(0, 0, 0); AddOrigin(h, h, h); }
        else if (!pr && sys == 6) { AddOrigin(0, 0, 0); AddOrigin(0.25f, 0.25f, 0.25f); AddOrigin(h, h, h); AddOrigin(0.75f, 0.75f, 0.75f); }
        else done = false;
    }
    if (done) o.computed = 1;
    else StandardOriginTranslations();
    // Per-axis code from the largest component on each axis.
    for (int a = 1; a <= 3; ++a) {
        float mx = -1e30f;
        for (int k = 1; k <= o.count; ++k) mx = std::max(mx, a == 1 ? o.x(k) : a == 2 ? o.y(k) : o.z(k));
        if (o.count == 0) continue;
        o.axisCode(a) = mx < 0.6f ? 2.f : mx < 0.9f ? 32.f : mx < 1.f ? 4.f : mx;
    }
}

int CompactSymmetryRotations() {
    const int n = std::min(SymmetryData.opCount, kMaxIndependentOps);
    for (int k = 1; k <= n; ++k) {
        const Mat3i& r = SymmetryData.rot(k);
        auto& c = SymmetryData.compactRot(k);
        c.fill(0);
        for (int i = 1; i <= 3; ++i) {
            int slot = 0;
            for (int j = 1; j <= 3 && slot < 2; ++j)
                if (r(i, j) != 0) c[static_cast<std::size_t>((i - 1) * 2 + slot++)] = r(i, j) > 0 ? j : -j;
        }
        SymmetryData.transTriples(k) = SymmetryData.trans(k);
    }
    return n;
}

void RotationMatricesFromCompact() {
    const int n = std::min(SymmetryData.opCount, kMaxIndependentOps);
    for (int k = 1; k <= n; ++k) {
        Mat3f r;
        const auto& c = SymmetryData.compactRot(k);
        for (int i = 1; i <= 3; ++i)
            for (int s = 0; s < 2; ++s) {
                const int v = c[static_cast<std::size_t>((i - 1) * 2 + s)];
                if (v != 0) r(i, std::abs(v)) = v > 0 ? 1.f : -1.f;
            }
        SymmetryMatrices.rotMatrices(k) = r;
    }
}

void SetupCellMetric() {
    if (metricMarker > 0) return;
    metricMarker = 2;
    const auto& cell = CrystalData.cell;
    for (int k = 1; k <= 6; ++k) SymmetryData.metricCell(k) = cell(k);
    const float d = MathConstants.DegToRad;
    SymmetryData.metric(1) = cell(1) * cell(1);
    SymmetryData.metric(2) = cell(2) * cell(2);
    SymmetryData.metric(3) = cell(3) * cell(3);
    SymmetryData.metric(4) = 2 * cell(1) * cell(2) * std::cos(cell(6) * d);
    SymmetryData.metric(5) = 2 * cell(1) * cell(3) * std::cos(cell(5) * d);
    SymmetryData.metric(6) = 2 * cell(2) * cell(3) * std::cos(cell(4) * d);
    static const int kPoints[7] = {1, 2, 2, 2, 2, 4, 3};
    int lp = latticeType >= 1 && latticeType <= 7 ? kPoints[latticeType - 1] : 1;
    if (latticeType == 7 && SymmetryData.rhombohedralAxes == 1) lp = 1;
    SymmetryData.latticePointCount = lp;
    int code = 0;
    if (SymmetryData.centro != 1) {
        for (int a = 1; a <= 3; ++a) {
            int sum = 0;
            for (int k = 1; k <= SymmetryData.opCount; ++k)
                for (int i = 1; i <= 3; ++i) sum += SymmetryData.rot(k)(i, a);
            const int polar = sum == SymmetryData.opCount ? 1 : 0;
            code = code * 10 + polar;
        }
    }
    SymmetryData.polarCode = code;
    SymmetryData.mapPolarFlags(1) = code / 100 % 10;
    SymmetryData.mapPolarFlags(2) = code / 10 % 10;
    SymmetryData.mapPolarFlags(3) = code % 10;
    SetOriginTranslations();
}

void ExpandOperatorList() {
    auto& s = SymmetryData;
    int n = s.opCount;
    if (s.centro == 1) {
        for (int i = 1; i <= s.opCount; ++i) {
            Mat3i m;
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) m(a, b) = -s.rot(i)(a, b);
            s.rot(n + i) = m;
            s.trans(n + i) = s.trans(i) * -1.f;
        }
        n *= 2;
    }
    const int base = n;
    int nc = 1;
    for (int c = 2; c <= 4; ++c)
        if (s.centringVectors(c) != Vec3f(0, 0, 0)) nc = c;
    for (int c = 2; c <= nc; ++c) {
        for (int i = 1; i <= base && n < kMaxGeneralPositions; ++i) {
            ++n;
            s.rot(n) = s.rot(i);
            Vec3f t = s.trans(i) + s.centringVectors(c);
            for (int a = 1; a <= 3; ++a)
                if (std::fabs(t(a) - 1.f) < 0.001f) t(a) = 0.f;
            s.trans(n) = t;
        }
    }
    s.generalPositionCount = n;
    BuildOperatorTexts();
}

std::string OperatorTextOf(int op) {
    const auto& s = SymmetryData;
    std::string text;
    static const char* kLetters = "xyz";
    for (int i = 1; i <= 3; ++i) {
        if (i > 1) text += ',';
        float t = s.trans(op)(i);
        if (t < 0) t += 1.f;
        t = std::fmod(t, 1.f);
        std::string row;
        if (t > 0.001f) {
            switch (static_cast<int>(std::lround(100.0 * t))) {
            case 17: row = "1/6"; break;
            case 25: row = "1/4"; break;
            case 33: row = "1/3"; break;
            case 50: row = "1/2"; break;
            case 67: row = "2/3"; break;
            case 75: row = "3/4"; break;
            case 83: row = "5/6"; break;
            default: row = "   "; break;
            }
        }
        for (int j = 1; j <= 3; ++j) {
            const int e = s.rot(op)(i, j);
            if (e == 0) continue;
            if (e < 0) row += '-';
            else if (!row.empty()) row += '+';
            row += kLetters[j - 1];
        }
        text += row;
    }
    return text;
}

void BuildOperatorTexts() {
    auto& s = SymmetryData;
    for (int k = 1; k <= kMaxGeneralPositions; ++k) s.opText(k) = std::string(30, ' ');
    for (int k = 1; k <= s.generalPositionCount; ++k) s.opText(k) = Padded(OperatorTextOf(k), 30);
}

} // namespace vek
