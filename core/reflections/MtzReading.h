// Reflection rows of an MTZ file, read through the CCP4 library: the
// indices, the amplitude (or intensity) and its sigma chosen by label or
// by column type, and a missing flag for absent values.
#pragma once

#include <string>
#include <vector>

namespace vek {

struct MtzRow {
    int h = 0, k = 0, l = 0;
    float value = 0, sigma = 0, phase = 0;
    bool missing = false;
};

// Columns by the labels of DataSettings.MtzLabels when given (H, K, L,
// value, sigma), otherwise the first amplitude column (type F; then
// AmplitudeKind becomes 1) or, failing that, the first intensity column
// (type J; AmplitudeKind 2), with the first sigma column (type Q) after it.
// status -1 after a message naming the file and what was missing.
void ReadMtzReflections(const std::string& fileName, std::vector<MtzRow>& rows, int& status);

} // namespace vek
