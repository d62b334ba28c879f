// Atom tables in the listing.
#include "core/model/AtomTables.h"

#include "core/crystal/CrystalData.h"
#include "core/model/ConnectivityListing.h"
#include "core/model/DisplacementParameters.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <cstdlib>

namespace vek {

namespace {

void TitleLine(const std::string* title, int unit) {
    WriteRecord(unit, "");
    if (title) WriteRecord(unit, CentreText(*title, 80));
}

std::string FirstChars(const std::string& text, std::size_t n) {
    std::string t = text.substr(0, std::min(n, text.size()));
    t.resize(n, ' ');
    return t;
}

// The cell-content symbol of the atom's species; "Q" without one.
std::string TypeText(const AtomRecord& a) {
    const int32_t s = std::abs(a.SpeciesCode) / 10000;
    if (s < 1 || s > kMaxSpecies) return "Q";
    return std::string(Trimmed(CrystalData.speciesSymbol(s)));
}

std::string OperatorText(const AtomColumnTableOptions& o, std::size_t i) {
    if (!o.Images || !o.SpaceGroup) return "x, y, z";
    if (i >= o.Images->size()) return "";
    const int32_t op = (*o.Images)[i].OperatorNumber;
    if (op < 1 || op > o.SpaceGroup->numOps) return "";
    return o.SpaceGroup->opText(op);
}

} // namespace

void PrintAtomTable(const AtomArray& atoms, const AtomTableOptions& options, int unit) {
    TitleLine(options.Title, unit);
    const bool occ = options.Occupancy && !options.Peaks;
    if (options.Peaks)
        WriteRecord(unit, "                  Height         X           Y         Z             B       Site");
    else if (occ)
        WriteRecord(unit, "                     X           Y           Z           B       Site     Occ");
    else
        WriteRecord(unit, "                     X           Y           Z           B       Site");
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const AtomRecord& a = atoms[k];
        std::string row = " " + FormatI(static_cast<long long>(k + 1), 3) + ")  " + FirstChars(a.Label, 5);
        if (options.Peaks) row += "  " + FormatG(a.ZCode, 10, 2);
        row += "  " + FormatF(a.X, 10, 4) + "  " + FormatF(a.Y, 10, 4) + "  " + FormatF(a.Z, 10, 4);
        row += "  " + FormatF(a.Biso, 10, 3) + "  " + FormatF(a.Occupancy, 8, 3);
        if (occ) row += "  " + FormatF(a.SiteFactor, 8, 3);
        WriteRecord(unit, row);
    }
    WriteRecord(unit, "");
}

void PrintAtomColumnTable(const AtomArray& atoms, const AtomColumnTableOptions& options, int unit) {
    TitleLine(options.Title, unit);
    std::vector<int> shown(10, 1);
    if (options.ColumnShowFlags)
        for (std::size_t k = 0; k < 10; ++k) shown[k] = (*options.ColumnShowFlags)[k];
    const bool b = options.BOrU == 1;
    FormatRealFree(shown, std::vector<int>(10, 3), {}, {},
                   {"Number", "Label", "Type", "Intensity", "Xfrac", "Yfrac", "Zfrac", b ? "B" : "U", "s.o.f.", "Symm.Op."},
                   unit);
    const std::vector<int> kinds{1, 3, 3, 22, 25, 25, 25, 23, 23, 3};
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        const AtomRecord& a = atoms[k];
        const double biso = a.Biso;
        FormatRealFree(shown, kinds, {static_cast<long>(k + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0},
                       {0, 0, 0, a.ZCode, a.X, a.Y, a.Z, b ? biso : BisoToUiso(a.Biso),
                        static_cast<double>(a.SiteFactor) * a.Occupancy, 0},
                       {"", FirstChars(a.Label, 10), TypeText(a), "", "", "", "", "", "", OperatorText(options, k)}, unit);
    }
}

} // namespace vek
