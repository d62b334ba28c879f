#include "gui/viewer/ViewerFiles.h"

#include "core/gui_bridge/ProjectActions.h"
#include "core/util/Text.h"
#include "core/viewer/ViewerFileServices.h"
#include "core/viewer/ViewerServices.h"
#include "gui/viewer/GlWindow.h"

#include <algorithm>

namespace vek {

int ImportFormatCode(int position) {
    static const int codes[10] = {0, 1, 7, 9, 8, 2, 6, 4, 5, 3};
    return position >= 0 && position < 10 ? codes[position] : 0;
}

int ExportFormatCode(int position) {
    static const int codes[10] = {0, 1, 7, 9, 2, 6, 4, 5, 3, 10};
    return position >= 0 && position < 10 ? codes[position] : 0;
}

int ImportStructureIntoViewer(const std::string& name, int code) {
    if (GlWindow* w = ViewerGlWindow()) w->measurements.clear();
    return ImportFileIntoModel(name, code, 1);
}

void ImportIntoViewerWindow(const ImportRecord& record) {
    auto field = [](const std::string& text, int32_t length) {
        const auto n = static_cast<std::size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(text.size())));
        return std::string(Trimmed(text.substr(0, n)));
    };
    const std::string name = field(record.FileName, record.FileLength), folder = field(record.Folder, record.FolderLength);
    if (name.empty()) return;
    const std::string path = name.front() == '/' || folder.empty() ? name
                             : (folder.back() == '/' ? folder + name : folder + "/" + name);
    CreateViewer();
    ImportStructureIntoViewer(path, 0);
}

int ExportStructureFromViewer(const std::string& name, int /*code: the extension decides*/) {
    return WriteModelFile(name, 1);
}

} // namespace vek
