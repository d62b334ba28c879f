#include "core/model/StructureFiles.h"

#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/OperatorText.h"
#include "core/crystal/SpaceGroupFromOps.h"
#include "core/crystal/SymInfo.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/AtomArrays.h"
#include "core/model/CifReader.h"
#include "core/model/Connectivity.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/ImportCrystalState.h"
#include "core/model/ImportServices.h"
#include "core/model/MoleculeFiles.h"
#include "core/model/PdbImport.h"
#include "core/model/StructureElements.h"
#include "core/model/TextFile.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/KnownPhases.h"
#include "core/util/ErrorRecord.h"
#include "core/util/FileHandle.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace vek {

FindBondsOptionsBlock FindBondsOptions;

namespace {

ListChoice& CifChoice() {
    static ListChoice choice;
    return choice;
}

// The bonds of the imported atoms, with the angle check and the regrouping
// the import options ask for (tolerances 0, limit 38 degrees). The shared
// bond list takes them as single bonds (flag 1). A structure without a
// cell gets no bonds.
void FindImportedBonds(AtomArray& atoms, BondArray& bonds) {
    bonds.clear();
    const CellRecord cell = CurrentCellRecord();
    if (atoms.size() < 2 || std::any_of(cell.cellParams.begin(), cell.cellParams.end(), [](float v) { return !(v > 0); }))
        return;
    FindBondsArgs args;
    args.AngleCheck = FindBondsOptions.AngleCheck;
    args.Regroup = FindBondsOptions.Regroup;
    FindBonds(atoms, &bonds, cell, args);
    for (BondRecord& b : bonds) b.Flag = 1;
}

} // namespace

void SetCifBlockChoice(ListChoice choice) { CifChoice() = std::move(choice); }

int FileKindFromExtension(std::string_view name) {
    std::string_view s = name.substr(0, std::min(name.size(), name.find('\0')));
    s = Trimmed(s);
    const auto dot = s.rfind('.');
    if (dot == std::string_view::npos) return KindUnknown;
    const std::string ext = UpperCaseCopy(s.substr(dot + 1));
    static const struct {
        const char* ext;
        int kind;
    } kinds[] = {{"CIF", KindCif},       {"PDB", KindPdb},         {"ENT", KindPdb},     {"RES", KindShelx},
                 {"INS", KindShelx},     {"FRA", KindFractional},  {"FRAC", KindFractional}, {"XYZ", KindXyz},
                 {"ZMT", KindZMatrix},   {"FH", KindZMatrix},      {"FHZ", KindZMatrix}, {"MOL", KindMol},
                 {"MOL2", KindMol2},     {"ML2", KindMol2},        {"MOP", KindMopac},   {"POV", KindPov},
                 {"LOG", KindLog},       {"OUT", KindOut}};
    for (const auto& k : kinds)
        if (ext == k.ext) return k.kind;
    return KindUnknown;
}

namespace {

CellParams CurrentCell() {
    CellParams c{};
    for (int k = 1; k <= 6; ++k) c[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    return c;
}

// What the readers of one kind hand back to the dispatch.
struct ReadResult {
    AtomArray atoms;
    BondArray bonds;
    bool bFromFile = true;
    bool occupanciesGiven = true;
    bool bondsRead = false;
    bool usedSecondReader = false;
};

// The space group of the LATT and SYMM instructions of a SHELX file:
// identity and SYMM operators, their inverses for a centrosymmetric LATT
// (positive), and the centring of |LATT| (1 P, 2 I, 3 R obverse, 4 F, 5 A,
// 6 B, 7 C). false after an unreadable SYMM or LATT (message in err).
bool ShelxSpaceGroup(const std::string& file, SpaceGroupRecord& group, ERROR_TYPE& err) {
    std::ifstream in(file);
    std::string line;
    int latt = 1, lineNo = 0;
    std::vector<SymOp> ops{SymOp::Identity()};
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string key = UpperCaseCopy(line.substr(0, std::min<std::size_t>(4, line.size())));
        if (key == "HKLF" || key == "END") break;
        if (key == "LATT") {
            std::istringstream ws(line.substr(4));
            if (!(ws >> latt) || latt == 0 || std::abs(latt) > 7) {
                err.SetError("File:" + file + ", line " + std::to_string(lineNo) + ": LATT unreadable");
                return false;
            }
        } else if (key == "SYMM") {
            SymOp op;
            int bad = 0;
            ParseOperator(line.substr(4), op, bad);
            if (bad != 0) {
                err.SetError("File:" + file + ", line " + std::to_string(lineNo) + ": SYMM unreadable");
                return false;
            }
            ops.push_back(op);
        }
    }
    if (latt > 0) {
        const std::size_t n = ops.size();
        for (std::size_t k = 0; k < n; ++k) {
            SymOp inv;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) inv.r(i, j) = -ops[k].r(i, j);
            inv.t = ops[k].t * -1.0f;
            NormaliseTranslation(inv);
            ops.push_back(inv);
        }
    }
    static const std::vector<std::vector<Vec3f>> kCentring = {
        {},
        {Vec3f(0.5f, 0.5f, 0.5f)},
        {Vec3f(2.f / 3, 1.f / 3, 1.f / 3), Vec3f(1.f / 3, 2.f / 3, 2.f / 3)},
        {Vec3f(0, 0.5f, 0.5f), Vec3f(0.5f, 0, 0.5f), Vec3f(0.5f, 0.5f, 0)},
        {Vec3f(0, 0.5f, 0.5f)},
        {Vec3f(0.5f, 0, 0.5f)},
        {Vec3f(0.5f, 0.5f, 0)}};
    const std::size_t primitive = ops.size();
    for (const Vec3f& c : kCentring[static_cast<std::size_t>(std::abs(latt) - 1)])
        for (std::size_t k = 0; k < primitive; ++k) {
            SymOp op = ops[k];
            op.t = op.t + c;
            NormaliseTranslation(op);
            ops.push_back(op);
        }
    bool found = false;
    SymInfoLookupByOperators(group, ops, found);
    if (!found) SetFromOperatorsFull(group, ops, "", "", 0, "");
    return true;
}

// Atoms of the SHELX and PDB readers as records.
AtomRecord RecordOf(const ModelFileAtom& m) {
    AtomRecord r;
    r.X = m.x[0];
    r.Y = m.x[1];
    r.Z = m.x[2];
    r.ZCode = m.element ? 10000.0f * static_cast<float>(m.element->z) : 0.0f;
    r.Occupancy = m.occupancy;
    r.Biso = m.b;
    if (m.anisotropic) r.Uaniso = {m.u[0], m.u[1], m.u[2], m.u[5], m.u[4], m.u[3]};
    r.Label = Padded(m.label, 16);
    return r;
}

bool PreviousCellExists() {
    float sum = 0;
    for (int k = 1; k <= 6; ++k) sum += CrystalData.cell(k);
    return std::fabs(sum) > 1e-6f;
}

void DefaultCellAndGroup() {
    if (!CellIsValid()) SetDefaultCell();
    if (!SpaceGroupIsSet()) SetSpaceGroupFromRecord(NewSpaceGroup());
}

// The CIF branch. false with err set when nothing can be taken.
bool ReadCif(const std::string& name, TextFile& file, bool trustCell, ReadResult& out, ERROR_TYPE& err) {
    const bool cellStands = trustCell ? CellIsValid() : CellIsKnown();
    CrystalPhaseArray phases;
    ErrorArray errors;
    int n = 0;
    ReadCifPhases(file, phases, n, cellStands, CurrentCell(), errors);
    bool allFailed = true;
    for (int k = 0; k < n; ++k) allFailed = allFailed && errors[static_cast<std::size_t>(k)].error;
    if (n == 0 || allFailed) {
        if (n > 0) err = errors[0];
        else err.SetError("File:" + name + "\nno data block found");
        return false;
    }
    std::vector<int> candidates;
    for (int k = 0; k < n; ++k)
        if (!phases[static_cast<std::size_t>(k)].atoms.empty()) candidates.push_back(k);
    int chosen = candidates.empty() ? 0 : candidates.front();
    if (candidates.size() >= 2 && RunFlags.GuiUp == 1 && CifChoice()) {
        std::vector<std::string> items;
        for (int k : candidates) {
            const CrystalPhase& p = phases[static_cast<std::size_t>(k)];
            items.push_back(std::string(Trimmed(p.name)) + " (" + std::string(Trimmed(p.spacegroup.hm)) + ")");
        }
        const int pick = CifChoice()("CIF file", std::to_string(candidates.size()) + " crystal structures. Select one of them.",
                                     items);
        if (pick >= 1 && pick <= static_cast<int>(candidates.size())) chosen = candidates[static_cast<std::size_t>(pick - 1)];
    }
    err = errors[static_cast<std::size_t>(chosen)];
    const CrystalPhase& phase = phases[static_cast<std::size_t>(chosen)];
    if (!cellStands) SetCellFromArray(phase.cell.cellParams);
    if (!SpaceGroupIsKnown()) SetSpaceGroupFromRecord(phase.PhaseDefined() ? phase.spacegroup : NewSpaceGroup());
    out.atoms = phase.atoms;
    out.bonds.clear();
    return !err.error;
}

// The PDB branch: the reader's fractions of the standing cell, else of the
// file's CRYST1 cell (SCALE rows first). Cartesian coordinates without any
// cell are refused; a current cell that merely holds six values takes them.
bool ReadPdb(const std::string& name, ReadResult& out, ERROR_TYPE& err, PdbResidueOutputs* residues) {
    const bool cellStands = CellIsKnown();
    CellParams cell = CurrentCell();
    std::string symbol;
    ImportPdbFile(name, cell, cellStands, out.atoms, out.bonds, out.bondsRead, symbol, err, residues);
    if (err.error) return false;
    const bool placeholder = cell[0] == 1 && cell[1] == 1 && cell[2] == 1;
    if (!cellStands) {
        if (!placeholder) SetCellFromArray(cell);
        else if (!out.atoms.empty() && !CellIsValid()) {
            err.SetError("File:" + name + "\nNo cell for the orthogonal coordinates (no readable CRYST1)");
            return false;
        } else if (CellIsValid()) {
            SetCellFromArray(CurrentCell());
            ApplyMatrixToAtoms(out.atoms, FracMatrixOfParams(CurrentCell()));
        }
    }
    // CONECT bonds are single bonds of the installed cell's metric.
    for (BondRecord& b : out.bonds) {
        b.Flag = 1;
        b.Length = MetricDistance(PositionOf(out.atoms, b.Atom1), PositionOf(out.atoms, b.Atom2), CrystalData.metricG);
    }
    if (!SpaceGroupIsKnown()) {
        const std::string sym(Trimmed(symbol));
        SetSpaceGroupFromRecord(sym.empty() ? NewSpaceGroup() : NewSpaceGroup(sym));
    }
    return true;
}

bool ReadShelx(const std::string& name, ReadResult& out, ERROR_TYPE& err) {
    const bool cellStands = CellIsKnown();
    std::vector<ModelFileAtom> read;
    ModelFileCrystal fileCrystal;
    if (!ReadShelxModel(name, read, fileCrystal)) {
        err.SetError(std::nullopt, -1);
        return false;
    }
    SpaceGroupRecord group;
    if (!ShelxSpaceGroup(name, group, err)) return false;
    if (!cellStands) {
        if (std::all_of(fileCrystal.cell.begin(), fileCrystal.cell.end(), [](float v) { return v > 0; }))
            SetCellFromArray(fileCrystal.cell);
        else if (!read.empty()) {
            err.SetError("File:" + name + "\nNo cell for the atoms (no readable CELL)");
            return false;
        }
    }
    for (const auto& m : read) out.atoms.push_back(RecordOf(m));
    if (!SpaceGroupIsKnown()) SetSpaceGroupFromRecord(group);
    return true;
}

} // namespace

void ImportStructureFile(const std::string& nameIn, int kind, AtomArray& atomsOut, BondArray& bondsOut, bool trustCell,
                         int& status, PdbResidueOutputs* residues) {
    if (residues) *residues = PdbResidueOutputs{};
    const std::string name(Trimmed(nameIn.substr(0, std::min(nameIn.size(), nameIn.find('\0')))));
    FindBondsOptions = FindBondsOptionsBlock{};
    const CellParams previous = CurrentCell();
    const bool hadCell = PreviousCellExists();
    const auto saved = SaveCrystalState();
    status = 0;
    ERROR_TYPE err;
    ReadResult read;
    if (kind == 0) kind = FileKindFromExtension(name);
    TextFile file;
    FILE_HANDLE handle;
    handle.FileOpen(name, " ");
    if (!handle.FileOk()) {
        err.SetError("Cannot open: " + name + "\n Message: " + std::string(Trimmed(handle.FileErrorText())));
    } else if (handle.FileClose(), !file.Open(name)) {
        err.SetError("Cannot open: " + name + "\n Message: the file cannot be read");
    } else if (kind < KindCif || kind > KindMopac) {
        err.SetError("Unknown file format. File " + name);
    } else {
        switch (kind) {
        case KindCif: ReadCif(name, file, trustCell, read, err); break;
        case KindPdb: ReadPdb(name, read, err, residues); break;
        case KindShelx: ReadShelx(name, read, err); break;
        case KindFractional: {
            const bool cellStands = CellIsValid();
            bool bGiven = false, occGiven = false;
            ImportFractionalList(file, read.atoms, bGiven, occGiven, err);
            if (err.error) {
                read.atoms.clear();
                file.Rewind();
                CellParams cell = CurrentCell();
                ImportFractionalCellList(file, cell, cellStands, read.atoms, err);
                if (!err.error && !cellStands) SetCellFromArray(cell);
                read.bFromFile = read.occupanciesGiven = false;
                read.usedSecondReader = true;
            } else {
                read.bFromFile = bGiven;
                read.occupanciesGiven = occGiven;
                if (!cellStands) SetDefaultCell();
            }
            if (!err.error && !SpaceGroupIsSet()) SetSpaceGroupFromRecord(NewSpaceGroup());
            break;
        }
        case KindXyz:
        case KindZMatrix:
        case KindMol:
        case KindMopac: {
            DefaultCellAndGroup();
            const CellParams cell = CurrentCell();
            if (kind == KindXyz) ReadXyzFile(file, cell, read.atoms, err);
            else if (kind == KindZMatrix) ReadZmtFile(file, cell, read.atoms, err);
            else if (kind == KindMol) ReadMolFile(file, cell, read.atoms, read.bonds, err);
            else {
                ReadMopacZmt(file, cell, read.atoms, err);
                // A file of Cartesian lines gives the internal-coordinate
                // reader an error, or no atom line at all.
                if (err.error || read.atoms.empty()) {
                    read.atoms.clear();
                    file.Rewind();
                    ReadMopacCartesian(file, cell, read.atoms, err);
                }
            }
            read.bFromFile = false;
            break;
        }
        case KindMol2: {
            int number = 0, setting = 0;
            CellParams fileCell{};
            ReadMol2File(file, read.atoms, read.bonds, number, setting, fileCell, err);
            if (err.error) break;
            if (!CellIsValid()) SetCellFromArray(fileCell);
            ApplyMatrixToAtoms(read.atoms, FracMatrixOfParams(CurrentCell()));
            if (!SpaceGroupIsSet()) SetSpaceGroupFromRecord(number > 0 ? NewSpaceGroup(std::nullopt, number, setting) : NewSpaceGroup());
            read.bFromFile = false;
            break;
        }
        default: break;
        }
    }
    if (err.error) {
        // Readers that show their own message mark the record with code -1.
        if (err.code != -1) {
            if (LastNonBlank(err.message) > 0 && err.message.find("File:") == std::string::npos &&
                err.message.find(name) == std::string::npos) {
                ERROR_TYPE named;
                named.SetError("File:" + name + "\n" + std::string(Trimmed(err.message)), err.code);
                named.ReportError();
            } else {
                err.ReportError();
            }
        }
        status = 1;
        RestoreCrystalState(*saved);
        return;
    }
    if (hadCell) {
        const CellParams now = CurrentCell();
        for (std::size_t k = 0; k < 6; ++k) {
            if (std::fabs(now[k] - previous[k]) / now[k] > 0.01f) {
                ERROR_TYPE mismatch;
                mismatch.SetError("Previous and actual cell parameters differ. File is abandoned.");
                mismatch.ReportError();
                status = 1;
                // The previous cell, with its metric, and the previous
                // space group stand again.
                RestoreCrystalState(*saved);
                return;
            }
        }
    }
    if (read.atoms.empty()) {
        atomsOut.clear();
        bondsOut.clear();
        if (err.warning) err.ReportError();
        return;
    }
    // Per-kind switches: centroid into the cell, labels from species,
    // occupancy 1, bond search.
    const bool centroid = kind == KindPdb || kind == KindXyz || kind == KindMol || kind == KindMol2 || kind == KindMopac;
    const bool labels = kind == KindFractional || kind == KindXyz || kind == KindZMatrix || kind == KindMol || kind == KindMopac;
    const bool unitOccupancy = kind == KindPdb || kind >= KindXyz || (kind == KindFractional && !read.occupanciesGiven);
    bool findBonds = kind != KindMol && kind != KindMol2;
    if (kind == KindPdb && read.bondsRead) findBonds = false;

    atomsOut = std::move(read.atoms);
    bondsOut = std::move(read.bonds);
    if (centroid) AtomCentroid(atomsOut);

    // Elements of atoms whose reader left none: from their labels.
    for (auto& a : atomsOut)
        if (a.ZCode == 0) a.ZCode = 10000.0f * static_cast<float>(ElementOfLabelPrefix(a.Label));
    const ContentList content = ContentOfAtoms(atomsOut);
    if (!content.empty()) {
        CellContent = content;
        CellContentToCommon(content);
    }
    std::vector<int> elements;
    for (const auto& a : atomsOut) elements.push_back(AtomElementNumber(a));
    AssignSpeciesCodes(atomsOut, elements, content);
    if (labels) LabelAtomsBySpecies(atomsOut, content);

    if (atomsOut.size() > 500) FindBondsOptions.AngleCheck = FindBondsOptions.Regroup = false;
    if (kind == KindPdb) FindBondsOptions.AngleCheck = FindBondsOptions.Regroup = false;
    if (findBonds) FindImportedBonds(atomsOut, bondsOut);

    for (auto& a : atomsOut) {
        const int z = AtomElementNumber(a);
        if (!read.bFromFile || a.Biso == kBNotGiven) a.Biso = DefaultBFactor(z);
    }
    SetSiteMultiplicity(atomsOut, false);
    if (unitOccupancy)
        for (auto& a : atomsOut) a.Occupancy = 1.0f;
    // Atomic number from the species.
    for (auto& a : atomsOut) {
        const int s = a.SpeciesCode / 10000;
        if (s >= 1 && s <= static_cast<int>(content.size()))
            a.ZCode = 10000.0f * static_cast<float>(content[static_cast<std::size_t>(s - 1)].atomicNumber);
    }
    if (err.warning) err.ReportError();
}

void AppendStructureFile(const std::string& name, AtomArray& atoms, BondArray& bonds, int& status) {
    const int kind = FileKindFromExtension(name);
    std::vector<int> elements;
    for (const auto& a : atoms) elements.push_back(AtomElementNumber(a));
    AtomArray more;
    BondArray moreBonds;
    ImportStructureFile(name, kind, more, moreBonds, true, status);
    if (status != 0 || more.empty()) return;
    // The content now holds the new file's elements only.
    AssignSpeciesCodes(atoms, elements, CellContent);
    const auto shift = static_cast<int32_t>(atoms.size());
    atoms.insert(atoms.end(), more.begin(), more.end());
    for (auto b : moreBonds) {
        b.Atom1 += shift;
        b.Atom2 += shift;
        bonds.push_back(b);
    }
}

} // namespace vek
