// Deleting atoms.
#include "core/model/AtomDeletion.h"

#include "core/model/BondArrays.h"

#include <algorithm>
#include <set>

namespace vek {

void DeleteFlaggedAtoms(AtomArray& atoms, const std::vector<int32_t>& flags, int32_t v, BondArray* bonds,
                        std::vector<int32_t>* map) {
    const std::size_t n = atoms.size();
    const std::size_t flagged = static_cast<std::size_t>(
        std::count(flags.begin(), flags.begin() + static_cast<std::ptrdiff_t>(std::min(n, flags.size())), v));
    if (flagged == 0) {
        if (map)
            for (std::size_t k = 0; k < map->size(); ++k) (*map)[k] = static_cast<int32_t>(k + 1);
        return;
    }
    std::vector<int32_t> newNumber(n, 0), deleted;
    AtomArray kept;
    for (std::size_t k = 0; k < n; ++k) {
        if (k < flags.size() && flags[k] == v) {
            deleted.push_back(static_cast<int32_t>(k + 1));
            continue;
        }
        kept.push_back(atoms[k]);
        newNumber[k] = static_cast<int32_t>(kept.size());
    }
    std::copy(kept.begin(), kept.end(), atoms.begin());
    ResizeAtomArray(atoms, static_cast<int>(kept.size()));
    if (bonds) PruneBonds(*bonds, deleted, true);
    if (map) {
        if (map->size() < n) map->resize(n);
        std::copy(newNumber.begin(), newNumber.end(), map->begin());
    }
}

namespace {
std::vector<int32_t> SpeciesFlags(const AtomArray& atoms) {
    std::vector<int32_t> f;
    f.reserve(atoms.size());
    for (const AtomRecord& a : atoms) f.push_back(a.SpeciesCode);
    return f;
}
} // namespace

void DeleteListedAtoms(AtomArray& atoms, BondArray& bonds, const std::vector<int32_t>& list, std::vector<int32_t>* map,
                       bool keepListed) {
    const std::set<int32_t> listed(list.begin(), list.end());
    for (std::size_t k = 0; k < atoms.size(); ++k)
        if (listed.count(static_cast<int32_t>(k + 1)) != (keepListed ? 1u : 0u)) atoms[k].SpeciesCode = kDeleteMark;
    if (map) map->assign(atoms.size(), 0);
    DeleteFlaggedAtoms(atoms, SpeciesFlags(atoms), kDeleteMark, &bonds, map);
}

void DeleteAtomsWithImages(AtomArray& a, AtomArray& b, BondArray& bondsA, BondArray& bondsB, AtomImageArray& images,
                           const std::vector<int32_t>& selection, std::vector<int32_t>& map) {
    map.clear();
    std::set<int32_t> gone;
    for (int32_t s : selection) {
        if (s < 1 || static_cast<std::size_t>(s) > images.size()) continue;
        const int32_t u = images[static_cast<std::size_t>(s - 1)].AtomNumber;
        if (u < 1 || static_cast<std::size_t>(u) > a.size()) continue;
        a[static_cast<std::size_t>(u - 1)].SpeciesCode = kDeleteMark;
        gone.insert(u);
    }
    for (std::size_t j = 0; j < b.size() && j < images.size(); ++j)
        if (gone.count(images[j].AtomNumber)) b[j].SpeciesCode = kDeleteMark;
    // The image list renumbered to the compacted A, without the marked atoms'.
    std::vector<int32_t> newNumber(a.size() + 1, 0);
    int32_t next = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].SpeciesCode != kDeleteMark) newNumber[k + 1] = ++next;
    std::vector<AtomImage> kept;
    for (const AtomImage& e : images) {
        const bool inA = e.AtomNumber >= 1 && static_cast<std::size_t>(e.AtomNumber) <= a.size();
        if (inA && a[static_cast<std::size_t>(e.AtomNumber - 1)].SpeciesCode == kDeleteMark) continue;
        kept.push_back({inA ? newNumber[static_cast<std::size_t>(e.AtomNumber)] : e.AtomNumber, e.OperatorNumber, e.SymCode});
    }
    ResizeAtomImageArray(images, static_cast<int>(kept.size()), false);
    if (kept.empty()) ResizeAtomImageArray(images, -1);
    std::copy(kept.begin(), kept.end(), images.begin());
    map.assign(b.size(), 0);
    DeleteFlaggedAtoms(b, SpeciesFlags(b), kDeleteMark, &bondsB, &map);
    DeleteFlaggedAtoms(a, SpeciesFlags(a), kDeleteMark, &bondsA);
}

} // namespace vek
