// The anomalous-scatterer and derivative types of a %data section, the
// wavelengths of the anomalous data, the selection of the normalisation
// and of the data filters, and the user scattering-factor elements.
// Filled by the data directives, completed against the cell content.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/crystal/CrystalData.h"

namespace vek {

inline constexpr int kMaxAnomalousTypes = 7;
inline constexpr int kMaxWavelengths = 5;
inline constexpr int kMaxSfacElements = 18;
inline constexpr int kSfacValues = 18;

struct AnomalousSettingsBlock {
    // Types of the anom and der lines, in the order given.
    int32_t NTypes = 0;
    Fixed1<std::string, kMaxAnomalousTypes> TypeSymbol;          // 4 characters, lower case
    Fixed1<int32_t, kMaxAnomalousTypes> TypeCount;               // atoms (anom: per molecule)
    Fixed1<int32_t, kMaxAnomalousTypes> TypeIsDerivative;        // 1 for a der line
    Fixed1<std::array<float, kMaxWavelengths>, kMaxAnomalousTypes> Fp, Fpp; // per wavelength
    Fixed1<int32_t, kMaxAnomalousTypes> TypeSpecies;             // species number after completion
    // Wavelengths of the anomalous data.
    int32_t NWavelengths = 0;
    Fixed1<int32_t, kMaxWavelengths> WavelengthPresent;
    Fixed1<int32_t, kMaxWavelengths> WavelengthSpecies;          // species of the type of that wavelength
    // Derivatives (der lines).
    int32_t NDerivatives = 0;
    int32_t DerivativeFpGiven = 0;                               // |f'| >= 0.01 on a der line
    // The use line: the selected type.
    int32_t UseGiven = 0;
    std::string UseType = std::string(4, ' ');
    int32_t SelectedType = 0;                                    // index into the types
    // norm: wavelength numbers in the order given (none: all five).
    int32_t NormalizeGiven = 0;
    int32_t NNormalize = 0;
    std::array<int32_t, kMaxWavelengths> NormalizeSelection{};
    // filt: thresholds of filters 1, 2 and 3 for the anomalous reading.
    std::array<float, 3> FilterThresholds{};
    int32_t NativePresent = 0;                                   // nati
    // sfac: user scattering-factor elements, 18 values each in the order
    // a1 b1 a2 b2 a3 b3 a4 b4 c and nine further values (kept, not used).
    int32_t NSfac = 0;
    Fixed1<std::string, kMaxSfacElements> SfacSymbol;            // 2 characters
    Fixed1<std::array<float, kSfacValues>, kMaxSfacElements> SfacValues;
    Fixed1<int32_t, kMaxSfacElements> SfacSpecies;

    void Reset() { *this = AnomalousSettingsBlock{}; }
};
extern AnomalousSettingsBlock AnomalousSettings;

// The data of an anom line after its keyword ("se 4 -8.0 4.2 ..."): the
// type, its atoms and the f', f'' pairs of the wavelengths. Returns an
// empty text, or the reason the line is refused.
std::string AddAnomalousType(std::string_view rest);
// The data of a derivative line ("hg 2" or "hg 2 -5.0 7.7").
std::string AddDerivativeType(std::string_view rest);

// Copies the user scattering constants of sfac element e onto species t
// (a1 b1 ... a4 b4 c).
void ApplySfacConstants(int e, int t);

} // namespace vek
