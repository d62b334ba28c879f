#include "gui/viewer/ViewerModel.h"

#include "core/model/Display2D.h"
#include "gui/services/Tables.h"
#include "gui/toolkit/MessageDialog.h"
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

namespace {
// Inverts a selection flag and keeps the number (index + 1) in the list:
// appended when selected, its first occurrence removed when not.
void ToggleListed(bool& selected, std::vector<int32_t>& list, int index) {
    selected = !selected;
    if (selected) {
        list.push_back(index + 1);
    } else {
        auto it = std::find(list.begin(), list.end(), index + 1);
        if (it != list.end()) list.erase(it);
    }
}
} // namespace

void ToggleAtomSelection(ViewerModel& m, int atom) {
    if (atom < 0 || atom >= static_cast<int>(m.atoms.size())) return;
    ToggleListed(m.atoms[static_cast<std::size_t>(atom)].selected, m.selectedAtoms, atom);
}

void ToggleBondSelection(ViewerModel& m, int bond, int kind) {
    if (kind >= 2 && kind <= 4) return;
    if (bond < 0 || bond >= static_cast<int>(m.bonds.size())) return;
    ToggleListed(m.bonds[static_cast<std::size_t>(bond)].selected, m.selectedBonds, bond);
}

void BuildGroupAtomLists(ViewerModel& m) {
    m.groupImageCount.assign(static_cast<std::size_t>(std::max(m.groupCount, 0)), 0);
    for (int g = 0; g < m.groupCount; ++g) {
        m.groupAtomLists.emplace_back();
        for (std::size_t i = 0; i < m.atomGroup.size(); ++i)
            if (m.atomGroup[i] == g) m.groupAtomLists.back().push_back(static_cast<int32_t>(i));
        m.groupImageCount[static_cast<std::size_t>(g)] = static_cast<int32_t>(m.groupAtomLists.back().size());
    }
}

bool AtomNameMatches(const ViewerModel& m, int atom, const std::string& name) {
    if (atom < 0 || atom >= static_cast<int>(m.atomNames.size())) return false;
    std::string stored = m.atomNames[static_cast<std::size_t>(atom)];
    const std::size_t star = stored.find('*');
    if (star != std::string::npos) stored[star] = '\'';
    return stored == name;
}

int FindAtomByName(const ViewerModel& m, const std::string& name, int element, const std::vector<int>& candidates) {
    for (int i : candidates) {
        if (i < 0 || i >= static_cast<int>(m.atoms.size())) continue;
        if (AtomNameMatches(m, i, name) && (element == 0 || m.atoms[static_cast<std::size_t>(i)].element == element)) return i;
    }
    return -1;
}

float DivideByAtomContent(const ViewerModel& m, float value, int multiplicity) {
    float divisor = 0;
    if (!m.atoms.empty()) {
        float content = 0;
        for (int i = 0; i < m.groupCount && i < static_cast<int>(m.atoms.size()); ++i) {
            const ViewerAtom& a = m.atoms[static_cast<std::size_t>(i)];
            if (a.element != 1) content += a.sof * a.occupancy;
        }
        divisor = static_cast<float>(multiplicity) * content;
    } else {
        for (int s = 0; s < m.speciesCount; ++s)
            if (m.speciesElement[static_cast<std::size_t>(s)] != 1) divisor += static_cast<float>(m.speciesAtoms[static_cast<std::size_t>(s)]);
    }
    return divisor > 0 ? value / divisor : 0.0f;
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
    case 5: case 6: case 7: case 8: {
        const std::size_t atomIndex = static_cast<std::size_t>(&a - m.atoms.data());
        const int g = atomIndex < m.atomGroup.size() ? m.atomGroup[atomIndex] : 0;
        const ViewerAtom& group = (g >= 0 && g < static_cast<int>(m.atoms.size())) ? m.atoms[static_cast<std::size_t>(g)] : a;
        if (m.colourMode == 5) {
            row = group.residueType < 26 ? 300 + group.residueType : kPlaceholderColour;
        } else if (m.colourMode == 6) {
            row = group.chainLetter < 26 ? 321 + group.chainLetter : kPlaceholderColour;
        } else if (m.colourMode == 7) {
            const char c = (g >= 0 && g < static_cast<int>(m.secondaryCodes.size())) ? m.secondaryCodes[static_cast<std::size_t>(g)] : ' ';
            if (std::strchr("hgpHGP", c) && c) row = 352;
            else if (std::strchr("seSE", c) && c) row = 353;
            else if (std::strchr("T@&12345678", c) && c) row = 354;
            else if (c == 'D') row = ElementIndex("P", 0) - 1;
            else row = 355;
        } else {
            const int n = (group.chainOrdinal >= 0 && group.chainOrdinal < static_cast<int>(m.chainResidueCounts.size()))
                              ? m.chainResidueCounts[static_cast<std::size_t>(group.chainOrdinal)]
                              : 0;
            if (n != 0) computed(4.0f * static_cast<float>(n - group.chainPosition) / static_cast<float>(n));
            return kPlaceholderColour;
        }
        if (row < 0) row = kPlaceholderColour;
        break;
    }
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
        e.order = r.Flag >= 1 && r.Flag <= 5 ? r.Flag : 1; // the bond order once orders are assigned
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

namespace {

// Eigenvalues and eigenvectors (columns of v) of a symmetric 3x3 matrix,
// by the model core's Jacobi rotations; false when the rotations left the
// matrix far from diagonal.
bool JacobiEigen3(double a[3][3], double v[3][3], double d[3]) {
    Mat3d t, vectors;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t(i + 1, j + 1) = a[i][j];
    SymmetricEigen3(t, d, vectors);
    double scale = 0;
    for (int i = 0; i < 3; ++i) scale = std::max(scale, std::fabs(d[i]));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[i][j] = vectors(i + 1, j + 1);
    // A·v_k = d_k v_k for each column.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
            double r = -d[k] * v[i][k];
            for (int j = 0; j < 3; ++j) r += a[i][j] * v[j][k];
            if (std::fabs(r) > 1e-9 * std::max(scale, 1e-300)) return false;
        }
    return true;
}

} // namespace

EllipsoidResult ComputeEllipsoid(ViewerAtom& a, float firstRadius, const std::array<double, 9>& orth,
                                 const std::array<float, 6>& reciprocal) {
    EllipsoidResult result;
    double u = a.bIso / 78.95683520871486;
    if (u <= 1e-7) u = double(firstRadius) * firstRadius / 9;
    double rot[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double semi[3] = {std::sqrt(u), std::sqrt(u), std::sqrt(u)};
    if (a.aniso[0] > 0) {
        // The records hold U (Å²); U* (fractional basis) = U_ij a*_i a*_j,
        // the Cartesian tensor A U* Aᵀ.
        const double as[3] = {reciprocal[0], reciprocal[1], reciprocal[2]};
        const double U[3][3] = {{a.aniso[0], a.aniso[3], a.aniso[4]},
                                {a.aniso[3], a.aniso[1], a.aniso[5]},
                                {a.aniso[4], a.aniso[5], a.aniso[2]}};
        double us[3][3], uc[3][3] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) us[i][j] = U[i][j] * as[i] * as[j];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 3; ++l)
                        uc[i][j] += orth[static_cast<std::size_t>(3 * i + k)] * us[k][l] * orth[static_cast<std::size_t>(3 * j + l)];
        const double det = uc[0][0] * (uc[1][1] * uc[2][2] - uc[1][2] * uc[2][1]) -
                           uc[0][1] * (uc[1][0] * uc[2][2] - uc[1][2] * uc[2][0]) +
                           uc[0][2] * (uc[1][0] * uc[2][1] - uc[1][1] * uc[2][0]);
        bool failed = std::fabs(det) < 1e-9;
        if (!failed) {
            double inv[3][3];
            inv[0][0] = (uc[1][1] * uc[2][2] - uc[1][2] * uc[2][1]) / det;
            inv[0][1] = (uc[0][2] * uc[2][1] - uc[0][1] * uc[2][2]) / det;
            inv[0][2] = (uc[0][1] * uc[1][2] - uc[0][2] * uc[1][1]) / det;
            inv[1][0] = (uc[1][2] * uc[2][0] - uc[1][0] * uc[2][2]) / det;
            inv[1][1] = (uc[0][0] * uc[2][2] - uc[0][2] * uc[2][0]) / det;
            inv[1][2] = (uc[0][2] * uc[1][0] - uc[0][0] * uc[1][2]) / det;
            inv[2][0] = (uc[1][0] * uc[2][1] - uc[1][1] * uc[2][0]) / det;
            inv[2][1] = (uc[0][1] * uc[2][0] - uc[0][0] * uc[2][1]) / det;
            inv[2][2] = (uc[0][0] * uc[1][1] - uc[0][1] * uc[1][0]) / det;
            double v[3][3], d[3];
            failed = !JacobiEigen3(inv, v, d);
            for (int k = 0; k < 3 && !failed; ++k) failed = d[k] <= 0;
            for (int p = 0; p < 3 && !failed; ++p)
                for (int q = p + 1; q < 3 && !failed; ++q)
                    failed = std::fabs(v[0][p] * v[0][q] + v[1][p] * v[1][q] + v[2][p] * v[2][q]) > 1e-6;
            if (!failed)
                for (int k = 0; k < 3; ++k) {
                    semi[k] = 1 / std::sqrt(std::fabs(d[k]));
                    const double l = std::sqrt(v[0][k] * v[0][k] + v[1][k] * v[1][k] + v[2][k] * v[2][k]);
                    for (int r = 0; r < 3; ++r) rot[r][k] = v[r][k] / l;
                }
        }
        result.failed = failed;
    }
    // The rotation transposed into the upper left of the GL matrix.
    a.ellipsoidMatrix.fill(0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a.ellipsoidMatrix[static_cast<std::size_t>(4 * c + r)] = static_cast<float>(rot[r][c]);
    a.ellipsoidMatrix[15] = 1;
    const double smallest = std::min({9999.0, semi[0], semi[1], semi[2]});
    double ratio = 0;
    for (int k = 0; k < 3; ++k) {
        a.ellipsoidAxes[static_cast<std::size_t>(k)] = static_cast<float>(semi[k] / smallest);
        ratio = std::max(ratio, semi[k] / smallest);
    }
    if (ratio < 1e-8) ratio = 1;
    double size = smallest;
    if (ratio > 20) {
        a.ellipsoidAxes = {1, 1, 1};
        size = 0.2;
        result.elongated = true;
    }
    a.ellipsoidScale = static_cast<float>(5 * size);
    return result;
}

void ComputeEllipsoids(ViewerModel& m, const std::array<double, 9>& orth, const std::array<float, 6>& reciprocal,
                       std::string& failedLabels, std::string& elongatedLabels) {
    for (ViewerAtom& a : m.atoms) {
        const float r = (a.species >= 0 && a.species < 18) ? m.speciesRadii[static_cast<std::size_t>(a.species)][0] : 0.7f;
        const EllipsoidResult e = ComputeEllipsoid(a, r, orth, reciprocal);
        std::string label = a.name;
        label.erase(label.find_last_not_of(' ') + 1);
        label.erase(0, label.find_first_not_of(' '));
        if (e.failed) failedLabels += label + " ";
        if (e.elongated) elongatedLabels += label + " ";
    }
}

std::string JoinSpeciesSymbols(const ViewerModel& m, const std::vector<int>& atoms) {
    std::string text;
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        if (k) text += "-";
        const int i = atoms[k];
        const int s = (i >= 0 && i < static_cast<int>(m.atoms.size())) ? m.atoms[static_cast<std::size_t>(i)].species : -1;
        if (s < 0 || s >= 18) {
            text += "Q";
            continue;
        }
        std::string sym = m.speciesSymbols[static_cast<std::size_t>(s)];
        sym.erase(sym.find_last_not_of(" \t") + 1);
        sym.erase(0, sym.find_first_not_of(" \t"));
        text += sym;
    }
    return text;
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
        m.showWaters = kept.showWaters;
        m.ligandStyle = kept.ligandStyle;
        m.packLevels = kept.packLevels;
        m.packFit = kept.packFit;
        m.labelColour = kept.labelColour;
        m.labelOffsetX = kept.labelOffsetX;
        m.labelOffsetY = kept.labelOffsetY;
        m.polyhedronStyles = kept.polyhedronStyles;
        m.polyhedraShown = kept.polyhedraShown;
        m.surfaceShown = kept.surfaceShown; // rebuilt for the new atoms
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
        std::string trimmed = a.name;
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        trimmed.erase(0, trimmed.find_first_not_of(' ') == std::string::npos ? trimmed.size() : trimmed.find_first_not_of(' '));
        m.atomNames.push_back(trimmed);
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
        a.intensity = r.ZCode;
        a.aniso = r.Uaniso;
        m.bMin = std::min(m.bMin, a.bIso);
        m.bMax = std::max(m.bMax, a.bIso);
    }
    if (n > 0)
        for (int c = 0; c < 3; ++c) m.centroid[static_cast<std::size_t>(c)] = static_cast<float>(sum[static_cast<std::size_t>(c)] / n);
    if (n > 0) w.mapBoxCentre = {m.centroid[0], m.centroid[1], m.centroid[2]};
    SetModelBonds(m, static_cast<int>(t.Bonds.size()), t.CoreBondCount, t.Bonds, false);
    BuildGroupAtomLists(m);
    // Structure codes the core brings with the atoms (a file's HELIX and
    // SHEET ranges), per group; the residue model keeps them.
    m.secondaryCodes.assign(static_cast<std::size_t>(std::max(n, 0)), ' ');
    if (t.StructureCodes.size() == t.Atoms.size())
        for (int i = 0; i < n; ++i) {
            const int g = m.atomGroup[static_cast<std::size_t>(i)];
            if (g >= 0 && g < n) m.secondaryCodes[static_cast<std::size_t>(g)] = t.StructureCodes[static_cast<std::size_t>(i)];
        }
    if (m.isMacromolecule && BuildResidueModel(m) == 1 && !m.residues.empty() && newSlot) {
        m.style = 11;
        m.colourMode = 7;
    }
    std::string failed, elongated;
    ComputeEllipsoids(m, w.orthMatrix, CellMatrices(w.cell).reciprocal, failed, elongated);
    if (!failed.empty() && ViewerWindow())
        RunMessageDialog("Warning", 0, 0, ViewerWindow(), 1, 2, "%s",
                         ("Problems with anisotropic thermal parameters of atom(s)\n" + failed + ".\n").c_str());
    if (!elongated.empty() && ViewerWindow())
        RunMessageDialog("Warning", 0, 0, ViewerWindow(), 1, 2, "%s",
                         ("Problems with ellipsoid semiaxes of atom(s)\n" + elongated + ". Draw as isotropic.").c_str());
    PruneMeasurements(w);
    return newSlot;
}

} // namespace vek
