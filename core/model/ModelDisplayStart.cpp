#include "core/model/ModelDisplayStart.h"

#include "core/crystal/CrystalData.h"
#include "core/model/Display2D.h"

namespace vek {

ModelDisplayServicesBlock ModelDisplayServices;

ContourStartValues ModelDisplayContourStart() {
    const auto& d = Display2D;
    ContourStartValues v;
    v.SlotColour = d.PaletteSlots;
    // The world box: the model's fractional extent on each axis, the unit
    // cell where the display list has not stored one.
    std::array<float, 3> extent{};
    for (std::size_t k = 0; k < 3; ++k) {
        float lo = d.ModelExtent[k], hi = d.ModelExtent[k + 3];
        if (!(lo <= hi)) {
            lo = 0.0f;
            hi = 1.0f;
        }
        extent[k] = hi - lo;
        v.Limits[2 * k] = lo;
        v.Limits[2 * k + 1] = hi;
        v.BoxSize[k] = extent[k];
        v.BoxCentre[k] = lo + extent[k] / 2;
    }
    // The section axis: the thinnest side of the box in Å, none at or
    // beyond 9999 Å.
    float g = CrystalData.cell(1) * extent[0];
    if (g < 9999.0f) {
        v.SectionAxis = 1;
    } else {
        g = 9999.0f;
    }
    if (const float gb = CrystalData.cell(2) * extent[1]; gb < g) {
        v.SectionAxis = 2;
        g = gb;
    }
    if (extent[2] * CrystalData.cell(3) < g) v.SectionAxis = 3;
    return v;
}

} // namespace vek
