// The built-in ligand groups: the porphyrin core of heme ("HEM") and the
// iron-sulphur cube ("FS4"), fixed Cartesian coordinates in A with iron as
// the first atom, and the blank substitution of their fixed-length names.
#pragma once

#include <string>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

struct LigandTemplateAtom {
    std::string Name;    // 4 characters, before the blank substitution
    std::string Element; // lower case, as compared with the cell content
    Vec3f X;
};

const std::vector<LigandTemplateAtom>& HemeTemplateAtoms();
const std::vector<LigandTemplateAtom>& Fs4TemplateAtoms();

// Mode 0: every blank before the last non-blank character becomes c;
// mode 1: every blank becomes c; mode 2: the run of c that ends the text
// (before its trailing blanks) becomes blanks. Other modes: unchanged.
void BlanksToChar(std::string& text, int mode, char c);

} // namespace vek
