#include "core/model/ModelLoading.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/ModelCounts.h"
#include "core/data/ModelSets.h"
#include "core/data/ZubiModel.h"
#include "core/model/ImportServices.h"
#include "core/model/StructureFiles.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {

ModelLoadSettingsBlock ModelLoadSettings;
TestModelCountsBlock TestModelCounts;

namespace {

std::string Extension(std::string_view name) {
    const std::string n(Trimmed(name));
    const auto dot = n.find_last_of('.');
    if (dot == std::string::npos) return {};
    return LowerCaseCopy(n.substr(dot + 1));
}

// The structure-import kind that reads a model file of the given code.
int ImportKindOf(int32_t kind, const std::string& file) {
    switch (kind) {
    case ModelFileShelx: return KindShelx;
    case ModelFilePdb: return KindPdb;
    case ModelFileCif: return KindCif;
    default: break;
    }
    // A free fragment file: the import's reader of its extension when it
    // has one, else the fractional-coordinate fragment reader.
    const int k = FileKindFromExtension(file);
    return k != KindUnknown && k != KindPov && k != KindLog && k != KindOut ? k : KindFractional;
}

// Drops the hydrogen atoms; bonds between kept atoms are renumbered, the
// others dropped.
void DropHydrogens(AtomArray& atoms, BondArray& bonds) {
    std::vector<int32_t> newNumber(atoms.size() + 1, 0);
    AtomArray kept;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (AtomElementNumber(atoms[i]) == 1) continue;
        kept.push_back(atoms[i]);
        newNumber[i + 1] = static_cast<int32_t>(kept.size());
    }
    BondArray keptBonds;
    for (const auto& b : bonds) {
        if (b.Atom1 < 1 || b.Atom2 < 1 || static_cast<std::size_t>(b.Atom1) > atoms.size() ||
            static_cast<std::size_t>(b.Atom2) > atoms.size())
            continue;
        const int32_t i = newNumber[static_cast<std::size_t>(b.Atom1)], j = newNumber[static_cast<std::size_t>(b.Atom2)];
        if (i > 0 && j > 0) {
            BondRecord kb = b;
            kb.Atom1 = i;
            kb.Atom2 = j;
            keptBonds.push_back(kb);
        }
    }
    atoms = std::move(kept);
    bonds = std::move(keptBonds);
}

// The test-model arrays large enough for n atoms and their bonds.
void SizeTestModel(int32_t n, int32_t nBonds) {
    AllocTestModel(1);
    const auto& t = TestModel;
    const bool enough = static_cast<int64_t>(t.TmPosition.cols()) >= n &&
                        static_cast<int64_t>(t.TmPairs.cols()) >= nBonds;
    if (enough) return;
    // The capacity follows the atom capacity of the working arrays: ask
    // for one that holds this model, then put the field back.
    const int32_t keep = AtomCounts.AtomCapacity;
    AllocTestModel(2);
    const int32_t need = std::max(n, (2 * nBonds + 2) / 3 + 1);
    AtomCounts.AtomCapacity = static_cast<int32_t>(need / 1.5f) + 2;
    AllocTestModel(1);
    AtomCounts.AtomCapacity = keep;
}

void FillTestModel(const AtomArray& atoms, const BondArray& bonds) {
    const auto n = static_cast<int32_t>(atoms.size());
    SizeTestModel(n, static_cast<int32_t>(bonds.size()));
    auto& t = TestModel;
    const Mat3f& m = CrystalData.orthMatrixAX;
    int32_t ca = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const AtomRecord& a = atoms[ii - 1];
        t.TmPosition(1, ii) = a.X;
        t.TmPosition(2, ii) = a.Y;
        t.TmPosition(3, ii) = a.Z;
        t.TmPosition(4, ii) = a.SiteFactor;
        t.TmPosition(5, ii) = a.Biso;
        t.TmSpecies(ii) = a.SpeciesCode / 10000;
        t.TmLabel.Set(ii, a.Label);
        const float xyz[3] = {a.X, a.Y, a.Z};
        for (int r = 1; r <= 3; ++r)
            t.TmColumn9(static_cast<std::size_t>(r), ii) =
                Word4::FromReal(m(r, 1) * xyz[0] + m(r, 2) * xyz[1] + m(r, 3) * xyz[2]);
        const int32_t cls = ResidueClassOfLabel(a.Label);
        t.TmColumn3(ii) = Word4::FromInt(cls);
        if (cls == 3) ++ca;
    }
    int32_t nb = 0;
    for (const auto& b : bonds) {
        ++nb;
        t.TmPairs(1, static_cast<std::size_t>(nb)) = b.Atom1;
        t.TmPairs(2, static_cast<std::size_t>(nb)) = b.Atom2;
    }
    TestModelCounts.AtomCount = n;
    TestModelCounts.BondCount = nb;
    TestModelCounts.CAlphaCount = ca;
}

// The species part of the crystal data: a content the run has already
// (given or from the data) stays as it is when a model is loaded.
void RestoreSpecies(const CrystalDataBlock& from) {
    auto& d = CrystalData;
    d.nSpecies = from.nSpecies;
    d.speciesZ = from.speciesZ;
    d.speciesInCell = from.speciesInCell;
    d.speciesSymbol = from.speciesSymbol;
    d.speciesSymbolWord = from.speciesSymbolWord;
    d.speciesName = from.speciesName;
    d.speciesCovRadius = from.speciesCovRadius;
    d.speciesContactRadius = from.speciesContactRadius;
    d.speciesA = from.speciesA;
    d.speciesB = from.speciesB;
    d.speciesC = from.speciesC;
    d.speciesValue = from.speciesValue;
    d.nonHydrogenTotal = from.nonHydrogenTotal;
    d.speciesXrayFallback = from.speciesXrayFallback;
    d.speciesMass = from.speciesMass;
    d.speciesFp = from.speciesFp;
    d.speciesFpp = from.speciesFpp;
    d.speciesDispersionThird = from.speciesDispersionThird;
    d.bondLimits = from.bondLimits;
}

// Species codes against the species of the crystal data (0 for an element
// the content lacks).
void SpeciesCodesFromCrystal(AtomArray& atoms) {
    for (auto& a : atoms) {
        const int z = AtomElementNumber(a);
        a.SpeciesCode = 0;
        for (int s = 1; s <= CrystalData.nSpecies && s <= kMaxSpecies; ++s)
            if (z > 0 && CrystalData.speciesZ(s) == z) {
                a.SpeciesCode = 10000 * s;
                break;
            }
    }
}

} // namespace

int32_t ModelFileKindOf(std::string_view name) {
    const std::string e = Extension(name);
    if (e == "ins" || e == "res") return ModelFileShelx;
    if (e == "pdb" || e == "ent") return ModelFilePdb;
    if (e == "cif") return ModelFileCif;
    return ModelFileFragment;
}

int32_t ResidueClassOfLabel(std::string_view label) {
    const auto us = label.find('_');
    if (us == std::string_view::npos) return 1;
    std::string head(label.substr(0, us));
    const auto first = head.find_first_not_of(' ');
    head = first == std::string::npos ? std::string() : head.substr(first);
    for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (head == "CA") return 3;
    if (head == "C" || head == "N" || head == "CB") return 2;
    return 1;
}

void LoadModelFile(std::string_view name, std::string_view prefix, int32_t kind, int32_t& status, float parameter,
                   int32_t keepHydrogens) {
    auto& S = ModelLoadSettings;
    S.ImportParameter = parameter;
    S.ModelLoaded = 0;
    const std::string pre(Trimmed(prefix));
    const std::string file = pre.empty() || pre == " " ? std::string(Trimmed(name)) : pre + std::string(Trimmed(name));
    if (!std::ifstream(file)) {
        ShowMessage("Open file error", "Cannot load " + file + " file", 8);
        status = -1;
        return;
    }
    AtomArray atoms;
    BondArray bonds;
    int importStatus = 0;
    const bool contentDefined = CrystalData.nSpecies > 0;
    const CrystalDataBlock crystalBefore = CrystalData;
    const ContentList contentBefore = CellContent;
    ImportStructureFile(file, ImportKindOf(kind, file), atoms, bonds, true, importStatus);
    if (contentDefined) {
        RestoreSpecies(crystalBefore);
        CellContent = contentBefore;
        SpeciesCodesFromCrystal(atoms);
    }
    if (importStatus != 0) {
        ShowMessage("Read error", "Cannot load " + file + ".\nProblems reading the file.", 8);
        status = -1;
        return;
    }
    if (keepHydrogens != 1) DropHydrogens(atoms, bonds);
    // The working copy of the model in the core's atom arrays.
    if (!atoms.empty()) SyncMainModelToCore(atoms, bonds);
    S.ModelLoaded = 1;
    FillTestModel(atoms, bonds);
    status = 0;
}

void NumberAtomsBySpecies() {
    auto& z = ZubiModel;
    if (!z.RecordsAllocated || CurrentModel < 1 || static_cast<std::size_t>(CurrentModel) > z.ModelRecords.size()) return;
    ModelRecord& r = z.Record(CurrentModel);
    if (!r.Allocated() || !r.MrAtomA.allocated() || r.MrAtomLayerA.cols() < 1) return;
    const std::size_t n = std::min<std::size_t>(
        z.ModelAtomCount.allocated() ? static_cast<std::size_t>(std::max(0, z.ModelAtomCount(static_cast<std::size_t>(CurrentModel)))) : 0,
        r.MrAtomA.size());
    std::vector<int32_t> counter;
    for (std::size_t k = 1; k <= n; ++k) {
        const int32_t code = r.MrAtomLayerA(k, 1);
        const int32_t species = (code < 0 ? -code : code) / 10000;
        if (species <= 0) continue;
        if (counter.size() <= static_cast<std::size_t>(species)) counter.resize(static_cast<std::size_t>(species) + 1, 0);
        r.MrAtomA(k) = ++counter[static_cast<std::size_t>(species)];
    }
}

void AtomStructureLetter(int32_t atom, char& letter) {
    letter = ' ';
    auto& z = ZubiModel;
    if (!z.RecordsAllocated || CurrentModel < 1 || static_cast<std::size_t>(CurrentModel) > z.ModelRecords.size()) return;
    const ModelRecord& r = z.Record(CurrentModel);
    if (!r.MrAtomChar1c.allocated() || atom < 1 || static_cast<std::size_t>(atom) > r.MrAtomChar1c.extent(1) ||
        r.MrAtomChar1c.extent(2) < 1)
        return;
    letter = r.MrAtomChar1c.Get(static_cast<std::size_t>(atom), 1)[0];
}

void LoadStructureFile(int32_t& status) {
    const std::string name(Trimmed(ModelLoadSettings.ModelFileName));
    if (name.size() <= 1) return;
    CurrentModel = 1;
    ImportState.ModelSlotCount = 1;
    LoadModelFile(name, " ", ModelFileKindOf(name), status, ModelLoadSettings.ImportParameter,
                  ModelLoadSettings.KeepHydrogens);
    if (status < 0) {
        ShowMessage("Open file error", "Cannot load " + name + " file", 8);
        return;
    }
    // The model stays in the test-model arrays; the working arrays go.
    if (Connectivity.RecordsAllocated || Connectivity.ConnectivityCount.allocated()) AllocConnectivity(99);
    if (Atomi.Exists()) AllocAtomi(2);
    AtomCounts.AtomCount = 0;
    AllocZubiModel(2);
}

} // namespace vek
