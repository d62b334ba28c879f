// The smooth band of the trace styles (9 Ribbons, 10 Strands, 11
// Cartoons) through the residues of each chain: one control frame per
// residue, a cubic Hermite spline with seven inner frames between
// residues, widths by secondary structure. The frames are computed here
// without GL, so the drawing and the STL export build the same band.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

struct ViewerModel;

using RibbonVec = std::array<float, 3>;

// One control frame: point, tangent (towards the next guide atom), width
// direction and band normal with their lengths, the half-width and
// half-thickness vectors, the half width, and the shade factors of the
// band normal and of the width direction.
struct RibbonFrame {
    RibbonVec point{}, tangent{}, width{}, normal{};
    float widthLength = 0, normalLength = 0;
    RibbonVec halfWidth{}, halfThickness{};
    float halfWidthSize = 0;
    std::array<float, 2> shade{1, 1};
};

// The four Hermite basis values (h00, h10, h01, h11) at t = k/8, k = 1..7.
const std::array<std::array<float, 4>, 7>& SplineBasis();
inline constexpr int kSplinePoints = 9;

// One drawn piece: the frames of one residue span (9 frames) or of a
// two-frame end segment.
struct RibbonSpan {
    int32_t residue = 0; // index into the model's residues
    char code = ' ';     // the residue's secondary-structure code
    std::vector<RibbonFrame> frames;
};

struct RibbonOptions {
    int style = 9;               // 9, 10 or 11
    bool selectionMode = false;  // selected residues only, 8 r wide
    bool pickPass = false;       // also the half from the first guide atom
    double stickRadius = 0.01;   // r, in scene units
    double viewSize = 1.0;
    const float* modelview = nullptr; // column-major 4x4 for the shade; none: view along z
};

// The shade factor of a direction: max(|d_z| / |d|, 0.1) with d_z its
// component along the viewing axis.
float ShadeFactor(const RibbonVec& d, const float* modelview);

// The spans of the whole trace of a model, in residue order; writes each
// residue's ribbon guide point.
std::vector<RibbonSpan> BuildRibbonSpans(ViewerModel& m, const RibbonOptions& o);

// The four corners of the band at a frame: P + w + t, P - w + t,
// P - w - t, P + w - t (w half-width, t half-thickness vector).
std::array<RibbonVec, 4> BandCorners(const RibbonFrame& f);

// Tube radius of a Cartoons coil span: factor x 1.5 r, the factor 3 for
// nucleic-acid residues (code 'D').
double RibbonTubeRadius(char code, double stickRadius);
// Whether a Cartoons span is drawn as a band (helix and strand residues)
// or as a tube.
bool CartoonBand(char code);

} // namespace vek
