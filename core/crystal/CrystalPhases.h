// Crystal-phase records: up to six scattering descriptions of crystals
// (species, counts, scattering constants, dispersion, radii, bond limits),
// built from the element file and the dispersion tables, and copied into
// and out of the species part of CrystalData.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"

namespace vek {

struct CrystalPhaseRecord {
    static constexpr std::size_t kBytes = 5860;
    int32_t speciesCount = 0;
    int32_t nonHydrogenAtoms = 0;
    std::array<int32_t, 18> atomicNumber{};
    std::array<int32_t, 18> countInCell{};
    std::array<std::array<float, 4>, 18> scatA{}, scatB{};
    std::array<float, 18> scatC{};
    std::array<float, 18> speciesValue{};
    std::array<int32_t, 18> xrayFallback{};
    std::array<float, 18> covalentRadius{}, contactRadius{}, mass{};
    std::array<std::array<float, 18>, 5> fPrime{}, fDoublePrime{}; // [data set][species]
    std::array<float, 18> dispersionThird{};
    // bondLimits[((j-1)*18 + (i-1))*2 + 0/1]: minimum / maximum for pair (i, j), Å
    std::array<float, 2 * 18 * 18> bondLimits{};
    float wavelength = 0; // Å
    int32_t radiationKind = 0;
    std::array<std::string, 18> speciesSymbol; // 4 characters
    std::array<std::string, 18> speciesName;   // 12 characters
    std::array<uint8_t, 1020> reserved{};

    CrystalPhaseRecord();
    float& BondMin(int i, int j) { return bondLimits[static_cast<std::size_t>(((j - 1) * 18 + (i - 1)) * 2)]; }
    float& BondMax(int i, int j) { return bondLimits[static_cast<std::size_t>(((j - 1) * 18 + (i - 1)) * 2 + 1)]; }
    // The 5,860 bytes of the project file, little-endian.
    std::vector<uint8_t> ToBytes() const;
    static CrystalPhaseRecord FromBytes(const uint8_t* bytes);
};

extern std::array<CrystalPhaseRecord, 6> CrystalPhases;
extern int32_t CurrentPhase;       // 0..5
extern int32_t AnomalousSource;    // 1 Mo, 2 Cu, 3 interpolated; -1 reads like 1
extern int32_t CrystalDataValid;   // 1 when the per-species data are set up
extern std::array<int32_t, 18> SpeciesMap;
extern float NonHydrogenPerAsymmetricUnit;

// Installation files read here (default: InstallationDataDir()/Vek.xen,
// Vek.mac, Vek.f12); an empty text restores the default.
void SetPhaseDataFiles(const std::string& xen, const std::string& mac, const std::string& f12);

void StorePhaseRecord(int p, int& error);
void StorePhaseRecordStub(int p, std::array<int32_t, 18>& map, int& error);
void BuildPhaseRecord(int p, std::array<int32_t, 18>& map, int& error);
void OrderSpeciesAndBondLimits();
// The default bond limits of the record's species pairs, from their
// covalent radii (hydrogen pairs apart).
void DefaultBondLimits(CrystalPhaseRecord& R);
// Record p for the cell content as the data section installed it: its
// species order and scattering constants stay, the radii, masses and
// dispersion values come from the element file and the bond limits follow
// from the radii. The record becomes the current phase, phase 0 takes the
// same content, and the crystal data are loaded from it. error is -1 when
// a species is not in the element file (its radii stay as they were).
void StoreContentPhaseRecord(int p, int& error);
void RebuildCurrentPhase(int& error);
void LoadCrystalPhase();
void SaveCrystalPhase();
void StorePhaseContent(const std::array<float, 2 * 18 * 18>& bondLimits, const std::array<std::array<float, 2>, 18>& radii);

// f1, f2 of element z at wavelength (Å) from Vek.f12; false when not covered.
bool DispersionFromF12(int z, float wavelength, float& f1, float& f2);
// Absorption coefficient of a species at a photon energy (MeV) from Vek.mac.
bool AbsorptionFromMac(const std::string& symbol, float energyMeV, float& value);
// Monotone piecewise cubic Hermite interpolation (Fritsch & Butland, as in
// SLATEC PCHIM); result unchanged when t is not inside [x1, xn).
void MonotoneCubicInterpolate(int n, const float* x, const float* y, float t, float& result);

void ResetCrystalPhases();

} // namespace vek
