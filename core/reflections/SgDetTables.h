// Constant tables of the space-group determination: the 13 reflection
// zones and their index conditions, the symmetry-element labels printed
// beside a condition, the lattice letters, extinction-symbol parts and
// Laue-class names from which extinction symbols are spelled, and the
// extinction-group numbers. FillReflectionConditionTables sets them; the
// program defaults call it, and the determination calls it on first use.
// All indices are 1-based.
#pragma once

#include <array>
#include <string>

#include "core/crystal/CrystalData.h"

namespace vek {

inline constexpr int kZoneCount = 13;
inline constexpr int kZoneConditions = 8;
inline constexpr int kSymOpLabels = 48;
inline constexpr int kSymbolParts = 155;
inline constexpr int kLaueClassNames = 14;
inline constexpr int kExtinctionGroups = 217;

struct ReflectionConditionTablesBlock {
    Fixed1<std::string, kZoneCount> ZoneLabel;                            // 8 characters
    Fixed1<Fixed1<std::string, kZoneConditions>, kZoneCount> ZoneCondition; // 18 characters
    Fixed1<std::string, kSymOpLabels> SymOpLabel;                         // 18 characters
    Fixed1<std::string, 8> LatticeLetter;                                 // 3 characters
    Fixed1<std::string, kSymbolParts> ExtinctionSymbolPart;               // 16 characters
    Fixed1<std::string, kLaueClassNames> LaueClassName;                   // 12 characters
    bool filled = false;
    // Factor of a reflection class: (crystal-system code 1..9, Laue class
    // within the system 1..5, reflection class 1..27); row 9 is all 1.0.
    std::array<float, 9 * 5 * 27> ClassFactors{};
    float ClassFactor(int s, int d, int c) const {
        return ClassFactors[static_cast<std::size_t>((s - 1) + 9 * ((d - 1) + 5 * (c - 1)))];
    }

    const std::string& Condition(int zone, int condition) const { return ZoneCondition(zone)(condition); }
};
extern ReflectionConditionTablesBlock ReflectionConditionTables;

void FillReflectionConditionTables();

// Extinction-group number of (crystal-system code 1..9, lattice 1..8,
// symbol part 1..200): the numbered symbols of every crystal system,
// 217 for (9, 1, 1) (triclinic), 15 for every other triple.
int ExtinctionGroupNumber(int system, int lattice, int part);

// The listing line of a crystal-system code 0-8 ("TRICLINIC" ... centred
// as the determination prints it); empty for other codes.
std::string CrystalSystemLine(int code);

// The extinction symbol of a lattice and symbol part, 20 characters:
// the lattice letter text followed by the symbol part.
std::string ExtinctionSymbolText(int lattice, int part);

} // namespace vek
