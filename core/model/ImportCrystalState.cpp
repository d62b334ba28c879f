#include "core/model/ImportCrystalState.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupFromOps.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/reflections/DataSettings.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

SpaceGroupRecord& Current() {
    static SpaceGroupRecord record;
    return record;
}

std::array<float, 6> RunCell() {
    std::array<float, 6> c{};
    for (int k = 1; k <= 6; ++k) c[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    return c;
}

} // namespace

bool CellIsValid() {
    const auto c = RunCell();
    return std::all_of(c.begin(), c.end(), [](float v) { return v > 0; });
}

bool CellIsKnown() { return CellIsValid() && DataSettings.CellGiven == 1; }

void SetDefaultCell() { SetCellFromArray({10, 10, 10, 90, 90, 90}); }

void SetCellFromArray(const std::array<float, 6>& cell) {
    float p[13] = {};
    for (std::size_t k = 0; k < 6; ++k) p[k] = cell[k];
    SetCell(p);
}

std::string SpaceGroupSymbol() {
    std::string s = Padded(std::string_view(SymmetryData.symbol).substr(0, std::min<std::size_t>(16, SymmetryData.symbol.size())), 16);
    s[0] = UpperCaseCharOf(s[0]);
    return s;
}

bool SpaceGroupIsSet() {
    std::string s = SpaceGroupSymbol();
    BlankNonPrintable(s);
    return LastNonBlank(s) > 0;
}

bool SpaceGroupIsKnown() { return SpaceGroupIsSet() && DataSettings.SpaceGroupGiven == 1; }

void MarkCellGiven() {
    if (CellIsValid()) DataSettings.CellGiven = 1;
}

void MarkSpaceGroupGiven() {
    if (SpaceGroupIsSet()) DataSettings.SpaceGroupGiven = 1;
}

const SpaceGroupRecord& CurrentSpaceGroupRecord() { return Current(); }

struct CrystalStateSnapshot {
    CrystalDataBlock crystal;
    SymmetryDataBlock symmetry;
    int32_t lattice = 0;
    SpaceGroupRecord record;
};

std::shared_ptr<CrystalStateSnapshot> SaveCrystalState() {
    auto s = std::make_shared<CrystalStateSnapshot>();
    s->crystal = CrystalData;
    s->symmetry = SymmetryData;
    s->lattice = latticeType;
    s->record = Current();
    return s;
}

void RestoreCrystalState(const CrystalStateSnapshot& saved) {
    CrystalData = saved.crystal;
    SymmetryData = saved.symmetry;
    latticeType = saved.lattice;
    Current() = saved.record;
}

void SetSpaceGroupFromRecord(const SpaceGroupRecord& r) {
    Current() = r;
    auto& S = SymmetryData;
    // Symbol, kept in lower case.
    std::string symbol(Trimmed(r.hm));
    if (symbol.empty()) symbol = std::string(Trimmed(r.altHm[0]));
    if (!symbol.empty()) S.SetSymbol(LowerCaseCopy(symbol.substr(0, std::min<std::size_t>(16, symbol.size()))));
    // Counts.
    const int multiplicity = std::min(r.numOps, kMaxGeneralPositions);
    S.latticePointCount = std::max(1, r.numCen);
    S.generalPositionCount = multiplicity;
    S.centro = r.centric == 1 ? 1 : 0;
    S.opCount = S.centro == 1 ? r.numPrimOps / 2 : r.numPrimOps;
    // Lattice and crystal system.
    static const char kLetters[] = "PABCIFR";
    for (int k = 0; k < 7; ++k)
        if (UpperCaseCharOf(r.lattice) == kLetters[k]) latticeType = k + 1;
    switch (r.crystalSystem) {
    case 1: case 2: case 3: case 4: S.crystalSystem = r.crystalSystem; break;
    case 6: S.crystalSystem = 5; break;
    case 7: S.crystalSystem = 6; break;
    case 5:
        S.crystalSystem = symbol.find(":R") != std::string::npos || IsRhombohedralCell(RunCell(), 0.01f) ? 7 : 5;
        break;
    default: break;
    }
    // General positions.
    for (int i = 1; i <= multiplicity; ++i) {
        const SymOp& op = r.ops(i);
        Mat3i rot;
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) rot(a, b) = static_cast<int>(std::lround(op.r(a, b)));
        S.rot(i) = rot;
        S.trans(i) = op.t;
        const std::string text(Trimmed(r.opText(i)));
        S.opText(i) = Padded(std::string_view(text).substr(0, std::min<std::size_t>(30, text.size())), 30);
    }
    if (S.opCount < 25) CompactSymmetryRotations();
    // Polar axes: flags are set here, never cleared.
    for (int a = 1; a <= 3; ++a)
        if (r.polar[static_cast<std::size_t>(a - 1)]) S.mapPolarFlags(a) = 1;
    S.polarCode = 100 * S.mapPolarFlags(1) + 10 * S.mapPolarFlags(2) + S.mapPolarFlags(3);
    // Origin translations with the polar components marked, classified per
    // axis by the largest component: < 0.6 gives 2, < 0.9 gives 32, < 1
    // gives 4; a marker (128 or 256) stays.
    auto& O = S.originTranslations;
    const int nPolar = static_cast<int>(std::count(r.polar.begin(), r.polar.end(), true));
    const float marker = nPolar == 1 ? 256.0f : 128.0f;
    O.count = std::min(r.numOrigins, 16);
    std::array<float, 3> largest = {-9999, -9999, -9999};
    for (int k = 1; k <= O.count; ++k) {
        Vec3f v = r.origins(k);
        for (int a = 1; a <= 3; ++a) {
            if (nPolar > 0 && r.polar[static_cast<std::size_t>(a - 1)]) v(a) = marker;
            largest[static_cast<std::size_t>(a - 1)] = std::max(largest[static_cast<std::size_t>(a - 1)], v(a));
        }
        O.x(k) = v(1);
        O.y(k) = v(2);
        O.z(k) = v(3);
    }
    for (int a = 1; a <= 3; ++a) {
        const float m = largest[static_cast<std::size_t>(a - 1)];
        O.axisCode(a) = m < 0.6f ? 2.0f : m < 0.9f ? 32.0f : m < 1.0f ? 4.0f : m;
    }
    const auto cell = RunCell();
    int flag = S.rhombohedralAxes;
    DetectRhombohedralAxes(S.symbol, cell.data(), flag);
    S.rhombohedralAxes = flag;
    metricMarker = -1;
    SetupCellMetric();
}

} // namespace vek
