#include "core/reflections/Anomalous.h"

#include "core/reflections/CellContent.h"

#include <cmath>
#include <vector>

#include "core/util/Numbers.h"
#include "core/util/Text.h"

namespace vek {

AnomalousSettingsBlock AnomalousSettings;

namespace {

// The type word and the numbers after it; false when a word after the type
// is not a number.
bool TypeAndNumbers(std::string_view rest, std::string& type, std::vector<float>& v) {
    const std::vector<std::string> words = BlankSeparatedWords(rest);
    type = words.empty() ? std::string() : words[0];
    return RealsOfWords(words, 1, v);
}

} // namespace

namespace {

// The atom count first, then f' and f'' values: counts as the cell content
// takes them, factors finite.
std::string CountAndFactorsFault(const std::vector<float>& v) {
    if (!(v[0] >= 0.0f && v[0] <= kMostAtomsOfSpecies)) return "the number of atoms must be 0 to 10000000";
    for (float x : v)
        if (!std::isfinite(x)) return "f' and f'' must be numbers";
    return {};
}

} // namespace

std::string AddAnomalousType(std::string_view rest) {
    auto& A = AnomalousSettings;
    std::string type;
    std::vector<float> v;
    if (!TypeAndNumbers(rest, type, v)) return "numbers expected after the atom type";
    if (type.empty()) return "atom type and number of atoms expected";
    if (v.size() % 2 == 0) return "the number of atoms and pairs of f' and f'' expected";
    if (const std::string fault = CountAndFactorsFault(v); !fault.empty()) return fault;
    const std::size_t waves = (v.size() - 1) / 2;
    if (waves > static_cast<std::size_t>(kMaxWavelengths)) return "at most 5 wavelengths";
    if (A.NTypes >= kMaxAnomalousTypes) return "at most 7 anomalous or derivative types";
    const int t = ++A.NTypes;
    A.TypeSymbol(t) = Padded(LowerCaseCopy(type).substr(0, std::min<std::size_t>(4, type.size())), 4);
    A.TypeCount(t) = static_cast<int32_t>(v[0]);
    A.TypeIsDerivative(t) = 0;
    A.Fp(t).fill(0.0f);
    A.Fpp(t).fill(0.0f);
    // The last anom line decides the number of wavelengths.
    A.NWavelengths = static_cast<int32_t>(waves);
    for (int w = 1; w <= kMaxWavelengths; ++w) A.WavelengthPresent(w) = w <= A.NWavelengths ? 1 : 0;
    for (std::size_t w = 0; w < waves; ++w) {
        A.Fp(t)[w] = v[1 + 2 * w];
        A.Fpp(t)[w] = v[2 + 2 * w];
    }
    return {};
}

std::string AddDerivativeType(std::string_view rest) {
    auto& A = AnomalousSettings;
    std::string type;
    std::vector<float> v;
    if (!TypeAndNumbers(rest, type, v)) return "numbers expected after the atom type";
    if (type.empty() || type.size() > 2) return "the heavy-atom type has one or two letters";
    if (v.size() != 1 && v.size() != 3) return "the number of atoms, or the number of atoms with f' and f'', expected";
    if (const std::string fault = CountAndFactorsFault(v); !fault.empty()) return fault;
    if (A.NDerivatives >= 4) return "at most 4 derivatives";
    if (A.NTypes >= kMaxAnomalousTypes) return "at most 7 anomalous or derivative types";
    const int t = ++A.NTypes;
    ++A.NDerivatives;
    A.TypeSymbol(t) = Padded(LowerCaseCopy(type), 4);
    A.TypeCount(t) = static_cast<int32_t>(v[0]);
    A.TypeIsDerivative(t) = 1;
    A.Fp(t).fill(0.0f);
    A.Fpp(t).fill(0.0f);
    if (v.size() == 3) {
        A.Fp(t)[0] = v[1];
        A.Fpp(t)[0] = v[2];
        if (std::fabs(v[1]) >= 0.01f) A.DerivativeFpGiven = 1;
    }
    return {};
}

void ApplySfacConstants(int e, int t) {
    auto& C = CrystalData;
    const auto& v = AnomalousSettings.SfacValues(e);
    for (std::size_t j = 0; j < 4; ++j) {
        C.speciesA(t)[j] = v[2 * j];
        C.speciesB(t)[j] = v[2 * j + 1];
    }
    C.speciesC(t) = v[8];
}

} // namespace vek
