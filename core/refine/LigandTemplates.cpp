#include "core/refine/LigandTemplates.h"

namespace vek {

const std::vector<LigandTemplateAtom>& HemeTemplateAtoms() {
    static const std::vector<LigandTemplateAtom> atoms = {
        {"FE  ", "fe", {2.8863f, 16.9230f, 24.5366f}},  {"CHA ", "c", {0.4783f, 14.7440f, 23.6156f}},
        {"CHB ", "c", {0.5874f, 19.3069f, 25.2946f}},   {"CHC ", "c", {5.3293f, 18.8329f, 25.8656f}},
        {"CHD ", "c", {5.2652f, 14.8580f, 23.1366f}},   {"N A ", "n", {0.9263f, 16.9980f, 24.4416f}},
        {"C1A ", "c", {0.0593f, 15.9760f, 24.1006f}},   {"C2A ", "c", {-1.2706f, 16.4160f, 24.3736f}},
        {"C3A ", "c", {-1.2446f, 17.6919f, 24.8026f}},  {"C4A ", "c", {0.1564f, 18.0599f, 24.8696f}},
        {"N B ", "n", {2.9583f, 18.7129f, 25.4146f}},   {"C1B ", "c", {1.9094f, 19.5869f, 25.5836f}},
        {"C2B ", "c", {2.3814f, 20.8319f, 26.1346f}},   {"C3B ", "c", {3.6764f, 20.6599f, 26.3496f}},
        {"C4B ", "c", {4.0973f, 19.3919f, 25.8406f}},   {"N C ", "n", {4.9183f, 16.8540f, 24.5166f}},
        {"C1C ", "c", {5.7643f, 17.7600f, 25.1206f}},   {"C2C ", "c", {7.1282f, 17.3920f, 24.8566f}},
        {"C3C ", "c", {7.0892f, 16.2600f, 24.1286f}},   {"C4C ", "c", {5.7322f, 15.9520f, 23.8566f}},
        {"N D ", "n", {2.8853f, 15.1620f, 23.5316f}},   {"C1D ", "c", {3.9622f, 14.4230f, 23.1056f}},
        {"C2D ", "c", {3.5142f, 13.1270f, 22.6115f}},   {"C3D ", "c", {2.1812f, 13.1120f, 22.7045f}},
        {"C4D ", "c", {1.7713f, 14.3580f, 23.3066f}},
    };
    return atoms;
}

const std::vector<LigandTemplateAtom>& Fs4TemplateAtoms() {
    static const std::vector<LigandTemplateAtom> atoms = {
        {"FE1 ", "fe", {-0.3830f, 14.0970f, 73.4757f}}, {"FE2 ", "fe", {-0.4720f, 14.2120f, 76.2327f}},
        {"FE3 ", "fe", {0.4110f, 16.3750f, 74.7297f}},  {"FE4 ", "fe", {1.8980f, 14.1480f, 74.9157f}},
        {"S1  ", "s", {0.3120f, 12.5050f, 74.9697f}},   {"S2  ", "s", {-1.6960f, 15.4490f, 74.7177f}},
        {"S3  ", "s", {1.4970f, 15.3330f, 73.0268f}},   {"S4  ", "s", {1.3750f, 15.5460f, 76.6146f}},
    };
    return atoms;
}

void BlanksToChar(std::string& text, int mode, char c) {
    const std::size_t last = text.find_last_not_of(' ');
    if (last == std::string::npos)
        return mode == 1 ? void(text.assign(text.size(), c)) : void();
    switch (mode) {
    case 0:
        for (std::size_t i = 0; i < last; ++i)
            if (text[i] == ' ')
                text[i] = c;
        break;
    case 1:
        for (char& ch : text)
            if (ch == ' ')
                ch = c;
        break;
    case 2:
        for (std::size_t i = last + 1; i-- > 0 && text[i] == c;)
            text[i] = ' ';
        break;
    default:
        break;
    }
}

} // namespace vek
