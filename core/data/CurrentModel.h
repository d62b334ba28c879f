// The current model's working scalars, and the operations that move a
// model between the working arrays (Atomi, the display classes of Molcom)
// and the slots of ZubiModel and Connectivity.
//
// Slot record components and their working arrays (atoms 1..count, copy 1):
//   1 AtPosition   4 AtCode    5 AtLabelNumber  6 AtBiso   7 AtAniso
//   15 McColour   19 AtLabel  25 AtThermalKind 26 AtSiteFlag 27 AtColumn10
//   28 AtXyzSu    29 AtColumn43 30 AtColumn44 31 AtColumn7 32 AtColumn11
//   33 AtColumn26
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/util/Array.h"

namespace vek {

struct CurrentModelStateBlock {
    float ModelRFactor = 9999.0f;   // fraction; 9999 or more: none
    int32_t ModelTrialNumber = 0;
    std::array<float, 9> ModelViewMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}; // 2D display orientation
    // Working overall least-squares parameters: scale, overall B,
    // extinction, polarity, twinning, then five further values.
    std::array<float, 10> OverallParameters{-1.0f, 3.0f, 0, 0, 0, 0, 0, 0, 0, 0};
    // Two further refinement figures and two refinement counters of the
    // current model.
    float RefinementFigure2 = 0, RefinementFigure3 = 0;
    int32_t RefinementCounter1 = 0, RefinementCounter2 = 0;
    // Plot style a new atom takes in the 2D display.
    int32_t CurrentPlotStyle = 1;
    void Reset() { *this = CurrentModelStateBlock{}; }
};
extern CurrentModelStateBlock CurrentModelState;

// Allocates the model slots, the record of slot CurrentModel and the
// connectivity slots when they do not exist yet (a new record is empty).
void InitCurrentModel();
void StoreCurrentModel();
void LoadCurrentModel();
// Mode 1: store the working model into the next slot. Other modes: load
// the next slot and make it the kept model.
void AddModel(int32_t mode);
void StoreAsSecondModel();
void CopySecondModelToFirst();
void CopyModelRecord(int32_t from, int32_t to);
void CopyModelAtom(int32_t fromSlot, int32_t toSlot, int32_t copy, int32_t fromAtom, int32_t toAtom);
// marks(1..ModelAtomCount(slot)): 1 deletes the atom.
void DeleteMarkedAtoms(int32_t slot, const Array1<int32_t>& marks);
// Edits the record of slot CurrentModel by operation code (0 update,
// 1 append, 2 delete, 3 make isotropic, 6 position, 7 anisotropic terms,
// 100 bonds, 200 plot styles).
void ModelArrayAccess(int32_t n, int32_t code, std::string_view label, int32_t species,
                      const std::array<float, 6>& values);

} // namespace vek
