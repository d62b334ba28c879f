#include "core/maps/FourierSetup.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/maps/MapGrid.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

FourierSetupBlock FourierSetup;

namespace {

float AtomsPerAsu(int32_t centro, int32_t nsym, int32_t centring) {
    const auto& cd = CrystalData;
    int64_t atoms = 0;
    for (int s = 1; s <= std::min(cd.nSpecies, kMaxSpecies); ++s) atoms += cd.speciesInCell(s);
    const int64_t divisor = static_cast<int64_t>(1 + centro) * std::max(1, nsym) * std::max(1, centring);
    return static_cast<float>(atoms) / static_cast<float>(divisor);
}

// FE becomes Fe: lower case over the four characters, the first upper.
void NormaliseSpeciesSymbols() {
    auto& cd = CrystalData;
    for (int s = 1; s <= std::min(cd.nSpecies, kMaxSpecies); ++s) {
        std::string sym = cd.speciesSymbol(s);
        sym.resize(4, ' ');
        for (char& c : sym) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        sym[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sym[0])));
        cd.speciesSymbol(s) = sym;
    }
}

// The metric tensor, the per-axis merge limits f a*, f b*, f c* and f^2
// of the current cell.
void MergeTables(float f) {
    auto& F = FourierSetup;
    const auto& cd = CrystalData;
    constexpr float kRad = 3.14159265358979f / 180.0f;
    const float a = cd.cell(1), b = cd.cell(2), c = cd.cell(3);
    const float al = cd.cell(4) * kRad, be = cd.cell(5) * kRad, ga = cd.cell(6) * kRad;
    const float ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
    const float v = a * b * c * std::sqrt(std::max(0.0f, 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg));
    if (v > 0) F.MergeLimits = Vec3f(f * b * c * std::sin(al) / v, f * c * a * std::sin(be) / v, f * a * b * std::sin(ga) / v);
    F.MergeDistance2 = f * f;
    F.MetricTensor = Mat3f::FromRows(a * a, a * b * cg, a * c * cb, a * b * cg, b * b, b * c * ca, a * c * cb, b * c * ca, c * c);
}

} // namespace

void SetUpFourier(int32_t& control) {
    auto& F = FourierSetup;
    const auto& C = ReflectionCounts;
    const auto& S = SymmetryData;
    const auto& cd = CrystalData;
    const int32_t hmax = C.HklMax[0], kmax = C.HklMax[1];
    F.IndexStride1 = 2 * kmax + 1;
    F.IndexStride2 = (2 * hmax + 1) * (2 * kmax + 1);
    const int32_t centring = std::max(1, LatticeCentringCount(latticeType));
    if (MapModule.MapGridMode == 0) {
        if (F.KeepSetup == 0) {
            constexpr float kDeg = 3.14159265358979f / 180.0f;
            for (int i = 0; i < 3; ++i) {
                F.CellRadians[static_cast<std::size_t>(i)] = cd.cell(i + 1);
                F.CellRadians[static_cast<std::size_t>(i + 3)] = cd.cell(i + 4) * kDeg;
            }
            NormaliseSpeciesSymbols();
            const float a = cd.cell(1), b = cd.cell(2), c = cd.cell(3);
            const float ca = std::cos(F.CellRadians[3]), cb = std::cos(F.CellRadians[4]), cg = std::cos(F.CellRadians[5]);
            F.DistanceCoefficients = {a * a, b * b, c * c, 2 * a * b * cg, 2 * a * c * cb, 2 * b * c * ca};
            F.AtomsPerAsymUnit = AtomsPerAsu(S.centro, S.opCount, centring);
            F.ExpectedAtoms = std::max(static_cast<int32_t>(std::trunc(F.AtomsPerAsymUnit + 0.5f)), cd.nSpecies);
            F.PeakCountTable[0] = 0.6f * static_cast<float>(F.ExpectedAtoms);
            F.AtomMatchDistance = 0.6f;
            F.RequestedPeaks = 0;
            if (control < 0) return;
            ChooseFftGrid();
        }
        F.MergeDistance = 0.85f;
        if (AtomCounts.AtomCount == 0 && Atomi.AtLabel.allocated()) Atomi.AtLabel.FillBlank();
        SetupCellMetric();
    } else {
        F.MergeDistance = 0.5f;
    }
    // Number of peaks.
    const int32_t p = AtomCounts.AtomCapacity - 20;
    F.RequestedPeaks = std::min(F.RequestedPeaks, p);
    F.AtomsPerAsymUnit = AtomsPerAsu(S.centro, S.opCount, centring);
    const int32_t r = F.RequestedPeaks;
    if (r >= 1) {
        F.PeaksWanted = F.PeaksToSearch = r;
        WriteListing("  I Number of peaks to be considered        " + std::string(13, ' ') + FormatI(r, 6) +
                     std::string(14, ' ') + "I");
        WriteListing("  +" + std::string(74, '-') + "+");
    } else if (AtomCounts.AtomCount == 0) {
        F.PeaksToSearch = std::max(std::min(static_cast<int32_t>(std::trunc(3 * F.AtomsPerAsymUnit + 3)), p), 20);
        F.PeaksWanted = F.PeaksToSearch;
    } else {
        int32_t n = AtomCounts.AtomCount;
        if (C.SizeClass <= 2 && C.RadiationKind != 0) n = 4 * n;
        n = std::min(n, AtomCounts.AtomCapacity);
        F.PeaksWanted = F.PeaksToSearch = n;
    }
    F.TranslationSearchFlag = S.centro == 1 ? -1 : (latticeType == 2 || latticeType == 4 || latticeType == 5 || latticeType == 6) ? 1 : 0;
    SetUpSymmetryTables();
    F.OperatorCount = (1 + S.centro) * SymmetryMatrices.cenCount * S.opCount;
    MergeTables(F.MergeDistance);
    F.MergeDistance2Copy = F.MergeDistance2;
    FillPeakStencil();
}

void SetUpPeakSearch_Fixed(float& mergeDistance2) {
    auto& F = FourierSetup;
    MapModule.GridStep = ReflectionCounts.ResolutionLimit / 3.0f;
    F.MergeDistance = 0.85f;
    MergeTables(F.MergeDistance);
    mergeDistance2 = F.MergeDistance2;
    FillPeakStencil();
}

} // namespace vek
