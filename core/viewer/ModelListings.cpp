#include "core/viewer/ModelListings.h"

#include "core/crystal/CrystalData.h"
#include "core/model/BondAngles.h"
#include "core/model/ConnectivityListing.h"
#include "core/model/ImportCrystalState.h"
#include "core/model/Torsions.h"
#include "core/util/FileHandle.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"
#include "core/viewer/CrystalInfo.h"
#include "core/viewer/ModelTransfer.h"

#include <cstdio>
#include <cstring>

namespace vek {

namespace {

std::string Fixed(float x, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    return buf;
}

void WriteSummary(int unit, const AtomArray& atoms, const std::string& structureName) {
    CrystalInfoRecord r;
    FillCrystalInfo(r, atoms, 1);
    const auto& c = r.Cell;
    WriteRecord(unit, "Name                : " + std::string(Trimmed(structureName)));
    WriteRecord(unit, "Cell Lengths        : a " + Fixed(c[0], 4) + " b " + Fixed(c[1], 4) + " c " + Fixed(c[2], 4));
    WriteRecord(unit, "Cell Angles         : alpha " + Fixed(c[3], 3) + " beta " + Fixed(c[4], 3) + " gamma " + Fixed(c[5], 3));
    WriteRecord(unit, "Space Group         : " + std::string(Trimmed(r.Symbol)) +
                          (r.Centric == 1 ? " (centrosymmetric)" : " (noncentrosymmetric)"));
    CurrentSpaceGroupRecord().WriteOperators(2, unit);
    WriteRecord(unit, "Cell Volume         : " + Fixed(r.Volume, 2));
    std::string content = "Cell Content        : ";
    for (int s = 1; s <= r.SpeciesCount; ++s)
        content += std::string(Trimmed(CrystalData.speciesSymbol(s))) + " " +
                   std::to_string(r.SpeciesInCell[static_cast<std::size_t>(s - 1)]) + " ";
    WriteRecord(unit, std::string(Trimmed(content)));
    WriteRecord(unit, "Volume per atom     : " + Fixed(r.VolumePerAtom, 2));
    WriteRecord(unit, "R-Factor            : " + Fixed(r.RFactor, 2));
}

} // namespace

bool WriteModelListing(const std::string& file, int kind, const std::vector<int32_t>& selection, const AtomArray& atoms,
                       const BondArray& bonds, const std::vector<ContactRecord>& contacts,
                       const std::string& structureName, const AtomColumnTableOptions* atomTable) {
    FILE_HANDLE h;
    if (h.FileOpen(file, "w") != 0) return false;
    const int unit = h.FileUnit();
    std::vector<std::string> labels;
    for (const AtomRecord& a : atoms) labels.emplace_back(Trimmed(a.Label));
    ConnectivitySections sections;
    AngleArray angles;
    TorsionArray torsions;
    BondArray contactBonds;
    switch (kind) {
    case ListingSummary: WriteSummary(unit, atoms, structureName); break;
    case ListingAtoms: {
        // The selected atoms (atom numbers from 1; none: every atom), with
        // their images when the caller gives them.
        AtomArray chosen;
        AtomImageArray chosenImages;
        AtomColumnTableOptions options = atomTable ? *atomTable : AtomColumnTableOptions{};
        const int n = static_cast<int>(atoms.size());
        auto take = [&](int i) {
            chosen.push_back(atoms[static_cast<std::size_t>(i)]);
            if (options.Images && i < static_cast<int>(options.Images->size()))
                chosenImages.push_back((*options.Images)[static_cast<std::size_t>(i)]);
        };
        if (selection.empty())
            for (int i = 0; i < n; ++i) take(i);
        for (int32_t number : selection)
            if (number >= 1 && number <= n) take(number - 1);
        if (options.Images) options.Images = chosenImages.size() == chosen.size() ? &chosenImages : nullptr;
        PrintAtomColumnTable(chosen, options, unit);
        break;
    }
    case ListingBonds:
        sections.Bonds = &bonds;
        PrintConnectivity(labels, sections, unit);
        break;
    case ListingAngles:
        BuildBondAngleList(bonds, atoms, angles);
        sections.Angles = &angles;
        PrintConnectivity(labels, sections, unit);
        break;
    case ListingTorsions:
        BuildTorsionList(bonds, atoms, torsions);
        sections.Torsions = &torsions;
        PrintConnectivity(labels, sections, unit);
        break;
    case ListingContacts:
        for (const ContactRecord& c : contacts) contactBonds.push_back(BondRecord{c.Atom1, c.Atom2, c.Length, c.Tolerance, c.Flag});
        sections.Bonds = &contactBonds;
        PrintConnectivity(labels, sections, unit);
        break;
    default: break;
    }
    return h.FileClose() == 0;
}

void SendModelAngleLists(int n) {
    if (n < 1 || n > ModelSlotTable::kSlots) return;
    const CoreModelSlot& slot = ViewerModelSlots(n);
    AngleArray angles;
    TorsionArray torsions;
    BuildBondAngleList(slot.Bonds, slot.Atoms, angles);
    BuildTorsionList(slot.Bonds, slot.Atoms, torsions);
    auto bits = [](float f) {
        int32_t w = 0;
        std::memcpy(&w, &f, sizeof w);
        return w;
    };
    std::vector<int32_t> words;
    for (const BondAngle& a : angles) words.insert(words.end(), {a.Atom1, a.Centre, a.Atom3, bits(a.Angle), 0});
    SetModelAngleList(n, words.data(), static_cast<int>(angles.size()));
    words.clear();
    for (const Torsion& t : torsions) words.insert(words.end(), {t.Atom1, t.Atom2, t.Atom3, t.Atom4, bits(t.Angle)});
    SetModelTorsionList(n, words.data(), static_cast<int>(torsions.size()));
}

} // namespace vek
