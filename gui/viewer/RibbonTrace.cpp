#include "gui/viewer/RibbonTrace.h"

#include "gui/viewer/ResidueModel.h"
#include "gui/viewer/ViewerModel.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

RibbonVec Add(const RibbonVec& a, const RibbonVec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
RibbonVec Sub(const RibbonVec& a, const RibbonVec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
RibbonVec Scale(const RibbonVec& a, double s) {
    return {static_cast<float>(a[0] * s), static_cast<float>(a[1] * s), static_cast<float>(a[2] * s)};
}
RibbonVec Cross(const RibbonVec& a, const RibbonVec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Dot(const RibbonVec& a, const RibbonVec& b) { return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2]; }
double Length(const RibbonVec& a) { return std::sqrt(Dot(a, a)); }
// a scaled to length s; zero for a zero vector.
RibbonVec Resize(const RibbonVec& a, double s) {
    const double n = Length(a);
    return n > 0 ? Scale(a, s / n) : RibbonVec{0, 0, 0};
}

std::array<std::array<float, 4>, 7> MakeBasis() {
    std::array<std::array<float, 4>, 7> b{};
    for (int k = 1; k <= 7; ++k) {
        const double t = k / 8.0;
        b[static_cast<std::size_t>(k - 1)] = {static_cast<float>((1 + 2 * t) * (1 - t) * (1 - t)),
                                              static_cast<float>(t * (1 - t) * (1 - t)),
                                              static_cast<float>(t * t * (3 - 2 * t)), static_cast<float>(t * t * (t - 1))};
    }
    return b;
}

void Shade(RibbonFrame& f, const float* mv) {
    f.shade = {ShadeFactor(f.normal, mv), ShadeFactor(f.width, mv)};
}

} // namespace

const std::array<std::array<float, 4>, 7>& SplineBasis() {
    static const std::array<std::array<float, 4>, 7> basis = MakeBasis();
    return basis;
}

float ShadeFactor(const RibbonVec& d, const float* mv) {
    const double n = Length(d);
    if (n <= 0) return 0.1f;
    const double z = mv ? mv[2] * d[0] + mv[6] * d[1] + mv[10] * d[2] : d[2];
    return static_cast<float>(std::max(std::fabs(z) / n, 0.1));
}

std::array<RibbonVec, 4> BandCorners(const RibbonFrame& f) {
    return {Add(Add(f.point, f.halfWidth), f.halfThickness), Add(Sub(f.point, f.halfWidth), f.halfThickness),
            Sub(Sub(f.point, f.halfWidth), f.halfThickness), Sub(Add(f.point, f.halfWidth), f.halfThickness)};
}

double RibbonTubeRadius(char code, double stickRadius) { return (code == 'D' ? 3.0 : 1.0) * 1.5 * stickRadius; }

bool CartoonBand(char code) { return IsHelixCode(code) || IsStrandCode(code); }

std::vector<RibbonSpan> BuildRibbonSpans(ViewerModel& m, const RibbonOptions& o) {
    std::vector<RibbonSpan> spans;
    const double r = o.stickRadius;
    const bool cartoons = o.style == 11 && !o.selectionMode;
    const bool flat = o.style == 9 || o.selectionMode;
    const int count = static_cast<int>(m.residues.size());
    const int atoms = static_cast<int>(m.atoms.size());
    auto pos = [&](int a) { return m.atoms[static_cast<std::size_t>(a)].pos; };
    auto valid = [&](int a) { return a >= 0 && a < atoms; };
    RibbonFrame previous;
    bool continuing = false;
    int previousChain = -1;
    for (int i = 0; i < count; ++i) {
        TraceResidue& res = m.residues[static_cast<std::size_t>(i)];
        if (res.chainOrdinal != previousChain) continuing = false;
        previousChain = res.chainOrdinal;
        if (!valid(res.guideAtom) || !valid(res.directionAtom)) {
            continuing = false;
            continue;
        }
        const TraceResidue* next = i + 1 < count ? &m.residues[static_cast<std::size_t>(i + 1)] : nullptr;
        const bool breaksAfter = res.chainBreak || !next || next->chainOrdinal != res.chainOrdinal || !valid(next->guideAtom);
        const char code = ResidueStructureCode(m, res);
        const char nextCode = breaksAfter ? ' ' : ResidueStructureCode(m, *next);
        const bool helix = IsHelixCode(code), strand = IsStrandCode(code);
        const bool arrowHead = cartoons && strand && (breaksAfter || !IsStrandCode(nextCode));
        // Points.
        const RibbonVec p = pos(res.guideAtom);
        RibbonVec q = pos(res.directionAtom);
        if (!res.aminoAcid && !breaksAfter && res.auxAtom2 == -1 && valid(next->directionAtom)) {
            q = pos(next->directionAtom);
            if (valid(res.auxAtom1)) q = Scale(Add(q, pos(res.auxAtom1)), 0.5);
        }
        const RibbonVec g = breaksAfter ? p : pos(next->guideAtom);
        RibbonFrame f;
        f.tangent = Sub(g, p);
        f.point = Scale(Add(p, g), 0.5);
        f.normal = Cross(f.tangent, Sub(q, p));
        f.width = Scale(Cross(f.normal, f.tangent), 1.0 / (3 * r));
        if (helix && !breaksAfter && IsHelixCode(nextCode) && Length(f.normal) > 0)
            f.point = Add(f.point, Resize(f.normal, 0.7 / o.viewSize));
        if (continuing && Dot(f.width, previous.width) < 0) {
            f.width = Scale(f.width, -1);
            f.normal = Scale(f.normal, -1);
        }
        f.widthLength = static_cast<float>(Length(f.width));
        f.normalLength = static_cast<float>(Length(f.normal));
        // Sizes.
        double halfWidth = o.selectionMode ? 8 * r : 6 * r;
        if (cartoons && arrowHead) halfWidth = 12 * r;
        else if (cartoons && !helix && !strand) halfWidth = 1.5 * r;
        const double halfThickness = (helix || flat) ? 0.5 * r : 1.5 * r;
        f.halfWidthSize = static_cast<float>(halfWidth);
        f.halfWidth = arrowHead ? RibbonVec{0, 0, 0} : Resize(f.width, halfWidth);
        f.halfThickness = Resize(f.normal, halfThickness);
        Shade(f, o.modelview);
        const bool skip = o.selectionMode && !res.selected;
        RibbonSpan span;
        span.residue = i;
        span.code = code;
        if (!continuing) {
            // The first residue of a piece: only the pick pass draws the
            // half from its guide atom to its frame.
            if (o.pickPass) {
                RibbonFrame start = f;
                start.point = p;
                span.frames = {start, f};
            }
            previous = f;
        } else if (breaksAfter) {
            RibbonFrame from = previous;
            const double endWidth = o.selectionMode ? 8 * r : (cartoons && strand) ? 12 * r : 6 * r;
            from.halfWidth = Resize(previous.width, endWidth);
            from.halfWidthSize = static_cast<float>(endWidth);
            RibbonFrame to = from;
            to.point = p;
            if (cartoons && strand) {
                to.point = Add(p, Scale(previous.tangent, 0.5));
                to.halfWidth = {0, 0, 0};
                to.halfWidthSize = 0;
            }
            span.frames = {from, to};
            previous = to;
        } else {
            RibbonFrame f0 = previous;
            f0.halfWidth = Resize(previous.width, halfWidth);
            f0.halfWidthSize = static_cast<float>(halfWidth);
            f0.halfThickness = Resize(previous.normal, halfThickness);
            span.frames.reserve(kSplinePoints);
            span.frames.push_back(f0);
            for (const auto& h : SplineBasis()) {
                RibbonFrame k;
                for (int c = 0; c < 3; ++c) {
                    const auto cc = static_cast<std::size_t>(c);
                    k.point[cc] = h[0] * f0.point[cc] + h[1] * f0.tangent[cc] + h[2] * f.point[cc] + h[3] * f.tangent[cc];
                    k.tangent[cc] = h[0] * f0.tangent[cc] + h[2] * f.tangent[cc];
                    k.halfWidth[cc] = h[0] * f0.halfWidth[cc] + h[2] * f.halfWidth[cc];
                    k.width[cc] = h[0] * f0.width[cc] + h[2] * f.width[cc];
                    k.normal[cc] = h[0] * f0.normal[cc] + h[2] * f.normal[cc];
                }
                k.widthLength = static_cast<float>(Length(k.width));
                k.normalLength = static_cast<float>(Length(k.normal));
                k.halfWidthSize = static_cast<float>(Length(k.halfWidth));
                k.halfThickness = Resize(k.normal, halfThickness);
                Shade(k, o.modelview);
                span.frames.push_back(k);
            }
            span.frames.push_back(f);
            previous = f;
        }
        res.ribbonPoint = previous.point;
        continuing = !breaksAfter;
        if (!span.frames.empty() && !skip) spans.push_back(std::move(span));
    }
    return spans;
}

} // namespace vek
