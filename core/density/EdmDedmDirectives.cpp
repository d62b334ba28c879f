#include "core/density/EdmDedmDirectives.h"

#include "core/data/EdmControl.h"
#include "core/reflections/DataSettings.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

EdmDedmSettings EdmDedmInput;

namespace {

// The first blank-separated word of the text, taken off it.
std::string TakeWord(std::string& text) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) {
        text.clear();
        return {};
    }
    const auto e = text.find(' ', b);
    std::string word = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
    text = e == std::string::npos ? std::string() : text.substr(e);
    return word;
}

std::string TrimBoth(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(Trimmed(s.substr(b)));
}

bool Starts(const std::string& word, const char* prefix, std::size_t letters) {
    return word.size() >= letters && word.compare(0, letters, prefix, letters) == 0;
}

// A file name without any trailing numbers.
std::string FileNameOf(const std::string& rest) {
    std::string text = TrimBoth(rest);
    while (!text.empty()) {
        const auto cut = text.find_last_of(' ');
        std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
        std::array<float, 40> reals{};
        std::array<int32_t, 40> ints{};
        int count = 0, st = 0;
        ParseNumbers(last, reals, ints, count, st);
        if (st < 0 || count != 1) break;
        text = cut == std::string::npos ? std::string() : TrimBoth(text.substr(0, cut));
    }
    return text;
}

} // namespace

void ParseEdmDedmLines(const std::vector<std::string>& lines, int& status) {
    auto& s = EdmDedmInput;
    s.Reset();
    DataSettings.MtzInput = 0;
    DataSettings.MtzLabelsGiven = 0;
    DataSettings.MtzLabels.clear();
    for (const std::string& record : lines) {
        if (status != 0) break;
        const std::string line(Trimmed(std::string_view(record).substr(0, std::min<std::size_t>(record.size(), 256))));
        std::string rest = line;
        std::string word = TakeWord(rest);
        LowerCase(word);
        if (word.empty()) continue;
        if (Starts(word, "mtz", 3) || Starts(word, "seq", 3)) {
            const std::string name = FileNameOf(rest);
            if (name.empty()) {
                status = -10;
            } else if (word[0] == 'm') {
                auto& D = DataSettings;
                D.MtzFileName = Padded(name, 256);
                D.MtzInput = 1;
                const auto slash = name.find_last_of("/\\");
                if (slash != std::string::npos) D.MtzDirectory = Padded(name.substr(0, slash + 1), 256);
            } else {
                s.sequenceFile = name;
                s.sequenceSwitch = 1;
            }
        } else if (Starts(word, "lab", 3)) {
            std::vector<std::string> labels;
            for (std::string w = TakeWord(rest); !w.empty(); w = TakeWord(rest))
                if (labels.size() < EdmDedmSettings::kLabelCapacity) labels.push_back(Padded(w, EdmDedmSettings::kLabelLength));
            if (labels.size() < 5) {
                status = -10;
            } else {
                DataSettings.MtzLabels = std::move(labels);
                DataSettings.MtzLabelsGiven = 1;
            }
        } else if (Starts(word, "heta", 4)) {
            std::string pairs = TrimBoth(rest);
            LowerCase(pairs);
            // Element symbol and count pairs: a symbol followed by a number.
            int n = 0;
            std::string scan = pairs;
            for (std::string sym = TakeWord(scan); !sym.empty(); sym = TakeWord(scan)) {
                std::string count = TakeWord(scan);
                std::array<float, 40> reals{};
                std::array<int32_t, 40> ints{};
                int c = 0, st = 0;
                ParseNumbers(count, reals, ints, c, st);
                if (st < 0 || c != 1) {
                    n = 0;
                    break;
                }
                ++n;
            }
            if (n <= 0 || n > EdmDedmSettings::kSpeciesFlags) {
                status = -10;
            } else {
                s.perMoleculeContent = pairs;
                s.perMoleculeSpecies = n;
            }
        } else if (Starts(word, "hetg", 4)) {
            s.hetGroupLine = UpperCaseCopy(TrimBoth(rest));
            s.hetGroupSwitch = 1;
        } else if (Starts(word, "neut", 4)) {
            s.radiationKind = 1;
        } else if (Starts(word, "elec", 4)) {
            s.radiationKind = 2;
        } else {
            std::array<float, 40> reals{};
            std::array<int32_t, 40> ints{};
            int count = 0, st = 0;
            std::string numbers = rest;
            ParseNumbers(numbers, reals, ints, count, st);
            if (st < 0) {
                status = -20;
            } else if (Starts(word, "weig", 4) || Starts(word, "nres", 4) || Starts(word, "nmol", 4)) {
                if (count != 1 || !std::isfinite(reals[0]) || (word[1] == 'm' && !(std::fabs(reals[0]) < 2.0e9f))) {
                    status = -10;
                } else if (word[0] == 'n' && word[1] == 'm') {
                    s.molecules = static_cast<int32_t>(reals[0]);
                } else {
                    s.contentMode = word[0] == 'w' ? 1 : 2;
                    s.contentValue = reals[0];
                }
            } else if (Starts(word, "dm", 2)) {
                if (count == 0) {
                    s.dm[0] = 0;
                } else if (count <= 4) {
                    for (int i = 0; i < std::min(count, 3); ++i) s.dm[static_cast<std::size_t>(i)] = ints[static_cast<std::size_t>(i)];
                }
            } else if (Starts(word, "part", 4)) {
                if (count == 0) {
                    s.edmMode[0] = 1;
                } else {
                    for (int i = 0; i < std::min(count, 3); ++i)
                        s.edmMode[static_cast<std::size_t>(i)] = ints[static_cast<std::size_t>(i)];
                }
            } else if (Starts(word, "skel", 4)) {
                if (count != 4) status = -10;
            }
        }
        if (status != 0) s.badLine = line;
    }
    if (status == 0 && s.molecules < 0) s.molecules = 1;
}

std::string EdmDedmDirectiveMessage(int status, const std::string& badLine) {
    if (status == -20) return " Wrong directive in DATA modulus:   " + badLine;
    return " Error in directive : " + badLine;
}

void SetEdmSpheresAndSwitches(int32_t realSpaceFreeR) {
    auto& E = EdmControl;
    E.ProteinSphereRadius = 4.0f;
    E.SolventSphereRadius = 4.0f;
    E.ProteinSphereCentre[0] = -1.0e6f;
    E.SolventSphereCentre[0] = -1.0e6f;
    E.WeightOption = 1;
    E.FreeRMode = 0;
    E.SigmaAMode = 1;
    E.RecyclingOption = 1;
    E.RealSpaceFreeR = realSpaceFreeR;
    E.RecyclingStage = 1;
}

void ApplyEdmDedmControl(const EdmDedmSettings& s) {
    auto& E = EdmControl;
    SetEdmSpheresAndSwitches(1);
    E.SigmaASet = s.dm[2];
    E.HistogramMatchingSwitch = s.dm[1];
    // The last switch: the solvent of the modified maps becomes the flat
    // density 0.32 e/A^3. The first dm value is kept in the settings only.
    E.EdmMapMode = 2;
    E.MacrocycleCount = s.macroCycles;
    E.MacrocycleCycles[1] = s.cyclesPerMacro;
}

} // namespace vek
