#include "gui/viewer/ViewerFiles.h"

#include "core/viewer/ViewerFileServices.h"
#include "gui/viewer/GlWindow.h"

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

int ExportStructureFromViewer(const std::string& name, int /*code: the extension decides*/) {
    return WriteModelFile(name, 1);
}

} // namespace vek
