// The restart file of the MDM procedure: the number of trials stored and,
// per trial, the largest first-cycle residual of the run and the running
// sum of the trials' figures of merit, so that a later run can continue the
// numbering and the running mean. Records of 20 bytes, little-endian:
// record 1 the count (int32), record t + 1 trial t (int32), the residual
// (float32) and the sum (float32), each padded with zeros.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace vek {

struct MdmRestartRecord {
    int32_t Trial = 0;
    float Residual = 0;
    float Sum = 0;
};

class MdmRestartFile {
public:
    static constexpr int RecordLength = 20;
    // "<work name cut before its first .bin>.rst" ("struct" when no name
    // is set; a name without ".bin" gives ".rst" alone).
    static std::string NameFor(std::string_view workName);

    // A run from trial 1 starts the file afresh. A later first trial reads
    // the stored count: a missing file is started afresh (count 0); a file
    // that is not a whole number of records, or whose count does not match
    // its records, is refused (message naming it) and the run goes on
    // without it. False when the file cannot be used at all.
    bool Open(const std::string& name, int32_t firstTrial, std::string& message);
    bool Active() const { return active_; }
    int32_t Count() const { return count_; }
    const std::string& Name() const { return name_; }
    // Record k (2 .. count + 1) as trial, residual, sum.
    bool Read(int32_t record, MdmRestartRecord& r);
    // Record t + 1 of trial t, and record 1 when the count grows.
    bool Write(const MdmRestartRecord& r);
    void Close();

private:
    bool WriteCount();
    std::fstream file_;
    std::string name_;
    int32_t count_ = 0;
    bool active_ = false;
};

} // namespace vek
