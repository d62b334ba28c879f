// Creation and release of the display set.
#include "core/data/Molcom.h"

#include "core/data/GuiShare.h"

namespace vek {

MolcomSet Molcom;

namespace {

template <class A> constexpr bool IsTable = requires(A& a) { a.cols(); };

// Visits the arrays in allocation order as f(position, array, rows, cols).
template <class F> void EachArray(MolcomSet& m, int64_t n, int64_t n2, F&& f) {
    f(1, m.McPixel, 3, n);
    f(2, m.McLabelAnchor, 2, n);
    f(3, m.McText, n, 0);
    f(4, m.McLabelShown, n, 0);
    f(5, m.McColour, n, 0);
    f(6, m.McXyz, 3, n);
    f(7, m.McColumn7, 2, n);
    f(8, m.McBonds, 3, n2);
    f(9, m.McColumn9, 3, n2);
    f(10, m.McColumn10, n, 0);
    f(11, m.McColumn11, n, 0);
    f(12, m.McRadius, n, 0);
    f(13, m.McColumn13, n, 0);
    f(14, m.McOrder, n, 0);
    f(15, m.McParent, n, 0);
    f(16, m.McSourceSymmetry, n, 0);
    f(17, m.McColumn17, n, 0);
    f(18, m.McLabel, n, 0);
    f(19, m.McColumn19, n, 0);
    f(20, m.McSymmetry, n, 0);
    f(21, m.McPosition, n, 0);
}

void Register(MolcomSet& m, int pos) {
    const int32_t n = m.MolcomCapacity;
    switch (pos) {
    case 1: ShareIntTable(m.McPixel.data(), 1, 3, n); break;
    case 2: ShareIntTable(m.McLabelAnchor.data(), 2, 2, n); break;
    case 3: ShareTextColumn(m.McText.data(), n); break;
    case 4: ShareIntColumn(m.McLabelShown.data(), 1, n); break;
    case 5: ShareIntColumn(m.McColour.data(), 2, n); break;
    default: break;
    }
}

void Withdraw() {
    ShareIntTable(nullptr, 1, 3, 0);
    ShareIntTable(nullptr, 2, 2, 0);
    ShareTextColumn(nullptr, 0);
    ShareIntColumn(nullptr, 1, 0);
    ShareIntColumn(nullptr, 2, 0);
}

} // namespace

void AllocMolcom(int32_t mode) {
    MolcomSet& m = Molcom;
    if (mode == 1) {
        if (m.Exists()) return;
        m.Status.fill(0);
        m.MolcomCapacity = kMolcomCapacity;
        m.MolcomCapacity2 = kMolcomCapacity;
        EachArray(m, m.MolcomCapacity, m.MolcomCapacity2, [&](int pos, auto& a, int64_t rows, int64_t cols) {
            // An array left over from a partial release is kept, but the GUI
            // side must learn its address again.
            if (a.allocated()) {
                Register(m, pos);
                return;
            }
            int st;
            if constexpr (IsTable<std::remove_reference_t<decltype(a)>>)
                st = a.Allocate(rows, cols);
            else
                st = a.Allocate(rows);
            m.Status[static_cast<std::size_t>(pos - 1)] = st;
            if (st != 0) return;
            if constexpr (std::is_same_v<std::remove_reference_t<decltype(a)>, AllocArray1<int32_t>>)
                if (pos == 4) a.fill(1);
            Register(m, pos);
        });
        if (StatusSum(m.Status) != 0) ReportAllocationFailure("Molcom Allocation Error", MessageUnit::StandardOutput);
        m.McSourceSymmetry.fill(1555);
        m.McSymmetry.fill(1555);
        m.McColumn13.fill(Word4{});
        m.McPixel.fill(0);
        m.McXyz.fill(0.0f);
        m.McRadius.fill(0.0f);
        m.McPosition.fill(0);
        m.McBonds.fill(0);
        m.MolcomBaseCount = 0;
        return;
    }
    m.Status.fill(0);
    m.MolcomCount = 0;
    if (!m.Exists()) return;
    // The GUI side must not keep addresses of storage about to be freed.
    Withdraw();
    int failed = 0;
    auto rel = [&](auto& a) {
        if (failed == 0 && a.allocated()) failed = a.Release();
    };
    rel(m.McXyz);
    rel(m.McColumn10);
    rel(m.McColumn11);
    rel(m.McRadius);
    rel(m.McColumn7);
    rel(m.McColumn13);
    rel(m.McOrder);
    rel(m.McParent);
    rel(m.McSourceSymmetry);
    rel(m.McColumn17);
    rel(m.McBonds);
    rel(m.McColumn9);
    rel(m.McPixel);
    rel(m.McLabelAnchor);
    rel(m.McText);
    rel(m.McColour);
    rel(m.McLabelShown);
    rel(m.McLabel);
    rel(m.McSymmetry);
    rel(m.McPosition);
    rel(m.McColumn19);
    if (failed != 0) ReportAllocationFailure("Molcom DeAllocation Error", MessageUnit::StandardOutput);
}

} // namespace vek
