// The translation search of RELAX: a phase set refined without symmetry in
// P 1 sits at an arbitrary origin; the phase relations between
// symmetry-equivalent reflections of the true space group give a Fourier
// series (the translation function) whose highest peak is the shift of
// that origin from an origin of the space group. The candidate shifts are
// then sorted out (permitted region, permissible origin shifts, equivalent
// candidates, height ratios) and each is scored by the caller.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vek {

// One reflection of the P 1 list: the members of one group of
// symmetry-equivalent reflections follow each other, the identity member
// (operator 1) first; |OperatorCode| / 100 is the operator that generated
// the member from the first one.
struct TranslationReflection {
    std::array<int32_t, 3> Hkl{0, 0, 0};
    float PhaseDeg = 0;
    float Weight = 0;
    float F = 0;
    int32_t OperatorCode = 100;
};

// x' = R x + T; reflections transform as row vectors, h' = h R.
struct TranslationOperator {
    std::array<std::array<int32_t, 3>, 3> R{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    std::array<float, 3> T{0, 0, 0};
};

struct TranslationCell {
    float A = 10, B = 10, C = 10;
    float Alpha = 90, Beta = 90, Gamma = 90; // degrees
    float Volume() const;
    // (1/d)^2 of an index triple.
    float InverseDSquared(int32_t h, int32_t k, int32_t l) const;
    // Shortest distance in Å between two fractional points over the
    // neighbouring lattice translations.
    float ShortestDistance(const std::array<float, 3>& p, const std::array<float, 3>& q) const;
};

struct TranslationSearchInput {
    std::vector<TranslationReflection> Reflections; // the P 1 phasing set
    std::vector<TranslationOperator> Operators;     // operator n at position n - 1
    bool Centric = false;                           // of the true space group
    float CentringVectors = 1;                      // 1 P, 2 A B C I, 3 R, 4 F
    TranslationCell Cell;
    float Resolution = 1;        // Å
    int32_t ReflectionCount = 0; // reflections of the data
    std::array<int32_t, 3> CheshireGrid{1, 1, 1};
    std::array<int32_t, 3> IndexLimits{0, 0, 0}; // of the reflection data
};

struct TranslationPeak {
    std::array<float, 3> X{0, 0, 0}; // fractional, 0 <= x < 1
    float Height = 0;
};

struct TranslationSearchResult {
    int32_t Status = 0; // 0 done, -1 an inconsistent P 1 list (Message)
    std::string Message;
    int32_t CoefficientCount = 0;
    int32_t PairCount = 0;
    std::array<int32_t, 3> Grid{0, 0, 0};
    std::vector<TranslationPeak> Peaks; // highest first
};

// The translation function of the P 1 phase set and its highest peaks.
// No weight above 0.01 leaves no coefficient: the only peak is the zero
// shift.
TranslationSearchResult SearchTranslation(const TranslationSearchInput& in);

// The difference vectors between symmetry-equivalent members of each group
// of the P 1 list, made sign-normal: h Ra - h Rb for a < b and, in a
// centrosymmetric group, h Ra + h Rb for a <= b, group by group. Status -1
// (no vectors) when a group does not start with the identity operator;
// largest holds the largest absolute component on each axis.
std::vector<std::array<int32_t, 3>> EquivalentDifferenceVectors(const TranslationSearchInput& in, int32_t& status,
                                                                std::array<int32_t, 3>& largest);

// The candidates of the peak examination.
struct TranslationCandidate {
    std::array<float, 3> X{0, 0, 0};
    float Height = 0;
    float PeakNumber = 0; // 0 eliminated; negative: at a permissible origin shift, kept
};

struct TranslationCandidateInput {
    std::vector<TranslationPeak> Peaks;                  // highest first
    std::vector<std::array<float, 3>> PermissibleShifts; // a component above 10 marks a free axis
    bool Cubic = false;
    int32_t SizeClass = 1;
    // Candidates at a permissible origin shift are kept and marked, as from
    // size class 3, also in smaller structures: for a RELAX whose result
    // is taken without a comparison value, the origin the phase set already
    // sits at must compete with the translations off it.
    bool KeepPermittedShifts = false;
    TranslationCell Cell;
    // 1 when a translation lies in the permitted region; none: every one does.
    std::function<int32_t(const std::array<float, 3>&)> InRegion;
};

struct TranslationCandidateChoice {
    std::vector<TranslationCandidate> Tested; // 1 to 3, in order
    std::array<float, 3> Weights{1, 1, 1};    // w(1) = 1, w(f) = reference height / height(f)
};

TranslationCandidateChoice ChooseTranslationCandidates(const TranslationCandidateInput& in);

// Scores the tested candidates: in a centrosymmetric group the shift t
// alone, otherwise t and -t (t kept on equal figures); the score is the
// figure of merit divided by the candidate's weight, and the first best
// score wins.
struct TranslationChoice {
    float BestScore = -9999.0f;
    std::array<float, 3> BestTranslation{0, 0, 0};
    int32_t BestCandidate = 0; // 1-based
};
TranslationChoice ScoreTranslationCandidates(const TranslationCandidateChoice& choice, bool centric,
                                             const std::function<float(const std::array<float, 3>&)>& fom);

} // namespace vek
