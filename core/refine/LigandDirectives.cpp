#include "core/refine/LigandDirectives.h"

#include <array>

#include "core/util/Messages.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

namespace vek {

namespace {

std::string Trimmed(const std::string& line) {
    const std::size_t last = line.find_last_not_of(' ');
    const std::size_t first = line.find_first_not_of(' ');
    return last == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

// Takes the first blank-separated word off the line.
std::string FirstWord(std::string& line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) {
        line.clear();
        return {};
    }
    const std::size_t end = line.find(' ', start);
    std::string word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    line = end == std::string::npos ? std::string() : line.substr(end);
    return word;
}

int32_t Refuse(const char* what, const std::string& line) {
    ShowMessage("ERROR", std::string(what) + Trimmed(line), MessageKinds.MsgError);
    return -1;
}

} // namespace

int32_t ReadLigandDirectives(const std::vector<std::string>& lines, LigandDirectives& d) {
    d = LigandDirectives{};
    for (const std::string& original : lines) {
        std::string line = original.substr(0, 256);
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        line.erase(0, first);
        std::string word = FirstWord(line);
        LowerCase(word);
        if (word.compare(0, 4, "refi") == 0) {
            std::string second = FirstWord(line);
            LowerCase(second);
            const std::string key = second.substr(0, 4);
            if (key == "diag")
                d.RefinementMode = 1;
            else if (key == "rigi")
                d.RefinementMode = 2;
            else if (key == "rest")
                d.RefinementMode = 3;
            continue;
        }
        std::array<float, 40> reals{};
        std::array<int32_t, 40> ints{};
        int count = 0, status = 0;
        std::string rest = line;
        if (Trimmed(rest).empty())
            rest.clear();
        else
            ParseNumbers(rest, reals, ints, count, status);
        if (status == -1)
            return Refuse(" Wrong directive in Ligand modulus:   ", original);
        const bool heme = word.compare(0, 4, "heme") == 0;
        const bool fs4 = word.compare(0, 3, "fs4") == 0;
        if (heme || fs4) {
            if (count >= 10)
                return Refuse(" Error in directive : ", original);
            // The copies are told apart by one digit of their residue names;
            // a count beyond that, a negative one or one that is not a
            // number is refused before it becomes an integer.
            const float copies = count >= 1 ? reals[0] : 1.0f;
            if (!(copies >= 0.0f && copies < 10.0f))
                return Refuse(" Error in directive : ", original);
            d.CopyCount = static_cast<int32_t>(copies);
            (heme ? d.Heme : d.Fs4) = true;
        } else if (word.compare(0, 4, "test") == 0) {
            if (count != 3)
                return Refuse(" Error in directive : ", original);
            d.TestFlag = 1;
            d.TestAngles = Vec3f{reals[0], reals[1], reals[2]};
        } else {
            return Refuse(" Wrong directive in Ligand modulus:   ", original);
        }
    }
    if (!d.Heme && !d.Fs4) {
        ShowMessage("ERROR", " No ligands supplied", MessageKinds.MsgError);
        return -1;
    }
    return 0;
}

} // namespace vek
