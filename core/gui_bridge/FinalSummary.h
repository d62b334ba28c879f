// The closing summary of a structure-solution procedure (ab initio,
// molecular replacement, phantom derivative): the take-over of the
// procedure's best model (computed from the best kept trial of an ab-initio
// run and named after it), the heading of the procedure's end, the
// best-model heading and, for a large structure solved ab initio, the files
// produced at the end of the run and the phase error of its final MTZ file
// against the reference phases, in the message area of the graphics area
// and in the listing.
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
    // 1 while a current-model record of the user's is loaded (the model
    // is then not taken over from the procedure).
    int32_t CurrentModelLoaded = 0;
    // 1 when the structure came from an import section.
    int32_t FromImport = 0;
    // Model building of the run: 0 none, 1 against a sequence, other values
    // without one.
    int32_t ModelBuildingMode = 0;
    // The best trial of a substructure or imported run and the derivative
    // code (2 characters) of a derivative substructure, used in the model
    // file name.
    int32_t BestTrial = 0;
    std::string DerivativeCode = "  ";
    // The R line of the run (80 characters) that the final phase error
    // line repeats.
    std::string SavedResultLine = std::string(80, ' ');
    // Results: the best-model file named by the summary, and 1 once a best
    // model was reported (the section dispatcher reads it).
    std::string BestModelFile;
    int32_t BestModelShown = 0;
    void Reset() { *this = FinalSummaryInputsBlock{}; }
};
extern FinalSummaryInputsBlock FinalSummaryInputs;

// The column labels of the final MTZ file: those of a refined model first,
// then those of the phasing.
inline constexpr const char* FinalMtzLabels[2][8] = {
    {"H", "K", "L", "F", "SIGF", "PHIC_ALL", "FOM", "FC_ALL"},
    {"H", "K", "L", "F", "SIGF", "PHIC", "FOM", "FC"},
};

// The status text of the heading for a procedure code ("Ab-Initio procedure
// is over. " ...); empty for the codes without a heading.
std::string FinalSummaryStatusText(int32_t code);

// The summary for a procedure code. result: 1 when the procedure family
// gives no model to take over (neither ab initio nor a substructure of at
// least 11 atoms), 2 when the procedure produced no model; left as it is
// otherwise.
void ShowFinalSummary(int32_t code, int32_t& result);

// The procedure's best model taken over: an ab-initio model is computed
// from the best kept trial first (no name and no report when that fails);
// the model file "<stem>_<trial>.pdb" goes to the files-produced page (and
// the message area in the run view) and the best-model-shown flag is set.
void ReportBestModelFiles();

// The mean phase error of the final MTZ file's phases against the
// reference phases, "Final MPE = " in the listing; an "ERROR" box when the
// file holds neither label set.
void FinalPhaseErrorFromMtz(const std::string& mtzName);

} // namespace vek
