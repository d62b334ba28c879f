// Space-group report and symmetry writers.
#include "core/crystal/SpaceGroupReport.h"

#include <cstdio>

#include "core/crystal/Fractions.h"
#include "core/crystal/SpaceGroupDerived.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

namespace {

std::string Trim(std::string_view s) { return std::string(Trimmed(s)); }

std::string FracText(float v) { return Trim(FractionOfReal(v).FractionText()); }

std::string OriginText(const Vec3f& o, const std::array<bool, 3>& polar) {
    static const char kAxes[3] = {'x', 'y', 'z'};
    std::string t = "(";
    for (int a = 1; a <= 3; ++a) {
        if (a > 1) t += ',';
        t += polar[static_cast<std::size_t>(a - 1)] ? std::string(1, kAxes[a - 1]) : FracText(o(a));
    }
    return t + ")";
}

std::string Quote(std::string_view s) {
    const std::size_t b = s.find_first_not_of(' ');
    return "'" + (b == std::string_view::npos ? std::string() : Trim(s.substr(b))) + "'";
}

} // namespace

void SpaceGroupRecord::WriteOperators(int mode, int unit) const {
    if (mode != 1 && mode != 2) return;
    const int n = mode == 1 ? numPrimOps : numOps;
    const char* heading = mode == 1 && numCen > 1 ? " List of symmetry operators without centring translation: "
                                                   : " List of all symmetry operators: ";
    WriteRecord(unit, "");
    WriteRecord(unit, heading);
    WriteRecord(unit, "");
    std::string line;
    char buf[16];
    for (int i = 1; i <= n; ++i) {
        std::snprintf(buf, sizeof buf, "%3d) ", i);
        line += buf + Padded(opText(i), 30).substr(0, 30);
        if (i % 3 == 0 || i == n) {
            WriteRecord(unit, line);
            line.clear();
        }
    }
}

void WriteShelxSymmetry(const SpaceGroupRecord& g, int unit) {
    int code = 0;
    switch (g.lattice) {
    case 'P': code = 1; break;
    case 'I': code = 2; break;
    case 'R': code = 3; break;
    case 'F': code = 4; break;
    case 'A': code = 5; break;
    case 'B': code = 6; break;
    case 'C': code = 7; break;
    default: code = 0; break;
    }
    int n = g.numPrimOps;
    if (g.centric == 1) {
        WriteRecord(unit, "LATT " + std::to_string(code));
        n = g.numPrimOps / 2;
    } else {
        WriteRecord(unit, "LATT " + std::to_string(-code));
    }
    for (int i = 2; i <= n; ++i) WriteRecord(unit, "SYMM " + Trim(UpperCaseCopy(g.opText(i))));
}

void WriteCifSymmetry(const SpaceGroupRecord& g, int unit) {
    if (g.number > 0) WriteRecord(unit, "_symmetry_Int_Tables_number         " + std::to_string(g.number));
    if (g.crystalSystem > 0)
        WriteRecord(unit, "_symmetry_cell_setting              " + LowerCaseCopy(Padded(CrystalSystemNames[g.crystalSystem], 12)));
    else
        WriteRecord(unit, "_symmetry_cell_setting              ?");
    auto symbolLine = [&](const char* item, const std::string& s) {
        if (Trimmed(s).empty() || SameTextNoCase(Trimmed(s), "unknown")) WriteRecord(unit, std::string(item) + "?");
        else WriteRecord(unit, std::string(item) + Quote(s));
    };
    symbolLine("_symmetry_space_group_name_H-M      ", g.hm);
    symbolLine("_symmetry_space_group_name_hall     ", g.hall);
    if (g.numOps > 0) {
        WriteRecord(unit, "");
        WriteRecord(unit, "loop_");
        WriteRecord(unit, "    _symmetry_equiv_pos_site_id");
        WriteRecord(unit, "    _symmetry_equiv_pos_as_xyz");
        char buf[16];
        for (int i = 1; i <= g.numOps; ++i) {
            std::snprintf(buf, sizeof buf, "%5d   ", i);
            WriteRecord(unit, buf + Quote(g.opText(i)));
        }
    }
}

void WriteAlternativeOrigins(const SpaceGroupRecord& g, int unit) {
    const bool px = g.polar[0], py = g.polar[1], pz = g.polar[2];
    const std::string n = std::to_string(g.numOrigins);
    std::string first, message;
    if (px && py && pz) {
        first = " Number of Alternate origins is infinite.";
        message = " This is P1: origin anywhere";
    } else if (px && py) {
        first = " Number of Alternate origin containing planes is: " + n;
        message = " This is a Polar spacegroup: origin anywhere in A B plane";
    } else if (px && pz) {
        first = " Number of Alternate origin containing planes is: " + n;
        message = " This is a Polar spacegroup: origin anywhere in A C plane";
    } else if (py && pz) {
        first = " Number of Alternate origin containing planes is: " + n;
        message = " This is a Polar spacegroup: origin anywhere in B C plane";
    } else if (px || py || pz) {
        first = " Number of Alternate origin containing lines is: " + n;
        message = std::string(" This is a Polar spacegroup: origin is not fixed along ") + (px ? "A" : py ? "B" : "C") + " axis";
    } else {
        first = " Number of Alternate origins is: " + n;
    }
    WriteRecord(unit, first);
    if (!message.empty()) WriteRecord(unit, message);
    std::string line = " Origins: ";
    for (int i = 1; i <= g.numOrigins; ++i) line += " " + OriginText(g.origins(i), g.polar);
    WriteRecord(unit, line);
    if (g.numNeOrigins != g.numOrigins) {
        line = " Non-equivalent origins: ";
        for (int i = 1; i <= g.numNeOrigins; ++i) line += " " + OriginText(g.neOrigins(i), g.polar);
        WriteRecord(unit, line);
    }
}

void SpaceGroupRecord::WriteReport(int unit, bool brief) const {
    WriteRecord(unit, "");
    WriteRecord(unit, " Space Group Number:     " + std::to_string(number));
    if (!Trimmed(setting).empty()) WriteRecord(unit, " Table Setting Choice:   " + Padded(setting, 8));
    const char* sysName = crystalSystem >= 1 && crystalSystem <= 7 ? CrystalSystemNames[crystalSystem] : "Unknown";
    WriteRecord(unit, " Crystal System:         " + Padded(sysName, 12));
    WriteRecord(unit, " Hall Symbol:            " + Trim(hall));
    WriteRecord(unit, " Hermann-Mauguin Symbol: " + Trim(hm));
    if (brief) return;
    std::vector<std::string> alts;
    for (const auto& a : altHm)
        if (!Trimmed(a).empty()) alts.push_back(Trim(a));
    if (alts.size() == 1) WriteRecord(unit, " Alternative symbol:     " + alts[0]);
    else if (alts.size() == 2) WriteRecord(unit, " Alternative symbols:    " + alts[0] + ", " + alts[1]);
    WriteRecord(unit, " Laue Group Symbol:      " + LaueSymbol());
    WriteRecord(unit, " Point Group Symbol:     " + PointGroupSymbol());
    WriteRecord(unit, " Schoenflies Notation:   " + Padded(schoenflies, 6));
    WriteRecord(unit, " Patterson Space Group:  " + Padded(patterson, 8));
    WriteRecord(unit, "");
    WriteRecord(unit, " Centrosymmetry:         " + Padded(centric >= 0 && centric <= 2 ? CentrosymmetryNames[centric] : "", 26));
    WriteRecord(unit, " Asymmetric Unit:        " + Trim(asu));
    WriteRecord(unit, " Cheshire Cell:          " + Trim(cheshire));
    WriteRecord(unit, " Bravais Lattice:        " + std::string(1, lattice));
    WriteRecord(unit, " Lattice Symbol:         " + BravaisSymbol(*this));
    WriteRecord(unit, " Multiplicity:           " + std::to_string(numOps));
    WriteRecord(unit, "");
    std::string line = " List of centering operators: ";
    for (int i = 1; i <= numCen; ++i)
        line += " (" + FracText(cenVec(i)(1)) + "," + FracText(cenVec(i)(2)) + "," + FracText(cenVec(i)(3)) + ")+";
    WriteRecord(unit, line);
    WriteOperators(1, unit);
    WriteRecord(unit, "");
    if (numCen > 1) {
        WriteOperators(2, unit);
        WriteRecord(unit, "");
    }
    WriteAlternativeOrigins(*this, unit);
    WriteRecord(unit, "");
    WriteShelxSymmetry(*this, unit);
    WriteRecord(unit, "");
    WriteCifSymmetry(*this, unit);
}

} // namespace vek
