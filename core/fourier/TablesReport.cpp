// The tables report.
#include "core/fourier/TablesReport.h"

#include "core/data/ModelCounts.h"
#include "core/fourier/FourierProcedure.h"
#include "core/geometry/GeometryTables.h"
#include "core/refine/GhostAtoms.h"
#include "core/refine/LsqAgreement.h"
#include "core/refine/LsqRun.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

namespace vek {

namespace {

constexpr int kScratchUnit = 32;

std::string ReadAll(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, got);
    return text;
}

} // namespace

std::vector<std::string> TablesGeometryLines(bool distances, bool angles, float lower, float upper) {
    std::vector<std::string> lines;
    const std::string limits = FormatF(lower, 8, 3) + FormatF(upper, 8, 3);
    if (distances) {
        lines.insert(lines.end(), {"save   ", "atom   ", "dist   " + limits});
    }
    if (angles) {
        lines.insert(lines.end(), {"save   ", "atom   ", "angle  " + limits});
    }
    if (distances || angles)
        lines.push_back("end    ");
    return lines;
}

void CreateTables(const std::vector<float>& request) {
    if (request.size() < 9)
        return;
    auto on = [&](std::size_t k) { return std::lround(request[k - 1]) != 0; };
    int32_t status = 0;
    if (AtomCounts.AtomCount > 0) {
        int32_t answer = 0;
        CheckGhostAtoms(answer);
        if (answer < 0)
            status = answer;
    }
    std::FILE* scratch = std::tmpfile();
    if (scratch == nullptr) {
        ShowMessage("ERROR", " *** open error CreateTables ***  code =" + FormatI(errno, 5), 5);
        return;
    }
    std::FILE* previous = UnitStream(kScratchUnit);
    AttachUnit(kScratchUnit, scratch);
    const int listing = UnitNumbers.Output;
    UnitNumbers.Output = kScratchUnit;

    bool any = false;
    if (on(1)) {
        any = true;
        ShowStatus("Print tables of the weight ditribution");
        int32_t s = 0;
        PrintWeightDistribution(s);
        if (s < 0)
            status = s;
    }
    if (on(2)) {
        any = true;
        ShowStatus("Print table of the atomic parameters");
        ListAtomicParameters();
    }
    const std::vector<std::string> lines = TablesGeometryLines(on(3), on(4), request[7], request[8]);
    if (!lines.empty()) {
        any = true;
        ShowStatus("Print table of distances/angles");
        int32_t s = 0;
        RunGeometryLines(lines, s);
        if (s < 0)
            status = s;
    }
    UnitNumbers.Output = listing;
    AttachUnit(kScratchUnit, previous);
    const std::string text = ReadAll(scratch);
    std::fclose(scratch);
    if (status < 0 || !any)
        return;
    if (FourierServices.ShowTablesReport)
        FourierServices.ShowTablesReport(text);
}

} // namespace vek
