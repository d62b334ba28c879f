#include "core/refine/SiteSharing.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/refine/DefaultDirectives.h"
#include "core/refine/LsqRun.h"
#include "core/refine/SfEngine.h"
#include "core/util/FortranFormat.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vek {

namespace {

using Z = std::size_t;

bool Held(Z i) {
    const auto& A = Atomi;
    return A.AtColumn43.allocated() && A.AtColumn44.allocated() && i >= 1 && i <= A.AtColumn43.size() &&
           i <= A.AtColumn44.cols() && A.AtColumn44.rows() >= 4;
}

float Word(Z i, int m) { return Atomi.AtColumn44(static_cast<Z>(m), i).f(); }

// The atom (from 0) a word of a site or diso line names: "first", "last"
// or a whole label; -1 none.
int AtomOfWord(const std::string& word, const LsqMapInput& in) {
    const int n = static_cast<int>(in.labels.size());
    if (n == 0) return -1;
    if (word.compare(0, 4, "firs") == 0) return 0;
    if (word.compare(0, 4, "last") == 0) return n - 1;
    for (int a = 0; a < n; ++a)
        if (LowerCaseCopy(Trimmed(in.labels[static_cast<Z>(a)])) == word) return a;
    return -1;
}

} // namespace

int SitePartCount(std::size_t i) {
    if (!Held(i)) return 0;
    return std::clamp(Atomi.AtColumn43(i).i(), 0, SfAtom::MaxParts);
}

int SitePartSpecies(std::size_t i, int m) {
    if (m < 1 || m > SitePartCount(i)) return 0;
    return static_cast<int>(std::trunc(Word(i, m))) / 10;
}

float SitePartAmount(std::size_t i, int m) {
    if (m < 1 || m > SitePartCount(i)) return 0;
    return std::fmod(Word(i, m), 10.0f);
}

int SiteColumnsInUse() {
    const int64_t n = Atomi.Exists() ? std::min<int64_t>(AtomCounts.AtomCount, Atomi.Columns()) : 0;
    for (int64_t i = 1; i <= n; ++i)
        if (SitePartCount(static_cast<Z>(i)) > 0) return 15;
    return 11;
}

void StoreSiteParts(std::size_t i, const SfAtom& a) {
    if (!Held(i)) return;
    const int n = std::clamp(a.parts, 0, SfAtom::MaxParts);
    Atomi.AtColumn43(i).SetInt(n);
    for (int m = 1; m <= n; ++m) {
        const auto mm = static_cast<Z>(m - 1);
        const float word = 10.0f * static_cast<float>(a.partSpecies[mm] + 1) + static_cast<float>(a.partAmount[mm]);
        Atomi.AtColumn44(static_cast<Z>(m), i).SetReal(word);
    }
}

void LoadSiteParts(std::size_t i, SfAtom& a) {
    a.parts = SitePartCount(i);
    for (int m = 1; m <= a.parts; ++m) {
        const auto mm = static_cast<Z>(m - 1);
        a.partSpecies[mm] = SitePartSpecies(i, m) - 1;
        a.partAmount[mm] = SitePartAmount(i, m);
    }
}

bool ExpandSiteDirectives(std::vector<std::string>& lines, const LsqMapInput& in, std::string& error) {
    std::vector<std::string> out;
    bool ended = false;
    for (Z k = 0; k < lines.size(); ++k) {
        out.push_back(lines[k]);
        if (ended) continue;
        const int32_t code = DirectiveKeywordCode(lines[k]);
        if (code == 9) ended = true;
        // The first line is the matrix line; no later line may be one.
        if ((code == 1 || code == 2) && k > 0) {
            error = "  card," + FormatI(static_cast<long long>(k + 1), 2) + "  error: there are incompatible" + " directives";
            return false;
        }
        if (k == 0 && code != 1 && code != 2 && code != 20 && code != 21) {
            error = "  card " + FormatI(1, 2) + "  error: " + "the first directive must be /a/ type";
            return false;
        }
        if (code != 20 && code != 21) continue;
        const std::string card = "  card (j12x)" + FormatI(static_cast<long long>(k + 1), 2) + "  error: ";
        std::vector<std::string> w = BlankSeparatedWords(LowerCaseCopy(lines[k]));
        if (w.size() < 2) {
            error = card + "no argument";
            return false;
        }
        auto label = [&](int a) { return std::string(Trimmed(in.labels[static_cast<Z>(a)])); };
        auto parts = [&](int a) { return std::clamp(in.atoms[static_cast<Z>(a)].parts, 0, SfAtom::MaxParts); };
        if (code == 20) {
            for (Z j = 1; j < w.size(); ++j) {
                const int a = AtomOfWord(w[j], in);
                if (a < 0) break;
                std::string occ = "occ";
                for (int m = 1; m <= parts(a); ++m) occ += " occ" + std::to_string(m);
                out.push_back("fix  " + label(a) + " " + " b[iso]");
                out.push_back("plus " + label(a) + " " + occ);
                out.push_back("sum  " + label(a) + " " + occ);
            }
            continue;
        }
        // diso: the pair count, then the first atoms of the pairs and the
        // second atoms.
        char* end = nullptr;
        const long n = std::strtol(w[1].c_str(), &end, 10);
        if (end == w[1].c_str() || *end != '\0' || n < 1 || w.size() < static_cast<Z>(2 + 2 * n)) {
            error = card + "wrong argument";
            return false;
        }
        std::vector<int> atoms;
        for (Z j = 2; j < static_cast<Z>(2 + 2 * n); ++j) {
            const int a = AtomOfWord(w[j], in);
            if (a < 0) {
                error = card + "wrong argument";
                return false;
            }
            atoms.push_back(a);
        }
        for (long p = 0; p < n; ++p) {
            const std::string a = label(atoms[static_cast<Z>(p)]), b = label(atoms[static_cast<Z>(p + n)]);
            out.push_back("fix  " + a + " " + " b[iso]");
            out.push_back("fix  " + b + " " + " b[iso]");
            out.push_back("plus " + a + " " + "occ");
            out.push_back("plus " + b + " " + "occ");
            out.push_back("equiv  " + a + " occ " + b + " occ");
            out.push_back("factor " + b + " " + "occ " + " -1.0");
        }
    }
    lines = std::move(out);
    return true;
}

} // namespace vek
