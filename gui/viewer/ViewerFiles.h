// Structure files read into and written from the viewer's model 1.
#pragma once

#include <string>

namespace vek {

// The format code of a chosen filter of the import and export choosers
// (0 by extension; a negative position: 0).
int ImportFormatCode(int filterPosition);
int ExportFormatCode(int filterPosition);
// Reads the file into model 1 (the measurements are dropped: their atom
// numbers change); the import's status (0 read).
int ImportStructureIntoViewer(const std::string& name, int code);
// Writes model 1; the writer follows the file's extension. 0 when written.
int ExportStructureFromViewer(const std::string& name, int code);

struct ImportRecord;
// The workbench's "import into the viewer": opens the viewer window and
// reads the file of the record (its name, relative to its folder unless
// absolute) into model 1. InstallViewer installs it as the core's hook.
void ImportIntoViewerWindow(const ImportRecord& record);

} // namespace vek
