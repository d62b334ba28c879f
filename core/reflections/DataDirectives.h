// The directives of a %data section: reflection source and format, cell,
// space group, cell content, radiation, limits and the switches of the
// later statistics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// Reads the section's lines (each up to 256 characters used) into
// DataSettings, the cell and the space group of the crystal data and the
// cell content. status 0 on success; -1 after an error shown with the
// line named. Returns the DataState of the section.
int ReadDataDirectives(const std::vector<std::string>& lines, int& status);

// What the directives of the last %data section report to the data
// section driver besides the settings.
struct DataDirectiveReportsBlock {
    int32_t CalcWithFile = 0;     // calc named a model file: its amplitudes replace the observed ones
    int32_t RefineRequested = 0;  // refm, and the outside refinement program is available
    int32_t Unknown = 0;          // unkn: no phases, whatever else was said
    int32_t ChargeFlipping = 0;   // supe
    int32_t CalcWanted = 0;       // calc without a file: calculated phases wanted
    // Set by the run driver: the refinement program was found at start-up.
    int32_t RefinementProgramAvailable = 0;
    void ResetReports() {
        const int32_t keep = RefinementProgramAvailable;
        *this = DataDirectiveReportsBlock{};
        RefinementProgramAvailable = keep;
    }
};
extern DataDirectiveReportsBlock DataDirectiveReports;

} // namespace vek
