#include "core/model/TextFile.h"

#include <fstream>

namespace vek {

bool TextFile::Open(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    name_ = path;
    lines_.clear();
    pos_ = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
    }
    return true;
}

void TextFile::SetLines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    pos_ = 0;
}

bool TextFile::Next(std::string& line) {
    if (pos_ >= lines_.size()) return false;
    line = lines_[pos_++];
    return true;
}

} // namespace vek
