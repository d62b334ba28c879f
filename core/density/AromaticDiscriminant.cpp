#include "core/density/AromaticDiscriminant.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <fstream>
#include <thread>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupFromOps.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/DensityInputs.h"
#include "core/maps/PeakFits.h"
#include "core/model/ImportCrystalState.h"
#include "core/model/PdbImport.h"
#include "core/util/FortranFormat.h"
#include "core/util/Cores.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Text.h"

namespace vek {

DiscriminantTrainingBlock DiscriminantTraining;

namespace {

using Z = std::size_t;

// The nearest symmetry-equivalent position of q to p: its distance, the
// fractional vector p -> image and the equivalent position as the
// operation gives it (without the lattice translation of the search).
float NearestImage(const Vec3f& p, const Vec3f& q, Vec3f& diff, Vec3f& equivalent) {
    const auto& S = SymmetryData;
    float best = 999.0f;
    diff = Vec3f{0, 0, 0};
    equivalent = q;
    const int centrings = std::max(1, S.latticePointCount);
    const int ops = std::max(1, S.opCount);
    for (int m = 1; m <= centrings; ++m)
        for (int sign = 1; sign >= -1; sign -= 2) {
            if (sign == -1 && S.centro != 1) continue;
            for (int k = 1; k <= ops; ++k) {
                const Vec3f image = S.opCount < 1 ? q : ApplySymmetry(q, k, static_cast<float>(sign), m);
                Vec3f v;
                const float d = ShortestDistance(p, image, v);
                if (d < best) {
                    best = d;
                    diff = v;
                    equivalent = image;
                }
            }
        }
    return best;
}

float Percent(int32_t count, int32_t total) {
    return total > 0 ? 100.0f * static_cast<float>(count) / static_cast<float>(total) : 0.0f;
}

std::string Name4(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    s.resize(4, ' ');
    return s.substr(0, 4);
}

bool SignalAtom(const TrainingAtom& a, const std::vector<std::string>& residues) {
    if (std::find(residues.begin(), residues.end(), a.ResidueName) == residues.end()) return false;
    for (const char* backbone : {"N   ", "C   ", "O   ", "CA  ", "CB  "})
        if (a.AtomName == backbone) return false;
    return true;
}

// The reference model of the training: the file's cell and space group
// installed, the atoms with their names. False when it cannot be read.
bool LoadReferenceModel(std::vector<TrainingAtom>& out) {
    const std::string file(Trimmed(DiscriminantTraining.ReferenceModelFile));
    if (file.empty()) {
        WriteListing(" Discriminant training: no reference model file");
        return false;
    }
    CellParams cell{};
    AtomArray atoms;
    BondArray bonds;
    bool bondsRead = false;
    std::string symbol;
    ERROR_TYPE err;
    PdbResidueOutputs residues;
    ImportPdbFile(file, cell, false, atoms, bonds, bondsRead, symbol, err, &residues);
    if (atoms.empty()) return false;
    const bool placeholder = cell[0] == 1 && cell[1] == 1 && cell[2] == 1;
    if (!placeholder) SetCellFromArray(cell);
    const std::string group(Trimmed(symbol));
    if (!group.empty()) SetSpaceGroupFromRecord(NewSpaceGroup(group));
    out.clear();
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        TrainingAtom a;
        a.Position = Vec3f{atoms[i].X, atoms[i].Y, atoms[i].Z};
        // The labels read "name_residue_number_chain" (name/altloc first).
        std::string label(Trimmed(atoms[i].Label));
        label = label.substr(0, label.find_first_of("_/"));
        a.AtomName = Name4(label);
        a.ResidueName = Name4(i < residues.Residues.size() ? std::string(Trimmed(residues.Residues[i].ResidueName)) : "");
        out.push_back(a);
    }
    return true;
}

void Train(const std::vector<std::string>& signalResidues, float r1, float r2, int32_t n, float* w, float* m) {
    if (DataStatusFlags(FlagSpecies) == 0) return;
    std::vector<TrainingAtom> model;
    if (!LoadReferenceModel(model)) return;
    DataStatusFlags(FlagSpecies) = 1;
    // The model's atoms in the atom list, coordinates reduced into [0, 1).
    const auto count = static_cast<int32_t>(model.size());
    AtomCounts.AtomCount = count;
    AllocAtomi(-1);
    AtomCounts.AtomCount = count;
    if (Atomi.Exists() && static_cast<int32_t>(Atomi.Columns()) >= count)
        for (int32_t i = 1; i <= count; ++i)
            for (int c = 1; c <= 3; ++c) {
                float x = model[Z(i - 1)].Position(c);
                x -= std::trunc(x);
                if (x < 0.0f) x += 1.0f;
                if (x >= 1.0f) x -= 1.0f;
                Atomi.AtPosition(Z(c), Z(i)) = x;
            }
    TrainDiscriminant(model, signalResidues, r1, r2, n, w, m);
}

} // namespace

int32_t CountAtomsNearPoint(const std::vector<Vec3f>& atoms, const Vec3f& point, float r) {
    int32_t count = 0;
    for (const Vec3f& a : atoms) {
        Vec3f diff, equivalent;
        if (r > NearestImage(point, a, diff, equivalent)) ++count;
    }
    return count;
}

bool NeighbourhoodFeatures(const std::vector<Vec3f>& atoms, std::size_t i, int32_t n, float r1, float r2,
                           std::vector<float>& features) {
    features.assign(Z(std::max(n, 0)), 0.0f);
    const Vec3f p = atoms[i];
    Mat3f scatter{};
    Vec3f centroid = p;
    int32_t k = 0;
    for (std::size_t j = 0; j < atoms.size(); ++j) {
        if (j == i) continue;
        Vec3f diff, equivalent;
        if (!(NearestImage(p, atoms[j], diff, equivalent) < 3.0f)) continue;
        const Vec3f v = CrystalData.orthMatrix * diff;
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) scatter(a, b) += v(a) * v(b);
        centroid = centroid + equivalent;
        ++k;
    }
    if (k < 4) return false;
    centroid = centroid * (1.0f / static_cast<float>(k + 1));
    Vec3f d;
    Mat3f vectors;
    int ok = 0;
    JacobiEigen3(scatter, d, vectors, ok);
    std::array<float, 3> e{d(1), d(2), d(3)};
    std::sort(e.begin(), e.end());
    for (float& x : e)
        if (std::fabs(x) <= 1e-5f) x = 0.0f;
    const auto ratio = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
    const float values[9] = {e[0], e[1], e[2], ratio(e[2], e[0]), ratio(e[2], e[1]), ratio(e[1], e[0]),
                             static_cast<float>(k), 0.0f, 0.0f};
    for (int32_t f = 1; f <= std::min(n, 7); ++f) features[Z(f - 1)] = values[f - 1];
    if (n >= 8) features[7] = static_cast<float>(CountAtomsNearPoint(atoms, centroid, r1));
    if (n >= 9 && r2 > 0.0f) features[8] = static_cast<float>(CountAtomsNearPoint(atoms, centroid, r2));
    return true;
}

int32_t TrainDiscriminant(const std::vector<TrainingAtom>& atoms, const std::vector<std::string>& signalResidues,
                          float r1, float r2, int32_t n, float* w, float* m) {
    auto& D = DiscriminantTraining;
    const auto N = static_cast<int32_t>(atoms.size());
    n = std::max(n, 0);
    const auto un = Z(n);
    D.SignalLabel.assign(atoms.size(), 0.0f);
    D.FeatureMark.assign(atoms.size(), 0.0f);
    int32_t signal = 0, noise = 0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (SignalAtom(atoms[i], signalResidues)) {
            D.SignalLabel[i] = 1.0f;
            ++signal;
        } else {
            ++noise;
        }
    }
    WriteListing(ListWrite({"Total atoms", N, signal + noise}));
    WriteListing(ListWrite({"Signal", signal, Percent(signal, N)}));
    WriteListing(ListWrite({"Noise", noise, Percent(noise, N)}));
    if (signal == 0) {
        WriteListing(ListWrite({"No signal in Training routine"}));
        return 1;
    }
    std::vector<Vec3f> positions;
    for (const auto& a : atoms) positions.push_back(a.Position);
    // The features of every atom, atoms shared out among workers (each
    // atom's features depend on nothing else).
    std::vector<std::vector<float>> features(atoms.size());
    std::vector<char> featured(atoms.size(), 0);
    {
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < atoms.size();)
                featured[i] = NeighbourhoodFeatures(positions, i, n, r1, r2, features[i]) ? 1 : 0;
        };
        const int workers = std::clamp<int>(BoundCoreCount(), 1, 16);
        std::vector<std::thread> pool;
        for (int t = 1; t < workers; ++t) pool.emplace_back(work);
        work();
        for (auto& th : pool) th.join();
    }
    int32_t featuredSignal = 0, featuredNoise = 0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (!featured[i]) {
            features[i].clear();
            continue;
        }
        D.FeatureMark[i] = 1.0f;
        ++(D.SignalLabel[i] > 0.0f ? featuredSignal : featuredNoise);
    }
    WriteListing(ListWrite({"Number of features", n}));
    WriteListing(ListWrite({"Total atoms", N, featuredSignal + featuredNoise}));
    WriteListing(ListWrite({"Signal", featuredSignal, Percent(featuredSignal, N)}));
    WriteListing(ListWrite({"Noise", featuredNoise, Percent(featuredNoise, N)}));
    // Class means (a class without featured atoms has the mean 0) and
    // their midpoint.
    std::vector<float> signalMean(un, 0.0f), noiseMean(un, 0.0f);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (features[i].empty()) continue;
        auto& mean = D.SignalLabel[i] > 0.0f ? signalMean : noiseMean;
        for (Z k = 0; k < un; ++k) mean[k] += features[i][k];
    }
    for (Z k = 0; k < un; ++k) {
        if (featuredSignal > 0) signalMean[k] /= static_cast<float>(featuredSignal);
        if (featuredNoise > 0) noiseMean[k] /= static_cast<float>(featuredNoise);
        m[k] = (signalMean[k] + noiseMean[k]) * 0.5f;
    }
    // The covariance of the signal class.
    std::vector<float> c(un * un, 0.0f);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (features[i].empty() || D.SignalLabel[i] <= 0.0f) continue;
        for (Z a = 0; a < un; ++a)
            for (Z b = 0; b < un; ++b)
                c[a * un + b] += (features[i][a] - signalMean[a]) * (features[i][b] - signalMean[b]);
    }
    if (featuredSignal > 0)
        for (float& x : c) x /= static_cast<float>(featuredSignal);
    for (Z a = 0; a < un; ++a) {
        std::vector<FortranValue> row{"corrmatr"};
        for (Z b = 0; b < un; ++b) row.emplace_back(c[a * un + b]);
        WriteListing(ListWrite(row));
    }
    // Its inverse in double precision (symmetric: rows and columns alike).
    std::vector<double> inverse(c.begin(), c.end());
    bool singular = un == 0;
    for (Z a = 0; a < un && !singular; ++a) {
        bool zero = true;
        for (Z b = 0; b < un; ++b) zero = zero && c[a * un + b] == 0.0f;
        singular = zero;
    }
    if (singular || InvertMatrixN(n, inverse) != 0) {
        WriteListing(ListWrite({"error in inverting correlation matrix "}));
        return 2;
    }
    for (Z a = 0; a < un; ++a) {
        std::vector<FortranValue> row{"invcorrmatr"};
        for (Z b = 0; b < un; ++b) row.emplace_back(inverse[a * un + b]);
        WriteListing(ListWrite(row));
    }
    for (Z a = 0; a < un; ++a) {
        std::vector<FortranValue> row{"corrmatr*invcorrmatr"};
        for (Z b = 0; b < un; ++b) {
            double s = 0;
            for (Z k = 0; k < un; ++k) s += static_cast<double>(c[a * un + k]) * inverse[k * un + b];
            row.emplace_back(static_cast<float>(s));
        }
        WriteListing(ListWrite(row));
    }
    for (Z a = 0; a < un; ++a) {
        double s = 0;
        for (Z k = 0; k < un; ++k) s += inverse[a * un + k] * (static_cast<double>(signalMean[k]) - noiseMean[k]);
        w[a] = static_cast<float>(s);
    }
    // The training atoms classified.
    std::ofstream out(D.ClassificationFile.empty() ? DiagnosticFileName(43) : D.ClassificationFile);
    int32_t rightSignal = 0, falseSignal = 0, rightNoise = 0, falseNoise = 0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (features[i].empty()) continue;
        double s = 0;
        for (Z k = 0; k < un; ++k) s += static_cast<double>(w[k]) * (static_cast<double>(features[i][k]) - m[k]);
        const float score = static_cast<float>(s);
        const float predicted = score > 0.0f ? 1.0f : -1.0f, actual = D.SignalLabel[i] > 0.0f ? 1.0f : -1.0f;
        if (predicted > 0) ++(actual > 0 ? rightSignal : falseSignal);
        else ++(actual < 0 ? rightNoise : falseNoise);
        if (out) out << FortranWrite("(3F20.3)", {score, predicted, actual}) << "\n";
    }
    WriteListing(FortranWrite("(A,2I8)", {std::string("Totale Segnale-Rumore "), featuredSignal, featuredNoise}));
    WriteListing(FortranWrite("(A,I8,F8.2)", {std::string("Segnale corretto "), rightSignal, Percent(rightSignal, featuredSignal)}));
    WriteListing(FortranWrite("(A,I8,F8.2)", {std::string("falso    Segnale "), falseSignal, Percent(falseSignal, featuredNoise)}));
    WriteListing(FortranWrite("(A,I8,F8.2)", {std::string("Rumore  corretto "), rightNoise, Percent(rightNoise, featuredNoise)}));
    WriteListing(FortranWrite("(A,I8,F8.2)", {std::string("falso     Rumore "), falseNoise, Percent(falseNoise, featuredSignal)}));
    return 0;
}

void TrainAromaticDiscriminant(int32_t n, float* w, float* m) { Train({"PHE ", "TYR "}, 1.5f, 0.8f, n, w, m); }

void TrainAromaticDiscriminantByMode(int32_t mode, int32_t n, float* w, float* m) {
    switch (mode) {
    case 1: Train({"HIS "}, 1.2f, 0.8f, n, w, m); break;
    case 2: Train({"PHE ", "TYR "}, 1.5f, 0.8f, n, w, m); break;
    case 3: Train({"TRP "}, 2.3f, 0.0f, n, w, m); break;
    default: Train({}, 0.0f, 0.0f, n, w, m); break;
    }
}

} // namespace vek
