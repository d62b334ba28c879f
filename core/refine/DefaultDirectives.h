// Directive lines the refinement writes itself: the constraint cards of an
// atom on a special position, and the default directives of a refinement
// that runs without directives of the user's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// Settings the default directives read besides the model and the crystal.
struct LsqDefaultsInputBlock {
    // Axis along which the reflection set-up wants the origin fixed: 0 none,
    // 1 x, 2 y, 3 z.
    int32_t OriginAxisCode = 0;
    void Reset() { *this = LsqDefaultsInputBlock{}; }
};
extern LsqDefaultsInputBlock LsqDefaultsInput;

// The cards of atom `atom` (label from the shared atom arrays, left-justified
// there in place) from its site-constraint codes: x y z U11 U22 U33 U23 U13
// U12, then the site order. Mode 0 examines x, y and z; mode 1 only the
// coordinates whose entry of refined is not 0. anisotropic selects the
// displacement cards. The off-diagonal codes may be rewritten (all three
// tied to U23 become ties to U12). Cards are appended to cards, counted in
// cardCount; status 0.
void WriteSpecialPositionCards(int32_t atom, int32_t mode, std::array<int, 10>& codes, bool anisotropic,
                               const std::array<int32_t, 3>& refined, std::vector<std::string>& cards,
                               int32_t& cardCount, int32_t& status);

// Writes and loads the default directive lines (RefinementLists): the
// matrix line ("diag" for matrixMode 1, "full" otherwise), the special
// position cards atom by atom, a "sum" line per polar axis, the origin-axis
// "fix", riding hydrogens on boron, carbon, nitrogen and oxygen, "fix h
// b[iso]" and "end". Atoms are moved onto their special positions, their
// anisotropic terms constrained and the occupancy of a full site set to the
// site's share; species names are lower-cased. status 0.
void BuildDefaultLsqDirectives(int32_t matrixMode, int32_t& status);

// Keyword code (1..21) of a directive line; 0 none.
int32_t DirectiveKeywordCode(const std::string& line);

} // namespace vek
