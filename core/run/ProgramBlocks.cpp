// The argument table, run paths and program information blocks.
#include "core/run/ProgramBlocks.h"

#include "core/util/Text.h"

namespace vek {

ArgumentTableBlock ArgumentTable;
RunPathsBlock RunPaths;
ProgramInfoBlock ProgramInfo;

void ArgumentTableBlock::Reset() {
    Count = 0;
    for (auto& e : Entries) e.assign(kPathTextLength, ' ');
}

bool ArgumentTableBlock::SetArgument(int i, std::string_view text) {
    if (i < 1 || i > Capacity || text.size() >= static_cast<std::size_t>(kPathTextLength)) return false;
    Argument(i) = Padded(text, kPathTextLength);
    return true;
}

void RunPathsBlock::Reset() {
    RecentCount = 0;
    for (auto& r : RecentProjects) r.assign(kPathTextLength, ' ');
    ConfigFile.assign(kPathTextLength, ' ');
    ConfigDirectory.assign(kPathTextLength, ' ');
    WorkDirectory.assign(kPathTextLength, ' ');
    GroupsFile.assign(kPathTextLength, ' ');
}

void ProgramInfoBlock::Reset() {
    StartUp = 1;
    NoConfig = 0;
    SubProcess = 0;
    ViewActive = 0;
    GraphicsAvailable = 1;
    EndSentence = 0;
    DisplayWord = 0;
    SetNames("Korvan", "qandor 17.10");
}

void ProgramInfoBlock::SetNames(std::string_view displayName, std::string_view versionText) {
    DisplayName = Padded(displayName, kPathTextLength);
    DisplayNameLength = LastNonBlank(DisplayName);
    VersionText = Padded(versionText, kPathTextLength);
    VersionTextLength = LastNonBlank(VersionText);
}

} // namespace vek
