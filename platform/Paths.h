// Directories the programs look up without the GUI: the installation data
// directory and the per-user configuration directory.
#pragma once

#include <string>

namespace vek {

// $VEKDATA when set, else the build tree's data directory once its files are
// copied (it holds Vek.xen),
// else the installed one. No trailing '/'.
std::string InstallationDataDir();

} // namespace vek
