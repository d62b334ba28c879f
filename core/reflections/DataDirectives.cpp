#include "core/reflections/DataDirectives.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/Anomalous.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/reflections/KnownPhases.h"
#include "core/reflections/MtzReading.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/Sequence.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

namespace vek {

namespace {

std::vector<std::string> Words(std::string_view text) { return BlankSeparatedWords(text); }

// The numbers of the rest of a line; false when a word is not a number.
// The numbers of a directive; false when one is not a number or lies
// beyond 1e9 (no directive takes such a value, and integer ones must fit).
bool Numbers(std::string_view rest, std::vector<float>& v) {
    if (!RealsOfWords(Words(rest), 0, v)) return false;
    for (float x : v)
        if (!(std::fabs(x) <= 1.0e9f)) return false;
    return true;
}

// Splits nine trailing integers (an index transformation) off a file line.
bool TrailingTransform(std::string& rest, std::array<int32_t, 9>& m) {
    std::vector<std::string> w = Words(rest);
    if (w.size() < 10) return false;
    std::array<int32_t, 9> t{};
    for (std::size_t j = 0; j < 9; ++j) {
        float x = 0;
        bool ok = false;
        TextIsReal(w[w.size() - 9 + j], x, ok);
        // Transformation entries are small: larger ones would overflow the indices.
        if (!ok || !(std::fabs(x) <= 1000.0f)) return false;
        t[j] = static_cast<int32_t>(x);
    }
    std::string name;
    for (std::size_t j = 0; j + 9 < w.size(); ++j) name += (j ? " " : "") + w[j];
    rest = name;
    m = t;
    return true;
}

// A file name with the data directory applied.
void ApplyDirectory(std::string& name, bool useDirectory) {
    auto& S = DataSettings;
    const std::string dir(Trimmed(S.DataDirectory));
    const auto sep = name.find_last_of("/\\");
    if (useDirectory && dir.size() > 1) {
        const std::string base = sep == std::string::npos ? name : name.substr(sep + 1);
        name = dir + (dir.back() == '/' || dir.back() == '\\' ? "" : "/") + base;
    } else if (sep != std::string::npos) {
        S.DataDirectory = Padded(name.substr(0, sep + 1), 256);
    }
}

const char* kNumericKeys[] = {"cell", "erro", "shif", "resm", "minr", "rhom", "reso", "elim", "rint", "gene", "extr",
                              "cute", "emin", "nref", "bfac", "bpdb", "frag", "list", "prin", "reco", "stat", "nmol",
                              "nres", "weig", "nati", "norm", "filt", "nofi"};

} // namespace

DataDirectiveReportsBlock DataDirectiveReports;

int ReadDataDirectives(const std::vector<std::string>& lines, int& status) {
    auto& S = DataSettings;
    S.Reset();
    ReadingStatistics.NBelowLowLimit = 0;
    ReflectionCounts.WilsonK = -99.9f;
    auto& A = AnomalousSettings;
    A.Reset();
    auto& R = DataDirectiveReports;
    R.ResetReports();
    HeavyAtomData.NDeriv = 0;
    KnownPhases.PdbB = -1.0f;
    std::string symbol;
    // The species table as the lines build it, with the per-molecule flag
    // of each species (hetero-atom and anomalous lines count per molecule).
    std::vector<std::pair<std::string, int>> content;
    std::vector<int> perMolecule;
    std::string isotopes;
    std::string heteroGroups;
    std::string sequenceFile;
    float residues = 0, weight = 0;
    bool contentLine = false, heteroGiven = false;
    int lineNo = 0;
    status = 0;
    std::string badLine;
    std::string reason;
    bool biasGiven = false, noExtrapolationGiven = false, noRenormGiven = false, correctionGiven = false;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        const std::string& raw = lines[at];
        ++lineNo;
        std::string line = raw.substr(0, std::min<std::size_t>(256, raw.size()));
        std::string word;
        {
            std::istringstream in(line);
            in >> word;
        }
        if (word.empty()) continue;
        const auto start = line.find(word) + word.size();
        std::string rest(Trimmed(line.substr(start)));
        rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
        const std::string lw = LowerCaseCopy(word);
        const std::string k4 = Padded(lw.substr(0, std::min<std::size_t>(4, lw.size())), 4);
        const std::string k3 = k4.substr(0, 3);
        int bad = 0;
        auto fail = [&](int code, std::string why) {
            bad = code;
            reason = std::move(why);
        };
        std::vector<float> v;
        if (k4 == "spac") {
            const std::string a = LowerCaseCopy(rest);
            const std::string a4 = Padded(a.substr(0, std::min<std::size_t>(4, a.size())), 4);
            if (a.empty()) fail(-10, "space group missing");
            else if (a4 == "scan") S.SpaceGroupScan = 1;
            else if (a4 == "auto") S.SpaceGroupCode = 0;
            else if (a4 == "mono" && Words(a).size() == 2 && Words(a)[1].size() == 1) {
                const char ax = Words(a)[1][0];
                if (ax >= 'a' && ax <= 'c') S.SpaceGroupCode = 11 + (ax - 'a');
                else {
                    S.SpaceGroupCode = -99;
                    fail(-10, "unique axis must be a, b or c");
                }
            } else if (a4 == "tric") S.SpaceGroupCode = 10;
            else if (a4 == "mono") S.SpaceGroupCode = 12;
            else if (a4 == "orth") S.SpaceGroupCode = 14;
            else if (a4 == "tetr") S.SpaceGroupCode = 15;
            else if (a4 == "hexa") S.SpaceGroupCode = 16;
            else if (a4 == "cubi") S.SpaceGroupCode = 17;
            else if (a4 == "rhom") S.SpaceGroupCode = 18;
            else {
                S.SpaceGroupCode = -1;
                symbol = a.substr(0, std::min<std::size_t>(16, a.size()));
                S.SpaceGroupGiven = 1;
            }
        } else if (k4 == "cont" || lw.rfind("formu", 0) == 0 || k4 == "heta") {
            // Both fill the species table from its first entry; hetero-atom
            // counts are per molecule.
            int count = 0;
            ReadCellContent(rest, content, count);
            if (count == -2) fail(-10, "more than 18 species");
            else if (count == -3) fail(-10, "an atom count out of range (0 to 10000000)");
            else if (count <= 0) fail(-10, "element-number pairs expected");
            else {
                S.ContentGiven = 1;
                perMolecule.assign(content.size(), k4 == "heta" ? 1 : 0);
                (k4 == "heta" ? heteroGiven : contentLine) = true;
            }
        } else if (k4 == "sfac") {
            // Symbol and 18 values; a word "=" continues on the next line.
            std::vector<std::string> w = Words(rest);
            std::string sym;
            std::vector<float> values;
            bool ok = !w.empty();
            if (ok) {
                sym = w.front();
                w.erase(w.begin());
            }
            while (ok && values.size() < static_cast<std::size_t>(kSfacValues)) {
                if (w.empty()) break;
                const std::string x = w.front();
                w.erase(w.begin());
                if (x == "=") {
                    if (at + 1 >= lines.size()) {
                        ok = false;
                        break;
                    }
                    ++at;
                    ++lineNo;
                    w = Words(lines[at].substr(0, std::min<std::size_t>(256, lines[at].size())));
                    continue;
                }
                float val = 0;
                bool num = false;
                TextIsReal(x, val, num);
                if (!num) ok = false;
                else values.push_back(val);
            }
            if (!ok || values.size() < static_cast<std::size_t>(kSfacValues)) fail(-10, "an element symbol and 18 values expected");
            else if (A.NSfac >= kMaxSfacElements) fail(-10, "at most 18 sfac elements");
            else {
                const int e = ++A.NSfac;
                A.SfacSymbol(e) = Padded(sym.substr(0, std::min<std::size_t>(2, sym.size())), 2);
                for (std::size_t j = 0; j < values.size(); ++j) A.SfacValues(e)[j] = values[j];
            }
        } else if (k3 == "seq") {
            S.IndexTransformOn = TrailingTransform(rest, S.IndexTransform) ? 1 : 0;
            if (rest.empty()) fail(-10, "sequence file name missing");
            else sequenceFile = rest;
        } else if (k4 == "hetg") {
            heteroGroups = UpperCaseCopy(rest.substr(0, std::min<std::size_t>(256, rest.size())));
        } else if (k4 == "anom") {
            const std::string why = AddAnomalousType(rest);
            if (!why.empty()) fail(-10, why);
            else if (content.size() >= static_cast<std::size_t>(kMaxSpecies)) fail(-10, "more than 18 species");
            else {
                const int t = A.NTypes;
                S.DataState = 1;
                S.AmplitudeKind = 1;
                S.AmplitudeKindGiven = 1;
                S.Renormalisation = -1;
                S.LowAngleCorrection = -1;
                content.emplace_back(std::string(Trimmed(A.TypeSymbol(t))), A.TypeCount(t));
                perMolecule.push_back(1);
                S.ContentGiven = 1;
            }
        } else if (k3 == "der") {
            const std::string why = AddDerivativeType(rest);
            if (!why.empty()) fail(-10, why);
            else {
                int st = 0;
                DeclareDerivative(Trimmed(A.TypeSymbol(A.NTypes)), "the %data section", lineNo, st);
                S.DataState = 2;
                S.AmplitudeKind = 1;
                S.AmplitudeKindGiven = 1;
            }
        } else if (k3 == "use") {
            const auto w = Words(rest);
            if (w.empty() || w[0].size() > 2) fail(-10, "a type of one or two letters expected");
            else {
                A.UseGiven = 1;
                A.UseType = Padded(LowerCaseCopy(w[0]), 4);
            }
        } else if (k4 == "isot") {
            if (rest.empty()) fail(-10, "symbol-value pairs expected");
            else isotopes = rest;
        } else if (k4 == "wave") {
            const std::string a = LowerCaseCopy(rest);
            if (a.rfind("cu", 0) == 0) { S.Wavelength = 1.54178f; S.RadiationSource = 2; }
            else if (a.rfind("mo", 0) == 0) { S.Wavelength = 0.71073f; S.RadiationSource = 1; }
            else if (Numbers(rest, v) && v.size() == 1) {
                S.Wavelength = v[0];
                S.RadiationSource = std::fabs(v[0] - 1.54178f) <= 1e-4f ? 2 : std::fabs(v[0] - 0.71073f) <= 1e-4f ? 1 : 3;
            } else fail(-10, "cu, mo or one wavelength expected");
        } else if (k4 == "refl" || k4 == "mtz " || k4 == "addm") {
            S.IndexTransformOn = TrailingTransform(rest, S.IndexTransform) ? 1 : 0;
            if (rest.empty()) fail(-10, "file name missing");
            else if (k4 == "refl") {
                ApplyDirectory(rest, true);
                S.ReflectionFileName = Padded(rest, 256);
                S.ReflectionDirectiveGiven = 1;
            } else {
                ApplyDirectory(rest, false);
                S.ReflectionFileName = Padded(rest, 256);
                if (k4 == "mtz ") S.MtzFileName = Padded(rest, 256);
                else ReflectionCounts.NAdded = 1;
                S.MtzInput = 1;
            }
        } else if (k3 == "ori") {
            if (Numbers(rest, v) && v.size() == 9 && std::all_of(v.begin(), v.end(), [](float x) { return std::fabs(x) <= 1000.0f; })) {
                for (std::size_t j = 0; j < 9; ++j) S.IndexTransform[j] = static_cast<int32_t>(v[j]);
                S.IndexTransformOn = 1;
            } else fail(-10, "nine integers expected");
        } else if (k3 == "lab") {
            const auto w = Words(rest);
            if (w.size() < 5) fail(-10, "at least five labels expected");
            else if (w.size() > static_cast<std::size_t>(kMaxMtzLabels)) fail(-10, "at most 100 labels");
            else {
                S.MtzLabels.clear();
                for (const auto& x : w) S.MtzLabels.push_back(Padded(x.substr(0, 30), 30));
                S.MtzLabelsGiven = 1;
            }
        } else if (k4 == "addl") {
            if (!rest.empty()) S.AddedMtzLabels = Padded(rest, 256);
        } else if (k4 == "form") {
            const auto p = line.find('(');
            if (p != std::string::npos) {
                std::string f(Trimmed(line.substr(p, 80)));
                if (!f.empty() && (f.back() == 'k' || f.back() == 'K')) {
                    f.pop_back();
                    S.PhasesPresent = 1;
                }
                S.ReflectionFormat = Padded(f, 80);
                S.ReflectionDirectiveGiven = 1;
            } else {
                const std::string a = LowerCaseCopy(rest);
                if (a.rfind("free", 0) == 0) S.ReflectionFormat = Padded(Words(rest)[0], 80);
                else if (a.rfind("gues", 0) == 0) S.FormatGuess = 1;
                else fail(-10, "a format in parentheses, free or guess expected");
            }
        } else if (k4 == "fobs" || k4 == "fosq") {
            S.AmplitudeKind = k4 == "fobs" ? 1 : 2;
            S.AmplitudeKindGiven = 1;
            S.ReflectionDirectiveGiven = 1;
        } else if (k4 == "elec") {
            S.RadiationKind = 2;
            S.ESelect = 1.0f;
            S.Renormalisation = -1;
            S.LowAngleCorrection = -1;
        } else if (k4 == "neut") {
            S.RadiationKind = 1;
        } else if (k4 == "know" || k4 == "refm" || k4 == "calc") {
            if (k4 == "refm") R.RefineRequested = R.RefinementProgramAvailable == 1 ? 1 : 0;
            if (k4 == "calc") (rest.empty() ? R.CalcWanted : R.CalcWithFile) = 1;
            if (!rest.empty()) {
                S.PhasesPresent = k4 == "calc" ? 1 : 0;
                S.PhaseFileName = Padded(rest, 256);
                S.PhasesFromFile = 1;
            } else if (k4 != "calc") {
                S.PhasesPresent = 1;
            }
        } else if (k4 == "unkn") {
            S.PhasesPresent = 0;
            R.Unknown = 1;
        } else if (k4 == "twin") {
            S.Twin = 1;
        } else if (k4 == "nosp") {
            S.NoSpaceGroup = 1;
        } else if (k4 == "chec") {
            S.CheckFlag = 1;
        } else if (k4 == "size") {
            const std::string a = Padded(LowerCaseCopy(rest).substr(0, std::min<std::size_t>(3, rest.size())), 3);
            const char* sizes[] = {"xs ", "s  ", "m  ", "l  ", "xl ", "xxl", "h  ", "hug"};
            int c = 0;
            for (int j = 0; j < 8; ++j)
                if (a == sizes[j]) c = std::min(j + 1, 7);
            if (c == 0) fail(-10, "size xs, s, m, l, xl, xxl or huge expected");
            else { S.SizeClass = c; S.SizeClassGiven = 1; }
        } else if (k4 == "nosi") S.SigmaState = 0;
        else if (k4 == "reno") S.Renormalisation = 1;
        else if (k4 == "nore") { S.Renormalisation = -1; noRenormGiven = true; }
        else if (k4 == "corr") { S.LowAngleCorrection = 1; S.LowAngleUser = 1; S.Renormalisation = 1; correctionGiven = true; }
        else if (k4 == "noco") { S.LowAngleCorrection = -1; S.LowAngleUser = 0; }
        else if (k4 == "pseu" || k4 == "nofo") {}
        else if (k4 == "supe") S.ChargeFlipping = R.ChargeFlipping = 1;
        else if (k4 == "noes") S.ESortSwitch = 0;
        else if (k4 == "nomi") S.AnomalousFit = 0;
        else if (k4 == "bias") { S.BiasSwitch = 1; biasGiven = true; }
        else if (k4 == "nobi") S.BiasSwitch = -1;
        else if (k4 == "noex" || k4 == "noge") { S.ExtrapolationLimit = -2; noExtrapolationGiven = true; }
        else if (k4 == "omit") S.OmitFlag = 1.0f;
        else if (k4 == "tolv") S.TolvoFlag = 1.0f;
        else if (k4 == "plot") S.PlotSwitch = 1;
        else if (k4 == "phas") S.PhaseMode = 1;
        else if (k4 == "epha") S.PhaseMode = 2;
        else if (k4 == "prot") S.ProteinMode = 1;
        else if (k4 == "nopr") S.ProteinMode = -1;
        else {
            bool numeric = false;
            for (const char* k : kNumericKeys) numeric = numeric || k4 == k;
            if (!numeric) fail(-20, "unknown directive");
            else if (!Numbers(rest, v)) fail(-20, "numbers expected");
            else if (k4 == "cell") {
                if (v.size() != 6) fail(-10, "six numbers a b c alpha beta gamma expected");
                else if (const std::string fault = CellFault(v.data()); !fault.empty()) fail(-10, fault);
                else {
                    float p[13] = {};
                    for (int j = 0; j < 6; ++j) p[j] = v[static_cast<std::size_t>(j)];
                    for (int j = 0; j < 7; ++j) p[6 + j] = CrystalData.cellEsd(std::min(j + 1, 6));
                    SetCell(p);
                    S.CellGiven = 1;
                }
            } else if (k4 == "erro") {
                if (v.size() != 6 && v.size() != 7) fail(-10, "six or seven numbers expected");
                else {
                    for (int j = 1; j <= 6; ++j) CrystalData.cellEsd(j) = v[static_cast<std::size_t>(j - 1)];
                    CrystalData.volumeEsd = v.size() == 7 ? v[6] : 0.0f;
                }
            } else if (k4 == "shif") {
                bool ok = v.size() == 3;
                for (float x : v) {
                    const int n = static_cast<int>(x);
                    if (n != 0 && 24 % n != 0) ok = false;
                }
                if (!ok) {
                    WriteListing("");
                    WriteListing("");
                    WriteListing("");
                    WriteListing(" Origin shift components must be integral multiples of 1/24 ");
                    fail(-10, "origin shift components must be integral multiples of 1/24");
                }
            } else if (k4 == "resm" || k4 == "minr") {
                if (v.size() != 1 || v[0] < 0.001f) fail(-10, "one resolution of at least 0.001 A expected");
                else if (k4 == "resm") {
                    S.ResolutionLimit = v[0];
                    S.S2Limit = (0.5f / v[0]) * (0.5f / v[0]);
                } else S.LowResolutionLimit = v[0];
            } else if (k4 == "rhom") {
                if (v.size() != 1 || v[0] < 0 || v[0] > 1) fail(-10, "a value from 0 to 1 expected");
                else S.S2Limit = v[0];
            } else if (k4 == "rint") {
                if (v.size() != 1 || v[0] < 0.1f || v[0] > 1.0f) fail(-10, "a value from 0.1 to 1 expected");
                else S.RintLimit = v[0];
            } else if (k4 == "gene" || k4 == "extr") {
                if (!v.empty() && std::fabs(v[0]) > 100.0f) fail(-10, "a resolution of at most 100 A expected");
                else S.ExtrapolationLimit = v.empty() ? 0 : static_cast<int32_t>(std::lround(v[0] * 10000.0));
            } else if (k4 == "cute") {
                if (v.size() > 1) fail(-10, "at most one value expected");
                else { S.ECapOn = 1; S.ECap = v.empty() ? 4.5f : v[0]; }
            } else if (k4 == "emin") {
                if (v.size() != 1 || v[0] < -1.0e-5f) fail(-10, "one value, not negative, expected");
                else S.EMin = v[0];
            } else if (k4 == "filt" || k4 == "nofi") {
                // Data filters 1..9: "filt" pairs (filter, threshold), "nofi" filter numbers.
                const bool on = k4 == "filt";
                if (v.size() > 10 || (on && v.size() % 2 != 0)) {
                    fail(-10, on ? "at most five pairs of a filter number and a threshold" : "at most ten filter numbers");
                } else {
                    const std::size_t stepBy = on ? 2 : 1;
                    for (std::size_t q = 0; q < v.size() && bad == 0; q += stepBy) {
                        const int f = static_cast<int>(v[q]);
                        if (f < 1 || f > 9) {
                            fail(-10, "filter numbers are 1 to 9");
                            break;
                        }
                        S.FilterOn[static_cast<std::size_t>(f - 1)] = on ? 1 : -1;
                        if (on) S.FilterThreshold[static_cast<std::size_t>(f - 1)] = v[q + 1];
                        if (on && f <= 3) A.FilterThresholds[static_cast<std::size_t>(f - 1)] = v[q + 1];
                    }
                    if (!on && v.empty())
                        for (auto& x : S.FilterOn)
                            if (x == 0) x = -1;
                }
            } else if (k4 == "reco") {
                if (v.size() != 1 || v[0] < 1 || v[0] > kMaxReflectionsPerLine) fail(-10, "reflections per line must be 1 to 12");
                else S.ReflectionsPerLine = static_cast<int32_t>(v[0]);
            } else if (v.size() >= 1) {
                const int n = static_cast<int>(v[0]);
                if (k4 == "reso") S.LowAngleLimit = v[0];
                else if (k4 == "elim") { S.ElimThreshold = v[0]; S.ElimOn = 1; }
                else if (k4 == "nref") S.NRefUser = n;
                else if (k4 == "bfac") { S.UserB = v[0]; S.UserBFlag = 0; }
                else if (k4 == "list") S.ListLength = n;
                else if (k4 == "prin") S.PrintLevel = n;
                else if (k4 == "nmol") S.NMolecules = n;
                else if (k4 == "bpdb") KnownPhases.PdbB = v[0];
                else if (k4 == "nres") residues = v[0];
                else if (k4 == "weig") weight = v[0];
                else if (k4 == "nati") A.NativePresent = 1;
                else if (k4 == "norm") {
                    if (v.size() > static_cast<std::size_t>(kMaxWavelengths)) fail(-10, "at most five wavelength numbers");
                    else {
                        A.NormalizeGiven = 1;
                        A.NNormalize = static_cast<int32_t>(v.size());
                        for (std::size_t j = 0; j < v.size(); ++j) A.NormalizeSelection[j] = static_cast<int32_t>(v[j]);
                    }
                }
            } else if (k4 == "nati") {
                A.NativePresent = 1;
            } else if (k4 == "norm") {
                A.NormalizeGiven = 1;
                A.NNormalize = 0;
            } else if (k4 == "list") {
                S.ListLength = -1;
            } else if (k4 != "nati" && k4 != "nofi" && k4 != "norm") {
                fail(-10, "a value expected");
            }
        }
        if (bad != 0) {
            badLine = raw.substr(0, std::min<std::size_t>(256, raw.size()));
            status = bad;
            break;
        }
    }
    // Completion: contradictions first, then the faulty line.
    auto refuse = [&](const std::string& text) {
        ShowMessage("ERROR", text, 5);
        status = -1;
        return S.DataState;
    };
    if (status == 0 && A.UseGiven) {
        for (int t = 1; t <= A.NTypes; ++t)
            if (A.TypeSymbol(t) == A.UseType) A.SelectedType = t;
        if (A.SelectedType == 0)
            return refuse(" " + A.UseType + "has not been declared in derivative directive");
    }
    if (biasGiven && noExtrapolationGiven) return refuse("Bias directive and NoExtrapolation directive are incompatible");
    if (S.SizeClassGiven && S.ProteinMode == -1) return refuse("Size directive and NoProtein directive are incompatible");
    if (S.SizeClassGiven && S.ProteinMode == 1) return refuse("Size directive and Protein directive are incompatible");
    if (noRenormGiven && correctionGiven)
        return refuse("NoRenormalize directive and Thermal Factor Correction directive are incompatible");
    if (S.NMolecules >= 2 && contentLine) return refuse("Content directive and nMolecules directive are incompatible");
    if (S.NMolecules < 2 && contentLine && (!sequenceFile.empty() || heteroGiven || residues > 0 || weight > 0))
        return refuse("Content directive is incompatible with Sequence, Hetatom, Residues or Weight directives");
    if (S.MtzInput == 1 && S.ReflectionDirectiveGiven)
        return refuse("MTZ directive and reflections directives (refl, format, fosq, fobs) are incompatible");
    if (status == -10)
        return refuse(" Error in directive : " + std::string(Trimmed(badLine)) + "\n(" +
                      DataDirectiveLocation(badLine, lineNo) + ": " + reason + ")");
    if (status == -20)
        return refuse(" Wrong directive in DATA modulus:   " + std::string(Trimmed(badLine)) + "\n(" +
                      DataDirectiveLocation(badLine, lineNo) + ": " + reason + ")");
    if (R.Unknown) {
        // unkn wins over any known-phase line, before or after it.
        S.PhasesPresent = 0;
        S.PhaseFileName = DataSettingsBlock::Blank(256);
        S.PhasesFromFile = 0;
    }
    if (S.RadiationKind == 2) S.SigmaState = 0;
    CrystalData.radiationKind = S.RadiationKind;
    CrystalData.wavelength = S.Wavelength;
    // MTZ input: the header supplies what the directives leave out.
    if (S.MtzInput == 1 && (S.CellGiven == 0 || (S.SpaceGroupGiven == 0 && S.SpaceGroupCode == 0 && S.NoSpaceGroup == 0))) {
        MtzHeader header;
        int st = 0;
        ReadMtzHeader(std::string(Trimmed(S.MtzFileName)), header, st);
        if (st < 0) {
            status = -1;
            return S.DataState;
        }
        if (S.CellGiven == 0 && header.cell[0] > 0) {
            float p[13] = {};
            for (int j = 0; j < 6; ++j) p[j] = header.cell[j];
            SetCell(p);
            S.CellGiven = 1;
        }
        if (S.SpaceGroupGiven == 0 && S.SpaceGroupCode == 0 && S.NoSpaceGroup == 0 && !header.spaceGroupName.empty()) {
            symbol = SymbolFromMtzName(header.spaceGroupName);
            S.SpaceGroupCode = -1;
            S.SpaceGroupGiven = 1;
        }
    }
    if (S.CellGiven == 0) return refuse(" No cell parameters supplied");
    {
        const auto& X = CrystalData;
        WriteListing("");
        WriteListing(" Direct cell:");
        std::string l1 = " ", l2 = " ";
        const char* names[6] = {"    a =", "    b =", "    c =", "alpha =", " beta =", "gamma ="};
        for (int j = 1; j <= 6; ++j) {
            std::string item = std::string(names[j - 1]) + FormatF(X.cell(j), 10, 3);
            if (X.cellEsd(1) > 1.0e-5f) item += "(" + FormatF(X.cellEsd(j), 6, 3) + ")";
            (j <= 3 ? l1 : l2) += item + "  ";
        }
        WriteListing(l1);
        WriteListing(l2);
        WriteListing(" Cell volume =" + FormatF(X.volume, 12, 2) + (X.volumeEsd > 1.0e-5f ? "(" + FormatF(X.volumeEsd, 8, 2) + ")" : ""));
    }
    if (!symbol.empty()) {
        SymmetryData.SetSymbol(symbol);
        int st = 0;
        InterpretSpaceGroupSymbol(st);
        if (st != 0) {
            ShowMessage("ERROR", "Space group symbol " + symbol + " cannot be interpreted.", 5);
            status = -1;
            return S.DataState;
        }
    }
    // Derivative types join the species with their atom counts.
    for (int t = 1; t <= A.NTypes; ++t) {
        if (!A.TypeIsDerivative(t)) continue;
        if (content.size() >= static_cast<std::size_t>(kMaxSpecies)) return refuse("More than 18 atomic species in the cell content");
        content.emplace_back(std::string(Trimmed(A.TypeSymbol(t))), A.TypeCount(t));
        perMolecule.push_back(0);
        S.ContentGiven = 1;
    }
    // The content from a sequence, or else from a molecular weight or a
    // residue count (both would count the protein twice).
    if (S.NMolecules < 1) S.NMolecules = 1;
    ContentContext ctx = CurrentContentContext();
    ctx.NMolecules = S.NMolecules;
    ctx.DataKind = S.DataState;
    bool fromResidues = false;
    if (!sequenceFile.empty()) {
        SequenceStore.FileName = Padded(sequenceFile, 256);
        int flag = 0, st = 0;
        ReadSequenceFile(ctx, flag, content, perMolecule, st);
        if (st < 0) {
            status = -1;
            return S.DataState;
        }
        fromResidues = true;
    } else if (weight > 0 || residues > 0) {
        float size = weight > 0 ? weight : residues;
        ContentFromResidues(ctx, size, weight > 0 ? 1 : 2, content, perMolecule);
        fromResidues = true;
    }
    if (fromResidues) S.ContentGiven = 1;
    // Atoms per molecule become atoms in the cell: Z * nmol, once for
    // every species.
    {
        const int z = std::max(1, SymmetryData.generalPositionCount) * S.NMolecules;
        for (std::size_t j = 0; j < content.size(); ++j)
            if (perMolecule[j] == 1 || (S.NMolecules > 1 && !fromResidues)) content[j].second *= z;
    }
    if (!heteroGroups.empty()) {
        HetGroupList.Text = Padded(heteroGroups, 256);
        int count = 0, st = 0;
        ParseHetGroupList(count, st);
        if (st < 0) return refuse("Check Het Groups definition: " + heteroGroups);
        AddHetGroups(ctx, count, 1, content, st);
        if (st < 0) {
            status = -1;
            return S.DataState;
        }
        perMolecule.resize(content.size(), 0);
        S.ContentGiven = 1;
    }
    if (content.size() > static_cast<std::size_t>(kMaxSpecies)) return refuse("More than 18 atomic species in the cell content");
    if (S.ContentGiven) {
        for (std::size_t a = 0; a < content.size(); ++a)
            for (std::size_t b = a + 1; b < content.size(); ++b)
                if (SameTextNoCase(content[a].first, content[b].first)) return refuse("Duplicated information on atomic species");
        std::vector<std::string> userElements;
        for (int e = 1; e <= A.NSfac; ++e) userElements.push_back(A.SfacSymbol(e));
        const std::string why = InstallCellContent(content, userElements);
        if (!why.empty()) {
            ShowMessage("ERROR", why, 5);
            status = -1;
            return S.DataState;
        }
        auto& X = CrystalData;
        // Types of the anom, der and sfac lines name species of the content.
        auto speciesOf = [&](std::string_view type) {
            for (int t = 1; t <= X.nSpecies; ++t)
                if (SameTextNoCase(Trimmed(X.speciesSymbol(t)), Trimmed(type))) return t;
            return 0;
        };
        for (int t = 1, k = 0; t <= A.NTypes; ++t) {
            A.TypeSpecies(t) = speciesOf(A.TypeSymbol(t));
            if (A.TypeSpecies(t) == 0)
                return refuse("Atom type " + A.TypeSymbol(t) + " not expected. Check ANOMALOUS directive");
            // The heavy-atom section finds each derivative's species here.
            if (A.TypeIsDerivative(t) && ++k <= kMaxDerivatives) HeavyAtomData.DerivSpecies(k) = A.TypeSpecies(t);
        }
        for (int e = 1; e <= A.NSfac; ++e) {
            A.SfacSpecies(e) = speciesOf(A.SfacSymbol(e));
            if (A.SfacSpecies(e) == 0)
                return refuse("Atom type " + Padded(A.SfacSymbol(e), 4) + " not expected. Check SFAC directive");
            ApplySfacConstants(e, A.SfacSpecies(e));
            // A user element unknown to the element table takes its
            // electron count from its constants (f at s = 0).
            const int t = A.SfacSpecies(e);
            if (X.speciesZ(t) == 0) {
                float f0 = X.speciesC(t);
                for (float a : X.speciesA(t)) f0 += a;
                X.speciesZ(t) = static_cast<int32_t>(std::lround(f0));
                X.speciesValue(t) = static_cast<float>(X.speciesZ(t));
            }
        }
        for (int t = 1; t <= X.nSpecies; ++t) {
            bool zero = std::fabs(X.speciesC(t)) < 0.005f;
            for (std::size_t j = 0; j < 4; ++j)
                zero = zero && std::fabs(X.speciesA(t)[j]) < 0.005f && std::fabs(X.speciesB(t)[j]) < 0.005f;
            if (zero)
                return refuse(" Scattering factors for " + std::string(Trimmed(X.speciesName(t))) +
                              " not available. Use SFAC directive.");
        }
        for (int t = 1; t <= X.nSpecies; ++t) {
            X.speciesFp(t) = 0.0f;
            X.speciesFpp(t) = 0.0f;
        }
        for (int t = 1; t <= A.NTypes; ++t) {
            X.speciesFp(A.TypeSpecies(t)) = A.Fp(t)[0];
            X.speciesFpp(A.TypeSpecies(t)) = A.Fpp(t)[0];
        }
        if (S.DataState != 0) {
            // The wavelengths chosen for the normalisation.
            if (A.NormalizeGiven && A.NNormalize > 0 && A.NormalizeSelection[0] > 0) {
                std::array<int32_t, kMaxWavelengths> chosen{};
                for (int j = 0; j < A.NNormalize; ++j) {
                    const int w = A.NormalizeSelection[static_cast<std::size_t>(j)];
                    if (w >= 1 && w <= kMaxWavelengths) chosen[static_cast<std::size_t>(w - 1)] = 1;
                }
                for (int w = 1; w <= kMaxWavelengths; ++w) A.WavelengthPresent(w) *= chosen[static_cast<std::size_t>(w - 1)];
            }
            int anomalousSpecies = 0;
            for (int t = A.NTypes; t >= 1; --t)
                if (!A.TypeIsDerivative(t)) anomalousSpecies = A.TypeSpecies(t);
            for (int w = 1; w <= kMaxWavelengths; ++w) A.WavelengthSpecies(w) = A.WavelengthPresent(w) ? anomalousSpecies : 0;
        }
        if (!isotopes.empty()) {
            const auto w = Words(isotopes);
            for (std::size_t j = 0; j + 1 < w.size(); j += 2) {
                float x = 0;
                bool ok = false;
                TextIsReal(w[j + 1], x, ok);
                int found = 0;
                for (int t = 1; t <= CrystalData.nSpecies && ok; ++t)
                    if (SameTextNoCase(Trimmed(CrystalData.speciesSymbol(t)), w[j].substr(0, 4))) {
                        CrystalData.speciesC(t) = x;
                        found = t;
                    }
                if (!ok || found == 0) {
                    ShowMessage("ERROR", "isot: " + w[j] + (ok ? " is not a species of the cell content." : " has no numeric value."), 5);
                    status = -1;
                    return S.DataState;
                }
            }
        }
        // The crystal-phase record of the content: the radii and bond
        // limits that the peak interpretation and the model code read.
        {
            int error = 0;
            StoreContentPhaseRecord(1, error);
        }
        if (S.DataState != 0) {
            int st = 0;
            AnalyseCellContent(st);
            if (st < 0) {
                status = -1;
                return S.DataState;
            }
        }
    }
    if (S.AmplitudeKindGiven == 0 && S.MtzInput == 0) {
        WriteListing("");
        WriteListing("   No FOSQUARE or FOBS directive specified; FOSQUARE assumed.");
        ShowTimedWarning("No FOSQUARE or FOBS directive specified;\nFOSQUARE assumed.");
    }
    auto& C = ReflectionCounts;
    C.AmplitudeKind = S.AmplitudeKind;
    C.SigmaState = S.SigmaState;
    C.RadiationKind = S.RadiationKind;
    C.DerivativeKind = S.DataState;
    C.ResolutionLimit = S.ResolutionLimit;
    C.PhasesPresent = S.PhasesPresent;
    C.NWeak = 1000;
    C.SizeClass = S.SizeClass;
    C.WilsonK = -99.9f;
    ReflLimits.S2Limit = S.S2Limit;
    return S.DataState;
}

} // namespace vek
