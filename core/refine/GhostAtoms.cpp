#include "core/refine/GhostAtoms.h"

#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"
#include "core/model/Display2D.h"
#include "core/util/FortranFormat.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

namespace {

using Z = std::size_t;

int AtomCountNow() {
    return Atomi.Exists() ? static_cast<int>(std::clamp<int64_t>(AtomCounts.AtomCount, 0, Atomi.Columns())) : 0;
}

bool Deleted(int32_t code) { return code <= -10; }

// Moves atom `from` to place `to` (to < from) in every per-atom column of
// the current model.
void MoveAtom(Z from, Z to) {
    auto& A = Atomi;
    auto one = [&](auto& column) {
        if (column.allocated() && from <= column.size()) column(to) = column(from);
    };
    auto rows = [&](auto& column) {
        if (!column.allocated() || from > column.cols()) return;
        for (Z r = 1; r <= column.rows(); ++r) column(r, to) = column(r, from);
    };
    rows(A.AtPosition);
    rows(A.AtXyzSu);
    one(A.AtCode);
    one(A.AtLsqCode);
    one(A.AtLabelNumber);
    one(A.AtBiso);
    one(A.AtColumn7);
    one(A.AtColumn8);
    rows(A.AtAniso);
    rows(A.AtColumn10);
    rows(A.AtColumn11);
    one(A.AtColumn12);
    one(A.AtSiteFlag);
    if (from <= A.AtLabel.size()) A.AtLabel.Set(to, A.AtLabel.Get(from));
    one(A.AtThermalKind);
    if (A.AtUij.allocated() && from <= A.AtUij.extent(3))
        for (Z i = 1; i <= 3; ++i)
            for (Z j = 1; j <= 3; ++j) A.AtUij(i, j, to) = A.AtUij(i, j, from);
    rows(A.AtColumn57);
    rows(A.AtColumn59);
    one(A.AtOccupancy);
}

void Check(int32_t& answer) {
    answer = 0;
    const int n = AtomCountNow();
    std::string list;
    int ghosts = 0;
    for (int j = 1; j <= n; ++j) {
        const int32_t code = Atomi.AtCode(static_cast<Z>(j));
        if (code != 0) continue;
        ++ghosts;
        if (ghosts <= 3) list += Padded(std::string(Trimmed(Atomi.AtLabel.Get(static_cast<Z>(j)))), 8).substr(0, 8) + ",";
        else if (ghosts == 4) list += "...";
    }
    if (ghosts == 0) return;
    if (RunFlags.AutomaticRun != 0) {
        DeleteGhostAtoms(1);
        return;
    }
    list.erase(std::remove(list.begin(), list.end(), ' '), list.end());
    if (ghosts <= 3 && !list.empty()) list.back() = '.';
    const std::string text = "There are " + std::to_string(ghosts) + " ghosts in the model:" + list + "\nTo retain them an atomic species must be " +
                             "assigned.\n\nDo you want to delete them ?";
    int32_t reply = 0;
    MessageText = text;
    ShowMessage("WARNING", text, 4, reply);
    MessageText.clear();
    if (reply == 2) {
        answer = -1;
        return;
    }
    DeleteGhostAtoms(1);
}

} // namespace

void CheckGhostAtoms(int32_t& answer) {
    answer = 0;
    if (AtomCountNow() < 1 || Display2D.DisplayAtomCount <= 0) return;
    Check(answer);
}

void CheckGhostAtomsAlways(int32_t& answer) { Check(answer); }

void DeleteGhostAtoms(int32_t mode) {
    auto& A = Atomi;
    const int n = AtomCountNow();
    std::vector<int32_t> renumber(static_cast<Z>(n) + 1, 0);
    int kept = 0;
    for (int j = 1; j <= n; ++j) {
        const int32_t code = A.AtCode(static_cast<Z>(j));
        if (code == 0 || Deleted(code)) continue;
        ++kept;
        renumber[static_cast<Z>(j)] = kept;
        if (kept != j) MoveAtom(static_cast<Z>(j), static_cast<Z>(kept));
    }
    AtomCounts.AtomCount = kept;
    // Bonds: both atoms kept, renumbered.
    auto& list = A.AtBondList;
    if (list.allocated() && list.size() >= 1) {
        const int64_t nb = std::min<int64_t>(list(1), (static_cast<int64_t>(list.size()) - 1) / 3);
        int64_t m = 0;
        for (int64_t b = 1; b <= nb; ++b) {
            const int32_t i = list(static_cast<Z>(3 * b - 1)), j = list(static_cast<Z>(3 * b)), v = list(static_cast<Z>(3 * b + 1));
            const int32_t ai = std::abs(i), aj = std::abs(j);
            if (ai < 1 || aj < 1 || ai > n || aj > n) continue;
            const int32_t ni = renumber[static_cast<Z>(ai)], nj = renumber[static_cast<Z>(aj)];
            if (ni == 0 || nj == 0) continue;
            ++m;
            list(static_cast<Z>(3 * m - 1)) = i < 0 ? -ni : ni;
            list(static_cast<Z>(3 * m)) = j < 0 ? -nj : nj;
            list(static_cast<Z>(3 * m + 1)) = v;
        }
        list(1) = static_cast<int32_t>(m);
    }
    int32_t value = 0;
    SaveModelFigures(1, value);
    InitCurrentModel();
    if (mode == 1) ResetModelDisplay2D(Display2D.CurrentStyle, 0);
}

} // namespace vek
