// Sizing, creation, growth, reset and release of the atom set.
#include "core/data/Atomi.h"

#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Connectivity.h"
#include "core/data/GuiShare.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"

namespace vek {

AtomiSet Atomi;

namespace {

// Shapes of the arrays: rows x N, bond words, the display capacity.
enum class Shape { N, R2, R3, BondPlus1, Bond, Display, Tensor };

struct Extents {
    int64_t n = 0, w = 0, l = kMolcomCapacity;
};

// Visits arrays 1..72 as f(position, array, shape, rows).
template <class F> void EachMain(AtomiSet& a, F&& f) {
    f(1, a.AtPosition, Shape::R2, 5);
    f(2, a.AtXyzSu, Shape::R2, 3);
    f(3, a.AtCode, Shape::N, 0);
    f(4, a.AtLsqCode, Shape::N, 0);
    f(5, a.AtLabelNumber, Shape::N, 0);
    f(6, a.AtBiso, Shape::N, 0);
    f(7, a.AtColumn7, Shape::N, 0);
    f(8, a.AtColumn8, Shape::N, 0);
    f(9, a.AtAniso, Shape::R2, 6);
    f(10, a.AtColumn10, Shape::R2, 4);
    f(11, a.AtColumn11, Shape::R2, 6);
    f(12, a.AtColumn12, Shape::N, 0);
    f(13, a.AtBondList, Shape::BondPlus1, 0);
    f(14, a.AtBondColumn14, Shape::BondPlus1, 0);
    f(15, a.AtBondColumn15, Shape::BondPlus1, 0);
    f(16, a.AtBondColumn16, Shape::BondPlus1, 0);
    f(17, a.AtBondColumn17, Shape::BondPlus1, 0);
    f(18, a.AtBondColumn18, Shape::Bond, 0);
    f(19, a.AtBondColumn19, Shape::BondPlus1, 0);
    f(20, a.AtColumn20, Shape::N, 0);
    f(21, a.AtColumn21, Shape::N, 0);
    f(22, a.AtColumn22, Shape::N, 0);
    f(23, a.AtColumn23, Shape::N, 0);
    f(24, a.AtMoleculeCode, Shape::N, 0);
    f(25, a.AtColumn25, Shape::N, 0);
    f(26, a.AtColumn26, Shape::N, 0);
    f(27, a.AtSiteFlag, Shape::N, 0);
    f(28, a.AtLabel, Shape::N, 0);
    f(29, a.AtOldPosition, Shape::R2, 5);
    f(30, a.AtOldCode, Shape::N, 0);
    f(31, a.AtOldColumn31, Shape::N, 0);
    f(32, a.AtOldLabel, Shape::N, 0);
    f(33, a.AtKeptPosition, Shape::R2, 5);
    f(34, a.AtKeptColumn34, Shape::N, 0);
    f(35, a.AtKeptColumn35, Shape::N, 0);
    f(36, a.AtKeptColumn36, Shape::N, 0);
    f(37, a.AtKeptLabel, Shape::N, 0);
    f(38, a.AtBackupPosition, Shape::R2, 5);
    f(39, a.AtBackupColumn39, Shape::N, 0);
    f(40, a.AtBackupColumn40, Shape::N, 0);
    f(41, a.AtBackupColumn41, Shape::N, 0);
    f(42, a.AtBackupLabel, Shape::N, 0);
    f(43, a.AtColumn43, Shape::N, 0);
    f(44, a.AtColumn44, Shape::R2, 4);
    f(45, a.AtColumn45, Shape::N, 0);
    f(46, a.AtColumn46, Shape::N, 0);
    f(47, a.AtColumn47, Shape::N, 0);
    f(48, a.AtColumn48, Shape::N, 0);
    f(49, a.AtColumn49, Shape::N, 0);
    f(50, a.AtColumn50, Shape::N, 0);
    f(51, a.AtColumn51, Shape::N, 0);
    f(52, a.AtColumn52, Shape::N, 0);
    f(53, a.AtColumn53, Shape::N, 0);
    f(54, a.AtColumn54, Shape::N, 0);
    f(55, a.AtThermalKind, Shape::N, 0);
    f(56, a.AtUij, Shape::Tensor, 0);
    f(57, a.AtColumn57, Shape::R2, 3);
    f(58, a.AtColumn58, Shape::Tensor, 0);
    f(59, a.AtColumn59, Shape::R2, 5);
    f(60, a.AtOccupancy, Shape::N, 0);
    f(61, a.AtDrawStructure, Shape::Display, 0);
    f(62, a.AtGeomLabel, Shape::N, 0);
    f(63, a.AtGeomColumn63, Shape::N, 0);
    f(64, a.AtGeomPosition, Shape::R2, 5);
    f(65, a.AtGeomColumn65, Shape::R2, 3);
    f(66, a.AtGeomColumn66, Shape::N, 0);
    f(67, a.AtColumn67, Shape::N, 0);
    f(68, a.AtGeom2Label, Shape::N, 0);
    f(69, a.AtGeom2Column69, Shape::N, 0);
    f(70, a.AtGeom2Position, Shape::R2, 5);
    f(71, a.AtGeom2Column71, Shape::R2, 3);
    f(72, a.AtGeom2Column72, Shape::N, 0);
}

template <class F> void EachSfTable(AtomiSet& a, F&& f) {
    f(73, a.AtSfTable1, Shape::R2, 5);
    f(74, a.AtSfTable2, Shape::R2, 5);
    f(75, a.AtSfTable3, Shape::R2, 5);
    f(76, a.AtSfTable4, Shape::R2, 5);
    f(77, a.AtSfTable5, Shape::R2, 5);
}

template <class A> int AllocateShaped(A& x, Shape s, int64_t rows, const Extents& e) {
    if constexpr (requires { x.extent(3); }) {
        return x.Allocate(3, 3, e.n);
    } else if constexpr (requires { x.cols(); }) {
        return x.Allocate(rows, e.n);
    } else {
        switch (s) {
        case Shape::BondPlus1: return x.Allocate(e.w + 1);
        case Shape::Bond: return x.Allocate(e.w);
        case Shape::Display: return x.Allocate(e.l);
        default: return x.Allocate(e.n);
        }
    }
}

struct Creator {
    AtomiSet& a;
    Extents e;
    template <class A> void operator()(int pos, A& x, Shape s, int64_t rows) const {
        if (x.allocated()) return;
        const int st = AllocateShaped(x, s, rows, e);
        a.Status[static_cast<std::size_t>(pos - 1)] = st;
        if (st != 0) return;
        if constexpr (std::is_same_v<A, AllocArray1<int32_t>>) {
            if (pos == 27) ShareIntColumn(x.data(), 4, static_cast<int32_t>(e.n));
            if (pos == 61) ShareIntColumn(x.data(), 3, static_cast<int32_t>(e.l));
        }
    }
};

// Releases arrays in groups of six in allocation order; the first failure
// in a group leaves the rest of that group. keepDisplay spares
// AtDrawStructure. Returns non-zero when a release failed.
int ReleaseArrays(AtomiSet& a, bool keepDisplay) {
    int anyFailed = 0;
    int groupFailed = 0;
    int inGroup = 0;
    EachMain(a, [&](int pos, auto& x, Shape, int64_t) {
        if (inGroup == 6) {
            inGroup = 0;
            groupFailed = 0;
        }
        ++inGroup;
        if (keepDisplay && pos == 61) return;
        if (groupFailed != 0 || !x.allocated()) return;
        if (pos == 27) ShareIntColumn(nullptr, 4, 0);
        if (pos == 61) ShareIntColumn(nullptr, 3, 0);
        groupFailed = x.Release();
        anyFailed |= groupFailed;
    });
    if (a.AtSfTable1.allocated()) {
        int failed = 0;
        EachSfTable(a, [&](int, auto& x, Shape, int64_t) {
            if (failed == 0 && x.allocated()) failed = x.Release();
        });
        anyFailed |= failed;
    }
    if (a.AtNeutronTable.allocated()) anyFailed |= a.AtNeutronTable.Release();
    return anyFailed;
}

float Anint(float x) { return std::round(x); }

// Sets columns 1..n of a table (all rows) to v.
template <class T> void ResetColumns(AllocArray2<T>& x, int64_t n, const T& v) {
    if (!x.allocated()) return;
    const std::size_t c = std::min<std::size_t>(Extent(n), x.cols());
    for (std::size_t j = 1; j <= c; ++j)
        for (std::size_t i = 1; i <= x.rows(); ++i) x(i, j) = v;
}
template <class T> void ResetFirst(AllocArray1<T>& x, int64_t n, const T& v) {
    if (!x.allocated()) return;
    const std::size_t c = std::min<std::size_t>(Extent(n), x.size());
    for (std::size_t i = 1; i <= c; ++i) x(i) = v;
}

void ResetArrays(AtomiSet& a, int64_t n, int64_t w) {
    const Word4 z{};
    ResetColumns(a.AtAniso, n, 0.0f);
    ResetColumns(a.AtColumn11, n, z);
    ResetColumns(a.AtColumn10, n, z);
    ResetFirst(a.AtColumn43, n, z);
    ResetColumns(a.AtColumn44, n, z);
    ResetFirst(a.AtBiso, n, 0.0f);
    ResetFirst(a.AtColumn7, n, z);
    ResetFirst(a.AtThermalKind, n, 2);
    ResetFirst(a.AtLabelNumber, n, 0);
    ResetFirst(a.AtKeptColumn35, n, z);
    ResetFirst(a.AtBackupColumn40, n, z);
    ResetColumns(a.AtPosition, n, 0.0f);
    ResetColumns(a.AtXyzSu, n, 0.0f);
    ResetFirst(a.AtBondList, w, 0);
    if (a.AtLabel.allocated())
        for (std::size_t i = 1; i <= std::min<std::size_t>(Extent(n), a.AtLabel.size()); ++i) a.AtLabel.Set(i, "");
    ResetFirst(a.AtBondColumn14, w, z);
    ResetFirst(a.AtBondColumn15, w, 0);
    ResetFirst(a.AtBondColumn16, w, 0);
    ResetFirst(a.AtBondColumn17, w, z);
    ResetFirst(a.AtBondColumn18, w, z);
    ResetFirst(a.AtBondColumn19, w, z);
    ResetFirst(a.AtCode, n, 0);
    ResetFirst(a.AtColumn26, n, z);
    ResetFirst(a.AtColumn23, n, z);
    ResetFirst(a.AtMoleculeCode, n, 0);
    ResetFirst(a.AtColumn25, n, z);
    ResetFirst(a.AtSiteFlag, n, 0);
    ResetFirst(a.AtColumn21, n, z);
    ResetFirst(a.AtColumn22, n, z);
    ResetFirst(a.AtOccupancy, n, 1.0f);
    if (a.AtDrawStructure.allocated()) a.AtDrawStructure.fill(0);
    ResetFirst(a.AtLsqCode, n, 0);
}

} // namespace

AtomCapacities AtomiCapacities(int32_t mode) {
    const CrystalDataBlock& cd = CrystalData;
    float e;
    if (mode >= 0) {
        float h = 0.0f;
        const float g = static_cast<float>(SymmetryData.generalPositionCount);
        const int hydrogen = HydrogenSpecies();
        if (hydrogen != 0 && g > 0.0f) h = static_cast<float>(cd.speciesInCell(hydrogen)) / g;
        e = Anint(1.5f * ImportState.AtomsPerAsu + h);
    } else {
        int32_t c = 0;
        if (AtomCounts.AtomCount < 3000) {
            for (int j = 1; j <= std::min(cd.nSpecies, kMaxSpecies); ++j) {
                const int32_t z = cd.speciesZ(j);
                if (z == 6 || z == 7 || z == 8) c += cd.speciesInCell(j);
            }
        }
        e = Anint(1.5f * static_cast<float>(AtomCounts.AtomCount + 2 * c));
    }
    const auto ei = static_cast<int32_t>(e);
    AtomCapacities k;
    k.N = ReflectionCounts.SizeClass > 3 ? ei + 20 : 3 * ei + 60;
    k.M = 9 * k.N;
    if (k.M <= 9800 || ImportState.StructureKindCode == 1) k.M = 9800;
    k.W = 3 * k.M;
    return k;
}

void AllocAtomiArrays(int32_t w, int32_t structureKindCode, int32_t radiationKind) {
    AtomiSet& a = Atomi;
    Molcom.MolcomCapacity = kMolcomCapacity;
    a.Status.fill(0);
    const Creator create{a, Extents{AtomCounts.AtomCapacity, w, kMolcomCapacity}};
    EachMain(a, create);
    if (structureKindCode == 0) EachSfTable(a, create);
    if (radiationKind == 1) create(78, a.AtNeutronTable, Shape::R2, 5);
    if (StatusSum(a.Status) != 0) ReportAllocationFailure("Atomi Allocation Error", MessageUnit::StandardOutput);
    a.AtKeptPosition.fill(0.0f);
    a.AtKeptColumn34.fill(Word4{});
    a.AtKeptColumn36.fill(Word4{});
    AtomCounts.KeptAtomCount = 0;
}

void AllocModelRecords() {
    // The per-slot arrays with their initial values and the two record
    // tables with every record empty.
    AllocZubiModel(0);
}

void AllocAtomi(int32_t mode) {
    AtomiSet& a = Atomi;
    if (mode > 1) {
        AtomCounts.AtomCount = 0;
        Molcom.MolcomCount = 0;
        int failed = 0;
        if (a.AtPosition.allocated() || a.AtBiso.allocated()) {
            AtomCounts.AtomCapacity = 0;
            failed = ReleaseArrays(a, false);
        }
        AllocMolcom(2);
        if (failed != 0) ReportAllocationFailure("Atomi DeAllocation Error", MessageUnit::StandardOutput);
        return;
    }
    const AtomCapacities k = AtomiCapacities(mode);
    AtomCounts.AtomCapacity = k.N;
    AtomCounts.BondCapacity = k.M;
    const int32_t skc = ImportState.StructureKindCode;
    const int32_t rk = ReflectionCounts.RadiationKind;
    if (!a.Exists()) {
        AllocAtomiArrays(k.W, skc, rk);
        AllocMolcom(1);
        if (!ZubiModel.ModelAtomCount.allocated()) AllocModelRecords();
        if (!Connectivity.ConnectivityCount.allocated()) {
            AllocConnectivity(0);
        }
        if (ZubiModel.ModelAtomCount.allocated()) ZubiModel.ModelAtomCount.fill(k.N);
    } else if (a.Columns() < k.N || a.BondWords() < k.W) {
        // Growth of the atom or of the bond capacity: nothing survives.
        if (ReleaseArrays(a, true) != 0)
            ReportAllocationFailure("Atomi DeAllocation Error", MessageUnit::StandardOutput);
        AllocMolcom(2);
        AllocAtomiArrays(k.W, skc, rk);
        AllocMolcom(1);
    } else {
        // The arrays stay; per-atom tables that became due since the set
        // was created are added with the set's present extents.
        a.Status.fill(0);
        const Creator create{a, Extents{a.Columns(), a.BondWords(), kMolcomCapacity}};
        if (skc == 0) EachSfTable(a, create);
        if (rk == 1) create(78, a.AtNeutronTable, Shape::R2, 5);
        if (StatusSum(a.Status) != 0) ReportAllocationFailure("Atomi Allocation Error", MessageUnit::StandardOutput);
    }
    ResetArrays(a, k.N, k.W);
}

} // namespace vek
