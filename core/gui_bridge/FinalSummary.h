// The closing summary of a structure-solution procedure (ab initio,
// molecular replacement, phantom derivative): the heading of the
// procedure's end, the best-model heading and, for a large structure
// solved ab initio, the files produced at the end of the run, in the
// message area of the graphics area and in the listing.
#pragma once

#include <cstdint>
#include <string>

namespace vek {

// Procedure codes of the summary: 0 ab initio (1 and 2 its substructure
// variants), 4 molecular replacement, 5 phantom derivative.
inline constexpr int32_t SummaryAbInitio = 0;
inline constexpr int32_t SummaryReplacement = 4;
inline constexpr int32_t SummaryPhantom = 5;

// What the summary reads that other procedures leave.
struct FinalSummaryInputsBlock {
    // 1 when the procedure produced a model.
    int32_t ModelAvailable = 0;
    // Non-zero: no "Best final model" heading.
    int32_t BestModelHeadingOff = 0;
    // The final MTZ and PDB files of a large structure (blank: none).
    std::string FinalMtzName;
    std::string FinalPdbName;
    void Reset() { *this = FinalSummaryInputsBlock{}; }
};
extern FinalSummaryInputsBlock FinalSummaryInputs;

// The status text of the heading for a procedure code ("Ab-Initio procedure
// is over. " ...); empty for the codes without a heading.
std::string FinalSummaryStatusText(int32_t code);

// The summary for a procedure code. result: 1 when the procedure family
// gives no model to take over (neither ab initio nor a substructure of at
// least 11 atoms), 2 when the procedure produced no model; left as it is
// otherwise.
void ShowFinalSummary(int32_t code, int32_t& result);

} // namespace vek
