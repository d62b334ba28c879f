// Files for outside programs: the column-assignment run of cad on an MTZ
// file, and the input, reflection and script files of a charge-flipping
// solution (written for the user to run).
#pragma once

#include <string>
#include <vector>

namespace vek {

// Runs cad on mtzIn with the keyword file <stem>_cad.inp (LABIN and LABOUT
// of the columns F SIGF FreeR_flag PHIC FOM FC HLA..HLD as labels 4..9 of
// `labels` give them), output <stem>_CadOut.mtz, log cad.log in workdir;
// also writes <stem>_cad.sh for the user. On success mtzOut names the
// output; status -1 after a message when cad fails or writes nothing.
void RunCadScript(const std::string& stem, const std::string& workdir, const std::string& mtzIn,
                  const std::vector<std::string>& labels, std::string& mtzOut, int& status);

// The charge-flipping file set <prefix>_sf.inp, _sf.z, _sf.hkl, _sf.sh
// from the working reflections 1..nrefl.
void WriteChargeFlippingFiles(const std::string& prefix, const std::string& title);

// Scale E (a power of ten) for the SHELX reflection file: the smallest with
// maxF / E <= 99999.
double ShelxScale(double maxF);

} // namespace vek
