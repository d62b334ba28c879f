// A structure file read as a sequence of text records, with one record of
// push-back and rewinding, for the readers of the structure files.
#pragma once

#include <string>
#include <vector>

namespace vek {

class TextFile {
public:
    // Reads the whole file; false when it cannot be opened.
    bool Open(const std::string& path);
    // Sets the records directly (tests, files already in memory).
    void SetLines(std::vector<std::string> lines);
    // The next record (line ends and carriage returns removed); false at
    // the end of the file.
    bool Next(std::string& line);
    // One record back.
    void Back() {
        if (pos_ > 0) --pos_;
    }
    void Rewind() { pos_ = 0; }
    // Number of the last record read (1 for the first).
    int LineNumber() const { return static_cast<int>(pos_); }
    // Records not read yet.
    int Remaining() const { return static_cast<int>(lines_.size() - pos_); }
    const std::string& Name() const { return name_; }

private:
    std::vector<std::string> lines_;
    std::size_t pos_ = 0;
    std::string name_;
};

} // namespace vek
