// Crystallographic information files (CIF): the block reader, which fills
// a fixed table of the items the structure import knows from one data
// block, and the phase reader, which turns every data block into a crystal
// phase with its atoms, cell and space group.
//
// The block reader takes the layout that structure programs write: a value
// stands on the line of its tag, only single quotes group words in loop
// rows, and a text field gives its last line.
#pragma once

#include <string>
#include <vector>

#include "core/model/CrystalPhase.h"
#include "core/model/TextFile.h"
#include "core/util/ErrorRecord.h"

namespace vek {

// The value that stands for "not given" in the item table.
inline constexpr float kCifMissing = -999.0f;

struct CifItem {
    std::string name;        // 50 characters
    std::string altName;     // 50 characters, blank when none
    bool found = false;
    int kind = 1;            // 1 numeric, 2 text
    std::vector<float> values;
    std::vector<std::string> texts; // 100 characters each
    int count = 0;           // values stored from loop rows; 0 for a single item (then element 1)
    int line = 0;            // line of the file that gave the first value
};
using CifItemTable = std::vector<CifItem>;

// Positions (1-based) in the item table.
enum CifItemIndex : int {
    CifWavelength = 13,
    CifFractX = 14, CifFractY, CifFractZ, CifLabel, CifTypeSymbol,
    CifCellA, CifCellB, CifCellC, CifCellAlpha, CifCellBeta, CifCellGamma,
    CifCartnX, CifCartnY, CifCartnZ, CifUiso, CifBiso, CifOccupancy,
    CifSgNumber, CifCellSetting, CifHall, CifHm, CifSymop,
    CifAnisoU11, CifAnisoU22, CifAnisoU33, CifAnisoU12, CifAnisoU13, CifAnisoU23,
    CifAnisoB11, CifAnisoB22, CifAnisoB33, CifAnisoB12, CifAnisoB13, CifAnisoB23,
    CifAnisoLabel, CifAdpType, CifThermalDisplaceType, CifCalcFlag,
    CifItemCount = CifCalcFlag
};

// The 51 items with their alternative names, nothing found.
CifItemTable NewCifItemTable();

// Position of a tag among the names, then the alternative names (case and
// trailing blanks ignored); 0 when unknown.
int FindCifItem(const CifItemTable& table, std::string_view tag);

// Reading state that spans the blocks of one file.
struct CifReadState {
    std::vector<int> columns; // item position of each loop column, 0 unknown
};

// Reads one data block from the file's position into the table. more is
// true when another data block follows (its data_ line is pushed back).
// lineCount grows by the lines processed; blockName receives the block's
// data_ line. err is cleared.
void ReadCifBlock(CifItemTable& table, TextFile& file, bool& more, int& lineCount, std::string* blockName,
                  ERROR_TYPE& err);

// At a line beginning with ';': reads the text field to its closing ';'
// line and gives its last non-blank line ("?" for an empty field).
// Otherwise text is one blank and nothing is read. status -1 when the file
// ends inside the field.
void ReadCifTextField(TextFile& file, std::string_view line, int& status, std::string& text, int* lineCount = nullptr);

// Splits a loop row: blanks and control characters separate words; a
// single quote at the start of a word groups up to the next single quote
// (dropped; '' is a blank word; an open quote takes the rest of the line).
// At most 100 words of 80 characters.
std::vector<std::string> SplitQuotedWords(std::string_view line);

// One crystal phase and one error record per data block of the file.
// cellKnown and currentCell describe the run's crystal: atoms are then
// expressed in that cell. strict ("s") makes the warnings 1001-1004
// errors; useCalcFlags takes atoms flagged "dum" as dummies.
void ReadCifPhases(TextFile& file, CrystalPhaseArray& phases, int& nPhases, bool cellKnown,
                   const std::array<float, 6>& currentCell, ErrorArray& errors, char mode = ' ',
                   bool useCalcFlags = false);

} // namespace vek
