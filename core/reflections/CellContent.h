// The cell content of the data section: species by element symbol with
// their atoms in the unit cell and their scattering constants for the
// radiation of the run, and the scattering factor of a species.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vek {

struct FormFactorRecord {
    const char* symbol;
    int z;
    float a[4];
    float b[4];
    float c;
    float neutronLength; // fm
    float weight;        // atomic weight (u)
};
// The element of a symbol (case-free, "Fe", "FE", "fe"); null when unknown.
const FormFactorRecord* FindElement(std::string_view symbol);

// Parses element-number pairs ("C 24 H 30 N 2 O 4"). count is the number
// of species read, -1 when a symbol has no number or a number is not one.
// At most 18 species; more are refused with count -2, an atom count below
// 0 or above kMostAtomsOfSpecies with count -3.
inline constexpr float kMostAtomsOfSpecies = 1.0e7f;
void ReadCellContent(std::string_view line, std::vector<std::pair<std::string, int>>& pairs, int& count);

// Installs the pairs as the species of CrystalData (atoms in the cell) with
// the scattering constants of CrystalData.radiationKind. Returns an empty
// text, or the reason (an unknown element symbol). Symbols named in
// userElements (compared on two characters, case-free) may be unknown:
// they are installed with zero constants for the caller to fill.
std::string InstallCellContent(const std::vector<std::pair<std::string, int>>& pairs,
                               const std::vector<std::string>& userElements = {});

// Scattering factor of species t at s^2 = (sin theta / lambda)^2: four
// Gaussians plus c for X-rays, the Mott-Bethe form for electrons, the
// scattering length (fm) for neutrons.
float SpeciesScatteringFactor(int t, float s2);

// Non-hydrogen atoms and all atoms in the asymmetric unit.
float AtomsInAsymmetricUnit(bool withHydrogen);

} // namespace vek

namespace vek {

// Lists the cell content with its scattering constants, density and
// F(000); on the first analysis of a data section fixes the size class
// (1..7 by the atoms in the asymmetric unit) and the size-dependent
// defaults. status -1 when the cell holds no atoms.
void AnalyseCellContent(int& status);
// Mass absorption coefficient mu/rho (cm^2/g) at the radiation of the data
// (X-rays only) and the contact radius (A) of an element from the
// program-wide element table; 0 when the table is not loaded or lacks it.
void ElementAbsorptionAndRadius(std::string_view symbol, float& muRho, float& radius);
// Size class of n atoms in the asymmetric unit.
int SizeClassOf(double atomsInAsu, bool electron);
// Renormalisation, low-angle correction and solvent estimate, once per
// data section (the first-use flag of DataSettings).
void SetSizeDependentDefaults();

// Results of the analysis.
struct CellAnalysisBlock {
    float AtomsPerAsu = 0;
    float Sigma3Sigma2 = 0;
    int32_t EqualAtoms = 0;
    float VolumePerAtom = 0;
    float Density = 0;
    int32_t F000 = 0;
    float Absorption = 0; // mu (mm^-1)
    float Vm = 0;
    void Reset() { *this = CellAnalysisBlock{}; }
};
extern CellAnalysisBlock CellAnalysis;

} // namespace vek
