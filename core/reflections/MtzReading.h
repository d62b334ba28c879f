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

namespace vek {

// Reads phases back from an MTZ file onto working reflections 1..nrefl:
// every row is brought to its stored representative (phase shifted by the
// operator's translation and negated for a Friedel mate) and lands on the
// working entry with exactly those indices; rows matching none, or with
// indices beyond the key range, are skipped. labels: H K L F SIGF PHI FOM
// FC. A row with F, SIGF, FC, the phase or the weight missing stores phase
// 0, weight 0 and FC -999. status -1 after a message when the file or a
// label cannot be used.
void ReadMtzPhases(const std::string& fileName, const std::vector<std::string>& labels, int& status);

} // namespace vek
