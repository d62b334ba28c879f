// The project binary file (.bin, and its save copy .sav): unformatted
// sequential records, each framed by its length in bytes as a 4-byte
// little-endian integer before and after it. Integers are 4-byte signed
// little-endian, reals IEEE single precision little-endian, texts
// blank-padded bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Builds the records of a file in memory; Commit writes them to a
// temporary file beside the target and renames it into place, so that a
// failed write leaves the old file whole.
class ProjectFileWriter {
public:
    void Begin();
    void PutInt(int32_t v);
    void PutFloat(float v);
    void PutWord(uint32_t v);
    void PutText(std::string_view text, std::size_t length); // blank-padded or cut
    void End();
    const std::string& Bytes() const { return bytes_; }
    bool Commit(const std::string& path, std::string& error) const;

private:
    std::string bytes_;
    std::size_t start_ = 0;
    bool open_ = false;
};

// Reads a whole file and checks its framing before anything is taken
// from it: every record's leading length must fit in what is left of the
// file and match its trailing length. Getters check the record's length;
// a short record or a missing one throws InputError naming the file and
// the record number.
class ProjectFileReader {
public:
    // False with the reason in error when the file cannot be read or its
    // framing does not fit its size.
    bool Load(const std::string& path, std::string& error);
    int RecordCount() const { return static_cast<int>(records_.size()); }
    bool AtEnd() const { return next_ >= records_.size(); }
    // Moves to the next record; throws when there is none.
    void Next();
    // Back to before the first record.
    void Rewind();
    std::size_t RecordLength() const;
    int32_t GetInt();
    float GetFloat();
    uint32_t GetWord();
    std::string GetText(std::size_t length);
    const std::string& Path() const { return path_; }

private:
    void Need(std::size_t n) const;
    std::string path_;
    std::string bytes_;
    std::vector<std::pair<std::size_t, std::size_t>> records_; // offset, length of each payload
    std::size_t next_ = 0;
    std::size_t pos_ = 0, end_ = 0;
    int current_ = 0;
};

// Items of the project file that no other part of this build keeps yet:
// the run-kind switches of the solve options, the loaded-structure model
// count, the test-model counts and the display style.
struct ProjectExtrasBlock {
    static constexpr std::size_t CrystalPhaseBytes = 35160;
    int32_t RunSwitch1 = 0, RunSwitch2 = 0, RunSwitch3 = 0, RunSwitch4 = 0;
    int32_t RunKindNumber = 0, RunKindCompanion = 0;
    int32_t LoadedModelCount = 0;
    int32_t TestModelCount = 0, TestPairCount = 0;
    int32_t DisplayStyle = 0;
    std::string HeadText = "Head";
    void Reset() { *this = ProjectExtrasBlock{}; }
};
extern ProjectExtrasBlock ProjectExtras;

// Folds the four run-kind switches into one code and back.
int32_t FoldRunKind();
void UnfoldRunKind(int32_t code);

// The project file's name: slot 1 of the work-file names; variant 2 the save
// name (the three letters behind the first ".bin" become "sav").
std::string ProjectFileName(int variant);

// Mode 1 writes the project file, any other mode reads it. Status 0 on
// success; 1 when the symmetry of a read file cannot be interpreted; -1
// when the file cannot be written or read, does not fit its size or its
// own counts, or holds data this build cannot keep (the message says which).
// A file is checked whole before anything is taken from it.
void SaveLoadProject(int mode, int variant, int& status);

// Restores the save copy: checks the .sav whole, then puts its bytes in
// place of the .bin (old .bin kept until the new one is complete) and
// reads it. Status as SaveLoadProject.
void RestoreSavedProject(int& status);

// Checks a project file whole (framing, header counts, every record's
// length) without taking anything from it; false with the reason.
bool CheckProjectFile(const std::string& path, std::string& error);

} // namespace vek
