// Work-file names of a run and the two pre-scans of the directives file.
#include "core/refine/BestTrials.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/util/Listing.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <fstream>

namespace vek {

namespace {
// Reads the next line of a pre-scan: 80 characters, "!" comments blanked,
// left-adjusted. Returns the three letters after "%" (lower case) and the
// text after the section word, or false at the end of the file.
bool NextSectionLine(std::istream& in, std::string& key, std::string& rest) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 80) line.resize(80);
        const auto bang = line.find('!');
        if (bang != std::string::npos) line.erase(bang);
        line = run::CleanLine(line);
        if (line.empty() || line[0] == '>' || line[0] != '%') continue;
        key = run::Lower(line.substr(1, 3));
        rest = run::AfterFirstWord(line);
        return true;
    }
    return false;
}

void WriteNoEndError() {
    WriteListing(" ****************** ERROR ******************");
    WriteListing(" No   %end or %continue   command specified!");
}
} // namespace

std::string CheckStructureName(std::string_view name) {
    const std::string n(Trimmed(name));
    if (n.empty()) return "the name is empty";
    for (char c : n) {
        if (c == '/' || c == '\\') return "a structure name may not contain a path separator";
        if (static_cast<unsigned char>(c) < 32 || c == 127) return "a structure name may not contain a control character";
    }
    if (n == "." || n == "..") return "a structure name may not be a directory name";
    return {};
}

void SetWorkFileNames(std::string_view stem, bool dropBlanks) {
    std::string s(Trimmed(stem));
    for (int i = 1; i <= 13; ++i) {
        std::string name = s + std::string(WorkFileNamesBlock::Extension(i));
        if (dropBlanks) name = run::NoBlanks(name);
        WorkFileNames.Slot(i) = Padded(name, WorkFileNamesBlock::NameLength);
    }
    // The files of the kept best trials are named after the project file.
    BestTrials.ProjectBinName = Padded(WorkFileNames.Trimmed(1), 80);
}

void ScanStructureName(std::string_view input, int& status) {
    WorkFileNames.StructureName = Padded("struct", 80);
    std::ifstream in{std::string(Trimmed(input))};
    if (!in) return; // the open failure itself is reported by the caller
    std::string key, rest;
    bool found = false;
    while (NextSectionLine(in, key, rest)) {
        if (key == "end" || key == "con") {
            found = true;
            break;
        }
        if (key == "str" && !rest.empty()) {
            // The first word is the name, as the directive reader takes it.
            const std::string name = run::FirstWord(rest);
            const std::string why = CheckStructureName(name);
            if (!why.empty()) {
                WriteListing(" ****************** ERROR ******************");
                WriteListing(" Structure name " + name + " refused: " + why);
                status = -1;
                return;
            }
            WorkFileNames.StructureName = Padded(name, 80);
        }
    }
    SetWorkFileNames(WorkFileNames.StructureName, false);
    if (!found) {
        WriteNoEndError();
        status = -1;
    }
}

void ScanJobSettings(std::string_view input, int& width, int& height, int& status) {
    std::ifstream in{std::string(Trimmed(input))};
    if (!in) return;
    std::string key, rest;
    bool found = false;
    bool job = false;
    auto window = [&] {
        bool ok = true;
        const auto v = run::ParseNumbers(rest, &ok);
        if (v.size() == 2) {
            if (v[0] > WorkFileNames.WidthThreshold) width = static_cast<int>(v[0]);
            if (v[1] > WorkFileNames.HeightThreshold) height = static_cast<int>(v[1]);
        }
    };
    while (NextSectionLine(in, key, rest)) {
        if (key == "end" || key == "con") {
            found = true;
            break;
        }
        if (key == "win") window();
        else if (key == "hid") {
            RunFlags.HiddenRun = 1;
            window();
        } else if (key == "now") RunFlags.GraphicsWanted = 0;
        else if (key == "job") {
            JobTitle.JobName = Padded(rest, 80);
            job = true;
        } else if (key == "rec") RunFlags.RecoverRun = 1;
    }
    if (!found) {
        WriteNoEndError();
        status = -1;
    }
    if (!job) {
        const std::string bin = WorkFileNames.Trimmed(1);
        const auto p = bin.find(".bin");
        JobTitle.JobName = Padded(p == std::string::npos ? bin : bin.substr(0, p), 80);
    } else {
        JobTitle.JobTitleGiven = 1;
    }
}

int TaskSuffixPosition(int p) {
    const std::string& s = WorkFileNames.Slot(1);
    const std::string_view before = std::string_view(s).substr(0, static_cast<std::size_t>(std::max(p - 1, 0)));
    for (std::string_view suffix : {"_task1", "_zubi", "_abi"}) {
        const auto q = before.find(suffix);
        if (q != std::string_view::npos) return static_cast<int>(q) + 1;
    }
    return p;
}

std::string ProjectStemFromBin(std::string_view binName) {
    std::string s(Trimmed(binName));
    auto p = s.find(".bin");
    if (p == std::string::npos) p = s.find('.');
    if (p == std::string::npos) p = s.size();
    std::string head = s.substr(0, p);
    for (std::string_view suffix : {"_task1", "_zubi", "_abi"}) {
        const auto q = head.find(suffix);
        if (q != std::string::npos) return head.substr(0, q);
    }
    return head;
}

} // namespace vek
