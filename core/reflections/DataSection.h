// The procedure of the %data section: directives, reading and merging,
// the stored reflection list, the working set, the Wilson plot and the
// normalised structure factors.
#pragma once

#include <string>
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
    void Reset() { *this = DataSectionContextBlock{}; }
};
extern DataSectionContextBlock DataSectionContext;

// directives: the lines of the section (without the %data line). status 0
// when the data are ready, -1 after an error that has been shown.
void RunDataSection(const std::vector<std::string>& directives, int& status);

// Strong reflections to phase for n atoms in the asymmetric unit.
int PhasingReflectionCount(float atomsInAsu, int operatorCount, float resolutionLimit);

} // namespace vek
