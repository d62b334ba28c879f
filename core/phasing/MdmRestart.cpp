// The MDM restart file in fixed little-endian records.
#include "core/phasing/MdmRestart.h"

#include <array>
#include <cstring>
#include <filesystem>

namespace vek {

namespace {

using Record = std::array<unsigned char, MdmRestartFile::RecordLength>;

void PutWord(Record& r, int at, uint32_t w) {
    for (int b = 0; b < 4; ++b) r[static_cast<std::size_t>(at + b)] = static_cast<unsigned char>((w >> (8 * b)) & 0xFFu);
}
uint32_t GetWord(const Record& r, int at) {
    uint32_t w = 0;
    for (int b = 0; b < 4; ++b) w |= static_cast<uint32_t>(r[static_cast<std::size_t>(at + b)]) << (8 * b);
    return w;
}
uint32_t FloatBits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
float BitsFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

} // namespace

std::string MdmRestartFile::NameFor(std::string_view workName) {
    std::string name(workName);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) name = "struct";
    const auto cut = name.find(".bin");
    return cut == std::string::npos ? std::string(".rst") : name.substr(0, cut) + ".rst";
}

bool MdmRestartFile::Open(const std::string& name, int32_t firstTrial, std::string& message) {
    Close();
    name_ = name;
    count_ = 0;
    message.clear();
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool exists = fs::exists(name, ec);
    if (firstTrial > 1 && exists) {
        const auto size = fs::file_size(name, ec);
        file_.open(name, std::ios::in | std::ios::out | std::ios::binary);
        if (ec || !file_) {
            message = "The restart file " + name + " cannot be opened: the run goes on without it";
            Close();
            return false;
        }
        Record r{};
        const bool whole = size >= static_cast<std::uintmax_t>(RecordLength) && size % RecordLength == 0;
        if (whole) file_.read(reinterpret_cast<char*>(r.data()), RecordLength);
        const int32_t n = whole && file_ ? static_cast<int32_t>(GetWord(r, 0)) : -1;
        const std::uintmax_t records = size / RecordLength;
        if (!whole || !file_ || n < 0 || static_cast<std::uintmax_t>(n) + 1 > records) {
            message = "The restart file " + name + " is short or not a restart file: the run goes on without it";
            Close();
            return false;
        }
        count_ = n;
        active_ = true;
        return true;
    }
    // A fresh file: from trial 1, or a later trial whose file is missing.
    file_.open(name, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file_) {
        message = "The restart file " + name + " cannot be created: the run goes on without it";
        Close();
        return false;
    }
    active_ = true;
    return WriteCount();
}

bool MdmRestartFile::Read(int32_t record, MdmRestartRecord& r) {
    if (!active_ || record < 2 || record > count_ + 1) return false;
    Record b{};
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(record - 1) * RecordLength);
    file_.read(reinterpret_cast<char*>(b.data()), RecordLength);
    if (!file_) return false;
    r.Trial = static_cast<int32_t>(GetWord(b, 0));
    r.Residual = BitsFloat(GetWord(b, 4));
    r.Sum = BitsFloat(GetWord(b, 8));
    return true;
}

bool MdmRestartFile::Write(const MdmRestartRecord& r) {
    if (!active_ || r.Trial < 1) return false;
    Record b{};
    PutWord(b, 0, static_cast<uint32_t>(r.Trial));
    PutWord(b, 4, FloatBits(r.Residual));
    PutWord(b, 8, FloatBits(r.Sum));
    file_.clear();
    file_.seekp(static_cast<std::streamoff>(r.Trial) * RecordLength);
    file_.write(reinterpret_cast<const char*>(b.data()), RecordLength);
    if (!file_) return false;
    if (count_ < r.Trial) {
        count_ = r.Trial;
        if (!WriteCount()) return false;
    }
    file_.flush();
    return static_cast<bool>(file_);
}

bool MdmRestartFile::WriteCount() {
    Record b{};
    PutWord(b, 0, static_cast<uint32_t>(count_));
    file_.clear();
    file_.seekp(0);
    file_.write(reinterpret_cast<const char*>(b.data()), RecordLength);
    file_.flush();
    return static_cast<bool>(file_);
}

void MdmRestartFile::Close() {
    if (file_.is_open()) file_.close();
    file_.clear();
    active_ = false;
}

} // namespace vek
