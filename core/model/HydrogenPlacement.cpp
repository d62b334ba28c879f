#include "core/model/HydrogenPlacement.h"

#include "core/model/BondOrders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

#include "core/crystal/CellContents.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/AtomLabels.h"
#include "core/model/BondArrays.h"
#include "core/model/Growth.h"
#include "core/model/HydrogenGeometry.h"
#include "core/model/LabelNumbering.h"
#include "core/model/ChemicalIdentity.h"
#include "core/model/SymmetryImages.h"
#include "core/util/Text.h"

namespace vek {

void HydrogenNameTables::Reset() {
    Used.fill(0);
    LastLetter.fill(64);
}

int ReduceHydrogenLabelNumber(int k) {
    if (k <= 10000)
        return k;
    const float e = std::round(std::log10(static_cast<float>(k) / 10000.0f));
    int divisor = 1;
    for (int i = 0; i < static_cast<int>(e); ++i)
        divisor *= 10;
    k /= divisor;
    if (k > 10000)
        k /= 10;
    return k;
}

void NameHydrogen(AtomRecord& atom, int& number, HydrogenNameTables& tables, bool alwaysLetter) {
    number = ReduceHydrogenLabelNumber(number);
    const int k = std::max(number, -1);
    std::string label = k < 0 ? "H" : "H" + std::to_string(k);
    if (!alwaysLetter && tables.UsedOf(k) == 0) {
        tables.UsedOf(k) = 1;
    } else {
        label += static_cast<char>(++tables.LastLetterOf(k));
    }
    atom.Label = Padded(label, 16);
}

namespace {

HydrogenBondAcceptorSearch& AcceptorSearch() {
    static HydrogenBondAcceptorSearch search;
    return search;
}

// Per type code: hydrogens made, the length code of the X-H distance and
// the factor on the parent's displacement factor. The length code is the
// group's own entry of the placement table, so a carbon parent gets the
// riding distances of its hybridisation: methyl 0.969 Å, methylene and
// methine 0.98 Å, acetylenic, aromatic and terminal =CH2 0.93 Å.
struct HydrogenGroup {
    int count, lengthCode;
    float bFactor;
};

bool GroupOf(int code, HydrogenGroup& g) {
    switch (code) {
    case 1: g = {3, 1, 1.5f}; return true;
    case 2: g = {2, 2, 1.2f}; return true;
    case 3: g = {1, 3, 1.2f}; return true;
    case 4: g = {1, 4, 1.2f}; return true;
    case 5: g = {1, 5, 1.2f}; return true;
    case 6: g = {2, 6, 1.2f}; return true;
    case 7: g = {1, 7, 1.2f}; return true;
    case 11: g = {1, 8, 1.2f}; return true;
    default: return false;
    }
}

// The hydrogen positions (Cartesian) of parent x, or none when it does
// not fit its code.
std::vector<Vec3f> Construct(int code, int32_t x, const AtomArray& cart, const NeighbourListArray& lists,
                             float d, const Vec3f* acceptor) {
    const CellRecord unused;
    int failed = 1;
    std::vector<Vec3f> out;
    const int count = lists[static_cast<std::size_t>(x - 1)].Count;
    switch (code) {
    case 1:
    case 2: {
        AtomArray hs;
        BondArray hb;
        if (code == 1)
            PlaceMethylHydrogens(x, hs, hb, cart, lists, d, unused, true, failed);
        else
            PlaceMethyleneHydrogens(x, hs, hb, cart, lists, d, unused, true, failed);
        if (failed == 0)
            for (int j = 0; j < (code == 1 ? 3 : 2); ++j)
                out.push_back(PositionOf(hs[static_cast<std::size_t>(j)]));
        break;
    }
    case 3:
    case 4:
    case 5: {
        AtomRecord h;
        BondRecord b;
        if (code == 3)
            PlaceTertiaryHydrogen(x, h, b, cart, lists, d, unused, true, failed);
        else if (code == 4)
            PlaceLinearHydrogen(x, h, b, cart, lists, d, unused, true, failed);
        else
            PlacePlanarHydrogen(x, h, b, cart, lists, d, unused, true, failed);
        if (failed == 0)
            out.push_back(PositionOf(h));
        break;
    }
    case 6: {
        Vec3f h1, h2;
        if (count == 1 && PlaceTerminalMethyleneHydrogens(x, cart, lists, d, h1, h2))
            out = {h1, h2};
        break;
    }
    case 7: {
        Vec3f h;
        if (count == 1 && PlaceHydroxylHydrogen(x, cart, lists, d, acceptor, h))
            out = {h};
        break;
    }
    case 11: {
        Vec3f h;
        if ((count == 4 || count == 5) && PlaceBoronCageHydrogen(x, cart, lists, d, h))
            out = {h};
        break;
    }
    default:
        break;
    }
    return out;
}

// The names the model's hydrogens already hold.
void FillNameTables(const AtomArray& atoms, HydrogenNameTables& tables) {
    tables.Reset();
    for (const AtomRecord& a : atoms) {
        if (AtomicNumberOf(a) != 1)
            continue;
        int k = 0, error = 0;
        char suffix = ' ';
        SplitAtomLabel(a.Label, nullptr, k, error, &suffix);
        // A hydrogen without a number reserves the name a parent without
        // a number would give first (H).
        k = error != 0 ? -1 : std::max(ReduceHydrogenLabelNumber(k), -1);
        if (std::isalpha(static_cast<unsigned char>(suffix)))
            tables.LastLetterOf(k) = std::max<int32_t>(
                tables.LastLetterOf(k), std::toupper(static_cast<unsigned char>(suffix)));
        else
            tables.UsedOf(k) = 1;
    }
}

// Adds hydrogen to the cell content when it has none; the species are
// renumbered by atomic number, so the model's species codes follow.
void EnsureHydrogenSpecies(AtomArray& atoms, int added) {
    ContentList content;
    CellContentFromCommon(content);
    if (FindContentEntry(content, 1) > 0)
        return;
    std::vector<int> z(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i)
        z[i] = AtomicNumberOf(atoms[i]);
    const float count =
        static_cast<float>(added) * static_cast<float>(std::max(1, SymmetryData.generalPositionCount));
    AddContentEntry(content, 1, &count);
    CellContentToCommon(content);
    const std::vector<int32_t> codes = SpeciesCodesFromAtomicNumbers(z);
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (z[i] > 0)
            atoms[i].SpeciesCode = codes[i];
}

} // namespace

void SetHydrogenBondAcceptorSearch(HydrogenBondAcceptorSearch search) { AcceptorSearch() = std::move(search); }

void PlaceHydrogens(AtomArray& atoms, BondArray& bonds, const CellRecord& cell,
                    const std::vector<int32_t>* list, const int* typeCode, int& failures) {
    failures = 0;
    const int n = CountAtoms(atoms);
    if (n == 0 || std::none_of(atoms.begin(), atoms.end(),
                               [](const AtomRecord& a) { return AtomicNumberOf(a) == 6; }))
        return;
    HydrogenNameTables tables;
    FillNameTables(atoms, tables);
    std::vector<int32_t> parents;
    if (list != nullptr) {
        parents = *list;
    } else {
        parents.resize(static_cast<std::size_t>(n));
        std::iota(parents.begin(), parents.end(), 1);
    }

    // The model completed by the images bonded to it, so that a parent at
    // the edge of the asymmetric unit sees all its neighbours.
    AtomArray grown = atoms;
    BondArray grownBonds = bonds;
    AtomImageArray images;
    InitSymmetryAtomList(images, n);
    GrowBySymmetry(atoms, cell, grown, images, grownBonds);
    // The type codes read the bond orders of the grown copy.
    if (typeCode == nullptr) AssignBondOrders(grown, grownBonds);
    AtomArray cart = grown;
    for (AtomRecord& a : cart)
        SetPosition(a, cell.orthMatrix * PositionOf(a));
    NeighbourListArray lists;
    ConnectivityFromBonds(CountAtoms(grown), grownBonds, lists);

    AtomArray newAtoms;
    BondArray newBonds;
    std::vector<int32_t> key(static_cast<std::size_t>(n));
    std::iota(key.begin(), key.end(), 1);
    for (const int32_t x : parents) {
        const AtomRecord& parent = atoms[static_cast<std::size_t>(x - 1)];
        const int code = typeCode != nullptr ? *typeCode : HydrogenTypeCode(cart, grownBonds, x);
        HydrogenGroup g{};
        if (!GroupOf(code, g)) {
            ++failures;
            continue;
        }
        const float d = XHDistance(grown[static_cast<std::size_t>(x - 1)], g.lengthCode);
        // A hydroxyl hydrogen points at the nearest acceptor of a hydrogen
        // bond, searched among the model's own atoms and their images.
        Vec3f acceptor;
        bool haveAcceptor = false;
        if (code == 7 && AcceptorSearch()) {
            Vec3f frac;
            haveAcceptor = AcceptorSearch()(atoms, bonds, x, frac);
            if (haveAcceptor) acceptor = cell.orthMatrix * frac;
        }
        const std::vector<Vec3f> hs = Construct(code, x, cart, lists, d, haveAcceptor ? &acceptor : nullptr);
        if (hs.empty()) {
            ++failures;
            continue;
        }
        const int k = static_cast<int>(hs.size());
        const int32_t z = AtomicNumberOf(parent);
        const int32_t parentKey = key[static_cast<std::size_t>(x - 1)];
        for (int32_t& other : key)
            if (other > parentKey)
                other += k;
        for (int j = 1; j <= k; ++j) {
            AtomRecord h;
            SetPosition(h, cell.fracMatrix * hs[static_cast<std::size_t>(j - 1)]);
            h.Biso = parent.Biso * g.bFactor;
            // A parent without species gives a consistent hydrogen value.
            h.ZCode = z > 0 ? parent.ZCode / static_cast<float>(z) : 10000.0f;
            int number = AtomLabelNumber(grown[static_cast<std::size_t>(x - 1)]);
            NameHydrogen(h, number, tables, code == 6);
            newAtoms.push_back(h);
            newBonds.push_back(MakeBond(x, n + CountAtoms(newAtoms), d));
            key.push_back(parentKey + j);
        }
    }
    const int h = CountAtoms(newAtoms);
    if (h == 0)
        return;

    EnsureHydrogenSpecies(atoms, h);
    const int32_t hydrogenSpecies = SpeciesCodesFromAtomicNumbers({1})[0];
    for (AtomRecord& a : newAtoms)
        a.SpeciesCode = hydrogenSpecies;
    atoms.insert(atoms.end(), newAtoms.begin(), newAtoms.end());
    // Order by key: each parent followed by its hydrogens.
    std::vector<int32_t> order(static_cast<std::size_t>(n + h));
    std::iota(order.begin(), order.end(), 1);
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return key[static_cast<std::size_t>(a - 1)] < key[static_cast<std::size_t>(b - 1)];
    });
    AtomArray sorted(static_cast<std::size_t>(n + h));
    std::vector<int32_t> map(static_cast<std::size_t>(n + h + 1), 0);
    for (int j = 1; j <= n + h; ++j) {
        const int32_t old = order[static_cast<std::size_t>(j - 1)];
        sorted[static_cast<std::size_t>(j - 1)] = atoms[static_cast<std::size_t>(old - 1)];
        map[static_cast<std::size_t>(old)] = j;
    }
    atoms = std::move(sorted);
    bonds.insert(bonds.end(), newBonds.begin(), newBonds.end());
    RemapBondAtoms(bonds, map);
}

} // namespace vek
