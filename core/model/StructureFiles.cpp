#include "core/model/StructureFiles.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupFromOps.h"
#include "core/model/CifReader.h"
#include "core/model/MoleculeFiles.h"
#include "core/model/StructureElements.h"
#include "core/model/TextFile.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/KnownPhases.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>

namespace vek {

int StructureFileKind(std::string_view file) {
    const std::string name(Trimmed(file));
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return KindUnknown;
    std::string ext = name.substr(dot + 1);
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    static const struct {
        const char* ext;
        int kind;
    } kinds[] = {{"res", KindShelx}, {"ins", KindShelx},   {"pdb", KindPdb},     {"ent", KindPdb},
                 {"fra", KindFractional}, {"frac", KindFractional}, {"cif", KindCif}, {"xyz", KindXyz},
                 {"zmt", KindZMatrix}, {"fh", KindFh},     {"fhz", KindFh},      {"mop", KindMopac},
                 {"mol", KindMol},     {"mol2", KindMol2}, {"ml2", KindMol2},    {"pov", KindPov},
                 {"log", KindLog},     {"out", KindLog}};
    for (const auto& k : kinds)
        if (ext == k.ext) return k.kind;
    return KindUnknown;
}

namespace {

constexpr float kDegree = 0.017453292519943295f;

// Fractionalisation matrix of a cell for orthogonal coordinates with X
// along a and Z along c* (International Tables Vol. B, 1.1.1; the PDB
// frame). false for a cell that spans no volume.
bool FractionalisationMatrix(const std::array<float, 6>& c, float f[3][3]) {
    const double a = c[0], b = c[1], cc = c[2];
    const double ca = std::cos(c[3] * kDegree), cb = std::cos(c[4] * kDegree), cg = std::cos(c[5] * kDegree);
    const double sg = std::sin(c[5] * kDegree);
    const double v2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
    if (!(a > 0 && b > 0 && cc > 0) || !(v2 > 1e-8) || std::fabs(sg) < 1e-6) return false;
    const double v = a * b * cc * std::sqrt(v2);
    f[0][0] = static_cast<float>(1 / a);
    f[0][1] = static_cast<float>(-cg / (a * sg));
    f[0][2] = static_cast<float>(b * cc * (ca * cg - cb) / (v * sg));
    f[1][0] = 0;
    f[1][1] = static_cast<float>(1 / (b * sg));
    f[1][2] = static_cast<float>(a * cc * (cb * cg - ca) / (v * sg));
    f[2][0] = 0;
    f[2][1] = 0;
    f[2][2] = static_cast<float>(a * b * sg / v);
    return true;
}

// The species of the run's cell content with this atomic number, x 10000;
// 0 when the content has none.
int32_t SpeciesCodeOf(int z) {
    const auto& cd = CrystalData;
    for (int j = 1; j <= std::min(cd.nSpecies, kMaxSpecies); ++j)
        if (cd.speciesZ(static_cast<std::size_t>(j)) == z) return 10000 * j;
    return 0;
}

} // namespace

namespace {

// The run's cell when it holds six positive parameters.
bool RunCell(std::array<float, 6>& cell) {
    const auto& cd = CrystalData;
    if (cd.cellSetFlag != 1) return false;
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = cd.cell(k);
    return std::all_of(cell.begin(), cell.end(), [](float v) { return v > 0; });
}

// Elements, species, site factor and starting B of atoms read by the
// readers of this folder: an atom whose label is no element symbol takes
// the element its first characters name.
void FinishAtoms(AtomArray& atoms) {
    for (auto& a : atoms) {
        if (a.ZCode == 0) a.ZCode = 10000.0f * static_cast<float>(ElementOfLabelPrefix(a.Label));
        const int z = static_cast<int>(std::lround(a.ZCode / 10000));
        a.SpeciesCode = z > 0 ? SpeciesCodeOf(z) : 0;
        a.SiteFactor = 1.0f;
        if (a.Biso == kBNotGiven) a.Biso = DefaultBFactor(z);
    }
}

// A CIF file: the first data block that holds atoms. false after a
// message.
bool ImportCif(const std::string& name, TextFile& file, AtomArray& out, StructureFileCrystal& crystal,
               const std::function<void(const std::string&)>& fail) {
    std::array<float, 6> run{};
    const bool cellKnown = RunCell(run);
    CrystalPhaseArray phases;
    ErrorArray errors;
    int n = 0;
    ReadCifPhases(file, phases, n, cellKnown, run, errors);
    int chosen = -1;
    for (int k = 0; k < n; ++k)
        if (!errors[static_cast<std::size_t>(k)].error && !phases[static_cast<std::size_t>(k)].atoms.empty()) {
            chosen = k;
            break;
        }
    if (chosen < 0) {
        for (int k = 0; k < n; ++k)
            if (errors[static_cast<std::size_t>(k)].error || errors[static_cast<std::size_t>(k)].warning) {
                fail("File:" + name + "\n" + std::string(Trimmed(errors[static_cast<std::size_t>(k)].message)));
                return false;
            }
        fail("File:" + name + "\nThe file holds no atoms");
        return false;
    }
    const ERROR_TYPE& e = errors[static_cast<std::size_t>(chosen)];
    if (e.warning) ShowMessage("WARNING", "File:" + name + "\n" + std::string(Trimmed(e.message)), 7);
    const CrystalPhase& phase = phases[static_cast<std::size_t>(chosen)];
    out = phase.atoms;
    crystal.cell = phase.cell.cellParams;
    crystal.spaceGroup = phase.PhaseDefined() ? std::string(Trimmed(phase.spacegroup.hm)) : std::string();
    return true;
}

} // namespace

void ImportStructureFile(const std::string& file, AtomArray& atoms, BondArray& bonds, StructureFileCrystal& crystal,
                         int& status) {
    status = 0;
    const std::string name(Trimmed(file));
    auto fail = [&](const std::string& text) {
        ShowMessage("ERROR", text, 5);
        status = -1;
    };
    const int kind = StructureFileKind(name);
    if (kind == KindUnknown) return fail("File:" + name + "\nUnrecognized file type");
    if (kind == KindFh || kind == KindPov || kind == KindLog)
        return fail("File:" + name + "\nReading this kind of structure file is not available in this build");
    if (!std::ifstream(name)) return fail("File:" + name + "\nThe file cannot be opened");
    if (kind != KindShelx && kind != KindPdb) {
        TextFile text;
        if (!text.Open(name)) return fail("File:" + name + "\nThe file cannot be opened");
        AtomArray out;
        BondArray outBonds;
        StructureFileCrystal outCrystal;
        std::array<float, 6> cell{};
        const bool cellKnown = RunCell(cell);
        if (!cellKnown) cell = {10, 10, 10, 90, 90, 90};
        ERROR_TYPE err;
        switch (kind) {
        case KindCif:
            if (!ImportCif(name, text, out, outCrystal, fail)) return;
            break;
        case KindFractional: {
            bool bGiven = false, occGiven = false;
            ImportFractionalList(text, out, bGiven, occGiven, err);
            if (err.error) {
                out.clear();
                text.Rewind();
                ImportFractionalCellList(text, cell, cellKnown, out, err);
            }
            break;
        }
        case KindXyz: ReadXyzFile(text, cell, out, err); break;
        case KindMol: ReadMolFile(text, cell, out, outBonds, err); break;
        case KindMol2: {
            int number = 0, setting = 0;
            std::array<float, 6> fileCell{};
            ReadMol2File(text, out, outBonds, number, setting, fileCell, err);
            if (!cellKnown) cell = fileCell;
            for (auto& a : out) {
                const Vec3f x = FracMatrixOfParams(cell) * Vec3f(a.X, a.Y, a.Z);
                a.X = x(1);
                a.Y = x(2);
                a.Z = x(3);
            }
            if (!err.error && number > 0)
                outCrystal.spaceGroup = std::string(Trimmed(NewSpaceGroup(std::nullopt, number, setting).hm));
            break;
        }
        case KindZMatrix: ReadZmtFile(text, cell, out, err); break;
        case KindMopac:
            ReadMopacZmt(text, cell, out, err);
            // A short file of Cartesian lines gives the internal reader no
            // atom line at all.
            if (err.error || out.empty()) {
                out.clear();
                text.Rewind();
                ReadMopacCartesian(text, cell, out, err);
            }
            break;
        default: break;
        }
        if (err.error) return fail("File:" + name + "\n" + std::string(Trimmed(err.message)));
        if (out.empty()) return fail("File:" + name + "\nThe file holds no atoms");
        if (kind != KindCif) outCrystal.cell = cell;
        FinishAtoms(out);
        atoms = std::move(out);
        bonds = std::move(outBonds);
        crystal = outCrystal;
        return;
    }
    std::vector<ModelFileAtom> read;
    ModelFileCrystal fileCrystal;
    const bool ok = kind == KindShelx ? ReadShelxModel(name, read, fileCrystal) : ReadPdbModel(name, read, fileCrystal);
    if (!ok) {
        status = -1;
        return;
    }
    if (read.empty()) return fail("File:" + name + "\nThe file holds no atoms");
    float f[3][3] = {};
    if (kind == KindPdb) {
        // Orthogonal coordinates: the file's own cell, else the run's.
        bool haveCell = FractionalisationMatrix(fileCrystal.cell, f);
        if (!haveCell && CrystalData.cellSetFlag == 1) {
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) f[i - 1][j - 1] = CrystalData.fracMatrixAX(i, j);
            haveCell = true;
        }
        if (!haveCell) return fail("File:" + name + "\nNo cell for the orthogonal coordinates (no readable CRYST1)");
    }
    AtomArray out;
    out.reserve(read.size());
    for (const auto& m : read) {
        AtomRecord r;
        float x[3] = {m.x[0], m.x[1], m.x[2]};
        if (kind == KindPdb)
            for (int i = 0; i < 3; ++i) x[i] = f[i][0] * m.x[0] + f[i][1] * m.x[1] + f[i][2] * m.x[2];
        r.X = x[0];
        r.Y = x[1];
        r.Z = x[2];
        r.ZCode = 10000.0f * static_cast<float>(m.element->z);
        r.SiteFactor = 1.0f;
        r.Occupancy = m.occupancy;
        r.SpeciesCode = SpeciesCodeOf(m.element->z);
        r.Biso = m.b;
        if (m.anisotropic) r.Uaniso = {m.u[0], m.u[1], m.u[2], m.u[5], m.u[4], m.u[3]};
        r.Label = Padded(m.label, 16);
        out.push_back(r);
    }
    atoms = std::move(out);
    bonds.clear();
    crystal.cell = fileCrystal.cell;
    crystal.spaceGroup = fileCrystal.spaceGroup;
}

void MergeStructureFile(const std::string& file, AtomArray& atoms, BondArray& bonds, int& status) {
    AtomArray more;
    BondArray moreBonds;
    StructureFileCrystal crystal;
    ImportStructureFile(file, more, moreBonds, crystal, status);
    if (status != 0) return;
    const auto shift = static_cast<int32_t>(atoms.size());
    atoms.insert(atoms.end(), more.begin(), more.end());
    for (auto b : moreBonds) {
        b.Atom1 += shift;
        b.Atom2 += shift;
        bonds.push_back(b);
    }
}

} // namespace vek
