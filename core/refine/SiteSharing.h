// The species sharing an atom's site, as the atom arrays hold them: the
// number of further components (0..4) in AtColumn43 and, per component, a
// word 10 x species number + amount (a real) in AtColumn44; the species is
// the whole part of the word divided by 10, the amount the word modulo 10.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vek {

struct SfAtom;
struct LsqMapInput;

// Number of components of atom i (from 1), 0..4; 0 when the arrays do not
// hold them.
int SitePartCount(std::size_t i);
// Species number (from 1) and amount of component m (1..4) of atom i.
int SitePartSpecies(std::size_t i, int m);
float SitePartAmount(std::size_t i, int m);
// Columns of a row of the refinement map: 15 when some atom of the model
// shares its site, else 11.
int SiteColumnsInUse();
// Sets the components of atom i from the engine's atom (species from 0).
void StoreSiteParts(std::size_t i, const SfAtom& a);
// Reads them into the engine's atom.
void LoadSiteParts(std::size_t i, SfAtom& a);

// Inserts after every "site" and "diso" line of the directive lines (up to
// the first "end") the lines it stands for. site a b ...: per atom (a
// label, "first" or "last"; another word ends the list) "fix  a  b[iso]",
// "plus a occ occ1 .. occm" and the same columns on a "sum  " line (m the
// atom's components). diso n a1 .. an b1 .. bn: per pair "fix" of the B of
// each atom, "plus" of the occupancy of each, "equiv  a occ b occ" and
// "factor b occ  -1.0" (b's occupancy goes down as a's goes up). A line
// with nothing after its keyword: "  card (j12x)nn  error: no argument"; a
// diso line without its count and atoms: "  card (j12x)nn  error: wrong
// argument"; false with the message in error. The first line must be a
// "diag" or "full" line (or "site"/"diso"): "  card  1  error: the first
// directive must be /a/ type"; a later "diag" or "full" line: "  card,nn
// error: there are incompatible directives".
bool ExpandSiteDirectives(std::vector<std::string>& lines, const LsqMapInput& in, std::string& error);

} // namespace vek
