// The Add Atom tool of the 2D display.
#include "core/model/AddAtom2D.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/AtomLabelMaking.h"
#include "core/model/Display2D.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace vek {

AddAtomServicesBlock AddAtomServices;

namespace {

using Z = std::size_t;

// Every per-item value of display item `from` into item `to`.
void CopyDisplayItem(int32_t from, int32_t to) {
    auto& m = Molcom;
    const Z f = Z(from), t = Z(to);
    for (Z r = 1; r <= 3; ++r) {
        m.McPixel(r, t) = m.McPixel(r, f);
        m.McXyz(r, t) = m.McXyz(r, f);
    }
    for (Z r = 1; r <= 2; ++r) {
        m.McLabelAnchor(r, t) = m.McLabelAnchor(r, f);
        m.McColumn7(r, t) = m.McColumn7(r, f);
    }
    m.McText.Set(t, m.McText.Get(f));
    m.McLabel.Set(t, m.McLabel.Get(f));
    m.McLabelShown(t) = m.McLabelShown(f);
    m.McColour(t) = m.McColour(f);
    m.McColumn10(t) = m.McColumn10(f);
    m.McColumn11(t) = m.McColumn11(f);
    m.McRadius(t) = m.McRadius(f);
    m.McColumn13(t) = m.McColumn13(f);
    m.McOrder(t) = m.McOrder(f);
    m.McParent(t) = m.McParent(f);
    m.McSourceSymmetry(t) = m.McSourceSymmetry(f);
    m.McColumn17(t) = m.McColumn17(f);
    m.McColumn19(t) = m.McColumn19(f);
    m.McSymmetry(t) = m.McSymmetry(f);
    m.McPosition(t) = m.McPosition(f);
    auto& d = Display2D;
    auto move = [&](auto& v) {
        if (v.size() >= Z(std::max(from, to))) v[t - 1] = v[f - 1];
    };
    move(d.ItemSpecies);
    move(d.DisplayFractional);
}

// Raises (step 1) or lowers (step -1) both ends of every display bond whose
// first end lies beyond `atoms`, the reserved frame bonds at the end of the
// table included.
void ShiftBondsBeyond(int32_t atoms, int32_t step) {
    auto& d = Display2D;
    const int32_t rows = Molcom.MolcomCapacity2;
    auto shift = [&](int32_t row) {
        if (row < 1 || row > rows) return;
        const Z r = Z(row);
        if (Molcom.McBonds(1, r) > atoms) {
            Molcom.McBonds(1, r) += step;
            Molcom.McBonds(2, r) += step;
        }
    };
    for (int32_t b = 1; b <= std::min(d.BondCount, rows); ++b) shift(b);
    for (int32_t k = 0; k < d.ExtraBondCount; ++k) shift(rows - k);
}

} // namespace

void StartAddAtom() {
    auto& d = Display2D;
    if (!Molcom.Exists() || d.SelectionCount < 3 || d.SelectionList.size() < 3) return;
    const int32_t n = d.DisplayAtomCount;
    const std::array<int32_t, 3> refs{d.SelectionList[0], d.SelectionList[1], d.SelectionList[2]};
    for (int32_t r : refs)
        if (r < 1 || r > n) return;
    const int32_t last = DisplayItemCount();
    if (last + 1 > Molcom.MolcomCapacity) {
        WriteListing(" StartAddAtom: the display list is full; no atom added.");
        return;
    }
    if (AddAtomServices.ClearSelectionMode) AddAtomServices.ClearSelectionMode();
    ClearSelection2D();
    if (AddAtomServices.CheckGhostAtoms) AddAtomServices.CheckGhostAtoms();
    // Other atoms hidden; the label counters at the highest serial of each species.
    AtomLabelCounters.Reset();
    for (int32_t i = 1; i <= n; ++i) {
        const Z k = Z(i);
        if (Molcom.McRadius(k) > 0 && std::find(refs.begin(), refs.end(), i) == refs.end()) Molcom.McRadius(k) = -Molcom.McRadius(k);
        const int32_t s = ItemSpeciesOf(i);
        const int32_t slot = s >= 1 && s <= PeakLabelSlot ? s : PeakLabelSlot;
        const int32_t atom = std::abs(Molcom.McParent(k));
        const int32_t serial = atom >= 1 && atom <= AtomCounts.AtomCount && Atomi.AtLabelNumber.allocated() &&
                                       Z(atom) <= Atomi.AtLabelNumber.size()
                                   ? Atomi.AtLabelNumber(Z(atom))
                                   : 0;
        AtomLabelCounters(slot) = std::max(AtomLabelCounters(slot), serial);
    }
    for (int s = 1; s <= std::min(CrystalData.nSpecies, kMaxSpecies); ++s) AtomLabelCounters(s) += 1;
    // The label: the first two characters of the species symbol and the
    // next number, blanks squeezed out, upper case.
    const int32_t species = ItemSpeciesOf(refs[0]);
    std::string symbol = "  ";
    if (species >= 1 && species <= std::min(CrystalData.nSpecies, kMaxSpecies))
        symbol = Padded(CrystalData.speciesSymbol(species), 2).substr(0, 2);
    const int32_t number = species >= 1 && species <= PeakLabelSlot ? AtomLabelCounters(species) : 0;
    std::string label;
    for (char c : symbol + FormatI(number, 5))
        if (c != ' ') label += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    label = Padded(label.substr(0, 8), 8);
    // Room after the atoms.
    for (int32_t i = last; i > n; --i) CopyDisplayItem(i, i + 1);
    ShiftBondsBeyond(n, 1);
    d.DisplayAtomCount = n + 1;
    const int32_t a = n + 1;
    const Z k = Z(a);
    CopyDisplayItem(refs[0], a);
    Molcom.McLabel.Set(k, Padded(label, 16));
    if (d.ItemSpecies.size() < k) d.ItemSpecies.resize(k, 0);
    d.ItemSpecies[k - 1] = species;
    Molcom.McOrder(k) = a;
    Molcom.McColour(k) = d.CurrentStyle;
    Molcom.McSymmetry(k) = 1555;
    d.ZRefAtom1 = refs[0];
    d.ZRefAtom2 = refs[1];
    // The dialog flow, with the labels off while it runs.
    if (AddAtomServices.DialogFlow) {
        const int32_t labels = d.LabelMode;
        d.LabelMode = 0;
        AddAtomServices.DialogFlow(refs, species, label);
        d.LabelMode = labels;
        return;
    }
    WriteListing(" AddAtomDialogFlow: not available in this build.");
    DropLastAtom2D();
    for (int32_t i = 1; i <= d.DisplayAtomCount; ++i)
        if (Molcom.McRadius(Z(i)) < 0 && Molcom.McRadius(Z(i)) > -10.0f) Molcom.McRadius(Z(i)) = -Molcom.McRadius(Z(i));
}

void PlaceNewAtom2D(float distance) {
    auto& d = Display2D;
    const int32_t atom = d.DisplayAtomCount;
    if (atom < 1) return;
    const Vec3f r1 = ItemXYZ(d.ZRefAtom1), r2 = ItemXYZ(d.ZRefAtom2);
    const float theta = std::atan2(r2(2) - r1(2), r2(1) - r1(1));
    d.ZArcStart = theta;
    const float alpha = d.ZBondAngle / 57.295776f;
    const float ca = std::cos(alpha), sa = std::sin(alpha), ct = std::cos(theta), st = std::sin(theta);
    SetItemXYZ(atom, Vec3f(r1(1) + (distance * ca * ct - distance * sa * st), r1(2) + (distance * ca * st + distance * sa * ct),
                           r1(3)));
}

void DropLastAtom2D() {
    auto& d = Display2D;
    const int32_t n = d.DisplayAtomCount;
    if (!Molcom.Exists() || n < 1) return;
    const int32_t last = DisplayItemCount();
    for (int32_t i = n + 1; i <= last && i <= Molcom.MolcomCapacity; ++i) CopyDisplayItem(i, i - 1);
    ShiftBondsBeyond(n, -1);
    d.DisplayAtomCount = n - 1;
}

} // namespace vek
