#include "gui/viewer/ResidueModel.h"

#include "core/util/Text.h"
#include "core/viewer/SecondaryStructure.h"
#include "gui/services/Tables.h"
#include "gui/viewer/ViewerModel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vek {

namespace {

std::string Trim(const std::string& s) { return StripBlanks(s); }

std::string Upper(const std::string& s) { return UpperCaseCopy(s); }

// The atom name's lookup key: the part before a slash after its first
// character, else the name with its first '*' read as a prime.
std::string AtomKey(const std::string& name) {
    const std::size_t slash = name.find('/', 1);
    if (slash != std::string::npos) return Upper(name.substr(0, slash));
    std::string key = name;
    const std::size_t star = key.find('*');
    if (star != std::string::npos) key[star] = '\'';
    return Upper(Trim(key));
}

struct WorkResidue {
    std::string chain, number, name;
    std::vector<int32_t> atoms;
};

int FindKey(const ViewerModel& m, const WorkResidue& r, const char* key, int element) {
    for (int32_t a : r.atoms) {
        if (AtomKey(LabelAtomName(m.atomNames[static_cast<std::size_t>(a)])) != key) continue;
        if (element > 0 && m.atoms[static_cast<std::size_t>(a)].element != element) continue;
        return a;
    }
    return -1;
}

double Distance(const ViewerModel& m, int a, int b) {
    const auto& p = m.atoms[static_cast<std::size_t>(a)].cart;
    const auto& q = m.atoms[static_cast<std::size_t>(b)].cart;
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

void SetGroupCode(ViewerModel& m, int atom, char code) {
    if (atom < 0 || atom >= static_cast<int>(m.atoms.size())) return;
    const int g = atom < static_cast<int>(m.atomGroup.size()) ? m.atomGroup[static_cast<std::size_t>(atom)] : atom;
    if (g < 0) return;
    if (static_cast<int>(m.secondaryCodes.size()) <= g) m.secondaryCodes.resize(static_cast<std::size_t>(g) + 1, ' ');
    char& c = m.secondaryCodes[static_cast<std::size_t>(g)];
    if (c == ' ' || c == 'L' || c == 0) c = code;
}

// The backbone residues as the analysis and the summary take them; the
// counters count the O-, C- and N-type atoms found.
std::vector<SsResidue> CollectResidues(const ViewerModel& m, int& oCount, int& cCount, int& nCount) {
    std::vector<SsResidue> out;
    for (const TraceResidue& r : m.residues) {
        WorkResidue work;
        work.atoms = r.atoms;
        SsResidue s;
        s.Chain = r.chainOrdinal;
        const std::string& guideName = m.atomNames[static_cast<std::size_t>(r.guideAtom)];
        s.ChainName = LabelChainId(guideName);
        s.Name = LabelResidueName(guideName);
        s.NumberText = LabelResidueNumber(guideName);
        s.Type = r.residueType;
        auto take = [&](const char* key, bool& has, SsPoint& p, int& counter) {
            const int a = FindKey(m, work, key, 0);
            if (a < 0) return;
            has = true;
            ++counter;
            const auto& x = m.atoms[static_cast<std::size_t>(a)].cart;
            p = {x[0], x[1], x[2]};
        };
        int unused = 0;
        const bool amino = r.residueType <= 21 || r.residueType == 500;
        if (amino) {
            take("N", s.HasN, s.N, nCount);
            take("C", s.HasC, s.C, cCount);
            take("O", s.HasO, s.O, oCount);
            take("H", s.HasH, s.H, unused);
            if (!s.HasH && s.Name != "PRO") take("D", s.HasH, s.H, unused);
        } else {
            take("O2'", s.HasN, s.N, nCount);
            take("C5'", s.HasC, s.C, cCount);
            take("O5'", s.HasO, s.O, oCount);
        }
        const auto& g = m.atoms[static_cast<std::size_t>(r.guideAtom)].cart;
        s.HasCA = true;
        s.CA = {g[0], g[1], g[2]};
        s.Code = ResidueStructureCode(m, r);
        out.push_back(s);
    }
    return out;
}

// The secondary-structure analysis over the residues with a backbone atom
// when no atom brought a code other than blank or 'L' and the residues
// hold O, C and N atoms; otherwise each residue keeps the code of its atoms.
// false when the analysis ran and failed (no hydrogen, no hydrogen bond).
bool AnalyseSecondaryStructure(ViewerModel& m) {
    m.hasSecondaryStructure = false;
    m.secondaryCounts = {};
    if (m.residues.empty()) return true;
    const int n = static_cast<int>(m.atoms.size());
    bool blank = true;
    for (int i = 0; i < n; ++i) {
        const int g = i < static_cast<int>(m.atomGroup.size()) ? m.atomGroup[static_cast<std::size_t>(i)] : i;
        const char c = g >= 0 && g < static_cast<int>(m.secondaryCodes.size()) ? m.secondaryCodes[static_cast<std::size_t>(g)] : ' ';
        blank = blank && (c == ' ' || c == 'L' || c == 0);
    }
    SecondaryStructureWork w;
    int oCount = 0, cCount = 0, nCount = 0;
    w.Residues = CollectResidues(m, oCount, cCount, nCount);
    if (blank && oCount > 0 && cCount > 0 && nCount > 0) {
        if (!AssignSecondaryStructure(w)) return false;
        {
            m.hasSecondaryStructure = true;
            for (std::size_t k = 0; k < m.residues.size(); ++k) {
                if (w.Residues[k].Type > 21) continue;
                for (int32_t a : m.residues[k].atoms) {
                    const int g = a < static_cast<int>(m.atomGroup.size()) ? m.atomGroup[static_cast<std::size_t>(a)] : a;
                    if (g < 0) continue;
                    if (static_cast<int>(m.secondaryCodes.size()) <= g) m.secondaryCodes.resize(static_cast<std::size_t>(g) + 1, ' ');
                    m.secondaryCodes[static_cast<std::size_t>(g)] = w.Residues[k].Code;
                }
            }
        }
    }
    std::vector<char> codes;
    for (const TraceResidue& r : m.residues) codes.push_back(ResidueStructureCode(m, r));
    m.secondaryCounts = CountStructureSegments(codes);
    return true;
}

} // namespace

std::string StripBlanks(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::string LabelChainId(const std::string& label) {
    const std::size_t u = label.rfind('_');
    return u == std::string::npos ? std::string() : Trim(label.substr(u + 1));
}

std::string LabelResidueNumber(const std::string& label) {
    const std::size_t last = label.rfind('_');
    if (last == std::string::npos || last == 0) return {};
    const std::size_t before = label.rfind('_', last - 1);
    return before == std::string::npos ? std::string() : Trim(label.substr(before + 1, last - before - 1));
}

std::string LabelResidueName(const std::string& label) {
    const std::size_t first = label.find('_');
    if (first == std::string::npos) return {};
    const std::size_t second = label.find('_', first + 1);
    return second == std::string::npos ? std::string() : Trim(label.substr(first + 1, second - first - 1));
}

std::string LabelAtomName(const std::string& label) {
    const std::size_t first = label.find('_');
    return first == std::string::npos ? std::string() : Trim(label.substr(0, first));
}

bool IsHelixCode(char c) { return c == 'p' || c == 'g' || c == 'h' || c == 'P' || c == 'G' || c == 'H'; }
bool IsStrandCode(char c) { return c == 's' || c == 'e' || c == 'S' || c == 'E'; }

std::vector<SsResidue> StructureSummaryResidues(const ViewerModel& m) {
    int o = 0, c = 0, n = 0;
    return CollectResidues(m, o, c, n);
}

char ResidueStructureCode(const ViewerModel& m, const TraceResidue& r) {
    const int a = r.guideAtom;
    if (a < 0 || a >= static_cast<int>(m.atoms.size())) return ' ';
    const int g = a < static_cast<int>(m.atomGroup.size()) ? m.atomGroup[static_cast<std::size_t>(a)] : a;
    if (g < 0 || g >= static_cast<int>(m.secondaryCodes.size())) return ' ';
    return m.secondaryCodes[static_cast<std::size_t>(g)];
}

void BuildLigandBondLists(ViewerModel& m) {
    m.ligandBonds.clear();
    m.ligandLinkBonds.clear();
    const int n = static_cast<int>(m.atoms.size());
    auto ligand = [&](int i) {
        const int g = i < static_cast<int>(m.atomGroup.size()) ? m.atomGroup[static_cast<std::size_t>(i)] : i;
        return g >= 0 && g < n && m.atoms[static_cast<std::size_t>(g)].isLigand != 0;
    };
    for (const ViewerBond& b : m.bonds) {
        const int i = std::abs(b.atomI) - 1, j = std::abs(b.atomJ) - 1;
        if (i < 0 || j < 0 || i >= n || j >= n) continue;
        ViewerBond copy = b;
        copy.selected = false;
        const int count = (ligand(i) ? 1 : 0) + (ligand(j) ? 1 : 0);
        if (count == 2) m.ligandBonds.push_back(copy);
        else if (count == 1) m.ligandLinkBonds.push_back(copy);
    }
}

namespace {

char AtomGroupCode(const ViewerModel& m, int atom) {
    if (atom < 0 || atom >= static_cast<int>(m.atoms.size())) return ' ';
    const int g = atom < static_cast<int>(m.atomGroup.size()) ? m.atomGroup[static_cast<std::size_t>(atom)] : atom;
    if (g < 0 || g >= static_cast<int>(m.secondaryCodes.size())) return ' ';
    const char c = m.secondaryCodes[static_cast<std::size_t>(g)];
    return c == 0 ? ' ' : c;
}

} // namespace

bool GetResidueCopy(ViewerResidue& out, const ViewerModel& m, int chain, int residue) {
    out = ViewerResidue{};
    if (chain < 0 || chain >= static_cast<int>(m.chains.size())) return false;
    const auto& list = m.chains[static_cast<std::size_t>(chain)].chainResidues;
    if (residue < 0 || residue >= static_cast<int>(list.size())) return false;
    out = list[static_cast<std::size_t>(residue)];
    return true;
}

namespace {

// The first atom of the residue with the name (as in its label); -1 when
// none.
int ResidueAtomNamed(const ViewerModel& m, const ViewerResidue& r, const char* name) {
    for (int32_t a : r.residueAtoms) {
        if (a < 0 || a >= static_cast<int>(m.atomNames.size())) continue;
        std::string atom = LabelAtomName(m.atomNames[static_cast<std::size_t>(a)]);
        const std::size_t star = atom.find('*');
        if (star != std::string::npos) atom[star] = '\'';
        if (Upper(atom) == name) return a;
    }
    return -1;
}

} // namespace

void BuildBasePairList(ViewerModel& m) {
    m.basePairAtoms.clear();
    m.hasBasePairs = false;
    auto phosphate = [&](const ViewerResidue& r) {
        const int p = ResidueAtomNamed(m, r, "P");
        return p >= 0 ? p : ResidueAtomNamed(m, r, "O5'");
    };
    for (std::size_t c = 0; c < m.chains.size(); ++c) {
        const ViewerChain& chain = m.chains[c];
        if (!chain.isNucleic) continue;
        for (const ViewerResidue& purine : chain.chainResidues) {
            if (purine.residueType != 22 && purine.residueType != 24) continue;
            const int n1 = ResidueAtomNamed(m, purine, "N1");
            if (n1 < 0) continue;
            float best = 25.0f;
            for (std::size_t j = 0; j < m.chains.size(); ++j) {
                const ViewerChain& other = m.chains[j];
                if (!other.isNucleic || (j == c && !chain.isRna)) continue;
                const ViewerResidue* partner = nullptr;
                for (const ViewerResidue& r : other.chainResidues) {
                    if (&r == &purine || (r.residueType != 23 && r.residueType != 25 && r.residueType != 26)) continue;
                    const int n3 = ResidueAtomNamed(m, r, "N3");
                    if (n3 < 0) continue;
                    const auto& p = m.atoms[static_cast<std::size_t>(n1)].cart;
                    const auto& q = m.atoms[static_cast<std::size_t>(n3)].cart;
                    const float d2 = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
                    if (d2 < best) {
                        best = d2;
                        partner = &r;
                    }
                }
                if (!partner) continue;
                m.basePairAtoms.push_back(phosphate(purine));
                m.basePairAtoms.push_back(phosphate(*partner));
                m.hasBasePairs = true;
            }
        }
    }
}

int BuildResidueModel(ViewerModel& m) {
    m.residues.clear();
    m.residueChains.clear();
    m.chains.clear();
    m.basePairAtoms.clear();
    m.hasBasePairs = false;
    m.traceBonds.clear();
    m.backboneBonds.clear();
    m.residueCount = 0;
    const int n = static_cast<int>(m.atoms.size());
    if (n == 0 || static_cast<int>(m.atomNames.size()) < n) return 0;
    // Chains in order of first appearance, residues in order of first
    // appearance within their chain (number texts compared as texts).
    std::vector<std::vector<WorkResidue>> chains;
    std::vector<std::string> chainNames;
    for (int i = 0; i < n; ++i) {
        const std::string& label = m.atomNames[static_cast<std::size_t>(i)];
        const std::string atom = LabelAtomName(label), chain = LabelChainId(label);
        const std::string number = LabelResidueNumber(label), name = LabelResidueName(label);
        if (atom.empty() || chain.empty() || number.empty() || name.empty()) {
            // Not in residue form: no atom keeps a residue.
            for (ViewerAtom& other : m.atoms) {
                other.residueIndex = -1;
                other.residueSerial = 0;
            }
            return 0;
        }
        ViewerAtom& a = m.atoms[static_cast<std::size_t>(i)];
        auto c = std::find(chainNames.begin(), chainNames.end(), chain);
        if (c == chainNames.end()) {
            chainNames.push_back(chain);
            chains.emplace_back();
            c = chainNames.end() - 1;
        }
        const auto ci = static_cast<std::size_t>(c - chainNames.begin());
        auto& residues = chains[ci];
        auto r = std::find_if(residues.begin(), residues.end(), [&](const WorkResidue& w) { return w.number == number; });
        if (r == residues.end()) {
            residues.push_back(WorkResidue{chain, number, name, {}});
            r = residues.end() - 1;
        }
        r->atoms.push_back(i);
        a.residueIndex = static_cast<int32_t>(r - residues.begin());
        a.residueSerial = a.residueIndex + 1;
        a.chainOrdinal = static_cast<int32_t>(ci);
        a.chainLetter = std::isalpha(static_cast<unsigned char>(chain[0]))
                            ? std::tolower(static_cast<unsigned char>(chain[0])) - 'a'
                            : 0;
        a.residueType = ResidueClassCode(name.c_str(), nullptr) - 1;
        a.residueNumber = std::atoi(number.c_str()) - 1;
        const std::string up = Upper(name);
        a.isWater = up == "HOH" || up == "WAT";
    }
    // Backbone atoms of each residue; every residue, with a backbone atom
    // or not, goes into the chain tables of the lists.
    std::vector<std::pair<std::size_t, std::size_t>> traceEntry; // chain, residue of each trace residue
    for (std::size_t c = 0; c < chains.size(); ++c) {
        ResidueChain chain{chainNames[c], 0, false};
        ViewerChain listed;
        listed.chainName = chainNames[c];
        for (const WorkResidue& w : chains[c]) {
            ViewerResidue vr;
            vr.serialInChain = static_cast<int32_t>(listed.chainResidues.size()) + 1;
            vr.numberText = w.number;
            vr.residueName = w.name;
            vr.residueAtoms = w.atoms;
            vr.residueType = ResidueClassCode(w.name.c_str(), nullptr);
            listed.chainResidues.push_back(std::move(vr));
            TraceResidue e;
            e.residueType = ResidueClassCode(w.name.c_str(), nullptr);
            e.chainOrdinal = static_cast<int32_t>(c);
            e.label = w.chain + w.name + w.number;
            e.atoms = w.atoms;
            const int ca = FindKey(m, w, "CA", 6);
            if (e.residueType <= 21) {
                e.guideAtom = ca;
                e.directionAtom = FindKey(m, w, "O", 0);
            } else if (e.residueType <= 26) {
                e.aminoAcid = false;
                e.guideAtom = FindKey(m, w, "P", 0);
                if (e.guideAtom < 0) e.guideAtom = FindKey(m, w, "O5'", 0);
                e.directionAtom = FindKey(m, w, "OP1", 0);
                if (e.directionAtom < 0) e.directionAtom = FindKey(m, w, "O5'", 0);
            } else if (ca >= 0 && FindKey(m, w, "O", 0) >= 0 && FindKey(m, w, "N", 0) >= 0 && FindKey(m, w, "C", 0) >= 0) {
                e.residueType = 500;
                e.guideAtom = ca;
                e.directionAtom = FindKey(m, w, "O", 0);
            } else if (ca < 0) {
                const int p = FindKey(m, w, "P", 0) >= 0 ? FindKey(m, w, "P", 0) : FindKey(m, w, "O5'", 0);
                if (p >= 0) {
                    e.residueType = 600;
                    e.aminoAcid = false;
                    e.guideAtom = p;
                    e.directionAtom = FindKey(m, w, "OP1", 0);
                    if (e.directionAtom < 0) e.directionAtom = FindKey(m, w, "O5'", 0);
                }
            }
            ViewerResidue& vr2 = listed.chainResidues.back();
            vr2.residueType = e.residueType;
            if (e.guideAtom < 0) continue; // no backbone atom: not part of the trace
            vr2.backboneAtom = e.guideAtom;
            ++listed.backboneResidueCount;
            if (!e.aminoAcid) {
                chain.nucleic = true;
                listed.isNucleic = true;
                if (e.residueType == 26) listed.isRna = true;
                for (int32_t a : e.atoms) SetGroupCode(m, a, 'D');
            }
            traceEntry.emplace_back(c, listed.chainResidues.size() - 1);
            m.residues.push_back(std::move(e));
            ++chain.residueCount;
        }
        m.residueChains.push_back(chain);
        m.chains.push_back(std::move(listed));
    }
    // Breaks: a change of kind, a chain end, or a guide-atom distance
    // outside the trace window.
    for (std::size_t k = 0; k < m.residues.size(); ++k) {
        TraceResidue& r = m.residues[k];
        if (k + 1 == m.residues.size() || m.residues[k + 1].chainOrdinal != r.chainOrdinal) {
            r.chainBreak = true;
            continue;
        }
        const TraceResidue& s = m.residues[k + 1];
        if (r.aminoAcid != s.aminoAcid) {
            r.chainBreak = true;
            continue;
        }
        const double d = Distance(m, r.guideAtom, s.guideAtom);
        r.chainBreak = r.aminoAcid ? (d < 2.5 || d > 4.3) : (d < 4.0 || d > 8.0);
    }
    for (std::size_t k = 0; k < m.residues.size(); ++k)
        m.chains[traceEntry[k].first].chainResidues[traceEntry[k].second].traceBreak = m.residues[k].chainBreak;
    m.residueCount = static_cast<int32_t>(m.residues.size());
    // Chain-trace bonds between consecutive guide atoms of unbroken chains.
    m.traceBonds.clear();
    for (std::size_t k = 0; k + 1 < m.residues.size(); ++k) {
        const TraceResidue& r = m.residues[k];
        if (r.chainBreak) continue;
        ViewerBond b;
        b.atomI = r.guideAtom + 1;
        b.atomJ = m.residues[k + 1].guideAtom + 1;
        b.length = static_cast<float>(Distance(m, r.guideAtom, m.residues[k + 1].guideAtom));
        m.traceBonds.push_back(b);
    }
    // Backbone bonds: model bonds whose two atoms carry backbone names.
    static const char* const kAminoBackbone[] = {"N",  "C",   "CA",  "O",   "CB", "CD",  "CD1", "CD2", "CE",  "CE1", "CE2",
                                                 "CE3", "CG", "CG1", "CG2", "CH2", "CH3", "CZ",  "CZ2", "CZ3", "SG",  "NE2"};
    static const char* const kNucleotideBackbone[] = {"P", "C1'", "C2'", "C3'", "C4'", "C5'", "O3'", "O4'", "O5'"};
    std::vector<char> backbone(m.atoms.size(), 0);
    for (const TraceResidue& r : m.residues) {
        const bool amino = r.residueType < 22 || r.residueType == 500;
        for (int32_t a : r.atoms) {
            const std::string key = AtomKey(LabelAtomName(m.atomNames[static_cast<std::size_t>(a)]));
            bool listed = false;
            if (amino) {
                for (const char* name : kAminoBackbone) listed = listed || key == name;
            } else {
                for (const char* name : kNucleotideBackbone) listed = listed || key == name;
            }
            if (listed) backbone[static_cast<std::size_t>(a)] = 1;
        }
    }
    m.backboneBonds.clear();
    BuildLigandBondLists(m);
    BuildBasePairList(m);
    for (const ViewerBond& b : m.bonds) {
        const int i = std::abs(b.atomI) - 1, j = std::abs(b.atomJ) - 1;
        if (i < 0 || j < 0 || i >= n || j >= n) continue;
        if (backbone[static_cast<std::size_t>(i)] && backbone[static_cast<std::size_t>(j)]) {
            ViewerBond copy = b;
            copy.selected = false;
            m.backboneBonds.push_back(copy);
        }
    }
    // The secondary structure: a failed analysis leaves the residues
    // without codes of their own and says so by the result.
    const bool analysed = AnalyseSecondaryStructure(m);
    // Each listed residue takes the code of its first atom.
    for (ViewerChain& c : m.chains)
        for (ViewerResidue& r : c.chainResidues)
            r.structureCode = r.residueAtoms.empty() ? ' ' : AtomGroupCode(m, r.residueAtoms.front());
    return analysed ? 1 : 0;
}

} // namespace vek
