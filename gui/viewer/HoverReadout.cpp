#include "gui/viewer/HoverReadout.h"

#include "gui/viewer/ResidueModel.h"
#include "gui/viewer/ViewerModel.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace vek {

namespace {

std::string Stripped(const std::string& s) { return StripBlanks(s); }

// gluProject: false when |w| is below 1e-10.
bool Project(const double* mv, const double* pr, const int* vp, const std::array<double, 3>& p, double& wx, double& wy) {
    double eye[4], clip[4];
    for (int r = 0; r < 4; ++r) eye[r] = mv[r] * p[0] + mv[4 + r] * p[1] + mv[8 + r] * p[2] + mv[12 + r];
    for (int r = 0; r < 4; ++r) clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
    if (std::fabs(clip[3]) < 1e-10) return false;
    wx = vp[0] + vp[2] * (clip[0] / clip[3] * 0.5 + 0.5);
    wy = vp[1] + vp[3] * (clip[1] / clip[3] * 0.5 + 0.5);
    return true;
}

// The part after the first, second or last "_" of a residue-form name.
std::string SecondPart(const std::string& name) {
    const std::size_t a = name.find('_');
    if (a == std::string::npos) return {};
    const std::size_t b = name.find('_', a + 1);
    return b == std::string::npos ? std::string() : Stripped(name.substr(a + 1, b - a - 1));
}

} // namespace

int HoverRadiusKind(int style) { return style == 6 ? 2 : (style >= 0 && style <= 3) ? 1 : 0; }

int FindAtomAtPixel(const ViewerModel& m, int x, int y, int kind, const double* mv, const double* pr, const int* vp) {
    for (std::size_t i = 0; i < m.atoms.size(); ++i) {
        const ViewerAtom& a = m.atoms[i];
        const double r = kind == 1 ? a.vdwSize : kind == 2 ? a.rodRadius : a.ballRadius;
        const std::array<double, 3> p{a.pos[0], a.pos[1], a.pos[2]};
        double px = 0, py = 0, qx = 0, qy = 0;
        if (!Project(mv, pr, vp, p, px, py) || !Project(mv, pr, vp, {p[0] + r, p[1] + r, p[2] + r}, qx, qy)) continue;
        const double radius = std::hypot(qx - px, qy - py);
        if (std::fabs(px - x) < radius && std::fabs(py - y) < radius) return static_cast<int>(i);
    }
    return -1;
}

std::string HoverText(const ViewerModel& m, int atom) {
    const ViewerAtom& a = m.atoms[static_cast<std::size_t>(atom)];
    const std::string name = Stripped(a.name);
    const std::string full = static_cast<std::size_t>(atom) < m.atomNames.size() ? m.atomNames[static_cast<std::size_t>(atom)] : name;
    if (m.style >= 7) return LabelChainId(full) + SecondPart(full) + LabelResidueNumber(full);
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s #%d ", name.c_str(), atom + 1);
    std::string text = buf;
    if (a.neighbourCount > 0) {
        text += "Dist: ";
        for (int k = 0; k < a.neighbourCount && k < kMaxNeighbours; ++k) {
            const int j = a.neighbours[static_cast<std::size_t>(k)];
            const std::string other = j >= 0 && j < static_cast<int>(m.atoms.size()) ? Stripped(m.atoms[static_cast<std::size_t>(j)].name) : "";
            std::snprintf(buf, sizeof buf, "%s%s: %.3f", k ? ", " : "", other.c_str(), a.neighbourDistance[static_cast<std::size_t>(k)]);
            text += buf;
        }
    }
    return text;
}

} // namespace vek
