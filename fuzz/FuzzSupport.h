// Shared set-up of the reader fuzz targets: a quiet run in a scratch
// folder, the input written to a file (every reader takes a file name) and
// the reader called so that the errors the program reports and ends a
// procedure on are accepted, while anything else (a crash, a sanitizer
// report, an escaping exception of another kind) reaches the fuzzer.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/util/Errors.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"

namespace vek::fuzz {

// The process's scratch folder, made once and entered: readers that write
// files next to their input write them here.
inline const std::string& ScratchDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/vek_fuzz_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        std::string d = made ? made : "/tmp";
        if (::chdir(d.c_str()) != 0) std::perror(d.c_str());
        return d;
    }();
    return dir;
}

// Once per process: the listing goes nowhere, no window or console wait,
// the fatal stop throws.
inline void QuietStart() {
    static const bool done = [] {
        ScratchDir();
        AttachUnit(6, std::fopen("/dev/null", "w"));
        ThrowOnFatalStop();
        return true;
    }();
    (void)done;
    RunFlags.GraphicsWanted = 0;
    RunFlags.HiddenRun = 1;
}

// Writes the input to <scratch>/<name> and returns the path.
inline std::string InputFile(const std::uint8_t* data, std::size_t size, const std::string& name) {
    const std::string path = ScratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// The input as directive lines (at most 200).
inline std::vector<std::string> InputLines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(in, line) && lines.size() < 200;) lines.push_back(line);
    return lines;
}

// Runs a reader; the program's own error paths end the input quietly.
template <class Reader>
void Guarded(Reader&& reader) {
    try {
        reader();
    } catch (const ProcedureError&) {
    } catch (const FatalStopCalled&) {
    }
}

} // namespace vek::fuzz
