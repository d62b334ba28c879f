#include "core/anneal/AnnealDirectives.h"

#include "core/anneal/AnnealRestraints.h"
#include "core/anneal/BondRotations.h"
#include "core/anneal/OccupancyCorrection.h"
#include "core/crystal/ElementTable.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <numeric>

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

std::string Stripped(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    return b == std::string_view::npos ? std::string() : std::string(Trimmed(s.substr(b)));
}

std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Keywords in the order they are tried: the first whose letters begin the
// word decides (RESM before RES).
enum Keyword {
    KTemp, KTfac, KNite, KNrun, KNcyc, KResm, KFixr, KFftr, KFfro, KRand, KRefi, KShif, KCost, KRotate, KDoc,
    KAlgo, KBump, KBweight, KBscale, KPo, KRes, KBondToRes, KNone
};
constexpr const char* KeywordText[] = {"TEMP", "TFAC", "NITE", "NRUN", "NCYC", "RESM", "FIXR", "FFTR",
                                       "FFRO", "RAND", "REFI", "SHIF", "COST", "ROTATE_AROUND_A", "DOC", "ALGO",
                                       "BUMP", "BWEIGHT", "BSCALE", "PO", "RES", "BOND_TO_RES"};

Keyword KeywordOf(std::string_view word) {
    const std::string u = Upper(word);
    for (int k = 0; k < KNone; ++k) {
        const std::string_view key = KeywordText[k];
        if (u.size() >= key.size() && u.compare(0, key.size(), key) == 0) return static_cast<Keyword>(k);
    }
    return KNone;
}

// What one section collects before it is applied.
struct Selections {
    std::vector<bool> FixTranslation, FixRotation, Doc, Shift;
    std::array<int32_t, 2> FixPair{0, 0};
    int32_t RefineB = 0, ShiftCount = 0;
    float ShiftValue = 0;
    std::vector<AnnealRestraint> BondToRestraint;
};

// The atoms named by the words (labels without regard to case), in the
// order given. Error text on an unknown or repeated name.
bool AtomSelection(const std::vector<std::string>& words, const AnnealProblem& problem, std::vector<int32_t>& atoms,
                   std::string& error) {
    atoms.clear();
    std::string unknown;
    for (const auto& w : words) {
        int32_t index = 0;
        for (std::size_t i = 0; i < problem.StartingAtoms.size() && index == 0; ++i)
            if (Upper(problem.StartingAtoms[i].Label) == Upper(w)) index = static_cast<int32_t>(i + 1);
        if (index == 0) {
            unknown += (unknown.empty() ? "" : " ") + w;
            continue;
        }
        if (std::find(atoms.begin(), atoms.end(), index) != atoms.end()) {
            error = "Duplicate atom: " + w;
            return false;
        }
        atoms.push_back(index);
    }
    if (!unknown.empty()) {
        error = "Undefined atom(s) " + unknown;
        return false;
    }
    return true;
}

NeighbourTable TableOfBonds(const AnnealProblem& problem, const AnnealSectionState& state) {
    return NeighboursOfBonds(static_cast<int32_t>(problem.StartingAtoms.size()), state.Bonds);
}

std::vector<Vec3f> StartPositions(const AnnealProblem& problem) {
    std::vector<Vec3f> p;
    for (const auto& a : problem.StartingAtoms) p.push_back(a.Position);
    return p;
}

// One line; false with the message when it is wrong.
bool ParseAnnealDirective(const std::string& line, AnnealProblem& problem, AnnealJob& job, AnnealSectionState& state,
                          Selections& sel, std::string& error) {
    sel.FixPair = {0, 0};
    const auto words = BlankSeparatedWords(line);
    if (words.empty()) return true;
    const Keyword key = KeywordOf(words[0]);
    // The text after the keyword.
    std::string rest(line);
    const auto start = rest.find(words[0]);
    rest = Stripped(rest.substr(start + words[0].size()));
    std::vector<float> v;
    const bool allNumbers = RealsOfWords(words, 1, v);
    const std::size_t n = allNumbers ? v.size() : 0;
    const std::string trimmedLine(Trimmed(line));
    const std::string wrongLine = "Error in directive \"" + trimmedLine + "\"";
    const auto needNumber = [&]() {
        if (n == 0) error = wrongLine;
        return n > 0;
    };
    const std::vector<std::string> names(words.begin() + 1, words.end());
    std::vector<int32_t> atoms;
    const std::size_t nAtoms = problem.StartingAtoms.size();
    switch (key) {
    case KTemp:
        if (!needNumber()) return false;
        job.Control.InitialTemperature = v[0], job.Control.AutoTemperature = false;
        return true;
    case KTfac:
        if (!needNumber()) return false;
        job.Control.ReductionFactor = v[0];
        return true;
    case KNite:
        if (!needNumber()) return false;
        job.Control.CyclesPerTemperature = static_cast<int32_t>(v[0]), job.Control.AutoCycles = false;
        return true;
    case KNrun:
        if (!needNumber()) return false;
        job.Runs = static_cast<int32_t>(v[0]);
        return true;
    case KNcyc:
        if (!needNumber()) return false;
        state.GlobalCycles = static_cast<int32_t>(v[0]), state.AutoGlobalCycles = false;
        return true;
    case KResm:
        if (!needNumber()) return false;
        state.ResolutionRequest = v[0];
        return true;
    case KFixr: {
        const bool ok = AtomSelection(names, problem, atoms, error);
        if (atoms.size() != 2 || nAtoms == 0) error = "Error";
        if (!ok || atoms.size() != 2) {
            error += " in directive fixrotation";
            return false;
        }
        sel.FixPair = {std::min(atoms[0], atoms[1]), std::max(atoms[0], atoms[1])};
        return true;
    }
    case KFftr:
    case KFfro:
        if (!AtomSelection(names, problem, atoms, error)) {
            error += key == KFftr ? " in directive fftranslation" : " in directive ffrotation";
            return false;
        }
        for (int32_t a : atoms) (key == KFftr ? sel.FixTranslation : sel.FixRotation)[U(a - 1)] = true;
        return true;
    case KRand:
        job.Seed = static_cast<uint32_t>(n > 0 ? std::max(v[0], 0.0f) : 0.0f);
        return true;
    case KRefi: sel.RefineB = 1; return true;
    case KShif: {
        // The last word is the shift when it is a number.
        std::vector<std::string> list = names;
        sel.ShiftValue = 0.5f;
        if (!list.empty()) {
            float d = 0;
            bool isReal = false;
            TextIsReal(list.back(), d, isReal);
            if (isReal) sel.ShiftValue = d, list.pop_back();
        }
        if (list.empty()) {
            std::fill(sel.Shift.begin(), sel.Shift.end(), true);
            sel.ShiftCount = static_cast<int32_t>(nAtoms);
            return true;
        }
        if (!AtomSelection(list, problem, atoms, error)) {
            error += " in directive shift_atom";
            return false;
        }
        for (int32_t a : atoms) sel.Shift[U(a - 1)] = true;
        sel.ShiftCount = static_cast<int32_t>(std::count(sel.Shift.begin(), sel.Shift.end(), true));
        return true;
    }
    case KCost:
        if (!needNumber()) return false;
        job.CostFunction = static_cast<int32_t>(v[0]);
        return true;
    case KRotate: {
        // Axis atoms, the atoms that turn, and an optional range.
        std::vector<std::string> list = names;
        float range = -1.0f;
        if (!list.empty()) {
            float d = 0;
            bool isReal = false;
            TextIsReal(list.back(), d, isReal);
            if (isReal) range = d, list.pop_back();
        }
        if (!AtomSelection(list, problem, atoms, error) || atoms.size() < 3) {
            if (atoms.size() < 3 && error.empty()) error = "Error";
            error += " in directive rotate_around_axis";
            return false;
        }
        const std::array<int32_t, 2> axis{atoms[0], atoms[1]};
        AddBondRotation(problem.Rotations, TableOfBonds(problem, state), axis,
                        std::vector<int32_t>(atoms.begin() + 2, atoms.end()), StartPositions(problem), problem.Orth,
                        range > 0 ? range : 0.0f);
        return true;
    }
    case KDoc:
        if (names.empty()) {
            std::fill(sel.Doc.begin(), sel.Doc.end(), true);
            return true;
        }
        if (!AtomSelection(names, problem, atoms, error)) {
            error += " in directive DOC";
            return false;
        }
        for (int32_t a : atoms) sel.Doc[U(a - 1)] = true;
        return true;
    case KAlgo:
        if (n >= 1 && v[0] >= 1 && v[0] <= 4) state.Algorithm = static_cast<int32_t>(v[0]), state.AlgorithmDefault = 0;
        return true;
    case KBump: {
        if (state.BumpPairs.empty()) {
            std::vector<int32_t> elements;
            for (const auto& a : problem.StartingAtoms)
                if (std::find(elements.begin(), elements.end(), a.AtomicNumber) == elements.end())
                    elements.push_back(a.AtomicNumber);
            std::vector<float> radii;
            for (int32_t z : elements) radii.push_back(ElementRadius(z));
            state.BumpPairs = BuildBumpPairTable(elements, radii);
        }
        if (BumpDirective(rest, problem, state.BumpPairs, state.BumpScale) != 0) {
            error = wrongLine;
            return false;
        }
        state.BumpMode = rest.empty() ? 1 : 2;
        return true;
    }
    case KBweight:
        if (n > 0) state.BumpWeight = v[0];
        return true;
    case KBscale:
        if (n > 0) state.BumpScale = v[0];
        return true;
    case KPo: return true;
    case KRes:
    case KBondToRes: {
        AnnealRestraint r;
        if (ParseRestraintText(rest, problem.StartingAtoms, r, 0.2f, 100.0f) != 0) {
            error = wrongLine;
            return false;
        }
        if (key == KRes) InsertRestraint(problem.Restraints, r);
        else sel.BondToRestraint.push_back(r);
        return true;
    }
    case KNone: return true;
    }
    return true;
}

int32_t GroupSizeOfAtom(const AnnealProblem& problem, int32_t atom) {
    for (const auto& g : problem.Groups)
        if (std::find(g.atomIndex.begin(), g.atomIndex.end(), atom) != g.atomIndex.end())
            return static_cast<int32_t>(g.atomIndex.size());
    return 0;
}

// The collected selections made flags of the groups, rotations and atoms.
void ApplySelections(AnnealProblem& problem, AnnealSectionState& state, Selections& sel) {
    // Bonds turned into restraints: the groups follow the bonds left.
    bool deleted = false;
    for (const auto& r : sel.BondToRestraint) {
        const int32_t a = r.Atoms[0], b = r.Atoms[1];
        auto it = std::find_if(state.Bonds.begin(), state.Bonds.end(), [&](const std::array<int32_t, 2>& p) {
            return (p[0] == a && p[1] == b) || (p[0] == b && p[1] == a);
        });
        if (it == state.Bonds.end()) continue;
        state.Bonds.erase(it);
        InsertRestraint(problem.Restraints, r);
        deleted = true;
    }
    if (deleted) GroupsFromBonds(problem, state.Bonds);
    // Flag k belongs to group k.
    for (std::size_t k = 0; k < problem.Groups.size() && k < sel.FixTranslation.size(); ++k) {
        if (sel.FixTranslation[k]) problem.Groups[k].translationCode = {0, 0, 0};
        if (sel.FixRotation[k]) problem.Groups[k].rotationCode = {0, 0, 0};
    }
    const std::size_t n = problem.StartingAtoms.size();
    state.ShiftCount = sel.ShiftCount;
    if (sel.ShiftCount >= 1) {
        problem.MaxAtomShift = sel.ShiftValue;
        for (std::size_t i = 0; i < n; ++i) {
            const int32_t on = sel.Shift[i] && GroupSizeOfAtom(problem, static_cast<int32_t>(i + 1)) > 1 ? 1 : 0;
            problem.StartingAtoms[i].ShiftFlags = {on, on, on};
        }
    }
    state.DocFlags.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (sel.Doc[i]) state.DocFlags[i] = 1;
    SetDocFromAtoms(problem, state.DocFlags);
    SetAngleSymFlags(problem.Restraints, state.Bonds);
    if (sel.RefineB == 1)
        for (auto& a : problem.StartingAtoms) a.RefineB = 1;
    problem.Atoms = problem.StartingAtoms;
}

} // namespace

void GroupsFromBonds(AnnealProblem& problem, const std::vector<std::array<int32_t, 2>>& bonds) {
    const int32_t n = static_cast<int32_t>(problem.StartingAtoms.size());
    std::vector<int32_t> root(U(n + 1));
    std::iota(root.begin(), root.end(), 0);
    const auto find = [&](int32_t i) {
        while (root[U(i)] != i) i = root[U(i)] = root[U(root[U(i)])];
        return i;
    };
    for (const auto& b : bonds)
        if (b[0] >= 1 && b[0] <= n && b[1] >= 1 && b[1] <= n) root[U(std::max(find(b[0]), find(b[1])))] = std::min(find(b[0]), find(b[1]));
    problem.Groups.clear();
    std::vector<int32_t> groupOfRoot(U(n + 1), 0);
    std::vector<std::vector<int32_t>> members;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t r = find(i);
        if (groupOfRoot[U(r)] == 0) members.emplace_back(), groupOfRoot[U(r)] = static_cast<int32_t>(members.size());
        members[U(groupOfRoot[U(r)] - 1)].push_back(i);
    }
    for (const auto& m : members) problem.Groups.push_back(FreeGroup(m));
}

int ReadAnnealSection(const std::vector<std::string>& lines, const std::vector<std::string>& where,
                      std::string_view label, AnnealProblem& problem, AnnealJob& job, AnnealSectionState& state,
                      std::string& error) {
    error.clear();
    const std::size_t n = problem.StartingAtoms.size();
    Selections sel;
    sel.FixTranslation.assign(n, false), sel.FixRotation.assign(n, false), sel.Doc.assign(n, false), sel.Shift.assign(n, false);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string message;
        if (!ParseAnnealDirective(lines[k], problem, job, state, sel, message)) {
            const std::string place = k < where.size() && !where[k].empty()
                                          ? where[k]
                                          : std::string(label) + ", line " + std::to_string(k + 1);
            error = place + ": " + message;
            return static_cast<int>(k + 1);
        }
        if (sel.FixPair[0] > 0) {
            const int32_t r = FindRotationByAxis(problem.Rotations, sel.FixPair);
            if (r > 0) problem.Rotations[U(r - 1)].Refined = 0;
        }
    }
    ApplySelections(problem, state, sel);
    if (state.ResolutionRequest > 0) job.Resolution = state.ResolutionRequest;
    return 0;
}

int ReadAnnealSection(const std::vector<std::string>& lines, std::string_view file, int32_t firstLine,
                      AnnealProblem& problem, AnnealJob& job, AnnealSectionState& state, std::string& error) {
    std::vector<std::string> where;
    for (std::size_t k = 0; k < lines.size(); ++k)
        where.push_back(std::string(file) + ", line " + std::to_string(firstLine + static_cast<int32_t>(k)));
    const int place = ReadAnnealSection(lines, where, file, problem, job, state, error);
    return place == 0 ? 0 : firstLine + place - 1;
}

void ChooseAnnealAlgorithm(const AnnealProblem& problem, const AnnealSectionState& state, AnnealJob& job) {
    const auto rotations = static_cast<int32_t>(problem.Rotations.size());
    const auto groups = static_cast<int32_t>(problem.Groups.size());
    job.Algorithm = state.AlgorithmDefault != 0 ? AutomaticAlgorithm(rotations, groups) : state.Algorithm;
    if (!state.AutoGlobalCycles) job.Global.Iterations = state.GlobalCycles;
    else if (job.Algorithm == 2) job.Global.Iterations = AutomaticGlobalCycles(rotations, groups);
}

int ReadAnnealDirectivesFile(const std::string& path, AnnealProblem& problem, AnnealJob& job,
                             AnnealSectionState& state, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return -1;
    }
    std::vector<std::string> lines;
    std::string line;
    int32_t number = 0, first = 0;
    bool inside = false;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string word = Upper(Stripped(line));
        if (!word.empty() && word[0] == '%') {
            if (inside) break;
            const auto words = BlankSeparatedWords(word.substr(1));
            if (!words.empty() && words[0] == "SANNEL") inside = true, first = number + 1;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    if (!inside) {
        error = path + ": no sannel section";
        return -1;
    }
    return ReadAnnealSection(lines, path, first, problem, job, state, error);
}

} // namespace vek
