// The procedure of the %data section: directives, reading and merging,
// the stored reflection list, the working set, the Wilson plot and the
// normalised structure factors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Names the run driver gives the data section: the project stem (the
// .bin name cut before its task suffix) from which the work MTZ file is
// named; blank means no side files are written.
struct DataSectionContextBlock {
    std::string ProjectStem;
    // The .bin name cut before ".bin": the omit and phase exchange files
    // are named from it.
    std::string BinStem;
    // The job name, the title of the charge-flipping input.
    std::string JobName;
    // The directives file the section comes from (blank when the section
    // was not read from a file): messages on a directive name its line.
    std::string DirectivesFile;
    void Reset() { *this = DataSectionContextBlock{}; }
};
extern DataSectionContextBlock DataSectionContext;

// Where a directive of the data section stands: "<file>, line <n>" of the
// directives file when the line is found in one of its %data sections,
// else "line <k> of the %data section" (k counted within the section).
std::string DataDirectiveLocation(std::string_view directive, int sectionLine);

// The run through the probable space groups: after the scan has repeated
// the directives once per candidate, every following data section
// advances the index and leaves its space-group number, Wilson scale and
// B under it. Cleared at the start of every run of a directives file.
struct SpaceGroupScanRecord {
    int32_t spaceGroupNumber = 0;
    float wilsonK = 0.0f;
    float wilsonB = 0.0f;
    std::string symbol; // as interpreted, without trailing blanks
};
struct SpaceGroupScanRecordsBlock {
    int32_t Scanning = 0;   // 1 while the repeated data sections run
    int32_t Candidates = 0; // space groups the scan repeated the directives for
    int32_t Index = 0;      // the current data section's candidate (1..)
    std::vector<SpaceGroupScanRecord> Records; // Records[Index - 1]
    void Reset() { *this = SpaceGroupScanRecordsBlock{}; }
};
extern SpaceGroupScanRecordsBlock SpaceGroupScanRecords;

// The run-status line of the main window: code 1 shows the trimmed text,
// -1 clears it, 0 starts the run display. The GUI side installs the hook
// at start-up and shows nothing while no window is up; without the hook
// (batch runs) the call does nothing.
struct RunStatusHooksBlock {
    void (*SetRunStatus)(int32_t code, const char* text) = nullptr;
    void Reset() { *this = RunStatusHooksBlock{}; }
};
extern RunStatusHooksBlock RunStatusHooks;
void SetRunStatus(int code, std::string_view text);

// directives: the lines of the section (without the %data line). status 0
// when the data are ready, -1 after an error that has been shown.
void RunDataSection(const std::vector<std::string>& directives, int& status);

// Strong reflections to phase for n atoms in the asymmetric unit.
int PhasingReflectionCount(float atomsInAsu, int operatorCount, float resolutionLimit);

} // namespace vek
