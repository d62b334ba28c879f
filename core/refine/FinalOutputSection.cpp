#include "core/refine/FinalOutputSection.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/peaks/SharedPeaks.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

namespace {

using Z = std::size_t;

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    std::size_t a = 0;
    while (a < s.size() && s[a] == ' ')
        ++a;
    return s.substr(a);
}

std::string ElementSymbol(int species) {
    std::string s = species >= 1 && species <= CrystalData.nSpecies
                        ? CrystalData.speciesSymbol(species)
                        : std::string("Q ");
    s.resize(2, ' ');
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

bool OnSpecialPosition(int i, std::array<float, 11>& out, std::array<int, 10>& codes) {
    std::array<float, 11> in{};
    in[0] = Atomi.AtPosition(1, static_cast<Z>(i));
    in[1] = Atomi.AtPosition(2, static_cast<Z>(i));
    in[2] = Atomi.AtPosition(3, static_cast<Z>(i));
    in[10] = 1.0f;
    SiteSymmetryList list;
    SpecialPositionConstraints(list, in, out, codes, std::string(4, ' '), i, 0, 2);
    return codes[9] > 1;
}

} // namespace

void FinalOutputSection(int32_t& mode) {
    auto& A = Atomi;
    auto& L = LsqCycleState;
    const CrystalDataBlock& cd = CrystalData;
    const int n = std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(A.Columns())));
    const int ns = std::clamp(cd.nSpecies, 0, kMaxSpecies);
    // Label codes count species records from the heaviest (by atomic
    // number); hydrogen, the lightest record, is not offered to peaks.
    const std::vector<int> order = SpeciesHeaviestFirst();
    const int eligible = HydrogenSpecies() != 0 ? ns - 1 : ns;
    const int radiation = ReflectionCounts.RadiationKind;
    const int stage = L.StepCount;
    const bool print = L.PrintLevel >= 2;

    PeakFixedFlag.assign(static_cast<Z>(n), 0);
    PeakLabelCode.resize(static_cast<Z>(std::max<int>(n, static_cast<int>(PeakLabelCode.size()))),
                         0);
    auto label = [](int i) -> int32_t& { return PeakLabelCode[static_cast<Z>(i - 1)]; };
    if (stage == 0) {
        for (int i = 1; i <= n; ++i)
            label(i) = 0;
        if (mode == 2)
            MainclOnCurrentModel(mode, 2);
        else
            for (int32_t& c : PeakLabelCode)
                c = eligible * 10000;
        if (!PeakLabelCode.empty() && PeakLabelCode[0] == -99999)
            PeakLabelCode[0] = 10000;
    } else if (stage == 1000) {
        mode = L.ShortListing != 0 ? 3 : 2;
        for (int i = 1; i <= n; ++i)
            label(i) = 0;
        MainclOnCurrentModel(mode, 2);
    } else if (mode != 5 && stage != 2000 && stage != 3000) {
        for (int i = 1; i <= n; ++i)
            label(i) = eligible * 10000 + 1;
    }
    PeakLabelCode.resize(static_cast<Z>(std::max<int>(n, static_cast<int>(PeakLabelCode.size()))),
                         0);

    if (std::abs(L.MaxSteps) == 100 && stage != 1000)
        L.RFactor = L.PreviousR;
    L.PreviousR = L.RFactor;
    L.RCopy = L.RFactor;

    if (print) {
        WriteListing("");
        WriteListing("");
        WriteListing(" " + std::string(78, '+'));
        WriteListing("");
        WriteListing(std::string(26, ' ') + "***   Output section  ***");
        WriteListing("");
        WriteListing(
            "  " + Trim(LsqCoreHooks.JobName != nullptr ? LsqCoreHooks.JobName() : std::string()));
        WriteListing("");
        if (100.0f * L.RFactor > 0) {
            const std::string residual =
                FortranWrite("(' Final residual value =',F12.2,'% ')", {100.0f * L.RFactor});
            if (L.BestTrialRecovered == 0) {
                WriteListing("");
                WriteListing(residual);
            } else {
                const std::string trial =
                    L.TrialNumber < 0 ? std::string() : Trim(FortranWrite("(I6)", {L.TrialNumber}));
                WriteListing("");
                if (L.SubstructurePhasing != 0) {
                    WriteListing(" Recovered the best trial (" + trial +
                                 ") in terms of the ratio R%/fFOM ");
                } else if (L.CandidateSpaceGroups < 2) {
                    WriteListing(" Recovered the best trial (" + trial +
                                 ") in terms of residual value.");
                } else {
                    std::string symbol = Trim(SymmetryData.symbol);
                    for (char& c : symbol)
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (!symbol.empty())
                        symbol[0] =
                            static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
                    WriteListing(" Recovered the best trial ( " + trial +
                                 ") in terms of residual value ( Space Group " + symbol + " ).");
                }
                WriteListing("");
                WriteListing(residual);
            }
            WriteListing("");
            WriteListing("");
        }
        PrintFloatingOrigin();
    }

    // Atoms on special positions sit exactly on them.
    std::vector<bool> special(static_cast<Z>(n) + 1, false);
    bool anySpecial = false;
    for (int i = 1; i <= n; ++i) {
        std::array<float, 11> out{};
        std::array<int, 10> codes{};
        if (!OnSpecialPosition(i, out, codes))
            continue;
        for (Z k = 1; k <= 3; ++k)
            A.AtPosition(k, static_cast<Z>(i)) = out[k - 1];
        A.AtPosition(5, static_cast<Z>(i)) = 1.0f / static_cast<float>(codes[9]);
        special[static_cast<Z>(i)] = true;
        anySpecial = true;
    }

    float divisor = 1;
    std::string scaleText(5, ' ');
    const bool xraysNoSubstructure = radiation == 0 && L.SubstructurePhasing == 0;
    if (print) {
        if (xraysNoSubstructure) {
            scaleText = "*10  ";
        } else if (n >= 1) {
            const float h1 = A.AtPosition(4, 1);
            if (h1 > 999999.0f)
                scaleText = "/100 ", divisor = 100;
            else if (h1 > 99999.0f)
                scaleText = "/10  ", divisor = 10;
        }
        WriteListing(FortranWrite("(/,' Serial Atom  Label   Height',A5,' ','x',7X,'y',7X,'z',2X,' "
                                  "    Occ.   B[iso] Frag',/)",
                                  {scaleText}));
    }

    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        int sp = 0, fragment = 0, sign = 0;
        if (stage == 3000) {
            sp = std::abs(A.AtCode(iz) / 10000);
            sign = A.AtCode(iz) < 0 ? -1 : 1;
        } else {
            const int32_t c = label(i);
            int record = 0;
            if (c < 0) {
                sign = -1;
                record = std::abs(c) / 10000;
                if (record > ns)
                    record = 0, sign = 0;
            } else if (c > 0) {
                sign = 1;
                record = c / 10000;
                fragment = c % 10000;
            }
            sp = record >= 1 && record <= ns ? order[static_cast<Z>(record)] : ns - record + 1;
            label(i) = sign * sp;
            A.AtCode(iz) = sign * (sp * 10000 + fragment);
        }
        const float height = A.AtPosition(4, iz);
        int printed = xraysNoSubstructure && L.SignedPeaks == 0
                          ? static_cast<int>(std::lround(10.0f * height))
                          : static_cast<int>(std::lround(height / divisor));
        std::array<float, 11> out{};
        std::array<int, 10> codes{};
        if (special[iz] && OnSpecialPosition(i, out, codes))
            for (Z k = 1; k <= 3; ++k)
                A.AtPosition(k, iz) = out[k - 1];
        if (!print)
            continue;
        const std::string atomLabel = std::string(A.AtLabel.Get(iz)).substr(0, 8);
        const float x = A.AtPosition(1, iz), y = A.AtPosition(2, iz), z = A.AtPosition(3, iz),
                    occ = A.AtPosition(5, iz);
        const bool without = sp > ns || (stage != 3000 && sp < 1);
        const std::string symbol = ElementSymbol(stage == 3000 && sp == 0 ? 0 : sp);
        if (radiation == 2) {
            if (without)
                WriteListing(FortranWrite("(' ',I4,')',3X,'- ',3X,A8,F6.2,2X,3F8.3,F8.3,8X,'    ')",
                                          {i, atomLabel, height, x, y, z, occ}));
            else
                WriteListing(FortranWrite(
                    "(' ',I4,')',3X,A2,3X,A8,F6.2,2X,3F8.3,F8.3,F8.2,I4)",
                    {i, symbol, atomLabel, height, x, y, z, occ, A.AtBiso(iz), fragment}));
        } else {
            if (without)
                WriteListing(FortranWrite("(' ',I4,')',3X,'- ',3X,A8,I6,2X,3F8.3,F8.3,8X,'    ')",
                                          {i, atomLabel, printed, x, y, z, occ}));
            else
                WriteListing(FortranWrite(
                    "(' ',I4,')',3X,A2,3X,A8,I6,2X,3F8.3,F8.3,F8.2,I4)",
                    {i, symbol, atomLabel, printed, x, y, z, occ, A.AtBiso(iz), fragment}));
        }
    }

    if (anySpecial && print) {
        WriteListing(FortranWrite("(/,31X,'Restrictions  on',/,' Serial  Label        ','L.Sq. "
                                  "shifts & Thermal Parameters        Site',/)",
                                  {}));
        for (int i = 1; i <= n; ++i) {
            if (!special[static_cast<Z>(i)])
                continue;
            // The restriction code of columns 65-70 waits for its table.
            std::string line =
                FortranWrite("(' ',I4,')',3X,A8)",
                             {i, std::string(A.AtLabel.Get(static_cast<Z>(i))).substr(0, 8)});
            line.resize(70, ' ');
            WriteListing(line);
        }
    }
}

} // namespace vek
