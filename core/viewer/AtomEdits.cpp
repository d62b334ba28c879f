#include "core/viewer/AtomEdits.h"

#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/Connectivity.h"
#include "core/model/ImportServices.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerServices.h"

#include <algorithm>
#include <map>

namespace vek {

namespace {

// The selection as slot atom numbers (packed positions through their
// images), in order, without repeats and without numbers outside the slot.
std::vector<int32_t> SlotAtoms(int model, const std::vector<int32_t>& list) {
    const auto n = static_cast<int32_t>(ViewerModelSlots(model).Atoms.size());
    const bool packed = IsModelExpanded(model);
    const auto& images = DisplayModelSlot(model).Images;
    std::vector<int32_t> out;
    for (int32_t i : list) {
        int32_t a = i;
        if (packed) {
            if (i < 1 || static_cast<std::size_t>(i) > images.size()) continue;
            a = images[static_cast<std::size_t>(i - 1)].AtomNumber;
        }
        if (a < 1 || a > n || std::find(out.begin(), out.end(), a) != out.end()) continue;
        out.push_back(a);
    }
    return out;
}

// Element letters of species s of the crystal data ("Q" outside the list).
std::string SpeciesLetters(int s) {
    if (s < 1 || s > CrystalData.nSpecies) return "Q";
    std::string symbol(Trimmed(CrystalData.speciesSymbol(s)));
    while (!symbol.empty() && !IsLetter(symbol.back())) symbol.pop_back();
    return symbol.empty() ? "Q" : symbol;
}

std::string NumberedLabel(std::string_view text, int number) {
    return Padded(std::string(Trimmed(text)) + std::to_string(number), 16).substr(0, 16);
}

bool LabelUsed(const AtomArray& atoms, const std::string& label, std::size_t except) {
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (i != except && Trimmed(atoms[i].Label) == Trimmed(label)) return true;
    return false;
}

Mat3f CurrentOrthMatrix() {
    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    return OrthMatrix_CstarZ(cell);
}

} // namespace

std::vector<int32_t> TrimExtendedImage(AtomArray& atoms, BondArray& bonds, const std::set<int32_t>& drop,
                                       const std::set<int32_t>& dropBonds) {
    std::vector<int32_t> newIndex(atoms.size() + 1, 0);
    AtomArray kept;
    for (std::size_t i = 1; i <= atoms.size(); ++i) {
        if (drop.count(static_cast<int32_t>(i))) continue;
        kept.push_back(atoms[i - 1]);
        newIndex[i] = static_cast<int32_t>(kept.size());
    }
    BondArray keptBonds;
    for (std::size_t b = 1; b <= bonds.size(); ++b) {
        if (dropBonds.count(static_cast<int32_t>(b))) continue;
        BondRecord r = bonds[b - 1];
        auto valid = [&](int32_t a) { return a >= 1 && static_cast<std::size_t>(a) < newIndex.size(); };
        if (!valid(r.Atom1) || !valid(r.Atom2)) continue;
        r.Atom1 = newIndex[static_cast<std::size_t>(r.Atom1)];
        r.Atom2 = newIndex[static_cast<std::size_t>(r.Atom2)];
        if (r.Atom1 == 0 || r.Atom2 == 0) continue;
        keptBonds.push_back(r);
    }
    atoms = std::move(kept);
    bonds = std::move(keptBonds);
    return newIndex;
}

int AddSpeciesOfElement(int z, float count) {
    // The crystal data keep their species ordered by atomic number, so the
    // species codes of every slot follow the new order.
    ContentList content;
    CellContentFromCommon(content);
    std::vector<int> oldZ;
    for (const auto& r : content) oldZ.push_back(r.atomicNumber);
    bool added = false;
    AddContentEntry(content, z, &count, nullptr, &added);
    if (added) CellContentToCommon(content);
    CellContentFromCommon(content);
    std::map<int, int> remap;
    for (std::size_t k = 0; k < oldZ.size(); ++k) remap[static_cast<int>(k) + 1] = FindContentEntry(content, oldZ[k]);
    if (added)
        for (int m = 1; m <= ModelSlotTable::kSlots; ++m)
            for (auto* table : {&ViewerModelSlots, &DisplayModelSlot})
                for (AtomRecord& r : (*table)(m).Atoms) {
                    const int s = std::abs(r.SpeciesCode) / 10000;
                    if (remap.count(s) && remap[s] > 0) r.SpeciesCode = remap[s] * 10000 * (r.SpeciesCode < 0 ? -1 : 1);
                }
    return FindContentEntry(content, z);
}

int ChangeSpecies(int model, int species, const std::vector<int32_t>& list) {
    CoreModelSlot& slot = ViewerModelSlots(model);
    const std::vector<int32_t> atoms = SlotAtoms(model, list);
    int newZ = 0;
    if (species < 0) {
        ContentList content;
        CellContentFromCommon(content);
        const int p = FindContentEntry(content, -species);
        if (p > 0) species = p;
        else newZ = -species;
    }
    if (newZ == 0 && (species < 1 || species > CrystalData.nSpecies)) return 1;
    std::vector<int32_t> changed;
    for (int32_t a : atoms)
        if (newZ != 0 || std::abs(slot.Atoms[static_cast<std::size_t>(a - 1)].SpeciesCode) / 10000 != species)
            changed.push_back(a);
    if (changed.empty()) return 1;

    if (newZ != 0) {
        // A new element enters the contents only now that atoms take it.
        const int ops = std::max(SymmetryData.generalPositionCount, 1);
        species = AddSpeciesOfElement(newZ, static_cast<float>(ops) * static_cast<float>(changed.size()));
        if (species < 1) return 1;
    }

    const std::string letters = SpeciesLetters(species);
    for (int32_t a : changed) {
        AtomRecord& r = slot.Atoms[static_cast<std::size_t>(a - 1)];
        r.SpeciesCode = species * 10000;
        r.ZCode = static_cast<float>(CrystalData.speciesZ(species)) * 10000.0f;
        // The next serial number of the species' letters.
        int highest = 0;
        for (std::size_t i = 0; i < slot.Atoms.size(); ++i) {
            std::string l;
            int num = 0;
            if (i != static_cast<std::size_t>(a - 1) && SplitAtomLabel(slot.Atoms[i].Label, l, num) &&
                SameTextNoCase(l, letters))
                highest = std::max(highest, num);
        }
        r.Label = NumberedLabel(letters, highest + 1);
    }
    // The changed atoms lose their bonds and get those their new radii give.
    const std::set<int32_t> touched(changed.begin(), changed.end());
    std::erase_if(slot.Bonds, [&](const BondRecord& b) { return touched.count(b.Atom1) || touched.count(b.Atom2); });
    FindBondsArgs args;
    args.Selection = &changed;
    FindBonds(slot.Atoms, &slot.Bonds, CurrentCellRecord(), args);
    UpdateViewerModel(model);
    return 0;
}

bool SplitAtomLabel(const std::string& label, std::string& letters, int& number) {
    const std::string t(Trimmed(label));
    std::size_t i = 0;
    while (i < t.size() && IsLetter(t[i])) ++i;
    letters = t.substr(0, i);
    std::size_t j = i;
    while (j < t.size() && IsDigit(t[j])) ++j;
    if (j == i || j - i > 8) return false;
    number = std::stoi(t.substr(i, j - i));
    return true;
}

std::string FormatAtomLabelList(const AtomArray& atoms, const std::vector<int32_t>& list) {
    std::string text;
    for (int32_t a : list) {
        if (a < 1 || static_cast<std::size_t>(a) > atoms.size()) continue;
        if (!text.empty()) text += ",";
        text += std::string(Trimmed(atoms[static_cast<std::size_t>(a - 1)].Label));
    }
    return text;
}

void RenameAtoms(int model, const std::vector<int32_t>& list, const std::string& name) {
    CoreModelSlot& slot = ViewerModelSlots(model);
    const std::vector<int32_t> atoms = SlotAtoms(model, list);
    const std::string newName(Trimmed(name));
    if (atoms.empty() || newName.empty()) return;
    if (atoms.size() == 1) {
        if (LabelUsed(slot.Atoms, newName, slot.Atoms.size())) {
            SetViewerStatusText("Duplicate name exists");
            return;
        }
        AtomRecord& r = slot.Atoms[static_cast<std::size_t>(atoms[0] - 1)];
        SetViewerStatusText(std::string(Trimmed(r.Label)) + " renamed in " + newName);
        r.Label = Padded(newName, 16).substr(0, 16);
    } else {
        int highest = 0;
        for (std::size_t i = 0; i < slot.Atoms.size(); ++i) {
            if (std::find(atoms.begin(), atoms.end(), static_cast<int32_t>(i + 1)) != atoms.end()) continue;
            std::string letters;
            int number = 0;
            if (SplitAtomLabel(slot.Atoms[i].Label, letters, number) && SameTextNoCase(letters, newName))
                highest = std::max(highest, number);
        }
        const std::string before = FormatAtomLabelList(slot.Atoms, atoms);
        int k = 0;
        for (int32_t a : atoms) slot.Atoms[static_cast<std::size_t>(a - 1)].Label = NumberedLabel(newName, highest + ++k);
        SetViewerStatusText(before + " renamed in " + FormatAtomLabelList(slot.Atoms, atoms));
    }
    UpdateViewerModel(model);
}

void RenumberAtoms(int model, const std::vector<int32_t>& list, const std::string& prefix, int first) {
    CoreModelSlot& slot = ViewerModelSlots(model);
    const std::vector<int32_t> atoms = SlotAtoms(model, list);
    int number = first;
    std::vector<int32_t> relabelled;
    for (int32_t a : atoms) {
        AtomRecord& r = slot.Atoms[static_cast<std::size_t>(a - 1)];
        const int s = std::abs(r.SpeciesCode) / 10000;
        const int n = number++;
        if (s == 0) continue; // keeps its label, uses up its number
        r.Label = NumberedLabel(Trimmed(prefix).empty() ? SpeciesLetters(s) : std::string(Trimmed(prefix)), n);
        relabelled.push_back(a);
    }
    std::vector<int32_t> colliding;
    for (int32_t a : relabelled)
        if (LabelUsed(slot.Atoms, slot.Atoms[static_cast<std::size_t>(a - 1)].Label, static_cast<std::size_t>(a - 1)))
            colliding.push_back(a);
    if (!colliding.empty()) {
        std::string names = FormatAtomLabelList(slot.Atoms, colliding);
        if (names.size() > 100) {
            const std::size_t comma = names.substr(0, 100).rfind(',');
            names = (comma == std::string::npos ? std::string() : names.substr(0, comma + 1)) + " ...";
        }
        ShowMessage("W A R N I N G",
                    std::string(colliding.size() == 1 ? "There is a couple of atoms with the same name:"
                                                      : "There are couples of atoms with the same name:") +
                        " " + names,
                    MessageKinds.MsgWarning);
    }
    UpdateViewerModel(model);
}

void SortAtomsBySpecies(AtomArray& atoms, BondArray& bonds) {
    std::vector<int32_t> order(atoms.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i + 1);
    auto key = [&](int32_t a) {
        const int s = std::abs(atoms[static_cast<std::size_t>(a - 1)].SpeciesCode) / 10000;
        return s == 0 ? 1 << 20 : s;
    };
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return key(a) < key(b); });
    std::vector<int32_t> newIndex(atoms.size() + 1, 0);
    AtomArray sorted;
    for (int32_t a : order) {
        sorted.push_back(atoms[static_cast<std::size_t>(a - 1)]);
        newIndex[static_cast<std::size_t>(a)] = static_cast<int32_t>(sorted.size());
    }
    for (BondRecord& b : bonds) {
        if (b.Atom1 >= 1 && static_cast<std::size_t>(b.Atom1) < newIndex.size()) b.Atom1 = newIndex[static_cast<std::size_t>(b.Atom1)];
        if (b.Atom2 >= 1 && static_cast<std::size_t>(b.Atom2) < newIndex.size()) b.Atom2 = newIndex[static_cast<std::size_t>(b.Atom2)];
    }
    atoms = std::move(sorted);
}

void DuplicateAtoms(AtomArray& atoms, const std::vector<int32_t>& list) {
    const AtomArray before = atoms;
    if (list.empty()) {
        atoms.insert(atoms.end(), before.begin(), before.end());
        return;
    }
    for (int32_t a : list)
        if (a >= 1 && static_cast<std::size_t>(a) <= before.size()) atoms.push_back(before[static_cast<std::size_t>(a - 1)]);
}

std::vector<int32_t> FindDuplicateAtoms(const AtomArray& atoms, float threshold) {
    const Mat3f orth = CurrentOrthMatrix();
    std::vector<Vec3f> xyz;
    for (const AtomRecord& a : atoms) xyz.push_back(orth * Vec3f(a.X, a.Y, a.Z));
    std::vector<char> gone(atoms.size(), 0);
    std::vector<int32_t> out;
    const float t2 = threshold * threshold;
    for (std::size_t j = 1; j < atoms.size(); ++j)
        for (std::size_t i = 0; i < j; ++i) {
            if (gone[i]) continue;
            const Vec3f d = xyz[j] - xyz[i];
            if (d.dot(d) < t2) {
                gone[j] = 1;
                out.push_back(static_cast<int32_t>(j + 1));
                break;
            }
        }
    return out;
}

} // namespace vek
