// The directives of the EDM/DEDM refinement of an existing phase set: where
// the reflections come from (an MTZ file with its column labels, or the kept
// phase sets), the cell-content hints, the radiation, the molecules and the
// EDM control values of the cycles that follow.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct EdmDedmSettings {
    static constexpr int kLabelCapacity = 100;
    static constexpr int kLabelLength = 30;
    static constexpr int kSpeciesFlags = 18;

    int32_t sequenceSwitch = 0;
    std::string sequenceFile;
    int32_t hetGroupSwitch = 0;
    std::string hetGroupLine;          // upper case
    std::string perMoleculeContent;    // the heta pairs, lower case
    int32_t perMoleculeSpecies = 0;    // pairs read from heta
    int32_t contentMode = 0;           // 1 molecular weight, 2 residues
    float contentValue = 0;
    int32_t molecules = -1;            // in the asymmetric unit; -1 not given
    int32_t radiationKind = 0;         // 0 X-ray, 1 neutrons, 2 electrons
    float wavelength = 0.71073f;
    std::array<int32_t, 3> edmMode{};  // part: the cycle mode and its two further values
    std::array<int32_t, 3> dm{1, 1, 0}; // first, second (histogram matching), third (reflection set)
    int32_t macroCycles = 1;
    int32_t cyclesPerMacro = 20;

    // The faulty line and the status: -10 a directive with a wrong or
    // missing argument, -20 text where numbers belong.
    std::string badLine;
    void Reset() { *this = EdmDedmSettings{}; }
};
extern EdmDedmSettings EdmDedmInput;

// Reads the section's lines into EdmDedmInput (reset first) and the MTZ
// settings of DataSettings (MtzInput, MtzFileName, MtzDirectory, MtzLabels,
// MtzLabelsGiven; the switch and the labels cleared first, the name and
// directory kept until an mtz line replaces them). status: 0 in;
// -10 or -20 at the first bad line (the loop stops there), badLine holds
// that line trimmed. Words are matched by prefix: mtz lab seq heta hetg neut
// elec, then with numbers weig nres nmol dm part skel; any other word is
// ignored when only numbers follow it.
void ParseEdmDedmLines(const std::vector<std::string>& lines, int& status);

// The message for a status of ParseEdmDedmLines.
std::string EdmDedmDirectiveMessage(int status, const std::string& badLine);

// The free-R spheres (4 A, no centre chosen) and the six cycle switches of
// EdmControl (1, 0, 1, 1, realSpaceFreeR, 1) that the EDM set-ups share.
void SetEdmSpheresAndSwitches(int32_t realSpaceFreeR);

// Puts the EDM control defaults of the procedure (the mask mode 2) and the
// second and third dm values of the directives into EdmControl.
void ApplyEdmDedmControl(const EdmDedmSettings& s);

} // namespace vek
