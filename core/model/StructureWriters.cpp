#include "core/model/StructureWriters.h"

#include "core/crystal/SpaceGroupReport.h"
#include "core/model/AtomArrays.h"
#include "core/model/AtomSetGeometry.h"
#include "core/model/BondAngles.h"
#include "core/model/BondArrays.h"
#include "core/model/BondOrders.h"
#include "core/model/ChemicalIdentity.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/DisplacementParameters.h"
#include "core/model/Torsions.h"
#include "core/util/FileHandle.h"
#include "core/util/Listing.h"
#include "core/util/NumberFormat.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace vek {

namespace {

// A file written record by record through a unit of its own, so that the
// symmetry writers of the crystal layer can add their lines to it.
class UnitFile {
public:
    explicit UnitFile(const std::string& name) {
        file_ = std::fopen(std::string(Trimmed(name)).c_str(), "w");
        if (!file_) return;
        unit_ = FindFreeUnit();
        if (unit_ == 0) {
            std::fclose(file_);
            file_ = nullptr;
            return;
        }
        AttachUnit(unit_, file_);
    }
    ~UnitFile() { Close(); }
    bool Ok() const { return file_ != nullptr; }
    int Unit() const { return unit_; }
    void Line(const std::string& text) {
        if (file_ && !WriteRecord(unit_, text)) failed_ = true;
    }
    void Printf(const char* format, ...) {
        char buf[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buf, sizeof buf, format, args);
        va_end(args);
        Line(buf);
    }
    // false when a record or the closing failed.
    bool Close() {
        if (!file_) return false;
        AttachUnit(unit_, nullptr);
        const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return flushed && closed && !failed_;
    }

private:
    std::FILE* file_ = nullptr;
    int unit_ = 0;
    bool failed_ = false;
};

// Both ends' blanks off.
std::string Stripped(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string Rule() { return "#" + std::string(77, '='); }

std::string Real4(float x) { return Stripped(FormatReal(x, 4)); }
std::string ValueSu(float x, float su) { return Stripped(FormatWithEsd(x, su)); }

// The element symbol of an atom's species, trimmed ("Q" without one).
std::string SymbolOf(const AtomRecord& a) { return std::string(Trimmed(SpeciesSymbolOfAtom(a))); }

std::string Label(const AtomRecord& a) { return std::string(Trimmed(a.Label)); }

bool InRange(const BondRecord& b, std::size_t n) {
    return b.Atom1 >= 1 && b.Atom2 >= 1 && static_cast<std::size_t>(b.Atom1) <= n && static_cast<std::size_t>(b.Atom2) <= n;
}

} // namespace

std::string RadiationTypeText(int radiationKind, float wavelength) {
    if (radiationKind == 1) return "neutron";
    if (radiationKind == 2) return "electron";
    static const struct {
        float lambda;
        const char* text;
    } kLines[] = {{0.7093f, "Mo K\\a~1~"}, {1.54056f, "Cu K\\a~1~"}, {1.78897f, "Co K\\a~1~"},
                  {1.93604f, "Fe K\\a~1~"}, {2.2897f, "Cr K\\a~1~"}};
    for (const auto& l : kLines)
        if (std::fabs(wavelength - l.lambda) < 0.00001f) return "'" + std::string(l.text) + "'";
    return "?";
}

bool WriteCifFile(const std::string& name, const AtomArray& atoms, const CifWriteInputs& in) {
    UnitFile f(name);
    if (!f.Ok()) return false;
    const std::string title(Trimmed(in.Title));
    f.Line(title.empty() ? Rule() : "# " + title);
    f.Line("data_global");
    f.Line(Rule());
    f.Line("");
    f.Line("_audit_creation_method              " + std::string(Trimmed(in.Program)));
    f.Line("");
    f.Line("_chemical_name_systematic     ?");
    f.Line("_chemical_formula_moiety      ?");
    f.Line("_chemical_formula_sum         ?");
    f.Line("_chemical_formula_weight      ?");
    f.Line("");
    f.Line("loop_");
    f.Line("     _atom_type_symbol");
    f.Line("     _atom_type_description");
    f.Line("     _atom_type_scat_source");
    const std::string source = in.RadiationKind == 2 ? "Doyle & Turner (1968), Acta Cryst. A24, 390-397"
                                                     : "International Tables Vol C Tables 4.2.6.8 and 6.1.1.4";
    for (const auto& e : in.Content) {
        std::string description(Trimmed(e.name));
        if (description.empty()) description = Trimmed(ElementRecordOfNumber(e.atomicNumber).name);
        f.Line("    '" + std::string(Trimmed(e.symbol)) + "'   '" + description + "'   '" + source + "'");
    }
    const CellParams& c = in.Cell;
    f.Line("");
    static const char* const kCellItems[7] = {"_cell_length_a", "_cell_length_b", "_cell_length_c", "_cell_angle_alpha",
                                              "_cell_angle_beta", "_cell_angle_gamma", "_cell_volume"};
    if (in.CellSu) {
        for (int k = 0; k < 6; ++k)
            f.Line(Padded(kCellItems[k], 33) + ValueSu(c[static_cast<std::size_t>(k)], (*in.CellSu)[static_cast<std::size_t>(k)]));
        float volumeSu = 0;
        for (int k = 0; k < 6; ++k) {
            // Numerical derivative of the volume by each parameter.
            CellParams p = c;
            const float h = k < 3 ? 1e-3f : 1e-2f;
            p[static_cast<std::size_t>(k)] += h;
            const float d = (CellVolume(p) - CellVolume(c)) / h * (*in.CellSu)[static_cast<std::size_t>(k)];
            volumeSu += d * d;
        }
        f.Line(Padded(kCellItems[6], 33) + ValueSu(CellVolume(c), std::sqrt(volumeSu)));
    } else {
        for (int k = 0; k < 3; ++k) f.Printf("%s%15.5f", Padded(kCellItems[k], 33).c_str(), c[static_cast<std::size_t>(k)]);
        for (int k = 3; k < 6; ++k) f.Printf("%s     %10.3f", Padded(kCellItems[k], 33).c_str(), c[static_cast<std::size_t>(k)]);
        f.Printf("%s     %10.3f", Padded(kCellItems[6], 33).c_str(), CellVolume(c));
    }
    const std::string radiation = RadiationTypeText(in.RadiationKind, in.Wavelength);
    f.Line("_cell_measurement_temperature    ?");
    f.Line("");
    if (in.RadiationKind == 2) {
        f.Line("_cell_measurement_radiation      " + radiation);
        f.Line("");
    }
    f.Line("_diffrn_ambient_temperature     ?");
    if (in.Wavelength > 0) f.Printf("_diffrn_radiation_wavelength   %10.6f", in.Wavelength);
    else f.Line("_diffrn_radiation_wavelength    ?");
    f.Line("_diffrn_radiation_type          " + radiation);
    f.Line("");
    if (in.Group) WriteCifSymmetry(*in.Group, f.Unit());

    f.Line("");
    f.Line("loop_");
    for (const char* item : {"_atom_site_type_symbol", "_atom_site_label", "_atom_site_fract_x", "_atom_site_fract_y",
                             "_atom_site_fract_z", "_atom_site_U_iso_or_equiv", "_atom_site_occupancy", "_atom_site_adp_type"})
        f.Line("    " + std::string(item));
    bool anyAniso = false;
    for (const auto& a : atoms) {
        std::string line(19, ' ');
        const std::string symbol = SymbolOf(a).substr(0, 8);
        line.replace(0, symbol.size(), symbol);
        // Labels up to 9 characters keep the numbers in column 20; a longer
        // one is written whole with one blank after it, so that label and
        // x stay two values.
        const std::string label = Label(a);
        if (label.size() <= 9) line.replace(9, label.size(), label);
        else line.replace(9, std::string::npos, label + " ");
        const float xyz[3] = {a.X, a.Y, a.Z};
        for (int k = 0; k < 3; ++k) {
            const float su = a.SigmaXYZ[static_cast<std::size_t>(k)];
            line += (su != 0 ? ValueSu(xyz[k], su) : Real4(xyz[k])) + " ";
        }
        line += Real4(BisoToUiso(a.Biso)) + " ";
        line += (a.Occupancy != 0 ? ValueSu(a.Occupancy, 0) : Real4(a.Occupancy)) + " ";
        line += "Uiso";
        f.Line(line);
        anyAniso = anyAniso || a.Uaniso[0] > 0;
    }
    if (anyAniso) {
        f.Line("");
        f.Line("loop_");
        for (const char* item : {"_atom_site_aniso_label", "_atom_site_aniso_U_11", "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
                                 "_atom_site_aniso_U_12", "_atom_site_aniso_U_13", "_atom_site_aniso_U_23"})
            f.Line("      " + std::string(item));
        for (const auto& a : atoms) {
            if (!(a.Uaniso[0] > 0)) continue;
            // The records keep U11 U22 U33 U12 U13 U23, the loop's order.
            std::string line = Label(a);
            char buf[16];
            for (float u : a.Uaniso) {
                std::snprintf(buf, sizeof buf, " %10.6f", u);
                line += buf;
            }
            f.Line(line);
        }
    }
    if (in.Bonds) {
        BondArray bonds;
        for (const auto& b : *in.Bonds)
            if (InRange(b, atoms.size())) bonds.push_back(b);
        const Mat3f orth = OrthMatrix_CstarZ(c);
        if (!bonds.empty()) {
            f.Line("");
            f.Line("loop_");
            for (const char* item : {"_geom_bond_atom_site_label_1", "_geom_bond_atom_site_label_2", "_geom_bond_site_symmetry_1",
                                     "_geom_bond_site_symmetry_2", "_geom_bond_distance"})
                f.Line("    " + std::string(item));
            for (auto& b : bonds) {
                const Vec3f d = orth * (PositionOf(atoms, b.Atom2) - PositionOf(atoms, b.Atom1));
                b.Length = std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
                f.Line(Label(atoms[static_cast<std::size_t>(b.Atom1 - 1)]) + " " + Label(atoms[static_cast<std::size_t>(b.Atom2 - 1)]) +
                       " . . " + Stripped(FormatReal(b.Length)));
            }
        }
        AngleArray angles;
        BuildBondAngleList(bonds, atoms, angles);
        if (!angles.empty()) {
            f.Line("");
            f.Line("loop_");
            for (const char* item : {"_geom_angle_atom_site_label_1", "_geom_angle_atom_site_label_2", "_geom_angle_atom_site_label_3",
                                     "_geom_angle_site_symmetry_1", "_geom_angle_site_symmetry_2", "_geom_angle_site_symmetry_3",
                                     "_geom_angle"})
                f.Line(item);
            for (const auto& g : angles)
                f.Printf("%s %s %s . . . %6.1f", Label(atoms[static_cast<std::size_t>(g.Atom1 - 1)]).c_str(),
                         Label(atoms[static_cast<std::size_t>(g.Centre - 1)]).c_str(),
                         Label(atoms[static_cast<std::size_t>(g.Atom3 - 1)]).c_str(), g.Angle);
        }
        TorsionArray torsions;
        BuildTorsionList(bonds, atoms, torsions);
        if (!torsions.empty()) {
            f.Line("");
            f.Line("loop_");
            for (int k = 1; k <= 4; ++k) f.Line("   _geom_torsion_atom_site_label_" + std::to_string(k));
            for (int k = 1; k <= 4; ++k) f.Line("   _geom_torsion_site_symmetry_" + std::to_string(k));
            f.Line("   _geom_torsion");
            for (const auto& t : torsions)
                f.Printf("%s %s %s %s . . . . %6.1f", Label(atoms[static_cast<std::size_t>(t.Atom1 - 1)]).c_str(),
                         Label(atoms[static_cast<std::size_t>(t.Atom2 - 1)]).c_str(),
                         Label(atoms[static_cast<std::size_t>(t.Atom3 - 1)]).c_str(),
                         Label(atoms[static_cast<std::size_t>(t.Atom4 - 1)]).c_str(), t.Angle);
        }
    }
    return f.Close();
}

std::vector<int> ShelxElementOrder(const ContentList& content) {
    std::vector<int> order;
    auto add = [&](int z) {
        for (std::size_t k = 0; k < content.size(); ++k)
            if (content[k].atomicNumber == z) {
                order.push_back(static_cast<int>(k + 1));
                return;
            }
    };
    add(6);
    add(1);
    for (std::size_t k = 0; k < content.size(); ++k)
        if (content[k].atomicNumber != 6 && content[k].atomicNumber != 1) order.push_back(static_cast<int>(k + 1));
    return order;
}

bool SaveShelxFile(const std::string& name, const AtomArray& atoms, const BondArray& bonds, const CellParams& cell,
                   const std::array<float, 6>& cellSu, const SpaceGroupRecord& group, float wavelength,
                   const ContentList& content, const std::string& title) {
    UnitFile f(name);
    if (!f.Ok()) return false;
    f.Line("TITL " + std::string(Trimmed(title)));
    f.Printf("CELL %10.5f%10.5f%10.5f%10.5f%9.3f%9.3f%9.3f", wavelength, cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    f.Printf("ZERR %10.2f%10.5f%10.5f%10.5f%9.3f%9.3f%9.3f", static_cast<float>(group.numOps), cellSu[0], cellSu[1], cellSu[2],
             cellSu[3], cellSu[4], cellSu[5]);
    WriteShelxSymmetry(group, f.Unit());
    if (!content.empty()) {
        const std::vector<int> order = ShelxElementOrder(content);
        std::string sfac = "SFAC ", unit = "UNIT ";
        char buf[32];
        for (int p : order) {
            const ElementRecord& e = content[static_cast<std::size_t>(p - 1)];
            std::snprintf(buf, sizeof buf, "%8s", std::string(Trimmed(e.symbol)).c_str());
            sfac += buf;
            std::snprintf(buf, sizeof buf, "%8d", static_cast<int>(std::lround(e.countInCell)));
            unit += buf;
        }
        f.Line(sfac);
        f.Line(unit);
        const bool hydrogen = std::any_of(content.begin(), content.end(), [](const ElementRecord& e) { return e.atomicNumber == 1; });
        // Bonded hydrogens of every atom, in bond order.
        std::vector<std::vector<int32_t>> hydrogens(atoms.size());
        if (hydrogen)
            for (const auto& b : bonds) {
                if (!InRange(b, atoms.size())) continue;
                const auto i = static_cast<std::size_t>(b.Atom1 - 1), j = static_cast<std::size_t>(b.Atom2 - 1);
                if (AtomicNumberOf(atoms[j]) == 1) hydrogens[i].push_back(b.Atom2);
                if (AtomicNumberOf(atoms[i]) == 1) hydrogens[j].push_back(b.Atom1);
            }
        auto sfacNumber = [&](const AtomRecord& a) {
            const int z = AtomicNumberOf(a);
            int best = 1, bestGap = 1 << 30;
            for (std::size_t k = 0; k < order.size(); ++k) {
                const int gap = std::abs(content[static_cast<std::size_t>(order[k] - 1)].atomicNumber - z);
                if (gap < bestGap) {
                    bestGap = gap;
                    best = static_cast<int>(k + 1);
                }
            }
            return best;
        };
        auto atomLine = [&](const AtomRecord& a) {
            const std::string label = std::string(a.Label).substr(0, 4);
            const float sof = a.Occupancy * a.SiteFactor + 10.0f;
            const int n = sfacNumber(a);
            if (a.Uaniso[0] > 0) {
                const auto& u = a.Uaniso; // U11 U22 U33 U12 U13 U23
                f.Printf("%-4.4s%5d%10.5f%10.5f%10.5f%10.5f%10.5f%10.5f =", label.c_str(), n, a.X, a.Y, a.Z, sof, u[0], u[1]);
                f.Printf("      %10.5f%10.5f%10.5f%10.5f", u[2], u[5], u[4], u[3]);
            } else {
                f.Printf("%-4.4s%5d%10.5f%10.5f%10.5f%10.5f%10.5f", label.c_str(), n, a.X, a.Y, a.Z, sof, BisoToUiso(a.Biso));
            }
        };
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            if (AtomicNumberOf(atoms[i]) < 2) continue;
            atomLine(atoms[i]);
            for (int32_t h : hydrogens[i]) atomLine(atoms[static_cast<std::size_t>(h - 1)]);
        }
    }
    f.Line("END");
    return f.Close();
}

bool SavePdbFile(const std::string& name, const AtomArray& atoms, const CellParams& cell, const BondArray& bonds,
                 const std::string& symbol) {
    UnitFile f(name);
    if (!f.Ok()) return false;
    f.Line("HEADER    This PDB file is created by Tolvo");
    f.Printf("CRYST1%9.3f%9.3f%9.3f%7.2f%7.2f%7.2f %s", cell[0], cell[1], cell[2], cell[3], cell[4], cell[5],
             std::string(Trimmed(symbol)).c_str());
    const Mat3f m = FracMatrixOfParams(cell);
    for (int r = 1; r <= 3; ++r) f.Printf("SCALE%d    %10.6f%10.6f%10.6f     %10.5f", r, m(r, 1), m(r, 2), m(r, 3), 0.0);
    AtomArray cart = atoms;
    TransformAtoms(cart, OrthMatrix_CstarZ(cell));
    for (std::size_t i = 0; i < cart.size(); ++i) {
        const AtomRecord& a = cart[i];
        const std::string element = SymbolOf(a).substr(0, 2);
        f.Printf("HETATM%5d %-4.4s UNK  %4d    %8.3f%8.3f%8.3f%6.2f%6.2f          %2s", static_cast<int>(i + 1),
                 std::string(a.Label).substr(0, 4).c_str(), 1, a.X, a.Y, a.Z, a.SiteFactor, a.Biso, element.c_str());
    }
    for (const auto& b : bonds) f.Printf("CONECT%5d%5d", b.Atom1, b.Atom2);
    f.Line("END");
    return f.Close();
}

bool WriteMolFile(const std::string& name, const CellParams& cell, const AtomArray& atoms, const BondArray& bonds,
                  const std::string& program, ERROR_TYPE& err) {
    err = ERROR_TYPE{};
    UnitFile f(name);
    if (!f.Ok()) return false;
    const std::time_t now = std::time(nullptr);
    char stamp[16] = "";
    if (const std::tm* t = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%m%d%y%H%M", t);
    f.Line("");
    f.Line("  " + std::string(Trimmed(program)) + stamp);
    f.Line("");
    if (atoms.size() > 999) {
        err.SetError("Number of atoms is too high");
        return f.Close();
    }
    if (bonds.size() > 999) {
        err.SetError("Number of bonds is too high");
        return f.Close();
    }
    f.Printf("%3d%3d%3d%3d%3d%15s%3d V2000", static_cast<int>(atoms.size()), static_cast<int>(bonds.size()), 0, 0, 0, "", 1);
    AtomArray cart = atoms;
    TransformAtoms(cart, OrthMatrix_CstarZ(cell));
    for (const auto& a : cart)
        f.Printf("%10.4f%10.4f%10.4f %-2.2s%3d%3d%3d%3d%3d%3d", a.X, a.Y, a.Z, SpeciesSymbolOfAtom(a).c_str(), 0, 0, 0, 0, 0, 0);
    BondArray ordered = bonds;
    AssignBondOrders(atoms, ordered);
    for (const auto& b : ordered) f.Printf("%3d%3d%3d%3d", b.Atom1, b.Atom2, b.Flag, 0);
    f.Line("M  END");
    return f.Close();
}

void BuildInternalCoordinates(const AtomArray& cartesian, const BondArray& bonds, std::vector<std::array<int, 3>>& refs,
                              std::vector<std::array<float, 3>>& values) {
    const int n = static_cast<int>(cartesian.size());
    refs.assign(static_cast<std::size_t>(n), {0, 0, 0});
    values.assign(static_cast<std::size_t>(n), {0, 0, 0});
    if (n == 0) return;
    // L: bond lengths; M: the smaller index of a bonded pair.
    std::vector<float> L(static_cast<std::size_t>(n * n), 0.0f);
    std::vector<int> M(static_cast<std::size_t>(n * n), 0);
    auto at = [n](int a, int b) { return static_cast<std::size_t>((a - 1) * n + (b - 1)); };
    int position = 0;
    for (const auto& b : bonds) {
        ++position;
        char line[64];
        std::snprintf(line, sizeof line, "%12d leg=%12d%12d", position, b.Atom1, b.Atom2);
        WriteListing(line);
        if (b.Atom1 < 1 || b.Atom2 < 1 || b.Atom1 > n || b.Atom2 > n || b.Atom1 == b.Atom2) continue;
        // A bond record without its length (a bond drawn by hand) still
        // counts as a bond: its length is taken from the atoms.
        float length = b.Length;
        if (!(length > 0)) {
            const Vec3f d = PositionOf(cartesian, b.Atom1) - PositionOf(cartesian, b.Atom2);
            length = std::max(std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3)), 1e-6f);
        }
        L[at(b.Atom1, b.Atom2)] = L[at(b.Atom2, b.Atom1)] = length;
        M[at(b.Atom1, b.Atom2)] = M[at(b.Atom2, b.Atom1)] = std::min(b.Atom1, b.Atom2);
    }
    auto pos = [&](int i) { return PositionOf(cartesian, i); };
    auto distance = [&](int i, int j) {
        const Vec3f d = pos(i) - pos(j);
        return std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
    };
    // Nearest bonded partner of x among the atoms below i, skipping the
    // excluded ones; 0 when none.
    auto nearest = [&](int x, int i, std::initializer_list<int> excluded) {
        int best = 0;
        float bestLength = 0;
        for (int k = 1; k < i; ++k) {
            if (k == x || L[at(k, x)] <= 0) continue;
            if (std::find(excluded.begin(), excluded.end(), k) != excluded.end()) continue;
            if (best == 0 || L[at(k, x)] < bestLength) {
                best = k;
                bestLength = L[at(k, x)];
            }
        }
        return best;
    };
    // Whether x has a bonded partner below itself other than the excluded.
    auto lowerPartner = [&](int x, int limit, std::initializer_list<int> excluded) {
        for (int k = 1; k <= n; ++k) {
            const int m = M[at(k, x)];
            if (m == 0 || m >= limit || m == x) continue;
            if (std::find(excluded.begin(), excluded.end(), k) != excluded.end()) continue;
            return true;
        }
        return false;
    };
    refs[0] = {1, 0, 0};
    for (int i = 2; i <= n; ++i) {
        int r1 = nearest(i, i, {});
        if (r1 == 0) r1 = 1;
        int r2 = 0, r3 = 0;
        if (i >= 3) {
            if (lowerPartner(r1, r1, {})) r2 = nearest(r1, i, {r1});
            if (r2 == 0 && lowerPartner(i, i, {r1})) r2 = nearest(i, i, {r1});
            if (r2 == 0) r2 = r1 == 1 ? 2 : 1;
        }
        if (i >= 4) {
            if (lowerPartner(r2, r2, {r1})) r3 = nearest(r2, i, {r1, r2});
            if (r3 == 0 && lowerPartner(r1, r1, {r2})) r3 = nearest(r1, i, {r1, r2});
            if (r3 == 0 && lowerPartner(i, i, {r1, r2})) r3 = nearest(i, i, {r1, r2});
            if (r3 == 0)
                for (int k = 1; k < i; ++k)
                    if (k != r1 && k != r2) {
                        r3 = k;
                        break;
                    }
        }
        auto& r = refs[static_cast<std::size_t>(i - 1)];
        auto& v = values[static_cast<std::size_t>(i - 1)];
        if (i == 2) {
            r = {1, 0, 0};
            v = {distance(2, 1), 0, 0};
        } else if (i == 3) {
            const int a = r1 == 1 ? 1 : 2, b = r1 == 1 ? 2 : 1;
            r = {a, b, 0};
            const Vec3f u = pos(3) - pos(a), w = pos(b) - pos(a);
            const float dot = u(1) * w(1) + u(2) * w(2) + u(3) * w(3);
            const float cosine = std::clamp(dot / (distance(3, a) * distance(b, a)), -1.0f, 1.0f);
            v = {distance(3, a), std::acos(cosine) * 57.295776f, 0};
        } else {
            r = {r1, r2, r3};
            Vec3f dtt;
            InternalCoordinates(dtt, pos(i), pos(r1), pos(r2), pos(r3));
            v = {dtt(1), dtt(2), dtt(3)};
        }
    }
}

bool WriteZmtFile(const std::string& name, const AtomArray& atomsIn, const BondArray& bondsIn, const CellParams& cell) {
    UnitFile f(name);
    if (!f.Ok()) return false;
    AtomArray atoms = atomsIn;
    BondArray bonds = bondsIn;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const auto p = static_cast<int32_t>(i + 1);
        const bool bonded = std::any_of(bonds.begin(), bonds.end(), [&](const BondRecord& b) { return b.Atom1 == p || b.Atom2 == p; });
        if (!bonded) BondToNearestAtom(atoms, bonds, p);
    }
    TransformAtoms(atoms, OrthMatrix_CstarZ(cell));
    std::vector<std::array<int, 3>> refs;
    std::vector<std::array<float, 3>> values;
    BuildInternalCoordinates(atoms, bonds, refs, values);
    f.Line("");
    f.Printf("%d", static_cast<int>(atoms.size()));
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const std::string s = SpeciesSymbolOfAtom(atoms[i]);
        const auto& r = refs[i];
        const auto& v = values[i];
        if (i == 0) f.Printf("%-8s  %6d", s.c_str(), r[0]);
        else if (i == 1) f.Printf("%-8s  %6d%8.3f", s.c_str(), r[0], v[0]);
        else if (i == 2) f.Printf("%-8s  %6d%8.3f%6d%10.3f", s.c_str(), r[0], v[0], r[1], v[1]);
        else
            f.Printf("%-8s  %6d%8.3f%6d%10.3f%6d%10.1f", s.c_str(), r[0], v[0], r[1], v[1], r[2],
                     v[2] < 0 ? v[2] + 360.0f : v[2]);
    }
    return f.Close();
}

} // namespace vek
