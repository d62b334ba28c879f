// A structure import starts from a run without cell, space group or cell
// content, with the installation's element table when the build has it.
#pragma once

#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/StructureFiles.h"
#include "core/reflections/DataSettings.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vek {

// A file of the given text in the test's temporary directory; its path.
inline std::string Scratch(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

inline std::string Label(const AtomRecord& a) { return std::string(Trimmed(a.Label)); }

class ImportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CrystalData = CrystalDataBlock{};
        SymmetryData = SymmetryDataBlock{};
        latticeType = 0;
        DataSettings.CellGiven = 0;
        DataSettings.SpaceGroupGiven = 0;
        CellContent.clear();
        RunFlags.GuiUp = 0;
        SetCifBlockChoice(nullptr);
        ResetMessageTexts();
        const std::string xen = std::string(VEK_SOURCE_DIR) + "/data/Vek.xen";
        haveElements_ = ElementTable.count > 0 || (std::filesystem::exists(xen) && ReadElementConfiguration(xen) == 0);
    }
    void TearDown() override {
        RunFlags.GuiUp = 0;
        SetCifBlockChoice(nullptr);
    }
    bool haveElements_ = false;
};

} // namespace vek
