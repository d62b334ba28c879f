#include "core/refine/LsqRestraints.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/refine/RestraintGeometry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Text.h"

namespace vek {

namespace {

using Z = std::size_t;

int32_t SpeciesOf(int32_t atom) {
    const int32_t s = std::abs(Atomi.AtCode(static_cast<Z>(atom))) / 10000;
    return s >= 1 && s <= CrystalData.nSpecies ? s : 0;
}

float CovalentRadius(int32_t species) {
    return species >= 1 ? CrystalData.speciesCovRadius(static_cast<Z>(species)) : 0.0f;
}

int32_t AtomicNumber(int32_t species) {
    return species >= 1 ? CrystalData.speciesZ(static_cast<Z>(species)) : 0;
}

std::string RestraintLine(const char* keyword, float target, const std::vector<int32_t>& atoms) {
    std::string line = std::string(keyword) + " " + FormatF(target, 8, 3) + FormatF(0.01f, 9, 5) + " ";
    for (int32_t a : atoms) line += " " + std::string(Trimmed(Atomi.AtLabel.Get(static_cast<Z>(a))));
    return line;
}

} // namespace

ModelRestraintLines BuildModelRestraints(int32_t mode) {
    ModelRestraintLines out;
    if (!Atomi.Exists() || !Atomi.AtCode.allocated() || !Atomi.AtBondList.allocated() || Atomi.AtBondList.size() < 1)
        return out;
    const int32_t n = std::clamp<int32_t>(AtomCounts.AtomCount, 0, static_cast<int32_t>(Atomi.Columns()));
    // The bonds of the model that both ends can be restrained by.
    const int64_t words = static_cast<int64_t>(Atomi.AtBondList.size()) - 1;
    const int64_t links = std::clamp<int64_t>(Atomi.AtBondList(1), 0, words / 3);
    std::vector<int32_t> bonds{0};
    for (int64_t k = 1; k <= links; ++k) {
        const int32_t a = Atomi.AtBondList(static_cast<Z>(3 * k - 1)), b = Atomi.AtBondList(static_cast<Z>(3 * k));
        int32_t type = Atomi.AtBondList(static_cast<Z>(3 * k + 1));
        if (a < 1 || b < 1 || a > n || b > n) continue;
        if (Atomi.AtCode(static_cast<Z>(a)) == 0 || Atomi.AtCode(static_cast<Z>(b)) <= 0) continue;
        if (type == 0) type = 1;
        bonds.insert(bonds.end(), {a, b, type});
        ++bonds[0];
    }
    std::vector<Vec3f> xyz(static_cast<Z>(n));
    for (int32_t i = 1; i <= n; ++i) {
        const Vec3f f{Atomi.AtPosition(1, static_cast<Z>(i)), Atomi.AtPosition(2, static_cast<Z>(i)),
                      Atomi.AtPosition(3, static_cast<Z>(i))};
        xyz[static_cast<Z>(i - 1)] = CrystalData.orthMatrix * f;
    }
    // Bonds at or beyond the distance limit are no bonds to restrain: they
    // give neither a distance nor an angle.
    const float limit = 2.0f * CovalentRadius(CrystalData.nSpecies) + 1.0f;
    std::vector<int32_t> restrained{0};
    for (int32_t k = 1; k <= bonds[0]; ++k) {
        const int32_t a = bonds[static_cast<Z>(3 * k - 2)], b = bonds[static_cast<Z>(3 * k - 1)];
        const Vec3f d = xyz[static_cast<Z>(a - 1)] - xyz[static_cast<Z>(b - 1)];
        const float measured = std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
        if (!(measured < limit)) continue;
        restrained.insert(restrained.end(), {a, b, bonds[static_cast<Z>(3 * k)]});
        ++restrained[0];
        float target = CovalentRadius(SpeciesOf(a)) + CovalentRadius(SpeciesOf(b));
        if (std::fabs(target - measured) > 0.15f) target = 0.5f * (target + measured);
        out.Lines.push_back(RestraintLine("dist", target, {a, b}));
        ++out.Distances;
    }
    std::vector<int32_t> counts(static_cast<Z>(n), 0);
    CountAtomBonds(restrained, counts);
    for (const auto& [i, j, k] : BondAngleTriples(restrained, counts, n)) {
        const float measured = AngleAtAtom(xyz, i, j, xyz[static_cast<Z>(k - 1)]);
        float target = measured;
        if (mode == 2) {
            const bool heavy = AtomicNumber(SpeciesOf(i)) > 9 || AtomicNumber(SpeciesOf(j)) > 9 || AtomicNumber(SpeciesOf(k)) > 9;
            if (heavy || measured <= 75.0f || measured >= 160.0f)
                target = measured;
            else if (std::fabs(measured - 115.0f) <= 15.0f)
                target = 115.0f;
            else
                target = 0.5f * (115.0f + measured);
        }
        out.Lines.push_back(RestraintLine("angl", target, {i, j, k}));
        ++out.Angles;
    }
    if (!out.Lines.empty()) out.Lines.push_back("end");
    return out;
}

} // namespace vek
