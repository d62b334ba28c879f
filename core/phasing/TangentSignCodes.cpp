#include "core/phasing/TangentSignCodes.h"

#include <string>

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

SignCodesBlock SignCodes;

namespace {

// Rows R1..R24 of twelve bits.
constexpr int32_t Table[24][12] = {
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0}, {1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1},
    {1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1}, {1, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1},
    {1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1}, {1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1, 1}, {1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 1, 0},
    {1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0}, {1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0}, {1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1},
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0}, {1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0},
    {1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1, 0}, {1, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0},
    {1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0}, {1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1, 0}, {1, 0, 0, 1, 0, 1, 1, 0, 1, 1, 1, 0},
    {1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0}, {1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0}, {1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0}};

// Value p (1-based) of the sequence R1 R2 ... R24; beyond its end 0.
int32_t Sequence(int32_t p) {
    if (p < 1 || p > 24 * 12) return 0;
    return Table[(p - 1) / 12][(p - 1) % 12];
}

} // namespace

bool FillCodeGenerator(int32_t& rows, int32_t n, std::vector<int32_t>& g) {
    rows = CodeRows;
    g.assign(static_cast<std::size_t>(CodeRows) * static_cast<std::size_t>(std::max(n, 0)), 0);
    if (n != 23 && n != 24) {
        WriteListing(ListWrite({"codice non inserito"}));
        return false;
    }
    for (int32_t i = 1; i <= CodeRows; ++i)
        for (int32_t j = 1; j <= n; ++j) {
            // Length 24: R_i R_{i+1}; length 23: R_{12+i} and the first 11
            // values of R_{13+i} (zeros past the table).
            const int32_t p = n == 24 ? 12 * (i - 1) + j : 12 * (11 + i) + j;
            g[static_cast<std::size_t>((i - 1) * n + (j - 1))] = Sequence(p);
        }
    return true;
}

void EnumerateCodewords(int32_t& count, int32_t n, int32_t& rows, int32_t& status) {
    status = 0;
    for (auto& w : SignCodes.CodewordTable) w.fill(0);
    if (n < 1) {
        WriteListing(ListWrite({"no reflections found"}));
        return;
    }
    std::vector<int32_t> g;
    if (!FillCodeGenerator(rows, n, g)) {
        status = -1;
        return;
    }
    count = 1 << rows;
    WriteListing(ListWrite({" dop -->", count}));
    for (int32_t c = 0; c < count; ++c) {
        std::string line = "matcomb";
        for (int32_t j = 1; j <= n; ++j) {
            int32_t bit = 0;
            for (int32_t i = 1; i <= rows; ++i)
                if ((c >> (rows - i)) & 1) bit += g[static_cast<std::size_t>((i - 1) * n + (j - 1))];
            bit %= 2;
            SignCodes.CodewordTable[static_cast<std::size_t>(c)][static_cast<std::size_t>(j - 1)] = bit;
            line += FormatI(bit, 4);
        }
        WriteListing(line);
    }
}

} // namespace vek
