// Reports of the main window's File and Refine menus.
#include "core/gui_bridge/Reports.h"

#include "core/data/ReflectionBlocks.h"
#include "core/geometry/GeometryTool.h"
#include "core/phasing/AbInitioReports.h"
#include "core/refine/ConditionReports.h"
#include "core/refine/GhostAtoms.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace vek {

ReportHooksBlock ReportHooks;
std::string ResultTablesText;

namespace {

const char* const ScratchReport = "tmp.tmp";

int Show(const std::string& title, int code) {
    if (ReportHooks.ShowResultFile) ReportHooks.ShowResultFile(title.c_str(), ScratchReport, code);
    return 0;
}

// The scratch report file, rewritten, on the unit; false (with the error
// box) when it cannot be written.
bool OpenScratchReport(int unit) {
    OpenSpec how;
    how.status = OpenStatus::Replace;
    how.action = OpenAction::Write;
    if (ConnectUnit(unit, ScratchReport, how) == 0) return true;
    ShowRunMessage("ERROR", std::string("The report file ") + ScratchReport + " cannot be written.", 8);
    return false;
}

// One character reference of the report pages as its character.
std::string Entity(const std::string& name) {
    if (name == "amp") return "&";
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "quot") return "\"";
    if (name == "#39" || name == "apos") return "'";
    if (name == "nbsp") return " ";
    return "&" + name + ";";
}

} // namespace

void WriteLogSummary(int unit, const std::string& logName) {
    std::ifstream in(logName, std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The page's text without its markup: a line ends at every line end and
    // at the tags that end a line on the page; runs of blank lines become one.
    std::string text;
    for (std::size_t i = 0; i < page.size();) {
        const char c = page[i];
        if (c == '<') {
            const std::size_t end = page.find('>', i);
            if (end == std::string::npos) break;
            std::string tag = page.substr(i + 1, end - i - 1);
            for (char& t : tag) t = static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
            const std::string name = tag.substr(0, tag.find_first_of(" /\t\r\n", tag[0] == '/' ? 1 : 0));
            if (name == "br" || name == "/p" || name == "/tr" || name == "/h1" || name == "/h2" || name == "/h3" ||
                name == "/h4" || name == "/pre" || name == "/title" || name == "/li" || name == "hr")
                text += '\n';
            else if (name == "/td" || name == "/th")
                text += ' ';
            i = end + 1;
        } else if (c == '&') {
            const std::size_t end = page.find(';', i);
            if (end == std::string::npos || end - i > 8) {
                text += c;
                ++i;
            } else {
                text += Entity(page.substr(i + 1, end - i - 1));
                i = end + 1;
            }
        } else {
            if (c != '\r') text += c;
            ++i;
        }
    }
    bool blank = true;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t to = text.find('\n', from);
        if (to == std::string::npos) to = text.size();
        const std::string line(Trimmed(text.substr(from, to - from)));
        const bool empty = line.find_first_not_of(" \t") == std::string::npos;
        if (!(empty && blank)) WriteRecord(unit, empty ? std::string() : line);
        blank = empty;
        from = to + 1;
    }
}

int ShowReport(int code) {
    const std::string out = WorkFileNames.Trimmed(15);
    if (out.empty()) {
        ShowRunMessage("ERROR", "No information available at the moment, try later.", 8);
        return -1;
    }
    if (code == 5) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(out, ec)) {
            ShowRunMessage("ERROR", "The output file " + out + " does not exist.", 8);
            return -1;
        }
        if (std::FILE* f = UnitStream(6)) std::fflush(f);
        if (ReportHooks.ShowResultFile) ReportHooks.ShowResultFile(out.c_str(), out.c_str(), 5);
        return 0;
    }
    if (code == 6) {
        if (ResultTablesText.empty()) {
            ShowRunMessage("ERROR", "No tables are possible !!!", 8);
            return -1;
        }
        std::FILE* f = std::fopen(ScratchReport, "w");
        if (f == nullptr) {
            ShowRunMessage("ERROR", std::string("The report file ") + ScratchReport + " cannot be written.", 8);
            return -1;
        }
        const bool written = std::fwrite(ResultTablesText.data(), 1, ResultTablesText.size(), f) == ResultTablesText.size();
        if (std::fclose(f) != 0 || !written) {
            ShowRunMessage("ERROR", std::string("The report file ") + ScratchReport + " cannot be written.", 8);
            return -1;
        }
        if (ReportHooks.ShowResultFile) ReportHooks.ShowResultFile("Tables", ScratchReport, 6);
        return 0;
    }
    if (code == 8 || code == 9) {
        // The short or long distances of every atom, written on the
        // report unit in place of the listing.
        if (!OpenScratchReport(ConditionsReportUnit)) return -1;
        const int kept = UnitNumbers.Output;
        UnitNumbers.Output = ConditionsReportUnit;
        ShortLongDistances(code == 8 ? 1 : 2);
        UnitNumbers.Output = kept;
        CloseUnit(ConditionsReportUnit);
        return Show(code == 8 ? "Short distances" : "Long distances", code);
    }
    if (code != 3 && ReflectionCounts.NStored <= 0) {
        ShowRunMessage("ERROR", "No LSQ info available: reflections needed.", 8);
        return -1;
    }
    if (code == 1) {
        // The summary of the project's log, made first when the run has
        // not written it yet.
        const std::string bin = WorkFileNames.Trimmed(1);
        const std::string log = ReportFileName(bin, ".log");
        std::error_code ec;
        if (!std::filesystem::is_regular_file(log, ec)) {
            auto& R = PhasingReport;
            const std::string kept = R.BinName;
            R.BinName = bin;
            WritePhasingReportHtml(0);
            R.BinName = kept;
        }
        if (!OpenScratchReport(ConditionsReportUnit)) return -1;
        WriteLogSummary(ConditionsReportUnit, log);
        CloseUnit(ConditionsReportUnit);
        return Show("Summary (file " + log + ")", code);
    }
    if (code == 4) {
        int32_t answer = 0;
        CheckGhostAtoms(answer);
        if (!OpenScratchReport(ConditionsReportUnit)) return -1;
        RefinementConditionsReport();
        AtomConditionsReport();
        CloseUnit(ConditionsReportUnit);
        return Show("Refinement conditions and atoms info", code);
    }
    ShowRunMessage("Info", "ShowReport: not available in this build.", 1);
    return -1;
}

} // namespace vek
