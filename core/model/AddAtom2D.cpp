// Placing the new atom of the Add Atom tool.
#include "core/model/AddAtom2D.h"

#include "core/model/Display2D.h"

#include <cmath>

namespace vek {

void PlaceNewAtom2D(float distance) {
    auto& d = Display2D;
    const int32_t atom = d.DisplayAtomCount;
    if (atom < 1) return;
    const Vec3f r1 = ItemXYZ(d.ZRefAtom1), r2 = ItemXYZ(d.ZRefAtom2);
    const float theta = std::atan2(r2(2) - r1(2), r2(1) - r1(1));
    d.ZArcStart = theta;
    const float alpha = d.ZBondAngle / 57.295776f;
    const float ca = std::cos(alpha), sa = std::sin(alpha), ct = std::cos(theta), st = std::sin(theta);
    SetItemXYZ(atom, Vec3f(r1(1) + (distance * ca * ct - distance * sa * st), r1(2) + (distance * ca * st + distance * sa * ct),
                           r1(3)));
}

} // namespace vek
