// Core services the viewer calls for its models' files and settings: the
// import of a file into a model slot, the writing of a model, the deletion
// of a model, the operator texts of its lists and the hydrogen-bond
// settings of its options dialog.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vek {

// Reads the file (kind 0: from its extension) into slot n with an undo pair
// "import"; returns the import's status (0 read).
int ImportFileIntoModel(const std::string& name, int kind, int n);
// Writes slot n (its packed copy for a POV-Ray scene of a model shown
// expanded) in the kind of the file name; 0 when written.
int WriteModelFile(const std::string& name, int n);
// Removes model n (1..5): later models move down one slot, the count falls
// by one. Any other number changes nothing.
void DeleteViewerModel(int n);
void ResetViewerModelCount();
// The k-th operator text of the space group, blank-padded or cut to the
// length; blank for a number outside the operators.
std::string SymmetryOperatorText(int k, std::size_t length);

// donors: 4 pairs, acceptors: 7 pairs (atomic number, enabled); values:
// tolmin, tolmax, hpresent, inter, intra, nminbond, 1.
struct ContactSettingsValues {
    std::array<int32_t, 8> Donors{};
    std::array<int32_t, 14> Acceptors{};
    float TolMin = 0, TolMax = 0;
    std::array<int32_t, 5> Words{}; // hpresent, inter, intra, nminbond, 1
};
ContactSettingsValues GetContactSettings();
// The values of a settings block (a fresh block gives the defaults).
struct HBondSettingsBlock;
ContactSettingsValues ContactSettingsOf(const HBondSettingsBlock& settings);
// Takes the enabled flags (not the atomic numbers), the switches, nminbond
// when intra is on, and the tolerances; the model is sent again when
// something changed and its hydrogen bonds are shown.
void SetContactSettings(int n, const ContactSettingsValues& v);

} // namespace vek
