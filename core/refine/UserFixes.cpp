#include "core/refine/UserFixes.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/refine/ModelAtoms.h"
#include "core/refine/DefaultDirectives.h"
#include "core/refine/RefinementInfo.h"
#include "core/refine/RefineState.h"
#include "core/refine/Restraints.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>

namespace vek {

UserFixesBlock UserFixes;

namespace {

using Z = std::size_t;

bool Anisotropic(int i) { return Atomi.AtThermalKind(static_cast<Z>(i)) == 1; }

// Every column of the atom's type but the B of an anisotropic atom.
int32_t FullMask(bool aniso) { return aniso ? (1 << 10) - 1 - 8 : (1 << 4) - 1; }

std::string LabelOf(int i) { return Padded(Trimmed(Atomi.AtLabel.Get(static_cast<Z>(i))), 16); }

std::string Name(const Array1<std::string>& names, Z k) { return k <= names.size() ? names(k) : std::string(); }

} // namespace

void StoreUserFixLines(const std::vector<std::string>& lines) {
    auto& rl = RefinementLists;
    rl.UserFixLines.assign(lines.size());
    rl.UserFixCodes.assign(lines.size(), 0);
    for (Z k = 1; k <= lines.size(); ++k) {
        rl.UserFixLines(k) = Padded(lines[k - 1], RefinementListsBlock::LineLength).substr(0, RefinementListsBlock::LineLength);
        rl.UserFixCodes(k) = DirectiveKeywordCode(lines[k - 1]);
    }
}

void UserFixesBlock::Reset() {
    FixMask.clear();
    UserMask.clear();
}

void UserFixesBlock::Defaults(std::size_t rows) {
    FixMask.assign(MaxParams, rows, 0);
    UserMask.assign(rows, 0);
    for (Z r = 1; r <= rows; ++r) FixMask(OccupancyColumn, r) = 1;
}

bool UserFixesBlock::Fixed(std::size_t c, std::size_t r) const {
    if (r < 1 || r > FixMask.cols() || c < 1 || c > MaxParams) return c == OccupancyColumn;
    return FixMask(c, r) == 1;
}

void UserFixedParameters(int32_t mode, const Array1<std::string>& names, int32_t& status) {
    status = 0;
    auto& U = UserFixes;
    const int n = ModelAtomCount();
    if (mode == 1) {
        std::vector<std::string> lines;
        for (int i = 1; i <= n && static_cast<Z>(i) <= U.UserMask.size(); ++i) {
            const int32_t mask = U.UserMask(static_cast<Z>(i));
            if (mask == 0) continue;
            const bool aniso = Anisotropic(i);
            std::string line = "fixed  " + LabelOf(i);
            if (mask != FullMask(aniso))
                for (Z k = 0; k < 10; ++k)
                    if ((mask >> k) & 1) line += Name(names, k + 1);
            lines.push_back(line);
        }
        for (int i = 1; i <= n; ++i)
            if (!U.Fixed(UserFixesBlock::OccupancyColumn, static_cast<Z>(i)))
                lines.push_back("plus   " + LabelOf(i) + Name(names, UserFixesBlock::OccupancyColumn));
        if (!lines.empty()) lines.push_back("end");
        StoreUserFixLines(lines);
        return;
    }
    const Z rows = std::max<Z>(static_cast<Z>(n) + 5, U.UserMask.size());
    U.Defaults(rows);
    const int32_t paramCount = std::clamp<int32_t>(RestraintList.ParamCount, 1, static_cast<int32_t>(UserFixesBlock::MaxParams));
    const auto& rl = RefinementLists;
    for (Z l = 1; l <= rl.UserFixLines.size(); ++l) {
        const std::vector<std::string> w = BlankSeparatedWords(LowerCaseCopy(rl.UserFixLines(l)));
        if (w.empty()) continue;
        if (w[0].compare(0, 3, "end") == 0) break;
        const std::string word = w.size() > 1 ? w[1] : std::string();
        const int32_t atom = LookupAtomWord(word);
        if (atom < 1 || atom > n) {
            WriteListing("Error! Atom not found: ");
            WriteListing(word);
            status = -1;
            return;
        }
        const Z a = static_cast<Z>(atom);
        const bool aniso = Anisotropic(atom);
        if (w.size() == 2) {
            U.UserMask(a) = FullMask(aniso);
            for (Z c = 1; c <= (aniso ? 10u : 4u); ++c) U.FixMask(c, a) = 1;
            if (aniso) U.FixMask(4, a) = 0;
            continue;
        }
        if (ParameterNameIndex(w[2]) == 0) {
            WriteListing("Error! Param not found: ");
            WriteListing(w[2]);
            status = -1;
            return;
        }
        if (w[0].compare(0, 4, "plus") == 0) {
            if (ParameterNameIndex(w[2]) != 11) {
                WriteListing("Error! Wrong Param found: ");
                WriteListing("");
                status = -1;
                return;
            }
            U.FixMask(UserFixesBlock::OccupancyColumn, a) = 0;
            continue;
        }
        auto& sel = RestraintList.GlobalSel;
        for (int32_t c = 1; c <= paramCount; ++c) sel[static_cast<Z>(c - 1)] = 0;
        for (Z k = 2; k < w.size(); ++k) {
            int32_t idx = ParameterNameIndex(w[k]);
            if (idx == 0) {
                status = 1;
                break;
            }
            SelectParameterByName(0, idx);
        }
        // The columns the line names are fixed; the occupancy keeps what an
        // earlier line gave it unless the line names it, so fixing a
        // coordinate never frees the occupancy.
        int32_t mask = 0;
        for (int32_t c = 1; c <= paramCount; ++c) {
            const bool on = sel[static_cast<Z>(c - 1)] == 1;
            if (on) mask += 1 << (c - 1);
            if (static_cast<Z>(c) == UserFixesBlock::OccupancyColumn && !on) continue;
            U.FixMask(static_cast<Z>(c), a) = on ? 1 : 0;
        }
        U.UserMask(a) = mask;
    }
}

void PrepareUserFixes(int32_t& status) {
    status = 0;
    if (RefinementLists.UserFixLines.empty()) {
        UserFixes.Defaults(static_cast<Z>(ModelAtomCount()) + 5);
        return;
    }
    UserFixedParameters(2, ParamNameTable(), status);
}

} // namespace vek
