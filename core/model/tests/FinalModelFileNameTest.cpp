// The name the final model is written under when the run's known-phase
// model would otherwise be written over.
#include "core/model/FinalModelFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vek {
namespace {

namespace fs = std::filesystem;

TEST(FinalModelFileName, TheKnownPhaseModelIsNeverTheTarget) {
    const fs::path dir = fs::temp_directory_path() / ("vek_final_name_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    std::ofstream("co110.res") << "TITL\n";
    struct Case {
        std::string res;
        std::string known;
        std::string expected;
    };
    const Case cases[] = {
        {"co110.res", "", "co110.res"},                            // no known phases
        {"co110.res", "other.res", "co110.res"},                   // another file
        {"co110.res", "sub/co110.res", "co110.res"},               // same name, other folder
        {"co110.res                    ", "co110.res", "co110_final.res"}, // padded work-file name
        {"co110.res", "./co110.res", "co110_final.res"},           // the same file by another path
        {"co110.res", (dir / "co110.res").string(), "co110_final.res"},
        {"sub/new.res", "sub/../sub/new.res", "sub/new_final.res"}, // not there yet: by its path
        {"sub.d/model", "sub.d/model", "sub.d/model_final"},       // no extension
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.res + " / " + c.known);
        EXPECT_EQ(FinalModelFileName(c.res, c.known), c.expected);
    }
    fs::current_path(cwd);
    fs::remove_all(dir);
}

} // namespace
} // namespace vek
