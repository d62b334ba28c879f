// The species that share an atom's site, for the atom information table,
// the listing of independent atoms and the structure handed to the viewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/util/Array.h"

namespace vek {

// Appends the site components of atom `atom` (from 1) to the caller's
// lists: for each, count goes up by one, symbols(count) takes the species'
// 4-character symbol of the cell content fitted to `length` characters with
// its first letter upper-cased, occupancies(count) the component's amount.
// An atom without components adds nothing. Lists shorter than the new
// count grow.
void ListSiteSpecies(int32_t atom, int32_t& count, Array1<float>& occupancies, Array1<std::string>& symbols,
                     std::size_t length);

} // namespace vek
