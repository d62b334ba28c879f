#include "gui/viewer/ViewerModel.h"

#include "gui/services/Tables.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace vek {

std::array<ViewerModel, 5> ViewerModels;
ViewerDefaultsBlock ViewerDefaults;

namespace {
void LoadDefaultColours(ViewerModel& m) {
    for (int i = 0; i < 358; ++i) m.colourTable[static_cast<std::size_t>(i)] = ColourForIndex(i);
    m.colourTable[356] = {0.7f, 0.7f, 0.7f, 1.0f};
    for (auto& c : m.colourTable)
        if (c[3] == 0) c[3] = 1;
}
} // namespace

ViewerModel InitModel() {
    ViewerModel m;
    LoadDefaultColours(m);
    m.style = std::max(ViewerDefaults.newModelStyle, 0);
    m.colourMode = std::max(ViewerDefaults.newModelColourMode, 0);
    m.labelAll = ViewerDefaults.labels > 0;
    m.packed = ViewerDefaults.symmetry == 1;
    return m;
}

void ToggleAtomSelection(ViewerModel& m, int atom) {
    if (atom < 0 || atom >= static_cast<int>(m.atoms.size())) return;
    ViewerAtom& a = m.atoms[static_cast<std::size_t>(atom)];
    a.selected = !a.selected;
    if (a.selected) {
        m.selectedAtoms.push_back(atom + 1);
    } else {
        auto it = std::find(m.selectedAtoms.begin(), m.selectedAtoms.end(), atom + 1);
        if (it != m.selectedAtoms.end()) m.selectedAtoms.erase(it);
    }
}

int AtomColour(const ViewerModel& m, const ViewerAtom& a, float* rgba) {
    int row = kPlaceholderColour;
    rgba[0] = rgba[1] = rgba[2] = 0;
    rgba[3] = 1;
    auto computed = [&](float h) {
        const auto c = HsvToRgb(h, 1, 1);
        rgba[0] = c[0];
        rgba[1] = c[1];
        rgba[2] = c[2];
    };
    switch (m.colourMode) {
    case 0: row = (a.element - 1 >= 0 && a.element - 1 <= 299) ? a.element - 1 : kPlaceholderColour; break;
    case 1: {
        const float range = m.bMax - m.bMin;
        if (std::fabs(range) >= 1e-6f) computed(4 * (m.bMax - a.bIso) / range);
        return kPlaceholderColour;
    }
    case 2: computed(4 * (1 - a.sof)); return kPlaceholderColour;
    case 3: row = (a.symOp - 1 < 21 && a.symOp >= 1) ? 299 + a.symOp : kPlaceholderColour; break;
    case 4: row = 357; break;
    default: row = kPlaceholderColour; break;
    }
    const auto& c = m.colourTable[static_cast<std::size_t>(row)];
    std::copy(c.begin(), c.end(), rgba);
    return row;
}

void SetModelBonds(ViewerModel& m, int count, int coreBondCount, const BondArray& bonds, bool skipNeighbours) {
    m.bondCount = count;
    m.coreBondCount = coreBondCount;
    m.bonds.assign(static_cast<std::size_t>(std::max(count, 0)), ViewerBond{});
    for (int b = 0; b < count && b < static_cast<int>(bonds.size()); ++b) {
        const BondRecord& r = bonds[static_cast<std::size_t>(b)];
        ViewerBond& e = m.bonds[static_cast<std::size_t>(b)];
        e.atomI = r.Atom1;
        e.atomJ = r.Atom2;
        e.order = r.Order > 0 ? r.Order : 1;
        const int i = std::abs(r.Atom1) - 1, j = std::abs(r.Atom2) - 1;
        const int n = static_cast<int>(m.atoms.size());
        if (i < 0 || j < 0 || i >= n || j >= n) continue;
        ViewerAtom& ai = m.atoms[static_cast<std::size_t>(i)];
        ViewerAtom& aj = m.atoms[static_cast<std::size_t>(j)];
        float d2 = 0;
        for (int k = 0; k < 3; ++k) d2 += (ai.cart[k] - aj.cart[k]) * (ai.cart[k] - aj.cart[k]);
        e.length = std::sqrt(d2);
        if (skipNeighbours) continue;
        auto add = [&](ViewerAtom& a, int other) {
            if (a.neighbourCount >= kMaxNeighbours) {
                ++m.neighboursDropped;
                return;
            }
            a.neighbours[static_cast<std::size_t>(a.neighbourCount)] = other;
            a.neighbourDistance[static_cast<std::size_t>(a.neighbourCount)] = e.length;
            ++a.neighbourCount;
        };
        add(ai, j);
        add(aj, i);
    }
}

void ComputeEllipsoid(ViewerAtom& a, const std::array<double, 9>& orth) {
    // Isotropic atoms (and any atom whose tensor is not positive) are
    // spheres of U = B / 8π².
    const double pi2 = 2 * M_PI * M_PI;
    double u = a.bIso / (4 * pi2);
    const bool aniso = std::any_of(a.aniso.begin(), a.aniso.end(), [](float v) { return v != 0; });
    std::array<double, 3> axes{1, 1, 1};
    double smallest = std::sqrt(std::max(u, 1e-4));
    Matrix4 rot{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (aniso) {
        // Cartesian U = A U* Aᵀ with A the orthogonalisation matrix scaled
        // by the reciprocal lengths is taken here in the common
        // approximation of the fractional-Cartesian frame: U11..U23 as given.
        double U[3][3] = {{a.aniso[0], a.aniso[3], a.aniso[4]},
                          {a.aniso[3], a.aniso[1], a.aniso[5]},
                          {a.aniso[4], a.aniso[5], a.aniso[2]}};
        (void)orth;
        // Jacobi rotations of the symmetric tensor.
        double V[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int sweep = 0; sweep < 20; ++sweep) {
            for (int p = 0; p < 2; ++p)
                for (int q = p + 1; q < 3; ++q) {
                    if (std::fabs(U[p][q]) < 1e-12) continue;
                    const double th = 0.5 * std::atan2(2 * U[p][q], U[q][q] - U[p][p]);
                    const double c = std::cos(th), s = std::sin(th);
                    for (int k = 0; k < 3; ++k) {
                        const double ukp = U[k][p], ukq = U[k][q];
                        U[k][p] = c * ukp - s * ukq;
                        U[k][q] = s * ukp + c * ukq;
                    }
                    for (int k = 0; k < 3; ++k) {
                        const double upk = U[p][k], uqk = U[q][k];
                        U[p][k] = c * upk - s * uqk;
                        U[q][k] = s * upk + c * uqk;
                    }
                    for (int k = 0; k < 3; ++k) {
                        const double vkp = V[k][p], vkq = V[k][q];
                        V[k][p] = c * vkp - s * vkq;
                        V[k][q] = s * vkp + c * vkq;
                    }
                }
        }
        std::array<double, 3> semi;
        bool positive = true;
        for (int k = 0; k < 3; ++k) {
            if (U[k][k] <= 0) positive = false;
            semi[static_cast<std::size_t>(k)] = std::sqrt(std::max(U[k][k], 1e-6));
        }
        if (positive) {
            smallest = *std::min_element(semi.begin(), semi.end());
            for (int k = 0; k < 3; ++k) axes[static_cast<std::size_t>(k)] = semi[static_cast<std::size_t>(k)] / smallest;
            if (*std::max_element(axes.begin(), axes.end()) > 20) {
                std::fprintf(stderr, "Atom %s: axis ratio above 20. Draw as isotropic.\n", a.name);
                axes = {1, 1, 1};
            } else {
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) rot[static_cast<std::size_t>(4 * c + r)] = V[r][c];
            }
        }
    }
    for (int k = 0; k < 16; ++k) a.ellipsoidMatrix[static_cast<std::size_t>(k)] = static_cast<float>(rot[static_cast<std::size_t>(k)]);
    for (int k = 0; k < 3; ++k) a.ellipsoidAxes[static_cast<std::size_t>(k)] = static_cast<float>(axes[static_cast<std::size_t>(k)]);
    a.ellipsoidScale = static_cast<float>(5 * smallest);
}

bool LoadStructureIntoModel(GlWindow& w, const ModelTransfer& t) {
    const int slot = t.Model - 1;
    if (slot < 0 || slot > 4) return false;
    ViewerModel& m = ViewerModels[static_cast<std::size_t>(slot)];
    bool newSlot = true;
    w.modelCount = std::clamp(std::max(t.ModelCount, t.Model), 1, 5);
    if (m.inUse) {
        // A reload keeps the look and the name of the model.
        newSlot = false;
        ViewerModel kept = m;
        m = InitModel();
        m.style = kept.style;
        m.colourMode = kept.colourMode;
        m.labelAll = kept.labelAll;
        m.shown = kept.shown;
        m.packed = kept.packed;
        m.showHydrogens = kept.showHydrogens;
        m.colourTable = kept.colourTable;
        m.bondColour = kept.bondColour;
        m.name = kept.name;
        m.autoFit = false;
    } else {
        m = InitModel();
        const int n = static_cast<int>(t.Atoms.size());
        if (n > 200) {
            w.fogOn = true;
            w.clipOn = true;
            w.slabDepth = 0.5;
        } else {
            w.fogOn = false;
            w.clipOn = false;
            w.slabDepth = 1.0;
        }
        const int byDefault = n > 200 ? 0 : 4;
        m.style = (ViewerDefaults.newModelStyle >= 0 && ViewerDefaults.newModelStyle <= 11) ? ViewerDefaults.newModelStyle
                                                                                              : byDefault;
        m.colourMode = (ViewerDefaults.newModelColourMode >= 0 && ViewerDefaults.newModelColourMode <= 8)
                           ? ViewerDefaults.newModelColourMode
                           : 0;
        m.name = t.Title.empty() ? "Untitled" : t.Title;
    }
    m.slotIndex = slot;
    m.inUse = true;
    m.isMacromolecule = t.Macromolecule != 0;
    m.crystalFlag = t.Centric == 1;
    // Crystal data of the window.
    w.cell = t.Cell;
    w.symOpCount = t.SymOpCount;
    w.spaceGroup = t.SpaceGroup;
    SetCellCorners(w);
    // Species.
    m.speciesCount = std::min<int>(static_cast<int>(t.SpeciesElement.size()), 18);
    float largestVdw = 0;
    std::set<int> elements;
    for (int s = 0; s < m.speciesCount; ++s) {
        const auto k = static_cast<std::size_t>(s);
        m.speciesElement[k] = t.SpeciesElement[k];
        m.speciesAtoms[k] = k < t.SpeciesCount.size() ? t.SpeciesCount[k] : 0;
        m.speciesRadii[k] = {k < t.BallRadius.size() ? t.BallRadius[k] : 0.7f, k < t.VdwRadius.size() ? t.VdwRadius[k] : 1.6f};
        m.speciesSymbols[k] = k < t.SpeciesSymbol.size() ? t.SpeciesSymbol[k] : "Q";
        largestVdw = std::max(largestVdw, m.speciesRadii[k][1]);
        if (m.speciesElement[k] >= 1 && m.speciesElement[k] <= 300) elements.insert(m.speciesElement[k]);
    }
    m.maxSpeciesSize = 2 * largestVdw;
    const int k = static_cast<int>(elements.size());
    m.elementPairCount = 3 * k * (k + 1) / 2;
    // Atoms.
    const int n = static_cast<int>(t.Atoms.size());
    m.atomCount = n;
    m.groupCount = t.OwnAtomCount;
    m.atoms.assign(static_cast<std::size_t>(n), ViewerAtom{});
    m.atomGroup.assign(static_cast<std::size_t>(n), 0);
    m.bMin = 1e10f;
    m.bMax = -1e10f;
    std::array<double, 3> sum{};
    for (int i = 0; i < n; ++i) {
        const AtomRecord& r = t.Atoms[static_cast<std::size_t>(i)];
        ViewerAtom& a = m.atoms[static_cast<std::size_t>(i)];
        std::snprintf(a.name, sizeof a.name, "%.16s", r.Label.c_str());
        int s = std::abs(r.SpeciesCode) / 10000 - 1;
        if (s < 0 || s >= std::max(m.speciesCount, 1) || s >= 18) {
            // No species, or a species number beyond the table: no slot.
            a.species = -1;
            a.element = kPlaceholderColour;
        } else {
            a.species = s;
            const int z = m.speciesElement[static_cast<std::size_t>(s)];
            a.element = z > 0 ? z : kPlaceholderColour;
        }
        if (m.speciesCount == 0) {
            // Without cell contents the atom's own atomic number decides.
            const int z = static_cast<int>(r.ZCode / 10000.0f + 0.5f);
            if (z > 0) {
                a.species = 0;
                a.element = z;
            }
        }
        if (i < static_cast<int>(t.Images.size())) {
            a.symOp = t.Images[static_cast<std::size_t>(i)].OperatorNumber;
            a.symShift = t.Images[static_cast<std::size_t>(i)].SymCode;
            m.atomGroup[static_cast<std::size_t>(i)] = std::max(t.Images[static_cast<std::size_t>(i)].AtomNumber - 1, 0);
        }
        a.frac = {r.X, r.Y, r.Z};
        sum[0] += r.X;
        sum[1] += r.Y;
        sum[2] += r.Z;
        for (int c = 0; c < 3; ++c)
            a.cart[static_cast<std::size_t>(c)] = static_cast<float>(w.orthMatrix[3 * c] * r.X + w.orthMatrix[3 * c + 1] * r.Y +
                                                                     w.orthMatrix[3 * c + 2] * r.Z);
        a.sof = r.SiteFactor;
        a.occupancy = r.Occupancy;
        a.bIso = r.Biso;
        a.zCode = static_cast<int32_t>(r.ZCode);
        a.aniso = r.Uaniso;
        m.bMin = std::min(m.bMin, a.bIso);
        m.bMax = std::max(m.bMax, a.bIso);
        ComputeEllipsoid(a, w.orthMatrix);
    }
    if (n > 0)
        for (int c = 0; c < 3; ++c) m.centroid[static_cast<std::size_t>(c)] = static_cast<float>(sum[static_cast<std::size_t>(c)] / n);
    if (n > 0) w.mapBoxCentre = {m.centroid[0], m.centroid[1], m.centroid[2]};
    SetModelBonds(m, static_cast<int>(t.Bonds.size()), t.CoreBondCount, t.Bonds, false);
    PruneMeasurements(w);
    return newSlot;
}

} // namespace vek
