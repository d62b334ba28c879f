// The program-wide crystal and symmetry blocks.
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Text.h"

namespace vek {

CrystalDataBlock CrystalData;
SymmetryDataBlock SymmetryData;
SymmetryMatricesBlock SymmetryMatrices;
int32_t latticeType = 1;
int32_t metricMarker = -1;
int32_t spaceGroupReady = 0;

void CrystalDataBlock::Reset() {
    *this = CrystalDataBlock{};
    for (int k = 1; k <= kMaxSpecies; ++k) {
        speciesSymbol(k) = std::string(4, ' ');
        speciesName(k) = std::string(12, ' ');
    }
}

std::string SymmetryDataBlock::SymbolTrimmed() const { return std::string(Trimmed(symbol)); }

void SymmetryDataBlock::SetSymbol(std::string_view s) { symbol = Padded(s, 16); }

void SymmetryDataBlock::Reset() {
    *this = SymmetryDataBlock{};
    for (int k = 1; k <= kMaxGeneralPositions; ++k) opText(k) = std::string(30, ' ');
}

void SymmetryMatricesBlock::Reset() { *this = SymmetryMatricesBlock{}; }

void ResetSymmetryState() {
    SymmetryData.Reset();
    SymmetryMatrices.Reset();
    latticeType = 1;
    metricMarker = -1;
    spaceGroupReady = 0;
}

namespace {
// Start values of the blocks with padded texts.
struct InitBlocks {
    InitBlocks() {
        CrystalData.Reset();
        SymmetryData.Reset();
    }
} initBlocks;
} // namespace

} // namespace vek
