#include "core/reflections/MtzHeaderCheck.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "core/crystal/CellSetup.h"

namespace vek {

namespace {

constexpr std::int64_t kRecord = 80;        // bytes of a header record
constexpr std::int64_t kDataStart = 80;     // the reflections follow the 20-word file header
constexpr std::int64_t kBatchBytes = 980;   // one batch header: 3 records and 185 words
constexpr long kMostColumns = 10000;
constexpr int kMostSymmetryOperators = 192; // the library's table of operators

// The first word of a record as written (the library skips leading blanks
// and matches keywords, in capitals, on their first four letters).
std::string Keyword(const std::string& record) {
    std::string k;
    std::size_t i = record.find_first_not_of(' ');
    for (; i < record.size() && record[i] != ' '; ++i) k += record[i];
    return k;
}

// The text of a record after its first n words, without outer blanks.
std::string After(const std::string& record, int n) {
    std::size_t i = 0;
    for (int w = 0; w < n; ++w) {
        i = record.find_first_not_of(' ', i);
        if (i == std::string::npos) return {};
        i = record.find(' ', i);
        if (i == std::string::npos) return {};
    }
    const std::size_t from = record.find_first_not_of(' ', i);
    if (from == std::string::npos) return {};
    return record.substr(from, record.find_last_not_of(' ') + 1 - from);
}

// The words of a record after its keyword.
std::vector<std::string> Words(const std::string& record) {
    std::istringstream in(record);
    std::vector<std::string> w;
    std::string t;
    in >> t;
    while (in >> t) w.push_back(t);
    return w;
}

// Words of a record that the library copies into fixed fields, with the
// longest each may be: false when one is longer.
bool WordsFit(const std::vector<std::string>& w, std::initializer_list<std::pair<std::size_t, std::size_t>> limits) {
    for (const auto& [index, longest] : limits)
        if (index < w.size() && w[index].size() > longest) return false;
    return true;
}

// One symmetry operator such as "-X+1/2, Y, -Z": three comma-separated
// sums of X, Y, Z and fractions or decimals (the library's parser of
// operators loops on other text).
bool OperatorText(const std::string& text) {
    std::string t;
    for (char c : text)
        if (c != ' ') t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        ++parts;
        bool anyTerm = false;
        while (i < t.size() && t[i] != ',') {
            if (t[i] == '+' || t[i] == '-') ++i;
            if (i < t.size() && (t[i] == 'X' || t[i] == 'Y' || t[i] == 'Z')) {
                ++i;
            } else {
                const auto digits = [&] {
                    const std::size_t from = i;
                    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
                    return i > from;
                };
                if (!digits()) return false;
                if (i < t.size() && (t[i] == '/' || t[i] == '.')) {
                    ++i;
                    if (!digits()) return false;
                }
            }
            anyTerm = true;
        }
        if (!anyTerm) return false;
        if (i == t.size()) break;
        ++i; // the comma
    }
    return parts == 3;
}

// Words of a SYMINF record after its keyword, a quoted name one word; -1
// when a closing quote is followed by anything but a blank.
int SymmetryInfoWords(const std::string& record) {
    int words = -1; // the keyword
    std::size_t i = 0;
    while (true) {
        i = record.find_first_not_of(' ', i);
        if (i == std::string::npos) return words;
        if (record[i] == '\'') {
            const std::size_t close = record.find('\'', i + 1);
            if (close == std::string::npos) return words + 1;
            i = close + 1;
            if (i < record.size() && record[i] != ' ') return -1;
        } else {
            i = record.find(' ', i);
            if (i == std::string::npos) i = record.size();
        }
        ++words;
    }
}

bool WholeNumber(const std::string& text, long long& value) {
    if (text.empty() || text.size() > 18) return false;
    std::size_t used = 0;
    try {
        value = std::stoll(text, &used);
    } catch (...) {
        return false;
    }
    return used == text.size();
}

bool RealNumber(const std::string& text, float& value) {
    std::size_t used = 0;
    try {
        value = std::stof(text, &used);
    } catch (...) {
        return false;
    }
    return used == text.size();
}

} // namespace

std::string MtzFileFault(const std::string& fileName) {
    const std::string where = "MTZ file " + fileName + ": ";
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return where + "cannot be opened";
    in.seekg(0, std::ios::end);
    const std::int64_t size = static_cast<std::int64_t>(in.tellg());
    in.seekg(0);
    unsigned char head[12] = {};
    if (size < kDataStart + kRecord || !in.read(reinterpret_cast<char*>(head), 12))
        return where + "too short for an MTZ file (" + std::to_string(size) + " bytes)";
    if (std::memcmp(head, "MTZ ", 4) != 0) return where + "does not begin with \"MTZ \"";
    // Machine stamp: integer format 1 big-endian, 4 little-endian; a stamp
    // of zeros (as the library reads it) is this machine's order.
    int intFormat = head[9] >> 4;
    if (intFormat == 0 && head[8] == 0) intFormat = 4;
    if (intFormat != 1 && intFormat != 4) return where + "unknown machine stamp (integer format " + std::to_string(intFormat) + ")";
    const std::uint32_t word = intFormat == 4
        ? static_cast<std::uint32_t>(head[4]) | static_cast<std::uint32_t>(head[5]) << 8 |
              static_cast<std::uint32_t>(head[6]) << 16 | static_cast<std::uint32_t>(head[7]) << 24
        : static_cast<std::uint32_t>(head[7]) | static_cast<std::uint32_t>(head[6]) << 8 |
              static_cast<std::uint32_t>(head[5]) << 16 | static_cast<std::uint32_t>(head[4]) << 24;
    const std::int64_t headerWord = static_cast<std::int32_t>(word);
    const std::int64_t headerAt = (headerWord - 1) * 4;
    if (headerWord < 1 || headerAt < kDataStart || headerAt + kRecord > size)
        return where + "header position " + std::to_string(headerWord) + " lies outside the file";

    // The header records up to END.
    std::vector<std::string> records;
    in.seekg(headerAt);
    bool end = false;
    std::int64_t tailAt = 0;
    for (std::int64_t at = headerAt; at + kRecord <= size; at += kRecord) {
        char buffer[kRecord];
        if (!in.read(buffer, kRecord)) break;
        std::string record(buffer, kRecord);
        // Header records are text: the library's parsing of other bytes
        // reads beyond its fields.
        for (char& c : record) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 32 || u > 126)
                return where + "header record " + std::to_string(records.size() + 1) + " holds a byte that is not text (" +
                       std::to_string(u) + ")";
        }
        // A record beginning with END must be END alone: the library reads
        // past other forms and loops at the end of the file.
        if (Keyword(record).compare(0, 3, "END") == 0) {
            if (record.find_first_not_of(' ', record.find("END") + 3) != std::string::npos || Keyword(record) != "END")
                return where + "header record " + std::to_string(records.size() + 1) + " holds more than END";
            end = true;
            tailAt = at + kRecord;
            break;
        }
        records.push_back(record);
    }
    if (!end) return where + "the header has no END record";

    auto at = [&](std::size_t i, const std::string& what) {
        return where + "header record " + std::to_string(i + 1) + " (" + Keyword(records[i]) + ") " + what;
    };
    bool haveCount = false, haveCell = false, haveProject = false, haveDataset = false;
    long long ncol = 0, nref = 0, nbatch = 0;
    long columns = 0;
    int operators = 0;
    std::set<long long> datasets, projects, projectIds, crystalIds, datasetIds, cellIds, wavelengthIds;
    std::vector<std::pair<std::size_t, long long>> columnSets;
    std::set<std::string> columnLabels;
    std::vector<std::pair<std::size_t, std::string>> sourceLabels;
    std::vector<long long> sourceSets;
    std::map<std::string, long long> columnSetOf;
    long long symmetryOperators = -1; // from SYMINF
    long long lastProject = -1;
    std::vector<long long> sortRecord;
    std::size_t sortAt = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string keyword = Keyword(records[i]);
        const std::string k4 = keyword.substr(0, 4);
        const auto w = Words(records[i]);
        // A keyword is a word of letters (every keyword of the format has
        // four or more); anything else is a damaged or shifted record.
        if (records[i][0] == ' ' || keyword.size() < 4 ||
            !std::all_of(keyword.begin(), keyword.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            return where + "header record " + std::to_string(i + 1) + " does not begin with a keyword";
        // The library's parser takes quotes, '=', ',', '!' and '#' as
        // delimiters or comments; only the title, the symmetry records and the
        // quoted space-group name of SYMINF hold them.
        if (k4 != "TITL" && k4 != "SYMM" && k4 != "VERS" &&
            records[i].find_first_of(k4 == "SYMI" ? "\"=,!#" : "\"'=,!#") != std::string::npos)
            return at(i, "holds a quote, '=', ',', '!' or '#'");
        // A title may end in "-" or "&": the library's parser takes it for a
        // continuation and leaves a few small blocks unreleased, but reads
        // the header and the rows right, and such a title is a sound file.
        //
        // Records the library reads values from must hold them.
        if (w.empty() && k4 != "TITL" && k4 != "VERS")
            return at(i, "holds nothing after its keyword");
        if (k4 == "NCOL") {
            if (w.size() < 2 || w.size() > 3 || !WholeNumber(w[0], ncol) || !WholeNumber(w[1], nref) ||
                (w.size() >= 3 && !WholeNumber(w[2], nbatch)))
                return at(i, "does not hold the column, reflection and batch counts");
            if (ncol < 3 || ncol > kMostColumns) return at(i, "gives " + std::to_string(ncol) + " columns");
            if (nref < 0) return at(i, "gives " + std::to_string(nref) + " reflections");
            // Divisions, not products: the counts may be anything.
            if (nbatch < 0 || nbatch > (size - headerAt) / kBatchBytes)
                return at(i, "gives " + std::to_string(nbatch) + " batches, more than the file holds");
            if (nref > (headerAt - kDataStart) / (4 * ncol))
                return at(i, "gives " + std::to_string(ncol) + " columns of " + std::to_string(nref) +
                                 " reflections, more than the file holds before its header");
            haveCount = true;
        } else if (k4 == "VERS") {
            // The library reads files of major version 1 only and gives up
            // on others without releasing what it has read.
            const std::string version = w.empty() ? std::string() : w[0];
            if (version.compare(0, 7, "MTZ:V1.") != 0 || version.size() == 7 ||
                version.find_first_not_of("0123456789", 7) != std::string::npos)
                return at(i, "does not give a version MTZ:V1.n");
        } else if (k4 == "SORT") {
            // The library takes the sort order's five column numbers from
            // this record alone: without it, or with fewer numbers, it looks
            // up columns by whatever its stack holds and reads far outside
            // its table of columns.
            sortRecord.assign(5, 0);
            for (std::size_t j = 0; j < 5; ++j)
                if (w.size() != 5 || !WholeNumber(w[j], sortRecord[j]) || sortRecord[j] < 0)
                    return at(i, "does not hold the five column numbers of the sort order");
            sortAt = i;
        } else if (k4 == "CELL" || k4 == "DCEL") {
            // DCELL: dataset number, then the cell; a zero cell stands for none.
            const std::size_t first = k4 == "DCEL" ? 1 : 0;
            float cell[6] = {};
            bool read = w.size() == first + 6;
            for (std::size_t j = 0; read && j < 6; ++j) read = RealNumber(w[first + j], cell[j]);
            if (!read) return at(i, "does not hold six cell parameters");
            if (first == 1) {
                long long id = 0;
                if (!WholeNumber(w[0], id) || datasetIds.count(id) == 0) return at(i, "names no dataset listed before it");
                if (!cellIds.insert(id).second) return at(i, "repeats the cell of dataset " + std::to_string(id));
            }
            bool zero = true;
            for (float c : cell) zero = zero && c == 0.0f;
            if (k4 == "DCEL" && zero) continue;
            const std::string fault = CellFault(cell);
            if (!fault.empty()) return at(i, "holds a bad cell: " + fault);
            if (k4 == "CELL") haveCell = true;
        } else if (k4 == "SYMM") {
            if (symmetryOperators < 0) return at(i, "comes before the SYMINF record");
            if (!OperatorText(After(records[i], 1))) return at(i, "is not a symmetry operator such as X,Y+1/2,-Z");
            if (++operators > symmetryOperators) return at(i, "is one more symmetry operator than SYMINF announces");
            if (operators > kMostSymmetryOperators)
                return at(i, "is symmetry operator " + std::to_string(operators) + ", more than " +
                                 std::to_string(kMostSymmetryOperators));
        } else if (k4 == "COLU") {
            ++columns;
            long long set = 0;
            // COLUMN label type min max [dataset], the type one of the format's.
            float lowest = 0, highest = 0;
            if (w.size() < 4 || w.size() > 5 || w[0].size() > 30 || w[1].size() != 1 ||
                std::string_view("HJFDQGLKMEPWABYIR").find(w[1][0]) == std::string_view::npos || !RealNumber(w[2], lowest) ||
                !RealNumber(w[3], highest) || (w.size() == 5 && !WholeNumber(w[4], set)))
                return at(i, "is not a label of up to 30 characters, a column type, the least and greatest value and a dataset number");
            if (w.size() >= 5 && WholeNumber(w[4], set)) columnSets.emplace_back(i, set);
            columnLabels.insert(w[0]);
            columnSetOf[w[0]] = set;
        } else if (k4 == "COLS" || k4 == "COLG") {
            if (!WordsFit(w, {{0, 30}, {1, k4 == "COLS" ? 36u : 30u}, {2, k4 == "COLS" ? 20u : 4u}}))
                return at(i, "holds a label or name longer than its field");
            // The library gives up on (and does not release) a header whose
            // column source names no column.
            if (k4 == "COLS") {
                // Nor does it release one whose column source is not a label,
                // a source and the dataset number of that column.
                long long set = 0;
                if (w.size() != 3 || !WholeNumber(w[2], set))
                    return at(i, "does not hold a column label, its source and its dataset number");
                sourceLabels.emplace_back(i, w[0]);
                sourceSets.push_back(set);
            }
        } else if (k4 == "DWAV") {
            long long id = 0;
            float wavelength = 0;
            if (w.size() != 2 || !WholeNumber(w[0], id) || !RealNumber(w[1], wavelength) || !std::isfinite(wavelength))
                return at(i, "does not hold a dataset number and a wavelength");
            if (datasetIds.count(id) == 0) return at(i, "names no dataset listed before it");
            if (!wavelengthIds.insert(id).second) return at(i, "repeats the wavelength of dataset " + std::to_string(id));
        } else if (k4 == "SYMI") {
            if (symmetryOperators >= 0) return at(i, "repeats the SYMINF record");
            if (w.size() < 2 || !WholeNumber(w[0], symmetryOperators) || symmetryOperators < 0 ||
                symmetryOperators > kMostSymmetryOperators)
                return at(i, "does not give a count of at most " + std::to_string(kMostSymmetryOperators) + " symmetry operators");
            if (records[i].find('\'') != std::string::npos) {
                const auto open = records[i].find('\''), close = records[i].find('\'', open + 1);
                if (close == std::string::npos || close - open - 1 > 20) return at(i, "holds a space-group name longer than 20 characters");
            }
            // The two counts, the lattice letter, the space-group number and
            // name and the point group: the library gives up on fewer (a
            // quoted name counts as one word only when a blank follows its
            // closing quote) without releasing the header.
            if (SymmetryInfoWords(records[i]) < 6)
                return at(i, "does not hold the operator counts, lattice, space-group number and name and point group");
        } else if (k4 == "PROJ" || k4 == "CRYS" || k4 == "DATA") {
            long long id = 0;
            if (w.empty() || !WholeNumber(w[0], id) || id < 0) return at(i, "has no dataset number");
            // The name is the rest of the record, up to 64 characters, and
            // may hold blanks (our own files name the dataset "<job>: Ab
            // Initio"); the library and gemmi keep its first word. A last
            // word "-" or "&" is the library parser's continuation mark: it
            // reads on beyond the record and crashes. A record without a name
            // gets the library's "dummy". Dataset 0 is the base dataset,
            // which the library finds by the name HKL_base.
            const std::string named = After(records[i], 2);
            if (named.size() > 64) return at(i, "holds a name longer than 64 characters");
            if (w.size() > 1 && (w.back() == "-" || w.back() == "&"))
                return at(i, "ends with \"" + w.back() + "\", which the library reads as a continuation onto another line");
            const std::string first = w.size() > 1 ? w[1] : std::string();
            if ((id == 0) != (first == "HKL_base"))
                return at(i, id == 0 ? "names dataset 0 \"" + named + "\", not HKL_base" : "gives the name HKL_base to dataset " + std::to_string(id));
            std::set<long long>& seen = k4 == "PROJ" ? projectIds : k4 == "CRYS" ? crystalIds : datasetIds;
            if (!seen.insert(id).second) return at(i, "repeats dataset " + std::to_string(id));
            if (k4 == "PROJ") {
                projects.insert(id);
                haveProject = true;
                lastProject = id;
            } else if (projects.count(id) == 0) {
                return at(i, "names dataset " + std::to_string(id) + ", which no PROJECT record before it opens");
            } else if (id != lastProject) {
                // Every writer keeps a dataset's records together; the
                // library, given a dataset of a header without CRYSTAL records
                // after the PROJECT record of another dataset of the same
                // name, leaves a crystal's cell unset and compares with it.
                return at(i, "names dataset " + std::to_string(id) + ", but the PROJECT record before it opens dataset " +
                                 std::to_string(lastProject));
            }
            if (k4 == "DATA") {
                datasets.insert(id);
                haveDataset = true;
            }
        }
    }
    if (!haveCount) return where + "the header has no NCOL record";
    if (columns != ncol)
        return where + "the header lists " + std::to_string(columns) + " columns, its NCOL record " + std::to_string(ncol);
    if (sortRecord.empty()) return where + "the header has no SORT record";
    for (long long column : sortRecord)
        if (column > ncol) return at(sortAt, "sorts on column " + std::to_string(column) + " of " + std::to_string(ncol));
    if (!haveCell) return where + "the header has no CELL record";
    if (!haveProject) return where + "the header has no PROJECT record";
    if (!haveDataset) return where + "the header has no DATASET record";
    for (const auto& [i, set] : columnSets)
        if (datasets.count(set) == 0) return at(i, "names dataset " + std::to_string(set) + ", which the header does not list");
    for (std::size_t n = 0; n < sourceLabels.size(); ++n) {
        const auto& [i, label] = sourceLabels[n];
        if (columnLabels.count(label) == 0) return at(i, "names column " + label + ", which the header does not list");
        if (columnSetOf[label] != sourceSets[n])
            return at(i, "gives column " + label + " dataset " + std::to_string(sourceSets[n]) + ", its COLUMN record dataset " +
                             std::to_string(columnSetOf[label]));
    }

    // After END: history (MTZHIST n and n records), batch headers (MTZBATS,
    // then per batch its BH and TITLE records, the words BH announces and a
    // BHCH record), up to MTZENDOFHEADERS, which the library reads for.
    for (std::int64_t p = tailAt;;) {
        if (p + kRecord > size) return where + "the header has no MTZENDOFHEADERS record after END";
        char buffer[kRecord];
        in.clear();
        in.seekg(p);
        if (!in.read(buffer, kRecord)) return where + "the header has no MTZENDOFHEADERS record after END";
        const std::string record(buffer, kRecord);
        const std::string key = Keyword(record);
        if (record.compare(0, 15, "MTZENDOFHEADERS") == 0) {
            // A last word "-" or "&" makes the library's parser read on for a
            // continuation beyond the end of the headers: it loops for ever.
            const auto w = Words(record);
            if (!w.empty() && (w.back() == "-" || w.back() == "&"))
                return where + "the MTZENDOFHEADERS record ends with \"" + w.back() +
                       "\", which the library reads as a continuation onto another line";
            break;
        }
        // The library passes these records through its command parser,
        // which takes a line beginning with "@" for the name of a file to
        // open and read, and control bytes for line ends: the file's own
        // bytes must not choose what is opened.
        const std::size_t first = record.find_first_not_of(' ');
        if (first != std::string::npos && record[first] == '@')
            return where + "the record at byte " + std::to_string(p) + " after END begins with \"@\", which the library reads as a file to open";
        for (char c : record) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 32 || u == 127)
                return where + "the record at byte " + std::to_string(p) + " after END holds a byte that is not text (" +
                       std::to_string(u) + ")";
        }
        p += kRecord;
        if (key == "MTZHIST") {
            const auto w = Words(record);
            long long n = 0;
            if (w.empty() || !WholeNumber(w[0], n) || n < 0 || n > (size - p) / kRecord)
                return where + "the history record MTZHIST announces more lines than the file holds";
            p += n * kRecord;
        } else if (key == "MTZBATS") {
            for (long long b = 1; b <= nbatch; ++b) {
                if (p + 2 * kRecord > size) return where + "batch header " + std::to_string(b) + " lies beyond the end of the file";
                in.clear();
                in.seekg(p);
                if (!in.read(buffer, kRecord)) return where + "batch header " + std::to_string(b) + " cannot be read";
                const auto w = Words(std::string(buffer, kRecord));
                long long words = 0, ints = 0, reals = 0;
                if (Keyword(std::string(buffer, kRecord)) != "BH" || w.size() < 4 || !WholeNumber(w[1], words) ||
                    !WholeNumber(w[2], ints) || !WholeNumber(w[3], reals) || ints < 0 || reals < 0 || ints > 29 ||
                    reals > 156 || words != ints + reals)
                    return where + "batch header " + std::to_string(b) + " does not begin with a BH record of 29 integers and 156 reals";
                p += 3 * kRecord + 4 * (ints + reals);
                if (p > size) return where + "batch header " + std::to_string(b) + " lies beyond the end of the file";
            }
        }
    }
    return {};
}

} // namespace vek
