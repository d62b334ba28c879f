// The closing summary of a structure-solution procedure: see FinalSummary.h.
#include "core/gui_bridge/FinalSummary.h"

#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/plot/GraphicsArea.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <filesystem>

namespace vek {

FinalSummaryInputsBlock FinalSummaryInputs;

namespace {

constexpr int32_t HeadingColour = 381;
constexpr int32_t ResultColour = 379;

void Message(const std::string& text, int32_t colour) {
    std::string line = text;
    AddGraphicsMessage(line, colour, 2, GraphicsMessages.LastGroup);
}

const char* ProcedureName(int32_t code) {
    switch (code) {
    case SummaryAbInitio: return "Ab-Initio";
    case SummaryReplacement: return "Molecular Replacement";
    case SummaryPhantom: return "Phantom Derivative";
    default: return nullptr;
    }
}

std::string AfterLastSeparator(const std::string& name) {
    const auto sep = name.find_last_of('/');
    return sep == std::string::npos ? name : name.substr(sep + 1);
}

} // namespace

std::string FinalSummaryStatusText(int32_t code) {
    const char* name = ProcedureName(code);
    return name ? std::string(name) + " procedure is over. " : std::string();
}

void ShowFinalSummary(int32_t code, int32_t& result) {
    const auto& In = FinalSummaryInputs;
    const int32_t family = ReflectionCounts.DerivativeKind;
    const bool large = ReflectionCounts.SizeClass > 3;
    // The model of the procedure: ab initio, or a substructure of at least
    // 11 atoms, when one was produced.
    const bool familyGivesModel = family == 0 || (family == 1 && AtomCounts.AtomCount >= 11);
    if (!familyGivesModel) result = 1;
    else if (In.ModelAvailable != 1) result = 2;

    // The heading.
    const std::string status = FinalSummaryStatusText(code);
    if (const char* name = ProcedureName(code)) {
        Message(std::string("<big><b>") + name + " procedure is over</b></big>", HeadingColour);
        Message("<big> </big>", HeadingColour);
    }
    WriteListing("");
    WriteListing(" " + std::string(Trimmed(status)));
    ShowStatus(status);

    // The best-model heading.
    std::string buffer;
    if (In.BestModelHeadingOff == 0) {
        buffer = "<big><b>Best final model</b></big>";
        if (family == 0 && large) {
            WriteListing("");
            WriteListing(" ++++++++++ Best final model ++++++++++ ");
        }
    }
    WriteListing("");
    Message(buffer.empty() ? std::string(" ") : buffer, HeadingColour);
    Message(" ", -1);

    // The files of a large structure solved ab initio.
    if (family == 0 && large) {
        const std::string heading = "Files produced at the end of the run:";
        WriteListing("");
        WriteListing(" " + heading);
        WriteListing("     MTZ format" + std::string(12, ' ') + " PDB format");
        Message(heading, -1);
        const std::string pdb(Trimmed(In.FinalPdbName));
        std::error_code ec;
        const bool pdbExists = !pdb.empty() && std::filesystem::exists(pdb, ec);
        const std::string line = "    " + AfterLastSeparator(std::string(Trimmed(In.FinalMtzName))) + "  " +
                                 (pdbExists ? pdb : std::string("no PDB file created"));
        WriteListing(" " + line);
        Message(line, ResultColour);
    }
}

} // namespace vek
