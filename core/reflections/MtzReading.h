// Reflection rows of an MTZ file, read through the CCP4 library: the
// indices, the amplitude (or intensity) and its sigma chosen by label or
// by column type, and a missing flag for absent values.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vek {

struct MtzRow {
    int h = 0, k = 0, l = 0;
    float value = 0, sigma = 0, phase = 0;
    int freeFlag = -1; // the file's free-R flag, -1 without one
    bool missing = false;
    // Derivative data: value and sigma of each derivative; a missing value
    // is -1 with sigma 0 (not measured in that derivative).
    std::array<float, 8> der{};
};

// The header of an MTZ file: the cell and the space-group name.
struct MtzHeader {
    float cell[6] = {0, 0, 0, 0, 0, 0};
    int spaceGroupNumber = 0;
    std::string spaceGroupName;
};
// status -1 after "Error opening MTZ file <name>" or "Error managing MTZ file".
void ReadMtzHeader(const std::string& fileName, MtzHeader& header, int& status);
// The header's space group as a symbol the interpreter reads ("p 1 21 1").
std::string SymbolFromMtzName(const std::string& name);

// Columns by the labels of DataSettings.MtzLabels when given (H, K, L,
// value, sigma), otherwise "H", "K", "L", "F", "SIGF". Derivative data
// name a value and a sigma column per derivative after these five. The type of the
// value column sets AmplitudeKind (F or G amplitudes, J or K intensities).
// A column "FreeR_flag" supplies the flags. The file's summary goes to the
// listing. status -1 after a message naming the file and what was missing.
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

// Whether the MTZ file can be read and holds a column of every label; says
// nothing, in the listing or elsewhere (a caller tries one label set after
// another and reports only when none fits).
bool MtzHasColumns(const std::string& fileName, const std::vector<std::string>& labels);

} // namespace vek

namespace vek {

// The phase set of an MTZ file by column labels, for the refinement of
// phases that exist: after H K L, optionally the reference phase, then F,
// sigma(F), phase, figure of merit and calculated amplitude (those present).
struct MtzColumnRow {
    int h = 0, k = 0, l = 0;
    bool amplitudeMissing = false;  // F or its sigma absent
    std::vector<float> values;      // the data columns in label order; absent -999.99
};
struct MtzColumnSet {
    float cell[6] = {0, 0, 0, 0, 0, 0};
    std::string spaceGroupName;
    std::vector<std::string> labels; // the columns taken, H K L first
    std::vector<std::string> types;
    std::vector<float> minimum, maximum; // of each column taken
    int referencePhases = 0;         // 1: the first data column is a reference phase
    std::vector<MtzColumnRow> rows;
};
inline constexpr float kMtzMissingValue = -999.99f;

// labels: the lab line (at least five, H K L first) or empty. Without
// labels a small-molecule structure takes H K L F SIGF, or H K L PUB F
// SIGF when the file has a PUB column; a macromolecule (macromolecule
// true) takes the file's columns in file order, whose types must then be
// H H H [P] F Q P W F as far as they go (a mismatch names the expected
// labels). Reference phases are on when a PUB column is taken or more than
// one phase column. status -1 after a message naming the file.
void ReadMtzColumns(const std::string& fileName, const std::vector<std::string>& labels, bool macromolecule,
                    MtzColumnSet& set, int& status);

} // namespace vek
