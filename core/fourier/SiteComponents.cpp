#include "core/fourier/SiteComponents.h"

#include <algorithm>

#include "core/crystal/CrystalData.h"
#include "core/refine/SiteSharing.h"
#include "core/util/Text.h"

namespace vek {

void ListSiteSpecies(int32_t atom, int32_t& count, Array1<float>& occupancies, Array1<std::string>& symbols,
                     std::size_t length) {
    if (atom < 1) return;
    const auto i = static_cast<std::size_t>(atom);
    const int c = SitePartCount(i);
    for (int m = 1; m <= c; ++m) {
        ++count;
        const auto at = static_cast<std::size_t>(std::max(count, 1));
        if (occupancies.size() < at) occupancies.resize(at);
        if (symbols.size() < at) symbols.resize(at);
        const int s = SitePartSpecies(i, m);
        const auto& cd = CrystalData;
        std::string symbol = s >= 1 && s <= std::min(cd.nSpecies, kMaxSpecies) ? cd.speciesSymbol(static_cast<std::size_t>(s))
                                                                              : std::string();
        symbol = Padded(Padded(symbol, 4).substr(0, 4), length).substr(0, length);
        if (!symbol.empty()) UpperCaseChar(symbol[0]);
        symbols(at) = symbol;
        occupancies(at) = SitePartAmount(i, m);
    }
}

} // namespace vek
