// A linear discriminant that tells the side-chain atoms of aromatic
// residues (the signal) from the other atoms (the noise) of a reference
// protein model, trained on features of each atom's neighbourhood: the
// eigenvalues of its neighbour scatter matrix, their ratios, its neighbour
// count and the atoms near the neighbourhood's centroid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// The reference model, the file of the classified atoms and the marks of
// the last training, per atom of the model (atom i at i - 1).
struct DiscriminantTrainingBlock {
    std::string ReferenceModelFile;   // PDB file of the reference protein model
    std::string ClassificationFile;   // s, predicted, actual per classified atom; empty: "<structure>_43.txt"
    std::vector<float> SignalLabel;   // 1.0 signal, 0.0 noise
    std::vector<float> FeatureMark;   // 1.0 when the atom received features
    void Reset() { *this = DiscriminantTrainingBlock{}; }
};
extern DiscriminantTrainingBlock DiscriminantTraining;

// An atom of the reference model: fractional position as read, the
// four-character atom and residue names (blank-padded, upper case).
struct TrainingAtom {
    Vec3f Position;
    std::string AtomName, ResidueName;
};

// The atoms of the model whose nearest symmetry-equivalent position lies
// closer than r (Å) to the fractional point.
int32_t CountAtomsNearPoint(const std::vector<Vec3f>& atoms, const Vec3f& point, float r);

// The n features of atom i (from 0) of the model in the current cell and
// symmetry (features past 9, and feature 9 when r2 is not positive, stay
// 0): false when the atom has fewer than four neighbours below 3.0 Å. A
// ratio of eigenvalues whose divisor is 0 is 0.
bool NeighbourhoodFeatures(const std::vector<Vec3f>& atoms, std::size_t i, int32_t n, float r1, float r2,
                           std::vector<float>& features);

// The training on the model's atoms: signal are the atoms of the signal
// residues other than N, C, O, CA and CB. The midpoint of the class means
// goes to m, the weights (inverse covariance of the signal class times the
// difference of the means) to w; the training atoms are classified and the
// counts listed. Returns 0; 1 without signal atoms ("No signal in Training
// routine", w and m untouched); 2 when the covariance cannot be inverted
// ("error in inverting correlation matrix ", m written, w untouched).
int32_t TrainDiscriminant(const std::vector<TrainingAtom>& atoms, const std::vector<std::string>& signalResidues,
                          float r1, float r2, int32_t n, float* w, float* m);

// The training on DiscriminantTraining.ReferenceModelFile, whose cell and
// space group become the run's while the cell content stays; the model's
// atoms go to Atomi (coordinates reduced into [0, 1)). The signal are the
// phenylalanine and tyrosine side chains, r1 = 1.5 Å, r2 = 0.8 Å. Nothing
// happens without valid crystal data (the species flag).
void TrainAromaticDiscriminant(int32_t n, float* w, float* m);

// The same with the signal residues and radii of a mode: 1 HIS (1.2 Å,
// 0.8 Å), 2 PHE and TYR (1.5 Å, 0.8 Å), 3 TRP (2.3 Å, no feature 9); any
// other mode has no signal.
void TrainAromaticDiscriminantByMode(int32_t mode, int32_t n, float* w, float* m);

} // namespace vek
