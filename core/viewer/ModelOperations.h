// The one entry through which the viewer's editing tools change a model:
// record the state for undo, run the operation's worker on the model's
// slot, resend the model, commit the undo pair and, for model 1, copy the
// slot back into the core's main structure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// Bond search parameters of the "Bond Settings" dialog: tolmin, tolmax (Å)
// and the smallest bond angle (degrees).
struct BondSearchParametersBlock {
    float TolMin = 0, TolMax = 0, MinAngle = 38.0f;
    void Reset() { *this = BondSearchParametersBlock{}; }
};
extern BondSearchParametersBlock BondSearchParameters;

// Atom and bond lists count from 1 in the arrays the viewer shows. Returns
// 0 when the model changed, any other value when nothing was done.
int DoModelOperation(const std::vector<int32_t>& atomList, const std::vector<int32_t>& bondList, int parameter,
                     int code, float threshold, int model, int extra, const std::string& text);

} // namespace vek
