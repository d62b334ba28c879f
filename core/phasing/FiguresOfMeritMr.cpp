// Figure of merit of the molecular-replacement candidates.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/phasing/FiguresOfMerit.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

MrFomDataBlock MrFomData;

void StrongWeakMeans(int32_t mode, float p, float& strongMean, float& weakMean) {
    const auto& calc = mode == 1 ? MrFomData.RotationCalcE : MrFomData.TranslationCalcE;
    const auto& obs = mode == 1 ? MrFomData.RotationObsE : MrFomData.TranslationObsE;
    const int32_t n = static_cast<int32_t>(std::min(calc.size(), obs.size()));
    strongMean = weakMean = 0;
    std::vector<float> sorted(obs.begin(), obs.begin() + n);
    std::sort(sorted.begin(), sorted.end(), std::greater<float>());
    const int32_t ih = static_cast<int32_t>(p * static_cast<float>(n)), il = static_cast<int32_t>(static_cast<float>(n) * (1.0f - p));
    // Fewer reflections than the fraction needs: no classes.
    if (ih < 1 || il < 1 || il > n) return;
    const float hi = sorted[static_cast<std::size_t>(ih - 1)], lo = sorted[static_cast<std::size_t>(il - 1)];
    float ss = 0, sw = 0;
    int32_t ns = 0, nw = 0;
    for (int32_t j = 0; j < n; ++j) {
        const float a = calc[static_cast<std::size_t>(j)], b = obs[static_cast<std::size_t>(j)];
        if (b >= hi) {
            ss += a * a;
            ++ns;
        } else if (b <= lo) {
            sw += a * a;
            ++nw;
        }
    }
    strongMean = ns > 0 ? ss / static_cast<float>(ns) : 0.0f;
    weakMean = nw > 0 ? sw / static_cast<float>(nw) : 0.0f;
}

void ComputeMrFom(int32_t index, int32_t mode, float cost, std::array<float, 5>& result) {
    auto& F = FomState;
    F.FOMOLD = {1, 1, 1, 1, 1};
    FomInputs.WeightRestart = 1;
    float num = 0, w = 0;
    if (mode == 1) {
        const auto& calc = MrFomData.RotationCalcE;
        const auto& obs = MrFomData.RotationObsE;
        float ss = 0, sw = 0;
        int32_t ns = 0, nw = 0;
        for (std::size_t j = 0; j < std::min(calc.size(), obs.size()); ++j) {
            const float c = calc[j] * calc[j], o = obs[j] * obs[j];
            if (o >= 7.0f) continue;
            if (c > 1.35f) {
                ss += c;
                ++ns;
            } else if (c < 0.7f) {
                sw += c;
                ++nw;
            }
        }
        num = ns > 0 ? ss / static_cast<float>(ns) : 0.0f;
        w = nw > 0 ? sw / static_cast<float>(nw) : 0.0f;
    } else {
        StrongWeakMeans(mode, 0.3f, num, w);
    }
    const float den = w > 0.1f ? w : 0.1f;
    const float rat = num / den;
    F.RatCCall = -99.0f;
    for (int r = 4; r <= 8; ++r) F.Current(r) = -99.0f;
    F.Current(1) = num;
    F.Current(2) = den;
    F.Current(3) = rat;
    F.numRAT = num;
    F.denomRAT = den;
    F.RAT = rat;
    float fom = rat * cost;
    if (cost < 1e-5f && rat < 1e-5f) fom = -fom;
    result = {num, den, rat, cost, fom};
    F.TrialFom = fom;
    auto f105 = [](float v) { return FormatF(v, 10, 5); };
    if (FomInputs.VerboseListing == 1) {
        WriteListing(" Current numRAT_cur, denomRAT_cur, RAT_cur   " + f105(num) + f105(den) + f105(rat));
        WriteListing(" Current numRAT_ini, denomRAT_ini, RAT_ini   " + f105(F.FomTable(1, 1)) + f105(F.FomTable(1, 2)) +
                     f105(F.FomTable(1, 3)));
        WriteListing(" Current CCall_cur, CClarge_cur, RAT_cur   " + f105(F.CCall_cur) + f105(F.CClarge_cur) + f105(rat));
        WriteListing(" Current CCall_ini, CClarge_ini, RAT_ini   " + f105(F.Old(1)) + f105(F.Old(2)) + f105(F.Old(3)));
        WriteListing(" Current numFOM, denomFOM " + f105(0) + f105(0));
        WriteListing(" Current FFom1, FFom2, dumpFF" + f105(rat) + f105(fom) + f105(0));
    } else if (FomInputs.VerboseListing == 1000) {
        std::string line = " nRAT, dRAT, RAT, costo, Fom" + FormatI(index, 8);
        for (float v : result) line += FormatF(v, 13, 5);
        WriteListing(line);
    }
}

} // namespace vek
