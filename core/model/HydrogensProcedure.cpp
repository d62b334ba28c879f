// The automatic hydrogens procedure over the current model: preparation,
// classification, the dialog's queries and the request with its model
// update.
#include "core/model/HydrogensProcedure.h"

#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/model/AutomaticHydrogens.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/Display2D.h"
#include "core/model/SymmetryImages.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vek {

HydrogenColumnsBlock HydrogenColumns;
HydrogenDefaultsBlock HydrogenDefaults;
HydrogenWorkBlock HydrogenWork;
HydrogenProcedureServicesBlock HydrogenProcedureServices;

void HydrogenColumnsBlock::Fit(int32_t n) {
    const auto m = static_cast<std::size_t>(std::max(0, n));
    for (auto* v : {&HydrogenRequest, &HydrogenFlag, &HydrogensToAdd, &ParentAtom, &ibridgl, &AtomicNumber,
                    &SpeciesIndex, &ReferenceNumber, &GroupSize})
        if (v->size() < m) v->resize(m, 0);
    if (SymmetryCode.size() < m) SymmetryCode.resize(m, 1555);
}

namespace {

using Z = std::size_t;

constexpr int kMaxAtoms = 2999;

// ---- the model ----
int32_t AtomCount() { return std::max(0, AtomCounts.AtomCount); }
int32_t Capacity() {
    return static_cast<int32_t>(std::min<int64_t>(std::max(0, AtomCounts.AtomCapacity), Atomi.Columns()));
}
bool InModel(int32_t i) { return i >= 1 && i <= AtomCount() && i <= Capacity(); }
Vec3f Fractional(int32_t i) {
    return {Atomi.AtPosition(1, Z(i)), Atomi.AtPosition(2, Z(i)), Atomi.AtPosition(3, Z(i))};
}
int32_t& Col(std::vector<int32_t>& v, int32_t i) { return v[Z(i - 1)]; }
int32_t Request(int32_t i) { return Col(HydrogenColumns.HydrogenRequest, i); }
int32_t AtomicZ(int32_t i) { return i >= 1 && Z(i) <= HydrogenColumns.AtomicNumber.size() ? Col(HydrogenColumns.AtomicNumber, i) : 0; }
int32_t SerialOf(int32_t i) { return Atomi.AtLabelNumber(Z(i)); }
std::string AtomiLabel(int32_t i) { return Padded(Atomi.AtLabel.Get(Z(i)), 16); }
bool DisplayHolds(int32_t i) {
    return Molcom.Exists() && i >= 1 && i <= Display2D.AsymAtomCount && i <= Molcom.MolcomCapacity;
}
// The label of the atom in the display list (the atom arrays' while the
// display does not hold it).
std::string MolcomLabel(int32_t i) {
    if (DisplayHolds(i)) {
        const std::string s = Padded(Molcom.McLabel.Get(Z(i)), 16);
        if (!Trimmed(s).empty()) return s;
    }
    return AtomiLabel(i);
}

// ---- the bond list: count, then atom i, atom j, type per bond ----
int32_t BondCount() { return Atomi.AtBondList.allocated() && Atomi.AtBondList.size() >= 1 ? Atomi.AtBondList(1) : 0; }
int32_t BondRoom() { return Atomi.AtBondList.allocated() ? static_cast<int32_t>((Atomi.AtBondList.size() - 1) / 3) : 0; }

// ---- HydroStuff ----
int32_t& ibridc(int32_t i) { return HydroStuff.HydroInt1(Z(i)); }
int32_t& BondedHydrogenCode(int32_t i) { return HydroStuff.HydroInt2(Z(i)); }
float ParentXHDistance(int32_t i) { return HydroStuff.HydroWord3(Z(i)).f(); }
void SetParentXHDistance(int32_t i, float d) { HydroStuff.HydroWord3(Z(i)).SetReal(d); }
int32_t& ibtab(int32_t i, int c) { return HydroStuff.HydroNeighbours(Z(i), Z(c)); }
float& NeighbourGeometry(int32_t i, int c) { return HydroStuff.HydroDistances(Z(i), Z(c)); }
int32_t& NeighbourTable(int e, int32_t i) { return HydroStuff.HydroTable(Z(e), Z(i)); }
int32_t WorkAtoms() { return HydroStuff.HydroInt1.allocated() ? static_cast<int32_t>(HydroStuff.HydroInt1.size()) : 0; }
bool Ready(int32_t i) { return InModel(i) && i <= WorkAtoms(); }

// Brings every component of a fractional difference into -0.5..0.5.
Vec3f Central(Vec3f v) {
    for (int k = 1; k <= 3; ++k) v(k) -= std::nearbyint(v(k));
    return v;
}
Vec3f Cartesian(const Vec3f& f) { return CrystalData.orthMatrix * f; }
float MetricLength(const Vec3f& d) {
    const Vec3f c = Cartesian(d);
    return std::sqrt(c.dot(c));
}

// The position (fractional) of a NeighbourTable entry: a model atom, or
// for a negative entry the symmetry image; false for 0 or out of range.
bool EntryPosition(int32_t e, Vec3f& x, int32_t* source = nullptr) {
    if (e > 0 && InModel(e)) {
        x = Fractional(e);
        if (source) *source = e;
        return true;
    }
    const auto k = static_cast<std::size_t>(-static_cast<int64_t>(e));
    if (e < 0 && k <= HydrogenWork.SymmetryImages.size()) {
        x = HydrogenWork.SymmetryImages[k - 1].Position;
        if (source) *source = HydrogenWork.SymmetryImages[k - 1].Source;
        return true;
    }
    return false;
}
int32_t SourceOf(int32_t e) {
    Vec3f x;
    int32_t s = 0;
    EntryPosition(e, x, &s);
    return s;
}

// The bond limit of two species: the content's species-pair range, the
// longest range of the element-pair table when the content has none.
float BondLimit(int32_t si, int32_t sj, int32_t zi, int32_t zj) {
    if (si >= 1 && sj >= 1 && si <= kMaxSpecies && sj <= kMaxSpecies) {
        const float m = CrystalData.BondMax(si, sj);
        if (m > 0) return m;
    }
    float m = 0;
    for (int order = 1; order <= 3; ++order) m = std::max(m, BondDistanceTable.Max(order, zi, zj));
    return m;
}

void ShowWarning(std::string_view text) { ShowMessage("Warning", text, 7); }

} // namespace

float AtomStatusOf(int32_t atom) { return DisplayHolds(atom) ? Molcom.McRadius(Z(atom)) : 1.0f; }

void SetAtomStatusOf(int32_t atom, float value) {
    if (DisplayHolds(atom)) Molcom.McRadius(Z(atom)) = value;
}

// ---------------------------------------------------------------------------
// Preparation
// ---------------------------------------------------------------------------

namespace {

bool IsHydrogenAtom(int32_t i) {
    const int32_t s = std::abs(Atomi.AtCode(Z(i)) / 10000);
    return s == 19 || (s >= 1 && s <= CrystalData.nSpecies && s <= kMaxSpecies && CrystalData.speciesZ(s) == 1);
}

bool HaveWord26() { return Atomi.AtColumn26.allocated(); }

std::string CurrentModelKey() {
    const int32_t n = AtomCount();
    std::string key = std::to_string(n) + ":";
    for (int32_t i = 1; i <= n && i <= Capacity(); ++i) {
        key += Atomi.AtLabel.Get(Z(i));
        key += std::to_string(Atomi.AtCode(Z(i))) + ";";
    }
    return key;
}

} // namespace

void SaveHydrogenColumnsToModel() {
    if (!HaveWord26()) return;
    const int32_t n = std::min<int32_t>(AtomCount(), static_cast<int32_t>(Atomi.AtColumn26.size()));
    HydrogenColumns.Fit(n);
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t v = IsHydrogenAtom(i) ? HydrogenColumns.ParentAtom[Z(i - 1)] : HydrogenColumns.HydrogenRequest[Z(i - 1)];
        Atomi.AtColumn26(Z(i)) = Word4::FromInt(v);
    }
    HydrogenWork.ModelKey = CurrentModelKey();
}

void LoadHydrogenColumnsFromModel() {
    const int32_t n = HaveWord26() ? std::min<int32_t>(AtomCount(), static_cast<int32_t>(Atomi.AtColumn26.size())) : 0;
    HydrogenColumns.Fit(Capacity());
    for (auto* v : {&HydrogenColumns.HydrogenRequest, &HydrogenColumns.ParentAtom}) std::fill(v->begin(), v->end(), 0);
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t v = Atomi.AtColumn26(Z(i)).i();
        if (IsHydrogenAtom(i)) HydrogenColumns.ParentAtom[Z(i - 1)] = v >= 1 && v <= AtomCount() ? v : 0;
        else HydrogenColumns.HydrogenRequest[Z(i - 1)] = std::max(0, v);
    }
    HydrogenWork.ModelKey = CurrentModelKey();
}

void PrepareAutomaticHydrogens(int32_t& status) {
    status = 0;
    // The fields of another model (or of none yet) come from the model's
    // own words.
    {
        const bool none = HydrogenColumns.HydrogenRequest.empty() && HydrogenColumns.ParentAtom.empty();
        const std::string key = CurrentModelKey();
        if ((HydrogenWork.ModelKey.empty() && none) || (!HydrogenWork.ModelKey.empty() && HydrogenWork.ModelKey != key))
            LoadHydrogenColumnsFromModel();
        HydrogenWork.ModelKey = key;
    }
    const int32_t cap = Capacity();
    // Arrays left from a preparation of a smaller model are made anew.
    if (HydroStuff.HydroInt1.allocated() && WorkAtoms() < cap) AllocHydroStuff(2);
    HydroStuff.HydroAtomCount = cap;
    AllocHydroStuff(1);
    HydroStuff.HydroNeighbours.fill(0);
    HydrogenWork.Prepared = 0;
    HydrogenWork.MarkedAtoms2D.clear();
    if (AtomCount() > kMaxAtoms) {
        ShowWarning(" Not enough room to add H-atoms");
        status = -1;
        return;
    }
    HydrogenDefaults.NextSerial = 1;
    HydrogenDefaults.DefaultXHDistance = 0.96f;
    HydrogenColumns.Fit(cap);
    const int32_t n = AtomCount();
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t code = Atomi.AtCode(Z(i));
        const int32_t s = std::abs(code / 10000);
        if (s == 19) {
            Col(HydrogenColumns.SpeciesIndex, i) = 1;
            Col(HydrogenColumns.AtomicNumber, i) = 1;
        } else {
            Col(HydrogenColumns.SpeciesIndex, i) = s;
            Col(HydrogenColumns.AtomicNumber, i) =
                s >= 1 && s <= CrystalData.nSpecies && s <= kMaxSpecies ? CrystalData.speciesZ(s) : 0;
        }
    }
    if (BondCount() <= 0) {
        WriteListing(" Missing connectivity ");
        return;
    }
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t z = AtomicZ(i);
        int32_t& r = Col(HydrogenColumns.HydrogenRequest, i);
        if (z >= 5 && z <= 8) {
            if (r >= 200000) r = 99;
            else if (r >= 100) r %= 100;
        }
        Col(HydrogenColumns.HydrogenFlag, i) = 0;
    }
    const int32_t nb = std::min(BondCount(), BondRoom());
    HydrogenWork.SavedBondList.assign(Z(3 * nb + 1), 0);
    for (int32_t k = 1; k <= 3 * nb + 1; ++k) HydrogenWork.SavedBondList[Z(k - 1)] = Atomi.AtBondList(Z(k));
    HydrogenWork.SavedBondList[0] = nb;
    SeparateBondedHydrogens();
    HybriBase();
    HydrogenWork.Prepared = 1;
}

void BuildNeighbourTable(int32_t selection) {
    HydroStuff.HydroTable.fill(0);
    const int32_t n = std::min(AtomCount(), WorkAtoms());
    const std::vector<int32_t>& b = HydrogenWork.SavedBondList;
    const int32_t nb = b.empty() ? 0 : std::min<int32_t>(b[0], static_cast<int32_t>((b.size() - 1) / 3));
    auto insert = [&](int32_t i, int32_t j) {
        int32_t& c = NeighbourTable(2, i);
        int e = 3;
        while (e < c + 3 && NeighbourTable(e, i) < j) ++e;
        if (e < c + 3 && NeighbourTable(e, i) == j) return;
        for (int m = c + 2; m >= e; --m) NeighbourTable(m + 1, i) = NeighbourTable(m, i);
        NeighbourTable(e, i) = j;
        ++c;
        NeighbourTable(1, i) = i;
    };
    for (int32_t k = 1; k <= nb; ++k) {
        const int32_t i = b[Z(3 * k - 2)], j = b[Z(3 * k - 1)], type = b[Z(3 * k)];
        if (type < 0 || i < 1 || j < 1 || i > n || j > n || i == j) continue;
        if (selection > 0 && i != selection && j != selection) continue;
        if (NeighbourTable(2, i) >= 10 || NeighbourTable(2, j) >= 10) continue;
        insert(i, j);
        insert(j, i);
    }
}

void AddSymmetryNeighbours(int32_t /*mode1*/, int32_t /*mode2*/) {
    auto& images = HydrogenWork.SymmetryImages;
    images.clear();
    const int32_t n = std::min(AtomCount(), WorkAtoms());
    const int32_t cap = Capacity();
    const int ops = std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions);
    auto& hc = HydrogenColumns;
    for (int32_t i = 1; i <= n; ++i) {
        if (AtomicZ(i) == 1) continue;
        const int32_t si = Col(hc.SpeciesIndex, i);
        if (si < 1) continue;
        const Vec3f xi = Fractional(i);
        std::vector<Vec3f> mine; // the images generated for atom i (Å)
        for (int32_t j = 1; j <= n; ++j) {
            const int32_t sj = Col(hc.SpeciesIndex, j);
            if (sj < 1) continue;
            // Riding hydrogens are not neighbours by symmetry.
            if (AtomicZ(j) == 1 && Col(hc.ParentAtom, j) >= 1) continue;
            const float limit = BondLimit(si, sj, AtomicZ(i), AtomicZ(j));
            if (!(limit > 0)) continue;
            for (int op = 1; op <= ops; ++op) {
                if (NeighbourTable(2, i) >= 10) break;
                Vec3f p = SymmetryImageOfPoint(op, Fractional(j));
                const Vec3f d = p - xi;
                Translation3 t{};
                for (int k = 1; k <= 3; ++k) {
                    const float s = -std::nearbyint(d(k));
                    t[Z(k - 1)] = static_cast<int32_t>(s);
                    p(k) += s;
                }
                if (op == 1 && t == Translation3{0, 0, 0}) continue; // the atom itself
                const Vec3f c = Cartesian(p - xi);
                const float dist = std::sqrt(c.dot(c));
                if (dist < 0.001f || dist > limit) continue;
                bool seen = false;
                for (const Vec3f& m : mine)
                    if ((m - c).dot(m - c) < 0.01f) seen = true;
                if (seen) continue;
                if (static_cast<int32_t>(images.size()) >= cap) {
                    ShowWarning(" Too much atoms in equivalent position");
                    return;
                }
                mine.push_back(c);
                images.push_back({p, j, SymmetryCode(op, t)});
                int32_t& count = NeighbourTable(2, i);
                NeighbourTable(count + 3, i) = -static_cast<int32_t>(images.size());
                ++count;
                NeighbourTable(1, i) = i;
            }
        }
    }
}

void SeparateBondedHydrogens() {
    BuildNeighbourTable(0);
    AddSymmetryNeighbours(1, 1);
    const int32_t n = std::min(AtomCount(), WorkAtoms());
    HydroStuff.HydroInt2.fill(0);
    for (int32_t i = 1; i <= n; ++i) {
        if (NeighbourTable(1, i) == 0 || NeighbourTable(2, i) <= 0) continue;
        const int32_t before = NeighbourTable(2, i);
        int32_t count = before;
        int k = 1;
        while (k <= count) {
            const int32_t j = NeighbourTable(k + 2, i);
            if (j > 0 && j <= n && AtomicZ(j) == 1 && Col(HydrogenColumns.ParentAtom, j) >= 1) {
                for (int m = k + 2; m < before + 2; ++m) NeighbourTable(m, i) = NeighbourTable(m + 1, i);
                NeighbourTable(before + 2, i) = j;
                --count;
                int32_t& code = BondedHydrogenCode(i);
                if (code == 0) code = 10 * j;
                ++code;
                for (int e = 1; e <= 12; ++e) NeighbourTable(e, j) = 0;
            } else {
                ++k;
            }
        }
        NeighbourTable(2, i) = count;
    }
    int32_t last = 0;
    for (int32_t i = 1; i <= n; ++i)
        if (AtomicZ(i) == 1) last = std::max(last, SerialOf(i));
    HydrogenDefaults.NextSerial = last + 1;
}

// ---------------------------------------------------------------------------
// Classification
// ---------------------------------------------------------------------------

namespace {

void WriteSummary(int32_t i) {
    HydroRecord& r = HydroStuff.HydroRecords(Z(i));
    r = HydroRecord{};
    const int32_t n = ibtab(i, 2);
    r.Words[0].SetInt(n);
    if (n < 1 || n > 4) return;
    const int32_t g = std::abs(ibtab(i, 1));
    r.Words[1].SetInt(g);
    r.Words[2].SetInt(g / 10);
    r.Words[3].SetInt(g / 10 == 9 ? 0 : g % 10);
    const int32_t q = Request(i);
    r.Words[4].SetInt(q / 10);
    r.Words[5].SetInt(q / 10 == 9 ? 0 : q % 10);
    char bytes[20] = {};
    const std::string label = MolcomLabel(i);
    std::memcpy(bytes, label.data(), 16);
    for (int w = 0; w < 5; ++w) {
        uint32_t v = 0;
        std::memcpy(&v, bytes + 4 * w, 4);
        r.Words[Z(6 + w)].bits = v;
    }
}

} // namespace

HydrogenSummary HydrogenSummaryOf(int32_t atom) {
    HydrogenSummary s;
    if (!Ready(atom)) return s;
    const HydroRecord& r = HydroStuff.HydroRecords(Z(atom));
    s.NeighbourCount = r.Words[0].i();
    s.Proposal = r.Words[1].i();
    s.Hybridisation = r.Words[2].i();
    s.Hydrogens = r.Words[3].i();
    s.RequestedHybridisation = r.Words[4].i();
    s.RequestedHydrogens = r.Words[5].i();
    char bytes[20] = {};
    for (int w = 0; w < 5; ++w) std::memcpy(bytes + 4 * w, &r.Words[Z(6 + w)].bits, 4);
    s.Label = std::string(bytes, std::strlen(bytes) < 16 ? std::strlen(bytes) : 16);
    return s;
}

void HybriBase() {
    const int32_t n = std::min(AtomCount(), WorkAtoms());
    HydroStuff.HydroInt1.fill(0);
    HydroStuff.HydroDistances.fill(0.0f);
    HydroStuff.HydroNeighbours.fill(0);
    std::fill(HydrogenColumns.ibridgl.begin(), HydrogenColumns.ibridgl.end(), 0);
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t z = AtomicZ(i);
        const int32_t count = NeighbourTable(2, i);
        if (z < 5 || z > 8 || NeighbourTable(1, i) < 1 || count < 1 || count > 4) {
            ibtab(i, 1) = -99;
            continue;
        }
        SetParentXHDistance(i, HydrogenDefaults.DefaultXHDistance);
        const Vec3f xi = Fractional(i);
        std::vector<ParentNeighbour> neighbours;
        for (int k = 1; k <= count; ++k) {
            const int32_t e = NeighbourTable(k + 2, i);
            Vec3f x;
            int32_t source = 0;
            if (!EntryPosition(e, x, &source)) continue;
            neighbours.push_back({Cartesian(Central(x - xi)), AtomicZ(source), e});
        }
        // The classification measures from the parent at the origin.
        const ParentClass c = ClassifyHydrogenParent(z, Vec3f(0, 0, 0), neighbours);
        ibtab(i, 1) = c.Proposal;
        ibtab(i, 2) = c.Count;
        if (c.Count == 0) continue;
        ibtab(i, 3) = c.ElementWord;
        ibtab(i, 4) = c.Tetrahedral;
        ibtab(i, 5) = c.Hybridisation;
        ibtab(i, 6) = c.BondClass;
        for (int k = 0; k < c.Count; ++k) {
            ibtab(i, 7 + k) = c.Neighbours[Z(k)];
            NeighbourGeometry(i, 1 + k) = c.Lengths[Z(k)];
        }
        const int pairs = c.Count * (c.Count - 1) / 2;
        for (int k = 0; k < pairs; ++k) NeighbourGeometry(i, 5 + k) = c.Angles[Z(k)];
        // A bond angle below 40 degrees ends the classification (the only
        // way to -99 that leaves the tetrahedral flag unset).
        if (c.Proposal == -99 && c.Tetrahedral == 0) continue;
        Col(HydrogenColumns.ibridgl, i) = Request(i) / 10 + 10 * (std::abs(c.Proposal) / 10);
    }
    WriteListing(" HybriBase ibtab ibridc ,nz30,ibridgl");
    for (int32_t i = 1; i <= n; ++i) {
        std::string l1 = FormatI(i, 5) + FormatI(AtomicZ(i), 3);
        for (int c = 1; c <= 3; ++c) l1 += FormatI(ibtab(i, c), 7);
        std::string l2(6, ' '), l3(6, ' '), l4(6, ' ');
        for (int c = 1; c <= 4; ++c) l2 += FormatF(NeighbourGeometry(i, c), 8, 3);
        for (int c = 5; c <= 10; ++c) l3 += FormatF(NeighbourGeometry(i, c), 8, 3);
        for (int c = 4; c <= 6; ++c) l4 += FormatI(ibtab(i, c), 7);
        for (int c = 7; c <= 10; ++c) l4 += FormatI(ibtab(i, c), 4);
        l4 += FormatI(ibridc(i), 4) + FormatI(AtomicZ(i), 4) + FormatI(Col(HydrogenColumns.ibridgl, i), 7);
        WriteListing(l1);
        WriteListing(l2);
        WriteListing(l3);
        WriteListing(l4);
    }
    for (int32_t i = 1; i <= n; ++i) WriteSummary(i);
}

// ---------------------------------------------------------------------------
// Queries of the dialog
// ---------------------------------------------------------------------------

namespace {

// A neighbour of the classification: the model atom (the source atom of an
// image, flagged) and its length (an image's measured from its position).
void ClassifiedNeighbour(int32_t atom, int l, int32_t& number, int32_t& image, float& length) {
    const int32_t e = ibtab(atom, 6 + l);
    number = e;
    image = 0;
    length = NeighbourGeometry(atom, l);
    if (e < 0) {
        Vec3f x;
        int32_t source = 0;
        if (EntryPosition(e, x, &source)) {
            number = source;
            image = 1;
            length = MetricLength(Central(x - Fractional(atom)));
        }
    }
}

std::string Label8(std::string_view s) { return Padded(s.substr(0, std::min<std::size_t>(s.size(), 8)), 8); }

} // namespace

int32_t init_hydro(int32_t natom, HydrogenDialogText& buffer, int32_t& nhyb, float& distch) {
    auto setText = [&](std::string_view t) { buffer.Text = Padded(t, 800); };
    if (HydrogenSpecies() == 0) {
        ShowMessage("Hydrogens procedure", "No hydrogens in unit cell content.", 8);
        return -1;
    }
    if (natom == 0 || !Ready(natom) || !HydrogenWork.Prepared) {
        setText("No atom suitable for Hydrogen Generation");
        return -1;
    }
    const std::string parent = MolcomLabel(natom);
    buffer.Label = Padded(parent, 20);
    distch = HydrogenDefaults.DefaultXHDistance;
    nhyb = 0;
    HydrogenWork.MarkedAtoms2D.clear();
    const int32_t n = ibtab(natom, 2);
    std::array<int32_t, 4> number{}, image{};
    std::array<float, 4> length{};
    if (n >= 1 && n <= 4) {
        for (int l = 1; l <= n; ++l) ClassifiedNeighbour(natom, l, number[Z(l - 1)], image[Z(l - 1)], length[Z(l - 1)]);
        nhyb = std::abs(ibtab(natom, 1)) / 10;
    }
    distch = ParentXHDistance(natom);
    if (n < 1 || n > 4 || nhyb < 1) {
        setText("Impossible to generate hydrogens for " + parent);
        return -1;
    }
    HydrogenWork.MarkedAtoms2D.push_back(natom);
    for (int l = 0; l < n; ++l) HydrogenWork.MarkedAtoms2D.push_back(number[Z(l)]);
    // The display marks them (the model's atoms are its first items).
    Display2D.PickMarkList = HydrogenWork.MarkedAtoms2D;
    if (Display2D.Display2DOn) DrawModel2D(0);
    auto label = [&](int l) {
        std::string s = Label8(MolcomLabel(number[Z(l)]));
        if (image[Z(l)]) {
            const std::size_t last = static_cast<std::size_t>(LastNonBlank(s));
            s[std::min<std::size_t>(last, 7)] = '*';
        }
        return s;
    };
    const std::string p8 = Label8(parent);
    std::string text;
    for (int l = 0; l < n; ++l) text += label(l) + " - " + p8 + " = " + FormatF(length[Z(l)], 7, 4) + "\n";
    for (int l = n; l < 5; ++l) text += "\n";
    int pairs = 0, column = 5;
    for (int j = 0; j < n; ++j)
        for (int k = j + 1; k < n; ++k) {
            text += label(j) + " - " + p8 + " - " + label(k) + " = " + FormatF(NeighbourGeometry(natom, column++), 6, 2) + "\n";
            ++pairs;
        }
    for (int l = pairs; l < 7; ++l) text += "\n";
    text += std::string(39, ' ');
    text = text.substr(0, 779);
    text += '\0';
    buffer.Text = text + std::string(800 - text.size(), ' ');
    return 0;
}

void ParentGeometry(int32_t atom, ParentGeometryRecord& out) {
    if (!Ready(atom)) return;
    out.XHDistance = ParentXHDistance(atom);
    const int32_t n = ibtab(atom, 2);
    out.NeighbourCount = n;
    if (n < 1 || n > 4) return;
    const float d = out.XHDistance;
    out = ParentGeometryRecord{};
    out.XHDistance = d;
    out.NeighbourCount = n;
    const int32_t g = std::abs(ibtab(atom, 1));
    out.Hybridisation = g / 10;
    out.Hydrogens = g / 10 == 9 ? 0 : g % 10;
    const int32_t q = Request(atom);
    out.RequestedHybridisation = q / 10;
    out.RequestedHydrogens = q / 10 == 9 ? 0 : q % 10;
    for (int l = 1; l <= n; ++l)
        ClassifiedNeighbour(atom, l, out.Neighbours[Z(l - 1)], out.ImageFlags[Z(l - 1)], out.Lengths[Z(l - 1)]);
    int column = 5;
    for (int j = 0; j < n; ++j)
        for (int k = j + 1; k < n; ++k) {
            const float a = NeighbourGeometry(atom, column++);
            out.Angles[Z(j)][Z(k)] = a;
            out.Angles[Z(k)][Z(j)] = a;
        }
}

int32_t AtomicNumberAt(int32_t atom) {
    if (!InModel(atom)) return 0;
    const int32_t s = std::abs(Atomi.AtCode(Z(atom)) / 10000);
    return s >= 1 && s <= CrystalData.nSpecies && s <= kMaxSpecies ? CrystalData.speciesZ(s) : 0;
}

// ---------------------------------------------------------------------------
// Request and model update
// ---------------------------------------------------------------------------

namespace {

// Moves the entries above `gone` of a per-atom column down by one.
template <class Column> void CloseColumn1(Column& c, int32_t gone, int32_t n) {
    if (!c.allocated()) return;
    const int32_t top = std::min<int32_t>(n, static_cast<int32_t>(c.size()));
    for (int32_t i = gone; i < top; ++i) c(Z(i)) = c(Z(i + 1));
}
template <class Column> void CloseColumn2(Column& c, int32_t gone, int32_t n) {
    if (!c.allocated()) return;
    const int32_t top = std::min<int32_t>(n, static_cast<int32_t>(c.cols()));
    for (int32_t i = gone; i < top; ++i)
        for (Z r = 1; r <= c.rows(); ++r) c(r, Z(i)) = c(r, Z(i + 1));
}
void CloseVector(std::vector<int32_t>& v, int32_t gone, int32_t n) {
    const int32_t top = std::min<int32_t>(n, static_cast<int32_t>(v.size()));
    for (int32_t i = gone; i < top; ++i) v[Z(i - 1)] = v[Z(i)];
}
int32_t Renumbered(int32_t a, int32_t gone) { return a > gone ? a - 1 : a; }

// Takes atom `gone` out of the model: its bond to the parent, every atom
// number above it lowered by one in the bonds, the hydrogen codes, the
// work tables and the per-atom columns (all of them, so that no column of
// a later atom is left behind). parent follows its atom.
void DeleteHydrogenAtom(int32_t& parent, int32_t gone) {
    const int32_t n = AtomCount();
    auto& bl = Atomi.AtBondList;
    int32_t nb = std::min(BondCount(), BondRoom());
    for (int32_t b = 1; b <= nb; ++b) {
        if (bl(Z(3 * b - 1)) == parent && bl(Z(3 * b)) == gone) {
            for (int32_t k = 3 * b - 1; k + 3 <= 3 * nb + 1; ++k) bl(Z(k)) = bl(Z(k + 3));
            --nb;
            bl(1) = nb;
            break;
        }
    }
    for (int32_t b = 1; b <= nb; ++b)
        for (int k = 0; k < 2; ++k) bl(Z(3 * b - 1 + k)) = Renumbered(bl(Z(3 * b - 1 + k)), gone);
    const int32_t w = std::min(n, WorkAtoms());
    for (int32_t i = 1; i <= w; ++i) {
        int32_t& code = BondedHydrogenCode(i);
        if (code <= 0) continue;
        if (i == parent && code / 10 == gone) code = code % 10 > 1 ? code - 1 : 0;
        else if (code / 10 > gone) code -= 10;
    }
    // Work tables: atom references, then the rows.
    for (int32_t i = 1; i <= w; ++i) {
        for (int c = 7; c <= 10; ++c) ibtab(i, c) = Renumbered(ibtab(i, c), gone);
        NeighbourTable(1, i) = Renumbered(NeighbourTable(1, i), gone); // entry 2 is the count
        for (int e = 3; e <= 12; ++e) NeighbourTable(e, i) = Renumbered(NeighbourTable(e, i), gone);
    }
    for (auto& image : HydrogenWork.SymmetryImages) image.Source = Renumbered(image.Source, gone);
    CloseColumn1(HydroStuff.HydroInt1, gone, w);
    CloseColumn1(HydroStuff.HydroInt2, gone, w);
    CloseColumn1(HydroStuff.HydroWord3, gone, w);
    CloseColumn1(HydroStuff.HydroRecords, gone, w);
    for (int32_t i = gone; i < w; ++i) {
        for (int c = 1; c <= 10; ++c) {
            ibtab(i, c) = ibtab(i + 1, c);
            NeighbourGeometry(i, c) = NeighbourGeometry(i + 1, c);
        }
        for (int e = 1; e <= 12; ++e) NeighbourTable(e, i) = NeighbourTable(e, i + 1);
    }
    // The model's columns.
    AtomiSet& a = Atomi;
    CloseColumn2(a.AtPosition, gone, n);
    CloseColumn2(a.AtXyzSu, gone, n);
    CloseColumn1(a.AtCode, gone, n);
    CloseColumn1(a.AtLabelNumber, gone, n);
    CloseColumn1(a.AtBiso, gone, n);
    CloseColumn1(a.AtColumn7, gone, n);
    CloseColumn2(a.AtAniso, gone, n);
    CloseColumn2(a.AtColumn10, gone, n);
    CloseColumn2(a.AtColumn11, gone, n);
    CloseColumn1(a.AtColumn26, gone, n);
    CloseColumn1(a.AtSiteFlag, gone, n);
    CloseColumn1(a.AtColumn43, gone, n);
    CloseColumn2(a.AtColumn44, gone, n);
    CloseColumn1(a.AtThermalKind, gone, n);
    CloseColumn1(a.AtOccupancy, gone, n);
    if (a.AtUij.allocated())
        for (int32_t i = gone; i < std::min<int32_t>(n, static_cast<int32_t>(a.AtUij.extent(3))); ++i)
            for (Z r = 1; r <= 3; ++r)
                for (Z c = 1; c <= 3; ++c) a.AtUij(r, c, Z(i)) = a.AtUij(r, c, Z(i + 1));
    for (int32_t i = gone; i < n && i < static_cast<int32_t>(a.AtLabel.size()); ++i) a.AtLabel.Set(Z(i), a.AtLabel.Get(Z(i + 1)));
    auto& hc = HydrogenColumns;
    for (auto* v : {&hc.HydrogenRequest, &hc.HydrogenFlag, &hc.HydrogensToAdd, &hc.ParentAtom, &hc.ibridgl,
                    &hc.AtomicNumber, &hc.SpeciesIndex, &hc.SymmetryCode, &hc.ReferenceNumber, &hc.GroupSize})
        CloseVector(*v, gone, n);
    for (int32_t& p : hc.ParentAtom) p = Renumbered(p, gone);
    for (int32_t& r : hc.ReferenceNumber) r = Renumbered(r, gone);
    // The marker values and labels of the display's model atoms.
    if (Molcom.Exists()) {
        const int32_t top = std::min({n, Display2D.AsymAtomCount, Molcom.MolcomCapacity});
        for (int32_t i = gone; i < top; ++i) {
            Molcom.McRadius(Z(i)) = Molcom.McRadius(Z(i + 1));
            Molcom.McLabel.Set(Z(i), Molcom.McLabel.Get(Z(i + 1)));
            Molcom.McLabelAnchor(1, Z(i)) = Molcom.McLabelAnchor(1, Z(i + 1));
            Molcom.McLabelAnchor(2, Z(i)) = Molcom.McLabelAnchor(2, Z(i + 1));
        }
    }
    AtomCounts.AtomCount = n - 1;
    parent = Renumbered(parent, gone);
}

// Stores the request; atom follows its number when hydrogens before it go.
void StoreRequest(int32_t& atom, int32_t a, int32_t c, int32_t& status) {
    status = 0;
    if (!Ready(atom)) {
        status = 1;
        return;
    }
    if (a == 9) {
        Col(HydrogenColumns.HydrogenRequest, atom) = 99;
        return;
    }
    if (a == 7 || a == 8) return;
    if (c < 0 || HybridisationCoordination(a) - ibtab(atom, 2) < c) {
        status = 1;
        return;
    }
    Col(HydrogenColumns.HydrogenRequest, atom) = 10 * a + c;
    Col(HydrogenColumns.HydrogenFlag, atom) = 1;
    SetParentXHDistance(atom, HydrogenDefaults.DefaultXHDistance);
    const int32_t h = BondedHydrogenCode(atom);
    const int32_t first = h / 10, count = h % 10;
    if (count >= 1 && c != count)
        for (int k = 0; k < count; ++k) DeleteHydrogenAtom(atom, first);
}

std::string Dashes() {
    return " --------------------------------------" + std::string("----------------------------------------");
}

} // namespace

void StoreHydrogenRequest(int32_t atom, int32_t hybridisation, int32_t number, int32_t& status) {
    StoreRequest(atom, hybridisation, number, status);
    SaveHydrogenColumnsToModel();
}

void AddHydrogenAtoms(int32_t& first, int32_t& serial, float occupancy, int32_t parent,
                      const std::vector<Vec3f>& positions) {
    AtomiSet& a = Atomi;
    const int32_t hs = HydrogenSpecies();
    const float status = AtomStatusOf(parent);
    for (const Vec3f& x : positions) {
        const int32_t i = first;
        const Z k = Z(i);
        AtomCounts.AtomCount = std::max(AtomCounts.AtomCount, i);
        HydrogenColumns.Fit(i);
        a.AtPosition(1, k) = x(1);
        a.AtPosition(2, k) = x(2);
        a.AtPosition(3, k) = x(3);
        a.AtPosition(4, k) = 10000.0f; // atomic number x 10000
        a.AtPosition(5, k) = a.AtPosition(5, Z(parent));
        if (a.AtOccupancy.allocated()) a.AtOccupancy(k) = occupancy;
        a.AtBiso(k) = 1.3f * a.AtBiso(Z(parent));
        a.AtLabelNumber(k) = serial;
        std::string number = FormatI(serial, 5);
        number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
        a.AtLabel.Set(k, Padded("H" + number, 16));
        a.AtCode(k) = hs * 10000;
        if (a.AtXyzSu.allocated())
            for (Z r = 1; r <= a.AtXyzSu.rows(); ++r) a.AtXyzSu(r, k) = 0;
        if (a.AtAniso.allocated())
            for (Z r = 1; r <= a.AtAniso.rows(); ++r) a.AtAniso(r, k) = 0;
        if (a.AtThermalKind.allocated()) a.AtThermalKind(k) = 2;
        if (a.AtUij.allocated())
            for (Z r = 1; r <= 3; ++r)
                for (Z c = 1; c <= 3; ++c) a.AtUij(r, c, k) = 0;
        if (a.AtSiteFlag.allocated()) a.AtSiteFlag(k) = 0;
        auto& hc = HydrogenColumns;
        Col(hc.HydrogenRequest, i) = 0;
        Col(hc.HydrogenFlag, i) = 0;
        Col(hc.HydrogensToAdd, i) = 0;
        Col(hc.ParentAtom, i) = parent;
        Col(hc.SymmetryCode, i) = 1555;
        Col(hc.ReferenceNumber, i) = i;
        Col(hc.GroupSize, i) = static_cast<int32_t>(positions.size());
        Col(hc.AtomicNumber, i) = 1;
        Col(hc.SpeciesIndex, i) = hs;
        SetAtomStatusOf(i, status);
        std::string line(a.AtLabel.Get(k).substr(0, 16));
        line = Padded(line, 16);
        for (float v : {x(1), x(2), x(3), a.AtBiso(k), occupancy}) line += FormatF(v, 8, 4);
        line += FormatI(serial, 10);
        WriteListing(line);
        ++first;
        ++serial;
    }
    HydrogenDefaults.NextSerial = serial;
}

int32_t PlaceParentHydrogens() {
    const int32_t n0 = std::min(AtomCount(), WorkAtoms());
    const int32_t cap = Capacity();
    const Mat3f orth = CrystalData.orthMatrix;
    const Mat3f frac = orth.Inverse();
    int32_t failures = 0;
    if (HydrogenSpecies() == 0) {
        ShowMessage("Hydrogens procedure", "No hydrogens in unit cell content.", 8);
        return 0;
    }
    for (int32_t p = 1; p <= n0; ++p) {
        const int32_t g = ibridc(p);
        if (g == 0 || std::abs(g) >= 98 || NeighbourTable(1, p) == 0) continue;
        const int32_t z = AtomicZ(p);
        if (z < 5 || z > 8) continue;
        const int32_t L = Col(HydrogenColumns.HydrogensToAdd, p);
        const int32_t first = BondedHydrogenCode(p) / 10, have = BondedHydrogenCode(p) % 10;
        const int32_t hyb = std::abs(g) / 10, f = std::abs(g) % 10;
        const bool reuse = L >= 1 && have >= L;
        const int32_t savedNext = HydrogenDefaults.NextSerial;
        int32_t serial = first != 0 ? SerialOf(first) : HydrogenDefaults.NextSerial;
        const int32_t n = AtomCount();
        if (!reuse && (n >= cap || n + L > cap || BondCount() + L > BondRoom())) {
            const std::string text = std::string("Not enough room for H-atoms.") +
                                     " Probably error in cell content.Update the content" + " and then reload the project";
            WriteListing(text);
            ShowWarning(text);
            break;
        }
        const char* kind = nullptr;
        int needed = 0;
        if (hyb == 3 && f == 1) kind = "sp3", needed = 3;
        else if (hyb == 3 && f == 2) kind = "sp3", needed = 2;
        else if (hyb == 3 && f == 3) kind = "sp3", needed = 1;
        else if (hyb == 2 && f == 1) kind = "sp2", needed = 2;
        else if (hyb == 2 && f == 2) kind = "sp2", needed = 1;
        else if (hyb == 1 && f == 1) kind = "sp1", needed = 1;
        if (!kind) continue;
        const bool methyl = hyb == 3 && f == 3;
        WriteListing("");
        WriteListing(" Atom " + Label8(AtomiLabel(p)) + FormatI(L, L == 0 && methyl ? 3 : 2) + " " +
                     "H atom(s) calculated in  " + kind + " configuration ");
        const Vec3f xp = Fractional(p);
        const float d = ParentXHDistance(p);
        // Cartesian position of an entry, near the parent (near `near` for
        // the neighbours of a neighbour).
        auto near = [&](int32_t e, const Vec3f& around, Vec3f& out) {
            Vec3f x;
            if (!EntryPosition(e, x)) return false;
            out = orth * (around + Central(x - around));
            return true;
        };
        std::vector<Vec3f> neighbours, references;
        bool served = true, message = false;
        for (int k = 0; k < needed && served; ++k) {
            const int32_t e = NeighbourTable(3 + k, p);
            Vec3f c;
            if (e == 0 || !near(e, xp, c)) served = false;
            else if (needed == 1 && e < 0) served = false, message = true;
            else if (needed >= 2 && AtomStatusOf(SourceOf(e)) <= 0 && hyb == 3) served = false;
            else neighbours.push_back(c);
        }
        if (served && needed == 1) {
            const int32_t a = NeighbourTable(3, p);
            const Vec3f xa = xp + Central(Fractional(a) - xp);
            const int32_t count = NeighbourTable(2, a);
            const int last = methyl ? count + 2 : std::min(count + 3, 12);
            for (int e = 3; e <= last; ++e) {
                const int32_t r = NeighbourTable(e, a);
                if (r == 0) break;
                if (r > 0 && (r == p || (methyl && AtomStatusOf(r) <= 0))) continue;
                Vec3f c;
                if (near(r, xa, c)) references.push_back(c);
                if (hyb == 1) break; // the linear construction only asks for one
            }
            if (references.empty()) served = false;
        }
        if (message) ShowWarning(" Warning : Atom " + Label8(AtomiLabel(p)) + " program can not" + " calculate H positions.");
        std::vector<Vec3f> h;
        if (served && L >= 1) h = AutomaticParentHydrogens(10 * hyb + f, L, orth * xp, neighbours, references, d);
        if (L >= 1 && static_cast<int32_t>(h.size()) < L) {
            // A construction on points that leave a direction undefined
            // (coincident, in one plane or on one line) is reported; a
            // reference search that found only atoms on the X-A line is not.
            bool referenced = needed != 1 || hyb == 1;
            for (const Vec3f& r : references)
                if (!neighbours.empty() && !ReferenceIsCollinear(orth * xp, neighbours[0], r)) referenced = true;
            if (served && referenced) ShowWarning(" The 3 points chosen can not define a plane ");
            ++failures;
            continue;
        }
        for (Vec3f& x : h) x = frac * x;
        int32_t start = reuse ? first : n + 1;
        if (!reuse) {
            auto& bl = Atomi.AtBondList;
            for (int32_t k = 1; k <= L; ++k) {
                const int32_t b = BondCount() + 1;
                bl(Z(3 * b - 1)) = p;
                bl(Z(3 * b)) = n + k;
                bl(Z(3 * b + 1)) = 1;
                bl(1) = b;
            }
        }
        AddHydrogenAtoms(start, serial, Atomi.AtOccupancy.allocated() ? Atomi.AtOccupancy(Z(p)) : 1.0f, p, h);
        if (first != 0) HydrogenDefaults.NextSerial = savedNext;
    }
    return failures;
}

void GenerateHydrogens(int32_t& failing, int32_t atomIn) {
    failing = 0;
    const int32_t p = -atomIn;
    WriteListing(Dashes());
    WriteListing("");
    WriteListing(" Procedure for the Generation of Hydrogen Atom(s)");
    const int32_t n = std::min(AtomCount(), WorkAtoms());
    for (int32_t i = 1; i <= n; ++i) {
        ibridc(i) = 99;
        Col(HydrogenColumns.HydrogensToAdd, i) = 0;
    }
    int32_t last = 0;
    for (int32_t i = 1; i <= n; ++i)
        if (AtomicZ(i) == 1) last = std::max(last, SerialOf(i));
    HydrogenDefaults.NextSerial = std::max(HydrogenDefaults.NextSerial, last + 1);
    if (p >= 1 && p <= n) {
        int32_t g = Request(p);
        if (g == 0 && Col(HydrogenColumns.HydrogenFlag, p) == 1) g = std::abs(ibtab(p, 1));
        if (g == 99 || g <= 0) {
            ibridc(p) = g;
        } else {
            const int32_t h = g % 10;
            if (h == 0) {
                ibridc(p) = 99;
            } else {
                Col(HydrogenColumns.HydrogensToAdd, p) = h;
                const int32_t l = HybridisationCoordination(g / 10) - ibtab(p, 2);
                if (l < h) {
                    ibridc(p) = g;
                    failing = p;
                    return;
                }
                if (h < l) g = 10 * (g / 10) + l;
                if (g >= 51) g = 33;
                ibridc(p) = g;
            }
        }
    }
    bool any = false;
    for (int32_t i = 1; i <= n; ++i)
        if (ibridc(i) != 0 && ibridc(i) <= 33) any = true;
    if (!any) {
        ShowMessage("Automatic Hydrogens procedure", "No atoms suitable for H geometrical calculation", 8);
        return;
    }
    PlaceParentHydrogens();
    // The display's rebuild of the bond table may reset the marker values.
    const int32_t m = AtomCount();
    std::vector<float> saved(Z(std::max(0, m)));
    for (int32_t i = 1; i <= m; ++i) saved[Z(i - 1)] = AtomStatusOf(i);
    BuildBondTable(0);
    for (int32_t i = 1; i <= m; ++i) {
        SetAtomStatusOf(i, saved[Z(i - 1)]);
        if (saved[Z(i - 1)] < -19.9f) Atomi.AtCode(Z(i)) = 0;
    }
    SaveHydrogenColumnsToModel();
    StoreCurrentModel();
    WriteListing(Dashes());
}

int32_t geometriac(int32_t atom, int32_t hybridisation, int32_t number, int32_t listFlag, float distance) {
    HydrogenDefaults.DefaultXHDistance = distance;
    int32_t status = 0;
    if (!HydrogenWork.Prepared || !Ready(atom)) return 1;
    if (listFlag != 0) {
        StoreRequest(atom, hybridisation, number, status);
        SaveHydrogenColumnsToModel();
        return status;
    }
    Col(HydrogenColumns.HydrogenFlag, atom) = 1;
    StoreRequest(atom, hybridisation, number, status);
    if (status >= 1) return status;
    const int32_t r = Request(atom);
    if (r == 99 || r == 30) {
        SaveHydrogenColumnsToModel();
        StoreCurrentModel();
    } else {
        int32_t failing = 0;
        GenerateHydrogens(failing, -atom);
        status = failing;
    }
    if (Display2D.Display2DOn) {
        ResetView2D();
        InitDrawingAtoms(0);
        DrawModel2D(1);
    }
    if (HydrogenProcedureServices.RefreshViewerStructure) HydrogenProcedureServices.RefreshViewerStructure();
    AllocHydroStuff(2);
    HydrogenWork.Prepared = 0;
    return status;
}

} // namespace vek
