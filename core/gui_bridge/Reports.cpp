// Reports of the main window's File and Refine menus.
#include "core/gui_bridge/Reports.h"

#include "core/data/ReflectionBlocks.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/util/Listing.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace vek {

ReportHooksBlock ReportHooks;
std::string ResultTablesText;

int ShowReport(int code) {
    const std::string job = WorkFileNames.Trimmed(1);
    if (job.empty()) {
        ShowRunMessage("Info", "No information available at the moment, try later.", 1);
        return -1;
    }
    if (code == 5) {
        const std::string out = WorkFileNames.Trimmed(15);
        std::error_code ec;
        if (out.empty() || !std::filesystem::is_regular_file(out, ec)) {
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
        std::FILE* f = std::fopen("tmp.tmp", "w");
        if (f == nullptr) {
            ShowRunMessage("ERROR", "The report file tmp.tmp cannot be written.", 8);
            return -1;
        }
        const bool written = std::fwrite(ResultTablesText.data(), 1, ResultTablesText.size(), f) == ResultTablesText.size();
        if (std::fclose(f) != 0 || !written) {
            ShowRunMessage("ERROR", "The report file tmp.tmp cannot be written.", 8);
            return -1;
        }
        if (ReportHooks.ShowResultFile) ReportHooks.ShowResultFile("Tables", "tmp.tmp", 6);
        return 0;
    }
    if (code == 4 && ReflectionCounts.NStored <= 0) {
        ShowRunMessage("ERROR", "No LSQ info available: reflections needed.", 8);
        return -1;
    }
    ShowRunMessage("Info", "ShowReport: not available in this build.", 1);
    return -1;
}

} // namespace vek
