// Hydrogen bonds and short contacts of a displayed model: the criteria that
// decide them and the search that adds the symmetry images of the model
// atoms forming them with the atoms on display.
#pragma once

#include "core/model/BondDistanceTable.h"
#include "core/model/ModelRecords.h"
#include "core/model/SymmetryImages.h"
#include "core/util/Matrix3.h"
#include "core/viewer/ViewerServices.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace vek {

// The settings of the "H-bonds Options" dialog.
struct HBondSettingsBlock {
    float TolMin = -5.0f, TolMax = 0.0f; // Å, added to the van der Waals sum
    int32_t HPresent = 0;                // 1: a donor must carry a bonded hydrogen
    int32_t Inter = 1, Intra = 1;        // between images; inside the model
    int32_t NMinBond = 3;                // bond separation an intramolecular pair must exceed
    // (atomic number, enabled)
    std::array<std::pair<int32_t, int32_t>, 7> Acceptors{{{7, 1}, {8, 1}, {16, 1}, {9, 0}, {17, 1}, {35, 1}, {53, 1}}};
    std::array<std::pair<int32_t, int32_t>, 4> Donors{{{7, 1}, {8, 1}, {16, 1}, {6, 0}}};
    void Reset() { *this = HBondSettingsBlock{}; }
};
extern HBondSettingsBlock HBondSettings;

// Indexed by atomic number 0..111; rebuilt from the settings by every search.
struct HBondMaskBlock {
    std::array<int32_t, 112> DonorMask{}, AcceptorMask{};
    void Reset() { *this = HBondMaskBlock{}; }
};
extern HBondMaskBlock HBondMasks;
void RebuildHBondMasks();


// The tests fill the record: (i, j, d, 0.3, 0) when positive, first atom 0
// otherwise. Positions in Cartesian Å; h: bonded hydrogens of each atom (1
// for every atom when HPresent is off).
void TestHBond(int32_t i, int32_t j, const Vec3f& ai, const Vec3f& aj, int zi, int zj, int hi, int hj,
               ContactRecord& record);
void TestShortContact(int32_t i, int32_t j, const Vec3f& ai, const Vec3f& aj, int zi, int zj, ContactRecord& record);

// Images of the model atoms that form a hydrogen bond (when searchHBonds)
// or a short contact with a packed atom are appended to the packed set,
// with records (partner, new image, d, 0.3, 1). prepared false resets the
// packed set to the model first; prepared true without partners also
// records the pairs of packed atoms in different images (flag 0). With
// partners the earlier records are kept and only the listed atoms search.
// The lists grow as needed: nothing found is dropped.
void FindContactsAndHBonds(const AtomArray& model, AtomArray& packed, const BondArray& modelBonds, BondArray& packedBonds,
                           std::vector<AtomImage>& images, std::vector<ContactRecord>& contacts,
                           std::vector<ContactRecord>& hbonds, bool searchHBonds, bool prepared,
                           const std::vector<int32_t>* partners = nullptr);
// The same for hydrogen bonds only, over donor and acceptor atoms.
void FindHBonds(const AtomArray& model, AtomArray& packed, const BondArray& modelBonds, BondArray& packedBonds,
                std::vector<AtomImage>& images, std::vector<ContactRecord>& hbonds, bool prepared,
                const std::vector<int32_t>* partners = nullptr);


} // namespace vek
