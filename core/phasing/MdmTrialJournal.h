// What the candidate test of one MDM trial leaves for the trial loop when
// the trial ran in a worker process: the loop takes it in place of running
// the test itself, when the trial's state at the test is the one the loop
// has (the digest) and the test only filed results (no model better than
// the run's best, no accepted candidate).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/refine/BestTrials.h"

namespace vek {

struct CandidateTestJournal {
    uint64_t Digest = 0;         // the trial's state when the test began
    bool Plain = false;          // the test only filed results
    std::string Listing;         // what the test wrote on the listing unit
    std::vector<BestTrialOffer> Offers;  // the offers to the best-trial store, in order
    float FinalFom = 0, LsqR = 0;
    int32_t PassCount = 0;       // passes of the least squares
    float RFactor = 0;           // R of the last least-squares pass (fraction)
    bool HeaderPending = false;  // the cycle's header still to be written
};

std::string SerializeJournal(const CandidateTestJournal& j);
// False when the bytes are not a whole journal.
bool ParseJournal(const std::string& bytes, CandidateTestJournal& j);

// A digest of what the candidate test of the current trial starts from:
// the phases, weights and calculated amplitudes of the working
// reflections, the current map, the sigmaA column and the figures of the
// trial.
uint64_t CandidateTestDigest(float corre);

// In a trial process: the candidate test of the current trial run, and
// journaled in j.
void RecordCandidateTest(float corre, CandidateTestJournal& j);
// The candidate test of trial t taken from its journal: its listing, its
// offers to the best-trial store and the figures the test leaves.
void ApplyCandidateTest(const CandidateTestJournal& j, int32_t t);
// The hook a trial process puts in place of the run's report file: a line
// for it is held back, and a test that has one is not taken from the
// journal.
void HoldBackReportLine(const std::string& line);

// The journals of the candidate tests of one trial, in order.
std::string SerializeJournals(const std::vector<CandidateTestJournal>& tests);
bool ParseJournals(const std::string& bytes, std::vector<CandidateTestJournal>& tests);

} // namespace vek
