// The crystallographic summary of a model for the viewer's information
// window: cell content, cell, space group, volume, volume per atom.
#pragma once

#include "core/model/ModelRecords.h"

#include <array>
#include <cstdint>
#include <string>

namespace vek {

struct CrystalInfoRecord {
    int32_t SpeciesCount = 0;
    std::array<int32_t, 18> SpeciesZ{}, SpeciesInCell{};
    std::array<float, 6> Cell{};
    std::string Symbol = std::string(16, ' ');
    float Volume = 0, VolumePerAtom = 0, RFactor = 0;
    int32_t Centric = 0, OperatorCount = 0;
};

// Items of the crystal data; with request 1 also the volume, the volume per
// non-hydrogen atom (from the atoms, or from the cell content without
// atoms) and the R factor of the atoms against the stored reflections (in
// percent; 0 without atoms or reflections).
void FillCrystalInfo(CrystalInfoRecord& record, const AtomArray& atoms, int request);
// The record of viewer model n (1..5); an empty model's summary for other n.
CrystalInfoRecord GetModelCrystalInfo(int request, int n);

} // namespace vek
