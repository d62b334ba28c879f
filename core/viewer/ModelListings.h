// The viewer's lists of a model written to a text file for the list
// windows' save actions: summary, atoms, bonds, bond angles, torsion
// angles and contacts.
#pragma once

#include "core/model/AtomTables.h"
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/ModelRecords.h"
#include "core/viewer/ViewerServices.h"

namespace vek {

enum ModelListingKind : int {
    ListingSummary = 1,
    ListingAtoms = 2,
    ListingBonds = 3,
    ListingAngles = 4,
    ListingTorsions = 5,
    ListingContacts = 7, // kind 6 writes nothing
};

// Writes the list of the kind to the file (created or rewritten). The
// summary holds the values of the crystal information record with its
// derived items; the contact list is the caller's (short contacts, or the
// hydrogen bonds followed by the short contacts). The atom list holds the
// selected atoms (atom numbers from 1; all for an empty selection) in the
// ten-column atom table with the caller's table options. false when the file
// cannot be written.
bool WriteModelListing(const std::string& file, int kind, const std::vector<int32_t>& selection, const AtomArray& atoms,
                       const BondArray& bonds, const std::vector<ContactRecord>& contacts,
                       const std::string& structureName = "", const AtomColumnTableOptions* atomTable = nullptr);

// The bond angles and torsion angles of viewer slot n (1..5) built from
// its atoms and bonds and handed to the viewer as five-word records (atoms
// from 1, the angle's bits; flag 0). Nothing for another number.
void SendModelAngleLists(int n);

} // namespace vek
