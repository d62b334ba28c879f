// Services of the annealing driver that the model core uses.
#include "core/model/AnnealingServices.h"

#include "core/util/MathHelpers.h"

#include <algorithm>

namespace vek {

RandomGeneratorBlock RandomGenerator;

void RandomNumbersInRange(std::vector<float>& values, int n, float lower, float upper) {
    values.resize(static_cast<std::size_t>(std::max(n, 0)));
    for (float& v : values) {
        int32_t next = 0;
        float r = 0;
        RanduStep(RandomGenerator.Seed, next, r);
        RandomGenerator.Seed = next;
        // r lies in (0, 1); keep the upper bound open.
        v = std::min(lower + (upper - lower) * r, std::nextafter(upper, lower));
    }
}

std::array<float, 6> UnpackAnisoTerms(const std::array<float, 6>& t) {
    return {t[0], t[3], t[5], t[1] / 2, t[2] / 2, t[4] / 2};
}

DOC_TYPE OccupancySelection(const AtomArray& atoms) {
    DOC_TYPE doc;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (atoms[i].AnnealFlag == 1) doc.Atoms.push_back(static_cast<int32_t>(i + 1));
    if (doc.Atoms.empty()) return doc;
    doc.Mode = doc.Atoms.size() == atoms.size() ? 1 : 2;
    return doc;
}

} // namespace vek
