#include "core/refine/DirectiveWriter.h"

#include "core/refine/DefaultDirectives.h"
#include "core/refine/LsqDirectives.h"
#include "core/refine/RefineState.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {

namespace {

using Z = std::size_t;

std::string Clean(const std::string& s) {
    const Z first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : std::string(Trimmed(std::string_view(s).substr(first)));
}

} // namespace

void CountDirectiveLines(const std::vector<std::string>& lines, int32_t& matrixMode, int32_t& restraintLines,
                         int32_t& groupFlag) {
    matrixMode = restraintLines = groupFlag = 0;
    for (const auto& line : lines) {
        const int32_t code = DirectiveKeywordCode(line);
        if (code == 1) matrixMode = -1;
        else if (code == 2) matrixMode = 1;
        else if ((code >= 11 && code <= 15) || code == 17 || code == 20 || code == 21) ++restraintLines;
        else if (code == 18) groupFlag = 1;
    }
}

void StoreDirectiveLines(const std::vector<std::string>& lines) {
    RefinementListsBlock& rl = RefinementLists;
    rl.DirectiveLines.assign(lines.size());
    rl.DirectiveCodes.assign(lines.size(), 0);
    CountDirectiveLines(lines, rl.MatrixMode, rl.RestraintLineCount, rl.GroupFlag);
    for (Z k = 1; k <= lines.size(); ++k) {
        rl.DirectiveLines(k) = Padded(lines[k - 1], RefinementListsBlock::LineLength).substr(0, RefinementListsBlock::LineLength);
        rl.DirectiveCodes(k) = DirectiveKeywordCode(lines[k - 1]);
    }
    rl.DirectiveCount = static_cast<int32_t>(lines.size());
    rl.ConditionsStored = 1;
}

void OpenLsqScratch(int32_t& lineCount, int32_t& status) {
    const int unit = LsqSectionStoreBlock::ScratchUnit;
    if (UnitConnected(unit)) CloseUnit(unit);
    OpenSpec how;
    how.status = OpenStatus::Scratch;
    if (ConnectUnit(unit, "", how) != 0) {
        WriteListing(" error in open scratch file ");
        status = -1;
        return;
    }
    lineCount = 0;
}

void LoadDirectiveLines(int32_t lineCount) {
    const int unit = LsqSectionStoreBlock::ScratchUnit;
    WriteRecord(unit, "end");
    ++lineCount;
    RewindUnit(unit);
    std::vector<std::string> lines;
    for (int32_t k = 0; k < lineCount; ++k) {
        std::string line(RefinementListsBlock::LineLength, ' ');
        if (ReadRecord(unit, line) != 0) break;
        lines.push_back(line);
    }
    CloseUnit(unit);
    StoreDirectiveLines(lines);
}

void WriteDirectiveLine(int32_t& lineCount, const std::string& keyword, float& target, float& sigma,
                        const std::string& atoms, const std::string& extra, int32_t& status) {
    status = 0;
    std::string kw = LowerCaseCopy(Clean(keyword));
    if (kw.empty()) {
        const std::string text = " (List 12) card " + FormatI(lineCount, 2) + "  error: no argument";
        MessageText = text;
        ShowMessage("ERROR", text, 8);
        status = -1;
        return;
    }
    ++lineCount;
    const int32_t code = DirectiveKeywordCode(kw);
    if (code == 0) {
        const std::string text = " (List 62) card " + FormatI(lineCount, 2) + " error: Directive " + kw + " not valid!";
        MessageText = text;
        ShowMessage("ERROR", text, 8);
        status = -1;
        return;
    }
    if (code >= 11 && code <= 14) {
        if (code == 14) target = 0;
        if (sigma == 0) sigma = code == 12 || code == 13 ? 0.01f : 0.001f;
        const std::string numbers = code == 14 ? FormatF(sigma, 8, 3) : FormatF(target, 8, 3) + FormatF(sigma, 8, 3);
        kw += " " + Padded(numbers, 20);
    }
    std::string line = Clean(kw) + " " + Clean(atoms) + " " + Clean(extra);
    WriteRecord(LsqSectionStoreBlock::ScratchUnit, Padded(Clean(line), RefinementListsBlock::LineLength));
}

void LoadRigidGroupDirectives(const std::string& selection) {
    int32_t count = 0, status = 0;
    OpenLsqScratch(count, status);
    if (status != 0) return;
    float target = 0, sigma = 0;
    const std::string sel = selection.substr(0, std::min<Z>(selection.size(), 128));
    WriteDirectiveLine(count, "full", target, sigma, sel, "", status);
    WriteDirectiveLine(count, "group", target, sigma, sel, "", status);
    LoadDirectiveLines(count);
}

} // namespace vek
