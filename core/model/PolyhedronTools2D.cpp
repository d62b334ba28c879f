// Completion of coordination polyhedra from the 2D display.
#include "core/model/PolyhedronTools2D.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/AtomLabelMaking.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/Display2D.h"
#include "core/model/ImportServices.h"
#include "core/model/ModelRecords.h"
#include "core/model/Picking2D.h"
#include "core/model/PolyhedronCompletion.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vek {

namespace {

using Z = std::size_t;

constexpr const char* kWarning = "      W A R N I N G . . ";

Vec3f Frac(int32_t atom) {
    return {Atomi.AtPosition(1, Z(atom)), Atomi.AtPosition(2, Z(atom)), Atomi.AtPosition(3, Z(atom))};
}
std::string Label(int32_t atom) { return std::string(Trimmed(Atomi.AtLabel.Get(Z(atom)))); }
std::string Xyz(const Vec3f& x, int w, int d) { return FormatF(x(1), w, d) + FormatF(x(2), w, d) + FormatF(x(3), w, d); }

// The model atom and fractional position of display item i: a model atom
// of the list as it stands, a symmetry copy at its own position.
bool ItemAtom(int32_t item, int32_t& atom, Vec3f& frac) {
    const auto& d = Display2D;
    if (item < 1 || item > d.DisplayAtomCount || !Molcom.Exists()) return false;
    atom = item <= d.AsymAtomCount || d.AsymAtomCount == 0 ? item : std::abs(Molcom.McParent(Z(item)));
    if (atom < 1 || atom > AtomCounts.AtomCount) return false;
    frac = Frac(atom);
    if (item > d.AsymAtomCount && d.AsymAtomCount > 0) {
        if (d.DisplayFractional.size() < Z(item)) return false;
        frac = d.DisplayFractional[Z(item) - 1];
    }
    return true;
}

// The shown model atoms (|marker| below 5) and their symmetry images within
// reach of the centre (Cartesian), with the atom each one is.
void ExistingNear(const Vec3f& centre, std::vector<Vec3f>& points, std::vector<int32_t>& atoms) {
    const Mat3f& orth = CrystalData.orthMatrix;
    const auto& d = Display2D;
    for (int32_t j = 1; j <= AtomCounts.AtomCount; ++j) {
        if (Molcom.Exists() && j <= d.DisplayAtomCount && std::fabs(Molcom.McRadius(Z(j))) >= 5.0f) continue;
        std::vector<Vec3f> images;
        SymmetryEquivalents(Frac(j), images);
        if (images.empty()) images.push_back(Frac(j));
        for (Vec3f p : images) {
            Vec3f v = p - centre;
            for (int k = 1; k <= 3; ++k) p(k) -= std::nearbyint(v(k));
            const Vec3f c = orth * p;
            const Vec3f dc = c - orth * centre;
            if (dc.dot(dc) > 36.0f) continue;
            points.push_back(c);
            atoms.push_back(j);
        }
    }
}

float SiteFactorAt(const Vec3f& frac, int32_t speciesCode) {
    AtomArray one(1);
    SetPosition(one[0], frac);
    one[0].SpeciesCode = speciesCode;
    SetSiteMultiplicity(one, false);
    return one[0].SiteFactor > 0 ? one[0].SiteFactor : 1.0f;
}

void Complete(int vertices, int32_t& status) {
    const bool tetra = vertices == 4;
    const std::string name = tetra ? "Tetrahedron" : "Octahedron";
    auto& d = Display2D;
    status = 0;
    ClearSelection2D();
    const int32_t n = std::min<int32_t>({d.SelectionCount, static_cast<int32_t>(d.SelectionList.size()), vertices});
    const std::vector<int32_t> picks(d.SelectionList.begin(), d.SelectionList.begin() + std::max(0, n));
    auto warn = [&](const char* title, const std::string& text) {
        ShowMessage(title, text, 7);
        status = -1;
    };
    if (d.PendingCentralAtom == 0) {
        warn(kWarning, std::string("The central atom of the ") + (tetra ? "tetrahedron" : "octahedron") + " must be selected !");
        return;
    }
    int32_t central = 0;
    Vec3f cf;
    const bool centralOk = ItemAtom(d.PendingCentralAtom, central, cf);
    const int32_t centralItem = d.PendingCentralAtom;
    d.PendingCentralAtom = 0;
    if (n < 2) {
        warn(kWarning, tetra ? "Two atoms must be selected !" : "At least two atoms must be selected !");
        return;
    }
    std::vector<int32_t> atoms(static_cast<std::size_t>(n));
    std::vector<Vec3f> fracs(static_cast<std::size_t>(n));
    bool ok = centralOk;
    for (int32_t k = 0; k < n && ok; ++k) ok = ItemAtom(picks[Z(k)], atoms[Z(k)], fracs[Z(k)]);
    if (!ok) {
        warn(kWarning, tetra ? "Two atoms must be selected !" : "At least two atoms must be selected !");
        return;
    }
    const Mat3f& orth = CrystalData.orthMatrix;
    const Mat3f frac = orth.Inverse();
    const Vec3f c = orth * cf;
    // The vertices at their images nearest the centre.
    std::vector<Vec3f> given;
    for (const Vec3f& f : fracs) {
        Vec3f v = f - cf;
        for (int k = 1; k <= 3; ++k) v(k) -= std::nearbyint(v(k));
        given.push_back(orth * (cf + v));
    }
    if (!tetra && n == 2) {
        const Vec3f a = given[0] - c, ab = given[0] - given[1];
        if (std::sqrt(ab.dot(ab)) > 1.75f * std::sqrt(a.dot(a))) {
            warn("      W A R N I N G . . .", "At least two adjacent atoms must be selected !");
            return;
        }
    }
    // Opening lines.
    std::string head = " " + name + " A " + FormatI(centralItem, 5);
    for (int32_t k = 0; k < (tetra ? std::min(n, 2) : n); ++k) head += FormatI(picks[Z(k)], 5);
    WriteListing(head);
    WriteListing(Label(central) + "  " + Xyz(cf, 10, 3));
    for (int32_t k = 0; k < n; ++k) WriteListing(Label(atoms[Z(k)]) + "  " + Xyz(fracs[Z(k)], 10, 3));
    std::vector<Vec3f> existing;
    std::vector<int32_t> existingAtom;
    ExistingNear(cf, existing, existingAtom);
    const PolyhedronCompletion r = CompletePolyhedron(vertices, c, given, existing);
    if (r.Status < 0) {
        warn("      W A R N I N G . . .", "At least two adjacent atoms must be selected !");
        return;
    }
    // The given vertices at the mean of the candidates that fell on them.
    for (std::size_t k = 0; k < r.Vertices.size() && k < atoms.size(); ++k)
        if (picks[k] <= d.AsymAtomCount || d.AsymAtomCount == 0) {
            // The mean, brought back next to the atom's own position.
            const Vec3f f = fracs[k] + frac * (r.Vertices[k] - given[k]);
            for (int q = 1; q <= 3; ++q) Atomi.AtPosition(Z(q), Z(atoms[k])) = f(q);
        }
    // Label counters at the highest serial of each species (peaks too).
    UpdateLabelCounters();
    for (int32_t j = 1; j <= AtomCounts.AtomCount; ++j) {
        const int32_t s = std::abs(Atomi.AtCode(Z(j)) / 10000);
        const int32_t slot = s >= 1 && s < PeakLabelSlot ? s : PeakLabelSlot;
        AtomLabelCounters(slot) = std::max(AtomLabelCounters(slot), Atomi.AtLabelNumber(Z(j)));
    }
    WriteListing("");
    WriteListing("-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+ ");
    const float overallB = CurrentModelState.OverallParameters[1];
    const int32_t capacity = static_cast<int32_t>(std::min<int64_t>(AtomCounts.AtomCapacity, Atomi.Columns()));
    std::vector<int32_t> added;
    std::size_t next = 0;
    for (std::size_t p = 0; p < r.Places.size(); ++p) {
        const Vec3f f = frac * r.Places[p];
        const int32_t i = AtomCounts.AtomCount + 1;
        WriteListing("Distanza di:" + FormatI(i, 5) + "   " + Xyz(f, 10, 3));
        if (r.PlaceNear[p] >= 0) {
            const int32_t near = existingAtom[Z(r.PlaceNear[p])];
            WriteListing("eliminato per:" + FormatI(near, 6) + "   " + Padded(Atomi.AtLabel.Get(Z(near)), 16) + "   distanza: " +
                         FormatF(r.PlaceDistance[p], 10, 4));
            continue;
        }
        const int32_t bonds = Atomi.AtBondList(1);
        if (i > capacity || 3 * (bonds + 1) + 1 > static_cast<int32_t>(Atomi.AtBondList.size())) break;
        const int32_t source = atoms[Z(std::clamp(r.AddedSource[next++], 0, n - 1))];
        AtomCounts.AtomCount = i;
        const Z k = Z(i);
        for (int q = 1; q <= 3; ++q) Atomi.AtPosition(Z(q), k) = f(q);
        Atomi.AtPosition(4, k) = Atomi.AtPosition(4, Z(source));
        const int32_t code = Atomi.AtCode(Z(source));
        Atomi.AtPosition(5, k) = tetra ? SiteFactorAt(f, code) : 1.0f;
        Atomi.AtCode(k) = code;
        if (Atomi.AtOccupancy.allocated()) Atomi.AtOccupancy(k) = Atomi.AtOccupancy(Z(source));
        Atomi.AtBiso(k) = Atomi.AtBiso(Z(source));
        if (Atomi.AtAniso.allocated())
            for (Z q = 1; q <= Atomi.AtAniso.rows(); ++q) Atomi.AtAniso(q, k) = 0;
        if (Atomi.AtThermalKind.allocated()) Atomi.AtThermalKind(k) = 2;
        const int32_t species = std::abs(code / 10000);
        std::string text(16, ' ');
        MakeAtomLabel(i, 0, species, text);
        Atomi.AtLabel.Set(k, Padded(text, 16));
        Atomi.AtBondList(Z(3 * bonds + 2)) = central;
        Atomi.AtBondList(Z(3 * bonds + 3)) = i;
        Atomi.AtBondList(Z(3 * bonds + 4)) = 1;
        Atomi.AtBondList(1) = bonds + 1;
        added.push_back(i);
    }
    WriteListing("-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+ ");
    WriteListing("");
    // The model record.
    auto record = [&](int32_t atom, int32_t op, float b) {
        const Z k = Z(atom);
        Atomi.AtLabelNumber(k) = atom;
        const float occupancy = Atomi.AtOccupancy.allocated() ? Atomi.AtOccupancy(k) : 1.0f;
        ModelArrayAccess(atom, op, Atomi.AtLabel.Get(k), std::abs(Atomi.AtCode(k) / 10000),
                         {Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k), occupancy,
                          Atomi.AtPosition(5, k), b});
    };
    if (!tetra)
        for (std::size_t k = 0; k < atoms.size(); ++k) {
            WriteListing("Os" + Xyz(Frac(atoms[k]), 10, 4));
            record(atoms[k], 0, Atomi.AtBiso(Z(atoms[k])));
        }
    for (int32_t a : added) {
        if (!tetra) WriteListing("O " + Xyz(Frac(a), 10, 4));
        record(a, 1, overallB);
    }
    PackBondCoordinates();
    ModelArrayAccess(0, 100, "", 0, {});
    if (Display2D.Display2DOn) {
        BuildBondTable(1);
        DrawModel2D(Display2D.ViewChange);
    }
    WriteListing(" " + name + " Fine, aggiunti " + FormatI(static_cast<int32_t>(added.size()), 5));
}

} // namespace

void CompleteTetrahedron(int32_t& status) { Complete(4, status); }
void CompleteOctahedron(int32_t& status) { Complete(6, status); }

} // namespace vek
