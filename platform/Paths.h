// Directories the programs look up without the GUI: the installation data
// directory and the per-user configuration directory.
#pragma once

#include <string>

namespace vek {

// $VEKDATA when set, else the build tree's data directory when it exists,
// else the installed one. No trailing '/'.
std::string InstallationDataDir();

} // namespace vek
