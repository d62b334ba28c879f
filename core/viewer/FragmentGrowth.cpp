#include "core/viewer/FragmentGrowth.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/BondSearch.h"
#include "core/model/DofGroups.h"
#include "core/model/FragmentKind.h"
#include "core/model/ImportServices.h"
#include "core/viewer/ContactSearch.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vek {

namespace {

constexpr float kSphereMargin = 4.0f;       // Å
constexpr float kDuplicateDistance = 0.6f;  // Å
float Length(const Vec3f& v) { return std::sqrt(v.dot(v)); }

} // namespace

std::vector<std::vector<int32_t>> ModelFragments(const AtomArray& atoms, const BondArray& bonds) {
    int count = 0;
    DofGroupList groups;
    SetupFragmentDofs(atoms, bonds, count, groups);
    std::vector<std::vector<int32_t>> out;
    for (const DofGroup& g : groups)
        if (!g.atomIndex.empty()) out.push_back(g.atomIndex);
    return out;
}

void GrowFragment(const AtomArray& model, AtomArray& packed, const BondArray& modelBonds, BondArray& packedBonds,
                  std::vector<AtomImage>& images, std::vector<ContactRecord>* hbonds,
                  std::vector<ContactRecord>* contacts, bool keepPack, GrowthRequest growth, bool clearLists) {
    if (model.empty()) {
        packed.clear();
        packedBonds.clear();
        images.clear();
        return;
    }
    if (clearLists) {
        if (hbonds) hbonds->clear();
        if (contacts) contacts->clear();
    }
    const int n = static_cast<int>(model.size());
    if (!keepPack) {
        packed = model;
        packedBonds = modelBonds;
        images.clear();
        for (int i = 1; i <= n; ++i) images.push_back({i, 1, 1555});
    }
    images.resize(packed.size());
    RebuildHBondMasks();
    if (!BondDistanceTable.Allocated()) InitBondDistanceTable();
    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const Mat3f orth = OrthMatrix_AstarX(cell);
    const std::size_t N = packed.size();
    const bool seedMode = growth.Kind == 2;
    if (seedMode && (growth.Seed < 1 || static_cast<std::size_t>(growth.Seed) > N)) return;

    std::vector<Vec3f> xyz(N);
    std::vector<int> z(N), h(N, 1);
    for (std::size_t i = 0; i < N; ++i) {
        xyz[i] = orth * Vec3f(packed[i].X, packed[i].Y, packed[i].Z);
        z[i] = AtomElementNumber(packed[i]);
    }
    // The packed set in Cartesian coordinates for the bond search.
    AtomArray packedCartesian(packed.begin(), packed.end());
    for (std::size_t i = 0; i < N; ++i) SetPosition(packedCartesian[i], xyz[i]);
    if (HBondSettings.HPresent == 1) {
        std::fill(h.begin(), h.end(), 0);
        for (const BondRecord& b : packedBonds) {
            if (b.Atom1 < 1 || b.Atom2 < 1 || static_cast<std::size_t>(b.Atom1) > N || static_cast<std::size_t>(b.Atom2) > N) continue;
            if (z[static_cast<std::size_t>(b.Atom2 - 1)] == 1) ++h[static_cast<std::size_t>(b.Atom1 - 1)];
            if (z[static_cast<std::size_t>(b.Atom1 - 1)] == 1) ++h[static_cast<std::size_t>(b.Atom2 - 1)];
        }
    }
    // Growth sphere and centre.
    Vec3f centre, centreFrac;
    float sphereRadius = 0;
    if (seedMode) {
        const std::size_t s = static_cast<std::size_t>(growth.Seed - 1);
        centre = xyz[s];
        centreFrac = Vec3f(packed[s].X, packed[s].Y, packed[s].Z);
    } else {
        for (std::size_t i = 0; i < N; ++i) {
            centre = centre + xyz[i];
            centreFrac = centreFrac + Vec3f(packed[i].X, packed[i].Y, packed[i].Z);
        }
        centre = centre * (1.0f / static_cast<float>(N));
        centreFrac = centreFrac * (1.0f / static_cast<float>(N));
        for (std::size_t i = 0; i < N; ++i) sphereRadius = std::max(sphereRadius, Length(xyz[i] - centre));
    }
    std::unordered_set<int32_t> codesAtStart;
    for (const AtomImage& im : images) codesAtStart.insert(im.SymCode);

    const auto fragments = ModelFragments(model, modelBonds);
    const int32_t ops = std::max(std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions), 1);
    struct Added {
        std::size_t first, count, fragment;
        Vec3f centroid;
    };
    std::vector<Added> added;
    std::vector<float> fragmentRadius;
    // Images of an extended fragment (a network piece) keep only their
    // atoms that bond to the set.
    std::vector<char> extended;
    for (const auto& f : fragments) {
        AtomArray atoms;
        for (int32_t a : f) atoms.push_back(model[static_cast<std::size_t>(a - 1)]);
        extended.push_back(FragmentIsMolecular(atoms) == 0 ? 1 : 0);
    }
    for (const auto& f : fragments) {
        Vec3f c;
        for (int32_t a : f) c = c + orth * Vec3f(model[static_cast<std::size_t>(a - 1)].X, model[static_cast<std::size_t>(a - 1)].Y, model[static_cast<std::size_t>(a - 1)].Z);
        c = c * (1.0f / static_cast<float>(f.size()));
        float r = 0;
        for (int32_t a : f) r = std::max(r, Length(orth * Vec3f(model[static_cast<std::size_t>(a - 1)].X, model[static_cast<std::size_t>(a - 1)].Y, model[static_cast<std::size_t>(a - 1)].Z) - c));
        fragmentRadius.push_back(r);
    }
    ContactRecord rec;
    for (std::size_t fi = 0; fi < fragments.size(); ++fi) {
        const auto& frag = fragments[fi];
        for (int32_t op = 1; op <= ops; ++op) {
            std::vector<Vec3f> xf;
            Vec3f c;
            for (int32_t a : frag) {
                const AtomRecord& m = model[static_cast<std::size_t>(a - 1)];
                const Vec3f x0(m.X, m.Y, m.Z);
                xf.push_back(SymmetryData.generalPositionCount >= 1 ? ApplyToPosition(SymmetryData.rot(op), SymmetryData.trans(op), x0) : x0);
                c = c + xf.back();
            }
            c = c * (1.0f / static_cast<float>(frag.size()));
            const int32_t t0[3] = {static_cast<int32_t>(std::lround(centreFrac(1) - c(1))),
                                   static_cast<int32_t>(std::lround(centreFrac(2) - c(2))),
                                   static_cast<int32_t>(std::lround(centreFrac(3) - c(3)))};
            for (int tx = -1; tx <= 1; ++tx)
                for (int ty = -1; ty <= 1; ++ty)
                    for (int tz = -1; tz <= 1; ++tz) {
                        const std::array<int32_t, 3> t{t0[0] + tx, t0[1] + ty, t0[2] + tz};
                        const int32_t code = SymmetryCode(op, t);
                        if (code == 1555) continue;
                        if (!seedMode && codesAtStart.count(code)) continue;
                        const std::size_t m = frag.size();
                        std::vector<Vec3f> cf(m), cc(m);
                        Vec3f cent;
                        for (std::size_t i = 0; i < m; ++i) {
                            cf[i] = Vec3f(xf[i](1) + static_cast<float>(t[0]), xf[i](2) + static_cast<float>(t[1]), xf[i](3) + static_cast<float>(t[2]));
                            cc[i] = orth * cf[i];
                            cent = cent + cc[i];
                        }
                        cent = cent * (1.0f / static_cast<float>(m));
                        if (Length(cent - centre) > fragmentRadius[fi] + sphereRadius + kSphereMargin) continue;
                        auto zOf = [&](std::size_t i) { return z[static_cast<std::size_t>(frag[i] - 1)]; };
                        // Connecting bonds (candidate atom, packed atom).
                        std::vector<std::pair<std::size_t, std::size_t>> links;
                        {
                            AtomArray candidate;
                            for (std::size_t i = 0; i < m; ++i) {
                                candidate.push_back(model[static_cast<std::size_t>(frag[i] - 1)]);
                                SetPosition(candidate.back(), cc[i]);
                            }
                            BondArray found;
                            if (seedMode) {
                                const std::size_t s = static_cast<std::size_t>(growth.Seed - 1);
                                BondsBetweenAtomSets(candidate, AtomArray{packedCartesian[s]}, found);
                                for (const BondRecord& b : found) links.push_back({static_cast<std::size_t>(b.Atom1 - 1), s});
                            } else {
                                BondsBetweenAtomSets(candidate, packedCartesian, found);
                                for (const BondRecord& b : found)
                                    links.push_back({static_cast<std::size_t>(b.Atom1 - 1), static_cast<std::size_t>(b.Atom2 - 1)});
                            }
                        }
                        if (seedMode && links.empty()) continue;
                        std::vector<ContactRecord> hb, sc;
                        if (hbonds || contacts)
                            for (std::size_t i = 0; i < m; ++i)
                                for (std::size_t j = 0; j < N; ++j) {
                                    const auto ii = static_cast<int32_t>(i + 1), jj = static_cast<int32_t>(j + 1);
                                    bool isHb = false;
                                    if (hbonds) {
                                        TestHBond(ii, jj, cc[i], xyz[j], zOf(i), z[j], h[static_cast<std::size_t>(frag[i] - 1)], h[j], rec);
                                        if (rec.Atom1 > 0) hb.push_back(rec), isHb = true;
                                    }
                                    if (!isHb && contacts) {
                                        TestShortContact(ii, jj, cc[i], xyz[j], zOf(i), z[j], rec);
                                        if (rec.Atom1 > 0) sc.push_back(rec);
                                    }
                                }
                        if (links.empty() && hb.empty() && sc.empty()) continue;
                        // An extended fragment's image is trimmed to its
                        // connecting atoms; contacts of the atoms it loses go.
                        std::vector<char> inImage(m, 1);
                        if (extended[fi] && !links.empty()) {
                            std::fill(inImage.begin(), inImage.end(), 0);
                            for (const auto& link : links) inImage[link.first] = 1;
                            auto lost = [&](const ContactRecord& r) { return !inImage[static_cast<std::size_t>(r.Atom1 - 1)]; };
                            hb.erase(std::remove_if(hb.begin(), hb.end(), lost), hb.end());
                            sc.erase(std::remove_if(sc.begin(), sc.end(), lost), sc.end());
                        }
                        const std::size_t trimmed = static_cast<std::size_t>(std::count(inImage.begin(), inImage.end(), 0));
                        // Duplicates: an atom within 0.6 Å of a packed image of the same model atom.
                        std::vector<int32_t> keep(m, 0);
                        std::size_t dup = 0;
                        for (std::size_t i = 0; i < m; ++i) {
                            if (!inImage[i]) continue;
                            keep[i] = static_cast<int32_t>(i + 1);
                            for (std::size_t j = 0; j < packed.size(); ++j) {
                                if (images[j].AtomNumber != frag[i]) continue;
                                const Vec3f d = orth * (cf[i] - Vec3f(packed[j].X, packed[j].Y, packed[j].Z));
                                if (d.dot(d) < kDuplicateDistance * kDuplicateDistance) {
                                    keep[i] = 0;
                                    ++dup;
                                    break;
                                }
                            }
                        }
                        if (dup + trimmed == m) continue;
                        // New numbering of the kept candidate atoms.
                        std::vector<int32_t> newNumber(m, 0);
                        const auto base = static_cast<int32_t>(packed.size());
                        int32_t next = 0;
                        for (std::size_t i = 0; i < m; ++i)
                            if (keep[i]) newNumber[i] = base + ++next;
                        std::vector<BondRecord> linkBonds;
                        for (const auto& [i, j] : links)
                            if (newNumber[i]) linkBonds.push_back(MakeBond(newNumber[i], static_cast<int32_t>(j + 1), 0.0f, 1));
                        if (dup > 0 && linkBonds.empty()) continue;
                        if (dup == 0) {
                            for (ContactRecord r : hb) {
                                r.Atom1 = newNumber[static_cast<std::size_t>(r.Atom1 - 1)];
                                if (hbonds) hbonds->push_back(r);
                            }
                            for (ContactRecord r : sc) {
                                r.Atom1 = newNumber[static_cast<std::size_t>(r.Atom1 - 1)];
                                if (contacts) contacts->push_back(r);
                            }
                        }
                        const std::size_t first = packed.size();
                        for (std::size_t i = 0; i < m; ++i) {
                            if (!keep[i]) continue;
                            AtomRecord a = model[static_cast<std::size_t>(frag[i] - 1)];
                            a.X = cf[i](1);
                            a.Y = cf[i](2);
                            a.Z = cf[i](3);
                            packed.push_back(a);
                            images.push_back({frag[i], op, code});
                        }
                        // The image's own bonds: the model bonds inside the fragment.
                        for (const BondRecord& b : modelBonds) {
                            const auto p1 = std::find(frag.begin(), frag.end(), b.Atom1), p2 = std::find(frag.begin(), frag.end(), b.Atom2);
                            if (p1 == frag.end() || p2 == frag.end()) continue;
                            const int32_t a1 = newNumber[static_cast<std::size_t>(p1 - frag.begin())], a2 = newNumber[static_cast<std::size_t>(p2 - frag.begin())];
                            if (a1 && a2) packedBonds.push_back(MakeBond(a1, a2, b.Length, b.Flag));
                        }
                        packedBonds.insert(packedBonds.end(), linkBonds.begin(), linkBonds.end());
                        added.push_back({first, packed.size() - first, fi, cent});
                    }
        }
    }
    // Bonds between the images added in this call.
    for (std::size_t a = 0; a < added.size(); ++a)
        for (std::size_t b = a + 1; b < added.size(); ++b) {
            if (Length(added[a].centroid - added[b].centroid) > fragmentRadius[added[a].fragment] + fragmentRadius[added[b].fragment] + kSphereMargin) continue;
            for (std::size_t i = added[a].first; i < added[a].first + added[a].count; ++i)
                for (std::size_t j = added[b].first; j < added[b].first + added[b].count; ++j) {
                    const Vec3f pi = orth * Vec3f(packed[i].X, packed[i].Y, packed[i].Z);
                    const Vec3f pj = orth * Vec3f(packed[j].X, packed[j].Y, packed[j].Z);
                    if (TestBond(static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1), pi, pj, AtomicNumberOf(packed[i]),
                                 AtomicNumberOf(packed[j]), 0, 0).Atom1 > 0)
                        packedBonds.push_back(MakeBond(static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1), 0.0f, 1));
                }
        }
}

} // namespace vek
