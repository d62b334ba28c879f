// Work-array sets of molecular replacement and of the ab-initio phasing's
// second reflection list: the rotation stage (RuotaRiflessi), translation
// solutions (AllocaTraslaSolution), rotation solutions (Solutions), final
// tables (Finale), final solutions per model and copy (FinalSolution), model
// modification (ModModel), the second reflection list with its own lookup
// (Riflessi_c), its saved copies (Riflessi_mio) and three auxiliary
// reflection arrays (Riflessi_App).
//
// Each set has one allocation routine: mode 1 allocates (ensure form), every
// other mode releases; the common rules are those of WorkSets.h.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

// Counts of the molecular-replacement stages and of the second reflection
// list; each is set by its procedure before the allocation it sizes.
struct MrCountsBlock {
    int32_t RuotaRiflessiCount = 0;   // entries of the rotation-stage arrays
    int32_t TranslationReflCount = 0; // reflections selected for the translation step
    int32_t MrSolutionCount = 0;      // solutions of the current stage
    int32_t FinaleCount = 0;          // = MrSolutionCount, set by the driver before AllocFinale
    int32_t MrModelCount = 0;         // models of the replacement (1 after one best model is loaded)
    int32_t SolutionsCount = 0;       // rotation-solution records
    int32_t FinalSolutionCount = 0;   // FinalSolution records
    int32_t ModModelCount = 0;        // count of the model-modification step
    int32_t MrRunSwitch = 0;          // nonzero: a single translation record
    std::array<int32_t, 3> MrTranslationCounts{}; // their product: translation records outside P 1
    int32_t TranslationRecordCount = 0; // t, computed by AllocTraslaSolution(1)
    int32_t RiflessiCCount = 0;       // entries of the Riflessi_c list
    int32_t DirectivesDataFlag = 0;   // positive: Riflessi_c arrays 6 to 10 are wanted
    // Lookup counts of Riflessi_c, computed by AllocRiflessi_c(1) from the
    // largest indices of the reflections.
    int32_t MaxH = 0, MaxK = 0, MaxL = 0, K1 = 0, K2 = 0, RiflessiCMaxCode = 0;
    void Reset() { *this = MrCountsBlock{}; }
};
extern MrCountsBlock MrCounts;

// Symmetry operators times 2 for a centrosymmetric group: of the current
// space group, and of the one saved before the switch to P 1.
int32_t SymOpsFull();
int32_t SavedSymOpsFull();

// A four-index allocatable array (first index fastest, 1-based).
template <class T> class AllocArray4 {
public:
    bool allocated() const { return allocated_; }
    int Allocate(int64_t n1, int64_t n2, int64_t n3, int64_t n4, const T& v = T());
    int Release();
    T& operator()(std::size_t i, std::size_t j, std::size_t k, std::size_t l) { return d_[index(i, j, k, l)]; }
    std::size_t extent(int dim) const { return n_[static_cast<std::size_t>(dim - 1)]; }
    std::size_t size() const { return d_.size(); }
    void fill(const T& v) { std::fill(d_.begin(), d_.end(), v); }
    bool operator==(const AllocArray4& o) const { return allocated_ == o.allocated_ && n_ == o.n_ && d_ == o.d_; }

private:
    std::size_t index(std::size_t i, std::size_t j, std::size_t k, std::size_t l) const {
        return (((l - 1) * n_[2] + (k - 1)) * n_[1] + (j - 1)) * n_[0] + (i - 1);
    }
    bool allocated_ = false;
    std::array<std::size_t, 4> n_{};
    std::vector<T> d_;
};

template <class T> int AllocArray4<T>::Allocate(int64_t n1, int64_t n2, int64_t n3, int64_t n4, const T& v) {
    return detail::AllocateWith(allocated_, [&] {
        const std::array<std::size_t, 4> n{Extent(n1), Extent(n2), Extent(n3), Extent(n4)};
        d_.assign(n[0] * n[1] * n[2] * n[3], v);
        n_ = n;
    });
}
template <class T> int AllocArray4<T>::Release() {
    return detail::ReleaseWith(allocated_, [&] {
        d_.clear();
        d_.shrink_to_fit();
        n_ = {};
    });
}

// Rotation stage: r = RuotaRiflessiCount, s = SymOpsFull().
struct RuotaRiflessiSet {
    AllocArray2<Word4> Ruota1; // 1 (2, r)
    AllocArray3<Word4> Ruota2; // 2 (s, 2, r)
    AllocArray3<Word4> Ruota3; // 3 (s, 2, r)
    AllocArray2<Word4> Ruota4; // 4 (2, r), not initialised
    AllocArray1<Word4> Ruota5; // 5 (r)
    AllocArray1<Word4> Ruota6; // 6 (r)
    AllocArray1<Word4> Ruota7; // 7 (r)
    AllocArray1<Word4> Ruota8; // 8 (r)
    std::array<int32_t, 8> Status{};
};
extern RuotaRiflessiSet RuotaRiflessi;

// Solution record of the translation stage, which lays out its fields.
struct TranslationSolutionRecord {
    std::array<Word4, 16> Words{};
};
// Rotation-solution record of the rotation stage: seven 4-byte fields, then
// the real that AllocSolutions sets to -10000.0, then the stage's further
// fields.
struct RotationSolutionRecord {
    std::array<Word4, 7> Lead{};
    float Score = 0;
    std::array<Word4, 8> Rest{};
};

// Translation solutions: t = TranslationRecordCount, u = TranslationReflCount.
struct AllocaTraslaSolutionSet {
    AllocArray1<TranslationSolutionRecord> Solutions1; // 1 (t)
    AllocArray1<TranslationSolutionRecord> Solutions2; // 2 (t)
    AllocArray1<Word4> Trasla3;                        // 3 (t)
    AllocArray1<Word4> Trasla4;                        // 4 (t)
    AllocArray1<Word4> Trasla5;                        // 5 (u)
    AllocArray1<Word4> Trasla6;                        // 6 (u)
    std::array<int32_t, 6> Status{};
};
extern AllocaTraslaSolutionSet AllocaTraslaSolution;

struct SolutionsSet {
    AllocArray1<RotationSolutionRecord> Records; // 1 (SolutionsCount)
    AllocArray1<Word4> Solutions2;               // 2 (SolutionsCount), not initialised
    AllocArray1<Word4> Solutions3;               // 3 (SolutionsCount), not initialised
    std::array<int32_t, 3> Status{};
};
extern SolutionsSet Solutions;

// f = MrSolutionCount (2 when it is 1), m = MrModelCount, g = FinaleCount.
struct FinaleSet {
    AllocArray3<Word4> Finale1; // 1 (f, m, 7)
    AllocArray2<Word4> Finale2; // 2 (f, 2)
    AllocArray1<Word4> Finale3; // 3 (g)
    std::array<int32_t, 3> Status{};
};
extern FinaleSet Finale;

// One final solution: M = models (ImportState.ModelSlotCount), L = the
// largest copy count of models 1..M.
struct FinalSolutionRecord {
    AllocArray3<Word4> Field1; // (3, M, L)
    AllocArray3<Word4> Field2; // (3, M, L)
    Word4 Field3, Field4, Field5;
    AllocArray2<Word4> Field6; // (M, L)
};
struct FinalSolutionSet {
    bool allocated = false;
    std::vector<FinalSolutionRecord> Records; // FinalSolutionCount
    int32_t Status = 0;
};
extern FinalSolutionSet FinalSolution;

// p = ModModelCount, q = max(0, p - 1), S = reflection-store size.
struct ModModelSet {
    AllocArray2<Word4> Mod1;  // 1 (p, p)
    AllocArray2<Word4> Mod2;  // 2 (p, p)
    AllocArray2<Word4> Mod3;  // 3 (p, p)
    AllocArray2<Word4> Mod4;  // 4 (q, 4)
    AllocArray3<Word4> Mod5;  // 5 (q, 10 S, 3)
    AllocArray1<Word4> Mod6;  // 6 (q)
    std::array<int32_t, 6> Status{};
};
extern ModModelSet ModModel;

// Second reflection list: m = RiflessiCCount, S = reflection-store size;
// arrays 6 to 10 only while DirectivesDataFlag is positive; array 11 is
// allocated by its user (the trial loop), released here.
struct Riflessi_cSet {
    AllocArray2<Word4> RcIndices;     // 1 (3, m), not initialised
    AllocArray1<Word4> RcLookup;      // 2 (RiflessiCMaxCode)
    AllocArray1<Word4> Rc3;           // 3 (m)
    AllocArray1<Word4> Rc4;           // 4 (m)
    AllocArray1<Word4> Rc5;           // 5 (S), not initialised
    AllocArray3<Word4> Rc6;           // 6 (3, 2, S), not initialised
    AllocArray1<Word4> Rc7;           // 7 (S), not initialised
    AllocArray4<Word4> Rc8;           // 8 (4, SavedSymOpsFull, 3, S), not initialised
    AllocArray1<Word4> Rc9;           // 9 (m)
    AllocArray1<Word4> Rc10;          // 10 (m)
    AllocArray1<Word4> Rc11;          // 11 (its user's extent)
    std::array<int32_t, 10> Status{};
};
extern Riflessi_cSet Riflessi_c;

// Saved copies of Riflessi_c arrays 6, 7, 8, 5 and RuotaRiflessi array 4.
struct Riflessi_mioSet {
    AllocArray3<Word4> Save1; // 1 (3, 2, S)          Riflessi_c 6
    AllocArray1<Word4> Save2; // 2 (S)                Riflessi_c 7
    AllocArray4<Word4> Save3; // 3 (4, SymOpsFull, 3, S) Riflessi_c 8
    AllocArray1<Word4> Save4; // 4 (S)                Riflessi_c 5
    AllocArray2<Word4> Save5; // 5 (2, r)             RuotaRiflessi 4
    std::array<int32_t, 5> Status{};
};
extern Riflessi_mioSet Riflessi_mio;

struct Riflessi_AppSet {
    AllocArray1<Word4> App1; // (S)
    AllocArray1<Word4> App2; // (S)
    AllocArray1<Word4> App3; // (S)
    std::array<int32_t, 3> Status{};
};
extern Riflessi_AppSet Riflessi_App;

void AllocRuotaRiflessi(int32_t mode);
// Mode 1 computes TranslationRecordCount first. Released in two groups
// (2, 3, 4 when 2 is allocated; 1, 5, 6 when 1 is).
void AllocTraslaSolution(int32_t mode);
void AllocSolutions(int32_t mode);
void AllocFinale(int32_t mode);
void AllocFinalSolution(int32_t mode);
void AllocModModel(int32_t mode);
// Mode 1 computes the lookup counts of MrCounts first. Released in three
// groups (1-5 when 2 is allocated, 6-10 when 6 is, 11).
void AllocRiflessi_c(int32_t mode);
// Mode 1 saves, any other mode restores and frees the copies (nothing when
// save array 1 is not allocated).
void AllocRiflessi_mio(int32_t mode);
void AllocRiflessi_App(int32_t mode);

} // namespace vek
