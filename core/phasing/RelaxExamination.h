// Examinations of origin shifts of a phase set outside the RELAX procedure
// itself: one candidate translation of a P 1 phase set judged by its map
// figure of merit against the reference of the examination stage, the
// atoms of the current model tried as origin shifts of the current phases,
// and the difference vectors between symmetry-equivalent reflections of
// the P 1 list.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

struct TranslationExaminationBlock {
    // The reference figure of each examination stage (stage s at s - 1; a
    // missing or zero reference counts as 1).
    std::vector<float> StageReference;
    // The best ratio of the run and its translation.
    float BestRatio = -9999.0f;
    std::array<float, 3> BestTranslation{0, 0, 0};
    // The difference vectors of the last space_hRsRq.
    std::vector<std::array<int32_t, 3>> DifferenceVectors;
    void Reset() { *this = TranslationExaminationBlock{}; }
};
extern TranslationExaminationBlock TranslationExamination;

// One candidate translation t of the P 1 phase set (the store's phases when
// the data are in P 1, else the RELAX work copies): t and, in a
// non-centrosymmetric group, -t are mapped in P 1 and inverted in the true
// group; the version with the higher figure stays in the store (t on
// equal figures). ratio = its figure / the reference of the stage. A ratio
// above the best of the run becomes the best, and phasesOut receives the
// phases of the true group. Before the last stage the data go back to P 1
// with the P 1 set in the store.
void ExamineTranslationFom(const std::array<float, 3>& t, float& ratio, int32_t stage, int32_t stageCount,
                           std::vector<int32_t>& phasesOut);

// The atoms of the current model (at most ten accepted) tried as origin
// shifts s t, s = -1 and +1, of the store's phases (first n reflections),
// each scored by the figure of merit of the inverted map times the atom's
// height over the first atom's. shift: the best s t; count 1, or 0 (zero
// shift) when no atom was tried. The store keeps its phases and weights.
void ExamineShiftPeaks(int32_t n, std::array<float, 3>& shift, int32_t& count);

// The difference vectors of the P 1 list in the store (its first n
// reflections) into TranslationExamination; the largest components become
// the index limits of the reflection counts. Status -1 with " error in
// space_hRsRq " when the list is not a P 1 list of whole groups.
void space_hRsRq(int32_t n, int32_t& status);

} // namespace vek
