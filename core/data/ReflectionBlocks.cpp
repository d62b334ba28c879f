// Reflection counts, their backup, the data-status flags and the kept
// pseudo-translation summary.
#include "core/data/ReflectionBlocks.h"

namespace vek {

ReflectionStoreSizeBlock ReflectionStoreSize;
ReflectionCountsBlock ReflectionCounts;
int32_t ReflectionDataState = 0;
ReflectionLimitsBlock ReflectionLimits;
ReflectionSwitchesBlock ReflectionSwitches;
ReflectionCountsBackupBlock ReflectionCountsBackup;
DataStatusFlagsBlock DataStatusFlags;
PseudoTranslationBlock PseudoTranslation;
SolveOptionsBlock SolveOptions;

namespace {
// Words 1-15 the pseudo-translation copy, word 16 the value handed in.
std::array<uint32_t, 16> KeptPseudoTranslation{};
} // namespace

int BackupWordOfCountsWord(int k) {
    if (k == 1 || k == 2) return k;
    if (k == 8) return 3;
    if (k >= 3 && k <= 6) return k + 1;
    if (k == 142) return 8;
    if (k == 7) return 9;
    if (k >= 9 && k <= 81) return k + 1;
    if (k >= 83 && k <= 101) return k + 1;
    return 0;
}

void SaveReflectionCounts() {
    for (int k = 1; k <= ReflectionCountsBlock::WordCount; ++k) {
        const int b = BackupWordOfCountsWord(k);
        if (b > 0) ReflectionCountsBackup.Word(b) = ReflectionCounts.Word(k);
    }
    for (int j = 0; j < 4; ++j) ReflectionCountsBackup.Word(103 + j) = ReflectionLimits.Words[static_cast<std::size_t>(j)];
}

void RestoreReflectionCounts() {
    SetStatusFlag(FlagReflections);
    for (int k = 1; k <= ReflectionCountsBlock::WordCount; ++k) {
        const int b = BackupWordOfCountsWord(k);
        if (b > 0) ReflectionCounts.SetWord(k, ReflectionCountsBackup.Word(b));
    }
    for (int j = 0; j < 4; ++j) ReflectionLimits.Words[static_cast<std::size_t>(j)] = ReflectionCountsBackup.Word(103 + j);
}

void ClearStatusFlag(int32_t index) { DataStatusFlags(index) = 0; }
void SetStatusFlag(int32_t index) { DataStatusFlags(index) = 1; }

void SetTestModelFlag(int32_t mode) {
    if (mode == 1) SetStatusFlag(FlagTestModels);
}

void KeepPseudoTranslation(int32_t mode, int32_t& value) {
    if (mode == 0) {
        for (int i = 0; i < 15; ++i) KeptPseudoTranslation[static_cast<std::size_t>(i)] = 0;
    } else if (mode == 1) {
        for (int i = 0; i < 15; ++i) KeptPseudoTranslation[static_cast<std::size_t>(i)] = PseudoTranslation.Words[static_cast<std::size_t>(i)];
        KeptPseudoTranslation[15] = static_cast<uint32_t>(value);
    } else {
        for (int i = 0; i < 15; ++i) PseudoTranslation.Words[static_cast<std::size_t>(i)] = KeptPseudoTranslation[static_cast<std::size_t>(i)];
        value = static_cast<int32_t>(KeptPseudoTranslation[15]);
    }
    SetStatusFlag(FlagPseudoTranslation);
}

void ResetReflectionBlocks() {
    ReflectionStoreSize.Reset();
    ReflectionCounts.Reset();
    ReflectionDataState = 0;
    ReflectionLimits.Reset();
    ReflectionSwitches.Reset();
    ReflectionCountsBackup.Reset();
    DataStatusFlags.Reset();
    PseudoTranslation.Reset();
    SolveOptions.Reset();
    KeptPseudoTranslation.fill(0);
}

} // namespace vek
