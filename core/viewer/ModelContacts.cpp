#include "core/viewer/ModelContacts.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/UnitCell.h"
#include "core/model/ImportServices.h"
#include "core/viewer/ContactSearch.h"
#include "core/viewer/FragmentGrowth.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace vek {

namespace {

bool IsDonor(int z) { return z >= 0 && z <= 111 && HBondMasks.DonorMask[static_cast<std::size_t>(z)] == 1; }
bool IsAcceptor(int z) { return z >= 0 && z <= 111 && HBondMasks.AcceptorMask[static_cast<std::size_t>(z)] == 1; }

bool HasPair(const std::vector<ContactRecord>& list, int32_t a, int32_t b) {
    return std::any_of(list.begin(), list.end(), [&](const ContactRecord& r) {
        return (r.Atom1 == a && r.Atom2 == b) || (r.Atom1 == b && r.Atom2 == a);
    });
}

// Each pair of model atoms onto every pair of packed atoms that are their
// images under one symmetry code.
void MapBondsToImages(const std::vector<ContactRecord>& pairs, const std::vector<AtomImage>& images,
                      std::vector<ContactRecord>& out) {
    for (const ContactRecord& p : pairs)
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (images[i].AtomNumber != p.Atom1) continue;
            for (std::size_t j = 0; j < images.size(); ++j)
                if (images[j].AtomNumber == p.Atom2 && images[j].SymCode == images[i].SymCode)
                    out.push_back({static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1), p.Length, 0.3f, 0});
        }
}

void AddIntraHBonds(const AtomArray& atoms, const BondArray& bonds, const std::vector<AtomImage>& images,
                    std::vector<ContactRecord>& hbonds, bool checkDuplicates) {
    std::vector<ContactRecord> intra, mapped;
    FindIntraHBonds(atoms, bonds, intra);
    MapBondsToImages(intra, images, mapped);
    for (const ContactRecord& r : mapped)
        if (!checkDuplicates || !HasPair(hbonds, r.Atom1, r.Atom2)) hbonds.push_back(r);
}

// Hanging contacts whose image atom became bonded in the grown set.
void ClearBondedHanging(std::vector<ContactRecord>& list, const BondArray& packedBonds) {
    for (ContactRecord& r : list)
        if (r.Flag == 1 && std::any_of(packedBonds.begin(), packedBonds.end(), [&](const BondRecord& b) {
                return b.Atom1 == r.Atom2 || b.Atom2 == r.Atom2;
            }))
            r.Flag = 0;
}

std::vector<int32_t> SeedAndNewAtoms(int32_t seed, std::size_t from, std::size_t to) {
    std::vector<int32_t> partners{seed};
    for (std::size_t i = from + 1; i <= to; ++i) partners.push_back(static_cast<int32_t>(i));
    return partners;
}

void SearchContactsAndHBonds(const AtomArray& atoms, const BondArray& bonds, std::vector<ContactRecord>& hbonds,
                             std::vector<ContactRecord>& contacts, AtomArray& packed, BondArray& packedBonds,
                             std::vector<AtomImage>& images, bool keepPack, GrowthRequest growth, bool withHBonds) {
    std::vector<ContactRecord>* hb = withHBonds ? &hbonds : nullptr;
    if (growth.Kind == 2) {
        const std::size_t m = packed.size();
        GrowFragment(atoms, packed, bonds, packedBonds, images, hb, &contacts, true, growth, false);
        if (packed.size() > m) {
            const std::vector<int32_t> partners = SeedAndNewAtoms(growth.Seed, m, packed.size());
            FindContactsAndHBonds(atoms, packed, bonds, packedBonds, images, contacts, hbonds, withHBonds, true, &partners);
            if (withHBonds) ClearBondedHanging(hbonds, packedBonds);
            ClearBondedHanging(contacts, packedBonds);
        }
    } else if (growth.Kind == 1) {
        GrowFragment(atoms, packed, bonds, packedBonds, images, hb, &contacts, keepPack, growth, true);
        FindContactsAndHBonds(atoms, packed, bonds, packedBonds, images, contacts, hbonds, withHBonds, true);
    } else {
        FindContactsAndHBonds(atoms, packed, bonds, packedBonds, images, contacts, hbonds, withHBonds, keepPack);
    }
}

} // namespace

int BondSeparation(int32_t a, int32_t b, const BondArray& bonds, int atomCount) {
    if (a < 1 || b < 1 || a > atomCount || b > atomCount || a == b) return 0;
    std::vector<std::vector<int32_t>> next(static_cast<std::size_t>(atomCount) + 1);
    for (const BondRecord& r : bonds) {
        if (r.Atom1 < 1 || r.Atom2 < 1 || r.Atom1 > atomCount || r.Atom2 > atomCount) continue;
        next[static_cast<std::size_t>(r.Atom1)].push_back(r.Atom2);
        next[static_cast<std::size_t>(r.Atom2)].push_back(r.Atom1);
    }
    std::vector<int> depth(static_cast<std::size_t>(atomCount) + 1, -1);
    std::deque<int32_t> queue{a};
    depth[static_cast<std::size_t>(a)] = 0;
    while (!queue.empty()) {
        const int32_t v = queue.front();
        queue.pop_front();
        for (int32_t w : next[static_cast<std::size_t>(v)]) {
            if (depth[static_cast<std::size_t>(w)] >= 0) continue;
            depth[static_cast<std::size_t>(w)] = depth[static_cast<std::size_t>(v)] + 1;
            if (w == b) return depth[static_cast<std::size_t>(w)];
            queue.push_back(w);
        }
    }
    return 0;
}

void FindIntraHBonds(const AtomArray& atoms, const BondArray& bonds, std::vector<ContactRecord>& out) {
    const auto n = static_cast<int32_t>(atoms.size());
    if (n < 1) return;
    RebuildHBondMasks();
    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const Mat3f orth = OrthMatrix_AstarX(cell);
    std::vector<Vec3f> xyz;
    std::vector<int> z, h(atoms.size(), HBondSettings.HPresent == 1 ? 0 : 1);
    for (const AtomRecord& a : atoms) {
        xyz.push_back(orth * Vec3f(a.X, a.Y, a.Z));
        z.push_back(AtomElementNumber(a));
    }
    if (HBondSettings.HPresent == 1)
        for (const BondRecord& b : bonds) {
            if (b.Atom1 < 1 || b.Atom2 < 1 || b.Atom1 > n || b.Atom2 > n) continue;
            if (z[static_cast<std::size_t>(b.Atom2 - 1)] == 1) ++h[static_cast<std::size_t>(b.Atom1 - 1)];
            if (z[static_cast<std::size_t>(b.Atom1 - 1)] == 1) ++h[static_cast<std::size_t>(b.Atom2 - 1)];
        }
    // Every pair is kept: the lists grow with what is found.
    for (int32_t i = 1; i < n; ++i) {
        const int zi = z[static_cast<std::size_t>(i - 1)];
        if (!IsDonor(zi) && !IsAcceptor(zi)) continue;
        for (int32_t j = i + 1; j <= n; ++j) {
            const int zj = z[static_cast<std::size_t>(j - 1)];
            int32_t donor = 0, acceptor = 0;
            if (IsDonor(zi) && IsAcceptor(zj)) donor = i, acceptor = j;
            else if (IsDonor(zj) && IsAcceptor(zi)) donor = j, acceptor = i;
            else continue;
            if (HBondSettings.HPresent == 1 && !((IsDonor(zi) && h[static_cast<std::size_t>(i - 1)] > 0) ||
                                                 (IsDonor(zj) && h[static_cast<std::size_t>(j - 1)] > 0)))
                continue;
            const float s = ElementRadius(zi) + ElementRadius(zj);
            const Vec3f dv = xyz[static_cast<std::size_t>(i - 1)] - xyz[static_cast<std::size_t>(j - 1)];
            const float d = std::sqrt(dv.dot(dv));
            if (!(d > s + HBondSettings.TolMin && d < s + HBondSettings.TolMax && d >= 0.001f)) continue;
            const int sep = BondSeparation(i, j, bonds, n);
            if (sep > 0 && sep <= HBondSettings.NMinBond) continue;
            if (!HasPair(out, donor, acceptor)) out.push_back({donor, acceptor, d, 0.3f, 0});
        }
    }
}

void UpdateModelContacts(const AtomArray& atoms, const BondArray& bonds, std::vector<ContactRecord>& hbonds,
                         std::vector<ContactRecord>& contacts, AtomArray& packed, BondArray& packedBonds,
                         std::vector<AtomImage>& images, bool keepPack, GrowthRequest growth, bool showHBonds,
                         bool showContacts) {
    if (showHBonds && showContacts) {
        SearchContactsAndHBonds(atoms, bonds, hbonds, contacts, packed, packedBonds, images, keepPack, growth, true);
        if (HBondSettings.Intra == 1) AddIntraHBonds(atoms, bonds, images, hbonds, false);
    } else if (showHBonds) {
        bool checkDuplicates = false;
        if (HBondSettings.Inter == 1) {
            if (growth.Kind == 2) {
                const std::size_t m = packed.size();
                GrowFragment(atoms, packed, bonds, packedBonds, images, &hbonds, nullptr, true, growth, false);
                if (packed.size() > m) {
                    const std::vector<int32_t> partners = SeedAndNewAtoms(growth.Seed, m, packed.size());
                    FindHBonds(atoms, packed, bonds, packedBonds, images, hbonds, true, &partners);
                    ClearBondedHanging(hbonds, packedBonds);
                }
                checkDuplicates = true;
            } else if (growth.Kind == 1) {
                GrowFragment(atoms, packed, bonds, packedBonds, images, &hbonds, nullptr, keepPack, growth, true);
                FindHBonds(atoms, packed, bonds, packedBonds, images, hbonds, true);
                checkDuplicates = true;
            } else {
                FindHBonds(atoms, packed, bonds, packedBonds, images, hbonds, keepPack);
            }
        } else {
            packed = atoms;
            packedBonds = bonds;
            images.clear();
            for (std::size_t i = 1; i <= atoms.size(); ++i) images.push_back({static_cast<int32_t>(i), 1, 1555});
            hbonds.clear();
        }
        if (HBondSettings.Intra == 1) AddIntraHBonds(atoms, bonds, images, hbonds, checkDuplicates);
    } else if (showContacts) {
        SearchContactsAndHBonds(atoms, bonds, hbonds, contacts, packed, packedBonds, images, keepPack, growth, false);
    }
}

} // namespace vek
