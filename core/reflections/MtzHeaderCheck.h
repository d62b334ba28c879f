// Check of an MTZ file's layout before the CCP4 library reads it. The
// library trusts the header: a header position outside the file, a header
// without its END record, column or reflection counts that do not fit the
// file or a missing project or dataset make it loop, abort or crash. Every
// reader of MTZ files asks this check first.
#pragma once

#include <string>

namespace vek {

// Empty when the file can be handed to the library, otherwise what is
// wrong: "MTZ file <name>: ..." with the header record (counted from 1)
// where one is at fault.
std::string MtzFileFault(const std::string& fileName);

} // namespace vek
