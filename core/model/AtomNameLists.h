// Atoms named by their labels in a directive's text, optionally followed
// by one number.
#pragma once

#include <string>
#include <vector>

#include "core/model/ModelRecords.h"
#include "core/util/ErrorRecord.h"

namespace vek {

// Sets the flag of every named atom; value (when given) takes a trailing
// number of the text, else the default. Unknown names collect into
// "Undefined atom(s) ..."; a repeated name ends the list with
// "Duplicate atom: ...". The atoms recognised are delivered in any case.
void MarkAtomsByName(const std::string& text, const AtomArray& atoms, std::vector<bool>& flags, float* value,
                     float defaultValue, ERROR_TYPE& error);
// The indices (from 1) of the named atoms in the order of the text.
void ListAtomsByName(const std::string& text, const AtomArray& atoms, std::vector<int32_t>& list, float* value,
                     float defaultValue, ERROR_TYPE& error);

} // namespace vek
